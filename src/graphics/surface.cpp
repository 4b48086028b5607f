/*
 * Chooses and owns the object that holds a surface's pixels. Each creation drops the former
 * backend, selects a new one and drops that again on failure, so a backend remains only after
 * success.
 */
#include "graphics/surface.h"

#include "graphics/dd_surface.h"
#include "graphics/dib.h"
#include "graphics/dib_section.h"

namespace VeskGameSDK4th::Base::Graphics {

// The qualified call names the version that runs, since a derived part is already gone here.
CSurface::~CSurface() { CSurface::Release(); }

void CSurface::Release() {
  if (m_pBackend) m_pBackend->Release();
  m_pBackend.reset();
}

// DirectDraw takes precedence over the DIB section; without a DirectDraw object the choice falls
// back to the bitmaps.
void CSurface::_SelectBackend(bool useDIBSection) {
  m_pBackend.reset();
  CDirectDraw* directDraw = m_bUseDirectDraw ? CDirectDrawManager::GetInstance()->GetDirectDraw(GetHWnd()) : nullptr;
  if (directDraw) {
    m_pBackend = std::make_unique<CDDSurface>(directDraw);
  } else if (useDIBSection) {
    m_pBackend = std::make_unique<CDIBSection>();
  } else {
    m_pBackend = std::make_unique<CDIB>();
  }
  m_pBackend->SetHWnd(GetHWnd());
  m_pBackend->SetManaged(IsManaged());
}

bool CSurface::Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int extra) {
  Release();
  _SelectBackend(extra != 0);
  if (!m_pBackend->Create(width, height, alphaPlane, colorKey, format, extra)) {
    Release();
    return false;
  }
  return true;
}

bool CSurface::CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) {
  Release();
  _SelectBackend(extra != 0);
  if (!m_pBackend->CreateFromFile(path, colorKey, format, extra)) {
    Release();
    return false;
  }
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics
