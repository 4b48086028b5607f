// What the window backend calls of the input method: the SDL text events of
// the pump, and the state an IME message carries from its posting to the
// moment it is taken from the queue.
#pragma once

#include <SDL.h>

namespace platform::detail {

// State ids travel in the queue entry's key field; they start above every
// virtual key so that an IME message posted as plain input carries none.
constexpr int kFirstImeStateId = 0x10000;

// SDL_TEXTEDITING, SDL_TEXTEDITING_EXT (its text is freed here) and
// SDL_TEXTINPUT, for the window with the focus.
void OnSdlTextEvent(const SDL_Event& event);

// An IME message with this state id was taken from the queue: what it
// announced becomes what ImmGetCompositionStringA reads. A composition
// cancelled since it was posted stays cancelled.
void ApplyImeState(int id);

}  // namespace platform::detail
