/*
 * Turns a rule picture into a byte map that stays readable once the surface is unlocked. Create
 * drops the old map first, fills a new one held by a local pointer, and hands it to the members
 * only at the end. After a failure the getters therefore show no map and a size of 0.
 */
#include "graphics/bitmap_fade_info.h"

#include <cstring>
#include <new>

#include "base/debug_trace.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Largest map accepted: far beyond any screen, small enough for its byte count to fit an int.
constexpr int kMaxSide = 16384;

}  // namespace

CBitmapFadeInfo::~CBitmapFadeInfo() { Clear(); }

void CBitmapFadeInfo::Clear() {
  m_pMap.reset();
  m_Width = 0;
  m_Height = 0;
  m_Pitch = 0;
}

bool CBitmapFadeInfo::Create(ISurface* surface, int width, int height) {
  Clear();
  if (!surface) return false;
  const SIZE size = surface->GetSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  const int map_w = width > 0 ? width : size.cx;
  const int map_h = height > 0 ? height : size.cy;
  if (map_w > kMaxSide || map_h > kMaxSide) {
    DebugTrace("CBitmapFadeInfo::Create() マップのサイズが大きすぎます (%d x %d)", map_w, map_h);
    return false;
  }
  // Rows are padded to a multiple of four bytes: a width of 641 gives a pitch of 644. The padding
  // stays zero, as the array is created zeroed.
  const int pitch = (map_w + 3) & ~3;
  std::unique_ptr<BYTE[]> map(new (std::nothrow) BYTE[static_cast<std::size_t>(pitch) * map_h]());
  if (!map) {
    DebugTrace("CBitmapFadeInfo::Create() メモリを確保できません");
    return false;
  }

  // Locked before the bits and the pitch are asked for, and held while the pixels are read.
  CSurfaceLocker locker(surface);
  const auto* bits = static_cast<const BYTE*>(surface->GetBits());
  if (!locker.IsLocked() || !bits) return false;
  const D3DFORMAT format = surface->GetFormat();
  const int src_pitch = surface->GetPitch();
  int bytes_per_pixel;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: bytes_per_pixel = 4; break;
    case D3DFMT_R8G8B8: bytes_per_pixel = 3; break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4: bytes_per_pixel = 2; break;
    case D3DFMT_R3G3B2: bytes_per_pixel = 1; break;
    default: return false;
  }
  for (int y = 0; y < map_h; ++y) {
    const BYTE* src_row = bits + static_cast<std::ptrdiff_t>(y % size.cy) * src_pitch;
    BYTE* dst = map.get() + static_cast<std::ptrdiff_t>(y) * pitch;
    // The remainders repeat a small picture: with a source 256 wide, column 300 reads column 44.
    for (int x = 0; x < map_w; ++x) {
      const BYTE p = src_row[(x % size.cx) * bytes_per_pixel];  // the low byte holds blue in every format
      BYTE blue;
      // Narrow channels are shifted to the top of the byte, so full blue falls short of 255: 31 in
      // R5G6B5 gives 248.
      if (bytes_per_pixel >= 3) blue = p;
      else if (format == D3DFMT_A4R4G4B4) blue = static_cast<BYTE>((p & 0x0F) << 4);
      else if (bytes_per_pixel == 2) blue = static_cast<BYTE>((p & 0x1F) << 3);
      else blue = static_cast<BYTE>((p & 0x03) << 6);  // R3G3B2: blue is the low two bits
      dst[x] = blue;
    }
  }
  m_pMap = std::move(map);
  m_Width = map_w;
  m_Height = map_h;
  m_Pitch = pitch;
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics
