/*
 * Finds the user's data folder from the environment or the password database, and hands web
 * addresses to the desktop's opener. ShellExecuteA filters its arguments, then Launch passes them
 * either to the installed hook or to SpawnDetached. SHGetFolderPathA turns DataHome's native path
 * into the engine's form. The hook is shared between threads under g_launcher_mutex.
 */
#include "platform/win32/shell.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/win32/native_path.h"

extern char** environ;

namespace platform {
namespace {

std::mutex g_launcher_mutex;
ProcessLauncher g_launcher;

// The argv pointers borrow the strings in args, which must outlive the spawn call. posix_spawnp
// looks the program up in PATH and returns an error number, so a nonzero result means there is no
// child to reap.
bool SpawnDetached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The opener may live as long as the browser it starts; reap it off-thread.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

// The hook runs with the mutex held, so it must not call SetProcessLauncher itself; real processes
// are started after the lock is released.
bool Launch(const std::vector<std::string>& args) {
  {
    std::lock_guard<std::mutex> lock(g_launcher_mutex);
    if (g_launcher) return g_launcher(args);
  }
  return SpawnDetached(args);
}

bool StartsWithNoCase(const char* s, const char* prefix) { return strncasecmp(s, prefix, std::strlen(prefix)) == 0; }

// An http or https address with something after the scheme, in printable ASCII
// without blanks (addresses are percent-encoded).
bool IsWebAddress(const char* s) {
  std::size_t scheme = 0;
  if (StartsWithNoCase(s, "http://"))
    scheme = 7;
  else if (StartsWithNoCase(s, "https://"))
    scheme = 8;
  else
    return false;
  if (s[scheme] == '\0') return false;
  for (const char* p = s; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

HINSTANCE ShellResult(int code) { return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(code)); }

}  // namespace

// A relative XDG_DATA_HOME is ignored; HOME is tried next, then the passwd entry. Trailing slashes
// go before the suffix is added: "/home/u//" gives "/home/u/.local/share", and "/" gives
// "/.local/share".
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string base;
  if (home != nullptr && home[0] == '/') {
    base = home;
  } else {
    struct passwd* pw = getpwuid(getuid());
    if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') return std::string();
    base = pw->pw_dir;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? std::string() : base) + "/.local/share";
}

void SetProcessLauncher(ProcessLauncher launcher) {
  std::lock_guard<std::mutex> lock(g_launcher_mutex);
  g_launcher = std::move(launcher);
}

}  // namespace platform

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
  if (path == nullptr) return E_INVALIDARG;
  // Emptied first, so that each later failure leaves the caller an empty string.
  path[0] = '\0';
  if (folder != CSIDL_APPDATA) return E_INVALIDARG;
  std::string native = platform::DataHome();
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  std::string engine;
  if (native.empty() || !platform::NativePathToEngine(native, &engine)) return E_FAIL;
  // A length equal to MAX_PATH is refused too, as the terminating NUL needs a byte.
  if (engine.size() >= static_cast<std::size_t>(MAX_PATH)) return E_FAIL;
  std::memcpy(path, engine.c_str(), engine.size() + 1);
  return S_OK;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
  using platform::ShellResult;
  const bool open_verb = verb == nullptr || verb[0] == '\0' || std::strcmp(verb, "open") == 0;
  const bool no_extra = (parameters == nullptr || parameters[0] == '\0') && (directory == nullptr || directory[0] == '\0');
  if (!open_verb || !no_extra || file == nullptr || !platform::IsWebAddress(file)) return ShellResult(SE_ERR_NOASSOC);
  if (!platform::Launch({"xdg-open", file})) return ShellResult(SE_ERR_FNF);
  return ShellResult(42);
}
