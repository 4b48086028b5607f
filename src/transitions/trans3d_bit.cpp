#include "transitions/trans3d_bit.h"

#include <algorithm>

#include "graphics/texture.h"
#include "pixel/transitions/transition_blit.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

bool DrawTrans3DBit(CD3DDevice* device, ITexture* oldImage, int level, Trans3DBitBlit blit,
                    ReadBackScratch* scratch) {
  if (device == nullptr || oldImage == nullptr) return false;
  if (level < 1) return oldImage->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level > 1022) return true;
  // Temporaries of this frame go with the scope, whatever step fails.
  ReadBackScratch frame;
  ReadBackScratch& use = scratch != nullptr ? *scratch : frame;
  // The device may give A4R4G4B4 instead; the kernel writes either.
  if (!ReadBackPicture(use, oldImage, D3DFMT_A8R8G8B8)) return false;
  // The kernel copies what its pattern shows at its level: at 1024 - L the
  // old picture starts whole and loses cells as L grows.
  if (!blit(&use.texture, &use.surface, 1024 - level, 0, 0)) return false;
  return use.texture.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
}

bool CTrans3DBit1::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit1BlitSurface, &m_Scratch);
}
bool CTrans3DBit2::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  return DrawTrans3DBit(device, oldImage, level, &Bit2BlitSurface, &m_Scratch);
}
bool CTrans3DBit3::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  // A band of rows at a time, read back into a surface of one band, cleared
  // and dissolved while its pixels are in the cache: the kernel cuts its
  // blocks from the top of each band as it would from the top of the picture
  // (the bands are whole blocks high) and draws its numbers in the same order.
  constexpr int kBandRows = 32;
  CD3DTexture* tile = nullptr;
  if (device != nullptr && oldImage != nullptr && level >= 1 && level <= 1022 &&
      MakeReadBand(m_Scratch, oldImage, D3DFMT_A8R8G8B8, kBandRows))
    tile = ReadBackTile(m_Scratch.band, oldImage);
  if (tile == nullptr) return DrawTrans3DBit(device, oldImage, level, &Bit3BlitSurface, &m_Scratch);
  const SIZE size = oldImage->GetSize();
  for (int top = 0; top < size.cy; top += kBandRows) {
    const int rows = std::min(kBandRows, static_cast<int>(size.cy) - top);
    if (!CopyD3DTextureRectToSurface(&m_Scratch.band, tile, 0, 0, 0, top, size.cx, rows) ||
        !Bit3BlitSurfaceRectOntoClearedRows(&m_Scratch.texture, &m_Scratch.band, 1024 - level, 0, top,
                                            RECT{0, 0, size.cx, rows}))
      return false;
  }
  return m_Scratch.texture.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
