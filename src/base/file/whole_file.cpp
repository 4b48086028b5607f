#include "base/file/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "base/debug_trace.h"
#include "base/file/whole_file_hooks.h"

namespace VeskGameSDK4th::Base::File {

namespace {

constexpr const char* kNewSuffix = ".new";
constexpr const char* kNoteSuffix = ".commit";

std::atomic<int> g_GroupWriteStop{-1};
std::atomic<int> g_NoteReadFailure{0};
std::atomic<int> g_FolderSyncFailure{0};
std::atomic<int> g_WholeFileWriteFailure{0};

std::string FolderOf(const std::string& nativePath) {
  const std::size_t slash = nativePath.rfind('/');
  return slash == std::string::npos ? "." : nativePath.substr(0, slash == 0 ? 1 : slash);
}

// A rename is only durable once the folder that holds the name is synced;
// false (errno set) when it could not be. A file system that cannot sync a
// folder at all (EINVAL) has nothing more to offer, and is taken as synced.
bool SyncFolder(const std::string& folder) {
  if (const int error = g_FolderSyncFailure.load(); error != 0) {
    errno = error;
    return false;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const std::string end = suffix;
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string NameOf(const std::string& nativePath) {
  const std::size_t slash = nativePath.rfind('/');
  return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

// A note is a few short lines; anything else in its place (a folder, a
// pipe, a link, a huge file) is not one.
constexpr std::size_t kNoteLimit = 64 * 1024;

bool IsNoteSized(const struct stat& st) {
  return S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kNoteLimit;
}

enum class NoteRead {
  kRead,        // `text` holds it whole
  kNoNote,      // something else stands in its place
  kGone,        // nothing is there
  kUnreadable,  // a note is there, but the disk does not give it (`error`)
};

// A note that cannot be read is not a damaged one: it may be the only
// record of a group whose first files are already in place.
NoteRead ReadNote(const std::string& path, std::string* text, int* error) {
  text->clear();
  int fd = -1;
  if (const int failure = g_NoteReadFailure.load(); failure != 0)
    errno = failure;
  else
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    *error = errno;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? NoteRead::kGone : NoteRead::kUnreadable;
    return IsNoteSized(st) ? NoteRead::kUnreadable : NoteRead::kNoNote;
  }
  NoteRead read = NoteRead::kRead;
  if (::fstat(fd, &st) != 0) {
    *error = errno;
    read = NoteRead::kUnreadable;
  } else if (!IsNoteSized(st)) {
    read = NoteRead::kNoNote;
  }
  char buffer[4096];
  while (read == NoteRead::kRead) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = errno;
      read = NoteRead::kUnreadable;
    }
    if (got <= 0) break;
    text->append(buffer, static_cast<std::size_t>(got));
    if (text->size() > kNoteLimit) read = NoteRead::kNoNote;
  }
  ::close(fd);
  return read;
}

// One file of a noted group: renamed from `pending`, or removed when
// `pending` is empty. Both names lie in the note's folder.
struct NoteEntry {
  std::string pending;
  std::string target;
};

// A name of the folder itself: the checks below and the calls that act on a
// name must see the same string, so no NUL, and no separator.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos &&
         name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A note is data read from disk: it is taken whole, or not at all, and only
// in the shape WriteFileGroup writes: named after its first file, which is
// renamed, every file of that one group, removals only of what the group may
// remove, no file twice.
bool ParseNote(const std::string& noteName, const std::string& text, const GroupRules& rules,
               std::vector<NoteEntry>* entries) {
  entries->clear();
  if (text.empty() || text.back() != '\n') return false;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() % 2 != 0 || lines[0].empty() || noteName != lines[1] + kNoteSuffix) return false;
  const std::vector<std::string> group = IsPlainName(lines[1]) ? rules.groupOf(lines[1]) : std::vector<std::string>();
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    NoteEntry entry{lines[i], lines[i + 1]};
    if (!IsPlainName(entry.target) || !Contains(group, entry.target)) return false;
    if (entry.pending.empty() ? !rules.mayRemove(entry.target) : entry.pending != entry.target + kNewSuffix)
      return false;
    for (const NoteEntry& before : *entries)
      if (before.target == entry.target) return false;
    entries->push_back(std::move(entry));
  }
  return true;
}

std::string Why(const std::string& name, const char* failed, int error) {
  return name + " " + failed + " (" + std::strerror(error) + ")";
}

// A note of the folder as its group reads.
struct GroupNote {
  enum State {
    kNone,        // there is none
    kTaken,       // read whole, in its writer's shape: `entries`
    kDamaged,     // a file, but not of its writer's shape
    kNotANote,    // a folder, a link or the like in its place
    kNoFile,      // in shape (`entries`), but a new file it names is no file its write made
    kUnreadable,  // it cannot be read
  } state = kNone;
  std::vector<NoteEntry> entries;
  std::string problem;  // for kNoFile and kUnreadable
};

GroupNote LookAtNote(const std::string& prefix, const std::string& name, const GroupRules& rules) {
  GroupNote note;
  std::string text;
  int error = 0;
  switch (ReadNote(prefix + name, &text, &error)) {
    case NoteRead::kGone:
      return note;
    case NoteRead::kUnreadable:
      note.state = GroupNote::kUnreadable;
      note.problem = Why(name, "cannot be read", error);
      return note;
    case NoteRead::kNoNote: {
      struct stat st {};
      note.state = ::lstat((prefix + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? GroupNote::kDamaged
                                                                                    : GroupNote::kNotANote;
      return note;
    }
    case NoteRead::kRead:
      break;
  }
  if (!ParseNote(name, text, rules, &note.entries)) {
    note.entries.clear();
    note.state = GroupNote::kDamaged;
    return note;
  }
  // The writes make regular files only; a folder or a link under a pending
  // name would be renamed over the group's file, or never be.
  for (const NoteEntry& entry : note.entries) {
    struct stat st {};
    if (entry.pending.empty() || ::lstat((prefix + entry.pending).c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    note.problem = entry.pending + (S_ISDIR(st.st_mode) ? " is a folder" : " is no file");
    note.state = GroupNote::kNoFile;
    return note;
  }
  note.state = GroupNote::kTaken;
  return note;
}

std::mutex g_RenameFailureLock;
std::string g_RenameFailureName;
int g_RenameFailureError = 0;

// Every rename of a group goes through here, so a test can make one fail.
bool RenameGroupFile(const std::string& from, const std::string& to) {
  {
    const std::lock_guard<std::mutex> lock(g_RenameFailureLock);
    if (!g_RenameFailureName.empty() && NameOf(to) == g_RenameFailureName) {
      errno = g_RenameFailureError;
      return false;
    }
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Finishes the group of a note; false when a rename or a removal failed
// (the note is kept then, for a later start), with the first failure in
// `problem`.
bool FinishGroup(const char* who, const std::string& prefix, const std::vector<NoteEntry>& entries,
                 std::string* problem) {
  bool ok = true;
  for (const NoteEntry& entry : entries) {
    const std::string target = prefix + entry.target;
    if (entry.pending.empty()) {
      if (::unlink(target.c_str()) == 0) {
        DebugTrace("%s a file the cut-short write left out is removed [%s]", who, target.c_str());
      } else if (errno != ENOENT) {
        const int error = errno;
        DebugTrace("%s a file the cut-short write left out cannot be removed (%s) [%s]", who, std::strerror(error),
                   target.c_str());
        if (ok) *problem = Why(entry.target, "cannot be removed", error);
        ok = false;
      }
      continue;
    }
    // A pending file that is gone was renamed before the cut.
    if (RenameGroupFile(prefix + entry.pending, target)) {
      DebugTrace("%s a write cut short is finished [%s]", who, target.c_str());
    } else if (errno != ENOENT) {
      const int error = errno;
      DebugTrace("%s a write cut short cannot be finished (%s) [%s]", who, std::strerror(error), target.c_str());
      if (ok) *problem = Why(entry.pending, "cannot be renamed", error);
      ok = false;
    }
  }
  return ok;
}

// What became of a note of the folder.
struct SettledNote {
  enum State {
    kFinished,  // its group is in place and the note gone
    kUndone,    // it was no note, damaged, or names a new file that is no
                // file, and is removed: its group's old files stand
    kMended,    // damaged, or naming a new file that is no file, after some
                // of its renames: finished from the group's own new files
    kStands,    // its group could not be finished, or the note cannot be
                // read: the note and its new files stay
    kBlocked,   // it is no note and cannot be removed
  } state = kFinished;
  // Why, when it is to be said: kStands and kBlocked always; kUndone and
  // kMended for a new file that is no file, or a file left out.
  std::string problem;
  // The pending files that stay with a note that stands.
  std::vector<std::string> kept;
  // As StandingGroup::without and ::stays.
  std::vector<std::string> without;
  std::string stays;
};

// A pending name as a note's group reads it.
enum class Pending { kFile, kGone, kNoFile };

Pending PendingAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Pending::kGone : Pending::kNoFile;
  return S_ISREG(st.st_mode) ? Pending::kFile : Pending::kNoFile;
}

// A note that cannot be carried out as it stands: damaged (which files its
// write held is unknown but for the first), or naming a new file that is no
// file. A note is written only once every new file of its group is whole,
// and its writes rename in one order, so the group's own pending files tell
// what was renamed before the cut: the first file's new copy gone, or one
// the note names gone, is a rename carried out, and the group is finished
// from the new files that are there; else it is undone. A new copy that is
// no file cannot come: its old file goes rather than stand beside the new
// first file, and so does a removable file whose write is unknown (a
// damaged note's picture: renamed, kept or to be removed). Undone, a new
// file beside the old first file goes. Files only the first is read with go,
// so the group is of one write. False when no write of the rules makes the
// note's group (nothing is touched then).
bool SettleByOrder(const char* who, const std::string& prefix, const std::string& noteName, const GroupNote& note,
                   const GroupRules& rules, SettledNote* settled) {
  const std::string first = noteName.substr(0, noteName.size() - std::strlen(kNoteSuffix));
  const std::vector<std::string> order = rules.renameOrder ? rules.renameOrder(first) : std::vector<std::string>();
  const bool known = note.state == GroupNote::kNoFile;
  if (order.empty() || !Contains(order, first)) return false;
  if (known)
    for (const NoteEntry& entry : note.entries)
      if (!Contains(order, entry.target)) return false;
  enum Part {
    kOutside,  // no file of this write: stays as it is
    kNew,      // renamed: the new file is in place
    kWaiting,  // its new file is there to be renamed
    kLost,     // its new copy is no file: the old file is in place
    kRemoved,  // the write removes it
    kUnknown,  // its new copy is gone: renamed, or no file of this write
  };
  std::vector<Part> parts;
  std::size_t firstAt = 0;
  for (const std::string& name : order) {
    if (name == first) firstAt = parts.size();
    const NoteEntry* entry = nullptr;
    for (const NoteEntry& e : note.entries)
      if (e.target == name) entry = &e;
    const Pending pending = PendingAt(prefix + name + kNewSuffix);
    if (known && entry == nullptr)
      parts.push_back(kOutside);
    else if (known && entry->pending.empty())
      parts.push_back(kRemoved);
    else if (pending == Pending::kFile)
      parts.push_back(kWaiting);
    else if (pending == Pending::kNoFile)
      parts.push_back(kLost);
    else
      parts.push_back(known || name == first ? kNew : kUnknown);
  }
  bool finish = parts[firstAt] == kNew ||
                (parts[firstAt] == kWaiting && std::find(parts.begin(), parts.end(), kNew) != parts.end());
  // In the writer's order, so that a kill here leaves what a kill of the
  // write would, for the next start to settle the same way.
  for (std::size_t i = 0; finish && i < order.size(); ++i) {
    if (parts[i] != kWaiting) continue;
    const std::string target = prefix + order[i];
    if (RenameGroupFile(target + kNewSuffix, target)) {
      DebugTrace("%s a write cut short is finished from its new file [%s]", who, target.c_str());
      parts[i] = kNew;
      continue;
    }
    const int error = errno;
    DebugTrace("%s a write cut short cannot be finished (%s) [%s]", who, std::strerror(error), target.c_str());
    if (settled->problem.empty()) settled->problem = Why(order[i] + kNewSuffix, "cannot be renamed", error);
    // Without its first file the write cannot stand: it is undone.
    if (i == firstAt) finish = false;
    else parts[i] = kLost;
  }
  auto remove = [&](const std::string& name, bool gone) {
    const std::string path = prefix + name;
    if (::unlink(path.c_str()) == 0) {
      DebugTrace("%s a file that would stand beside another write's first file is removed [%s]", who, path.c_str());
      gone = true;
    } else if (errno != ENOENT) {
      const int error = errno;
      DebugTrace("%s a file that would stand beside another write's first file cannot be removed (%s) [%s]", who,
                 std::strerror(error), path.c_str());
      if (settled->stays.empty()) settled->stays = Why(name, "cannot be removed", error);
      return;
    }
    if (gone) settled->without.push_back(name);
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& name = order[i];
    if (i == firstAt) continue;
    if (finish && parts[i] == kLost) remove(name, true);
    if (finish && parts[i] == kRemoved && ::unlink((prefix + name).c_str()) == 0)
      DebugTrace("%s a file the cut-short write left out is removed [%s]", who, (prefix + name).c_str());
    if (!finish && parts[i] == kNew) remove(name, false);
    if (parts[i] == kUnknown && rules.mayRemove(name)) remove(name, false);
  }
  // Undone, the first file's new copy goes last: until then a kill leaves
  // the group to be undone again.
  auto removeWaiting = [&](std::size_t i) {
    const std::string pending = prefix + order[i] + kNewSuffix;
    if (parts[i] == kWaiting && ::unlink(pending.c_str()) == 0)
      DebugTrace("%s a new file of an undone write is removed [%s]", who, pending.c_str());
  };
  for (std::size_t i = 0; !finish && i < order.size(); ++i)
    if (i != firstAt) removeWaiting(i);
  if (!finish) removeWaiting(firstAt);
  settled->state = finish ? SettledNote::kMended : SettledNote::kUndone;
  return true;
}

SettledNote SettleNote(const char* who, const std::string& prefix, const std::string& name, const GroupRules& rules) {
  const std::string notePath = prefix + name;
  SettledNote settled;
  GroupNote note = LookAtNote(prefix, name, rules);
  if (note.state == GroupNote::kNone) return settled;
  if (note.state == GroupNote::kUnreadable) {
    // Which of its group's files it renames is not known: every new file of
    // the group stays with it.
    DebugTrace("%s a note cannot be read; it stays with its new files for a later start (%s) [%s]", who,
               note.problem.c_str(), notePath.c_str());
    settled.state = SettledNote::kStands;
    settled.problem = note.problem;
    for (const std::string& file : rules.groupOf(name.substr(0, name.size() - std::strlen(kNoteSuffix))))
      settled.kept.push_back(file + kNewSuffix);
    return settled;
  }
  if (note.state != GroupNote::kTaken) {
    const bool byOrder = note.state != GroupNote::kNotANote && SettleByOrder(who, prefix, name, note, rules, &settled);
    if (::unlink(notePath.c_str()) == 0) {
      if (note.state == GroupNote::kNoFile)
        DebugTrace("%s a note whose new file is no file is removed (%s) [%s]", who, note.problem.c_str(),
                   notePath.c_str());
      else
        DebugTrace("%s a damaged note is removed [%s]", who, notePath.c_str());
      if (!byOrder) settled.state = SettledNote::kUndone;
      DebugTrace("%s its write is %s [%s]", who, settled.state == SettledNote::kMended ? "finished" : "undone",
                 notePath.c_str());
      // A damaged note that took nothing away has nothing to say.
      if (note.state == GroupNote::kNoFile)
        settled.problem = note.problem;
      else if (settled.without.empty() && settled.stays.empty())
        settled.problem.clear();
      else if (settled.problem.empty())
        settled.problem = name + " is damaged";
      return settled;
    }
    const int error = errno;
    struct stat st {};
    const bool folder = ::lstat(notePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    DebugTrace("%s a damaged note cannot be removed (%s) [%s]", who, std::strerror(error), notePath.c_str());
    settled = {};
    settled.state = SettledNote::kBlocked;
    settled.problem = folder ? "a folder stands where its note belongs (" + name + ")"
                             : Why("its note " + name, "cannot be removed", error);
    return settled;
  }
  if (!FinishGroup(who, prefix, note.entries, &settled.problem)) {
    DebugTrace("%s the note is kept; a later start finishes its write [%s]", who, notePath.c_str());
    settled.state = SettledNote::kStands;
    for (const NoteEntry& entry : note.entries)
      if (!entry.pending.empty()) settled.kept.push_back(entry.pending);
    return settled;
  }
  if (::unlink(notePath.c_str()) == 0)
    DebugTrace("%s the note of a finished write is removed [%s]", who, notePath.c_str());
  return settled;
}

// ".tmp_<pid>_<n>" of a process that no longer runs.
bool IsOrphanTemporary(const std::string& name) {
  if (name.compare(0, 5, ".tmp_") != 0) return false;
  std::size_t at = 5;
  auto digits = [&name, &at]() {
    const std::size_t from = at;
    while (at < name.size() && at - from < 12 && name[at] >= '0' && name[at] <= '9') ++at;
    return at > from;
  };
  if (!digits() || at >= name.size() || name[at] != '_') return false;
  const long pid = std::strtol(name.c_str() + 5, nullptr, 10);
  ++at;
  if (!digits() || at != name.size() || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (pid == static_cast<long>(getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

namespace Hooks {
void SetGroupWriteStop(int steps) { g_GroupWriteStop = steps; }
void SetGroupRenameFailure(const std::string& name, int error) {
  const std::lock_guard<std::mutex> lock(g_RenameFailureLock);
  g_RenameFailureName = name;
  g_RenameFailureError = error;
}
void SetNoteReadFailure(int error) { g_NoteReadFailure = error; }
void SetFolderSyncFailure(int folderSyncError) { g_FolderSyncFailure = folderSyncError; }
void SetWholeFileWriteFailure(int error) { g_WholeFileWriteFailure = error; }
}  // namespace Hooks

bool WriteWholeFile(const std::string& nativePath, const std::vector<std::uint8_t>& bytes) {
  std::size_t slash = nativePath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash == 0 ? 1 : slash);
  // A name of our own (not mkstemp) so that the new file gets the usual mode.
  static std::atomic<unsigned> counter{0};
  if (const int failure = g_WholeFileWriteFailure.load(); failure != 0) {
    errno = failure;
    return false;
  }
  std::string tmpl;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmpl = folder + "/.tmp_" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
    fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    else done += static_cast<std::size_t>(put);
  }
  if (ok) ok = fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(tmpl.c_str(), nativePath.c_str()) == 0;
  if (!ok) ::unlink(tmpl.c_str());
  // The file is in place either way; the group writes, which the player's
  // saves go through, sync again and say a folder that cannot be.
  if (ok) static_cast<void>(SyncFolder(folder));
  return ok;
}

GroupWriteResult WriteFileGroup(const std::vector<GroupFile>& files, const GroupRules& rules) {
  if (files.empty()) return {GroupWrite::kWritten, {}};
  int steps = 0;
  // As a kill would: everything stays as it is.
  auto stopped = [&steps]() { return ++steps == g_GroupWriteStop.load(); };
  const std::string folder = FolderOf(files[0].native);
  const std::string prefix = folder + "/";
  // The first file names the note, so it is one that is written.
  const std::vector<std::string> group =
      files[0].pending.empty() ? std::vector<std::string>() : rules.groupOf(NameOf(files[0].native));
  for (const GroupFile& f : files) {
    const std::string name = NameOf(f.native);
    const bool shaped = FolderOf(f.native) == folder && IsPlainName(name) && Contains(group, name) &&
                        (f.pending.empty() ? !f.write && rules.mayRemove(name) : f.pending == f.native + kNewSuffix);
    if (!shaped) {
      DebugTrace("WriteFileGroup() the files are no group of their folder [%s]", f.native.c_str());
      return {GroupWrite::kKept, "its files are no group the folder keeps"};
    }
  }
  // A group of these files that stands from before is finished first: its
  // note relies on its new files, which this write would replace.
  for (const std::string& name : group) {
    struct stat st {};
    if (::lstat((prefix + name + kNoteSuffix).c_str(), &st) != 0) continue;
    const SettledNote settled = SettleNote("WriteFileGroup()", prefix, name + kNoteSuffix, rules);
    if (settled.state == SettledNote::kStands)
      return {GroupWrite::kKept, "an earlier save there is not finished: " + settled.problem};
    if (settled.state == SettledNote::kBlocked) return {GroupWrite::kKept, settled.problem};
  }
  const std::string notePath = files[0].native + kNoteSuffix;
  // A folder in a file's place would stop its rename half way through.
  for (const GroupFile& f : files) {
    struct stat st {};
    if (::stat(f.native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      DebugTrace("WriteFileGroup() a folder stands in the file's place [%s]", f.native.c_str());
      return {GroupWrite::kKept, NameOf(f.native) + " is a folder"};
    }
    if (!f.pending.empty() && ::lstat(f.pending.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      DebugTrace("WriteFileGroup() a folder stands in the new file's place [%s]", f.pending.c_str());
      return {GroupWrite::kKept, NameOf(f.pending) + " is a folder"};
    }
  }
  auto removeNew = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (!files[i].pending.empty()) ::unlink(files[i].pending.c_str());
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].pending.empty()) continue;
    ::unlink(files[i].pending.c_str());
    if (!files[i].write || !files[i].write()) {
      removeNew(i + 1);
      return {GroupWrite::kKept, {}};
    }
    if (stopped()) return {};
  }
  // The note: from here on, the group is finished at the next start if a
  // kill cuts the renames short. Names only, so that it still holds when the
  // folder is reached by another path then.
  std::string note;
  for (const GroupFile& f : files)
    note += (f.pending.empty() ? std::string() : NameOf(f.pending)) + "\n" + NameOf(f.native) + "\n";
  errno = 0;
  if (!WriteWholeFile(notePath, std::vector<std::uint8_t>(note.begin(), note.end()))) {
    const int error = errno;
    removeNew(files.size());
    return {GroupWrite::kKept, Why(NameOf(notePath), "cannot be written", error)};
  }
  if (stopped()) return {};
  std::string problem;
  bool renamed = false;
  std::vector<const GroupFile*> renames;
  for (const bool first : {true, false})
    for (const GroupFile& f : files)
      if (!f.pending.empty() && f.renameFirst == first) renames.push_back(&f);
  for (const GroupFile* file : renames) {
    const GroupFile& f = *file;
    if (RenameGroupFile(f.pending, f.native)) {
      renamed = true;
    } else {
      const int error = errno;
      DebugTrace("WriteFileGroup() a file could not be renamed (%s) [%s]", std::strerror(error), f.native.c_str());
      // Nothing is replaced yet, so the old files are all there: the group
      // is undone rather than left for the next start.
      if (!renamed && problem.empty() && ::unlink(notePath.c_str()) == 0) {
        removeNew(files.size());
        static_cast<void>(SyncFolder(folder));
        return {GroupWrite::kKept, Why(NameOf(f.pending), "cannot be renamed", error)};
      }
      if (problem.empty()) problem = Why(NameOf(f.pending), "cannot be renamed", error);
    }
    if (stopped()) return {};
  }
  for (const GroupFile& f : files) {
    if (!f.pending.empty()) continue;
    if (::unlink(f.native.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      DebugTrace("WriteFileGroup() a file could not be removed; removed at the next start [%s]", f.native.c_str());
      if (problem.empty()) problem = Why(NameOf(f.native), "cannot be removed", error);
    }
    if (stopped()) return {};
  }
  // A folder that cannot be synced is said, not waited for: the renames are
  // done and read back, and a sync that succeeds later would not show that
  // they reached the disk (a failed sync may have dropped them already).
  std::string unsynced;
  if (!SyncFolder(folder)) {
    const int error = errno;
    DebugTrace("WriteFileGroup() the folder cannot be synced (%s) [%s]", std::strerror(error), folder.c_str());
    unsynced = Why("its folder", "cannot be synced", error);
  }
  // A rename that failed keeps the note, so the next start retries it.
  if (!problem.empty()) {
    DebugTrace("WriteFileGroup() the write is not finished; the next start or write of the files finishes it [%s]",
               files[0].native.c_str());
    return {GroupWrite::kUnfinished, problem, unsynced};
  }
  ::unlink(notePath.c_str());
  return {GroupWrite::kWritten, {}, unsynced};
}

std::vector<StandingGroup> RecoverFileGroups(const std::string& nativeFolder, const GroupRules& rules) {
  std::vector<StandingGroup> standing;
  DIR* dir = ::opendir(nativeFolder.c_str());
  if (dir == nullptr) return standing;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = nativeFolder + "/";
  auto isGroupForm = [&rules](const std::string& name, const char* suffix) {
    return EndsWith(name, suffix) && !rules.groupOf(name.substr(0, name.size() - std::strlen(suffix))).empty();
  };
  bool changed = false;
  // Notes first: their groups are finished. The new files of a group whose
  // note stays are kept for the start that finishes it.
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!isGroupForm(name, kNoteSuffix)) continue;
    const SettledNote settled = SettleNote("RecoverFileGroups()", prefix, name, rules);
    changed |= settled.state != SettledNote::kBlocked;
    if (settled.state == SettledNote::kStands)
      standing.push_back({name, StandingGroup::kUnfinished, settled.problem, {}, {}});
    else if (settled.state == SettledNote::kBlocked)
      standing.push_back({name, StandingGroup::kBlocked, settled.problem, {}, {}});
    else if (settled.state == SettledNote::kUndone && !settled.problem.empty())
      standing.push_back({name, StandingGroup::kUndone, settled.problem, settled.without, settled.stays});
    else if (settled.state == SettledNote::kMended && !settled.problem.empty())
      standing.push_back({name, StandingGroup::kFinished, settled.problem, settled.without, settled.stays});
    kept.insert(kept.end(), settled.kept.begin(), settled.kept.end());
  }
  // What is left: new files whose group never got its note, and orphans.
  for (const std::string& name : names) {
    const bool pending = isGroupForm(name, kNewSuffix) && std::find(kept.begin(), kept.end(), name) == kept.end();
    if (!pending && !IsOrphanTemporary(name)) continue;
    if (::unlink((prefix + name).c_str()) == 0) {
      DebugTrace("RecoverFileGroups() a file of a write cut short is removed [%s]", (prefix + name).c_str());
      changed = true;
    }
  }
  if (changed) static_cast<void>(SyncFolder(nativeFolder));
  return standing;
}

std::string GroupFileAsFinished(const std::string& nativePath, const GroupRules& rules) {
  const std::string prefix = FolderOf(nativePath) + "/";
  const std::string name = NameOf(nativePath);
  for (const std::string& first : rules.groupOf(name)) {
    const GroupNote note = LookAtNote(prefix, first + kNoteSuffix, rules);
    if (note.state == GroupNote::kUnreadable) {
      struct stat st {};
      const std::string pending = nativePath + kNewSuffix;
      if (::lstat(pending.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return pending;
      continue;
    }
    if (note.state != GroupNote::kTaken) continue;
    for (const NoteEntry& entry : note.entries) {
      if (entry.target != name) continue;
      if (entry.pending.empty()) return {};
      // A pending file that is gone already took its name.
      struct stat st {};
      if (::lstat((prefix + entry.pending).c_str(), &st) == 0) return prefix + entry.pending;
      return nativePath;
    }
  }
  return nativePath;
}

}  // namespace VeskGameSDK4th::Base::File
