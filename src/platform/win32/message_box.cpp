#include "platform/win32/message_box.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include "platform/win32/messages.h"
#include "platform/win32/shift_jis.h"
#include "platform/win32/utf8.h"
#include "platform/win32/session.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

std::mutex& HandlerMutex() {
  static auto* m = new std::mutex();
  return *m;
}
MessageBoxHandler& Handler() {
  static auto* h = new MessageBoxHandler();
  return *h;
}

// The size SDL's X11 box takes for a text, near enough: its font is about
// 8 pixels a column and 18 a line (a full-width character is two columns),
// with room for the buttons below.
SIZE EstimatedBoxSize(const std::string& utf8) {
  int lines = 1, columns = 0, widest = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '\n') {
      ++lines;
      columns = 0;
      continue;
    }
    if (IsUtf8Continuation(c)) continue;
    columns += c >= 0xE0 ? 2 : 1;
    widest = std::max(widest, columns);
  }
  return SIZE{std::max(208, widest * 8 + 48), 100 + 18 * lines};
}

// SDL puts its X11 box at the parent's position plus half the difference of
// the sizes, and then converts that from the parent's coordinates to the
// screen's, which counts the parent's position twice: with the game window as
// parent the box drifts right and down by the window's own offset, off a
// small desktop. A hidden stand-in parent, 2 x 3 pixels where that rule lands
// the box where it belongs, is handed to SDL instead; SDL still centres the
// real box on it, so an estimated box size only shifts the height a little.
// The game works out the stand-in's corner; the box's process makes it.
constexpr int kPlacementWidth = 2, kPlacementHeight = 3;

bool PlacementParentCorner(HWND owner, const std::string& utf_text, POINT* corner) {
  if (owner == nullptr || !detail::IsVideoThread() || DisplayServerGone()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
  SDL_Window* sdl = GetSdlWindow(owner);
  if (sdl == nullptr) return false;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(sdl, &x, &y);
  SDL_GetWindowSize(sdl, &w, &h);
  SDL_Rect usable{};
  int display = SDL_GetWindowDisplayIndex(sdl);
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return false;
  const SIZE box = EstimatedBoxSize(utf_text);
  const RECT place = PlaceMessageBox(RECT{x, y, x + w, y + h},
                                     RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h}, box);
  // box.left = 2 * px + (kPlacementWidth - box.cx) / 2, and likewise with a third for y.
  corner->x = (place.left - (kPlacementWidth - box.cx) / 2) / 2;
  corner->y = (place.top - (kPlacementHeight - box.cy) / 3) / 2;
  return true;
}

std::map<HWND, unsigned long>& TestDesktopIds() {
  static auto* ids = new std::map<HWND, unsigned long>();
  return *ids;
}

// The desktop's id of the owner's window (its X11 window), or 0.
unsigned long OwnerDesktopId(HWND owner) {
  if (owner == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    auto it = TestDesktopIds().find(owner);
    if (it != TestDesktopIds().end()) return it->second;
  }
  if (!detail::IsVideoThread() || DisplayServerGone()) return 0;
  SDL_Window* sdl = GetSdlWindow(owner);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  return static_cast<unsigned long>(info.info.x11.window);
#else
  return 0;
#endif
}

// Whether the window is one of the calling thread's: its box is modal to it.
bool OwnedByThisThread(HWND owner) {
  if (owner == nullptr) return false;
  std::lock_guard<std::mutex> lock(detail::Mutex());
  const detail::WindowState* w = detail::Find(owner);
  return w != nullptr && w->owner == std::this_thread::get_id();
}

#if defined(SDL_VIDEO_DRIVER_X11)
// In the box's process: the box SDL makes is transient for the hidden
// placement parent. A connection of our own watches for it and makes it
// transient for the owner's window and modal instead, so that the desktop
// keeps it above that window and sends a click there to it. The X library is
// the one SDL loaded.
struct XLibrary {
  void* handle = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*SelectInput)(Display*, Window, long) = nullptr;
  int (*NextEvent)(Display*, XEvent*) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;
  int (*Flush)(Display*) = nullptr;
  Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
  int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                           unsigned long*, unsigned char**) = nullptr;
  int (*ChangeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
  int (*Free)(void*) = nullptr;
  Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;

  bool Load() {
    handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
      return fn != nullptr;
    };
    return get(OpenDisplay, "XOpenDisplay") && get(SelectInput, "XSelectInput") && get(NextEvent, "XNextEvent") &&
           get(Sync, "XSync") && get(Flush, "XFlush") && get(InternAtom, "XInternAtom") &&
           get(GetWindowProperty, "XGetWindowProperty") && get(ChangeProperty, "XChangeProperty") &&
           get(Free, "XFree") && get(SendEvent, "XSendEvent") && get(SetErrorHandler, "XSetErrorHandler");
  }
};

// A window the box's connection looks at may be gone by the time it asks:
// the error is no reason to end the box.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

void TieBoxToOwner(XLibrary x, Window stand_in, Window owner, std::promise<void>* watching) {
  Display* d = x.OpenDisplay(nullptr);
  if (d == nullptr) {
    watching->set_value();
    return;
  }
  const Window root = DefaultRootWindow(d);
  const Atom state = x.InternAtom(d, "_NET_WM_STATE", False);
  const Atom modal = x.InternAtom(d, "_NET_WM_STATE_MODAL", False);
  x.SelectInput(d, root, SubstructureNotifyMask);
  x.Sync(d, False);
  watching->set_value();
  Window box = 0;
  bool modal_asked = false;
  // Looks at a new window, or one whose transient parent changed: the box
  // (transient for the stand-in) is made transient for the owner; before it
  // shows it says it is modal, and once shown it asks the desktop to make it so.
  auto tie = [&](Window w, bool mapped) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.GetWindowProperty(d, w, XA_WM_TRANSIENT_FOR, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                            &data) == Success &&
        data != nullptr) {
      if (type == XA_WINDOW && format == 32 && count == 1 && *reinterpret_cast<Window*>(data) == stand_in) {
        x.ChangeProperty(d, w, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(&owner), 1);
        if (box == 0)
          x.ChangeProperty(d, w, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(&modal), 1);
        box = w;
      }
      x.Free(data);
    }
    if (w == box && mapped && !modal_asked) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = state;
      e.xclient.format = 32;
      e.xclient.data.l[0] = 1;  // add
      e.xclient.data.l[1] = static_cast<long>(modal);
      e.xclient.data.l[3] = 1;  // from an application
      x.SendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      modal_asked = true;
    }
    x.Flush(d);
  };
  for (;;) {
    XEvent e;
    x.NextEvent(d, &e);
    switch (e.type) {
      case CreateNotify:
        if (e.xcreatewindow.parent != root) break;
        x.SelectInput(d, e.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
        tie(e.xcreatewindow.window, false);
        break;
      case PropertyNotify:
        if (e.xproperty.atom == XA_WM_TRANSIENT_FOR) tie(e.xproperty.window, false);
        break;
      case MapNotify:
        if (e.xmap.window == box) tie(box, true);
        break;
      default:
        break;
    }
  }
}

// Starts the watch; returns once it looks at every new window.
void WatchForTheBox(SDL_Window* stand_in, unsigned long owner) {
  if (stand_in == nullptr || owner == 0) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(stand_in, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XLibrary x;
  if (!x.Load()) return;
  x.SetErrorHandler(&IgnoreXError);
  std::promise<void> watching;
  std::thread(TieBoxToOwner, x, info.info.x11.window, static_cast<Window>(owner), &watching).detach();
  watching.get_future().wait();
}
#else
void WatchForTheBox(SDL_Window*, unsigned long) {}
#endif

SDL_Window* MakePlacementParent(POINT corner) {
  return SDL_CreateWindow("", corner.x, corner.y, kPlacementWidth, kPlacementHeight,
                          SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
}

// Shows the box with SDL in this process: the button's id, or -1.
int ShowSdlBox(SDL_Window* parent, UINT type, const std::string& utf_caption, const std::string& utf_text) {
  // The labels live as long as the box.
  const std::vector<std::string> labels = MessageBoxButtonLabels(type, utf_text);
  std::vector<SDL_MessageBoxButtonData> buttons;
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, labels[0].c_str()},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, labels[1].c_str()}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, labels[0].c_str()},
                 {0, IDNO, labels[1].c_str()},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, labels[2].c_str()}};
      break;
    case MB_YESNO:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, labels[0].c_str()},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, labels[1].c_str()}};
      break;
    default:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
                  labels[0].c_str()}};
      break;
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  switch (type & 0xF0) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
  }
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = parent;
  data.title = utf_caption.c_str();
  data.message = utf_text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int answer = -1;
  int rc = SDL_ShowMessageBox(&data, &answer);
  if (rc != 0 && data.window) {
    // A box tied to a window can fail; try on its own.
    data.window = nullptr;
    rc = SDL_ShowMessageBox(&data, &answer);
  }
  return rc == 0 ? answer : -1;
}

std::mutex& ProgramMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::string& Program() {
  static auto* p = new std::string();
  return *p;
}

// In the forked child, before it runs the box's program: only calls that are
// safe between fork and exec. The box's process takes the signals' default
// actions (not the program's handlers, ignores or blocks), leads a process
// group of its own (with what SDL forks for the box) that a terminal's
// Ctrl-C does not reach, dies with the thread that waits for it, and keeps
// none of the program's files (its locks, its shared blocks) open.
[[noreturn]] void RunBoxProgram(pid_t waiter, int answer_write, char* const* argv) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction by_default;
  std::memset(&by_default, 0, sizeof by_default);
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &by_default, nullptr);
  setpgid(0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != waiter) _exit(127);
  if (answer_write == kMessageBoxAnswerFd)
    fcntl(answer_write, F_SETFD, 0);
  else if (dup2(answer_write, kMessageBoxAnswerFd) != kMessageBoxAnswerFd)
    _exit(127);
  closefrom(kMessageBoxAnswerFd + 1);
  execv(argv[0], argv);
  _exit(127);
}

// The process group of a started box, ended at once, and the box reaped.
void EndBoxProcess(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// How often the thread under a box looks at its messages: the desktop's
// paints and pings are answered at once to its eye.
constexpr int kModalPumpMs = 15;

// Asks in a process of the box's own: the answer, or -1 when it showed
// none. A stop request ends the box at once (`stopped`).
int AskInBoxProcess(HWND owner, UINT type, const std::string& utf_caption, const std::string& utf_text, bool* stopped) {
  *stopped = false;
  std::string program;
  {
    std::lock_guard<std::mutex> lock(ProgramMutex());
    program = Program();
  }
  if (program.empty()) return -1;
  POINT corner{};
  const bool placed = PlacementParentCorner(owner, utf_text, &corner);
  const unsigned long desktop_id = OwnerDesktopId(owner);
  const char* current = SDL_GetCurrentVideoDriver();
  const char* hinted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const std::string args[] = {program,
                              kMessageBoxProcessArgument,
                              current != nullptr ? current : hinted != nullptr ? hinted : "",
                              std::to_string(type),
                              placed ? std::to_string(corner.x) + "," + std::to_string(corner.y) : "",
                              desktop_id != 0 ? std::to_string(desktop_id) : "",
                              utf_caption,
                              utf_text};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t waiter = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) RunBoxProgram(waiter, fds[1], argv.data());
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  // Here too, so that a stop at once reaches the group.
  ::setpgid(pid, pid);

  // The answer is a decimal line; a box that ends without one showed none.
  // A stop request wakes the wait whichever thread took the signal. Under
  // a box of its window the thread goes on dispatching its messages.
  std::string got;
  const int wake = TerminationWakeFd();
  const bool modal = OwnedByThisThread(owner);
  if (modal) detail::NoteOwnedBoxOpen(owner, true);
  for (;;) {
    if (TerminationRequested()) {
      *stopped = true;
      break;
    }
    pollfd waits[2] = {{fds[0], POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(waits, wake >= 0 ? 2 : 1, modal ? kModalPumpMs : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (modal) PumpThreadMessages();
    if (waits[0].revents == 0) continue;
    char chunk[32];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
    if (got.find('\n') != std::string::npos || got.size() > 16) break;
  }
  ::close(fds[0]);
  EndBoxProcess(pid);
  if (modal) detail::NoteOwnedBoxOpen(owner, false);
  if (*stopped) return -1;
  char* end = nullptr;
  const long answer = std::strtol(got.c_str(), &end, 10);
  return end != got.c_str() && (*end == '\n' || *end == '\0') ? static_cast<int>(answer) : -1;
}

}  // namespace

void SetMessageBoxProgram(std::string path) {
  std::lock_guard<std::mutex> lock(ProgramMutex());
  Program() = std::move(path);
}

bool IsMessageBoxProcess(int argc, char** argv) {
  return argc == 8 && std::strcmp(argv[1], kMessageBoxProcessArgument) == 0;
}

void SetDesktopWindowIdForTest(HWND hwnd, unsigned long id) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  if (id == 0)
    TestDesktopIds().erase(hwnd);
  else
    TestDesktopIds()[hwnd] = id;
}

void SimulateDesktopCloseRequest(HWND hwnd) {
  SDL_Window* sdl = GetSdlWindow(hwnd);
  if (sdl == nullptr) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(sdl);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
}

void RunMessageBoxProcess(int argc, char** argv) {
  if (!IsMessageBoxProcess(argc, argv)) ::_exit(2);
  // SDL shows its X11 box from a fork of its own, which is to end with this
  // process as this one ends with the program.
  pthread_atfork(nullptr, nullptr, [] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  const std::string driver = argv[2];
  const UINT type = static_cast<UINT>(std::strtoul(argv[3], nullptr, 10));
  int x = 0, y = 0;
  const bool placed = std::sscanf(argv[4], "%d,%d", &x, &y) == 2;
  if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A fresh start of video, so that the box is the driver's own.
  const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  SDL_Window* stand_in = video && placed ? MakePlacementParent(POINT{x, y}) : nullptr;
  WatchForTheBox(stand_in, std::strtoul(argv[5], nullptr, 10));
  const int answer = ShowSdlBox(stand_in, type, argv[6], argv[7]);
  const std::string line = std::to_string(answer > 0 ? answer : 0) + "\n";
  ssize_t unused = ::write(kMessageBoxAnswerFd, line.data(), line.size());
  (void)unused;
  // Nothing of the program's ends is run here: the box was all this process was for.
  std::fflush(nullptr);
  ::_exit(0);
}

RECT PlaceMessageBox(const RECT& owner_client, const RECT& desktop, SIZE box) {
  const LONG cx = (owner_client.left + owner_client.right) / 2;
  const LONG cy = (owner_client.top + owner_client.bottom) / 2;
  LONG left = cx - box.cx / 2, top = cy - box.cy / 2;
  // Right and bottom edges first, so that a box larger than the desktop
  // keeps its top-left corner (and its title) on it.
  left = std::min(left, desktop.right - box.cx);
  top = std::min(top, desktop.bottom - box.cy);
  left = std::max(left, desktop.left);
  top = std::max(top, desktop.top);
  return RECT{left, top, left + box.cx, top + box.cy};
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(handler);
}

std::vector<std::string> MessageBoxButtonLabels(UINT type, const std::string& text) {
  // A text of plain ASCII is an English question: its answers are English.
  const bool japanese = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const std::string yes = japanese ? "\u306f\u3044" : "Yes";
  const std::string no = japanese ? "\u3044\u3044\u3048" : "No";
  const std::string cancel = japanese ? "\u30ad\u30e3\u30f3\u30bb\u30eb" : "Cancel";
  switch (type & 0x0F) {
    case MB_OKCANCEL: return {"OK", cancel};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    default: return {"OK"};
  }
}

}  // namespace platform

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  platform::MessageBoxCall call{owner, text ? text : "", caption ? caption : "", type};
  platform::MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(platform::HandlerMutex());
    handler = platform::Handler();
  }
  if (handler) return handler(call);
  // Nobody is left to answer a question asked while the program stops.
  if (platform::TerminationRequested()) return 0;

  const std::string utf_text = platform::ShiftJisToUtf8(call.text);
  const std::string utf_caption = platform::ShiftJisToUtf8(call.caption);
  bool stopped = false;
  const int answer = platform::AskInBoxProcess(owner, type, utf_caption, utf_text, &stopped);
  if (stopped) return 0;
  if (answer <= 0) {
    // No display: say what would have been asked, and answer nothing.
    std::fprintf(stderr, "[%s] %s\n", utf_caption.c_str(), utf_text.c_str());
    return 0;
  }
  return answer;
}
