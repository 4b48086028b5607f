#include "platform/ddraw/texture_memory.h"

namespace platform {
namespace {
constexpr DWORD kDefaultProfileTextureMemory = 256u * 1024u * 1024u;
}

bool GetTextureMemory(DWORD* total, DWORD* free) {
  if (total == nullptr || free == nullptr) return false;
  *total = kDefaultProfileTextureMemory;
  *free = kDefaultProfileTextureMemory;
  return true;
}

}  // namespace platform
