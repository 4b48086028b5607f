// CSurface: the general-purpose surface. Each creation picks a backend (a
// memory bitmap, or a DIB section when `extra` is non-zero) and forwards to it.
#pragma once

#include <memory>

#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

class CSurface : public ISurfaceImage {
 public:
  CSurface() = default;
  ~CSurface() override;

  void Release() override;
  bool IsCreated() const override { return m_pBackend && m_pBackend->IsCreated(); }
  bool IsColorKeyEnabled() const override { return m_pBackend && m_pBackend->IsColorKeyEnabled(); }
  bool HasAlphaPlane() const override { return m_pBackend && m_pBackend->HasAlphaPlane(); }
  SIZE GetSize() const override { return m_pBackend ? m_pBackend->GetSize() : SIZE{0, 0}; }
  D3DFORMAT GetFormat() const override { return m_pBackend ? m_pBackend->GetFormat() : D3DFMT_UNKNOWN; }
  HBITMAP GetHandle() const override { return m_pBackend ? m_pBackend->GetHandle() : nullptr; }
  int GetSurfaceType() const override { return kSurfaceTypeSurface; }
  HDC GetDC() override { return m_pBackend ? m_pBackend->GetDC() : nullptr; }
  void ReleaseDC() override {
    if (m_pBackend) m_pBackend->ReleaseDC();
  }
  bool Lock() override { return m_pBackend && m_pBackend->Lock(); }
  void Unlock() override {
    if (m_pBackend) m_pBackend->Unlock();
  }
  void* GetBits() override { return m_pBackend ? m_pBackend->GetBits() : nullptr; }
  BYTE* GetAlphaBits() override { return m_pBackend ? m_pBackend->GetAlphaBits() : nullptr; }
  int GetPitch() const override { return m_pBackend ? m_pBackend->GetPitch() : 0; }
  int GetAlphaPitch() const override { return m_pBackend ? m_pBackend->GetAlphaPitch() : 0; }
  bool Recreate() override { return m_pBackend && m_pBackend->Recreate(); }

  // `extra` non-zero asks for a DIB-section backend.
  bool Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int extra) override;
  bool CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) override;

  // With the flag set, a surface whose owner window has a DirectDraw object
  // keeps its pixels in a DirectDraw surface.
  void SetUseDirectDraw(bool use) { m_bUseDirectDraw = use; }
  ISurfaceImage* GetBackend() const { return m_pBackend.get(); }

 private:
  void _SelectBackend(bool useDIBSection);

  std::unique_ptr<ISurfaceImage> m_pBackend;
  bool m_bUseDirectDraw = false;
};

}  // namespace VeskGameSDK4th::Base::Graphics
