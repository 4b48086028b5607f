// Writing a whole file at once, and a few files as one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VeskGameSDK4th::Base::File {

// Writes bytes to a path of this machine through a temporary file and a
// rename, so that a failed write never leaves a half file behind. The folder
// is synced after the rename, so the new name survives a power cut.
bool WriteWholeFile(const std::string& nativePath, const std::vector<std::uint8_t>& bytes);

// One file of a group written as one: its path of this machine, the path
// its new content is first written to (beside it, ending in ".new"), and the
// writer that makes that file whole or not at all.
struct GroupFile {
  std::string native;
  std::string pending;
  std::function<bool()> write;
};

// Writes the files of a group so that a kill at any moment leaves either
// every old file or every new one: each new file is written under its
// pending name, then a note naming the group is written (the first name +
// ".commit"), then each file is renamed over its name and the note removed.
// A failed write removes what it made and leaves every old file. All files
// lie in one folder.
bool WriteFileGroup(const std::vector<GroupFile>& files);

// At start-up, in a folder written by WriteFileGroup and WriteWholeFile:
// finishes a group whose note was written, removes the new files of one
// whose note was not, and removes the temporary files of writes cut short
// by processes that are gone.
void RecoverFileGroups(const std::string& nativeFolder);

}  // namespace VeskGameSDK4th::Base::File
