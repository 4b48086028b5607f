// CDDSurface: a surface whose pixels live in an off-screen DirectDraw surface
// in system memory; the alpha plane stays a separate memory block.
#pragma once

#include <memory>
#include <string>

#include "graphics/dib.h"
#include "graphics/direct_draw.h"

namespace VeskGameSDK4th::Base::Graphics {

class CDDSurface : public CDIB {
 public:
  // The DirectDraw object is not owned; the DirectDraw surface is.
  explicit CDDSurface(CDirectDraw* directDraw);
  ~CDDSurface() override;

  void Release() override;
  bool IsCreated() const override { return m_pSurface->IsCreated(); }
  int GetSurfaceType() const override { return kSurfaceTypeDDSurface; }
  HDC GetDC() override { return m_pSurface->GetDC(); }
  void ReleaseDC() override { m_pSurface->ReleaseDC(); }
  bool Lock() override { return m_pSurface->Lock(); }
  void Unlock() override { m_pSurface->Unlock(); }
  // Null and 0 while not locked.
  void* GetBits() override { return m_pSurface->GetBits(); }
  int GetPitch() const override { return m_pSurface->GetPitch(); }

  // Accepts R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5 and the
  // display format when it resolves to one of them.
  bool Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int extra) override;
  // Fails, writing nothing, when the DirectDraw surface cannot be locked.
  bool CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) override;

  CDirectDrawSurface* GetDirectDrawSurface() const { return m_pSurface.get(); }
  CDirectDraw* GetDirectDraw() const { return m_pDirectDraw; }

 private:
  CDirectDraw* m_pDirectDraw;
  std::unique_ptr<CDirectDrawSurface> m_pSurface;
};

}  // namespace VeskGameSDK4th::Base::Graphics
