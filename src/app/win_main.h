// The program entry as the engine knows it.
#pragma once

#include "platform/win32/types.h"

// Returns 0 on every path.
int WinMain(HINSTANCE instance, HINSTANCE prev_instance, LPSTR command_line, int show_command);
