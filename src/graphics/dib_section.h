// CDIBSection: a surface whose pixels live in a DIB section, so that the text
// renderer can draw into it through a device context while the pixel engine
// works on the same bytes. Rows are top-down like every surface.
#pragma once

#include "graphics/dib.h"

namespace VeskGameSDK4th::Base::Graphics {

class CDIBSection : public CDIB {
 public:
  CDIBSection() = default;
  ~CDIBSection() override;

  void Release() override;
  bool IsCreated() const override { return m_hBitmap != nullptr; }
  HBITMAP GetHandle() const override { return m_hBitmap; }
  int GetSurfaceType() const override { return kSurfaceTypeDIBSection; }
  // A fresh memory context with the DIB section selected; a second request
  // deletes the first context.
  HDC GetDC() override;
  void ReleaseDC() override;
  bool Lock() override;
  void Unlock() override;

  // Only the formats GDI describes with masks: R8G8B8, A8R8G8B8, X8R8G8B8,
  // R5G6B5, X1R5G5B5, A1R5G5B5 (and the display format resolving to one).
  bool Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int extra) override;
  bool CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) override;

 private:
  HBITMAP m_hBitmap = nullptr;
  HGDIOBJ m_hOldObject = nullptr;
  bool m_bLocked = false;
  HDC m_hDC = nullptr;
};

}  // namespace VeskGameSDK4th::Base::Graphics
