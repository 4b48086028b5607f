// The video renderer of movies: every frame the graph delivers is converted
// into one of two textures, and the other one (the frame before) is the one
// on show, so the picture never shows a half-written frame.
#pragma once

#include "base/critical_section.h"
#include "graphics/d3d_texture.h"
#include "platform/dshow/base_video_renderer.h"

namespace VeskGameSDK4th::Base {

class CTextureRenderer : public CBaseVideoRenderer {
 public:
  // The object starts without references: the graph that it is added to
  // (or the creator's AddRef) owns it. A construction failure comes back
  // through *result.
  explicit CTextureRenderer(HRESULT* result);

  // Only 24-bit RGB video with a VIDEOINFOHEADER: a wrong format type is
  // E_INVALIDARG, a wrong major type or subtype E_FAIL.
  HRESULT CheckMediaType(const CMediaType* type) override;
  // Takes the picture size and (re)creates both textures in A8R8G8B8.
  HRESULT SetMediaType(const CMediaType* type) override;
  // Runs on the graph's streaming thread.
  HRESULT DoRenderSample(IMediaSample* sample) override;

  // The texture on show (under the renderer's lock).
  Graphics::CD3DTexture* GetTexture();
  Graphics::CD3DTexture* GetTextureAt(int index) { return &m_Texture[index & 1]; }
  int GetVideoWidth() const { return m_VideoWidth; }
  int GetVideoHeight() const { return m_VideoHeight; }
  int GetSourcePitch() const { return m_SourcePitch; }

  // Converts `height` bottom-up 24-bit rows (B, G, R) at srcPitch into the
  // texture rows that end at dstLastRow (moving up by dstPitch): A8R8G8B8
  // with alpha 0xFF, or A1R5G5B5 with the top bit set. Other formats are left
  // alone (false).
  static bool CopyFrame(const BYTE* src, int srcPitch, BYTE* dstLastRow, int dstPitch, int width, int height,
                        D3DFORMAT format);

 protected:
  ~CTextureRenderer() override;

 private:
  int m_VideoWidth = 0;
  int m_VideoHeight = 0;
  int m_SourcePitch = 0;
  Graphics::CD3DTexture m_Texture[2];
  int m_FrameIndex = 0;
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base
