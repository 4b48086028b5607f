// How the process meets the desktop session: the termination signals, the
// display going away under a running program, and whether a display can be
// opened at all.
#pragma once

#include <string>

struct SDL_Window;

namespace platform {

// SIGINT and SIGTERM ask the program to stop (TerminationRequested turns
// true, and the application thread stops as after a confirmed close); a
// second one ends the process at once.
void InstallTerminationSignals();
bool TerminationRequested();

// The display connection or the window is gone: says so once on stderr and
// makes DisplayLost true. Takes no lock, so that it is safe inside the X
// library's fatal-error path, which may run while the window lock is held.
void NoteDisplayLost();
bool DisplayLost();

// Called on the video thread once an SDL window exists: the X connection's
// fatal-error path notes the loss and returns to the program instead of
// ending the process from whatever thread met the error.
void WatchDisplayConnection(SDL_Window* window);

// Whether SDL video can start with the driver the environment chooses. With
// no driver named and neither DISPLAY nor WAYLAND_DISPLAY set nothing is
// tried (the dummy driver is used only when asked for by name).
bool CanOpenDisplay(std::string* reason);

// The line printed when no display can be opened.
inline constexpr const char* kNoDisplayMessage = "vesk: cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)";

// Test hooks: the video thread's next pump takes the path of a lost X
// connection; forget a stop request and a lost display; ask to stop as a
// signal would.
void SimulateDisplayLost();
void ResetSessionStateForTest();
void RequestTerminationForTest();

namespace detail {
// True for the event that SimulateDisplayLost pushes.
bool IsDisplayLostEvent(unsigned int sdl_event_type);
}  // namespace detail

}  // namespace platform
