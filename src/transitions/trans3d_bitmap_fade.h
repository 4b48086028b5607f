// The rule-image fade: the old picture dissolves into the new one in the
// order a grey rule picture gives (dark parts first), with a soft edge whose
// width the talk engine sets. The rule lives in two process-wide objects: a
// byte map of the screen for the software mask, and a texture whose alpha is
// the rule for the pixel-program path.
#pragma once

#include <string>

#include "base/critical_section.h"
#include "graphics/bitmap_fade_info.h"
#include "graphics/d3d_texture.h"
#include "transitions/trans3d_base.h"
#include "transitions/trans3d_shader.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// The shared rule map and rule texture, each built on first use and kept to
// exit. Hold the lock while reading or changing either.
CBitmapFadeInfo* GetSharedBitmapFadeInfo();
CD3DTexture* GetSharedBitmapFadeTexture();
CCriticalSection& GetSharedBitmapFadeLock();

// Loads a rule picture into the map at the given size (0: the picture's own)
// and, on a device that runs the rule program, into the rule texture with its
// blue channel as alpha. False (and no map) when the picture cannot be read.
bool LoadBitmapFadeRule(const std::string& fileName, int width, int height);
// Forgets the map; the texture and the edge width stay.
void ReleaseBitmapFadeRule();

// Writes the alpha of a rule mask of the given format: for each pixel (x, y)
// of rect (clipped to width × height) the ramp of the level and edge width at
// the map byte of screen pixel (2x, 2y), the map repeated as far as needed.
// Colour bits are kept; formats without alpha get nothing. `opacity` is the
// alpha offset (255: opaque before the fade starts). False without a map or
// for a format outside the ten pixel formats.
bool BuildBitmapFadeMask(void* bits, D3DFORMAT format, int pitch, int width, int height, const RECT& rect,
                         int opacity, int level);
// The 256 alpha values by rule value at a level, edge width and offset.
void BuildBitmapFadeRamp(BYTE ramp[256], int edgeWidth, int opacity, int level);

class CTrans3DBitmapFade : public ITrans3DBase {
 public:
  int GetKind() override { return kTrans3DKindOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldImage, int level) override;
  // Both scenes usually stay the same through the fade: only the blend changes.
  bool KeepsNewPicture() override { return true; }

  Shader& GetShader() { return m_Shader; }

 private:
  bool _DrawProgram(CD3DDevice* device, CD3DTexture* tile, SIZE image, int level);
  bool _DrawMask(CD3DDevice* device, CD3DTexture* tile, SIZE image, int level);
  // The mask texture of the given size with the level's alpha written in.
  bool _WriteMask(int width, int height, int level);

  Shader m_Shader;
  // Kept from frame to frame: every frame writes all its alpha again, and a
  // new texture each frame cost a clear and fresh pages.
  CD3DTexture m_Mask;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
