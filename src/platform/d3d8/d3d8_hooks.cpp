/*
 * Holds the process-wide settings, injected failures, call records and counters that tests and the
 * software device share. Maps, vectors and the hook function are read and written under one mutex,
 * while switches and counters are atomics that drawing code can read without it. Two of those
 * atomics mirror guarded state: one tells whether failures are pending, the other whether a
 * present hook is set. Devices enter and leave a registry here, so that a simulated loss reaches
 * each one registered at that moment. The fast path functions gather the separate switches into
 * one struct and write them back from it.
 */
#include "platform/d3d8/d3d8_hooks.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/d3d8/d3d8_device.h"

namespace platform {
namespace {

std::mutex g_mutex;  // guards everything below
D3DCapsProfile g_profile;
// Maps a method name to the result it must return and the number of calls still to fail. A stored
// count is above zero: an entry goes when its count runs out.
std::map<std::string, std::pair<HRESULT, int>> g_failures;
std::vector<D3DCallRecord> g_records;
std::function<void(const D3DPresentedFrame&)> g_present_hook;
// Follows whether g_present_hook is non-empty, so that the test before a frame is built needs no
// lock.
std::atomic<bool> g_has_present_hook{false};
// The counts below are written while drawing, some by the band threads: each
// has a cache line of its own, apart from the settings read for every band.
std::set<Device8*> g_devices;
// 0 means that no count was set, and D3DRasterThreads then works one out from the processors.
alignas(64) std::atomic<int> g_threads{0};
std::atomic<bool> g_deferred{true};
std::atomic<bool> g_hidden_spans{true};
alignas(64) std::atomic<int> g_hidden_span_batches{0};
std::atomic<bool> g_copy_rect_rows{true};
alignas(64) std::atomic<int> g_copy_rect_entries{0};
alignas(64) std::atomic<int> g_picture_alpha_reads{0};
alignas(64) std::atomic<int> g_kept_triangle_setups{0};
std::atomic<bool> g_diffuse_rows{true};
std::atomic<bool> g_lent_back_buffer{true};
alignas(64) std::atomic<int> g_diffuse_row_plans{0};

}  // namespace

// Equals !g_failures.empty() after each change of the map, and can be read without the mutex. Code
// that changes g_failures must update it before unlocking.
std::atomic<bool> g_d3d_any_failure{false};
std::atomic<bool> g_d3d_recording{false};

D3DCapsProfile DefaultCapsProfile() { return D3DCapsProfile{}; }

void InstallCapsProfile(const D3DCapsProfile& profile) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_profile = profile;
}

void ResetCapsProfile() { InstallCapsProfile(DefaultCapsProfile()); }

D3DCapsProfile InstalledCapsProfile() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_profile;
}

// The registry holds bare pointers and owns nothing, so a device must be unregistered before it is
// destroyed. Registering twice leaves one entry.
void D3DRegisterDevice(Device8* device) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_devices.insert(device);
}

void D3DUnregisterDevice(Device8* device) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_devices.erase(device);
}

void D3DSimulateDeviceLoss() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The lock is held across the loop, so no device can unregister while it is being visited.
  // SetLossState must therefore not call back into a function here that takes g_mutex, which is
  // not recursive.
  for (Device8* d : g_devices) d->SetLossState(D3DERR_DEVICELOST);
}

void D3DAllowDeviceReset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (Device8* d : g_devices) d->SetLossState(D3DERR_DEVICENOTRESET);
}

// A new request replaces the pending one for that method instead of adding to it: 3 and then 2
// leaves 2 failures. A count of zero or less cancels it.
void D3DFailNextCalls(const std::string& method, HRESULT result, int times) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (times <= 0) {
    g_failures.erase(method);
  } else {
    g_failures[method] = {result, times};
  }
  g_d3d_any_failure = !g_failures.empty();
}

void D3DClearInjectedFailures() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failures.clear();
  g_d3d_any_failure = false;
}

HRESULT D3DTakeInjectedFailure(const char* method) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_failures.find(method);
  if (it == g_failures.end()) return D3D_OK;
  // The result is copied out first, because the erase below destroys the entry. With a count of 2,
  // the first call leaves 1, the second reaches 0 and erases the entry, and the third gets D3D_OK.
  HRESULT hr = it->second.first;
  if (--it->second.second <= 0) g_failures.erase(it);
  g_d3d_any_failure = !g_failures.empty();
  return hr;
}

std::string D3DCallRecord::Text() const {
  std::string s = call + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(args[i]);
  }
  return s + ")";
}

// Only the flag changes: records of an earlier run stay until D3DClearRecording, and D3DRecordCall
// itself does not look at the flag.
void D3DStartRecording() { g_d3d_recording = true; }
void D3DStopRecording() { g_d3d_recording = false; }

std::vector<D3DCallRecord> D3DRecordedCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_records;
}

void D3DClearRecording() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_records.clear();
}


void D3DRecordCall(const char* call, std::initializer_list<DWORD> args, const BYTE* vertices,
                   std::size_t vertex_bytes) {
  // The record is built before the lock is taken, so copying a large vertex block does not hold up
  // other threads.
  D3DCallRecord r;
  r.call = call;
  r.args.assign(args.begin(), args.end());
  // With a null pointer the vertices stay empty and vertex_bytes is ignored.
  if (vertices != nullptr) r.vertices.assign(vertices, vertices + vertex_bytes);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_records.push_back(std::move(r));
}

void SetD3DPresentHook(std::function<void(const D3DPresentedFrame&)> hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_present_hook = std::move(hook);
  g_has_present_hook = static_cast<bool>(g_present_hook);
}

bool D3DHasPresentHook() { return g_has_present_hook.load(std::memory_order_relaxed); }

void D3DDeliverPresentedFrame(const D3DPresentedFrame& frame) {
  std::function<void(const D3DPresentedFrame&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The hook is copied under the lock and called after it is released, so it may itself use
    // these functions, even to replace itself. A frame already past this point still goes to the
    // old hook.
    hook = g_present_hook;
  }
  if (hook) hook(frame);
}

bool D3DPeekSurface(IDirect3DSurface8* surface, D3DLOCKED_RECT* bits, D3DSURFACE_DESC* desc) {
  auto* s = dynamic_cast<Surface8*>(surface);
  // A null pointer or a surface of another class ends here, with both output structs untouched.
  if (s == nullptr) return false;
  // Waiting draws must land before the pixels are handed out, or the caller would see an older
  // picture.
  s->FlushPendingDraws(true);
  if (desc != nullptr) s->GetDesc(desc);
  if (bits != nullptr) {
    bits->pBits = s->store().bits;
    bits->Pitch = s->store().pitch;
    s->Touch();  // the caller may write through the pointer
  }
  return true;
}

void SetD3DDeferredDrawing(bool on) { g_deferred = on; }
bool D3DDeferredDrawing() { return g_deferred.load(); }

void SetD3DHiddenSpanSkipping(bool on) { g_hidden_spans = on; }
bool D3DHiddenSpanSkipping() { return g_hidden_spans.load(std::memory_order_relaxed); }
int D3DHiddenSpanBatchCount() { return g_hidden_span_batches.load(); }
// Relaxed order is enough for a plain tally: no increment is lost, and no other data is published
// through it.
void CountHiddenSpanBatch() { g_hidden_span_batches.fetch_add(1, std::memory_order_relaxed); }
void SetD3DCopyRectRows(bool on) { g_copy_rect_rows = on; }
bool D3DCopyRectRows() { return g_copy_rect_rows.load(std::memory_order_relaxed); }
int D3DCopyRectEntryCount() { return g_copy_rect_entries.load(); }
void CountCopyRectEntry(int n) { g_copy_rect_entries.fetch_add(n, std::memory_order_relaxed); }
int D3DKeptTriangleSetupCount() { return g_kept_triangle_setups.load(); }
void CountKeptTriangleSetup() { g_kept_triangle_setups.fetch_add(1, std::memory_order_relaxed); }
int D3DPictureAlphaReadCount() { return g_picture_alpha_reads.load(); }
void CountPictureAlphaRead() { g_picture_alpha_reads.fetch_add(1, std::memory_order_relaxed); }

void SetD3DLentBackBuffer(bool on) { g_lent_back_buffer = on; }
bool D3DLentBackBuffer() { return g_lent_back_buffer.load(std::memory_order_relaxed); }

void SetD3DDiffuseRowPath(bool on) { g_diffuse_rows = on; }
bool D3DDiffuseRowPath() { return g_diffuse_rows.load(std::memory_order_relaxed); }
int D3DDiffuseRowPlanCount() { return g_diffuse_row_plans.load(); }
void CountDiffuseRowPlan(int n) { g_diffuse_row_plans.fetch_add(n, std::memory_order_relaxed); }

// A new switch has to be added here, in D3DCurrentFastPaths and in SetD3DFastPaths, or saving and
// restoring the set will miss it.
D3DFastPaths D3DFastPaths::All(bool on) {
  D3DFastPaths p;
  p.deferred_drawing = p.hidden_span_skipping = p.copy_rect_rows = p.lent_back_buffer = p.diffuse_row_path =
      p.stage_row_path = p.program_row_path = p.mask_row_path = p.blur_target_rows = p.blur_pass_rows =
          p.frame_reuse = p.moved_picture_damage = p.under_layer = on;
  return p;
}

// Each switch is read on its own, so a change made meanwhile by another thread can give a mixture
// of old and new values.
D3DFastPaths D3DCurrentFastPaths() {
  D3DFastPaths p;
  p.deferred_drawing = D3DDeferredDrawing();
  p.hidden_span_skipping = D3DHiddenSpanSkipping();
  p.copy_rect_rows = D3DCopyRectRows();
  p.lent_back_buffer = D3DLentBackBuffer();
  p.diffuse_row_path = D3DDiffuseRowPath();
  p.stage_row_path = D3DStageRowPath();
  p.program_row_path = D3DProgramRowPath();
  p.mask_row_path = D3DMaskRowPath();
  p.blur_target_rows = D3DBlurTargetRows();
  p.blur_pass_rows = D3DBlurPassRows();
  p.frame_reuse = D3DFrameReuse();
  p.moved_picture_damage = D3DMovedPictureDamage();
  p.under_layer = D3DUnderLayer();
  return p;
}

void SetD3DFastPaths(const D3DFastPaths& p) {
  SetD3DDeferredDrawing(p.deferred_drawing);
  SetD3DHiddenSpanSkipping(p.hidden_span_skipping);
  SetD3DCopyRectRows(p.copy_rect_rows);
  SetD3DLentBackBuffer(p.lent_back_buffer);
  SetD3DDiffuseRowPath(p.diffuse_row_path);
  SetD3DStageRowPath(p.stage_row_path);
  SetD3DProgramRowPath(p.program_row_path);
  SetD3DMaskRowPath(p.mask_row_path);
  SetD3DBlurTargetRows(p.blur_target_rows);
  SetD3DBlurPassRows(p.blur_pass_rows);
  SetD3DFrameReuse(p.frame_reuse);
  SetD3DMovedPictureDamage(p.moved_picture_damage);
  SetD3DUnderLayer(p.under_layer);
}

// Counts are limited to 0..8: 12 becomes 8, and -1 becomes 0, which returns to the automatic
// count.
void SetD3DRasterThreads(int count) { g_threads = std::clamp(count, 0, 8); }

bool D3DRasterThreadsSet() { return g_threads.load() > 0; }

int D3DRasterThreads() {
  int n = g_threads.load();
  if (n > 0) return n;
  // Asked once: the library reads a system file on every call, and draws
  // ask for every band split. The processors this process may run on, not
  // all the machine's: more band threads than processors wait on each other.
  static const int kHardware = [] {
    // The library may answer 0 when it cannot tell; that ends as one thread below.
    unsigned hw = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    // Pid 0 asks about the calling thread. If the call fails, the library's number stands. A
    // machine of 16 processors with 4 allowed gives 4, and with all 16 allowed gives 8. The answer
    // is kept, so a later change of affinity goes unnoticed.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
      hw = static_cast<unsigned>(CPU_COUNT(&allowed));
    return static_cast<int>(std::clamp(hw == 0 ? 1u : hw, 1u, 8u));
  }();
  return kHardware;
}

}  // namespace platform
