// Our implementation of the Direct3D 8 objects: the Direct3D object, the
// device, and the resources, all in CPU memory.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/d3d8/d3d8_pixel_memory.h"
#include "platform/d3d8/d3d8_shader_programs.h"
#include "platform/d3d8/d3d8_textured_draw.h"
#include "platform/d3d8/raster/d3d8_rasterizer.h"
#include "platform/d3d8/reuse/d3d8_frame_reuse.h"
#include "platform/d3d8/reuse/d3d8_under_layer.h"
#include "platform/d3d8/window_bridge.h"

namespace platform {

class Device8;

// The present-parameter checks of CreateDevice and Reset, in one place: a
// depth buffer is not available, the back buffer is X8R8G8B8 (or unknown),
// a zero width or height takes the window's client size, 16384 is the
// largest side. On success the parameters are completed (size, format, at
// least one back buffer) and *window is the window presented to
// (hDeviceWindow, else defaultWindow); on failure nothing is changed.
HRESULT CompletePresentParameters(D3DPRESENT_PARAMETERS* params, HWND defaultWindow, HWND* window);
class Texture8;

// Pixels of one surface in the exact layout of its format.
struct PixelStore {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0;
  UINT height = 0;
  int pitch = 0;
  ZeroedBytes data;
  // The pixels: data, or memory lent by the window (see Lend).
  BYTE* bits = nullptr;

  bool Allocate(D3DFORMAT f, UINT w, UINT h);
  BYTE* Row(UINT y) { return bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch); }
  void Zero();
  // The pixels live in memory of another's (holding the same pixels) until
  // TakeBack; data is let go meanwhile.
  void Lend(BYTE* memory, int memory_pitch);
  bool Lent() const { return bits != nullptr && bits != data.data(); }
  // Copies the pixels back into data; false (nothing changed) when out of memory.
  bool TakeBack();
};

// The device lock: re-entrant, and cheap while no other thread wants it (one
// exchange to take it, one to give it back: every call of the device takes
// it); a thread that finds it held sleeps until it is given back.
class DeviceMutex {
 public:
  void lock() {
    const std::uintptr_t self = ThreadTag();
    // Holds the caller's tag only while the caller holds the lock (no other
    // thread writes it), so a nested entry needs nothing more.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    std::uint32_t free = 0;
    if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) Wait();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

 private:
  // The address of a variable of the calling thread's own: never 0, and no
  // two running threads share it.
  static std::uintptr_t ThreadTag() {
    static thread_local char tag;
    return reinterpret_cast<std::uintptr_t>(&tag);
  }
  void Wait();

  std::atomic<std::uint32_t> state_{0};  // 0 free, 1 held, 2 held and waited for
  std::atomic<std::uintptr_t> owner_{0};
  int depth_ = 0;  // written by the holder only
};

// What a device shares with the resources it made; resources may outlive the
// device object.
struct DeviceShared {
  DeviceMutex mutex;  // the device lock
  Device8* device = nullptr;   // null once the device is gone
  std::set<Texture8*> default_textures;  // contents lost on Reset
  // The device holds recorded draws not yet drawn (read without the lock, so
  // that a lock of an unrelated surface need not wait for the device).
  std::atomic<bool> pending_draws{false};
};

class Surface8 final : public IDirect3DSurface8 {
 public:
  enum class Kind { kImage, kBackBuffer, kTextureLevel };
  Surface8(std::shared_ptr<DeviceShared> shared, Kind kind, DWORD usage, D3DPOOL pool, Texture8* container);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  PixelStore& store() { return store_; }
  Kind kind() const { return kind_; }
  DWORD usage() const { return usage_; }
  D3DPOOL pool() const { return pool_; }
  Texture8* container() const { return container_; }
  const DeviceShared* owner() const { return shared_.get(); }
  bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
  RasterSurface AsRaster();
  // Draws the device's recorded draws that write or read this surface (all
  // of them when any_use), so that its pixels are current.
  void FlushPendingDraws(bool any_use = false);
  // Recorded draws that write or read this surface, kept by the device; read
  // without the device lock, so that locking a surface no draw uses never
  // waits for the device.
  void AddPendingUse() { pending_uses_.fetch_add(1, std::memory_order_release); }
  void RemovePendingUse() { pending_uses_.fetch_sub(1, std::memory_order_release); }
  bool HasPendingUse() const { return pending_uses_.load(std::memory_order_acquire) > 0; }
  // Changes with every write to the pixels (see NextSurfaceVersion); a
  // surface open for writing has no settled contents: a fresh number each time.
  void Touch() { TouchRows(0, INT_MAX); }
  // A write to rows [top, bottom) only: the rows are added to those changed.
  void TouchRows(int top, int bottom);
  // The rows written since the last call, [*top, *bottom) within the
  // surface (every row at the first call); *top == *bottom when none were.
  void TakeChangedRows(int* top, int* bottom);
  std::uint64_t Version() const {
    return open_.load(std::memory_order_acquire) ? NextSurfaceVersion() : version_.load(std::memory_order_acquire);
  }
  // True when the pixels are A8R8G8B8 with alpha 255 everywhere, so that
  // source-alpha blending writes them as they are. Read through once per
  // version, from the second time that version is asked for, so that a
  // picture rewritten every frame (a movie, a render target) is never read.
  bool KnownOpaque();
  // True when KnownOpaque has read the pixels as they stand through and found
  // an alpha below 255.
  bool KnownTranslucent() const;

 private:
  std::shared_ptr<DeviceShared> shared_;
  Kind kind_;
  DWORD usage_;
  D3DPOOL pool_;
  Texture8* container_;
  std::atomic<ULONG> refs_{1};
  std::mutex lock_mutex_;
  bool locked_ = false;
  std::atomic<int> pending_uses_{0};
  std::atomic<std::uint64_t> version_{NextSurfaceVersion()};
  std::atomic<bool> open_{false};  // locked
  // The rows changed since TakeChangedRows: first row << 32 | end row.
  std::atomic<std::uint64_t> changed_{0xFFFFFFFFull};
  PixelStore store_;
  // KnownOpaque's memory: the version asked for last, and the one read.
  std::uint64_t opaque_asked_ = 0;
  std::uint64_t opaque_read_ = 0;
  bool opaque_ = false;
};

class Texture8 final : public IDirect3DTexture8 {
 public:
  Texture8(std::shared_ptr<DeviceShared> shared, DWORD usage, D3DPOOL pool);
  bool Allocate(UINT width, UINT height, UINT levels, D3DFORMAT format);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override;
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  Surface8* level(UINT i) { return i < levels_.size() ? levels_[i].get() : nullptr; }
  D3DPOOL pool() const { return pool_; }
  DWORD usage() const { return usage_; }
  const DeviceShared* owner() const { return shared_.get(); }
  void LoseContents();

 private:
  ~Texture8() override;
  std::shared_ptr<DeviceShared> shared_;
  DWORD usage_;
  D3DPOOL pool_;
  std::atomic<ULONG> refs_{1};
  std::vector<std::unique_ptr<Surface8>> levels_;
};

class VertexBuffer8 final : public IDirect3DVertexBuffer8 {
 public:
  VertexBuffer8(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

  const std::vector<BYTE>& bytes() const { return data_; }

 private:
  std::shared_ptr<DeviceShared> shared_;
  DWORD usage_;
  DWORD fvf_;
  D3DPOOL pool_;
  std::atomic<ULONG> refs_{1};
  std::mutex lock_mutex_;
  bool locked_ = false;
  std::vector<BYTE> data_;
};

class Direct3D8 final : public IDirect3D8 {
 public:
  Direct3D8();
  ULONG AddRef() override;
  ULONG Release() override;
  UINT GetAdapterCount() override { return 1; }
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE resource_type, D3DFORMAT check_format) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

  const D3DCapsProfile& profile() const { return profile_; }
  void FillCaps(D3DCAPS8* caps) const;

 private:
  std::atomic<ULONG> refs_{1};
  D3DCapsProfile profile_;
};

// Fixed device state that a draw reads.
struct DeviceState {
  std::array<DWORD, kD3DRenderStateCount> render{};
  std::array<std::array<DWORD, kD3DTextureStageStateCount>, kD3DMaxTextureStages> stage{};
  std::array<Texture8*, kD3DMaxTextureStages> textures{};  // with a reference each
  D3DMATRIX world{}, view{}, projection{};
  D3DVIEWPORT8 viewport{};
  D3DMATERIAL8 material{};
  DWORD vertex_shader = 0;
  DWORD pixel_shader = 0;
  VertexBuffer8* stream = nullptr;  // with a reference
  UINT stream_stride = 0;
  float vs_const[96][4] = {};
  float ps_const[8][4] = {};
};

class Device8 final : public IDirect3DDevice8 {
 public:
  Device8(Direct3D8* d3d, HWND window, const D3DPRESENT_PARAMETERS& params, UINT width, UINT height);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
  HRESULT GetDirect3D(IDirect3D8** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND dest_window, const void* dirty_region) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                    IDirect3DSurface8** surface) override;
  HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count, IDirect3DSurface8* dest,
                    const POINT* dest_points) override;
  HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertex_data,
                          UINT stride) override;
  HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
  HRESULT SetVertexShader(DWORD handle) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT DeleteVertexShader(DWORD handle) override;
  HRESULT SetVertexShaderConstant(DWORD first_register, const void* data, DWORD count) override;
  HRESULT GetVertexShaderConstant(DWORD first_register, void* data, DWORD count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
  HRESULT SetPixelShader(DWORD handle) override;
  HRESULT GetPixelShader(DWORD* handle) override;
  HRESULT DeletePixelShader(DWORD handle) override;
  HRESULT SetPixelShaderConstant(DWORD first_register, const void* data, DWORD count) override;
  HRESULT GetPixelShaderConstant(DWORD first_register, void* data, DWORD count) override;

  // See D3DDrawTexturedAtOnce.
  bool DrawTexturedAtOnce(const D3DTexturedDraw& draw, HRESULT* result);
  // See D3DDrawTexturedQuadsAtOnce.
  bool DrawTexturedQuadsAtOnce(const D3DTexturedDraw& draw, const D3DTexturedQuad* quads, std::size_t count,
                               HRESULT* result);

  const std::shared_ptr<DeviceShared>& shared() const { return shared_; }
  // Loss state, driven by the test hooks.
  void SetLossState(HRESULT state);
  // Draws every recorded draw. Code that touches the target's or a texture's
  // pixels other than through the device calls this first. Device lock held.
  // With `start` (the end of a scene), a batch the band threads draw in one
  // pass is only started: the next calls record while it draws, and the next
  // FlushDraws (any read or write of its pixels, a present) waits for it.
  void FlushDraws(bool start = false);
  // FlushDraws when a recorded draw writes or reads the surface.
  void FlushDrawsUsing(Surface8* surface);
  // The back buffer's pixels out of the window's memory into the device's
  // own (see FrameBorrower::GiveBack). Device lock held.
  void TakeBackBufferBack(const void** pixels, int* pitch);

 private:
  struct VertexShaderEntry {
    ShaderProgramId program = ShaderProgramId::kNone;
    std::vector<DWORD> declaration;
  };
  ~Device8() override;
  void SetDefaultState();
  void MakeBackBuffer(UINT width, UINT height, D3DFORMAT format);
  // After a whole present: the back buffer moves into the window's memory
  // when the window lends it.
  void BorrowWindowFrame(HWND window);
  void SetTargetInternal(Surface8* target);
  // DrawPrimitiveUP under the lock.
  HRESULT DrawUserPrimitives(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertex_data, UINT stride);
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitive_count, const BYTE* data, std::size_t available, UINT stride,
               const char* name);
  // The state of a draw, kept in built_state_ from draw to draw; null when
  // the viewport leaves nothing of the target.
  const RasterState* BuildRasterState();
  RECT DrawClip() const;
  bool OutsideDrawClip(const std::vector<RasterVertex>& v) const;
  bool OutsideDrawClip(const BYTE* points, std::size_t count, std::size_t stride) const;
  // Groups of the device state that BuildRasterState reads again, set by the
  // setters that change them.
  static constexpr std::uint32_t kChangedRender = 1u << 0;
  static constexpr std::uint32_t kChangedProgram = 1u << 1;
  static constexpr std::uint32_t ChangedStage(DWORD stage) { return 1u << (2 + stage); }
  static constexpr std::uint32_t kChangedAll = ~0u;
  void MarkChanged(std::uint32_t groups) { state_changed_ |= groups; }
  // The vertices in screen space, through the recognised vertex program or the
  // fixed-function transform of a flexible vertex format.
  bool TransformVertices(const BYTE* data, std::size_t count, UINT stride, std::vector<RasterVertex>* out);
  bool TransformProgramVertices(const VertexShaderEntry& e, const BYTE* data, std::size_t count, UINT stride,
                                std::vector<RasterVertex>* out);
  bool TransformFvfVertices(DWORD fvf, const BYTE* data, std::size_t count, UINT stride,
                            std::vector<RasterVertex>* out);
  // Records the triangles, or draws them at once where recording cannot keep
  // the result (a draw that reads its own target, deferral off).
  void SubmitTriangles(const RasterState& rs, const RasterVertex* v, const std::uint32_t* idx, std::size_t count);
  // The textured draws of DrawTexturedAtOnce and DrawTexturedQuadsAtOnce: each
  // quad drawn with draw's states, type and count.
  bool DrawTexturedRun(const D3DTexturedDraw& draw, const D3DTexturedQuad* quads, std::size_t count,
                       HRESULT* result);
  void SetPendingTarget();
  // Recorded draws kept as given, so that a run which repeats the last one
  // into the same untouched target redraws only the rows that changed.
  // Only a run that begins by filling the whole target is kept; any other
  // is recorded for drawing in full.
  bool KeepingDraws() const { return !kept_.empty(); }
  bool StartsKeptRun(const RECT& fill) const;
  void KeepFill(const RasterSurface& target, const RECT& rect, D3DCOLOR color);
  void KeepTriangles(const RasterState& rs, const RasterVertex* v, const std::uint32_t* idx, std::size_t count);
  void KeepNothing();
  void RunKeptDraws();
  // Within box, a rectangle whose pixels the kept draws leave as the last
  // run into the target left them (see RunKeptDraws); empty when none is
  // worth keeping. kept_same_ holds which draws equal the last run's.
  // With all, also every such rectangle of kStandingArea or more.
  RECT StandingRect(const RECT& box, std::vector<RECT>* all = nullptr);
  // Records d (kept draw `index`, if there is one) for the batch within
  // box, outside keep.
  void AddKeptDraw(const RecordedDraw& d, const RECT& box, const RECT& keep, std::size_t index = SIZE_MAX);
  // Where the sampled texels of kept draw i are kept from run to run, when
  // it samples as the last run's draw did: the same draw, or one whose
  // vertices' colours alone differ (a picture fading); null otherwise.
  SampledTexels* KeptSamples(std::size_t i);
  // Draws the kept draws over the pixels of redrawn_rows_; those under an
  // under-layer that holds some (under, may be null) start from its copy.
  void DrawKeptRowSpans(std::int64_t pixels, UnderLayer* under);
  // Pairs kept_ with the last run's draws into kept_was_ and kept_gone_
  // (see there); false when they do not pair up.
  bool PairWithLastRun(const std::vector<RecordedDraw>& last);
  struct LastRun;
  UnderLayer* UpdateUnderLayer(LastRun* last, std::size_t first);
  // A recorded draw at the end of kept_, reset; its vectors' memory comes
  // from the draws of earlier runs, so a repeated frame allocates nothing.
  RecordedDraw& NewKeptDraw();
  // Empties kept_, its draws' memory kept for the next run.
  void RetireKeptDraws();

  std::shared_ptr<DeviceShared> shared_;
  Direct3D8* d3d_;
  HWND window_;
  D3DPRESENT_PARAMETERS params_;
  std::atomic<ULONG> refs_{1};
  // Written under the lock; read without it by TestCooperativeLevel, which
  // callers ask before nearly every call.
  std::atomic<HRESULT> loss_state_{D3D_OK};
  bool in_scene_ = false;
  Surface8* back_buffer_ = nullptr;  // one reference
  // What the window lends the back buffer's memory to (made at the first loan).
  std::shared_ptr<FrameBorrower> borrower_;
  // The number of the last whole present of the back buffer (0: none), so
  // that the window can tell whether the changed rows it gets follow it.
  std::uint64_t last_present_ = 0;
  // The copy of each presented frame handed to a present hook (tests).
  D3DPresentedFrame presented_;
  Surface8* target_ = nullptr;       // one reference
  DeviceState state_;
  // The last draw's state and the groups changed since (under the lock).
  RasterState built_state_;
  std::uint32_t state_changed_ = kChangedAll;
  // The stages of built_state_ with a texture (bit s for stage s).
  std::uint32_t textured_stages_ = 0;
  std::vector<VertexShaderEntry> vertex_shaders_;  // handle = (index << 1) | 1 + base
  std::vector<ShaderProgramId> pixel_shaders_;     // handle = index + 1
  // Recorded draws, their target and the textures they read (one reference
  // each, so that none goes away before they are drawn; each marked as in use).
  static constexpr std::size_t kMaxPendingDraws = 1024;
  static constexpr std::size_t kMaxPendingTriangles = 1 << 16;
  RasterBatch pending_;
  Surface8* pending_target_ = nullptr;
  std::vector<Texture8*> pending_textures_;
  // The target and textures of the batch pending_ draws on the band threads
  // after FlushDraws(true), held (and marked in use) until it is done.
  Surface8* drawing_target_ = nullptr;
  std::vector<Texture8*> drawing_textures_;
  // Waits for the batch started, then lets go of its target and textures.
  void JoinDraws();
  void ReleaseDrawing();
  std::vector<RecordedDraw> kept_;
  std::size_t kept_triangles_ = 0;
  // The last run drawn from kept draws into each of the last few targets:
  // its draws, its target and the target's version right after it; usable
  // only when it began by filling the whole target. A frame that draws into
  // pictures before the back buffer (a transition's two scenes) keeps one
  // run per target.
  struct LastRun {
    std::vector<RecordedDraw> draws;
    const Surface8* target = nullptr;  // compared, never followed
    std::uint64_t version = 0;
    bool complete = false;
    std::uint64_t used = 0;  // the run count when last drawn (0: empty)
    // Its first changed draw when it was compared with the run before it
    // (the draw count when none changed; 0 when not compared).
    std::size_t first_changed = 0;
    // The picture of the first draws that the runs keep repeating.
    UnderLayer under;
  };
  static constexpr std::size_t kLastRunTargets = 4;
  // The slot of the target's last run, else the least recently used one.
  LastRun& LastRunSlot(const Surface8* target);
  std::array<LastRun, kLastRunTargets> last_runs_;
  std::uint64_t kept_run_count_ = 0;
  std::vector<RecordedDraw> spare_draws_;
  std::vector<std::uint32_t> keep_map_;  // vertex renumbering of KeepTriangles
  std::vector<char> kept_same_;          // RunKeptDraws: draw i equals the last run's
  // RunKeptDraws: the last run's draw that draw i is compared with (null for
  // a draw the last run did not have), and the last run's draws this run no
  // longer has, each with the draw of this run it came before (kept_.size()
  // when it came last).
  std::vector<const RecordedDraw*> kept_was_;
  std::vector<std::pair<std::size_t, const RecordedDraw*>> kept_gone_;
  std::vector<std::size_t> pair_counts_;  // PairWithLastRun's
  std::vector<RECT> changed_boxes_;      // RunKeptDraws: what the changed draws reach
  std::vector<RECT> redrawn_boxes_;      // RunKeptDraws: the same, as rectangles apart
  KeptRunDamage kept_damage_;            // RunKeptDraws: what moved pictures change
  RowSpans redrawn_rows_;                // RunKeptDraws: the pixels drawn again
  std::vector<RECT> standing_rects_;     // DrawKeptRowSpans: the rectangles that stand
  std::vector<RECT> standing_across_;    // DrawKeptRowSpans: those across the current row
  std::vector<char> kept_alike_;         // RunKeptDraws: draw i samples as the last run's did
  // The sampled texels of the draws that sample as the last run's, each with
  // the draw they were sampled for and the run count when last used.
  struct KeptSampling {
    RecordedDraw shape;
    SampledTexels texels;
    std::uint64_t used = 0;
  };
  std::vector<std::unique_ptr<KeptSampling>> kept_samplings_;
  // A draw's vertices and indices, kept from draw to draw (under the lock).
  std::vector<RasterVertex> draw_vertices_;
  std::vector<std::uint32_t> draw_indices_;
  // Where the parts of a vertex of a flexible vertex format lie, for the
  // format of the last draw that asked (FvfLayoutOf).
  struct FvfLayout {
    DWORD fvf = 0;
    std::size_t bytes = 0;  // of a vertex
    bool has_diffuse = false;
    std::size_t diffuse_off = 0;
    int sets = 0;
    std::size_t tex_off[8] = {};
    int tex_floats[8] = {};
  };
  FvfLayout fvf_layout_;
  const FvfLayout& FvfLayoutOf(DWORD fvf);
};

// Internal helpers shared by the implementation files.
// Set while some failure is injected, and while calls are recorded (read
// inline by every call of the device and its resources).
extern std::atomic<bool> g_d3d_any_failure;
extern std::atomic<bool> g_d3d_recording;
HRESULT D3DTakeInjectedFailure(const char* method);
inline HRESULT D3DInjectedFailure(const char* method) {
  return g_d3d_any_failure.load(std::memory_order_relaxed) ? D3DTakeInjectedFailure(method) : D3D_OK;
}
bool D3DTextureFormatOffered(const D3DCapsProfile& profile, D3DFORMAT format);
inline bool D3DRecording() { return g_d3d_recording.load(std::memory_order_relaxed); }
void D3DRecordCall(const char* call, std::initializer_list<DWORD> args, const BYTE* vertices, std::size_t vertex_bytes);
inline void D3DRecord(const char* call, std::initializer_list<DWORD> args, const BYTE* vertices = nullptr,
                      std::size_t vertex_bytes = 0) {
  if (D3DRecording()) D3DRecordCall(call, args, vertices, vertex_bytes);
}
void D3DDeliverPresentedFrame(const D3DPresentedFrame& frame);
bool D3DHasPresentHook();
void D3DRegisterDevice(Device8* device);
void D3DUnregisterDevice(Device8* device);
HRESULT D3DGlobalLossState();
void D3DDeviceWasReset();

}  // namespace platform
