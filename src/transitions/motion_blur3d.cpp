/*
 * Blends the kept result over the render target, then copies the target back into the kept
 * texture, so each frame carries the trails of those before it. The texture is on loan from the
 * device's pool, and _ReleaseTexture gives it back. On device loss Release notes that a texture
 * was held; Restore then borrows another and sets the flag that makes the next Draw capture
 * without blending.
 */
#include "transitions/motion_blur3d.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

CMotionBlur3D::CMotionBlur3D() { CRestore3DResourceManager::GetInstance()->Register(this); }

CMotionBlur3D::~CMotionBlur3D() {
  CRestore3DResourceManager::GetInstance()->Unregister(this);
  Clear();
}

bool CMotionBlur3D::_Create() {
  _ReleaseTexture();
  CD3DDevice* device = GetDevice();
  if (device != nullptr) {
    int width = 0, height = 0;
    device->GetBackBufferSize(&width, &height);
    m_pTexture = device->CreatePoolTexture(kD3DFormatDisplay, true, width, height);
  }
  if (m_pTexture == nullptr) {
    DebugTrace("CMotionBlur3D::_Create() レンダリングテクスチャ作成失敗");
    return false;
  }
  return true;
}

void CMotionBlur3D::_ReleaseTexture() {
  if (m_pTexture != nullptr) {
    if (CD3DDevice* device = GetDevice()) device->ReleasePoolTexture(m_pTexture);
  }
  m_pTexture = nullptr;
  m_bRestorePending = false;
}

void CMotionBlur3D::Clear() {
  _ReleaseTexture();
  m_Strength = 0;
  m_bFinishing = false;
  m_bNoPreviousFrame = false;
}

bool CMotionBlur3D::Draw() {
  if (m_pTexture == nullptr) return true;
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return true;
  if (!m_bNoPreviousFrame) {
    // A strength beyond the byte would spill into the colour.
    const int strength = std::clamp(m_Strength, 0, 255);
    // From 128 up the weight is built from three draws at half the alpha. With source-alpha
    // blending, strength 200 gives three at 100: the new frame keeps (155/255)³, about 0.22, close
    // to the 55/255 that one draw at 200 would leave.
    const int times = strength < 128 ? 1 : 3;
    const DWORD alpha = static_cast<DWORD>(strength < 128 ? strength : strength / 2);
    for (int i = 0; i < times; ++i) m_pTexture->Draw(0.0f, 0.0f, WhiteAlpha(alpha));
  }
  CD3DSurface target;
  if (target.Attach(device->GetRenderTargetSurface())) {
    const SIZE size = target.GetSize();
    m_pTexture->CopyFromD3DSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
  }
  m_bNoPreviousFrame = false;
  return true;
}

void CMotionBlur3D::Release() {
  if (m_pTexture == nullptr) return;
  _ReleaseTexture();
  // Set after _ReleaseTexture, which clears it. The early return above leaves alone a mark set by
  // an earlier Release.
  m_bRestorePending = true;
}

void CMotionBlur3D::Restore() {
  if (!m_bRestorePending) return;
  _Create();
  m_bNoPreviousFrame = true;
}

void CMotionBlur3D::Discard() { Clear(); }

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
