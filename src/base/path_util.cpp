/*
 * Splits, completes and compares paths, finds the game, module and user data folders, and creates
 * folders. Path text is scanned as Shift_JIS, where the second byte of a character can equal a
 * backslash, so the scanners step over both bytes of such a character. User data goes under the
 * application data folder, in one folder whose name comes from a setting that is checked first. A
 * full path or module path that cannot be found comes back as an empty string.
 */
#include "base/path_util.h"

#include <string_view>

#include "base/file/data_path.h"
#include "base/initializer_script.h"
#include "base/string_util.h"
#include "platform/win32/folders.h"
#include "platform/win32/native_path.h"
#include "platform/win32/shell.h"

namespace VeskGameSDK4th::Base {
namespace {

// Used when the setting is empty or is not a plain folder name.
constexpr const char* kDefaultUserDataDirectory = "Morvel";

// Index just past the drive ("X:"), and the index of the last single-byte
// separator or npos.
struct PathParts {
  std::size_t drive_end = 0;
  std::size_t last_separator = std::string::npos;
};

PathParts Scan(const std::string& path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':' && !IsSjisLeadByte(static_cast<unsigned char>(path[0])))
    parts.drive_end = 2;
  for (std::size_t i = parts.drive_end; i < path.size(); ++i) {
    if (IsSjisLeadByte(static_cast<unsigned char>(path[i])))
      ++i;
    else if (path[i] == '\\' || path[i] == '/')
      parts.last_separator = i;
  }
  return parts;
}

bool HasSingleByte(const std::string& text, std::string_view chars) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSjisLeadByte(static_cast<unsigned char>(text[i])))
      ++i;
    else if (chars.find(text[i]) != std::string_view::npos)
      return true;
  }
  return false;
}

// The value is joined to the user's own folder: it may name one folder in it
// and nothing else, so that no setting can lead the program's writes outside.
bool IsSingleFolderName(const std::string& value) {
  // For example, "save" passes, while "..", "a\b" and "C:" are refused.
  return !value.empty() && value != "." && value != ".." && !HasSingleByte(value, "\\/:");
}

std::string UserDataDirectorySetting() { return CInitializerScript::GetString("UserDataDirectory"); }

// The game folder in the engine's form; empty when it cannot be spelled in it.
std::string GameFolder() {
  std::string engine;
  if (!platform::NativePathToEngine(File::GetGameFolder(), &engine)) return std::string();
  return engine;
}

}  // namespace

bool IsAbsolutePath(const std::string& path) {
  if (path.size() < 2) return false;
  if (path[0] == '\\' && path[1] == '\\') return true;
  // A colon anywhere counts, not only one after a drive letter.
  return HasSingleByte(path, ":");
}

std::string GetFullPath(const std::string& path) {
  if (path.empty()) return std::string();
  if (IsAbsolutePath(path)) return CollapseBackslashes(ToBackslash(path));
  std::string buffer(MAX_PATH, '\0');
  // On success n leaves out the final zero; when the buffer is too small, n is the needed size
  // with it. A second answer that still does not fit gives up, and a failing call returns 0 and so
  // an empty string.
  DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (n >= buffer.size()) {  // the size needed: this machine's paths may be longer
    buffer.assign(n, '\0');
    n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) return std::string();
  }
  buffer.resize(n);
  return buffer;
}

std::string GetModuleFilePath() {
  char buffer[4096];  // this machine's paths may be longer than MAX_PATH
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // n equal to the buffer size means the name was cut off.
  if (n == 0 || n >= sizeof buffer) return std::string();
  std::string folder, file;
  SplitPath(std::string(buffer, n), &folder, &file);
  // Only the file name is taken from the running module; its folder is replaced by the game
  // folder.
  const std::string game = GameFolder();
  if (game.empty()) return std::string();
  return GetFullPath(game + "\\" + file);
}

std::string GetModuleFolder() {
  std::string folder, file;
  SplitPath(GetModuleFilePath(), &folder, &file);
  return folder;
}

std::string GetAppDataFolder() {
  char buffer[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) return std::string();
  return buffer;
}

std::string GetUserDataDirectoryName() {
  std::string value = UserDataDirectorySetting();
  return IsSingleFolderName(value) ? value : kDefaultUserDataDirectory;
}

std::string GetUserDataDirectory() { return CollapseBackslashes(GetAppDataFolder() + "\\" + GetUserDataDirectoryName()); }

bool IsInUserFolder(const std::string& path) {
  // Relative names lie in the game folder.
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) return false;
  const std::string name = File::TraceName(path);
  const std::string user = File::TraceName(GetUserDataDirectory());
  // The separator check keeps a sibling out: with user "/u/data", the name "/u/data2/x" matches
  // the first seven characters but has '2' where '/' must stand. The folder itself does not count
  // either, since at least one character must follow the slash.
  return !user.empty() && user != "/" && name.size() > user.size() + 1 && name.compare(0, user.size(), user) == 0 &&
         name[user.size()] == '/';
}

std::string UserFileName(const std::string& path) {
  if (!IsInUserFolder(path)) return File::TraceName(path);
  // The extra 1 skips the slash after the user folder.
  return File::TraceName(path).substr(File::TraceName(GetUserDataDirectory()).size() + 1);
}

std::string UserFileInWords(const std::string& path) {
  return UserFileName(path) + (IsInUserFolder(path) ? " in the user folder" : "");
}

std::string GetParentFolder(const std::string& path) {
  const std::string s = CollapseBackslashes(ToBackslash(path));
  // Cuts at the last separator that is neither leading nor final: "C:\a\b" gives "C:\a", "C:\a\"
  // gives "C:", and "\\s" stays whole, as does a path with no such separator.
  std::size_t cut = std::string::npos;
  bool only_backslashes = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsSjisLeadByte(static_cast<unsigned char>(s[i]))) {
      ++i;
      only_backslashes = false;
    } else if (s[i] != '\\') {
      only_backslashes = false;
    } else if (!only_backslashes && i + 1 < s.size()) {
      cut = i;
    }
  }
  return cut == std::string::npos ? s : s.substr(0, cut);
}

void SplitFileName(const std::string& path, std::string* name, std::string* extension) {
  const PathParts parts = Scan(path);
  // Starting after the last separator keeps dots in folder names out: "v1.2\read" has no
  // extension, while "a.tar.gz" splits into "a.tar" and "gz".
  const std::size_t start = parts.last_separator == std::string::npos ? parts.drive_end : parts.last_separator + 1;
  std::size_t dot = std::string::npos;
  for (std::size_t i = start; i < path.size(); ++i) {
    if (IsSjisLeadByte(static_cast<unsigned char>(path[i])))
      ++i;
    else if (path[i] == '.')
      dot = i;
  }
  if (dot == std::string::npos) {
    if (name) *name = path.substr(start);
    if (extension) extension->clear();
  } else {
    if (name) *name = path.substr(start, dot - start);
    if (extension) *extension = path.substr(dot + 1);
  }
}

void SplitPath(const std::string& path, std::string* folder, std::string* file) {
  const PathParts parts = Scan(path);
  // "C:\a\b" gives folder "C:\a" and file "b"; "C:x" gives "C:" and "x".
  const std::size_t folder_end = parts.last_separator == std::string::npos ? parts.drive_end : parts.last_separator + 1;
  std::string f = path.substr(0, folder_end);
  // "C:\a\" loses its final separator; "\" and "\\" stay as they are.
  if (parts.last_separator != std::string::npos) {
    bool only_separators = true;
    for (std::size_t i = parts.drive_end; i < f.size(); ++i)
      if (f[i] != '\\' && f[i] != '/') only_separators = false;
    if (!only_separators || parts.drive_end > 0) f.pop_back();
  }
  if (folder) *folder = std::move(f);
  if (file) *file = path.substr(folder_end);
}

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

bool CreateParentFolders(const std::string& path) {
  const std::string parent = GetParentFolder(path);
  // GetParentFolder returns a backslash path unchanged once nothing is left to cut, which ends the
  // recursion.
  if (parent == path) return true;
  // Outermost folder first, since CreateDirectoryA makes only the last level. Results are ignored:
  // a step such as "C:" may fail, and CreateDirectoryTree reports only on the final folder.
  CreateParentFolders(parent);
  CreateFolder(parent);
  return true;
}

bool CreateDirectoryTree(const std::string& path) {
  CreateParentFolders(path);
  return CreateFolder(path);
}

}  // namespace VeskGameSDK4th::Base
