/*
 * Runs a transition by capturing the old and new pictures and handing them to the effect with a
 * level. Create asks the factory for the effect and makes the surfaces its image kind needs; the
 * Begin/End pairs fill them frame by frame, and Draw passes them on. That kind decides at each
 * stage whether drawing is redirected, copied or left on the screen. ReleaseTrans returns a runner
 * to idle, and Create, destruction and device loss all go through it.
 */
#include "transitions/transiter3d.h"

#include <algorithm>

#include "base/app_manager.h"
#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/direct3d8.h"
#include "graphics/texture_single.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

constexpr D3DCOLOR kOpaqueBlack = 0xFF000000u;
constexpr DWORD kTextureLimit = 2048;
constexpr DWORD kRenderTextureMinimum = 1024;

bool NeedsOld(int imageKind) { return imageKind == kTrans3DKindOld || imageKind == kTrans3DKindBoth; }
bool NeedsNew(int imageKind) { return imageKind == kTrans3DKindNew || imageKind == kTrans3DKindBoth; }

// 800 and 1024 give 1024, 1280 gives 2048. Zero and negative values count as 1, so an unknown back
// buffer size never rules out a texture.
DWORD PowerOfTwoAtLeast(int value) {
  DWORD p = 1;
  while (p < static_cast<DWORD>(std::max(value, 1)) && p < 0x80000000u) p <<= 1;
  return p;
}

// Calls the transition's operation of its image kind.
bool DrawByKind(ITrans3DBase* trans, CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level) {
  // An effect gets only the pictures of its kind; a kind outside the four draws nothing and
  // reports failure.
  switch (trans->GetKind()) {
    case kTrans3DKindNone: return trans->Draw(device, level);
    case kTrans3DKindOld: return trans->DrawOld(device, oldImage, level);
    case kTrans3DKindNew: return trans->DrawNew(device, newImage, level);
    case kTrans3DKindBoth: return trans->DrawBoth(device, oldImage, newImage, level);
    default: return false;
  }
}

}  // namespace

// ---- CTransiter3DInner1 ----------------------------------------------------------

CTransiter3DInner1::CTransiter3DInner1() {
  // The runner gives its captures back and makes them again itself.
  m_OldImage.SetManaged(false);
  m_NewImage.SetManaged(false);
  CRestore3DResourceManager::GetInstance()->Register(this);
}

CTransiter3DInner1::~CTransiter3DInner1() {
  CRestore3DResourceManager::GetInstance()->Unregister(this);
  ReleaseTrans();
}

// The previous transition goes first, so a failed call still ends idle. Kind none succeeds without
// a device because it needs no captures.
bool CTransiter3DInner1::Create(int kind) {
  ReleaseTrans();
  if (m_pFactory == nullptr) return false;
  m_pTrans = m_pFactory->Create(kind);
  m_Kind = kind;
  if (m_pTrans == nullptr) return false;
  const int imageKind = m_pTrans->GetKind();
  if (!NeedsOld(imageKind) && !NeedsNew(imageKind)) return true;

  CD3DDevice* device = GetDevice();
  bool made = device != nullptr;
  if (made) {
    int width = 0, height = 0;
    device->GetBackBufferSize(&width, &height);
    const D3DFORMAT format = device->GetBackBufferFormat();
    // Kind 2 also keeps the old picture, to paint it under the new one.
    made = m_OldImage.Create(width, height, format, D3DPOOL_DEFAULT, false);
    if (made && NeedsNew(imageKind)) made = m_NewImage.Create(width, height, format, D3DPOOL_DEFAULT, false);
  }
  if (!made) {
    DebugTrace("CTransiter3DInner1::Create() レンダリングテクスチャ作成失敗");
    ReleaseTrans();
    return false;
  }
  return true;
}

// May be called when already idle. The effect goes back to the factory set at this moment, so
// SetFactory must not bring in another while a transition is alive.
void CTransiter3DInner1::ReleaseTrans() {
  m_OldImage.Release();
  m_NewImage.Release();
  if (m_pTrans != nullptr && m_pFactory != nullptr) m_pFactory->Destroy(m_pTrans);
  m_pTrans = nullptr;
  m_Kind = 0;
  m_bRestorePending = false;
}

// Copies the target that is set now, in full, so it must run after the picture is drawn and before
// anything covers it.
bool CTransiter3DInner1::_Capture(CTextureMulti* image) {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  const SIZE size = target.GetSize();
  return image->CopyFromD3DSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
}

bool CTransiter3DInner1::BeginRenderOld() { return m_pTrans != nullptr; }

// Kind new is captured too, although its effect is not given the old picture, because Draw paints
// it as the background.
bool CTransiter3DInner1::EndRenderOld() {
  if (m_pTrans == nullptr) return false;
  if (m_pTrans->GetKind() == kTrans3DKindNone) return true;
  return _Capture(&m_OldImage);
}

bool CTransiter3DInner1::BeginRenderNew() { return true; }

// For kinds none and old nothing is copied: the new picture already lies in the back buffer, where
// Draw needs it.
bool CTransiter3DInner1::EndRenderNew() {
  if (m_pTrans == nullptr) return true;
  if (NeedsNew(m_pTrans->GetKind())) return _Capture(&m_NewImage);
  return true;
}

bool CTransiter3DInner1::Draw(int level) {
  if (m_pTrans == nullptr) return true;
  CD3DDevice* device = GetDevice();
  // The back buffer holds the new picture, drawn last: a transition that
  // brings the new picture in needs the old one under it first.
  if (m_pTrans->GetKind() == kTrans3DKindNew) m_OldImage.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  return DrawByKind(m_pTrans, device, &m_OldImage, &m_NewImage, level);
}

// The kind is read before ReleaseTrans, which zeroes it, and the restore request is written after,
// because ReleaseTrans clears that as well. A second call in a row finds no transition and leaves
// the request standing.
void CTransiter3DInner1::Release() {
  if (m_pTrans == nullptr) return;
  const int kind = m_Kind;
  ReleaseTrans();
  m_RestoreKind = kind;
  m_bRestorePending = true;
}

// Create clears the request through ReleaseTrans before it tries, so there is one attempt: if it
// fails, the runner stays idle.
void CTransiter3DInner1::Restore() {
  if (m_bRestorePending) Create(m_RestoreKind);
}

void CTransiter3DInner1::Discard() { ReleaseTrans(); }

// ---- CTransiter3DInner2 ----------------------------------------------------------

CTransiter3DInner2::CTransiter3DInner2() { CRestore3DResourceManager::GetInstance()->Register(this); }

CTransiter3DInner2::~CTransiter3DInner2() {
  CRestore3DResourceManager::GetInstance()->Unregister(this);
  ReleaseTrans();
}

// Borrows textures only for the pictures the kind uses. Kind new needs none for the old picture:
// that one is drawn on the screen and stays there as the background while the new one goes into
// its texture.
bool CTransiter3DInner2::Create(int kind) {
  ReleaseTrans();
  if (m_pFactory == nullptr) return false;
  m_pTrans = m_pFactory->Create(kind);
  m_Kind = kind;
  if (m_pTrans == nullptr) return false;
  const int imageKind = m_pTrans->GetKind();
  if (!NeedsOld(imageKind) && !NeedsNew(imageKind)) return true;

  CD3DDevice* device = GetDevice();
  if (device != nullptr) {
    int width = 0, height = 0;
    device->GetBackBufferSize(&width, &height);
    if (NeedsOld(imageKind)) m_pOldTexture = device->CreatePoolTexture(kD3DFormatDisplay, true, width, height);
    if (NeedsNew(imageKind)) m_pNewTexture = device->CreatePoolTexture(kD3DFormatDisplay, true, width, height);
    // Optional: without it the new picture is drawn on the screen as before.
    if (imageKind == kTrans3DKindOld && m_pTrans->KeepsNewPicture() && m_pOldTexture != nullptr &&
        m_pOldTexture->GetFormat() == device->GetBackBufferFormat())
      m_pNewTexture = device->CreatePoolTexture(kD3DFormatDisplay, true, width, height);
  }
  // Only textures the kind needs count as failures. A missing extra texture for kind old stays
  // null, and _KeepsNew then answers false.
  if (device == nullptr || (NeedsOld(imageKind) && m_pOldTexture == nullptr) ||
      (NeedsNew(imageKind) && m_pNewTexture == nullptr)) {
    DebugTrace("CTransiter3DInner2::Create() レンダリングテクスチャ作成失敗");
    ReleaseTrans();
    return false;
  }

  // The device is known to exist from here on. Direct3D wants a depth surface at least as large as
  // the colour target, so its size comes from the texture; for kind both one surface serves both
  // textures, which were requested at the same size.
  if (IDirect3DSurface8* depth = device->GetRenderZBufferSurface()) {
    D3DSURFACE_DESC desc{};
    depth->GetDesc(&desc);
    depth->Release();
    const SIZE size = (imageKind == kTrans3DKindNew ? m_pNewTexture : m_pOldTexture)->GetTextureSize();
    if (!m_OwnDepth.CreateDepthStencil(size.cx, size.cy, desc.Format)) {
      DebugTrace("CTransiter3DInner2::Create() ZBuffer作成に失敗");
      ReleaseTrans();
      return false;
    }
  }
  return true;
}

void CTransiter3DInner2::ReleaseTrans() {
  CD3DDevice* device = GetDevice();
  // A frame left half way (or a picture of kind 3 between its two halves)
  // must not leave drawing in a texture about to go back to the pool.
  if ((m_bRedirectingOld || m_bRedirectingNew || m_SavedTarget.IsCreated()) && device != nullptr)
    _RestoreRenderTarget(device);
  m_bRedirectingOld = m_bRedirectingNew = false;
  if (device != nullptr) {
    if (m_pOldTexture != nullptr) device->ReleasePoolTexture(m_pOldTexture);
    if (m_pNewTexture != nullptr) device->ReleasePoolTexture(m_pNewTexture);
  }
  m_pOldTexture = m_pNewTexture = nullptr;
  m_SavedTarget.Release();
  m_SavedDepth.Release();
  m_OwnDepth.Release();
  if (m_pTrans != nullptr && m_pFactory != nullptr) m_pFactory->Destroy(m_pTrans);
  m_pTrans = nullptr;
  m_Kind = 0;
  m_bRestorePending = false;
}

// Only a missing target is a failure. Without a depth surface the rest is still saved, and
// _RestoreRenderTarget then sets the target alone.
bool CTransiter3DInner2::_SaveRenderTarget(CD3DDevice* device) {
  if (!m_SavedTarget.Attach(device->GetRenderTargetSurface())) return false;
  m_SavedDepth.Attach(device->GetRenderZBufferSurface());
  m_SavedViewport = device->GetViewport();
  return true;
}

// Leaves the device drawing into the texture, cleared to black, so the screen must have been saved
// beforehand. With an own depth surface, target and depth are set in one call, and the texture's
// surface is open just for that call.
bool CTransiter3DInner2::_RenderToTexture(CD3DDevice* device, CD3DTexture* texture) {
  if (texture == nullptr) return false;
  bool set = false;
  if (m_OwnDepth.IsCreated()) {
    if (texture->OpenSurface()) {
      set = device->SetRenderTargetAndZBuffer(texture->GetSurfaceObject(), &m_OwnDepth);
      texture->CloseSurface();
    }
  } else {
    set = device->SetRenderTargetTexture(texture);
  }
  if (!set) return false;
  const SIZE size = texture->GetSize();
  CD3DViewport viewport;
  viewport.Set(0, 0, static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy), 0.0f, 1.0f);
  device->SetViewport(&viewport);
  device->ClearTarget(kOpaqueBlack);
  return true;
}

// Goes back to the saved screen, or to the device's default target when nothing was saved. The
// saved surfaces are let go only on success; after a failure ReleaseTrans finds m_SavedTarget
// still created and tries again.
bool CTransiter3DInner2::_RestoreRenderTarget(CD3DDevice* device) {
  bool restored = false;
  if (m_SavedTarget.IsCreated()) {
    restored = m_SavedDepth.IsCreated() ? device->SetRenderTargetAndZBuffer(&m_SavedTarget, &m_SavedDepth)
                                        : device->SetRenderTarget(&m_SavedTarget);
    // The viewport has to follow the target, since Direct3D 8 resets the viewport when a target is
    // set.
    if (restored) restored = device->SetViewport(&m_SavedViewport);
  } else {
    restored = device->DefaultRenderTargetAndZBuffer() && device->SetDefaultViewport();
  }
  if (restored) {
    m_SavedTarget.Release();
    m_SavedDepth.Release();
  }
  return restored;
}

// For kinds none and new the old picture goes straight to the screen. The flag is raised even
// then, and ReleaseTrans goes by it.
bool CTransiter3DInner2::BeginRenderOld() {
  if (m_pTrans == nullptr) return false;
  m_bRedirectingOld = true;
  if (!NeedsOld(m_pTrans->GetKind())) return true;
  CD3DDevice* device = GetDevice();
  if (device == nullptr || !_SaveRenderTarget(device)) return false;
  return _RenderToTexture(device, m_pOldTexture);
}

bool CTransiter3DInner2::EndRenderOld() {
  m_bRedirectingOld = false;
  if (m_pTrans == nullptr) return false;
  // Kind 3 goes on drawing into the old picture until the new one begins.
  if (m_pTrans->GetKind() != kTrans3DKindOld) return true;
  CD3DDevice* device = GetDevice();
  return device != nullptr && _RestoreRenderTarget(device);
}

// The new picture of a kind-old transition can go into its own texture and
// be copied back exactly: the texture has the screen's format, and the
// screen is the whole back buffer with a viewport over all of it (as the
// runner's textures are drawn).
bool CTransiter3DInner2::_KeepsNew() const {
  if (m_pTrans == nullptr || m_pTrans->GetKind() != kTrans3DKindOld || !m_pTrans->KeepsNewPicture() ||
      m_pNewTexture == nullptr)
    return false;
  CD3DDevice* device = const_cast<CTransiter3DInner2*>(this)->GetDevice();
  if (device == nullptr || m_pNewTexture->GetFormat() != device->GetBackBufferFormat()) return false;
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  const SIZE size = m_pNewTexture->GetSize();
  if (size.cx != width || size.cy != height) return false;
  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  const SIZE targetSize = target.GetSize();
  const CD3DViewport current = device->GetViewport();
  const D3DVIEWPORT8& viewport = current.Get();
  return targetSize.cx == width && targetSize.cy == height && viewport.X == 0 && viewport.Y == 0 &&
         viewport.Width == static_cast<DWORD>(width) && viewport.Height == static_cast<DWORD>(height);
}

// Needs the screen to be the current target again, which is why EndRenderNew restores first;
// before that, the texture itself would be the destination.
bool CTransiter3DInner2::_CopyNewToTarget(CD3DDevice* device) {
  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  const SIZE size = m_pNewTexture->GetSize();
  return CopyD3DTextureRectToSurface(&target, m_pNewTexture, 0, 0, 0, 0, size.cx, size.cy);
}

// Kind old may divert the new picture into the spare texture, otherwise kinds none and old draw it
// on the screen; kinds new and both draw it into their own texture. m_bNewKept is reset first
// because it tells EndRenderNew what happened in this frame.
bool CTransiter3DInner2::BeginRenderNew() {
  m_bNewKept = false;
  if (m_pTrans == nullptr) return true;
  m_bRedirectingNew = true;
  const int imageKind = m_pTrans->GetKind();
  CD3DDevice* device = GetDevice();
  if (imageKind == kTrans3DKindOld && _KeepsNew() && device != nullptr) {
    if (!_SaveRenderTarget(device)) return false;
    m_bNewKept = _RenderToTexture(device, m_pNewTexture);
    if (!m_bNewKept) _RestoreRenderTarget(device);  // drawn on the screen as usual
    return true;
  }
  if (!NeedsNew(imageKind)) return true;
  if (device == nullptr) return false;
  // Kind 3 keeps the target saved when the old picture began.
  if (imageKind == kTrans3DKindNew && !_SaveRenderTarget(device)) return false;
  return _RenderToTexture(device, m_pNewTexture);
}

bool CTransiter3DInner2::EndRenderNew() {
  m_bRedirectingNew = false;
  if (m_pTrans == nullptr) return true;
  if (!NeedsNew(m_pTrans->GetKind()) && !m_bNewKept) return true;
  CD3DDevice* device = GetDevice();
  // After a failed restore the copy is skipped, because the current target may not be the screen.
  if (device == nullptr || !_RestoreRenderTarget(device)) {
    m_bNewKept = false;
    return false;
  }
  // The screen gets the new picture, as if it had been drawn there.
  if (m_bNewKept && !_CopyNewToTarget(device)) {
    // When the direct copy is refused, the picture is drawn as an ordinary image; the wrapper
    // leaves the texture with the runner.
    CTextureSingleInD3DWrapperNonOwner newImage(m_pNewTexture);
    newImage.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  }
  m_bNewKept = false;
  return true;
}

// The wrappers live for this call only and do not own the pool textures, so an effect must not
// keep the image pointers afterwards.
bool CTransiter3DInner2::Draw(int level) {
  if (m_pTrans == nullptr) return true;
  CTextureSingleInD3DWrapperNonOwner oldImage(m_pOldTexture);
  CTextureSingleInD3DWrapperNonOwner newImage(m_pNewTexture);
  oldImage.SetColorKey(0xFF00FF00u);
  newImage.SetColorKey(0xFF00FF00u);
  return DrawByKind(m_pTrans, GetDevice(), &oldImage, &newImage, level);
}

void CTransiter3DInner2::Release() {
  if (m_pTrans == nullptr) return;
  const int kind = m_Kind;
  ReleaseTrans();
  m_RestoreKind = kind;
  m_bRestorePending = true;
}

void CTransiter3DInner2::Restore() {
  if (m_bRestorePending) Create(m_RestoreKind);
}

void CTransiter3DInner2::Discard() { ReleaseTrans(); }

// ---- CTransiter3D ----------------------------------------------------------------

bool CTransiter3D::CanRenderToTexture(DWORD maxTextureWidth, DWORD maxTextureHeight, int backBufferWidth,
                                      int backBufferHeight) {
  // A device reporting 4096 counts as 2048. An 800x600 back buffer needs 1024x1024 and passes on a
  // device limited to 1024; 1280x960 needs 2048x1024 and does not.
  const DWORD width = std::min(maxTextureWidth, kTextureLimit);
  const DWORD height = std::min(maxTextureHeight, kTextureLimit);
  if (width < kRenderTextureMinimum || height < kRenderTextureMinimum) return false;
  // A back buffer whose texture would exceed the limit could never be
  // captured, and every transition would be a cut: copy it in tiles instead.
  return PowerOfTwoAtLeast(backBufferWidth) <= width && PowerOfTwoAtLeast(backBufferHeight) <= height;
}

CTransiter3D::CTransiter3D() { _Rebuild(_ChooseWay()); }

CTransiter3D::~CTransiter3D() { delete m_pInner; }

// The way the device and the back buffer call for now; none without the
// window's Direct3D object.
CTransiter3D::Way CTransiter3D::_ChooseWay() {
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance()->GetDirect3D8(CAppManager::GetHWnd());
  CD3DDeviceCaps* caps = d3d != nullptr ? d3d->GetDeviceCaps() : nullptr;
  if (caps == nullptr) return Way::kNone;
  int width = 0, height = 0;
  // Without a device the size stays 0x0, which needs a 1x1 texture, so the texture limits alone
  // decide.
  if (CD3DDevice* device = d3d->GetDevice()) device->GetBackBufferSize(&width, &height);
  return CanRenderToTexture(caps->GetMaxTextureWidth(), caps->GetMaxTextureHeight(), width, height)
             ? Way::kRenderToTexture
             : Way::kCopyBackBuffer;
}

// Deleting the inner runner also ends its transition. The new one starts without a factory, so the
// remembered one is handed on.
void CTransiter3D::_Rebuild(Way way) {
  delete m_pInner;
  m_pInner = nullptr;
  if (way == Way::kRenderToTexture) m_pInner = new CTransiter3DInner2();
  if (way == Way::kCopyBackBuffer) m_pInner = new CTransiter3DInner1();
  if (m_pInner != nullptr) m_pInner->SetFactory(m_pFactory);
  m_Way = way;
}

void CTransiter3D::SetFactory(ITrans3DFactory* factory) {
  m_pFactory = factory;
  if (m_pInner != nullptr) m_pInner->SetFactory(factory);
}

bool CTransiter3D::Create(int kind) {
  if (m_pInner == nullptr) return false;
  // The window may have changed size since the runner was built: the new
  // back buffer may call for the other way.
  const Way way = _ChooseWay();
  // On a device limited to 1024, a window going from 1024x768 to 1280x960 switches from textures
  // to copying. When no way can be determined, the present runner stays.
  if (way != Way::kNone && way != m_Way) _Rebuild(way);
  return m_pInner->Create(kind);
}

void CTransiter3D::ReleaseTrans() {
  if (m_pInner != nullptr) m_pInner->ReleaseTrans();
}
// Without an inner runner each of these calls gives false, Draw included, whereas Draw on an idle
// inner runner gives true.
bool CTransiter3D::IsCreated() { return m_pInner != nullptr && m_pInner->IsCreated(); }
bool CTransiter3D::BeginRenderOld() { return m_pInner != nullptr && m_pInner->BeginRenderOld(); }
bool CTransiter3D::EndRenderOld() { return m_pInner != nullptr && m_pInner->EndRenderOld(); }
bool CTransiter3D::BeginRenderNew() { return m_pInner != nullptr && m_pInner->BeginRenderNew(); }
bool CTransiter3D::EndRenderNew() { return m_pInner != nullptr && m_pInner->EndRenderNew(); }
bool CTransiter3D::Draw(int level) { return m_pInner != nullptr && m_pInner->Draw(level); }

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
