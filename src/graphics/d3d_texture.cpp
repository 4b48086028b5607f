/*
 * Makes, fills, copies, releases and rebuilds a one-level Direct3D texture. Pictures and CPU
 * surfaces come in through a scratch surface and a device copy to level 0, which also serves
 * textures that cannot be locked. The lock is taken as kChange where the texture is made or
 * released, as kUse where it is only worked on. Release empties the creation record too, so the
 * saving methods build a record before it and store it after. ReleaseForReset pairs with
 * RestoreAfterReset, SaveAndRelease with RecreateSaved; both pairs rebuild through _Recreate.
 */
#include "graphics/d3d_texture.h"

#include <algorithm>
#include <memory>

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "graphics/device_caps.h"
#include "pixel/blend_blit.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Holds even where the device allows more: Create takes the smaller of this and the device's
// limit.
constexpr int kMaxTextureSide = 2048;

bool IsDepthFormat(int format) {
  switch (format) {
    case 70: case 71: case 73: case 75: case 77: case 79: case 80: return true;
    default: return false;
  }
}

// Smallest power of two not below side: 640 gives 1024, 512 stays 512. Even the largest int ends
// the loop, at 2147483648, which still fits a UINT.
UINT RoundUpPow2(int side) {
  UINT v = 1;
  while (v < static_cast<UINT>(side)) v <<= 1;
  return v;
}

}  // namespace

CD3DTexture::CD3DTexture() = default;

CD3DTexture::~CD3DTexture() { CD3DTexture::Release(); }

// Retries by calling itself with one argument changed: the format to A4R4G4B4, or the default pool
// to the managed one. Neither new value leads to the same retry again, so the recursion ends.
bool CD3DTexture::Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
  // Held across Release and the retries, which take it again on the same thread, so the lock has
  // to be re-entrant.
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  Release();
  CD3DDevice* device = GetDevice();
  if (device == nullptr || width < 1 || height < 1) return false;
  // Keeps the format as the caller gave it. The managed-pool retry must pass the pseudo-format on,
  // or the new texture would not count as one in display format.
  const D3DFORMAT requested = format;
  bool display = false;
  if (format == kD3DFormatDisplay) {
    format = device->GetBackBufferFormat();
    display = true;
  }
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  if (caps == nullptr || !caps->IsTextureFormat(format, renderTarget, IsDepthFormat(format))) {
    // Tests the caller's format, not the resolved one, so a refused display request fails here
    // instead of falling back to A4R4G4B4.
    switch (requested) {
      case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5:
        return Create(width, height, D3DFMT_A4R4G4B4, pool, renderTarget);
      default:
        DebugTrace("CD3DTexture::Create() 対応しないテクスチャフォーマット[%d]", static_cast<int>(requested));
        return false;
    }
  }
  // A request of 640 x 480 becomes 1024 x 512, and 1024 x 1024 on a device that takes only
  // squares.
  UINT w = RoundUpPow2(width), h = RoundUpPow2(height);
  if (caps->IsSquareOnly()) w = h = std::max(w, h);
  const int maxW = static_cast<int>(std::min<DWORD>(caps->GetMaxTextureWidth(), kMaxTextureSide));
  const int maxH = static_cast<int>(std::min<DWORD>(caps->GetMaxTextureHeight(), kMaxTextureSide));
  // Compared in 64 bits because a rounded side can be 2147483648, which would turn negative as an
  // int and pass the check.
  if (static_cast<long long>(w) > maxW || static_cast<long long>(h) > maxH) {
    DebugTrace("CD3DTexture::Create() テクスチャサイズオーバー [作成サイズ:%d,%d][最大サイズ:%d,%d]", width, height,
               maxW, maxH);
    return false;
  }
  IDirect3DTexture8* texture =
      device->CreateTexture(static_cast<int>(w), static_cast<int>(h), format, pool, renderTarget);
  if (texture == nullptr) {
    Release();
    if (pool == D3DPOOL_DEFAULT) return Create(width, height, requested, D3DPOOL_MANAGED, renderTarget);
    return false;
  }
  // Stored before GetDesc, which answers zeros while there is no texture. Format, pool and sides
  // are then read back from the texture made, while m_Width and m_Height keep the requested size.
  m_pTexture = texture;
  m_bDisplayFormat = display;
  const D3DSURFACE_DESC desc = GetDesc();
  m_Format = desc.Format;
  m_Pool = desc.Pool;
  m_TextureWidth = desc.Width;
  m_TextureHeight = desc.Height;
  m_Width = width;
  m_Height = height;
  m_bRenderTarget = renderTarget;
  m_bColorKey = false;
  m_bRegistered = IsManaged();
  if (m_bRegistered) CRestore3DResourceManager::GetInstance()->Register(&m_RestoreLink);
  // Counted at four bytes a texel whatever the format: 1024 x 512 adds 2097152. Release takes off
  // the same product, so the two must change together.
  caps->AddUsedTextureMemory(static_cast<long long>(m_TextureWidth) * m_TextureHeight * 4);
  return true;
}

// Decodes the picture into a scratch surface, makes the texture and copies the pixels over. A
// failure at any step leaves the texture empty.
bool CD3DTexture::CreateFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  Release();
  if (GetDevice() == nullptr || image == nullptr || !image->IsLoaded()) return false;
  const SIZE size = image->GetSize();
  CD3DSurface scratch;
  scratch.SetColorKey(m_ColorKey);
  // The scratch surface comes first, so a picture that cannot be converted costs no texture.
  const bool ok = scratch.CreateFromImage(image, format, colorKey) &&
                  Create(size.cx, size.cy, format, pool, false) &&
                  CopyFromD3DSurface(&scratch, 0, 0, 0, 0, size.cx, size.cy);
  if (!ok) {
    Release();
    return false;
  }
  // Set only now, because the Release inside Create clears them. With a file name kept, _Recreate
  // loads the picture from the file again.
  m_FileName = image->GetFileName();
  m_Width = size.cx;
  m_Height = size.cy;
  m_bColorKey = colorKey;
  return true;
}

bool CD3DTexture::CreateAlphaFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  Release();
  if (GetDevice() == nullptr || image == nullptr || !image->IsLoaded()) return false;
  const SIZE size = image->GetSize();
  CD3DSurface scratch;
  const bool ok = scratch.CreateAlphaFromImage(image, format) && Create(size.cx, size.cy, format, pool, false) &&
                  CopyFromD3DSurface(&scratch, 0, 0, 0, 0, size.cx, size.cy);
  if (!ok) {
    Release();
    return false;
  }
  m_FileName = image->GetFileName();
  m_Width = size.cx;
  m_Height = size.cy;
  // Makes _Recreate choose CreateAlphaFromFile, so that the blue channel is again read as alpha.
  m_bAlphaImage = true;
  return true;
}

// The file is read before the locks, so that a loader thread's reading
// does not hold up the device.
bool CD3DTexture::CreateFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  CImageFile image;
  const bool loaded = GetDevice() != nullptr && image.Load(path);
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // The old texture goes even when loading failed, but not before the reading is over.
  Release();
  if (!loaded) return false;
  const bool ok = CreateFromImage(&image, format, pool, colorKey);
  if (!ok) Release();
  return ok;
}

// Keeps the order of CreateFromFile: read first, then lock, release and build.
bool CD3DTexture::CreateAlphaFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool) {
  CImageFile image;
  const bool loaded = GetDevice() != nullptr && image.Load(path);
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  Release();
  if (!loaded) return false;
  const bool ok = CreateAlphaFromImage(&image, format, pool);
  if (!ok) Release();
  return ok;
}

// Goes through a scratch surface in the texture's own format, so the last step is a plain device
// copy whatever the source's type.
bool CD3DTexture::CopyFromSurface(ISurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (source == nullptr || !IsCreated() || !source->IsCreated()) return false;
  CD3DSurface scratch;
  if (!scratch.Create(width, height, m_Format)) return false;
  // Right and bottom are exclusive: from (10, 20), a 30 x 40 copy reads {10, 20, 40, 60}.
  const RECT rect{sx, sy, sx + width, sy + height};
  if (!CopySurfaceRect(source, &scratch, 0, 0, rect)) return false;
  return CopyFromD3DSurface(&scratch, dx, dy, 0, 0, width, height);
}

bool CD3DTexture::CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (source == nullptr || !IsCreated() || !source->IsCreated()) return false;
  OpenSurface();
  const bool ok = CopyD3DSurfaceRect(&m_Surface, source, dx, dy, sx, sy, width, height);
  CloseSurface();
  return ok;
}

// Both textures need their surface objects open, since the device copy works on surfaces and not
// on textures.
bool CD3DTexture::CopyFromD3DTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (source == nullptr || !IsCreated() || !source->IsCreated()) return false;
  OpenSurface();
  source->OpenSurface();
  const bool ok = CopyD3DSurfaceRect(&m_Surface, source->GetSurfaceObject(), dx, dy, sx, sy, width, height);
  source->CloseSurface();
  CloseSurface();
  return ok;
}

// Can be called on an empty texture, as each creation does first. The steps that need the Direct3D
// object come before the pointer is cleared.
void CD3DTexture::Release() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  CRestore3DResourceManager::GetInstance()->Unregister(&m_RestoreLink);
  // Unlock and CloseSurface do nothing once IsCreated is false, so they cannot move below the
  // reset of m_pTexture. CloseSurface gives back the reference held on level 0.
  Unlock();
  CloseSurface();
  CD3DDevice* device = GetDevice();
  if (device != nullptr) {
    // Takes the texture off each stage that still shows it, so the device is not left with a
    // pointer to an object about to go.
    for (DWORD stage = 0; stage < CD3DDevice::kStages; ++stage)
      if (device->GetTexture(stage) == this) device->SetTexture(nullptr, stage);
    device->ForgetTexture(this);  // a lost device could not be told
  }
  if (m_pTexture != nullptr) {
    // Needs the sides, so it runs before they are set to zero.
    if (CD3DDeviceCaps* caps = GetDeviceCaps())
      caps->AddUsedTextureMemory(-static_cast<long long>(m_TextureWidth) * m_TextureHeight * 4);
    m_pTexture->Release();
  }
  m_pTexture = nullptr;
  m_Format = D3DFMT_UNKNOWN;
  m_Pool = D3DPOOL_DEFAULT;
  m_Width = m_Height = 0;
  m_TextureWidth = m_TextureHeight = 0;
  m_LockedPitch = 0;
  m_pLockedBits = nullptr;
  m_bAlphaImage = m_bRenderTarget = m_bLocked = m_bColorKey = m_bSurfaceOpen = m_bDisplayFormat = false;
  m_FileName.clear();
  // Forgets any saved record too; a caller that wants one kept has to assign it after this call.
  m_Record = TextureCreationRecord{};
}

// Locks the whole of level 0. Locks do not nest: a second call fails and leaves the first one in
// force.
bool CD3DTexture::Lock() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (!IsCreated() || IsLocked()) return false;
  D3DLOCKED_RECT locked{};
  const HRESULT hr = m_pTexture->LockRect(0, &locked, nullptr, 0);
  if (FAILED(hr)) {
    DebugTrace("CD3DTexture::Lock() LockRect()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
    return false;
  }
  m_LockedPitch = locked.Pitch;
  m_pLockedBits = locked.pBits;
  m_bLocked = true;
  return true;
}

void CD3DTexture::Unlock() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (!IsCreated() || !IsLocked()) return;
  const HRESULT hr = m_pTexture->UnlockRect(0);
  if (FAILED(hr)) DebugTrace("CD3DTexture::Unlock() UnlockRect()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
  // Cleared even when UnlockRect failed, so GetBits hands out no stale pointer.
  m_bLocked = false;
  m_LockedPitch = 0;
  m_pLockedBits = nullptr;
}

IDirect3DSurface8* CD3DTexture::GetSurface() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (!IsCreated()) return nullptr;
  IDirect3DSurface8* surface = nullptr;
  const HRESULT hr = m_pTexture->GetSurfaceLevel(0, &surface);
  if (FAILED(hr)) {
    DebugTrace("CD3DTexture::GetSurface() GetSurfaceLevel()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
    return nullptr;
  }
  return surface;
}

D3DSURFACE_DESC CD3DTexture::GetDesc() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  D3DSURFACE_DESC desc{};
  if (!IsCreated()) return desc;
  const HRESULT hr = m_pTexture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) {
    // Discards whatever a failed call may have written, so the caller sees all zeros.
    desc = D3DSURFACE_DESC{};
    DebugTrace("CD3DTexture::GetDesc() GetLevelDesc()に失敗[APIReturnValue:%s]", FormatD3DError(hr).c_str());
  }
  return desc;
}

bool CD3DTexture::OpenSurface() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (!IsCreated() || m_bSurfaceOpen) return false;
  // GetSurface returns a counted reference, and Attach takes it over; CloseSurface drops it
  // through m_Surface.Release.
  if (m_Surface.Attach(GetSurface())) {
    m_bSurfaceOpen = true;
    return true;
  }
  CloseSurface();
  return false;
}

bool CD3DTexture::CloseSurface() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (!IsCreated() || !m_bSurfaceOpen) return false;
  m_Surface.Release();
  m_bSurfaceOpen = false;
  return true;
}

// The default pool cannot use the locking path of ISurface, so it is filled with zero through
// FillRect.
bool CD3DTexture::Clear() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (m_Pool != D3DPOOL_DEFAULT) return ISurface::Clear();
  return Fill(0);
}

bool CD3DTexture::Fill(DWORD color) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  // Spans the real texture and not just the requested size: for 640 x 480 that is 1024 x 512,
  // padding included.
  const RECT all{0, 0, static_cast<LONG>(m_TextureWidth), static_cast<LONG>(m_TextureHeight)};
  return FillRect(color, all);
}

// In the default pool the colour is painted on a scratch surface and copied over: {10, 20, 50, 60}
// makes a 40 x 40 scratch placed at (10, 20). Release sets the pool to default, so an empty
// texture also comes this way and is refused by IsCreated.
bool CD3DTexture::FillRect(DWORD color, const RECT& rect) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kUse);
  if (m_Pool != D3DPOOL_DEFAULT) return ISurface::FillRect(color, rect);
  if (!IsCreated()) return false;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  CD3DSurface scratch;
  if (!scratch.Create(w, h, m_Format)) return false;
  if (!scratch.ISurface::FillRect(color, RECT{0, 0, w, h})) return false;
  return CopyFromD3DSurface(&scratch, rect.left, rect.top, 0, 0, w, h);
}

// Rebuilds only from a record left by ReleaseForReset; ask IsCreated for the outcome.
bool CD3DTexture::Recreate() {
  RestoreAfterReset();
  return true;
}

// Reads the live fields, so it must run before Release. The size saved is the requested one, which
// Create rounds up afresh.
TextureCreationRecord CD3DTexture::_BuildRecord(bool resetSaved, bool explicitlySaved) const {
  TextureCreationRecord r;
  r.resetSaved = resetSaved;
  r.explicitlySaved = explicitlySaved;
  r.width = m_Width;
  r.height = m_Height;
  // Saved as the pseudo-format, so that the rebuilt texture follows the back buffer's format of
  // that moment.
  r.format = m_bDisplayFormat ? static_cast<int>(kD3DFormatDisplay) : static_cast<int>(m_Format);
  r.pool = static_cast<int>(m_Pool);
  r.renderTarget = m_bRenderTarget;
  r.registered = m_bRegistered;
  r.colorKey = m_bColorKey;
  r.fileName = m_FileName;
  r.alphaImage = m_bAlphaImage;
  return r;
}

void CD3DTexture::_Recreate(const TextureCreationRecord& record) {
  // The argument is m_Record itself, which Release clears; without this copy the rebuild would see
  // an empty record.
  const TextureCreationRecord r = record;
  Release();
  const auto format = static_cast<D3DFORMAT>(r.format);
  const auto pool = static_cast<D3DPOOL>(r.pool);
  // Without a file name only the size, format, pool and render-target use return; the former
  // pixels do not.
  if (r.fileName.empty())
    Create(r.width, r.height, format, pool, r.renderTarget);
  else if (r.alphaImage)
    CreateAlphaFromFile(r.fileName, format, pool);
  else
    CreateFromFile(r.fileName, format, pool, r.colorKey);
}

void CD3DTexture::ReleaseForReset() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // The fields are already empty here, and a record built from them would replace the one
  // RecreateSaved needs.
  if (!IsCreated() && m_Record.explicitlySaved) return;
  const TextureCreationRecord record = _BuildRecord(true, false);
  Release();
  m_Record = record;
}

void CD3DTexture::RestoreAfterReset() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // A texture put away by SaveAndRelease stays released through a reset.
  if (m_Record.resetSaved && !m_Record.explicitlySaved) _Recreate(m_Record);
}

void CD3DTexture::Discard() { Release(); }

void CD3DTexture::SaveAndRelease() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  if (!IsCreated()) return;
  const TextureCreationRecord record = _BuildRecord(false, true);
  Release();
  m_Record = record;
}

void CD3DTexture::RecreateSaved() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  if (m_Record.explicitlySaved) _Recreate(m_Record);
}

// Device copy to a scratch surface in the texture's format, then a CPU blend of that scratch at
// (dx, dy).
bool CopyTextureRectToSurface(CD3DTexture* texture, ISurface* dest, int dx, int dy, int sx, int sy, int width,
                              int height) {
  if (texture == nullptr || dest == nullptr || !dest->IsCreated() || !texture->IsCreated()) return false;
  CDeviceResourceLock lock(texture->GetLock(), CDeviceResourceLock::Kind::kUse);
  CD3DSurface scratch;
  if (!scratch.Create(width, height, texture->GetFormat())) return false;
  if (!CopyD3DTextureRectToSurface(&scratch, texture, 0, 0, sx, sy, width, height)) return false;
  return BlendSurface(&scratch, dest, 255, dx, dy);
}

}  // namespace VeskGameSDK4th::Base::Graphics
