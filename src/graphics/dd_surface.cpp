/*
 * Keeps a picture in an offscreen DirectDraw surface, with an optional alpha plane in ordinary
 * memory. Create and Release enter and remove it in the surface manager's list. The wrapper in
 * m_pSurface lives as long as the object; Release only empties it.
 */
#include "graphics/dd_surface.h"

#include <cstdlib>

#include "graphics/surface_manager.h"
#include "platform/gdi/dib_section.h"

namespace VeskGameSDK4th::Base::Graphics {

CDDSurface::CDDSurface(CDirectDraw* directDraw)
    : m_pDirectDraw(directDraw), m_pSurface(std::make_unique<CDirectDrawSurface>(directDraw)) {}

CDDSurface::~CDDSurface() { CDDSurface::Release(); }

void CDDSurface::Release() {
  CSurfaceManager::GetInstance().Unregister(this);
  // The lock and the device context belong to the DirectDraw surface, so they end before it goes.
  Unlock();
  ReleaseDC();
  m_pSurface->Release();
  std::free(m_pAlpha);
  _ResetFields();
}

// The previous surface is gone even when the format is refused.
bool CDDSurface::Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int) {
  Release();
  switch (ResolveDisplayFormat(format)) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: break;
    default: return false;
  }
  // The layout check keeps the size sane; its pitch is unused here, the
  // DirectDraw surface has its own.
  if (!_SetLayout(width, height, colorKey, format) ||
      !m_pSurface->CreateOffscreen(width, height, m_Format, true)) {
    Release();
    return false;
  }
  if (alphaPlane && !_AllocateAlpha(width, height)) {
    Release();
    return false;
  }
  // Registered last, so the manager does not see a half-made surface.
  CSurfaceManager::GetInstance().Register(this);
  return true;
}

bool CDDSurface::CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) {
  // The result is kept so that GDI's batched drawing is flushed after success and failure alike.
  const bool ok = _LoadImage(path, colorKey, format, extra);
  ::GdiFlush();
  return ok;
}

}  // namespace VeskGameSDK4th::Base::Graphics
