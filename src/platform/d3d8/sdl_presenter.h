// Shows finished frames of the software device in an SDL window: the frame
// goes into a streaming texture that the renderer scales to the window,
// letterboxed when the aspects differ; on the software renderer a frame of
// the window's own size is copied straight into the window's surface. The window layer calls it from its
// WindowBridge::present, on the thread that owns the window.
#pragma once

#include <memory>

#include "platform/d3d8/window_bridge.h"
#include "platform/win32/types.h"

struct SDL_Window;

namespace platform {

// The largest rectangle of the frame's aspect, centred in the client area.
RECT LetterboxRect(int frame_width, int frame_height, int client_width, int client_height);

// Shows an X8R8G8B8 frame (or, with dest, the part of the frame at dest in
// back-buffer coordinates). False when the window cannot render.
bool PresentToSdlWindow(SDL_Window* window, const void* pixels, int width, int height, int pitch,
                        const RECT* dest);
// A whole frame with the rows the device wrote since its last one: when the
// window showed that one, only those rows are sent and the frame is not
// compared with the last (nor kept).
bool PresentToSdlWindow(SDL_Window* window, const void* pixels, int width, int height, int pitch,
                        const RECT* dest, const PresentRows* rows);

// Lends the window's surface to borrower when it holds exactly the frame at
// pixels, just presented whole straight into it (see
// WindowBridge::lend_frame); the presenter takes it back before it could go.
bool LendSdlWindowFrame(SDL_Window* window, const void* pixels, int width, int height,
                        const std::shared_ptr<FrameBorrower>& borrower, void** memory, int* pitch);

// A whole frame equal to the last one shown is not sent again (a still
// screen rests); this makes the next one go out anyway (the window was
// uncovered, resized or shown).
void MarkSdlPresenterStale(SDL_Window* window);
// Builds the window's renderer now, while the window is still hidden: a
// renderer may need SDL to make the window anew, which the desktop would
// see as a second window.
void PrepareSdlPresenter(SDL_Window* window);

// Frees the renderer kept for the window; call before destroying it.
void ReleaseSdlPresenter(SDL_Window* window);

}  // namespace platform
