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
#include <string>

#include "base/debug_trace.h"
#include "base/file/whole_file_hooks.h"

namespace VeskGameSDK4th::Base::File {

namespace {

constexpr const char* kNewSuffix = ".new";
constexpr const char* kNoteSuffix = ".commit";

std::atomic<int> g_GroupWriteStop{-1};

std::string FolderOf(const std::string& nativePath) {
  const std::size_t slash = nativePath.rfind('/');
  return slash == std::string::npos ? "." : nativePath.substr(0, slash == 0 ? 1 : slash);
}

// A rename is only durable once the folder that holds the name is synced.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(fsync(fd));
  ::close(fd);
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

bool ReadNote(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kNoteLimit;
  text->clear();
  char buffer[4096];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text->append(buffer, static_cast<std::size_t>(got));
    if (text->size() > kNoteLimit) ok = false;
  }
  ::close(fd);
  return ok;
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

// A note is data read from disk: it is taken whole, or not at all, and only
// when every line is a pair its own group could have written.
bool ParseNote(const std::string& noteName, const std::string& text, const GroupNameFilter& isGroupName,
               std::vector<NoteEntry>* entries) {
  entries->clear();
  if (text.empty() || text.back() != '\n') return false;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    NoteEntry entry{lines[i], lines[i + 1]};
    if (!IsPlainName(entry.target) || !isGroupName(entry.target)) return false;
    if (!entry.pending.empty() && entry.pending != entry.target + kNewSuffix) return false;
    for (const NoteEntry& before : *entries)
      if (before.target == entry.target) return false;
    entries->push_back(std::move(entry));
  }
  return noteName == entries->front().target + kNoteSuffix;
}

// Finishes the group of a note; false when a rename or a removal failed
// (the note is kept then, for a later start).
bool FinishGroup(const std::string& prefix, const std::vector<NoteEntry>& entries) {
  bool ok = true;
  for (const NoteEntry& entry : entries) {
    const std::string target = prefix + entry.target;
    if (entry.pending.empty()) {
      if (::unlink(target.c_str()) == 0)
        DebugTrace("RecoverFileGroups() a file the cut-short write left out is removed [%s]", target.c_str());
      else if (errno != ENOENT) {
        DebugTrace("RecoverFileGroups() a file the cut-short write left out cannot be removed (%s) [%s]",
                   std::strerror(errno), target.c_str());
        ok = false;
      }
      continue;
    }
    // A pending file that is gone was renamed before the cut.
    if (std::rename((prefix + entry.pending).c_str(), target.c_str()) == 0)
      DebugTrace("RecoverFileGroups() a write cut short is finished [%s]", target.c_str());
    else if (errno != ENOENT) {
      DebugTrace("RecoverFileGroups() a write cut short cannot be finished (%s) [%s]", std::strerror(errno),
                 target.c_str());
      ok = false;
    }
  }
  return ok;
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
}  // namespace Hooks

bool WriteWholeFile(const std::string& nativePath, const std::vector<std::uint8_t>& bytes) {
  std::size_t slash = nativePath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash == 0 ? 1 : slash);
  // A name of our own (not mkstemp) so that the new file gets the usual mode.
  static std::atomic<unsigned> counter{0};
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
  if (ok) SyncFolder(folder);
  return ok;
}

bool WriteFileGroup(const std::vector<GroupFile>& files) {
  if (files.empty()) return true;
  int steps = 0;
  // As a kill would: everything stays as it is.
  auto stopped = [&steps]() { return ++steps == g_GroupWriteStop.load(); };
  const std::string folder = FolderOf(files[0].native);
  for (const GroupFile& f : files) {
    if (FolderOf(f.native) != folder || !IsPlainName(NameOf(f.native))) return false;
    if (f.pending.empty() ? static_cast<bool>(f.write) : f.pending != f.native + kNewSuffix) return false;
  }
  // The first file names the note, so it is one that is written.
  if (files[0].pending.empty()) return false;
  const std::string notePath = files[0].native + kNoteSuffix;
  // Its new files are what the next start finishes the group with.
  if (::access(notePath.c_str(), F_OK) == 0) {
    DebugTrace("WriteFileGroup() an earlier write of these files is not finished yet; the next start finishes it [%s]",
               files[0].native.c_str());
    return false;
  }
  // A folder in a file's place would stop its rename half way through.
  for (const GroupFile& f : files) {
    struct stat st {};
    if (::stat(f.native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      DebugTrace("WriteFileGroup() a folder stands in the file's place [%s]", f.native.c_str());
      return false;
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
      return false;
    }
    if (stopped()) return false;
  }
  // The note: from here on, the group is finished at the next start if a
  // kill cuts the renames short. Names only, so that it still holds when the
  // folder is reached by another path then.
  std::string note;
  for (const GroupFile& f : files)
    note += (f.pending.empty() ? std::string() : NameOf(f.pending)) + "\n" + NameOf(f.native) + "\n";
  if (!WriteWholeFile(notePath, std::vector<std::uint8_t>(note.begin(), note.end()))) {
    removeNew(files.size());
    return false;
  }
  if (stopped()) return false;
  bool ok = true;
  for (const GroupFile& f : files) {
    if (f.pending.empty()) continue;
    if (std::rename(f.pending.c_str(), f.native.c_str()) != 0) {
      DebugTrace("WriteFileGroup() a file could not be renamed; finished at the next start [%s]", f.native.c_str());
      ok = false;
    }
    if (stopped()) return false;
  }
  for (const GroupFile& f : files) {
    if (!f.pending.empty()) continue;
    if (::unlink(f.native.c_str()) != 0 && errno != ENOENT) {
      DebugTrace("WriteFileGroup() a file could not be removed; removed at the next start [%s]", f.native.c_str());
      ok = false;
    }
    if (stopped()) return false;
  }
  SyncFolder(folder);
  // A rename that failed keeps the note, so the next start retries it.
  if (ok) ::unlink(notePath.c_str());
  return ok;
}

void RecoverFileGroups(const std::string& nativeFolder, const GroupNameFilter& isGroupName) {
  DIR* dir = ::opendir(nativeFolder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = nativeFolder + "/";
  auto isGroupForm = [&isGroupName](const std::string& name, const char* suffix) {
    return EndsWith(name, suffix) && isGroupName(name.substr(0, name.size() - std::strlen(suffix)));
  };
  bool changed = false;
  // Notes first: their groups are finished. The new files of a group whose
  // note stays are kept for the start that finishes it.
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!isGroupForm(name, kNoteSuffix)) continue;
    std::string text;
    std::vector<NoteEntry> entries;
    const std::string notePath = prefix + name;
    if (!ReadNote(notePath, &text) || !ParseNote(name, text, isGroupName, &entries)) {
      if (::unlink(notePath.c_str()) == 0) {
        DebugTrace("RecoverFileGroups() a damaged note is removed; its write is undone [%s]", notePath.c_str());
        changed = true;
      }
      continue;
    }
    changed = true;
    if (!FinishGroup(prefix, entries)) {
      DebugTrace("RecoverFileGroups() the note is kept; a later start finishes its write [%s]", notePath.c_str());
      for (const NoteEntry& entry : entries)
        if (!entry.pending.empty()) kept.push_back(entry.pending);
      continue;
    }
    if (::unlink(notePath.c_str()) == 0)
      DebugTrace("RecoverFileGroups() the note of a finished write is removed [%s]", notePath.c_str());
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
  if (changed) SyncFolder(nativeFolder);
}

}  // namespace VeskGameSDK4th::Base::File
