// How the process meets the desktop session: the termination signals, the
// display going away under a running program, and whether a display can be
// opened at all.
#pragma once

#include <string>

struct SDL_Window;
union SDL_Event;

namespace platform {

// SIGINT and SIGTERM ask the program to stop (TerminationRequested turns
// true, and the application thread stops as after a confirmed close); a
// second one ends the process at once.
void InstallTerminationSignals();
bool TerminationRequested();
// Readable (never drained) once a stop was asked: a thread that waits for
// another process polls it beside what it waits for, as the signal may be
// taken on any thread. Close-on-exec, non-blocking.
int TerminationWakeFd();

// In the program (not the tests): a segmentation or bus fault while the
// display connection is closed ends the program as a lost display does
// (the line, status 1), and once the display is lost the program has a few
// seconds to stop before it is ended so, whatever the display's libraries
// still wait for.
void InstallDisplayFaultGuard();

// The display connection or the window is gone: says so once on stderr and
// makes DisplayLost true. Takes no lock, so that it is safe inside the X
// library's fatal-error path, which may run while the window lock is held.
void NoteDisplayLost();
// The same for the game's window destroyed by another program.
void NoteWindowLost();
// True after either.
bool DisplayLost();
// True when the server is really gone (not a test's stand-in): nothing may
// be asked of it any more, as no answer would come.
bool DisplayServerGone();
// The test stand-in's way in: a loss like the real one, with a server that
// still answers.
void NoteSimulatedDisplayLost();

// Called on the video thread once an SDL window exists: the X connection's
// fatal-error path notes the loss and returns to the program instead of
// ending the process from whatever thread met the error.
void WatchDisplayConnection(SDL_Window* window);

// Before the program destroys the watched window itself, so that the
// server's notice of it is not taken for a loss.
void ForgetWatchedWindow(SDL_Window* window);
// Looks at one SDL event for the server's notice that the watched window
// was destroyed (by another program).
void CheckWindowSystemEvent(const SDL_Event& event);

// Whether SDL video can start with the driver the environment chooses. With
// no driver named and neither DISPLAY nor WAYLAND_DISPLAY set nothing is
// tried (the dummy driver is used only when asked for by name).
// On success with no driver named, later starts of SDL video take the same
// driver (DisplayDriverPinned is then true).
bool CanOpenDisplay(std::string* reason);
bool DisplayDriverPinned();

// The line printed when no display can be opened: this one when none is
// named, else NoDisplayMessage names the one that did not answer.
inline constexpr const char* kNoDisplayMessage = "vesk: cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)";
std::string NoDisplayMessage();

// Test hooks: the video thread's next pump takes the path of a lost X
// connection; forget a stop request and a lost display; ask to stop as a
// signal would.
void SimulateDisplayLost();
// Test hook: the fault guard and the watchdog look at this socket as at the
// display's, and the watchdog waits `grace_ms` after a loss.
void WatchConnectionFdForTest(int fd, unsigned grace_ms);
void ResetSessionStateForTest();
void RequestTerminationForTest();

namespace detail {
// True for the event that SimulateDisplayLost pushes.
bool IsDisplayLostEvent(unsigned int sdl_event_type);
}  // namespace detail

}  // namespace platform
