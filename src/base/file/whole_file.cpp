#include "base/file/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

bool ReadSmallFile(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  std::size_t got = 0;
  text->clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text->size() < (1u << 20)) text->append(buffer, got);
  std::fclose(f);
  return true;
}

// ".tmp_<pid>_<n>" of a process that no longer runs.
bool IsOrphanTemporary(const std::string& name) {
  if (name.compare(0, 5, ".tmp_") != 0) return false;
  char* end = nullptr;
  const long pid = std::strtol(name.c_str() + 5, &end, 10);
  if (end == name.c_str() + 5 || *end != '_' || pid <= 0) return false;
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
  for (const GroupFile& f : files)
    if (!EndsWith(f.pending, kNewSuffix) || FolderOf(f.pending) != FolderOf(files[0].native) ||
        FolderOf(f.native) != FolderOf(files[0].native))
      return false;
  // A folder in a file's place would stop its rename half way through.
  for (const GroupFile& f : files) {
    struct stat st {};
    if (::stat(f.native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      DebugTrace("WriteFileGroup() a folder stands in the file's place [%s]", f.native.c_str());
      return false;
    }
  }
  auto removeNew = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) ::unlink(files[i].pending.c_str());
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    ::unlink(files[i].pending.c_str());
    if (!files[i].write || !files[i].write()) {
      removeNew(i + 1);
      return false;
    }
    if (stopped()) return false;
  }
  // The note: from here on, the group is finished at the next start if a
  // kill cuts the renames short.
  std::string note;
  for (const GroupFile& f : files) note += f.pending + "\n" + f.native + "\n";
  const std::string notePath = files[0].native + kNoteSuffix;
  if (!WriteWholeFile(notePath, std::vector<std::uint8_t>(note.begin(), note.end()))) {
    removeNew(files.size());
    return false;
  }
  if (stopped()) return false;
  bool ok = true;
  for (const GroupFile& f : files) {
    if (std::rename(f.pending.c_str(), f.native.c_str()) != 0) {
      DebugTrace("WriteFileGroup() a file could not be renamed; finished at the next start [%s]", f.native.c_str());
      ok = false;
    }
    if (stopped()) return false;
  }
  SyncFolder(FolderOf(files[0].native));
  // A rename that failed keeps the note, so the next start retries it.
  if (ok) ::unlink(notePath.c_str());
  return ok;
}

void RecoverFileGroups(const std::string& nativeFolder) {
  DIR* dir = ::opendir(nativeFolder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  const std::string prefix = nativeFolder + "/";
  bool changed = false;
  // Notes first: their groups are finished.
  for (const std::string& name : names) {
    if (!EndsWith(name, kNoteSuffix)) continue;
    std::string note;
    if (ReadSmallFile(prefix + name, &note)) {
      std::vector<std::string> lines;
      std::size_t start = 0;
      while (start < note.size()) {
        std::size_t end = note.find('\n', start);
        if (end == std::string::npos) end = note.size();
        lines.push_back(note.substr(start, end - start));
        start = end + 1;
      }
      // Only names of this folder: a note is data read from disk.
      auto inFolder = [&prefix](const std::string& path) {
        return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
               path.find('/', prefix.size()) == std::string::npos;
      };
      for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string& pending = lines[i];
        const std::string& target = lines[i + 1];
        if (!inFolder(pending) || !inFolder(target) || !EndsWith(pending, kNewSuffix)) continue;
        if (::access(pending.c_str(), F_OK) == 0 && std::rename(pending.c_str(), target.c_str()) == 0)
          DebugTrace("RecoverFileGroups() a write cut short is finished [%s]", target.c_str());
      }
    }
    ::unlink((prefix + name).c_str());
    changed = true;
  }
  // What is left: new files whose group never got its note, and orphans.
  for (const std::string& name : names) {
    if (!EndsWith(name, kNewSuffix) && !IsOrphanTemporary(name)) continue;
    if (::unlink((prefix + name).c_str()) == 0) {
      DebugTrace("RecoverFileGroups() a file of a write cut short is removed [%s]", (prefix + name).c_str());
      changed = true;
    }
  }
  if (changed) SyncFolder(nativeFolder);
}

}  // namespace VeskGameSDK4th::Base::File
