// The device object: state, resources, targets, scenes and presentation.
// Draw calls turn their vertices into screen space and hand them to the
// rasteriser (d3d8_rasterizer.cpp, its stages in d3d8_raster_*.cpp).
#include "platform/d3d8/d3d8_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <malloc.h>
#include <typeinfo>

#include "platform/d3d8/d3d8_pixel_format.h"
#include "platform/d3d8/window_bridge.h"

namespace platform {
namespace {

// Handles go up in steps of two, which keeps bit 0 set: slot 0 is 0x10001 and slot 3 is 0x10007.
// SetVertexShader uses that bit to tell a program from a vertex format.
constexpr DWORD kVertexShaderHandleBase = 0x10001;  // odd: never a vertex format

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Float render states travel in a DWORD. Copying the bytes keeps the bit pattern, so 1.0f becomes
// 0x3F800000 rather than the integer 1.
DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

// The render and stage states are written under the lock, and read without
// it by the setters, which leave a state that already holds the value at
// once: a draw call sets a dozen states, most of them as the last draw did.
DWORD LoadState(DWORD& state) { return std::atomic_ref<DWORD>(state).load(std::memory_order_relaxed); }
void StoreState(DWORD& state, DWORD value) { std::atomic_ref<DWORD>(state).store(value, std::memory_order_relaxed); }
// Each element is stored atomically, the array as a whole is not: a setter comparing without the
// lock may see some states already new and others still old.
template <std::size_t N>
void StoreStates(std::array<DWORD, N>& states, const std::array<DWORD, N>& values) {
  for (std::size_t i = 0; i < N; ++i) StoreState(states[i], values[i]);
}

// Hands the window's memory back through the device, under its lock; the
// device may be gone by then (its back buffer was taken back as it went).
class BackBufferBorrower final : public FrameBorrower {
 public:
  explicit BackBufferBorrower(std::shared_ptr<DeviceShared> shared) : shared_(std::move(shared)) {}
  // Once the device is gone, the caller's pointer and pitch are left as they were.
  void GiveBack(const void** pixels, int* pitch) override {
    std::lock_guard<DeviceMutex> lock(shared_->mutex);
    if (shared_->device != nullptr) shared_->device->TakeBackBufferBack(pixels, pitch);
  }

 private:
  // Shared ownership keeps the mutex and the device pointer readable for as long as a window holds
  // the borrower, even after the device is destroyed.
  std::shared_ptr<DeviceShared> shared_;
};

}  // namespace

// The exchange both tries to take the mutex and announces a waiter. An old value of 0 means this
// thread now holds it, with the state left at 2, which at worst costs a needless wake later. The
// wait sleeps only while the state is still 2, so a release between the two calls is not missed.
void DeviceMutex::Wait() {
  // Marked as waited for, so that the holder wakes a sleeper as it lets go.
  while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2, std::memory_order_relaxed);
}

// The back buffer takes its size from the width and height arguments, not from params. The device
// is registered last, once its target and default states are in place.
Device8::Device8(Direct3D8* d3d, HWND window, const D3DPRESENT_PARAMETERS& params, UINT width, UINT height)
    : shared_(std::make_shared<DeviceShared>()), d3d_(d3d), window_(window), params_(params) {
  shared_->device = this;
  d3d_->AddRef();
  MakeBackBuffer(width, height, D3DFMT_X8R8G8B8);
  SetDefaultState();
  D3DRegisterDevice(this);
}

// Recorded draws are flushed while the textures and target are still referenced. The inner block
// ends before d3d_ is released, so the lock is dropped first; shared_ lives on for whoever else
// holds it.
Device8::~Device8() {
  D3DUnregisterDevice(this);
  {
    std::lock_guard<DeviceMutex> lock(shared_->mutex);
    FlushDraws();
    // The back buffer may outlive the device (a reference of the game's).
    if (back_buffer_ != nullptr) back_buffer_->store().TakeBack();
    for (auto& t : state_.textures)
      if (t != nullptr) t->Release();
    if (state_.stream != nullptr) state_.stream->Release();
    if (target_ != nullptr) target_->Release();
    if (back_buffer_ != nullptr) back_buffer_->Release();
    // Cleared under the lock: a borrower that gives the frame back later takes the same lock,
    // finds null and does nothing.
    shared_->device = nullptr;
  }
  d3d_->Release();
}

ULONG Device8::AddRef() { return ++refs_; }

ULONG Device8::Release() {
  // The new count is kept in a local because refs_ cannot be read once the object is deleted.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

void Device8::SetLossState(HRESULT state) {
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // "Not reset" can only follow "lost": the request is ignored while the device is working, and
  // also when it is in that state already. Other values are stored as given.
  if (state == D3DERR_DEVICENOTRESET && loss_state_ != D3DERR_DEVICELOST) return;
  loss_state_ = state;
}

// Lent memory is taken back before the old surface is released, because other references may keep
// that surface alive. Afterwards the device holds two references to the new one, through
// back_buffer_ and target_, and the destructor releases both.
void Device8::MakeBackBuffer(UINT width, UINT height, D3DFORMAT format) {
  if (back_buffer_ != nullptr) {
    back_buffer_->store().TakeBack();
    back_buffer_->Release();
  }
  back_buffer_ = new Surface8(shared_, Surface8::Kind::kBackBuffer, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, nullptr);
  // The next whole present then names 0 as its predecessor instead of a serial that belonged to
  // the old buffer.
  last_present_ = 0;
  // When the wanted size cannot be allocated, a 1 by 1 buffer is tried instead; the viewport set
  // below follows the size the store reports.
  if (!back_buffer_->store().Allocate(format, width, height)) back_buffer_->store().Allocate(format, 1, 1);
  SetTargetInternal(back_buffer_);
}

void Device8::SetTargetInternal(Surface8* target) {
  // The new target is referenced before the old one is released, so that setting the current
  // target again cannot drop its last reference on the way.
  target->AddRef();
  if (target_ != nullptr) target_->Release();
  target_ = target;
  // Changing the target resets the viewport to the whole of it with depth 0 to 1, so a caller's
  // own viewport has to be set after the target.
  state_.viewport = D3DVIEWPORT8{0, 0, target->store().width, target->store().height, 0.0f, 1.0f};
}

// Unbinds the textures and the vertex stream, then fills in the starting states. The render target
// and the tables of created shaders are left alone, so shader handles made before a Reset can
// still be selected after it.
void Device8::SetDefaultState() {
  for (auto& t : state_.textures) {
    if (t != nullptr) t->Release();
    t = nullptr;
  }
  if (state_.stream != nullptr) state_.stream->Release();
  state_.stream = nullptr;
  state_.stream_stride = 0;
  // The array starts zeroed, so each state not named below becomes 0. It is filled locally and
  // then copied out with atomic stores, as the setters may be comparing without the lock.
  std::array<DWORD, kD3DRenderStateCount> r{};
  r[D3DRS_ZENABLE] = FALSE;
  r[D3DRS_FILLMODE] = D3DFILL_SOLID;
  r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  r[D3DRS_ZWRITEENABLE] = TRUE;
  r[D3DRS_LASTPIXEL] = TRUE;
  r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  r[D3DRS_CULLMODE] = D3DCULL_CCW;
  r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  r[D3DRS_LIGHTING] = TRUE;
  r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  r[D3DRS_FOGEND] = FloatBits(1.0f);
  r[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  r[D3DRS_COLORWRITEENABLE] = 0xF;
  r[D3DRS_BLENDOP] = 1;
  StoreStates(state_.render, r);
  for (DWORD s = 0; s < kD3DMaxTextureStages; ++s) {
    std::array<DWORD, kD3DTextureStageStateCount> st{};
    // Stage 0 alone starts enabled: colour is texture times current, alpha is the texture's. The
    // other stages start disabled, though their arguments are filled in just the same.
    st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    st[D3DTSS_TEXCOORDINDEX] = s;
    st[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    st[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    st[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    st[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    st[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    st[D3DTSS_MAXANISOTROPY] = 1;
    st[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    StoreStates(state_.stage[s], st);
  }
  state_.world = state_.view = state_.projection = Identity();
  state_.material = D3DMATERIAL8{};
  // SetVertexShader compares this value before it takes the lock, hence the atomic store.
  // SetPixelShader locks first, so a plain assignment does for pixel_shader.
  StoreState(state_.vertex_shader, 0);
  state_.pixel_shader = 0;
  std::memset(state_.vs_const, 0, sizeof(state_.vs_const));
  std::memset(state_.ps_const, 0, sizeof(state_.ps_const));
  if (target_ != nullptr)
    state_.viewport = D3DVIEWPORT8{0, 0, target_->store().width, target_->store().height, 0.0f, 1.0f};
  MarkChanged(kChangedAll);
}

HRESULT Device8::TestCooperativeLevel() {
  // An injected failure is returned in place of the call's own work. Methods below with the same
  // guard place it before they change any device state.
  if (HRESULT hr = D3DInjectedFailure("TestCooperativeLevel")) return hr;
  // Read without the lock, so a poll does not wait for a thread that is busy inside the device.
  return loss_state_.load(std::memory_order_acquire);
}

UINT Device8::GetAvailableTextureMem() { return d3d_->profile().texture_memory; }

HRESULT Device8::ResourceManagerDiscardBytes(DWORD bytes) {
  if (HRESULT hr = D3DInjectedFailure("ResourceManagerDiscardBytes")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // The byte count is recorded but does not limit what is freed: outside a scene the storage below
  // goes as a whole, whatever amount was asked for.
  D3DRecord("ResourceManagerDiscardBytes", {bytes});
  // Managed resources live in CPU memory only. What the device keeps to
  // draw repeated frames faster (the last runs' draws and pictures, spare
  // draw records, the batches' set-up memory) grows to fit the busiest
  // scene drawn; it is let go here, and the freed memory handed back to the
  // system, so that it does not stay once such a scene is over. The next
  // frame is drawn in full.
  if (in_scene_) return D3D_OK;
  // Flushing comes before the swaps, which would otherwise throw away draws that are recorded but
  // not yet drawn.
  FlushDraws(false);
  JoinDraws();
  pending_.ReleaseMemory();
  for (LastRun& run : last_runs_) run = LastRun{};
  // Swapping with an empty temporary releases the vector's capacity, which clear() would keep.
  std::vector<RecordedDraw>().swap(kept_);
  std::vector<RecordedDraw>().swap(spare_draws_);
  std::vector<std::unique_ptr<KeptSampling>>().swap(kept_samplings_);
  std::vector<RasterVertex>().swap(draw_vertices_);
  std::vector<std::uint32_t>().swap(draw_indices_);
  std::vector<std::uint32_t>().swap(keep_map_);
  // Asks the C library to return free heap pages to the system; freeing alone may leave them with
  // the process.
  malloc_trim(0);
  return D3D_OK;
}

HRESULT Device8::GetDirect3D(IDirect3D8** d3d) {
  if (d3d == nullptr) return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and has to release it.
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT Device8::GetDeviceCaps(D3DCAPS8* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  d3d_->FillCaps(caps);
  return D3D_OK;
}

HRESULT Device8::GetDisplayMode(D3DDISPLAYMODE* mode) { return d3d_->GetAdapterDisplayMode(0, mode); }

// Checks the requested parameters and fills in what was left open. The structure is written only
// after the last check, so a refused request comes back unchanged.
HRESULT CompletePresentParameters(D3DPRESENT_PARAMETERS* params, HWND defaultWindow, HWND* window) {
  if (params->EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;
  if (params->BackBufferFormat != D3DFMT_UNKNOWN && params->BackBufferFormat != D3DFMT_X8R8G8B8)
    return D3DERR_INVALIDCALL;
  HWND target = params->hDeviceWindow != nullptr ? params->hDeviceWindow : defaultWindow;
  UINT w = params->BackBufferWidth, h = params->BackBufferHeight;
  // Each missing dimension is taken from the window's client area on its own: 800 by 0 in a 1024
  // by 768 client area becomes 800 by 768. A client area without width or height is refused even
  // if just one dimension was missing.
  if (w == 0 || h == 0) {
    int cw = 0, ch = 0;
    if (!BridgeClientSize(target, &cw, &ch) || cw <= 0 || ch <= 0) return D3DERR_INVALIDCALL;
    if (w == 0) w = static_cast<UINT>(cw);
    if (h == 0) h = static_cast<UINT>(ch);
  }
  if (w > 16384 || h > 16384) return D3DERR_OUTOFVIDEOMEMORY;
  params->BackBufferWidth = w;
  params->BackBufferHeight = h;
  params->BackBufferFormat = D3DFMT_X8R8G8B8;
  if (params->BackBufferCount == 0) params->BackBufferCount = 1;
  *window = target;
  return D3D_OK;
}

// A lost device is refused until its state has moved on to "not reset"; a working device may be
// reset as well. Parameters are checked before anything is flushed or replaced, so a failure up to
// that point leaves buffer, states and contents as they were.
HRESULT Device8::Reset(D3DPRESENT_PARAMETERS* params) {
  if (HRESULT hr = D3DInjectedFailure("Reset")) return hr;
  if (params == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  if (loss_state_ == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  HWND window = nullptr;
  if (HRESULT hr = CompletePresentParameters(params, window_, &window); hr != D3D_OK) return hr;
  // Draws recorded so far are finished while the old back buffer and the default-pool textures
  // still have their contents.
  FlushDraws();
  const UINT w = params->BackBufferWidth, h = params->BackBufferHeight;
  params_ = *params;
  window_ = window;
  // Video memory does not survive a reset: default-pool textures (render
  // targets among them) come back empty; managed ones keep their copy.
  for (Texture8* t : shared_->default_textures) t->LoseContents();
  MakeBackBuffer(w, h, D3DFMT_X8R8G8B8);
  SetDefaultState();
  // A scene left open does not survive the reset, so the next BeginScene is accepted.
  in_scene_ = false;
  loss_state_ = D3D_OK;
  D3DRecord("Reset", {w, h});
  return D3D_OK;
}

HRESULT Device8::Present(const RECT* source, const RECT* dest, HWND dest_window, const void* /*dirty_region*/) {
  if (HRESULT hr = D3DInjectedFailure("Present")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // Either kind of loss is reported as D3DERR_DEVICELOST here; TestCooperativeLevel is what tells
  // the two apart.
  if (loss_state_ != D3D_OK) return D3DERR_DEVICELOST;
  // The recorded draws have to be in the buffer before its pixels are handed to the window.
  FlushDraws();
  PixelStore& bb = back_buffer_->store();
  RECT src{0, 0, static_cast<LONG>(bb.width), static_cast<LONG>(bb.height)};
  // The source rectangle is clipped to the back buffer: -10..50 becomes 0..50. When nothing
  // remains, the call succeeds without showing anything.
  if (source != nullptr) {
    src.left = std::max<LONG>(source->left, 0);
    src.top = std::max<LONG>(source->top, 0);
    src.right = std::min<LONG>(source->right, static_cast<LONG>(bb.width));
    src.bottom = std::min<LONG>(source->bottom, static_cast<LONG>(bb.height));
    if (src.right <= src.left || src.bottom <= src.top) return D3D_OK;
  }
  int w = src.right - src.left, h = src.bottom - src.top;
  // A pixel takes four bytes, so a left edge of 10 starts 40 bytes into the row. The window gets
  // this address together with the pitch and steps from row to row itself.
  const BYTE* first = bb.Row(static_cast<UINT>(src.top)) + src.left * 4;
  HWND window = dest_window != nullptr ? dest_window : window_;
  D3DRecord("Present", {static_cast<DWORD>(src.left), static_cast<DWORD>(src.top), static_cast<DWORD>(src.right),
                        static_cast<DWORD>(src.bottom)});
  // A whole frame goes with the rows written since the last one, so the
  // window need not look for them.
  PresentRows rows;
  const bool whole = source == nullptr && dest == nullptr;
  // The serial of each whole present becomes the "previous" of the next, which lets the receiver
  // tell whether the changed rows follow on from the frame it has. A partial present takes no rows
  // and leaves last_present_ alone, so its changes remain for the next whole one.
  if (whole) {
    back_buffer_->TakeChangedRows(&rows.first, &rows.last);
    rows.previous = last_present_;
    rows.serial = last_present_ = NextSurfaceVersion();
  }
  BridgePresent(window, first, w, h, bb.pitch, dest, whole ? &rows : nullptr);
  // The buffer is measured again because giving up lent memory during the present can end in a 1
  // by 1 buffer; without this test the copy would read past it.
  if (D3DHasPresentHook() && bb.width >= static_cast<UINT>(src.right) && bb.height >= static_cast<UINT>(src.bottom)) {
    // Read from the back buffer as it is now: the present may have taken it
    // back from the window's surface (a size change), which the desktop then
    // freed, so `first` may name memory that is gone.
    const BYTE* shown = bb.Row(static_cast<UINT>(src.top)) + src.left * 4;
    // The copy's memory is kept from frame to frame: a fresh frame-sized
    // block each present costs more than the copy.
    D3DPresentedFrame& frame = presented_;
    frame.window = window;
    frame.width = w;
    frame.height = h;
    frame.pixels.resize(static_cast<std::size_t>(w) * h);
    // Rows are copied one at a time since the pitch may be larger than the width, while the
    // frame's pixels are packed without gaps.
    for (int y = 0; y < h; ++y) std::memcpy(&frame.pixels[static_cast<std::size_t>(y) * w], shown + y * bb.pitch, w * 4u);
    frame.has_dest = dest != nullptr;
    frame.dest = dest != nullptr ? *dest : RECT{};
    D3DDeliverPresentedFrame(frame);
  }
  // Lending is tried after whole presents only, when the window has just received the complete
  // picture of the buffer.
  if (whole) BorrowWindowFrame(window);
  return D3D_OK;
}

// Moves the back buffer into memory supplied by the window, so that later drawing goes there
// directly. A buffer already lent, a format other than X8R8G8B8, the switch being off or a refusal
// by the bridge leaves it in the memory it has.
void Device8::BorrowWindowFrame(HWND window) {
  PixelStore& bb = back_buffer_->store();
  if (bb.Lent() || bb.format != D3DFMT_X8R8G8B8 || !D3DLentBackBuffer()) return;
  // Created at the first loan and kept for later ones.
  if (borrower_ == nullptr) borrower_ = std::make_shared<BackBufferBorrower>(shared_);
  void* memory = nullptr;
  int pitch = 0;
  if (!BridgeLendFrame(window, bb.bits, static_cast<int>(bb.width), static_cast<int>(bb.height), borrower_, &memory,
                       &pitch))
    return;
  // The memory holds this frame already: the pixels are the same, and the
  // recorded draws of earlier frames (kept for reuse) name the old memory,
  // so they no longer count as drawn into this one.
  bb.Lend(static_cast<BYTE*>(memory), pitch);
}

// Brings the back buffer's pixels home to the device's own memory. If the caller's pointer lies
// inside the lent block, it is moved to the same pixel in the new one and the pitch is updated; a
// null pointer or one from elsewhere stays as it is, and so does its pitch. BackBufferBorrower
// calls this with the device lock held.
void Device8::TakeBackBufferBack(const void** pixels, int* pitch) {
  PixelStore& bb = back_buffer_->store();
  if (!bb.Lent()) return;
  // Recorded draws write through the lent memory's address.
  FlushDraws();
  // Address and pitch are saved first because TakeBack replaces them in the store, and the
  // translation below needs both the old and the new.
  const BYTE* old = bb.bits;
  const int old_pitch = bb.pitch;
  if (!bb.TakeBack()) {
    // Nowhere to keep the pixels: the device is lost, and Reset makes a new back buffer.
    bb.Allocate(bb.format, 1, 1);
    // Setting the same target again shrinks the viewport to the 1 by 1 buffer.
    if (target_ == back_buffer_) SetTargetInternal(back_buffer_);
    loss_state_ = D3DERR_DEVICELOST;
    return;
  }
  const auto from = reinterpret_cast<std::uintptr_t>(old);
  const auto at = reinterpret_cast<std::uintptr_t>(*pixels);
  const std::uintptr_t size = static_cast<std::uintptr_t>(old_pitch) * bb.height;
  // The lower bound is tested first, as the unsigned subtraction would wrap for an address below
  // the block. With an old pitch of 4096, offset 8200 is row 2, byte 8, and those two numbers pick
  // the place in the new memory.
  if (*pixels != nullptr && at >= from && at - from < size) {
    const std::uintptr_t offset = at - from;
    *pixels = bb.Row(static_cast<UINT>(offset / static_cast<std::uintptr_t>(old_pitch))) +
              offset % static_cast<std::uintptr_t>(old_pitch);
    *pitch = bb.pitch;
  }
}

HRESULT Device8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  if (HRESULT hr = D3DInjectedFailure("GetBackBuffer")) return hr;
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // The device has a single back buffer, so index 0 is the one accepted, whatever BackBufferCount
  // the parameters hold.
  if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // The reference belongs to the caller and can keep the surface alive past a Reset or the device
  // itself.
  back_buffer_->AddRef();
  *surface = back_buffer_;
  return D3D_OK;
}

HRESULT Device8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture8** texture) {
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (HRESULT hr = D3DInjectedFailure("CreateTexture")) return hr;
  const D3DCapsProfile& p = d3d_->profile();
  // Size, shape, format and pool are checked against the device's profile before anything is
  // created, and the output pointer is already null by then.
  if (width == 0 || height == 0 || width > p.max_texture_width || height > p.max_texture_height)
    return D3DERR_INVALIDCALL;
  if (p.square_only && width != height) return D3DERR_INVALIDCALL;
  if (!D3DTextureFormatOffered(p, format)) return D3DERR_INVALIDCALL;
  if (pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  // Render targets live in video memory only.
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
  // Usage bits other than render target and dynamic are dropped here, though the record below
  // keeps the usage as it was asked for.
  auto* t = new Texture8(shared_, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), pool);
  if (!t->Allocate(width, height, levels, format)) {
    // Releasing the new texture's first reference gets rid of it; the error then depends on the
    // pool, video memory for the default pool and system memory for the rest.
    t->Release();
    return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
  }
  D3DRecord("CreateTexture", {width, height, levels, usage, format, pool});
  *texture = t;
  return D3D_OK;
}

HRESULT Device8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer8** buffer) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (HRESULT hr = D3DInjectedFailure("CreateVertexBuffer")) return hr;
  // The largest buffer accepted is 64 MiB, 67108864 bytes; a length of 0 is refused too.
  if (length == 0 || length > (64u << 20) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  *buffer = new VertexBuffer8(shared_, length, usage, fvf, pool);
  D3DRecord("CreateVertexBuffer", {length, usage, fvf, pool});
  return D3D_OK;
}

HRESULT Device8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (HRESULT hr = D3DInjectedFailure("CreateImageSurface")) return hr;
  if (width == 0 || height == 0 || !D3DTextureFormatOffered(d3d_->profile(), format)) return D3DERR_INVALIDCALL;
  auto* s = new Surface8(shared_, Surface8::Kind::kImage, 0, D3DPOOL_SYSTEMMEM, nullptr);
  // An image surface lives in system memory and has no usage bits, so failure is reported as
  // E_OUTOFMEMORY.
  if (!s->store().Allocate(format, width, height)) {
    s->Release();
    return E_OUTOFMEMORY;
  }
  *surface = s;
  return D3D_OK;
}

HRESULT Device8::CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, IDirect3DSurface8** surface) {
  if (surface != nullptr) *surface = nullptr;
  return D3DERR_NOTAVAILABLE;  // the device has no depth buffers
}

// Copies rectangles between two different surfaces of this device that share a format; nothing is
// scaled or converted. A first pass checks the whole list and a second one copies, so a bad
// rectangle at the end of the list leaves the destination untouched.
HRESULT Device8::CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count, IDirect3DSurface8* dest,
                           const POINT* dest_points) {
  if (HRESULT hr = D3DInjectedFailure("CopyRects")) return hr;
  auto* src = dynamic_cast<Surface8*>(source);
  auto* dst = dynamic_cast<Surface8*>(dest);
  if (src == nullptr || dst == nullptr || src == dst) return D3DERR_INVALIDCALL;
  // Only this device's recorded draws are flushed before the copy.
  if (src->owner() != shared_.get() || dst->owner() != shared_.get()) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // Draws that use either surface have to land first: those writing the source supply the pixels
  // to copy, and those using the destination come before it is overwritten.
  FlushDrawsUsing(src);
  FlushDrawsUsing(dst);
  PixelStore& s = src->store();
  PixelStore& d = dst->store();
  if (s.format != d.format) return D3DERR_INVALIDCALL;
  const int bpp = D3DFormatBytes(s.format);
  RECT whole{0, 0, static_cast<LONG>(s.width), static_cast<LONG>(s.height)};
  // Without source rectangles count is ignored and the whole source is copied once, to the first
  // destination point if points are given.
  UINT n = source_rects != nullptr ? count : 1;
  // Check every rectangle before copying any.
  for (UINT pass = 0; pass < 2; ++pass) {
    for (UINT i = 0; i < n; ++i) {
      RECT r = source_rects != nullptr ? source_rects[i] : whole;
      // Without destination points each rectangle lands at the position it came from.
      POINT p = dest_points != nullptr ? dest_points[i] : POINT{r.left, r.top};
      LONG w = r.right - r.left, h = r.bottom - r.top;
      if (pass == 0) {
        // The destination test subtracts the size from the surface instead of adding it to the
        // point, so a large coordinate cannot overflow. A rectangle 64 wide for a surface 32 wide
        // gives the bound -32, which no accepted point can meet.
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > static_cast<LONG>(s.width) ||
            r.bottom > static_cast<LONG>(s.height) || p.x < 0 || p.y < 0 ||
            p.x > static_cast<LONG>(d.width) - w || p.y > static_cast<LONG>(d.height) - h)
          return D3DERR_INVALIDCALL;
        continue;
      }
      for (LONG y = 0; y < h; ++y)
        std::memcpy(d.Row(static_cast<UINT>(p.y + y)) + p.x * bpp, s.Row(static_cast<UINT>(r.top + y)) + r.left * bpp,
                    static_cast<std::size_t>(w) * bpp);
      dst->Touch();
      D3DRecord("CopyRects", {static_cast<DWORD>(r.left), static_cast<DWORD>(r.top), static_cast<DWORD>(r.right),
                              static_cast<DWORD>(r.bottom), static_cast<DWORD>(p.x), static_cast<DWORD>(p.y)});
    }
  }
  return D3D_OK;
}

HRESULT Device8::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) {
  if (HRESULT hr = D3DInjectedFailure("SetRenderTarget")) return hr;
  if (depth != nullptr) return D3DERR_INVALIDCALL;  // no depth buffers
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  if (target == nullptr) return D3D_OK;  // keeps the current target
  auto* t = dynamic_cast<Surface8*>(target);
  if (t == nullptr || !t->IsRenderTarget()) return D3DERR_INVALIDCALL;
  if (t->owner() != shared_.get()) return D3DERR_INVALIDCALL;  // only this device's surfaces
  // Recorded draws belong to the target they were made for, so they are flushed when it changes.
  // Setting the current target again skips the flush but still resets the viewport.
  if (t != target_) FlushDraws();
  SetTargetInternal(t);
  D3DRecord("SetRenderTarget", {t->store().width, t->store().height});
  return D3D_OK;
}

HRESULT Device8::GetRenderTarget(IDirect3DSurface8** target) {
  if (HRESULT hr = D3DInjectedFailure("GetRenderTarget")) return hr;
  if (target == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // The caller gets its own reference, as with GetBackBuffer.
  target_->AddRef();
  *target = target_;
  return D3D_OK;
}

HRESULT Device8::GetDepthStencilSurface(IDirect3DSurface8** depth) {
  if (depth != nullptr) *depth = nullptr;
  return D3DERR_NOTFOUND;
}

HRESULT Device8::BeginScene() {
  if (HRESULT hr = D3DInjectedFailure("BeginScene")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // Scenes do not nest: a second BeginScene without an EndScene between them is refused and the
  // open scene stays open.
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  D3DRecord("BeginScene", {});
  return D3D_OK;
}

HRESULT Device8::EndScene() {
  if (HRESULT hr = D3DInjectedFailure("EndScene")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // EndScene without an open scene fails and flushes nothing.
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  FlushDraws(true);
  D3DRecord("EndScene", {});
  return D3D_OK;
}

HRESULT Device8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float /*z*/,
                       DWORD /*stencil*/) {
  if (HRESULT hr = D3DInjectedFailure("Clear")) return hr;
  // Either depth flag fails the whole call, so the colour target is not cleared even when its flag
  // is set as well.
  if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;  // no depth buffer
  if ((flags & D3DCLEAR_TARGET) == 0) return D3D_OK;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  D3DRecord("Clear", {count, flags, color});
  RasterSurface t = target_->AsRaster();
  // Clearing is limited to the viewport, and to the rectangles when given.
  const D3DVIEWPORT8& vp = state_.viewport;
  // Edges are capped at 1 << 20 and the sums are made in 64 bits, so a huge viewport neither wraps
  // nor turns negative as a LONG. X = 4294967295 with Width 10 gives 1048576 for both edges, an
  // empty rectangle.
  RECT v{static_cast<LONG>(std::min<DWORD>(vp.X, 1u << 20)), static_cast<LONG>(std::min<DWORD>(vp.Y, 1u << 20)), 0,
         0};
  v.right = static_cast<LONG>(std::min<std::uint64_t>(std::uint64_t{vp.X} + vp.Width, 1u << 20));
  v.bottom = static_cast<LONG>(std::min<std::uint64_t>(std::uint64_t{vp.Y} + vp.Height, 1u << 20));
  // Recorded with the draws when they are deferred, so that it keeps its place among them.
  auto fill = [&](const RECT& r) {
    // Without deferred drawing, earlier draws are flushed and the fill is made at once. Otherwise
    // it joins one of two lists, the kept draws or the pending batch, and a list that reaches
    // kMaxPendingDraws is flushed.
    if (!D3DDeferredDrawing()) {
      FlushDraws();
      RasterFillRect(t, r, color);
      target_->Touch();
      return;
    }
    SetPendingTarget();
    if (KeepingDraws() || StartsKeptRun(r)) {
      KeepFill(t, r, color);
      if (kept_.size() >= kMaxPendingDraws) FlushDraws();
      return;
    }
    pending_.AddFill(t, r, color);
    if (pending_.DrawCount() >= kMaxPendingDraws) FlushDraws();
  };
  // No rectangles means the whole viewport, and so does a count of 0 with a list given.
  if (rects == nullptr || count == 0) {
    fill(v);
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    // Each rectangle is cut to the viewport by taking the inner edges: 0..100 against a viewport
    // of 50..200 clears 50..100.
    RECT r{std::max(rects[i].x1, v.left), std::max(rects[i].y1, v.top), std::min(rects[i].x2, v.right),
           std::min(rects[i].y2, v.bottom)};
    fill(r);
  }
  return D3D_OK;
}

HRESULT Device8::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (HRESULT hr = D3DInjectedFailure("SetTransform")) return hr;
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  switch (state) {
    case D3DTS_VIEW:
      state_.view = *matrix;
      break;
    case D3DTS_PROJECTION:
      state_.projection = *matrix;
      break;
    case D3DTS_WORLD:
      state_.world = *matrix;
      break;
    default:
      // A state outside the texture range is refused before it reaches the record.
      if (state < D3DTS_TEXTURE0 || state > D3DTS_TEXTURE7) return D3DERR_INVALIDCALL;
      break;  // texture transforms are accepted and not used
  }
  D3DRecord("SetTransform", {state});
  return D3D_OK;
}

HRESULT Device8::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  switch (state) {
    case D3DTS_VIEW:
      *matrix = state_.view;
      return D3D_OK;
    case D3DTS_PROJECTION:
      *matrix = state_.projection;
      return D3D_OK;
    case D3DTS_WORLD:
      *matrix = state_.world;
      return D3D_OK;
    // The matrix is written in this case too: texture transforms read back as identity because
    // they are not stored, and an unknown state also gets identity along with its error.
    default:
      *matrix = Identity();
      return state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7 ? D3D_OK : D3DERR_INVALIDCALL;
  }
}

HRESULT Device8::SetViewport(const D3DVIEWPORT8* viewport) {
  if (HRESULT hr = D3DInjectedFailure("SetViewport")) return hr;
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // Kept as given; drawing and clearing use its part inside the target.
  state_.viewport = *viewport;
  D3DRecord("SetViewport", {viewport->X, viewport->Y, viewport->Width, viewport->Height});
  return D3D_OK;
}

HRESULT Device8::GetViewport(D3DVIEWPORT8* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT Device8::SetMaterial(const D3DMATERIAL8* material) {
  if (HRESULT hr = D3DInjectedFailure("SetMaterial")) return hr;
  if (material == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  state_.material = *material;
  D3DRecord("SetMaterial", {});
  return D3D_OK;
}

HRESULT Device8::GetMaterial(D3DMATERIAL8* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *material = state_.material;
  return D3D_OK;
}

HRESULT Device8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (HRESULT hr = D3DInjectedFailure("SetRenderState")) return hr;
  // The state number indexes the array directly, so this has to come before the comparison below.
  if (state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
  // Nothing to change; a recording still sees the call.
  if (LoadState(state_.render[state]) == value && !D3DRecording()) return D3D_OK;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // The store and the change mark are made together under the lock; the unlocked comparison above
  // merely skips calls that would change nothing.
  StoreState(state_.render[state], value);
  MarkChanged(kChangedRender);
  D3DRecord("SetRenderState", {state, value});
  return D3D_OK;
}

HRESULT Device8::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (value == nullptr || state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *value = state_.render[state];
  return D3D_OK;
}

HRESULT Device8::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (HRESULT hr = D3DInjectedFailure("SetTexture")) return hr;
  if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  Texture8* t = nullptr;
  // Comparing with the bound pointer comes before the dynamic cast, which makes setting the same
  // texture again cheap. No reference is taken, as the stage has one already.
  if (texture != nullptr && texture == static_cast<IDirect3DBaseTexture8*>(state_.textures[stage])) {
    // The texture the stage holds (a picture drawn in many pieces, each set
    // again): this device's, and nothing a draw reads of the stage changes.
    D3DRecord("SetTexture", {stage, 1u});
    return D3D_OK;
  }
  if (texture != nullptr) {
    t = dynamic_cast<Texture8*>(texture);
    if (t == nullptr) return D3DERR_INVALIDCALL;
    // Another device's recorded draws would not be flushed before this one
    // writes it, nor ours before that one does.
    if (t->owner() != shared_.get()) return D3DERR_INVALIDCALL;
  }
  // The new texture is referenced before the stage lets go of the old one. From here the stage
  // keeps it alive until it is replaced, the states are reset or the device goes.
  if (t != nullptr) t->AddRef();
  if (state_.textures[stage] != nullptr) state_.textures[stage]->Release();
  state_.textures[stage] = t;
  MarkChanged(ChangedStage(stage));
  // The record notes whether a texture was set, 1 or 0, not which one.
  D3DRecord("SetTexture", {stage, t != nullptr ? 1u : 0u});
  return D3D_OK;
}

HRESULT Device8::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (texture == nullptr || stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *texture = state_.textures[stage];
  if (*texture != nullptr) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (HRESULT hr = D3DInjectedFailure("SetTextureStageState")) return hr;
  if (stage >= kD3DMaxTextureStages || type >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
  // As in SetRenderState, a value the state already holds returns without the lock unless a
  // recording wants to see the call.
  if (LoadState(state_.stage[stage][type]) == value && !D3DRecording()) return D3D_OK;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  StoreState(state_.stage[stage][type], value);
  MarkChanged(ChangedStage(stage));
  D3DRecord("SetTextureStageState", {stage, type, value});
  return D3D_OK;
}

// A single draw is passed on as a run of one, with the primitive type and count the caller gave.
bool Device8::DrawTexturedAtOnce(const D3DTexturedDraw& draw, HRESULT* result) {
  const D3DTexturedQuad one{draw.texture, draw.vertices};
  return DrawTexturedRun(draw, &one, 1, result);
}

// Each quad is drawn as a strip of two triangles, so it needs four vertices. The type, count,
// texture and vertices in draw are not used; the last two come from the quads.
bool Device8::DrawTexturedQuadsAtOnce(const D3DTexturedDraw& draw, const D3DTexturedQuad* quads, std::size_t count,
                                      HRESULT* result) {
  D3DTexturedDraw strip = draw;
  strip.type = D3DPT_TRIANGLESTRIP;
  strip.count = 2;
  return DrawTexturedRun(strip, quads, count, result);
}

// Sets the states, draws the run and unbinds the texture under one lock. False means that nothing
// was drawn and no state changed, so the caller must make the separate calls itself; true means
// the run was handled, with the first failure, if there was one, in result.
bool Device8::DrawTexturedRun(const D3DTexturedDraw& draw, const D3DTexturedQuad* quads, std::size_t count,
                              HRESULT* result) {
  // Recordings and injected failures see every call on its own; a vertex
  // program handle is checked by SetVertexShader.
  if (g_d3d_any_failure.load(std::memory_order_relaxed) || D3DRecording()) return false;
  if (draw.fvf == 0 || (draw.fvf & 1) != 0) return false;
  *result = D3D_OK;
  if (count == 0) return true;
  // The whole run is checked before the lock is taken or a state touched, so a foreign texture
  // late in the list cannot leave the run half drawn. Neighbouring quads with the same texture are
  // checked once.
  for (std::size_t i = 0; i < count; ++i) {
    IDirect3DBaseTexture8* const texture = quads[i].texture;
    if (texture == nullptr || (i > 0 && texture == quads[i - 1].texture)) continue;
    // Texture8 is final: its exact type is the whole check (no search of the
    // class tree as a dynamic cast makes).
    if (typeid(*texture) != typeid(Texture8)) return false;
    if (static_cast<Texture8*>(texture)->owner() != shared_.get()) return false;
  }
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // These two helpers mark a change only when the value differs, so a run that repeats the last
  // one's states causes no needless marks.
  auto render = [this](D3DRENDERSTATETYPE state, DWORD value) {
    if (LoadState(state_.render[state]) == value) return;
    StoreState(state_.render[state], value);
    MarkChanged(kChangedRender);
  };
  auto stage = [this](D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (LoadState(state_.stage[0][type]) == value) return;
    StoreState(state_.stage[0][type], value);
    MarkChanged(ChangedStage(0));
  };
  // The textures are held by the caller for the call: the one they replace
  // is let go once they are taken out again.
  Texture8* const was = state_.textures[0];
  for (std::size_t i = 0; i < count; ++i) {
    Texture8* const t = static_cast<Texture8*>(quads[i].texture);
    if (i == 0 || state_.textures[0] != t) {
      state_.textures[0] = t;
      MarkChanged(ChangedStage(0));
    }
    // The states are the same for the whole run and are set with its first quad; later quads
    // change the texture at most.
    if (i == 0) {
      if (LoadState(state_.vertex_shader) != draw.fvf) {
        StoreState(state_.vertex_shader, draw.fvf);
        MarkChanged(kChangedProgram);
      }
      render(D3DRS_ALPHABLENDENABLE, TRUE);
      stage(D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
      stage(D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
      render(D3DRS_CULLMODE, D3DCULL_NONE);
      render(D3DRS_SRCBLEND, draw.src);
      render(D3DRS_DESTBLEND, draw.dst);
      stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
      stage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
      stage(D3DTSS_COLORARG2, D3DTA_CURRENT);
      stage(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      stage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      stage(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    const HRESULT hr = DrawUserPrimitives(draw.type, draw.count, quads[i].vertices, draw.stride);
    // A failed quad does not stop the run. The first failure is kept and the remaining quads are
    // still drawn.
    if (FAILED(hr) && *result == D3D_OK) *result = hr;
  }
  // Culling goes back to counter-clockwise and stage 0 ends up empty. The vertex format, the
  // blending and the other stage states stay as the run set them.
  render(D3DRS_CULLMODE, D3DCULL_CCW);
  state_.textures[0] = nullptr;
  MarkChanged(ChangedStage(0));
  if (was != nullptr) was->Release();
  return true;
}

bool D3DDrawTexturedAtOnce(IDirect3DDevice8* device, const D3DTexturedDraw& draw, HRESULT* result) {
  // Every device is one of ours.
  return device != nullptr && static_cast<Device8*>(device)->DrawTexturedAtOnce(draw, result);
}

bool D3DDrawTexturedQuadsAtOnce(IDirect3DDevice8* device, const D3DTexturedDraw& draw, const D3DTexturedQuad* quads,
                                std::size_t count, HRESULT* result) {
  // A null device gives false, like a run that was declined, but result is not written then.
  return device != nullptr && static_cast<Device8*>(device)->DrawTexturedQuadsAtOnce(draw, quads, count, result);
}

HRESULT Device8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (value == nullptr || stage >= kD3DMaxTextureStages || type >= kD3DTextureStageStateCount)
    return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *value = state_.stage[stage][type];
  return D3D_OK;
}

// Tokens are not compiled: the function must match a vertex program known to
// ShaderProgramFromTokens, and just its id and a copy of the declaration are kept.
HRESULT Device8::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD /*usage*/) {
  if (HRESULT hr = D3DInjectedFailure("CreateVertexShader")) return hr;
  if (declaration == nullptr || function == nullptr || handle == nullptr) return D3DERR_INVALIDCALL;
  ShaderProgramId id = ShaderProgramFromTokens(function);
  if (id == ShaderProgramId::kNone || IsPixelProgram(id)) return D3DERR_INVALIDCALL;
  VertexShaderEntry e;
  e.program = id;
  // The declaration has no length, so it is copied up to and including its end token, at most 64
  // tokens. If the last one copied is not the end token, the call is refused.
  for (int i = 0; i < 64; ++i) {
    e.declaration.push_back(declaration[i]);
    if (declaration[i] == D3DVSD_END()) break;
  }
  if (e.declaration.back() != D3DVSD_END()) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  std::size_t index = vertex_shaders_.size();
  // The first slot freed by DeleteVertexShader is used again, so a new program can get the handle
  // of a deleted one.
  for (std::size_t i = 0; i < vertex_shaders_.size(); ++i)
    if (vertex_shaders_[i].program == ShaderProgramId::kNone) {
      index = i;
      break;
    }
  if (index == vertex_shaders_.size()) vertex_shaders_.emplace_back();
  vertex_shaders_[index] = std::move(e);
  MarkChanged(kChangedProgram);
  *handle = kVertexShaderHandleBase + static_cast<DWORD>(index) * 2;
  D3DRecord("CreateVertexShader", {static_cast<DWORD>(id), *handle});
  return D3D_OK;
}

HRESULT Device8::SetVertexShader(DWORD handle) {
  if (HRESULT hr = D3DInjectedFailure("SetVertexShader")) return hr;
  // The current one again: nothing to change (it was checked when set, and
  // deleting it makes it no longer current); a recording still sees the call.
  if (LoadState(state_.vertex_shader) == handle && !D3DRecording()) return D3D_OK;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  if (handle & 1) {
    // A handle below the base wraps in this subtraction, which is harmless because the test below
    // refuses such a handle before the index is used. Even values are vertex formats and are taken
    // without a check.
    DWORD index = (handle - kVertexShaderHandleBase) / 2;
    if (handle < kVertexShaderHandleBase || index >= vertex_shaders_.size() ||
        vertex_shaders_[index].program == ShaderProgramId::kNone)
      return D3DERR_INVALIDCALL;
  }
  StoreState(state_.vertex_shader, handle);
  MarkChanged(kChangedProgram);
  D3DRecord("SetVertexShader", {handle});
  return D3D_OK;
}

HRESULT Device8::GetVertexShader(DWORD* handle) {
  if (handle == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *handle = state_.vertex_shader;
  return D3D_OK;
}

HRESULT Device8::DeleteVertexShader(DWORD handle) {
  if (HRESULT hr = D3DInjectedFailure("DeleteVertexShader")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  DWORD index = (handle - kVertexShaderHandleBase) / 2;
  if (!(handle & 1) || handle < kVertexShaderHandleBase || index >= vertex_shaders_.size() ||
      vertex_shaders_[index].program == ShaderProgramId::kNone)
    return D3DERR_INVALIDCALL;
  // The entry is emptied rather than erased, because erasing would shift later entries and change
  // what their handles mean.
  vertex_shaders_[index] = VertexShaderEntry{};
  MarkChanged(kChangedProgram);
  // Falling back to 0 is what lets SetVertexShader accept an unchanged handle without checking it
  // again.
  if (state_.vertex_shader == handle) StoreState(state_.vertex_shader, 0);
  D3DRecord("DeleteVertexShader", {handle});
  return D3D_OK;
}

HRESULT Device8::SetVertexShaderConstant(DWORD first_register, const void* data, DWORD count) {
  if (HRESULT hr = D3DInjectedFailure("SetVertexShaderConstant")) return hr;
  // There are 96 registers of 16 bytes. Subtracting keeps the test from wrapping for a huge count:
  // from register 90 at most 6 fit, and from 96 only a count of 0 passes.
  if (data == nullptr || first_register > 96 || count > 96 - first_register) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  std::memcpy(state_.vs_const[first_register], data, count * 16u);
  MarkChanged(kChangedProgram);
  D3DRecord("SetVertexShaderConstant", {first_register, count});
  return D3D_OK;
}

HRESULT Device8::GetVertexShaderConstant(DWORD first_register, void* data, DWORD count) {
  if (data == nullptr || first_register > 96 || count > 96 - first_register) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  std::memcpy(data, state_.vs_const[first_register], count * 16u);
  return D3D_OK;
}

HRESULT Device8::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (HRESULT hr = D3DInjectedFailure("SetStreamSource")) return hr;
  // Vertices come from a single stream, so other stream numbers are refused.
  if (stream != 0) return D3DERR_INVALIDCALL;
  VertexBuffer8* b = nullptr;
  if (buffer != nullptr) {
    b = dynamic_cast<VertexBuffer8*>(buffer);
    if (b == nullptr) return D3DERR_INVALIDCALL;
  }
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // Referencing the new buffer first keeps it alive when it is the one already set; a null buffer
  // just unbinds the old.
  if (b != nullptr) b->AddRef();
  if (state_.stream != nullptr) state_.stream->Release();
  state_.stream = b;
  state_.stream_stride = stride;
  D3DRecord("SetStreamSource", {stream, b != nullptr ? 1u : 0u, stride});
  return D3D_OK;
}

HRESULT Device8::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  if (stream != 0 || buffer == nullptr || stride == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *buffer = state_.stream;
  // The caller owns the reference it gets; with no stream set the buffer is null and the call
  // still succeeds.
  if (*buffer != nullptr) (*buffer)->AddRef();
  *stride = state_.stream_stride;
  return D3D_OK;
}

HRESULT Device8::CreatePixelShader(const DWORD* function, DWORD* handle) {
  if (HRESULT hr = D3DInjectedFailure("CreatePixelShader")) return hr;
  if (function == nullptr || handle == nullptr) return D3DERR_INVALIDCALL;
  ShaderProgramId id = ShaderProgramFromTokens(function);
  if (id == ShaderProgramId::kNone || !IsPixelProgram(id)) return D3DERR_INVALIDCALL;
  // A program newer than the device's pixel shader version is refused.
  DWORD have = d3d_->profile().pixel_shader_version;
  // The first token of a program is its version. Major numbers are compared first and minor ones
  // only when those are equal: a 1.1 device refuses a 1.4 program, a 1.4 device takes a 1.1 one,
  // and a profile version of 0 refuses them all.
  DWORD need = function[0];
  if (have == 0 || D3DSHADER_VERSION_MAJOR(have) < D3DSHADER_VERSION_MAJOR(need) ||
      (D3DSHADER_VERSION_MAJOR(have) == D3DSHADER_VERSION_MAJOR(need) &&
       D3DSHADER_VERSION_MINOR(have) < D3DSHADER_VERSION_MINOR(need)))
    return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  std::size_t index = pixel_shaders_.size();
  // Freed slots are used again as for vertex shaders, but here the handle is the slot plus one,
  // which leaves 0 to mean no pixel shader.
  for (std::size_t i = 0; i < pixel_shaders_.size(); ++i)
    if (pixel_shaders_[i] == ShaderProgramId::kNone) {
      index = i;
      break;
    }
  if (index == pixel_shaders_.size()) pixel_shaders_.push_back(ShaderProgramId::kNone);
  pixel_shaders_[index] = id;
  MarkChanged(kChangedProgram);
  *handle = static_cast<DWORD>(index) + 1;
  D3DRecord("CreatePixelShader", {static_cast<DWORD>(id), *handle});
  return D3D_OK;
}

HRESULT Device8::SetPixelShader(DWORD handle) {
  if (HRESULT hr = D3DInjectedFailure("SetPixelShader")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  // 0 is tested first because it selects no program and has no slot; handle - 1 would wrap for it.
  if (handle != 0 && (handle > pixel_shaders_.size() || pixel_shaders_[handle - 1] == ShaderProgramId::kNone))
    return D3DERR_INVALIDCALL;
  state_.pixel_shader = handle;
  MarkChanged(kChangedProgram);
  D3DRecord("SetPixelShader", {handle});
  return D3D_OK;
}

HRESULT Device8::GetPixelShader(DWORD* handle) {
  if (handle == nullptr) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  *handle = state_.pixel_shader;
  return D3D_OK;
}

HRESULT Device8::DeletePixelShader(DWORD handle) {
  if (HRESULT hr = D3DInjectedFailure("DeletePixelShader")) return hr;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  if (handle == 0 || handle > pixel_shaders_.size() || pixel_shaders_[handle - 1] == ShaderProgramId::kNone)
    return D3DERR_INVALIDCALL;
  // The slot is marked free and stays in place, so the handles of later slots keep their meaning.
  pixel_shaders_[handle - 1] = ShaderProgramId::kNone;
  MarkChanged(kChangedProgram);
  // Deleting the current program leaves the device with no pixel shader.
  if (state_.pixel_shader == handle) state_.pixel_shader = 0;
  D3DRecord("DeletePixelShader", {handle});
  return D3D_OK;
}

HRESULT Device8::SetPixelShaderConstant(DWORD first_register, const void* data, DWORD count) {
  if (HRESULT hr = D3DInjectedFailure("SetPixelShaderConstant")) return hr;
  // The same wrap-free test as for the vertex constants, with 8 registers: from register 6 at most
  // 2 fit.
  if (data == nullptr || first_register > 8 || count > 8 - first_register) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  std::memcpy(state_.ps_const[first_register], data, count * 16u);
  // The constants count as part of the program state, so a new set is marked like a change of
  // shader, even when the values are the same.
  MarkChanged(kChangedProgram);
  D3DRecord("SetPixelShaderConstant", {first_register, count});
  return D3D_OK;
}

HRESULT Device8::GetPixelShaderConstant(DWORD first_register, void* data, DWORD count) {
  if (data == nullptr || first_register > 8 || count > 8 - first_register) return D3DERR_INVALIDCALL;
  std::lock_guard<DeviceMutex> lock(shared_->mutex);
  std::memcpy(data, state_.ps_const[first_register], count * 16u);
  return D3D_OK;
}

}  // namespace platform
