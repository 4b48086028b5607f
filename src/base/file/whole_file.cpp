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
constexpr const char* kDecisionSuffix = ".settle";

std::atomic<int> g_GroupWriteStop{-1};
std::atomic<int> g_NoteReadFailure{0};
std::atomic<int> g_FolderSyncFailure{0};
std::atomic<int> g_WholeFileWriteFailure{0};
std::atomic<bool> g_SyncsSkipped{false};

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
  if (g_SyncsSkipped) return true;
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

// The lines of a note or a decision, each ended by a newline: false when
// the text is empty or its last line was cut.
bool WholeLines(const std::string& text, std::vector<std::string>* lines) {
  if (text.empty() || text.back() != '\n') return false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// A note is data read from disk: it is taken whole, or not at all, and only
// in the shape WriteFileGroup writes: named after its first file, which is
// renamed, every file of that one group, removals only of what the group may
// remove, no file twice.
bool ParseNote(const std::string& noteName, const std::string& text, const GroupRules& rules,
               std::vector<NoteEntry>* entries) {
  entries->clear();
  std::vector<std::string> lines;
  if (!WholeLines(text, &lines)) return false;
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

// A pending name as a group reads it.
enum class Pending { kFile, kGone, kNoFile };

Pending PendingAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Pending::kGone : Pending::kNoFile;
  return S_ISREG(st.st_mode) ? Pending::kFile : Pending::kNoFile;
}

bool IsThere(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Something the settling of a write removes: anything but a folder.
bool IsRemovable(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

const NoteEntry* EntryOf(const std::vector<NoteEntry>& entries, const std::string& target) {
  for (const NoteEntry& entry : entries)
    if (entry.target == target) return &entry;
  return nullptr;
}

std::string FirstOfNote(const std::string& noteName) {
  return noteName.substr(0, noteName.size() - std::strlen(kNoteSuffix));
}

// The names the writes of a note named after `first` rename, in the order
// they write and rename them; empty when no write of the rules names one so.
std::vector<std::string> RenameOrderOf(const std::string& first, const GroupRules& rules) {
  std::vector<std::string> order = rules.renameOrder ? rules.renameOrder(first) : std::vector<std::string>();
  if (!Contains(order, first)) order.clear();
  return order;
}

bool InOrder(const std::vector<std::string>& order, const std::vector<NoteEntry>& entries) {
  if (order.empty()) return false;
  for (const NoteEntry& entry : entries)
    if (!Contains(order, entry.target)) return false;
  return true;
}

// Every change a recovery makes (a rename, a removal, a decision written)
// is counted, so that a test can stop it after any of them as a kill would.
std::atomic<int> g_RecoveryStop{-1};
std::atomic<int> g_RecoverySteps{0};
struct RecoveryKilled {};

void Changed() {
  if (++g_RecoverySteps == g_RecoveryStop.load()) throw RecoveryKilled{};
}

// A note of the folder as its group reads.
struct GroupNote {
  enum State {
    kNone,        // there is none
    kTaken,       // read whole, in its writer's shape: `entries`
    kDamaged,     // a file, but not of its writer's shape, or beside a new
                  // file of its group it does not name
    kNotANote,    // a folder, a link or the like in its place
    kNoFile,      // in shape (`entries`), but a new file it names is no file
                  // its write made, or gone while one renamed before it waits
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
  // A write names every new file it makes: one of the group beside the note
  // that it does not name shows a note no longer as written (cut after its
  // first lines).
  const std::vector<std::string> order = RenameOrderOf(FirstOfNote(name), rules);
  const bool ordered = InOrder(order, note.entries);
  for (const std::string& file : ordered ? order : std::vector<std::string>()) {
    const NoteEntry* entry = EntryOf(note.entries, file);
    if ((entry == nullptr || entry->pending.empty()) && PendingAt(prefix + file + kNewSuffix) == Pending::kFile) {
      note.entries.clear();
      note.state = GroupNote::kDamaged;
      return note;
    }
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
  // The writes rename in one order: a new copy gone while one renamed
  // before it still waits was taken away, not renamed.
  bool waiting = false;
  for (const std::string& file : ordered ? order : std::vector<std::string>()) {
    const NoteEntry* entry = EntryOf(note.entries, file);
    if (entry == nullptr || entry->pending.empty()) continue;
    if (PendingAt(prefix + entry->pending) == Pending::kFile) {
      waiting = true;
    } else if (waiting) {
      note.problem = entry->pending + " is gone";
      note.state = GroupNote::kNoFile;
      return note;
    }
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

// Finishes the group of a note: its renames in the order its writes make
// them (`order`, when the rules give one), so that a kill here leaves what a
// kill of the write would, then its removals. False when a rename or a
// removal failed (the note is kept then, for a later start, and so are the
// renames after one that failed), with the first failure in `problem`.
bool FinishGroup(const char* who, const std::string& prefix, const std::vector<NoteEntry>& entries,
                 const std::vector<std::string>& order, std::string* problem) {
  std::vector<const NoteEntry*> renames, removals;
  for (const std::string& name : order)
    if (const NoteEntry* entry = EntryOf(entries, name); entry != nullptr && !entry->pending.empty())
      renames.push_back(entry);
  for (const NoteEntry& entry : entries) {
    if (entry.pending.empty()) removals.push_back(&entry);
    else if (std::find(renames.begin(), renames.end(), &entry) == renames.end()) renames.push_back(&entry);
  }
  for (const NoteEntry* entry : renames) {
    const std::string target = prefix + entry->target;
    // A pending file that is gone was renamed before the cut.
    if (RenameGroupFile(prefix + entry->pending, target)) {
      Changed();
      DebugTrace("%s a write cut short is finished [%s]", who, target.c_str());
    } else if (errno != ENOENT) {
      // The rest wait, in their order, for a later start.
      const int error = errno;
      DebugTrace("%s a write cut short cannot be finished (%s) [%s]", who, std::strerror(error), target.c_str());
      *problem = Why(entry->pending, "cannot be renamed", error);
      return false;
    }
  }
  bool ok = true;
  for (const NoteEntry* entry : removals) {
    const std::string target = prefix + entry->target;
    if (::unlink(target.c_str()) == 0) {
      Changed();
      DebugTrace("%s a file the cut-short write left out is removed [%s]", who, target.c_str());
    } else if (errno != ENOENT) {
      const int error = errno;
      DebugTrace("%s a file the cut-short write left out cannot be removed (%s) [%s]", who, std::strerror(error),
                 target.c_str());
      if (ok) *problem = Why(entry->target, "cannot be removed", error);
      ok = false;
    }
  }
  return ok;
}

// What became of a note, or a decision, of the folder.
struct SettledNote {
  enum State {
    kSettled,  // its group holds one write's files, and it is gone
    kStands,   // its group could not be finished or settled, or it cannot
               // be read: it and its group's new files stay
    kBlocked,  // it is no note and cannot be removed
  } state = kSettled;
  std::string problem;
  // The pending files that stay with what stands.
  std::vector<std::string> kept;
};

using Tell = std::function<void(const StandingGroup&)>;

// How a file of a write being settled stands, in the order its writes
// rename.
enum Part {
  kOutside,  // no file of this write: stays as it is
  kNew,      // renamed: the new file is in place
  kWaiting,  // its new file is there to be renamed
  kLost,     // never renamed (its new copy is gone or no file while one
             // renamed before it still waits): the old file is in place
  kRemoved,  // the write removes it
  kUnknown,  // its new copy is no file: the file in place may be of either
             // write
  kMaybe,    // its new copy is gone or no file beside a damaged note: the
             // file in place may be of either write, or the write held none
};
constexpr const char* kPartWords[] = {"outside", "new", "waiting", "lost", "removed", "unknown", "maybe"};

enum Outcome {
  kFinish,  // the write's new files take their names
  kUndo,    // the old files stay
  kAlone,   // which write the first file is of cannot be told: it stays alone
  kEither,  // nor can that be told, but the write holds no other file: the
            // group is of one write either way
};
constexpr const char* kOutcomeWords[] = {"finish", "undo", "alone", "either"};

enum Action { kKeep, kTake, kDrop };

// What a start decides for a write whose note it cannot carry out as it
// stands. It is written down (the first name + ".settle") before the first
// change, so that a start killed while it carries it out leaves it for the
// next, which carries it out again and says it.
struct Decision {
  std::string first;
  std::vector<std::string> order;  // the rules' rename order of `first`
  std::vector<Part> parts;         // one for each of `order`
  Outcome outcome = kUndo;
  // Why, for the player; empty for a damaged note, said then only when the
  // group is left without a file.
  std::string problem;
  // The files the group is left without, as they stood when decided.
  std::vector<std::string> without;
};

std::size_t FirstAt(const Decision& d) {
  return static_cast<std::size_t>(std::find(d.order.begin(), d.order.end(), d.first) - d.order.begin());
}

Outcome OutcomeOf(const std::vector<Part>& parts, std::size_t firstAt) {
  if (parts[firstAt] == kUnknown)
    return std::count(parts.begin(), parts.end(), kOutside) == static_cast<std::ptrdiff_t>(parts.size() - 1) ? kEither
                                                                                                          : kAlone;
  const bool renamed = std::find(parts.begin(), parts.end(), kNew) != parts.end();
  return parts[firstAt] == kNew || (parts[firstAt] == kWaiting && renamed) ? kFinish : kUndo;
}

// Finished, the write's waiting files take their names and no old file
// stays beside its new first file; undone, no new file stays beside the old
// first file; the first file alone, nothing stays beside it.
Action ActionOf(Outcome outcome, Part part, bool first) {
  if (first) return outcome == kFinish && part == kWaiting ? kTake : kKeep;
  switch (outcome) {
    case kFinish:
      if (part == kWaiting) return kTake;
      return part == kLost || part == kUnknown || part == kMaybe || part == kRemoved ? kDrop : kKeep;
    case kUndo:
      return part == kNew || part == kUnknown || part == kMaybe ? kDrop : kKeep;
    case kAlone:
      return kDrop;
    case kEither:
      break;
  }
  return kKeep;
}

// The files a decision takes away that the player is told of: the finished
// write is without a file of it whose new copy is not there, whether or not
// its old one is; others when they are there; not what the finished write
// itself removes.
std::vector<std::string> WithoutOf(const std::string& prefix, const Decision& d) {
  std::vector<std::string> without;
  for (std::size_t i = 0; i < d.order.size(); ++i) {
    const Part part = d.parts[i];
    if (d.order[i] == d.first || ActionOf(d.outcome, part, false) != kDrop) continue;
    if (d.outcome == kFinish && part == kRemoved) continue;
    if ((d.outcome == kFinish && (part == kLost || part == kUnknown)) || IsThere(prefix + d.order[i]))
      without.push_back(d.order[i]);
  }
  return without;
}

// Decides a write whose note cannot be carried out as it stands, by the
// order its writes rename in and by its group's own new files. A note is
// written only once every new file of its group is whole, so a new copy
// gone was renamed, unless one renamed before it still waits (it was taken
// away then). A new copy that is no file (a folder, a link: never the
// writer's) may have come before or after its rename: the file is of either
// write, unless one before it still waits (never renamed) or one after it
// was renamed (renamed, then). `entries` is the note read whole, or null
// for a damaged one: only its first file is known to be of its write, and a
// new copy gone of another file tells nothing, so a removable one (a
// picture: renamed, kept or to be removed) is of either write. False when no
// write of the rules names such a note.
bool DecideByOrder(const std::string& prefix, const std::string& first, const std::vector<NoteEntry>* entries,
                   const GroupRules& rules, Decision* decision) {
  Decision d;
  d.first = first;
  d.order = RenameOrderOf(first, rules);
  if (d.order.empty() || (entries != nullptr && !InOrder(d.order, *entries))) return false;
  const std::size_t count = d.order.size();
  std::vector<Pending> pending(count);
  std::vector<const NoteEntry*> entry(count, nullptr);
  auto renamedByNote = [&](std::size_t i) { return entry[i] != nullptr && !entry[i]->pending.empty(); };
  for (std::size_t i = 0; i < count; ++i) {
    pending[i] = PendingAt(prefix + d.order[i] + kNewSuffix);
    if (entries != nullptr) entry[i] = EntryOf(*entries, d.order[i]);
  }
  // A later file of the write renamed, with none waiting between.
  auto renamedAfter = [&](std::size_t i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      if (!renamedByNote(j)) continue;
      if (pending[j] == Pending::kFile) return false;
      if (pending[j] == Pending::kGone) return true;
    }
    return false;
  };
  bool waiting = false;  // a file renamed before this one still waits
  for (std::size_t i = 0; i < count; ++i) {
    const bool isFirst = d.order[i] == first;
    Part part = kOutside;
    if (entries != nullptr && entry[i] == nullptr)
      part = kOutside;
    else if (entries != nullptr && entry[i]->pending.empty())
      part = kRemoved;
    else if (pending[i] == Pending::kFile)
      part = kWaiting;
    else if (waiting)
      part = entries != nullptr || isFirst || pending[i] == Pending::kNoFile ? kLost : kOutside;
    else if (pending[i] == Pending::kNoFile && entries != nullptr)
      part = renamedAfter(i) ? kNew : kUnknown;
    else if (pending[i] == Pending::kNoFile)
      part = isFirst ? kUnknown : kMaybe;
    else if (entries != nullptr || isFirst)
      part = kNew;
    else
      part = rules.mayRemove(d.order[i]) ? kMaybe : kOutside;
    waiting |= part == kWaiting;
    d.parts.push_back(part);
  }
  d.outcome = OutcomeOf(d.parts, FirstAt(d));
  d.without = WithoutOf(prefix, d);
  *decision = d;
  return true;
}

// New files a write left without a note: it is undone. Its renames follow
// its note, so none was made, unless the note was taken away after some:
// when the first file of the order (optional) has no new copy while every
// later one waits, it may have been renamed (a write that could not make it
// leaves the same), so it goes rather than stand beside the old files.
bool DecideNoteless(const std::string& prefix, const std::vector<std::string>& group, const GroupRules& rules,
                    Decision* decision) {
  for (const std::string& first : group) {
    const std::vector<std::string> order = RenameOrderOf(first, rules);
    if (order.size() < 2 || order[0] == first || !rules.mayRemove(order[0]) ||
        PendingAt(prefix + order[0] + kNewSuffix) == Pending::kFile || !IsThere(prefix + order[0]))
      continue;
    bool rest = true;
    for (std::size_t i = 1; i < order.size(); ++i) rest &= PendingAt(prefix + order[i] + kNewSuffix) == Pending::kFile;
    if (!rest) continue;
    Decision d;
    d.first = first;
    d.order = order;
    d.parts.assign(order.size(), kWaiting);
    d.parts[0] = kUnknown;
    d.outcome = OutcomeOf(d.parts, FirstAt(d));
    d.problem = "its new files stand without their note";
    d.without = WithoutOf(prefix, d);
    *decision = d;
    return true;
  }
  return false;
}

std::string DecisionText(const Decision& d) {
  std::string text = std::string(kOutcomeWords[d.outcome]) + "\n" + d.problem + "\n";
  for (std::size_t i = 0; i < d.order.size(); ++i)
    text += std::string(kPartWords[d.parts[i]]) + " " + d.order[i] + "\n";
  for (const std::string& name : d.without) text += "without " + name + "\n";
  return text;
}

template <std::size_t N>
int WordAt(const char* const (&words)[N], const std::string& word) {
  for (std::size_t i = 0; i < N; ++i)
    if (word == words[i]) return static_cast<int>(i);
  return -1;
}

// A decision is data read from disk: taken whole, and only as one a start
// makes for that first file (its rename order, an outcome its parts give).
bool ParseDecision(const std::string& first, const std::string& text, const GroupRules& rules, Decision* decision) {
  std::vector<std::string> lines;
  if (!WholeLines(text, &lines)) return false;
  Decision d;
  d.first = first;
  d.order = RenameOrderOf(first, rules);
  if (d.order.empty() || lines.size() < 2 + d.order.size()) return false;
  const int outcome = WordAt(kOutcomeWords, lines[0]);
  if (outcome < 0) return false;
  d.outcome = static_cast<Outcome>(outcome);
  d.problem = lines[1];
  for (const char c : d.problem)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  for (std::size_t i = 0; i < d.order.size(); ++i) {
    const std::string& line = lines[2 + i];
    const std::size_t space = line.find(' ');
    const int part = space == std::string::npos ? -1 : WordAt(kPartWords, line.substr(0, space));
    if (part < 0 || line.substr(space + 1) != d.order[i]) return false;
    d.parts.push_back(static_cast<Part>(part));
  }
  const std::size_t firstAt = FirstAt(d);
  if (OutcomeOf(d.parts, firstAt) != d.outcome) return false;
  for (std::size_t i = 2 + d.order.size(); i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.compare(0, 8, "without ") != 0) return false;
    const std::string name = line.substr(8);
    const auto at = std::find(d.order.begin(), d.order.end(), name);
    if (at == d.order.end() || name == first || Contains(d.without, name) ||
        ActionOf(d.outcome, d.parts[static_cast<std::size_t>(at - d.order.begin())], false) != kDrop)
      return false;
    d.without.push_back(name);
  }
  *decision = d;
  return true;
}

bool WriteDecision(const std::string& prefix, const Decision& d, int* error) {
  const std::string text = DecisionText(d);
  errno = 0;
  if (WriteWholeFile(prefix + d.first + kDecisionSuffix, std::vector<std::uint8_t>(text.begin(), text.end()))) {
    Changed();
    return true;
  }
  *error = errno != 0 ? errno : EIO;
  return false;
}

// The new files of a group, which stay with a note or a decision that stands.
std::vector<std::string> PendingsOf(const std::string& first, const GroupRules& rules) {
  std::vector<std::string> pendings;
  for (const std::string& file : rules.groupOf(first)) pendings.push_back(file + kNewSuffix);
  return pendings;
}

// A decision that cannot be carried out yet: everything stays for a later
// start, and so does the decision when it was written down.
SettledNote Unsettled(const char* who, const std::string& prefix, const std::string& first, const std::string& why,
                      const GroupRules& rules, const Tell& tell) {
  DebugTrace("%s a write cut short cannot be settled yet; it stays for a later start (%s) [%s%s]", who, why.c_str(),
             prefix.c_str(), first.c_str());
  SettledNote settled;
  settled.state = SettledNote::kStands;
  settled.problem = why;
  settled.kept = PendingsOf(first, rules);
  StandingGroup group;
  group.note = first + kNoteSuffix;
  group.state = StandingGroup::kUnsettled;
  group.problem = why;
  tell(group);
  return settled;
}

// Carries out a decision written down; any step of it may be one a killed
// start made already. A rename that fails changes the decision (written
// down again first): a file other than the first goes rather than stand old
// beside the new first file; the first file's own undoes the write. Said
// once the group's files are settled, before the decision goes.
SettledNote CarryOut(const char* who, const std::string& prefix, Decision d, const GroupRules& rules,
                     const Tell& tell) {
  const std::size_t firstAt = FirstAt(d);
  for (std::size_t i = 0; i < d.order.size(); ++i) {
    if (ActionOf(d.outcome, d.parts[i], i == firstAt) != kTake) continue;
    const std::string target = prefix + d.order[i];
    // Gone: renamed by a start before.
    if (PendingAt(target + kNewSuffix) != Pending::kFile) continue;
    if (RenameGroupFile(target + kNewSuffix, target)) {
      Changed();
      DebugTrace("%s a write cut short is finished from its new file [%s]", who, target.c_str());
      continue;
    }
    const int error = errno;
    DebugTrace("%s a write cut short cannot be finished (%s) [%s]", who, std::strerror(error), target.c_str());
    if (d.problem.empty()) d.problem = Why(d.order[i] + kNewSuffix, "cannot be renamed", error);
    if (i == firstAt) {
      for (std::size_t j = 0; j < i; ++j)
        if (ActionOf(d.outcome, d.parts[j], false) == kTake) d.parts[j] = kNew;
      d.outcome = kUndo;
    }
    d.parts[i] = kLost;
    d.without = WithoutOf(prefix, d);
    int writeError = 0;
    if (!WriteDecision(prefix, d, &writeError))
      return Unsettled(who, prefix, d.first, Why(d.order[i] + kNewSuffix, "cannot be renamed", error), rules, tell);
    i = static_cast<std::size_t>(-1);
  }
  std::string stays;
  for (std::size_t i = 0; i < d.order.size(); ++i) {
    if (i == firstAt || ActionOf(d.outcome, d.parts[i], false) != kDrop) continue;
    const std::string path = prefix + d.order[i];
    if (::unlink(path.c_str()) == 0) {
      Changed();
      DebugTrace("%s a file that would stand beside another write's first file is removed [%s]", who, path.c_str());
    } else if (errno != ENOENT) {
      const int error = errno;
      DebugTrace("%s a file that would stand beside another write's first file cannot be removed (%s) [%s]", who,
                 std::strerror(error), path.c_str());
      if (stays.empty()) stays = Why(d.order[i], "cannot be removed", error);
    }
  }
  // The new files that are left go, the first file's first.
  std::vector<std::size_t> pendings{firstAt};
  for (std::size_t i = d.order.size(); i-- > 0;)
    if (i != firstAt) pendings.push_back(i);
  for (const std::size_t i : pendings) {
    const std::string path = prefix + d.order[i] + kNewSuffix;
    if (IsRemovable(path) && ::unlink(path.c_str()) == 0) {
      Changed();
      DebugTrace("%s a new file of a settled write is removed [%s]", who, path.c_str());
    }
  }
  const std::string notePath = prefix + d.first + kNoteSuffix;
  if (PendingAt(notePath) == Pending::kFile && ::unlink(notePath.c_str()) == 0) {
    Changed();
    DebugTrace("%s the note of a settled write is removed [%s]", who, notePath.c_str());
  }
  static_cast<void>(SyncFolder(FolderOf(prefix + d.first)));
  DebugTrace("%s its write is %s [%s]", who,
             d.outcome == kFinish  ? "finished"
             : d.outcome == kUndo  ? "undone"
             : d.outcome == kAlone ? "left with its first file alone"
                                   : "left as it stands",
             notePath.c_str());
  // A damaged note that took nothing away has nothing to say.
  if (!d.problem.empty() || d.outcome == kAlone || d.outcome == kEither || !d.without.empty() || !stays.empty()) {
    StandingGroup group;
    group.note = d.first + kNoteSuffix;
    group.state = d.outcome == kFinish ? StandingGroup::kFinished
                  : d.outcome == kUndo ? StandingGroup::kUndone
                  : d.outcome == kAlone ? StandingGroup::kAlone
                                        : StandingGroup::kEither;
    group.problem = d.problem.empty() ? group.note + " is damaged" : d.problem;
    group.without = d.without;
    group.stays = stays;
    group.firstThere = IsThere(prefix + d.first);
    tell(group);
  }
  const std::string decisionPath = prefix + d.first + kDecisionSuffix;
  if (::unlink(decisionPath.c_str()) == 0) {
    Changed();
    DebugTrace("%s the decision of a settled write is removed [%s]", who, decisionPath.c_str());
  }
  return {};
}

// Decides, writes the decision down, then carries it out.
SettledNote Settle(const char* who, const std::string& prefix, const Decision& d, const GroupRules& rules,
                   const Tell& tell) {
  int error = 0;
  if (!WriteDecision(prefix, d, &error))
    return Unsettled(who, prefix, d.first, Why(d.first + kDecisionSuffix, "cannot be written", error), rules, tell);
  DebugTrace("%s what becomes of a write cut short is decided and written down [%s%s%s]", who, prefix.c_str(),
             d.first.c_str(), kDecisionSuffix);
  return CarryOut(who, prefix, d, rules, tell);
}

// A decision a start wrote down and could not carry out to its end: carried
// out again. A damaged one tells neither what was decided nor how far it
// went: where its write left anything, only what cannot be of two writes
// stays (the first file alone); where it left nothing, it is removed.
SettledNote SettleDecision(const char* who, const std::string& prefix, const std::string& first,
                           const GroupRules& rules, const Tell& tell) {
  const std::string name = first + kDecisionSuffix;
  const std::string path = prefix + name;
  std::string text;
  int error = 0;
  const NoteRead read = ReadNote(path, &text, &error);
  if (read == NoteRead::kGone) return {};
  if (read == NoteRead::kUnreadable)
    return Unsettled(who, prefix, first, Why(name, "cannot be read", error), rules, tell);
  // A folder is none (a decision cannot be written there).
  struct stat st {};
  if (read == NoteRead::kNoNote && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  Decision d;
  if (read == NoteRead::kRead && ParseDecision(first, text, rules, &d)) {
    DebugTrace("%s a decision a start wrote down is carried out [%s]", who, path.c_str());
    return CarryOut(who, prefix, d, rules, tell);
  }
  const std::vector<std::string> order = RenameOrderOf(first, rules);
  bool left = PendingAt(prefix + first + kNoteSuffix) == Pending::kFile;
  for (const std::string& file : order) left |= IsRemovable(prefix + file + kNewSuffix);
  if (!left) {
    if (::unlink(path.c_str()) == 0) {
      Changed();
      DebugTrace("%s a damaged decision with nothing left to carry out is removed [%s]", who, path.c_str());
    }
    return {};
  }
  DebugTrace("%s a decision is damaged; its write's first file is kept alone [%s]", who, path.c_str());
  d = {};
  d.first = first;
  d.order = order;
  d.parts.assign(order.size(), kUnknown);
  d.outcome = kAlone;
  d.problem = name + " is damaged";
  d.without = WithoutOf(prefix, d);
  return Settle(who, prefix, d, rules, tell);
}

SettledNote SettleNote(const char* who, const std::string& prefix, const std::string& name, const GroupRules& rules,
                       const Tell& tell) {
  const std::string notePath = prefix + name;
  const std::string first = FirstOfNote(name);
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
    settled.kept = PendingsOf(first, rules);
    tell({name, StandingGroup::kUnfinished, note.problem, {}, {}});
    return settled;
  }
  if (note.state == GroupNote::kDamaged || note.state == GroupNote::kNoFile) {
    Decision d;
    if (DecideByOrder(prefix, first, note.state == GroupNote::kNoFile ? &note.entries : nullptr, rules, &d)) {
      if (note.state == GroupNote::kNoFile)
        DebugTrace("%s a note that cannot be carried out as it stands is settled by its writes' order (%s) [%s]",
                   who, note.problem.c_str(), notePath.c_str());
      else
        DebugTrace("%s a damaged note is settled by its writes' order [%s]", who, notePath.c_str());
      d.problem = note.problem;
      return Settle(who, prefix, d, rules, tell);
    }
  }
  if (note.state != GroupNote::kTaken) {
    // No write of the rules names it so: removed, and its group's old files
    // stand.
    if (::unlink(notePath.c_str()) == 0) {
      Changed();
      if (note.state == GroupNote::kNoFile)
        DebugTrace("%s a note whose new file is no file is removed (%s) [%s]", who, note.problem.c_str(),
                   notePath.c_str());
      else
        DebugTrace("%s a damaged note is removed [%s]", who, notePath.c_str());
      DebugTrace("%s its write is undone [%s]", who, notePath.c_str());
      if (note.state == GroupNote::kNoFile) tell({name, StandingGroup::kUndone, note.problem, {}, {}});
      return settled;
    }
    const int error = errno;
    struct stat st {};
    const bool folder = ::lstat(notePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    DebugTrace("%s a damaged note cannot be removed (%s) [%s]", who, std::strerror(error), notePath.c_str());
    settled.state = SettledNote::kBlocked;
    settled.problem = folder ? "a folder stands where its note belongs (" + name + ")"
                             : Why("its note " + name, "cannot be removed", error);
    tell({name, StandingGroup::kBlocked, settled.problem, {}, {}});
    return settled;
  }
  if (!FinishGroup(who, prefix, note.entries, RenameOrderOf(first, rules), &settled.problem)) {
    DebugTrace("%s the note is kept; a later start finishes its write [%s]", who, notePath.c_str());
    settled.state = SettledNote::kStands;
    for (const NoteEntry& entry : note.entries)
      if (!entry.pending.empty()) settled.kept.push_back(entry.pending);
    tell({name, StandingGroup::kUnfinished, settled.problem, {}, {}});
    return settled;
  }
  if (::unlink(notePath.c_str()) == 0) {
    Changed();
    DebugTrace("%s the note of a finished write is removed [%s]", who, notePath.c_str());
  }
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
void SetRecoveryStop(int steps) {
  g_RecoverySteps = 0;
  g_RecoveryStop = steps;
}
int RecoverySteps() { return g_RecoverySteps.load(); }
void SetSyncsSkipped(bool skipped) { g_SyncsSkipped = skipped; }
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
  if (ok && !g_SyncsSkipped) ok = fsync(fd) == 0;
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
  // A group of these files that stands from before is finished or settled
  // first: its note relies on its new files, which this write would replace.
  try {
    const Tell quiet = [](const StandingGroup&) {};
    for (const std::string& name : group) {
      SettledNote settled;
      if (IsThere(prefix + name + kDecisionSuffix))
        settled = SettleDecision("WriteFileGroup()", prefix, name, rules, quiet);
      if (settled.state == SettledNote::kSettled && IsThere(prefix + name + kNoteSuffix))
        settled = SettleNote("WriteFileGroup()", prefix, name + kNoteSuffix, rules, quiet);
      if (settled.state == SettledNote::kStands)
        return {GroupWrite::kKept, "an earlier save there is not finished: " + settled.problem};
      if (settled.state == SettledNote::kBlocked) return {GroupWrite::kKept, settled.problem};
    }
  } catch (const RecoveryKilled&) {
    return {};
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
  auto removeNew = [&]() {
    for (const GroupFile& f : files)
      if (!f.pending.empty()) ::unlink(f.pending.c_str());
  };
  // The new files are written in the order they are renamed, so that those
  // a kill before the note leaves are the first ones of that order.
  std::vector<const GroupFile*> renames;
  for (const bool first : {true, false})
    for (const GroupFile& f : files)
      if (!f.pending.empty() && f.renameFirst == first) renames.push_back(&f);
  for (const GroupFile* file : renames) {
    ::unlink(file->pending.c_str());
    if (!file->write || !file->write()) {
      removeNew();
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
    removeNew();
    return {GroupWrite::kKept, Why(NameOf(notePath), "cannot be written", error)};
  }
  if (stopped()) return {};
  std::string problem;
  bool renamed = false;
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
        removeNew();
        static_cast<void>(SyncFolder(folder));
        return {GroupWrite::kKept, Why(NameOf(f.pending), "cannot be renamed", error)};
      }
      // The rest wait with the note, so that the renames stay in their
      // order: a new file gone while one before it waits was never renamed.
      problem = Why(NameOf(f.pending), "cannot be renamed", error);
      break;
    }
    if (stopped()) return {};
  }
  for (const GroupFile& f : files) {
    if (!f.pending.empty() || !problem.empty()) continue;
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

namespace {

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void Recover(const std::string& nativeFolder, const GroupRules& rules, const Tell& tell) {
  const char* const who = "RecoverFileGroups()";
  std::vector<std::string> names = NamesIn(nativeFolder);
  const std::string prefix = nativeFolder + "/";
  // The group name a name of one of `suffix`'s forms is made from, or empty.
  auto stemOf = [&rules](const std::string& name, const char* suffix) {
    if (!EndsWith(name, suffix)) return std::string();
    std::string stem = name.substr(0, name.size() - std::strlen(suffix));
    return rules.groupOf(stem).empty() ? std::string() : stem;
  };
  bool changed = false;
  std::vector<std::string> kept;      // new files that stay with what stands
  std::vector<std::string> standing;  // first files whose decision stands
  // Decisions first: a start that was carrying one out was killed.
  for (const std::string& name : names) {
    const std::string first = stemOf(name, kDecisionSuffix);
    if (first.empty()) continue;
    const SettledNote settled = SettleDecision(who, prefix, first, rules, tell);
    changed = true;
    if (settled.state != SettledNote::kStands) continue;
    kept.insert(kept.end(), settled.kept.begin(), settled.kept.end());
    standing.push_back(first);
  }
  // Notes next: their groups are finished, or settled. The new files of a
  // group whose note stays are kept for the start that finishes it.
  for (const std::string& name : names) {
    const std::string first = stemOf(name, kNoteSuffix);
    if (first.empty() || Contains(standing, first)) continue;
    const SettledNote settled = SettleNote(who, prefix, name, rules, tell);
    changed |= settled.state != SettledNote::kBlocked;
    kept.insert(kept.end(), settled.kept.begin(), settled.kept.end());
  }
  // What is left: new files whose write got no note, or lost it, and
  // orphans.
  names = NamesIn(nativeFolder);
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> groups;
  for (const std::string& name : names) {
    const std::string stem = stemOf(name, kNewSuffix);
    if (stem.empty() || Contains(kept, name)) continue;
    const std::vector<std::string> group = rules.groupOf(stem);
    auto at = std::find_if(groups.begin(), groups.end(), [&group](const auto& g) { return g.first == group; });
    if (at == groups.end()) at = groups.insert(groups.end(), {group, {}});
    at->second.push_back(name);
  }
  for (const auto& [group, pendings] : groups) {
    bool noted = false;
    for (const std::string& file : group)
      noted |= IsThere(prefix + file + kNoteSuffix) || IsThere(prefix + file + kDecisionSuffix);
    Decision decision;
    if (!noted && DecideNoteless(prefix, group, rules, &decision)) {
      Settle(who, prefix, decision, rules, tell);
      changed = true;
      continue;
    }
    // The last written first, so that a kill here leaves what a kill of
    // the write would.
    std::vector<std::string> order, sorted;
    for (const std::string& file : group)
      if (std::vector<std::string> its = RenameOrderOf(file, rules); its.size() > order.size()) order = its;
    for (auto file = order.rbegin(); file != order.rend(); ++file)
      if (Contains(pendings, *file + kNewSuffix)) sorted.push_back(*file + kNewSuffix);
    for (const std::string& name : pendings)
      if (!Contains(sorted, name)) sorted.push_back(name);
    for (const std::string& name : sorted) {
      if (::unlink((prefix + name).c_str()) != 0) continue;
      Changed();
      DebugTrace("%s a file of a write cut short is removed [%s]", who, (prefix + name).c_str());
      changed = true;
    }
  }
  for (const std::string& name : names) {
    if (!IsOrphanTemporary(name) || ::unlink((prefix + name).c_str()) != 0) continue;
    Changed();
    DebugTrace("%s a file of a write cut short is removed [%s]", who, (prefix + name).c_str());
    changed = true;
  }
  if (changed) static_cast<void>(SyncFolder(nativeFolder));
}

}  // namespace

void RecoverFileGroups(const std::string& nativeFolder, const GroupRules& rules,
                       const std::function<void(const StandingGroup&)>& tell) {
  try {
    Recover(nativeFolder, rules, tell ? tell : Tell([](const StandingGroup&) {}));
  } catch (const RecoveryKilled&) {
    DebugTrace("RecoverFileGroups() stops here, as a kill would [%s]", nativeFolder.c_str());
  }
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
