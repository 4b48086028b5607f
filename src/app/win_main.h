// The program entry as the engine knows it.
#pragma once

#include "platform/win32/types.h"

// 0 when the game ended normally (or was asked to by a signal), 1 when no
// display could be opened or the display was lost.
int WinMain(HINSTANCE instance, HINSTANCE prev_instance, LPSTR command_line, int show_command);
