// The texture memory the display device offers, in bytes.
#pragma once

#include "platform/win32/types.h"

namespace platform {

// Total and free texture memory of the device's caps profile. Until a device
// exists, the default profile's figure (256 MiB) for both.
bool GetTextureMemory(DWORD* total, DWORD* free);

}  // namespace platform
