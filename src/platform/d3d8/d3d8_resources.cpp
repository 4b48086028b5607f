// Surfaces, textures and vertex buffers of the software device.
#include <cstring>
#include <new>

#include "platform/d3d8/d3d8_device.h"
#include "platform/d3d8/d3d8_pixel_format.h"

namespace platform {

// The pitch rounds each row up to a multiple of four bytes: 3 pixels of 2 bytes give (6 + 3) & ~3
// = 8. The size limit keeps that arithmetic within int. A format of unknown size, an empty size or
// failed memory returns false before format, size, pitch or bits change.
bool PixelStore::Allocate(D3DFORMAT f, UINT w, UINT h) {
  int bpp = D3DFormatBytes(f);
  if (bpp == 0 || w == 0 || h == 0 || w > 16384 || h > 16384) return false;
  // Rows start on 4-byte boundaries, as the locked pitch of the device's formats.
  int p = (static_cast<int>(w) * bpp + 3) & ~3;
  // New pixels read as zero; the memory comes so (no fill of our own).
  if (!data.Assign(static_cast<std::size_t>(p) * h)) return false;
  format = f;
  width = w;
  height = h;
  pitch = p;
  bits = data.data();
  return true;
}

// Own memory is cleared in one go, padding included. Lent memory is cleared row by row and only
// for the pixels' width, since the bytes between a row's end and the next row belong to the
// lender.
void PixelStore::Zero() {
  if (!Lent()) {
    std::memset(data.data(), 0, data.size());
    return;
  }
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(D3DFormatBytes(format));
  for (UINT y = 0; y < height; ++y) std::memset(Row(y), 0, row);
}

// From here bits points into the caller's memory, which must hold height rows of the present width
// and format at memory_pitch and stay valid until TakeBack. The old pixels are dropped, not copied
// across, and nothing here frees the lent memory.
void PixelStore::Lend(BYTE* memory, int memory_pitch) {
  bits = memory;
  pitch = memory_pitch;
  data.Reset();
}

// Copies the lent pixels into fresh memory of the store's own, with the pitch worked out as in
// Allocate. The lent memory must still be readable. If the allocation fails the store stays lent,
// unchanged.
bool PixelStore::TakeBack() {
  if (!Lent()) return true;
  const int own = (static_cast<int>(width) * D3DFormatBytes(format) + 3) & ~3;
  ZeroedBytes mine;
  if (!mine.Assign(static_cast<std::size_t>(own) * height)) return false;
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(D3DFormatBytes(format));
  for (UINT y = 0; y < height; ++y) std::memcpy(mine.data() + static_cast<std::size_t>(own) * y, Row(y), row);
  // Only now may bits and pitch change: Row(y) in the copy above still had to find the lent rows.
  data.swap(mine);
  bits = data.data();
  pitch = own;
  return true;
}

namespace {

// The device pointer is read and its reference taken under one hold of the mutex. With no device
// left the caller gets null and D3DERR_INVALIDCALL. On success the caller owns one reference.
HRESULT DeviceOf(const std::shared_ptr<DeviceShared>& shared, IDirect3DDevice8** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared->mutex);
  *device = shared->device;
  if (*device == nullptr) return D3DERR_INVALIDCALL;
  (*device)->AddRef();
  return D3D_OK;
}

// Right and bottom are exclusive, so they may equal w and h, while an empty or reversed rectangle
// is refused. The signs are tested first, so LockRect can turn top into an unsigned row number.
bool RectInside(const RECT& r, UINT w, UINT h) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= static_cast<LONG>(w) &&
         r.bottom <= static_cast<LONG>(h);
}

}  // namespace

// ---- Surface8 ---------------------------------------------------------------

Surface8::Surface8(std::shared_ptr<DeviceShared> shared, Kind kind, DWORD usage, D3DPOOL pool, Texture8* container)
    : shared_(std::move(shared)), kind_(kind), usage_(usage), pool_(pool), container_(container) {}

// A texture's level has no life of its own: its references count on the texture, so holding a
// level keeps the whole texture alive. refs_ serves only surfaces without a container.
ULONG Surface8::AddRef() {
  if (container_ != nullptr) return container_->AddRef();
  return ++refs_;
}

ULONG Surface8::Release() {
  if (container_ != nullptr) return container_->Release();
  // The count is kept in a local because refs_ is gone once the object is deleted.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT Surface8::GetDevice(IDirect3DDevice8** device) { return DeviceOf(shared_, device); }

HRESULT Surface8::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  desc->Format = store_.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  // Size counts whole rows with their padding, so it follows the pitch of lent memory too.
  desc->Size = static_cast<UINT>(static_cast<std::size_t>(store_.pitch) * store_.height);
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = store_.width;
  desc->Height = store_.height;
  return D3D_OK;
}

HRESULT Surface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD /*flags*/) {
  if (HRESULT hr = D3DInjectedFailure("LockRect")) return hr;
  if (locked == nullptr) return D3DERR_INVALIDCALL;
  // Textures in the default pool live in video memory: the CPU cannot reach them.
  if (kind_ == Kind::kTextureLevel && pool_ == D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // Draws still waiting must run before the CPU sees or changes the pixels. This may take the
  // device mutex, so it is done before lock_mutex_ is taken and the two are not held together
  // here.
  FlushPendingDraws();
  std::lock_guard<std::mutex> lock(lock_mutex_);
  // One lock at a time for the whole surface, even if two rectangles would not overlap.
  if (locked_) return D3DERR_INVALIDCALL;
  RECT r{0, 0, static_cast<LONG>(store_.width), static_cast<LONG>(store_.height)};
  if (rect != nullptr) {
    if (!RectInside(*rect, store_.width, store_.height)) return D3DERR_INVALIDCALL;
    r = *rect;
  }
  locked->Pitch = store_.pitch;
  // For a rectangle at left 10, top 2 of a 4-byte format this is the start of row 2 plus 40 bytes.
  // The pitch stays that of the whole surface.
  locked->pBits = store_.Row(static_cast<UINT>(r.top)) + r.left * D3DFormatBytes(store_.format);
  locked_ = true;
  // While open_ is set the caller can write through the pointer without the version changing, so
  // KnownOpaque and KnownTranslucent answer false until UnlockRect.
  open_.store(true, std::memory_order_release);
  Touch();
  return D3D_OK;
}

HRESULT Surface8::UnlockRect() {
  if (HRESULT hr = D3DInjectedFailure("UnlockRect")) return hr;
  std::lock_guard<std::mutex> lock(lock_mutex_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // The new version comes before open_ is cleared: a thread that sees the surface closed then also
  // sees the version that covers the writes just made.
  Touch();
  open_.store(false, std::memory_order_release);
  return D3D_OK;
}

// Takes a new version and widens the changed rows to include top up to, not including, bottom.
// changed_ packs the first row in its high 32 bits and the end row in its low 32, so both move in
// one atomic step: 2..5 joined with 8..10 becomes 2..10. An empty range still takes a new version.
void Surface8::TouchRows(int top, int bottom) {
  version_.store(NextSurfaceVersion(), std::memory_order_release);
  const std::uint64_t t = static_cast<std::uint64_t>(std::max(top, 0));
  const std::uint64_t b = static_cast<std::uint64_t>(std::max(bottom, 0));
  if (t >= b) return;
  std::uint64_t now = changed_.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint64_t want = std::min(now >> 32, t) << 32 | std::max(now & 0xFFFFFFFFu, b);
    // A failed exchange reloads now, and the union is worked out again from it, so rows added by
    // another thread are kept.
    if (want == now || changed_.compare_exchange_weak(now, want, std::memory_order_acq_rel)) return;
  }
}

void Surface8::TakeChangedRows(int* top, int* bottom) {
  // The reset value has the greatest top and bottom 0, so the next TouchRows takes over its own
  // range whole. Read back unchanged it clamps to top = bottom = height, an empty range.
  const std::uint64_t was = changed_.exchange(0xFFFFFFFFull << 32, std::memory_order_acq_rel);
  const std::uint64_t h = store_.height;
  const std::uint64_t t = std::min(was >> 32, h), b = std::min(was & 0xFFFFFFFFu, h);
  *top = static_cast<int>(t);
  *bottom = static_cast<int>(std::max(t, b));
}

// Answers whether every alpha is 255, scanning the pixels at most once a version. False may also
// mean not known yet.
bool Surface8::KnownOpaque() {
  if (store_.format != D3DFMT_A8R8G8B8 || IsRenderTarget() || open_.load(std::memory_order_acquire)) return false;
  const std::uint64_t version = version_.load(std::memory_order_acquire);
  if (version == opaque_read_) return opaque_;
  // The first question about a version only notes it; the second one scans. A picture rewritten
  // between questions is thus never scanned.
  if (version != opaque_asked_) {
    opaque_asked_ = version;
    return false;
  }
  std::uint32_t all = 0xFF000000u;
  // The scan ends after the first row holding an alpha below 255. Byte 3 of each pixel is its
  // alpha.
  for (UINT y = 0; y < store_.height && (all >> 24) == 255; ++y) {
    const BYTE* row = store_.Row(y);
    for (UINT x = 0; x < store_.width; ++x) all &= static_cast<std::uint32_t>(row[x * 4 + 3]) << 24;
  }
  opaque_read_ = version;
  opaque_ = (all >> 24) == 255;
  return opaque_;
}

// True only if KnownOpaque has scanned this very version and found an alpha below 255. It never
// scans itself, so both answers can be false for the same pixels.
bool Surface8::KnownTranslucent() const {
  return store_.format == D3DFMT_A8R8G8B8 && !IsRenderTarget() && !open_.load(std::memory_order_acquire) &&
         opaque_read_ == version_.load(std::memory_order_acquire) && !opaque_;
}

void Surface8::FlushPendingDraws(bool any_use) {
  // This test needs no mutex, so a surface with nothing waiting costs no lock. With any_use every
  // waiting draw is flushed, otherwise those using this surface.
  if (any_use ? !shared_->pending_draws.load(std::memory_order_acquire) : !HasPendingUse()) return;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  if (shared_->device == nullptr) return;
  if (any_use)
    shared_->device->FlushDraws();
  else
    shared_->device->FlushDrawsUsing(this);
}

// The view borrows the pixels: it goes stale once the store is lent, taken back or allocated anew.
RasterSurface Surface8::AsRaster() {
  RasterSurface r;
  r.bits = store_.bits;
  r.pitch = store_.pitch;
  r.width = static_cast<int>(store_.width);
  r.height = static_cast<int>(store_.height);
  r.format = store_.format;
  return r;
}

// ---- Texture8 ---------------------------------------------------------------

Texture8::Texture8(std::shared_ptr<DeviceShared> shared, DWORD usage, D3DPOOL pool)
    : shared_(std::move(shared)), usage_(usage), pool_(pool) {}

// Builds the chain by halving each side down to 1: 8x2 gives 8x2, 4x1, 2x1 and 1x1, four levels. A
// count of 0 or one too large means the full chain. On failure the levels already made stay until
// the texture is destroyed.
bool Texture8::Allocate(UINT width, UINT height, UINT levels, D3DFORMAT format) {
  UINT max_levels = 1;
  for (UINT w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) ++max_levels;
  if (levels == 0 || levels > max_levels) levels = max_levels;
  UINT w = width, h = height;
  for (UINT i = 0; i < levels; ++i) {
    auto s = std::make_unique<Surface8>(shared_, Surface8::Kind::kTextureLevel, usage_, pool_, this);
    if (!s->store().Allocate(format, w, h)) return false;
    levels_.push_back(std::move(s));
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  if (pool_ == D3DPOOL_DEFAULT) {
    std::lock_guard<DeviceMutex> lock(shared_->mutex);
    // The set holds a plain pointer, which the destructor must take out again.
    shared_->default_textures.insert(this);
  }
  return true;
}

Texture8::~Texture8() {
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  shared_->default_textures.erase(this);
}

ULONG Texture8::AddRef() { return ++refs_; }

ULONG Texture8::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT Texture8::GetDevice(IDirect3DDevice8** device) { return DeviceOf(shared_, device); }

DWORD Texture8::GetLevelCount() { return static_cast<DWORD>(levels_.size()); }

HRESULT Texture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (HRESULT hr = D3DInjectedFailure("GetLevelDesc")) return hr;
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->GetDesc(desc);
}

HRESULT Texture8::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  if (HRESULT hr = D3DInjectedFailure("GetSurfaceLevel")) return hr;
  if (surface == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
  // The reference goes to the texture, where the surface's own Release will give it back.
  AddRef();
  *surface = levels_[level].get();
  return D3D_OK;
}

HRESULT Texture8::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture8::UnlockRect(UINT level) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->UnlockRect();
}

// Each level takes a new version after it is cleared, so results kept from the old pixels no
// longer match.
void Texture8::LoseContents() {
  for (auto& l : levels_) {
    l->store().Zero();
    l->Touch();
  }
}

// ---- VertexBuffer8 ------------------------------------------------------------

VertexBuffer8::VertexBuffer8(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : shared_(std::move(shared)), usage_(usage), fvf_(fvf), pool_(pool), data_(length, 0) {}

ULONG VertexBuffer8::AddRef() { return ++refs_; }

ULONG VertexBuffer8::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT VertexBuffer8::GetDevice(IDirect3DDevice8** device) { return DeviceOf(shared_, device); }

HRESULT VertexBuffer8::Lock(UINT offset, UINT size, BYTE** data, DWORD /*flags*/) {
  if (HRESULT hr = D3DInjectedFailure("IDirect3DVertexBuffer8::Lock")) return hr;
  if (data == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(lock_mutex_);
  if (locked_) return D3DERR_INVALIDCALL;
  // Written as a subtraction because offset + size could wrap: 16 + 0xFFFFFFF8 is 8 in 32 bits and
  // would pass.
  if (offset > data_.size() || size > data_.size() - offset) return D3DERR_INVALIDCALL;
  // Draws finish before they return, so a discarding lock may reuse the memory.
  *data = data_.data() + offset;
  locked_ = true;
  return D3D_OK;
}

HRESULT VertexBuffer8::Unlock() {
  if (HRESULT hr = D3DInjectedFailure("IDirect3DVertexBuffer8::Unlock")) return hr;
  std::lock_guard<std::mutex> lock(lock_mutex_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

HRESULT VertexBuffer8::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  desc->Format = D3DFMT_VERTEXDATA;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = static_cast<UINT>(data_.size());
  desc->FVF = fvf_;
  return D3D_OK;
}

}  // namespace platform
