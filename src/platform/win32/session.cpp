#include "platform/win32/session.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::atomic<bool> g_Termination{false};
std::atomic<bool> g_DisplayLost{false};
std::atomic<bool> g_ServerGone{false};
std::atomic<bool> g_LossReported{false};
std::atomic<Uint32> g_LostEventType{0};

static_assert(std::atomic<bool>::is_always_lock_free, "flags are set from signal handlers");

void OnTerminationSignal(int) {
  // The handler was installed to reset itself: a second signal ends the
  // process with the default action.
  g_Termination.store(true);
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The X library's hooks, looked up in the copy SDL loaded: SDL opens it at
// run time, so the program does not link it.
using IOErrorHandler = int (*)(void* display);
using IOErrorExitHandler = void (*)(void* display, void* user);
using SetIOErrorHandlerFn = IOErrorHandler (*)(IOErrorHandler);
using SetIOErrorExitHandlerFn = void (*)(void* display, IOErrorExitHandler, void* user);

// The connection of the game's windows, once its exit hook is in place, and
// the game's window on it.
std::atomic<void*> g_WatchedDisplay{nullptr};
std::atomic<SDL_Window*> g_WatchedWindow{nullptr};

// The X window behind the watched SDL window now: SDL replaces it when a
// renderer needs another kind of window, and the old one's end is no loss.
unsigned long WatchedXWindow() {
  SDL_Window* window = g_WatchedWindow.load();
  if (window == nullptr) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  return static_cast<unsigned long>(info.info.x11.window);
#else
  return 0;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
// A request on a window that another program destroyed (xkill, a desktop
// that closes windows itself) fails with BadWindow or BadDrawable: the game
// has lost its window. Other errors are left unanswered rather than ending
// the process as the library's default would.
int OnXError(Display*, XErrorEvent* error) {
  if (error != nullptr && (error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid != 0 && error->resourceid == WatchedXWindow())
    NoteWindowLost();
  return 0;
}
using SetErrorHandlerFn = XErrorHandler (*)(XErrorHandler);
#endif

int OnXIOError(void* display) {
  // Any other connection (a message box's child process inherits this hook
  // with its own connection), or no exit hook: the library would end the
  // process from this thread, running static destructors under threads that
  // still wait on them, and hang. End it here instead, without them.
  if (display == nullptr || display != g_WatchedDisplay.load()) ::_exit(1);
  NoteDisplayLost();
  return 0;
}

// Returning marks the connection dead; later calls on it do nothing, and the
// application thread stops on its next frame.
void OnXIOErrorExit(void*, void*) {}

}  // namespace

void InstallTerminationSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TerminationRequested() { return g_Termination.load(); }

namespace {
void NoteLoss(const char* line, std::size_t length, bool server_gone = true) {
  if (server_gone) g_ServerGone.store(true);
  g_DisplayLost.store(true);
  if (g_LossReported.exchange(true)) return;
  ssize_t unused = ::write(STDERR_FILENO, line, length);
  (void)unused;
}
}  // namespace

void NoteDisplayLost() {
  static const char kLine[] = "vesk: the display connection was lost; stopping\n";
  NoteLoss(kLine, sizeof kLine - 1);
}

void NoteWindowLost() {
  static const char kLine[] = "vesk: the game window was destroyed by another program; stopping\n";
  NoteLoss(kLine, sizeof kLine - 1);
}

bool DisplayLost() { return g_DisplayLost.load(); }
bool DisplayServerGone() { return g_ServerGone.load(); }

void NoteSimulatedDisplayLost() {
  static const char kLine[] = "vesk: the display connection was lost; stopping\n";
  NoteLoss(kLine, sizeof kLine - 1, false);
}

void WatchDisplayConnection(SDL_Window* window) {
  if (window == nullptr) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
#if defined(SDL_VIDEO_DRIVER_X11)
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  auto set_handler = reinterpret_cast<SetIOErrorHandlerFn>(::dlsym(x11, "XSetIOErrorHandler"));
  auto set_exit = reinterpret_cast<SetIOErrorExitHandlerFn>(::dlsym(x11, "XSetIOErrorExitHandler"));
  if (set_exit != nullptr && info.info.x11.display != nullptr) {
    set_exit(info.info.x11.display, &OnXIOErrorExit, nullptr);
    g_WatchedDisplay.store(info.info.x11.display);
  }
  if (set_handler != nullptr) set_handler(&OnXIOError);
  // The server's word that the window is gone comes as a raw event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  auto set_error = reinterpret_cast<SetErrorHandlerFn>(::dlsym(x11, "XSetErrorHandler"));
  SDL_Window* none = nullptr;
  if (set_error != nullptr && g_WatchedWindow.compare_exchange_strong(none, window)) set_error(&OnXError);
  ::dlclose(x11);  // only a reference taken by RTLD_NOLOAD; SDL keeps its own
#endif
}

void ForgetWatchedWindow(SDL_Window* window) {
  SDL_Window* expected = window;
  if (window != nullptr) g_WatchedWindow.compare_exchange_strong(expected, nullptr);
}

void CheckWindowSystemEvent(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return;
  const SDL_SysWMmsg& msg = *event.syswm.msg;
  if (msg.subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = msg.msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window != 0 &&
      static_cast<unsigned long>(x.xdestroywindow.window) == WatchedXWindow())
    NoteWindowLost();
#else
  (void)event;
#endif
}

bool CanOpenDisplay(std::string* reason) {
  if (!IsSet("SDL_VIDEODRIVER") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    if (reason) *reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (reason) *reason = SDL_GetError();
    SDL_TLSCleanup();
    return false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The video thread is another one; SDL would keep this thread's data.
  SDL_TLSCleanup();
  return true;
}

void SimulateDisplayLost() {
  Uint32 type = g_LostEventType.load();
  if (type == 0) {
    type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1)) return;
    g_LostEventType.store(type);
  }
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

void ResetSessionStateForTest() {
  g_Termination.store(false);
  g_DisplayLost.store(false);
  g_ServerGone.store(false);
  g_LossReported.store(false);
}

void RequestTerminationForTest() { g_Termination.store(true); }

namespace detail {
bool IsDisplayLostEvent(unsigned int type) {
  Uint32 lost = g_LostEventType.load();
  return lost != 0 && type == lost;
}
}  // namespace detail

}  // namespace platform
