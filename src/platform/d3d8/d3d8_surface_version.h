// Versions of surfaces' pixels, which the device's kept runs compare and
// engine code uses to keep what it made from a picture.
#pragma once

#include <cstdint>

class IDirect3DSurface8;

namespace platform {

// A number never given out before: every write to a surface's pixels takes a
// new one, so equal numbers mean equal contents (also across a surface freed
// and another made at its address).
std::uint64_t NextSurfaceVersion();
// The version of a surface's pixels as it stands (0 for a surface of another
// kind): equal numbers mean equal contents. Engine code keeps results made
// from a picture while its version holds.
std::uint64_t D3DSurfaceVersion(IDirect3DSurface8* surface);

}  // namespace platform
