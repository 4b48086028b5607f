// How engine file names map onto this machine's disk.
//
// Engine names are Shift-JIS byte strings that keep their backslashes
// ("cfg\init.ini"). A relative name lies below the game folder; each part is
// matched against the disk without regard to ASCII case and converted to the
// disk's encoding. Names outside the game folder are used as they are (after
// the encoding conversion).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace VeskGameSDK4th::Base::File {

// The folder the game's data lives in. Relative names resolve under it and
// archives are searched only inside it. Defaults to the current folder at
// the first use. The argument is a path of this machine (UTF-8), absolute or
// relative to the current folder.
void SetGameFolder(const std::string& nativeFolder);
std::string GetGameFolder();  // absolute, without a trailing '/'

// Encoding conversion at the disk edge. Text that does not convert is passed
// through unchanged, so plain ASCII and already-native names still work.
std::string SjisToNative(const std::string& sjis);
std::string NativeToSjis(const std::string& native);

// A name made absolute and split into its parts ("." and ".." resolved,
// empty parts dropped).
struct DataPath {
  static constexpr std::size_t kOutside = static_cast<std::size_t>(-1);

  std::vector<std::string> sjis;    // parts as the engine spells them
  std::vector<std::string> native;  // the same parts for the disk
  // Number of leading parts that name the game folder itself, or kOutside
  // when the path does not lie in the game folder.
  std::size_t gameDepth = kOutside;

  bool Empty() const { return native.empty(); }
  bool InGameFolder() const { return gameDepth != kOutside; }
  // "/" followed by the first `count` native parts joined with '/'.
  std::string NativePrefix(std::size_t count) const;
  // The parts from `first` on, joined with '\' in the engine's spelling.
  std::string SjisFrom(std::size_t first) const;
  // The folder that holds this path (the root is its own parent).
  DataPath Parent() const;
};

// An empty name gives an empty path. Absolute names start with '/' or '\'.
DataPath MakeDataPath(const std::string& name);

// A name as a trace line shows it: an absolute name (a file in the user
// folder) in this machine's own form, "/home/.../save/cfg.sav"; a name in
// the game folder as the game writes it, "cfg\init.ini".
std::string TraceName(const std::string& name);

// Finds what exists on disk for the path. Below the game folder every part is
// matched without regard to ASCII case (an exact spelling wins). Gives the
// disk path and whether it is a folder.
bool ResolveExisting(const DataPath& path, std::string* native, bool* isFolder = nullptr);
// The disk path to create or overwrite: existing folders and an existing
// file are found as by ResolveExisting, a missing last part keeps its own
// spelling. False when the folder that should hold it does not exist.
bool ResolveForWrite(const DataPath& path, std::string* native);

// Shortcuts on engine names.
bool ResolveExistingName(const std::string& name, std::string* native, bool* isFolder = nullptr);
bool ResolveNameForWrite(const std::string& name, std::string* native);

// Creates the folder and every missing parent (existing ones, in any letter
// case, are reused). True when the folder exists afterwards.
bool CreateDataFolderTree(const std::string& name);
bool CreateFolderTree(const DataPath& folder);

// Forgets cached folder listings (after the disk was changed behind the
// engine's back in the same instant, e.g. by a test).
void FlushFolderCache();

}  // namespace VeskGameSDK4th::Base::File
