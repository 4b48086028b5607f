/*
 * Offers the Win32 file and folder calls on top of POSIX. Paths arrive as Shift-JIS and are
 * converted to native ones before the system is asked, while the current folder and the
 * executable's path are converted the other way. Failures are reported through SetLastError, with
 * errno mapped to the nearest Win32 code. GetFullPathNameA works on the text of the path alone,
 * apart from fetching the current folder.
 */
#include "platform/win32/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/native_path.h"
#include "platform/win32/shift_jis.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Names between separators, second bytes of two-byte characters kept whole.
std::vector<std::string> SplitNames(const std::string& path) {
  std::vector<std::string> names;
  std::string cur;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The second byte of a two-byte character can be 0x5C, the same value as a backslash. Taking
    // both bytes together keeps 95 5C from being split into two names.
    if (platform::IsShiftJisLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      cur += path[i];
      cur += path[++i];
    } else if (IsSeparator(path[i])) {
      names.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  // The last name is added even when empty, so "\a\" gives "", "a" and "". GetFullPathNameA skips
  // the empty ones.
  names.push_back(std::move(cur));
  return names;
}

// True when the last byte is a single-byte separator (not a second byte).
bool EndsWithSeparator(const std::string& path) {
  bool last_was_separator = false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (platform::IsShiftJisLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      last_was_separator = false;
    } else {
      last_was_separator = IsSeparator(path[i]);
    }
  }
  return last_was_separator;
}

bool CurrentFolder(std::string* engine) {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return false;
  return platform::NativePathToEngine(buf, engine);
}

}  // namespace

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string native;
  if (path == nullptr || path[0] == '\0' || !platform::EnginePathToNative(path, &native)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(native.c_str(), 0777) == 0) return TRUE;
  switch (errno) {
    case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
    // ENOENT means here that a parent folder is missing, since the folder itself is the one being
    // created.
    case ENOENT:
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    default: SetLastError(ERROR_ACCESS_DENIED); break;
  }
  return FALSE;
}

BOOL DeleteFileA(LPCSTR path) {
  std::string native;
  if (path == nullptr || path[0] == '\0' || !platform::EnginePathToNative(path, &native)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link to a folder is not refused as a folder;
  // unlink then removes the link and not its target.
  if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(native.c_str()) == 0) return TRUE;
  switch (errno) {
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    default: SetLastError(ERROR_ACCESS_DENIED); break;
  }
  return FALSE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string native;
  struct stat st;
  // stat follows links, so a link to a folder has the folder attribute and a dangling one is
  // reported as not found.
  if (path == nullptr || path[0] == '\0' || !platform::EnginePathToNative(path, &native) ||
      stat(native.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// Makes a path absolute and resolves its dots without checking that it exists. With the current
// folder "\game", the name "..\data\.\a.txt" is joined to "\game\..\data\.\a.txt"; ".." removes
// "game", "." is skipped, and the result is "\data\a.txt".
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const std::string path = name;
  std::string joined = path;
  if (!IsSeparator(path[0])) {
    std::string current;
    if (!CurrentFolder(&current)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    joined = current + "\\" + path;
  }
  std::vector<std::string> kept;
  for (auto& n : SplitNames(joined)) {
    if (n.empty() || n == ".") continue;
    if (n == "..") {
      if (!kept.empty()) kept.pop_back();  // never above the root
      continue;
    }
    kept.push_back(std::move(n));
  }
  std::string full;
  for (const auto& n : kept) full += "\\" + n;
  // The root has no names left and still needs its backslash; a separator that ended the input is
  // kept as well.
  if (full.empty() || EndsWithSeparator(path)) full += "\\";

  // The size asked for includes the terminating zero, while the length returned on success
  // doesn't. For "\data\a.txt" these are 12 and 11.
  if (buffer == nullptr || full.size() + 1 > size) return static_cast<DWORD>(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (file_part != nullptr) {
    const std::size_t last = full.back() == '\\' || kept.empty() ? std::string::npos : full.size() - kept.back().size();
    *file_part = last == std::string::npos ? nullptr : buffer + last;
  }
  return static_cast<DWORD>(full.size());
}

// Only the running program can be asked for, through a null module.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module != nullptr || buffer == nullptr || size == 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  char native[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned count.
  const ssize_t n = readlink("/proc/self/exe", native, sizeof native - 1);
  std::string engine;
  if (n <= 0 || !platform::NativePathToEngine(std::string(native, static_cast<std::size_t>(n)), &engine)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // A short buffer gets the first size - 1 bytes and a zero, and the return value equals size. A
  // size of 8 holds seven bytes of the path.
  if (engine.size() + 1 > size) {
    std::memcpy(buffer, engine.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, engine.c_str(), engine.size() + 1);
  return static_cast<DWORD>(engine.size());
}
