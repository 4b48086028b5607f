#include "platform/win32/session.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::atomic<bool> g_Termination{false};
std::atomic<bool> g_DisplayLost{false};
std::atomic<bool> g_ServerGone{false};
std::atomic<bool> g_LossReported{false};
std::atomic<Uint32> g_LostEventType{0};
std::atomic<bool> g_DriverPinned{false};

static_assert(std::atomic<bool>::is_always_lock_free, "flags are set from signal handlers");

// The display connection's socket, for the fault handler; -1 when none.
std::atomic<int> g_ConnectionFd{-1};
// Posted (from any thread, or the fault path) when the server is gone.
sem_t g_LossPosted;
std::atomic<bool> g_WatchdogStarted{false};
std::atomic<unsigned> g_WatchdogGraceMs{5000};

// The stop request's pipe: its write end is written from the signal handler.
std::atomic<int> g_WakeRead{-1};
std::atomic<int> g_WakeWrite{-1};

void MakeWakePipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_WakeRead.store(fds[0]);
    g_WakeWrite.store(fds[1]);
  });
}

void WakeWaiters() {
  const int fd = g_WakeWrite.load();
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 1;
  ssize_t unused = ::write(fd, &byte, 1);  // a full pipe is awake already
  (void)unused;
  errno = saved;
}

void OnTerminationSignal(int) {
  // The handler was installed to reset itself: a second signal ends the
  // process with the default action.
  g_Termination.store(true);
  WakeWaiters();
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
// A connection of our own held from the display probe until the window's
// connection is open: an X server started without -noreset resets when its
// last client leaves, and the probe's connection would be that client.
void* g_BridgeLibrary = nullptr;
void* g_BridgeDisplay = nullptr;

void OpenDisplayBridge() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (g_BridgeDisplay != nullptr) return;
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return;
  using OpenDisplayFn = void* (*)(const char*);
  auto open_display = reinterpret_cast<OpenDisplayFn>(::dlsym(x11, "XOpenDisplay"));
  void* display = open_display != nullptr ? open_display(nullptr) : nullptr;
  if (display == nullptr) {
    ::dlclose(x11);
    return;
  }
  g_BridgeLibrary = x11;
  g_BridgeDisplay = display;
#endif
}

void CloseDisplayBridge() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (g_BridgeDisplay == nullptr) return;
  using CloseDisplayFn = int (*)(void*);
  auto close_display = reinterpret_cast<CloseDisplayFn>(::dlsym(g_BridgeLibrary, "XCloseDisplay"));
  if (close_display != nullptr) close_display(g_BridgeDisplay);
  ::dlclose(g_BridgeLibrary);
  g_BridgeDisplay = nullptr;
  g_BridgeLibrary = nullptr;
#endif
}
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
  MakeWakePipe();
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TerminationRequested() { return g_Termination.load(); }

int TerminationWakeFd() {
  MakeWakePipe();
  return g_WakeRead.load();
}

namespace {
void NoteLoss(const char* line, std::size_t length, bool server_gone = true) {
  if (server_gone && !g_ServerGone.exchange(true) && g_WatchdogStarted.load()) sem_post(&g_LossPosted);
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
bool DisplayDriverPinned() { return g_DriverPinned.load(); }
bool DisplayServerGone() { return g_ServerGone.load(); }

void NoteSimulatedDisplayLost() {
  static const char kLine[] = "vesk: the display connection was lost; stopping\n";
  NoteLoss(kLine, sizeof kLine - 1, false);
}

namespace {

// The display's libraries can wait for ever on a dead server (a map or unmap
// waits for the server's notice in a loop) or fault on its missing answers.
// Once the loss is known the program is given a while to stop as usual, then
// it is ended with the loss's status.
void* WatchdogMain(void*) {
  while (sem_wait(&g_LossPosted) != 0) {
  }
  const unsigned ms = g_WatchdogGraceMs.load();
  timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0) {
  }
  ::_exit(1);
  return nullptr;
}

bool ConnectionClosed(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// A fault while the server is gone (noticed or not yet) comes from the
// display's libraries working on answers that never came: it ends the
// program as a lost display does. Any other fault keeps its usual end.
void OnFault(int sig) {
  if (g_ServerGone.load() || ConnectionClosed(g_ConnectionFd.load())) {
    NoteDisplayLost();
    ::_exit(1);
  }
  // The handler reset itself: the fault happens again and takes its usual course.
  (void)sig;
}

void StartWatchdogOnce() {
  if (g_WatchdogStarted.load()) return;
  if (sem_init(&g_LossPosted, 0, 0) != 0) return;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (pthread_create(&thread, &attr, &WatchdogMain, nullptr) == 0) g_WatchdogStarted.store(true);
  pthread_attr_destroy(&attr);
}

}  // namespace

void InstallDisplayFaultGuard() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &OnFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
  StartWatchdogOnce();
}

void WatchConnectionFdForTest(int fd, unsigned grace_ms) {
  g_WatchdogGraceMs.store(grace_ms);
  g_ConnectionFd.store(fd);
}

void WatchDisplayConnection(SDL_Window* window) {
  if (window == nullptr) return;
  // The window holds the server now.
  CloseDisplayBridge();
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
  using ConnectionNumberFn = int (*)(Display*);
  auto connection_number = reinterpret_cast<ConnectionNumberFn>(::dlsym(x11, "XConnectionNumber"));
  if (connection_number != nullptr && info.info.x11.display != nullptr)
    g_ConnectionFd.store(connection_number(info.info.x11.display));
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
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool askedNone = asked == nullptr || *asked == '\0';
  // An X display alone, without a Wayland one: SDL would take its x11 driver,
  // and the connection the probe keeps anyway answers the question. Starting
  // SDL video here costs tens of milliseconds of start-up (the input method's
  // tables are read each time), and the window's thread starts it again.
  if (IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && (askedNone || std::strcmp(asked, "x11") == 0)) {
    OpenDisplayBridge();
    if (g_BridgeDisplay != nullptr) {
      if (askedNone) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        g_DriverPinned.store(true);
      }
      return true;
    }
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (reason) *reason = SDL_GetError();
    SDL_TLSCleanup();
    return false;
  }
  // When the named display does not answer, SDL falls back on a driver
  // without a screen, and the game would play unseen for ever. Such a driver
  // is taken only when asked for by name (the tests ask for "dummy").
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool headless = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (headless && (asked == nullptr || std::strcmp(asked, driver) != 0)) {
    if (reason) *reason = std::string("only the ") + driver + " driver started";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_TLSCleanup();
    return false;
  }
  // The window's start later takes this driver or none: were the display to
  // go away meanwhile, SDL would fall back on one without a screen.
  if (askedNone) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    g_DriverPinned.store(true);
  }
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) OpenDisplayBridge();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The video thread is another one; SDL would keep this thread's data.
  SDL_TLSCleanup();
  return true;
}

std::string NoDisplayMessage() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!IsSet(name)) continue;
    named += named.empty() ? "" : ", ";
    named += std::string(name) + "=" + std::getenv(name);
  }
  if (named.empty()) return kNoDisplayMessage;
  return "vesk: cannot open the display " + named + " (is its server running?)";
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
  const int wake = g_WakeRead.load();
  char drained[64];
  while (wake >= 0 && ::read(wake, drained, sizeof drained) > 0) {
  }
  g_DisplayLost.store(false);
  g_ServerGone.store(false);
  g_LossReported.store(false);
}

void RequestTerminationForTest() {
  MakeWakePipe();
  g_Termination.store(true);
  WakeWaiters();
}

namespace detail {
bool IsDisplayLostEvent(unsigned int type) {
  Uint32 lost = g_LostEventType.load();
  return lost != 0 && type == lost;
}
}  // namespace detail

}  // namespace platform
