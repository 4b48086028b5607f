/*
 * Reports the installed caps profile's texture memory as both total and free; null pointers return
 * false.
 */
#include "platform/ddraw/texture_memory.h"

#include "platform/d3d8/d3d8_hooks.h"

namespace platform {

bool GetTextureMemory(DWORD* total, DWORD* free) {
  if (total == nullptr || free == nullptr) return false;
  *total = InstalledCapsProfile().texture_memory;
  *free = *total;
  return true;
}

}  // namespace platform
