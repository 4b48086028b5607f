// The window's device: creation and its fallbacks, presentation parameters,
// the wrappers' failure reports and the lost device, the draw frame.
#include "support/d3d_test_support.h"
#include "graphics/device_caps.h"
#include "graphics/restore_manager.h"

namespace d3d_test {
namespace {

using vesk_test::TraceCapture;

// The values checked here are the state a new device starts from; GetRenderState() answers with
// the cull mode.
TEST_F(DeviceTest, FrameBuildsAUsableDeviceAtTheClientSize) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* device = Device();
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->IsDeviceLost());
  int w = 0, h = 0;
  device->GetBackBufferSize(&w, &h);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_EQ(device->GetBackBufferFormat(), D3DFMT_X8R8G8B8);
  EXPECT_EQ(device->GetRenderState(), static_cast<DWORD>(D3DCULL_CCW));
  EXPECT_FALSE(device->IsAlphaBlendEnabled());
  EXPECT_EQ(CD3DDeviceReference::GetDevice(), device);
  // A second Direct3D object for the same window is refused.
  TraceCapture trace;
  // The refusal must leave the first object in place, which the lookup by window below confirms.
  EXPECT_FALSE(CDirect3D8Manager::GetInstance()->Initialize(Hwnd()));
  EXPECT_TRUE(trace.Contains("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました"));
  EXPECT_EQ(CDirect3D8Manager::GetInstance()->GetDirect3D8(Hwnd())->GetDevice(), device);
}

// The window fitted to another size, then the device restored: the back
// buffer the scenes measure is the one presented.
TEST_F(DeviceTest, RestoreTakesTheWindowsNewClientSize) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* device = Device();
  ASSERT_TRUE(window_.SetClientSize(kWidth + 160, kHeight + 120));
  // The device is not lost here; restoring it still rebuilds the back buffer from the current
  // client area.
  ASSERT_TRUE(frame_->RestoreDevice());
  int w = 0, h = 0;
  device->GetBackBufferSize(&w, &h);
  EXPECT_EQ(w, kWidth + 160);
  EXPECT_EQ(h, kHeight + 120);
  int presentedWidth = 0, presentedHeight = 0;
  // The hook writes to locals by reference, so it has to be taken out before the test returns.
  platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) {
    presentedWidth = f.width;
    presentedHeight = f.height;
  });
  ASSERT_TRUE(frame_->BeginScene());
  frame_->EndScene();
  frame_->Present();
  platform::SetD3DPresentHook(nullptr);
  EXPECT_EQ(presentedWidth, w);
  EXPECT_EQ(presentedHeight, h);
}

// Four injected failures use up the four attempts in order: hardware with hardware vertices,
// hardware with software vertices, then the two software devices. The frame itself is still made,
// with a device that counts as lost and refuses its calls.
TEST_F(DeviceTest, FailedCreationTriesFourWaysAndReportsOncePerChange) {
  TraceCapture trace;
  platform::D3DFailNextCalls("IDirect3D8::CreateDevice", D3DERR_NOTAVAILABLE, 4);
  ASSERT_TRUE(MakeFrame());
  const std::vector<std::string> expected = {
      "CD3DDevice::CreateDevice() D3D_HAL/HardwareVertex での作成に失敗",
      "CD3DDevice::CreateDevice() D3D_HAL/SoftwareVertex での作成に失敗",
      "CD3DDevice::CreateDevice() D3D_SW/SoftwareVertex での作成に失敗",
      "CD3DDevice::CreateDevice() D3D_REF/SoftwareVertex での作成に失敗",
      "CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません",
  };
  // The Direct3D wrapper also writes to the trace for a failed call, so just the device's own
  // lines are compared, order included.
  std::vector<std::string> own;
  for (const std::string& line : trace.Lines())
    if (line.rfind("CD3DDevice::CreateDevice()", 0) == 0) own.push_back(line);
  EXPECT_EQ(own, expected);
  EXPECT_TRUE(trace.Contains("CDirect3D8::CreateDevice() CreateDevice()に失敗[APIReturnValue:D3DERR_NOTAVAILABLE]"));
  CD3DDevice* device = Device();
  EXPECT_TRUE(device->IsDeviceLost());
  EXPECT_FALSE(device->ClearTarget(0xFF000000));
  EXPECT_FALSE(device->BeginScene());
  EXPECT_FALSE(frame_->Clear(0));

  // Failing again on the next frames says nothing new.
  trace.Clear();
  // Eight failures cover two restores of four attempts each.
  platform::D3DFailNextCalls("IDirect3D8::CreateDevice", D3DERR_NOTAVAILABLE, 8);
  EXPECT_FALSE(frame_->RestoreDevice());
  EXPECT_FALSE(frame_->RestoreDevice());
  EXPECT_TRUE(trace.Lines().empty());
  // Once a creation succeeds, a later failure is reported again.
  platform::D3DClearInjectedFailures();
  EXPECT_TRUE(frame_->RestoreDevice());
  EXPECT_FALSE(device->IsDeviceLost());
  platform::D3DFailNextCalls("IDirect3D8::CreateDevice", D3DERR_NOTAVAILABLE, 4);
  // The successful restore has rearmed the report, so the closing message appears again although
  // the trace was not cleared in between.
  EXPECT_FALSE(device->CreateDevice());
  EXPECT_TRUE(trace.Contains("CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません"));
}

// Both conditions must hold. The memory limit is inclusive: 0x5000000 bytes (80 MiB) is enough and
// one byte less is not. At 59 or 75 hertz even 256 MiB does not turn it on.
TEST_F(DeviceTest, VSyncOnlyAtSixtyHertzWithEnoughTextureMemory) {
  struct Case {
    int refresh;
    std::uint32_t memory;
    bool vsync;
  };
  const Case cases[] = {{60, 0x5000000, true}, {60, 0x4ffffff, false}, {59, 0x10000000, false},
                        {75, 0x10000000, false}};
  // Static, so the lambda below can read the current case's rate without capturing anything.
  static int refresh = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refresh);
    refresh = c.refresh;
    platform::WindowBridge bridge;
    bridge.desktop_mode = [](platform::DisplayModeInfo* mode) {
      *mode = {1280, 720, refresh};
      return true;
    };
    platform::SetWindowBridge(bridge);
    platform::D3DCapsProfile profile;
    profile.texture_memory = c.memory;
    platform::InstallCapsProfile(profile);
    // The frame is built after the mode and the profile are installed and destroyed at the end of
    // the round, so each case gets a device created under its own settings.
    ASSERT_TRUE(MakeFrame());
    EXPECT_EQ(Device()->IsVSyncPresent(), c.vsync);
    frame_.reset();
  }
}

// The capacity moves in steps whose lower bounds are inclusive: below 40 MiB of texture memory it
// is 8 MiB, from 40 MiB it is 16 MiB, and from 65 MiB it is 24 MiB. The cases sit on each bound
// and one byte below it.
TEST_F(DeviceTest, PoolCapacityFollowsTheTextureMemory) {
  struct Case {
    std::uint32_t memory;
    DWORD capacity;
  };
  const Case cases[] = {{0x2800000 - 1, 0x800000}, {0x2800000, 0x1000000}, {0x4100000 - 1, 0x1000000},
                        {0x4100000, 0x1800000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    platform::D3DCapsProfile profile;
    profile.texture_memory = c.memory;
    platform::InstallCapsProfile(profile);
    ASSERT_TRUE(MakeFrame());
    EXPECT_EQ(Device()->GetTexturePool().GetCapacity(), c.capacity);
    frame_.reset();
  }
}

TEST_F(DeviceTest, DeviceWithoutPixelShadersReportsTinyTextureMemory) {
  platform::D3DCapsProfile profile;
  profile.pixel_shader_version = D3DPS_VERSION(1, 1);
  platform::InstallCapsProfile(profile);
  ASSERT_TRUE(MakeFrame());
  CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
  EXPECT_TRUE(caps->CanUsePixelShader(0));
  EXPECT_FALSE(caps->CanUsePixelShader(2));
  // The profile is changed between two frames, and the caps pointer is fetched again because the
  // earlier one belongs to the frame that is gone.
  frame_.reset();
  profile.pixel_shader_version = 0;
  platform::InstallCapsProfile(profile);
  ASSERT_TRUE(MakeFrame());
  caps = CD3DDeviceReference::GetDeviceCaps();
  // Without pixel shaders the total and free figures are replaced by 32, while the reported figure
  // keeps the profile's value. The pool then gets its smallest capacity, so code that budgets by
  // these figures sees almost no memory.
  EXPECT_EQ(caps->GetTextureMemory(), 32u);
  EXPECT_EQ(caps->GetFreeTextureMemory(), 32u);
  EXPECT_EQ(caps->GetReportedTextureMemory(), profile.texture_memory);
  EXPECT_EQ(Device()->GetTexturePool().GetCapacity(), 0x800000u);
}

TEST_F(DeviceTest, FailedCallsReportTheResultByName) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* device = Device();
  TraceCapture trace;
  // With no count given, a single call fails.
  platform::D3DFailNextCalls("BeginScene", D3DERR_INVALIDCALL);
  EXPECT_FALSE(device->BeginScene());
  EXPECT_EQ(trace.Lines(),
            std::vector<std::string>{"CD3DDevice::BeginScene() BeginScene()に失敗[APIReturnValue:D3DERR_INVALIDCALL]"});
  EXPECT_FALSE(device->IsInScene());

  // A multi-state setter stops at the failing state and records nothing of it.
  trace.Clear();
  // Sets a known pair of blend factors first, so the checks below can tell an unchanged record
  // from one that was partly overwritten.
  ASSERT_TRUE(device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA));
  platform::D3DStartRecording();
  platform::D3DFailNextCalls("SetRenderState", D3DERR_INVALIDCALL);
  EXPECT_FALSE(device->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ONE));
  // The source blend is sent first and fails, so the destination blend is not sent. The recorder
  // lists neither, which means a failed call does not appear in it.
  EXPECT_TRUE(Calls("SetRenderState").empty());
  EXPECT_EQ(device->GetSourceBlend(), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(device->GetDestBlend(), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_TRUE(trace.Contains(
      "CD3DDevice::SetAlphaBlendMode() SetRenderState(D3DRS_SRCBLEND)に失敗[APIReturnValue:D3DERR_INVALIDCALL]"));
}

TEST_F(DeviceTest, SettersAlwaysSendAndRecord) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* device = Device();
  platform::D3DStartRecording();
  EXPECT_TRUE(device->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ONE));
  EXPECT_TRUE(device->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ONE));
  // Two states for each of two identical calls: a value equal to the recorded one is sent again,
  // not skipped.
  EXPECT_EQ(Calls("SetRenderState").size(), 4u);
  // Direct3D 8 has stages 0 to 7, so stage 8 is refused before anything reaches the device.
  EXPECT_FALSE(device->SetTexture(nullptr, 8));
  EXPECT_TRUE(Calls("SetTexture").empty());
  // Handle 0 is treated differently by the two setters: for vertex shaders it succeeds without a
  // device call, for pixel shaders it is sent on.
  EXPECT_TRUE(device->SetVertexShader(0));
  EXPECT_TRUE(Calls("SetVertexShader").empty());
  EXPECT_TRUE(device->SetPixelShader(0));
  EXPECT_EQ(Calls("SetPixelShader").size(), 1u);
  EXPECT_FALSE(device->DrawPrimitive());  // no vertex buffer
  // There is no depth surface to clear, as the null below shows.
  EXPECT_FALSE(device->ClearZBuffer(1.0f));
  EXPECT_EQ(device->GetRenderZBufferSurface(), nullptr);
}

TEST_F(DeviceTest, LostDeviceAnswersFalseSilentlyAndKeepsTheRecord) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* device = Device();
  // Changed before the loss, so that the record has something to keep.
  ASSERT_TRUE(device->EnableAlphaBlend(true));
  platform::D3DSimulateDeviceLoss();
  TraceCapture trace;
  EXPECT_TRUE(device->IsDeviceLost());
  // The loss is simulated without allowing a reset, so the device is lost and cannot be reset yet.
  EXPECT_TRUE(device->IsLostUnresettable());
  EXPECT_FALSE(device->ClearTarget(0xFF00FF00));
  EXPECT_FALSE(frame_->Clear(0xFF00FF00));
  EXPECT_FALSE(device->BeginScene());
  EXPECT_FALSE(device->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO));
  EXPECT_EQ(device->CreateTexture(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false), nullptr);
  // The record still answers from before the loss, although the device refuses new calls.
  EXPECT_TRUE(device->IsAlphaBlendEnabled());
  EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(DeviceTest, DrawFrameClearsPresentsAndOnlyRestoresALostDevice) {
  ASSERT_TRUE(MakeFrame());
  // The colour half has taken effect even though the call returns false, so the result of Clear
  // cannot be read as nothing having been drawn.
  EXPECT_FALSE(frame_->Clear(0xFF204060));  // the depth half always fails
  EXPECT_EQ(BackPixel(3, 3), 0x204060u);
  ASSERT_TRUE(frame_->BeginScene());
  EXPECT_FALSE(frame_->BeginScene());  // nested: refused, not lost
  EXPECT_FALSE(Device()->IsResetFailed());
  EXPECT_TRUE(frame_->EndScene());
  EXPECT_TRUE(frame_->Present());
  EXPECT_TRUE(frame_->Present(RECT{0, 0, 8, 8}));

  // A frame bound to no window answers false throughout, IsDeviceLost() included. Not lost
  // therefore does not mean usable.
  CDirect3DDrawFrame unbound;
  EXPECT_FALSE(unbound.Clear(0));
  EXPECT_FALSE(unbound.BeginScene());
  EXPECT_FALSE(unbound.Present());
  EXPECT_FALSE(unbound.IsDeviceLost());
  EXPECT_FALSE(unbound.RestoreDevice());
}

// Counts the broadcasts that reach it.
struct CountingResource : IRestore3DResource {
  void Release() override { ++released; }
  void Restore() override { ++restored; }
  void Discard() override { ++discarded; }
  int released = 0, restored = 0, discarded = 0;
};

// Restoring can fail on many frames in a row before it works. The resources must be released on
// the first failure and not again, and rebuilt once when the device is back, so the counters are
// read after two failures and after the success.
TEST_F(DeviceTest, MinimisedRestoreReleasesOnceAndRebuildsOnce) {
  ASSERT_TRUE(MakeFrame());
  CountingResource resource;
  CRestore3DResourceManager::GetInstance()->Register(&resource);
  platform::D3DSimulateDeviceLoss();
  ShowWindow(Hwnd(), SW_MINIMIZE);
  Pump();
  // Fails because a reset is not allowed yet; this is the attempt that releases the resources.
  EXPECT_FALSE(frame_->RestoreDevice());
  platform::D3DAllowDeviceReset();
  EXPECT_FALSE(frame_->RestoreDevice());  // still minimised
  EXPECT_EQ(resource.released, 1);
  EXPECT_EQ(resource.restored, 0);
  EXPECT_TRUE(frame_->IsDeviceLost());
  ShowWindow(Hwnd(), SW_RESTORE);
  SetActiveWindow(Hwnd());
  // Lets the window handle its restore and activation messages before the device is tried again.
  Pump();
  EXPECT_TRUE(frame_->RestoreDevice());
  EXPECT_EQ(resource.released, 1);
  EXPECT_EQ(resource.restored, 1);
  EXPECT_FALSE(frame_->IsDeviceLost());
  EXPECT_TRUE(Device()->ClearTarget(0xFF000000));
  // The manager was given the address of a local, so the entry has to go before the local does.
  CRestore3DResourceManager::GetInstance()->Unregister(&resource);
}

TEST_F(DeviceTest, DestructionDiscardsTheDevicesOwnWindowResources) {
  ASSERT_TRUE(MakeFrame());
  CountingResource resource;
  CRestore3DResourceManager::GetInstance()->Register(&resource);
  // Destroyed by a thread that works for no application.
  CAppManager::GetInstance()->UnregisterApp(&app_);
  frame_.reset();
  EXPECT_EQ(resource.discarded, 1);
  CRestore3DResourceManager::GetInstance()->Unregister(&resource);
  // Puts the fixture's application back before its teardown runs.
  CAppManager::GetInstance()->RegisterApp(&app_);
}

// The device a thread finds for its window is asked for at every draw; the
// answer follows the window's Direct3D object as it goes and comes back,
// and the thread's application as it leaves and returns.
TEST_F(DeviceTest, TheDeviceFoundFollowsTheWindowsObjectAndApplication) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* first = Device();
  ASSERT_EQ(CD3DDeviceReference::GetDevice(), first);
  EXPECT_EQ(CD3DDeviceReference::GetDevice(), first);  // found again
  frame_.reset();
  EXPECT_EQ(CDirect3D8Manager::GetInstance()->GetDirect3D8(Hwnd()), nullptr);
  // An answer remembered from the two lookups above would now point to a destroyed device, so null
  // is required here.
  EXPECT_EQ(CD3DDeviceReference::GetDevice(), nullptr);
  ASSERT_TRUE(MakeFrame());
  // Compared with Device() and not with first, which is no longer valid once its frame is gone.
  EXPECT_EQ(CD3DDeviceReference::GetDevice(), Device());
  CAppManager::GetInstance()->UnregisterApp(&app_);
  // The device still exists here; it is the way from the thread to the window that is missing.
  EXPECT_EQ(CD3DDeviceReference::GetDevice(), nullptr);
  CAppManager::GetInstance()->RegisterApp(&app_);
  EXPECT_EQ(CD3DDeviceReference::GetDevice(), Device());
}

// The formats are given as raw D3DFORMAT numbers. A result of 0 is the answer for a code the
// function has no size for, so callers that divide or allocate by it must check for zero.
TEST(DeviceFormats, BitCountOfEveryFormat) {
  struct Case {
    int format;
    int bits;
  };
  const Case cases[] = {{21, 32}, {22, 32}, {77, 32}, {102, 32}, {20, 24}, {23, 16}, {26, 16}, {80, 16},
                        {101, 16}, {27, 8},  {28, 8},  {52, 8},   {1, 0},   {31, 0},  {100, 0}, {103, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GetD3DFormatBitCount(static_cast<D3DFORMAT>(c.format)), c.bits) << c.format;
}

}  // namespace
}  // namespace d3d_test
