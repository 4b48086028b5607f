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
// its new content is first written to (its path + ".new"), and the writer
// that makes that file whole or not at all. An empty pending path and no
// writer: the file is removed as part of the group.
struct GroupFile {
  std::string native;
  std::string pending;
  std::function<bool()> write;
};

// Writes the files of a group so that a kill at any moment leaves either
// every old file or every new one: each new file is written under its
// pending name, then a note naming the group is written (the first name +
// ".commit", the names relative to the folder), then each file is renamed
// over its name, the files to remove are removed and the note removed.
// A failed write removes what it made and leaves every old file. All files
// lie in one folder. A rename that fails keeps the note (the next start
// finishes the group), and a group whose note is still there is not written
// again until then.
bool WriteFileGroup(const std::vector<GroupFile>& files);

// The names (without folder) that groups of a folder may write; recovery
// touches nothing else of the folder.
using GroupNameFilter = std::function<bool(const std::string& name)>;

// At start-up, in a folder written by WriteFileGroup and WriteWholeFile:
// finishes a group whose note was written, removes the new files of one
// whose note was not, and removes the temporary files of writes cut short
// by processes that are gone. Only the forms those writes make, of names
// `isGroupName` accepts, are touched, and each change is traced. A note
// whose renames fail stays for a later start, and so do its new files.
void RecoverFileGroups(const std::string& nativeFolder, const GroupNameFilter& isGroupName);

}  // namespace VeskGameSDK4th::Base::File
