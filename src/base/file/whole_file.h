// Writing a whole file at once, and a few files as one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VeskGameSDK4th::Base::File {

// Writes bytes to a path of this machine through a temporary file and a
// rename, so that a failed write never leaves a half file behind. The folder
// is synced after the rename, so the new name survives a power cut.
bool WriteWholeFile(const std::string& nativePath, const std::vector<std::uint8_t>& bytes);

// One file of a group written as one: its path of this machine, the path
// its new content is first written to (its path + ".new"), and the writer
// that makes that file whole or not at all. An empty pending path and no
// writer: the file is removed as part of the group. `renameFirst`: renamed
// before the others, so that a rename of it that fails leaves every old file.
struct GroupFile {
  std::string native;
  std::string pending;
  std::function<bool()> write;
  bool renameFirst = false;
};

// What the groups of one folder may write, so that a note read back from
// disk is taken only in a shape its writer makes. `groupOf` gives the names
// (without folder) of the group a name belongs to, the name among them, or
// none for a name no group writes (nothing of those is ever touched); a
// group's note is named after one of them and names only them. `mayRemove`
// tells the names a group may remove rather than write. `renameOrder` gives,
// for a note named after `first`, the names its writes rename in the order
// they write and rename them (`first` among them, renamed by every such
// write; the others optional, read only beside it); empty when no write
// names a note so. A note that cannot be carried out as it stands is settled
// by that order.
struct GroupRules {
  std::function<std::vector<std::string>(const std::string& name)> groupOf;
  std::function<bool(const std::string& name)> mayRemove;
  std::function<std::vector<std::string>(const std::string& first)> renameOrder;
};

enum class GroupWrite {
  kWritten,     // every new file is in place
  kKept,        // every old file is as it was
  kUnfinished,  // the note stands with the new files: the group reads as new,
                // and the next start, or the next write of the group, puts them in place
};

struct GroupWriteResult {
  GroupWriteResult() = default;
  GroupWriteResult(GroupWrite written, std::string why = {}, std::string syncWhy = {})
      : state(written), problem(std::move(why)), unsynced(std::move(syncWhy)) {}

  GroupWrite state = GroupWrite::kKept;
  // Why the group is kept or unfinished, in words for the player; empty when
  // a file's own writer failed (it says why itself).
  std::string problem;
  // Why the folder could not be synced after the renames, when it could not:
  // the new files are in place, but a power cut may still take them.
  std::string unsynced;
};

// Writes the files of a group so that a kill at any moment leaves either
// every old file or every new one: each new file is written under its
// pending name (in the order they are renamed: `renameFirst` ones first),
// then a note naming the group is written (the first name + ".commit", the
// names relative to the folder), then each file is renamed over its name,
// the files to remove are removed and the note removed.
// A failed write removes what it made and leaves every old file, and so
// does a first rename that fails. All files lie in one folder and one group
// of `rules`. A later rename that fails keeps the note, and the renames
// after it wait: the group is unfinished. A group of these files that stands from before is finished or
// settled first; when it cannot be, nothing is written, nor when a folder
// stands under a file's name or its pending name. A folder that cannot be
// synced after the renames leaves the write as it is, with `unsynced` told.
GroupWriteResult WriteFileGroup(const std::vector<GroupFile>& files, const GroupRules& rules);

// A note that could not be settled as its write meant it: its name, what
// became of it, and why.
struct StandingGroup {
  enum State {
    kUnfinished,  // its group could not be finished, or its note cannot be
                  // read: the note and its new files stay for a later start
    kBlocked,     // it is no note, and cannot be removed
    kUndone,      // it could not be carried out (a file it names as new is
                  // no file its write made, or gone; it is damaged, or its
                  // new files stand without it): the group's old files
                  // stand, `without` those
    kFinished,    // it could not be carried out after some of its renames:
                  // the group's new files stand, `without` those
    kAlone,       // which write its first file is of cannot be told: that
                  // file stands alone, `without` the group's others
    kEither,      // nor can that be told of a write of its first file alone:
                  // the group stands, of one write either way
    kUnsettled,   // what becomes of it cannot be written down or carried
                  // out yet: everything stays for a later start
  };
  std::string note;
  State state = kUnfinished;
  std::string problem;
  // Files of the group taken away so that none stands beside the first file
  // of another write: a new file whose copy is gone takes its old one with
  // it, and a file that cannot be told apart goes too.
  std::vector<std::string> without;
  // Such a file that could not be taken away, and why.
  std::string stays;
  // Whether the first file is there (for kAlone).
  bool firstThere = true;
};

// At start-up, in a folder written by WriteFileGroup and WriteWholeFile:
// finishes a group whose note was written, removes the new files of one
// whose note was not, and removes the temporary files of writes cut short
// by processes that are gone. Only the forms those writes make, of names of
// `rules`' groups, are touched, and each change is traced. A note whose
// renames fail, or that cannot be read, stays for a later start, and so do
// its new files.
// A note that cannot be carried out as it stands (damaged, a new file it
// names no file or gone while one renamed before it waits, or beside a new
// file of its group it does not name) is settled by the group's rename
// order and its own new files: finished from them when its first file's new
// copy is gone (renamed) or one renamed before it was, else undone; where
// which write the first file is of cannot be told, that file stands alone.
// Either way no file stays beside a first file of another write (see
// StandingGroup::without). New files without a note whose order's first file
// (optional) may have been renamed before the note was lost take that file
// away. Such a settling is decided first and written down (the first name +
// ".settle", synced) before its first change: a start that finds one
// carries it out again, so a kill at any step ends as one start would.
// `tell` is given each group to be said (the states above; settlings that
// took nothing from a damaged note are not) once its files are settled.
void RecoverFileGroups(const std::string& nativeFolder, const GroupRules& rules,
                       const std::function<void(const StandingGroup&)>& tell);

// The file that holds a group file's content as a standing group leaves it
// once finished: its pending file when a note of its group renames it and
// that file is there, empty when the note removes it, else the path itself.
// While the note cannot be read, its pending file when that is there (a
// note stands only beside its group's new files).
std::string GroupFileAsFinished(const std::string& nativePath, const GroupRules& rules);

}  // namespace VeskGameSDK4th::Base::File
