// The object half of the software Direct3D 8 device: creation, caps
// profiles, pools and locks, copies, render targets, loss, presentation.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/d3d8/d3d8_device.h"
#include "platform/ddraw/texture_memory.h"

#include "platform/d3d8/d3d8_test_support.h"

namespace {

using d3d8_test::DeviceFixture;

// Creation goes through a version handshake: a number other than D3D_SDK_VERSION yields a null
// pointer, with no error code to read.
TEST(D3D8Create, RefusesOtherSdkVersions) {
  EXPECT_EQ(Direct3DCreate8(120), nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // Release returns the references that remain, so 0 shows that creation handed out exactly one.
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3D8Create, InjectedFailureMakesCreateReturnNull) {
  // The failure is armed by call name and, with no count given, is used up by one call: the create
  // below fails and the one after it succeeds.
  platform::D3DFailNextCalls("Direct3DCreate8", E_FAIL);
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  d3d->Release();
}

// Installs one profile at a time, creates a fresh object and device under it, and compares what
// both report with the profile's own fields. A field added to the profile needs a case that
// changes it, or a value fixed in the code would pass here.
TEST(D3D8Create, CapsFollowTheInstalledProfile) {
  struct Case {
    const char* name;
    platform::D3DCapsProfile profile;
  };
  platform::D3DCapsProfile no_ps;
  no_ps.pixel_shader_version = 0;
  no_ps.hardware_tnl = false;
  platform::D3DCapsProfile two_stages;
  two_stages.max_texture_blend_stages = 2;
  platform::D3DCapsProfile small;
  small.max_texture_width = small.max_texture_height = 512;
  small.square_only = true;
  small.texture_memory = 32u << 20;
  const Case cases[] = {{"default", platform::DefaultCapsProfile()}, {"no ps", no_ps}, {"two stages", two_stages},
                        {"small", small}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::InstallCapsProfile(c.profile);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DCAPS8 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, c.profile.pixel_shader_version);
    EXPECT_EQ(caps.MaxTextureBlendStages, c.profile.max_texture_blend_stages);
    EXPECT_EQ(caps.MaxTextureWidth, c.profile.max_texture_width);
    EXPECT_EQ(caps.MaxTextureHeight, c.profile.max_texture_height);
    // The profile holds a bool while the caps hold a bit mask, so the masked bit is turned into
    // true or false before the two are compared.
    EXPECT_EQ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0, c.profile.square_only);
    EXPECT_EQ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0, c.profile.hardware_tnl);
    D3DPRESENT_PARAMETERS pp = DeviceFixture::Params(8, 8);
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
    // The whole profile figure is expected although the device already owns an 8 by 8 back buffer,
    // so the back buffer must not be charged against texture memory.
    EXPECT_EQ(dev->GetAvailableTextureMem(), c.profile.texture_memory);
    dev->Release();
    d3d->Release();
  }
  // The installed profile is shared by the whole process. Left in place, the small one would limit
  // the textures of later tests to 512 by 512 squares.
  platform::ResetCapsProfile();
}

TEST(D3D8Create, DefaultProfileMatchesTheDesign) {
  platform::D3DCapsProfile p = platform::DefaultCapsProfile();
  EXPECT_EQ(p.pixel_shader_version, D3DPS_VERSION(1, 4));
  EXPECT_EQ(p.max_texture_blend_stages, 4u);
  EXPECT_EQ(p.max_texture_width, 2048u);
  // 256u << 20 is 268435456 bytes, or 256 MiB.
  EXPECT_EQ(p.texture_memory, 256u << 20);
  EXPECT_FALSE(p.square_only);
  EXPECT_TRUE(p.hardware_tnl);
}

// A size of 0 by 0 asks the device to take the window's client size. The same parameters serve
// both attempts, so the refused one must leave the zeros in them, or the second would not ask the
// window at all.
TEST(D3D8Create, BackBufferSizeComesFromTheWindowWhenNotGiven) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp = DeviceFixture::Params(0, 0);
  IDirect3DDevice8* dev = nullptr;
  // No window layer: the client size is unknown.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev, nullptr);
  platform::WindowBridge bridge;
  // The bridge stands in for the window layer: returning true tells the device that the 40 by 30
  // written here is a real client size.
  bridge.client_size = [](HWND, int* w, int* h) {
    *w = 40;
    *h = 30;
    return true;
  };
  platform::SetWindowBridge(bridge);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
  // The size that was chosen is written back into the caller's parameters as well as used for the
  // back buffer, which is checked separately below.
  EXPECT_EQ(pp.BackBufferWidth, 40u);
  EXPECT_EQ(pp.BackBufferHeight, 30u);
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC d{};
  bb->GetDesc(&d);
  EXPECT_EQ(d.Width, 40u);
  EXPECT_EQ(d.Height, 30u);
  EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
  // GetBackBuffer added a reference for the caller, which has to be given back besides the
  // device's own.
  bb->Release();
  dev->Release();
  d3d->Release();
  // The bridge is process-wide too. Left installed, it would give a client size to later tests
  // that expect none.
  platform::ResetWindowBridge();
}

TEST(D3D8Create, AdapterModesAndFormatChecks) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  UINT n = d3d->GetAdapterModeCount(0);
  // This has to stop the test: with a count of 0, n - 1 below would wrap round to the largest
  // unsigned value.
  ASSERT_GT(n, 0u);
  EXPECT_EQ(d3d->EnumAdapterModes(0, n - 1, &mode), D3D_OK);
  // Valid mode indices run from 0 to n - 1, so the count itself is the first one refused.
  EXPECT_EQ(d3d->EnumAdapterModes(0, n, &mode), D3DERR_INVALIDCALL);
  for (D3DFORMAT f : {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                      D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2, D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4})
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f), D3D_OK) << f;
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8),
            D3DERR_NOTAVAILABLE);
  // The usage counts as well as the format: a texture meant as a depth buffer is reported as not
  // available.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
                                   D3DFMT_D16),
            D3DERR_NOTAVAILABLE);
  d3d->Release();
  platform::D3DCapsProfile p;
  p.refused_texture_formats = {D3DFMT_A8R8G8B8};
  platform::InstallCapsProfile(p);
  // The object is made again after the profile is installed, so the check does not depend on
  // whether an older object would notice the change.
  d3d = Direct3DCreate8(D3D_SDK_VERSION);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE);
  d3d->Release();
  platform::ResetCapsProfile();
}

// Three textures are refused, each for a single reason: 1024 is over the 512 limit, 256 by 128 is
// not square, and the last has a good size but a refused format. The limit itself, 512 by 512, is
// still accepted.
TEST_F(DeviceFixture, TextureCreationFollowsTheProfileLimits) {
  platform::D3DCapsProfile p;
  p.max_texture_width = p.max_texture_height = 512;
  p.square_only = true;
  p.refused_texture_formats = {D3DFMT_A8R8G8B8};
  Make(p, 8, 8);
  IDirect3DTexture8* t = nullptr;
  EXPECT_EQ(dev_->CreateTexture(1024, 1024, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateTexture(256, 128, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  // One pointer is passed to all three refused calls, so null here shows that none of them wrote
  // to it.
  EXPECT_EQ(t, nullptr);
  ASSERT_EQ(dev_->CreateTexture(512, 512, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3D_OK);
  D3DSURFACE_DESC d{};
  ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
  EXPECT_EQ(d.Width, 512u);
  EXPECT_EQ(d.Format, D3DFMT_A4R4G4B4);
  EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
  t->Release();
}

// A default-pool texture refuses locks both directly and through its surface. A managed one takes
// one lock at a time, reports an unlock without a lock as an error, and checks the rectangle
// against the level's size.
TEST_F(DeviceFixture, LockRulesPerPool) {
  IDirect3DTexture8* def = Texture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DTexture8* man = Texture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(def->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(Level0(def)->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(man->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Four pixels of 4 bytes each make a row of 16 bytes.
  EXPECT_EQ(lr.Pitch, 16);
  EXPECT_EQ(man->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // no nesting
  EXPECT_EQ(man->UnlockRect(0), D3D_OK);
  EXPECT_EQ(man->UnlockRect(0), D3DERR_INVALIDCALL);
  RECT sub{1, 2, 3, 4};
  ASSERT_EQ(man->LockRect(0, &lr, &sub, 0), D3D_OK);
  D3DLOCKED_RECT whole{};
  // After this unlock the old pBits serves only as an address to subtract, not to read through.
  // The rectangle starts at column 1 of row 2, so it lies 2 * 16 + 1 * 4 = 36 bytes past the start
  // of the whole level.
  man->UnlockRect(0);
  man->LockRect(0, &whole, nullptr, 0);
  EXPECT_EQ(static_cast<BYTE*>(lr.pBits) - static_cast<BYTE*>(whole.pBits), 2 * 16 + 1 * 4);
  man->UnlockRect(0);
  // The right edge, 5, is one past the width of 4, and the lock is refused rather than cut down to
  // fit.
  RECT outside{2, 2, 5, 3};
  EXPECT_EQ(man->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  // Render targets exist in the default pool only.
  IDirect3DTexture8* bad = nullptr;
  EXPECT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad),
            D3DERR_INVALIDCALL);
  def->Release();
  man->Release();
}

// Each thread has a texture to itself, so the threads can meet only in state that the device's
// objects share. No thread waits for another before the joins.
TEST_F(DeviceFixture, LocksWorkFromSeveralThreadsAtOnce) {
  std::vector<IDirect3DTexture8*> textures;
  for (int i = 0; i < 4; ++i) textures.push_back(Texture(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([t = textures[i], i] {
      for (int round = 0; round < 50; ++round) {
        D3DLOCKED_RECT lr{};
        if (t->LockRect(0, &lr, nullptr, 0) != D3D_OK) continue;
        // Fills the first row alone, 64 pixels of 4 bytes, with the thread's own byte value.
        std::memset(lr.pBits, i + 1, 64 * 4);
        t->UnlockRect(0);
      }
    });
  for (auto& th : threads) th.join();
  for (int i = 0; i < 4; ++i) {
    // A pixel is four equal bytes: thread 2 writes 0x03 and gives 0x03030303, which is 0x01010101
    // * 3. A thread whose locks had all failed, or a write into another texture, would show here.
    EXPECT_EQ(Pixel32(Level0(textures[i]), 0, 0), 0x01010101u * static_cast<std::uint32_t>(i + 1));
    textures[i]->Release();
  }
}

// The device lock: one holder at a time among threads that contend for it
// (a read, a pause and a write of a plain count lose no step), entered again
// by its holder without waiting, and given up only by the last leave.
TEST(DeviceLock, ExcludesOtherThreadsAndNestsForItsHolder) {
  platform::DeviceMutex lock;
  long count = 0;
  // Four threads of 20000 rounds must end at 80000. Two threads inside the lock together could
  // read the same count, and one of their steps would be lost.
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        std::lock_guard<platform::DeviceMutex> outer(lock);
        // The second guard takes a lock this thread already holds. A plain mutex could hang here,
        // and a lock that opened at the inner guard's end would let others in too early.
        std::lock_guard<platform::DeviceMutex> inner(lock);
        const long seen = count;
        // Yielding between the read and the write in rounds 0, 64, 128 and so on widens the gap in
        // which another thread could slip in, without slowing every round.
        if (round % 64 == 0) std::this_thread::yield();
        count = seen + 1;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(count, long{kThreads} * kRounds);
  // Held twice by this thread: another gets it only after both leaves.
  lock.lock();
  lock.lock();
  // Atomic because this thread reads it while the other may be writing it: at the first check
  // nothing else orders the two.
  std::atomic<bool> got{false};
  std::thread other([&] {
    std::lock_guard<platform::DeviceMutex> hold(lock);
    got = true;
  });
  lock.unlock();
  // The pause gives a lock freed too early time to be taken. A lock that works passes however long
  // or short the pause is, so a slow machine cannot fail the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got.load());
  // This must come before the join, since the other thread cannot finish until it gets the lock.
  lock.unlock();
  other.join();
  EXPECT_TRUE(got.load());
}

// Fills one texture per pool, resets the device while all three are still held, and reads them
// back. The reset has to succeed with the default-pool texture outstanding: that object stays
// usable but its pixels read as 0.
TEST_F(DeviceFixture, ResetKeepsManagedContentAndLosesDefaultContent) {
  IDirect3DTexture8* def = Texture(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DTexture8* man = Texture(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DTexture8* sys = Texture(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
  // The added 1 keeps the low byte from being 0 at (0, 0). Pixel (3, 2) gets 3 * 16 + 2 + 1 = 51,
  // that is 0xFF000033.
  auto pattern = [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 16 + y + 1); };
  Fill32(Level0(def), pattern);
  Fill32(Level0(man), pattern);
  Fill32(Level0(sys), pattern);
  // Gives the back buffer a known colour, so that the check after the reset can tell that the old
  // contents are gone.
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0), D3D_OK);
  D3DPRESENT_PARAMETERS pp = Params(16, 8);
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  EXPECT_EQ(Pixel32(Level0(man), 3, 2), pattern(3, 2));
  EXPECT_EQ(Pixel32(Level0(sys), 3, 2), pattern(3, 2));
  EXPECT_EQ(Pixel32(Level0(def), 3, 2), 0u);
  EXPECT_NE(BackPixel(0, 0), 0xFF123456u);
  def->Release();
  man->Release();
  sys->Release();
}

// Moves a render state and a texture stage away from their defaults, then expects the reset to
// undo both and to set the viewport to the new 32 by 24 size.
TEST_F(DeviceFixture, ResetRestoresDefaultStatesAndResizes) {
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  IDirect3DTexture8* t = Texture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  dev_->SetTexture(2, t);
  D3DPRESENT_PARAMETERS pp = Params(32, 24);
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  // Starts at 1 so that a call which wrote nothing could not pass for FALSE.
  DWORD v = 1;
  dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(FALSE));
  IDirect3DBaseTexture8* bound = nullptr;
  dev_->GetTexture(2, &bound);
  EXPECT_EQ(bound, nullptr);
  D3DVIEWPORT8 vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 32u);
  EXPECT_EQ(vp.Height, 24u);
  t->Release();
}

// Tries the 12 ordered pairs of four equally sized surfaces, then the refused cases. The expected
// values keep the top byte as it was written, so a copy must move X8R8G8B8 pixels unchanged and
// not force the X bits to ones.
TEST_F(DeviceFixture, CopyRectsBetweenEqualFormatsInEveryDirection) {
  IDirect3DTexture8* def = Texture(16, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DTexture8* man = Texture(16, 8, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DSurface8* img = nullptr;
  ASSERT_EQ(dev_->CreateImageSurface(16, 8, D3DFMT_X8R8G8B8, &img), D3D_OK);
  IDirect3DSurface8* bb = nullptr;
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  IDirect3DSurface8* all[] = {img, Level0(man), Level0(def), bb};
  const char* names[] = {"image", "managed", "default", "back buffer"};
  // Raised before use, so the pairs run with 2 to 13. The value sits in the upper half of each
  // pixel and tells this copy's pixels from those of an earlier one.
  std::uint32_t stamp = 1;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      if (a == b) continue;
      SCOPED_TRACE(std::string(names[a]) + " -> " + names[b]);
      ++stamp;
      // The fill function below captures nothing, so the stamp reaches it through a static, which
      // has to be set again for each pair.
      static std::uint32_t s_stamp;
      s_stamp = stamp;
      Fill32(all[a], [](int x, int y) { return s_stamp << 16 | static_cast<std::uint32_t>(y * 16 + x); });
      Fill32(all[b], [](int, int) { return 0u; });
      // Right and bottom are exclusive: this is 4 columns by 3 rows, which land on columns 1 to 4
      // and rows 4 to 6 of the destination.
      RECT r{10, 0, 14, 3};
      POINT p{1, 4};
      ASSERT_EQ(dev_->CopyRects(all[a], &r, 1, all[b], &p), D3D_OK);
      EXPECT_EQ(Pixel32(all[b], 1, 4), stamp << 16 | 10u);
      // The last pixel copied: destination (4, 6) comes from source (13, 2), which was filled with
      // 2 * 16 + 13 = 45 below the stamp.
      EXPECT_EQ(Pixel32(all[b], 4, 6), stamp << 16 | (2u * 16 + 13));
      EXPECT_EQ(Pixel32(all[b], 5, 4), 0u);  // outside the rectangle
      EXPECT_EQ(Pixel32(all[b], 0, 4), 0u);
    }
  // Different formats, rectangles outside either surface, the same surface.
  IDirect3DSurface8* other = nullptr;
  // The sizes match and the formats differ only in how the top byte is used, yet that is enough
  // for a refusal: CopyRects does not convert.
  ASSERT_EQ(dev_->CreateImageSurface(16, 8, D3DFMT_A8R8G8B8, &other), D3D_OK);
  EXPECT_EQ(dev_->CopyRects(img, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL);
  RECT big{0, 0, 17, 8};
  EXPECT_EQ(dev_->CopyRects(img, &big, 1, bb, nullptr), D3DERR_INVALIDCALL);
  RECT small{0, 0, 4, 4};
  // The source rectangle is fine but 13 + 4 = 17 passes the destination's width of 16. The copy is
  // refused, not clipped.
  POINT off{13, 0};
  EXPECT_EQ(dev_->CopyRects(img, &small, 1, bb, &off), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CopyRects(img, nullptr, 0, img, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CopyRects(img, nullptr, 0, bb, nullptr), D3D_OK);  // whole surface
  other->Release();
  img->Release();
  bb->Release();
  def->Release();
  man->Release();
}

// Moves drawing from the back buffer to a texture and back. Each clear must reach the current
// target and leave the other alone, and the viewport must follow the size of the new target.
TEST_F(DeviceFixture, RenderTargetSwitching) {
  IDirect3DTexture8* rt = Texture(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DTexture8* plain = Texture(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DSurface8* bb = nullptr;
  // Keeps a reference to the original target, as the test needs it later to switch back.
  dev_->GetRenderTarget(&bb);
  EXPECT_EQ(dev_->SetRenderTarget(Level0(plain), nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev_->SetRenderTarget(Level0(rt), nullptr), D3D_OK);
  D3DVIEWPORT8 vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 8u);
  EXPECT_EQ(vp.Height, 4u);
  IDirect3DSurface8* cur = nullptr;
  dev_->GetRenderTarget(&cur);
  // The very same interface pointer is expected, not a second object for the same level.
  EXPECT_EQ(cur, Level0(rt));
  cur->Release();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF0000u, 1.0f, 0);
  EXPECT_EQ(Pixel32(Level0(rt), 7, 3), 0x80FF0000u);
  ASSERT_EQ(dev_->SetRenderTarget(bb, nullptr), D3D_OK);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00102030u, 1.0f, 0);
  EXPECT_EQ(BackPixel(15, 7), 0xFF102030u);  // X8R8G8B8 stores its X bits as ones
  EXPECT_EQ(Pixel32(Level0(rt), 7, 3), 0x80FF0000u);
  // The texture stays alive while it is the target.
  dev_->SetRenderTarget(Level0(rt), nullptr);
  // The test gives up its reference and 1 remains, held through the device. The switch below takes
  // the target away, so rt must not be used after it.
  EXPECT_EQ(rt->Release(), 1u);
  dev_->SetRenderTarget(bb, nullptr);
  bb->Release();
  plain->Release();
}

// The area cleared is the overlap of viewport and rectangle. The viewport covers columns 2 to 5
// and rows 1 to 3, the rectangle columns 0 to 2, which leaves column 2 in rows 1 to 3. The first
// clear runs before the viewport is narrowed, so it covers the whole buffer.
TEST_F(DeviceFixture, ClearIsLimitedToTheViewportAndRectangles) {
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  D3DVIEWPORT8 vp{2, 1, 4, 3, 0.0f, 1.0f};
  dev_->SetViewport(&vp);
  D3DRECT r{0, 0, 3, 16};
  ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
  EXPECT_EQ(BackPixel(2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(BackPixel(2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(BackPixel(3, 1), 0xFF000000u);
  EXPECT_EQ(BackPixel(2, 4), 0xFF000000u);
  EXPECT_EQ(BackPixel(1, 1), 0xFF000000u);
  // The device has no depth buffer, so asking to clear one is an error and not a request without
  // effect.
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// Walks the states in order: working, lost, ready for a reset, working again. Only a reset made
// after D3DAllowDeviceReset leads back to the first.
TEST_F(DeviceFixture, DeviceLossSequence) {
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  platform::D3DSimulateDeviceLoss();
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS pp = Params(16, 8);
  // A reset that comes too early fails and changes nothing: the next query still says lost.
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  platform::D3DAllowDeviceReset();
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Present does not tell the two lost states apart. Only TestCooperativeLevel shows that a reset
  // would now work.
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Allowing a reset does nothing to a device that is not lost.
  platform::D3DAllowDeviceReset();
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
}

TEST_F(DeviceFixture, ScenesDoNotNest) {
  EXPECT_EQ(dev_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
  platform::D3DFailNextCalls("BeginScene", D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
  // This success shows two things: the injected failure was used up by one call, and the failed
  // BeginScene did not leave a scene open.
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  dev_->EndScene();
}

TEST_F(DeviceFixture, PresentHandsTheFrameToTheHookAndTheWindow) {
  std::vector<platform::D3DPresentedFrame> frames;
  platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f); });
  // The bridge function captures nothing, so it counts in a static. A static outlives the test,
  // hence the explicit 0 before use.
  static int s_window_calls;
  s_window_calls = 0;
  platform::WindowBridge bridge;
  bridge.present = [](HWND, const void*, int w, int h, int, const RECT*) {
    // Counts whole 16 by 8 frames and leaves out smaller ones such as the partial present further
    // down.
    if (w == 16 && h == 8) ++s_window_calls;
  };
  platform::SetWindowBridge(bridge);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  D3DRECT r{3, 2, 4, 3};
  dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].width, 16);
  EXPECT_EQ(frames[0].height, 8);
  // Pixels are stored row by row: column 3 of row 2 is at 2 * 16 + 3 = 35, the one pixel covered
  // by the red rectangle.
  EXPECT_EQ(frames[0].pixels[2 * 16 + 3], 0xFFFF0000u);
  EXPECT_EQ(frames[0].pixels[0], 0xFF00FF00u);
  EXPECT_EQ(s_window_calls, 1);
  // The rectangle is 5 wide and 2 high and begins on the red pixel, so the frame handed over must
  // start at that corner and not at the back buffer's.
  RECT src{3, 2, 8, 4};
  ASSERT_EQ(dev_->Present(&src, &src, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].width, 5);
  EXPECT_EQ(frames[1].height, 2);
  EXPECT_EQ(frames[1].pixels[0], 0xFFFF0000u);
  EXPECT_TRUE(frames[1].has_dest);
  EXPECT_EQ(frames[1].dest.left, 3);
}

// A whole frame reaches the window with the rows written since the one
// before, numbered so that the window can tell whether it showed that one.
TEST_F(DeviceFixture, PresentNamesTheRowsWrittenSinceTheLastFrame) {
  static std::vector<platform::PresentRows> s_rows;
  static int s_whole_calls;
  s_rows.clear();
  s_whole_calls = 0;
  platform::WindowBridge bridge;
  bridge.present = [](HWND, const void*, int, int, int, const RECT*) { ++s_whole_calls; };
  bridge.present_rows = [](HWND, const void*, int, int, int, const platform::PresentRows& r) { s_rows.push_back(r); };
  platform::SetWindowBridge(bridge);
  auto frame = [&](const D3DRECT* spot) {
    dev_->BeginScene();
    // Each frame clears all rows before drawing its spot. Merely noting which rows were touched
    // would name all 8 every time, so to report none for a repeated frame the device must see that
    // the result is the same.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    if (spot != nullptr) dev_->Clear(1, spot, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    dev_->EndScene();
    return dev_->Present(nullptr, nullptr, nullptr, nullptr);
  };
  // The spots cover row 5 and rows 2 to 3. Going from one to the other changes both places, and a
  // single range over them runs from 2 up to 6, with the unchanged row 4 inside it.
  const D3DRECT spot{3, 5, 4, 6}, spot2{3, 2, 4, 4};
  ASSERT_EQ(frame(&spot), D3D_OK);   // all rows: the first frame
  ASSERT_EQ(frame(&spot), D3D_OK);   // the same draws: none
  ASSERT_EQ(frame(&spot2), D3D_OK);  // the rows of either spot
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  // Nothing is written through this lock. All rows are expected all the same, because writes
  // through a raw pointer cannot be observed.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
  bb->UnlockRect();
  bb->Release();
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // a lock: all rows
  RECT part{0, 0, 8, 4};
  ASSERT_EQ(dev_->Present(&part, nullptr, nullptr, nullptr), D3D_OK);  // part of a frame: no rows
  EXPECT_EQ(s_whole_calls, 1);
  ASSERT_EQ(s_rows.size(), 4u);
  const int want[4][2] = {{0, 8}, {0, 0}, {2, 6}, {0, 8}};
  for (std::size_t i = 0; i < 4; ++i) {
    // Lengths are compared first, because an empty range may lie anywhere. Its start is checked
    // only when the range holds rows.
    EXPECT_EQ(s_rows[i].last - s_rows[i].first, want[i][1] - want[i][0]) << i;
    if (want[i][0] != want[i][1]) {
      EXPECT_EQ(s_rows[i].first, want[i][0]) << i;
    }
    EXPECT_NE(s_rows[i].serial, 0u);
    // Each frame names the serial of the one before it, and 0 means there was none. That is why no
    // frame may carry 0 as its own serial.
    EXPECT_EQ(s_rows[i].previous, i == 0 ? 0u : s_rows[i - 1].serial) << i;
  }
}

TEST_F(DeviceFixture, RecorderSeesStateChangesAndDrawsInOrder) {
  platform::D3DStartRecording();
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev_->SetVertexShader(0x44);
  // Four floats and a colour make 20 bytes a vertex. A strip of 2 triangles uses 4 vertices, so 80
  // bytes have to be recorded.
  struct V {
    float x, y, z, rhw;
    DWORD c;
  } v[4] = {{0, 0, 0, 1, 0xFFFFFFFF}, {4, 0, 0, 1, 0xFFFFFFFF}, {0, 4, 0, 1, 0xFFFFFFFF}, {4, 4, 0, 1, 0xFFFFFFFF}};
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
  platform::D3DStopRecording();
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);  // not recorded any more
  auto calls = platform::D3DRecordedCalls();
  ASSERT_EQ(calls.size(), 4u);
  // The recorder prints the numeric values of the constants in call order: state 19 set to 5 here,
  // and 0x44 as 68 further down.
  EXPECT_EQ(calls[0].Text(), "SetRenderState(19, 5)");
  EXPECT_EQ(calls[1].Text(), "SetTextureStageState(0, 1, 4)");
  EXPECT_EQ(calls[2].Text(), "SetVertexShader(68)");
  EXPECT_EQ(calls[3].call, "DrawPrimitiveUP");
  ASSERT_EQ(calls[3].vertices.size(), sizeof(v));
  EXPECT_EQ(std::memcmp(calls[3].vertices.data(), v, sizeof(v)), 0);
}

// A texture set again on the stage that holds it is still a call of its own,
// and the stage still holds one reference to it.
TEST_F(DeviceFixture, RecorderSeesATextureSetAgainOnItsStage) {
  IDirect3DTexture8* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  platform::D3DStartRecording();
  EXPECT_EQ(dev_->SetTexture(0, t), D3D_OK);
  EXPECT_EQ(dev_->SetTexture(0, t), D3D_OK);
  EXPECT_EQ(dev_->SetTexture(1, t), D3D_OK);
  EXPECT_EQ(dev_->SetTexture(0, t), D3D_OK);
  platform::D3DStopRecording();
  auto calls = platform::D3DRecordedCalls();
  ASSERT_EQ(calls.size(), 4u);
  // The third call went to stage 1, the others to stage 0. The texture itself prints as 1 in all
  // four.
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].Text(), i == 2 ? "SetTexture(1, 1)" : "SetTexture(0, 1)") << i;
  // Creation, stage 0, stage 1 and this AddRef make 4. If each of the four SetTexture calls had
  // kept a reference, the count would be 6.
  EXPECT_EQ(t->AddRef(), 4u);  // ours twice, and one a stage
  EXPECT_EQ(t->Release(), 3u);
  EXPECT_EQ(dev_->SetTexture(0, nullptr), D3D_OK);
  EXPECT_EQ(dev_->SetTexture(1, nullptr), D3D_OK);
  // With both stages emptied the test's own reference is the last, so 0 also shows that clearing a
  // stage gives its reference back.
  EXPECT_EQ(t->Release(), 0u);
}

TEST_F(DeviceFixture, ResourceValidation) {
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(80, D3DUSAGE_DYNAMIC, 0x102, D3DPOOL_DEFAULT, &vb), D3D_OK);
  BYTE* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  // 60 + 40 = 100 bytes would pass the end of the 80-byte buffer.
  EXPECT_EQ(vb->Lock(60, 40, &p, 0), D3DERR_INVALIDCALL);
  // DrawPrimitive reads no further than the buffer holds.
  dev_->SetStreamSource(0, vb, 20);
  dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  // Two strip triangles need 4 vertices of 20 bytes, exactly the 80 in the buffer. Starting one
  // vertex later, as below, would need 100.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
  // Stages run from 0 to 7, and the index is checked even when the call would only clear the
  // stage.
  EXPECT_EQ(dev_->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetVertexShader(0x12345), D3DERR_INVALIDCALL);  // an unknown shader handle
  EXPECT_EQ(dev_->SetPixelShader(7), D3DERR_INVALIDCALL);
  IDirect3DSurface8* s = nullptr;
  EXPECT_EQ(dev_->CreateImageSurface(4, 4, D3DFMT_A8, &s), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->GetDepthStencilSurface(&s), D3DERR_NOTFOUND);
  // Both failed calls above were given this pointer, and neither may have written to it.
  EXPECT_EQ(s, nullptr);
  // Takes the buffer off the stream before the test drops its own reference.
  dev_->SetStreamSource(0, nullptr, 0);
  vb->Release();
}

}  // namespace

namespace {

TEST(D3D8Create, TextureMemoryReportFollowsTheProfile) {
  platform::D3DCapsProfile p;
  // 40 MiB, a figure unlike the default, so the report must come from the installed profile. No
  // device is made: the report has to work without one.
  p.texture_memory = 41943040u;
  platform::InstallCapsProfile(p);
  DWORD total = 0, free = 0;
  ASSERT_TRUE(platform::GetTextureMemory(&total, &free));
  EXPECT_EQ(total, 41943040u);
  platform::ResetCapsProfile();
  platform::GetTextureMemory(&total, &free);
  EXPECT_EQ(total, 256u << 20);
}

}  // namespace

namespace {

// The cast comes before the multiplication, so the product is formed in size_t. The pitch may
// exceed the pixels' own width, and that padding is counted too.
std::size_t Bytes(const platform::PixelStore& s) { return static_cast<std::size_t>(s.pitch) * s.height; }

// Compares the block with itself moved by one byte: if the first byte is 0 and each byte equals
// the next, all are 0. For 3 bytes it checks bytes 0 and 1 against 1 and 2. An empty store gives
// false, which also keeps n - 1 from wrapping.
bool AllZero(const platform::PixelStore& s) {
  const BYTE* p = s.bits;
  const std::size_t n = Bytes(s);
  return n != 0 && p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0;
}

// New pixels read as zero whatever the memory held before, on each of the
// store's paths (the heap, whole huge pages, huge pages with a tail of small
// ones): made afresh, made again in place, and made after dirty stores of
// the same size were let go.
TEST(PixelStoreTest, NewPixelsReadAsZero) {
  struct Case {
    D3DFORMAT format;
    UINT width, height;
  };
  const Case cases[] = {{D3DFMT_A8R8G8B8, 4, 4},      {D3DFMT_R5G6B5, 333, 211},   {D3DFMT_A8R8G8B8, 256, 256},
                        {D3DFMT_X8R8G8B8, 800, 600},  {D3DFMT_A8R8G8B8, 1280, 720}, {D3DFMT_A8R8G8B8, 1024, 1024},
                        {D3DFMT_A8R8G8B8, 1100, 520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << c.format);
    platform::PixelStore store;
    ASSERT_TRUE(store.Allocate(c.format, c.width, c.height));
    EXPECT_EQ(store.bits, store.data.data());
    // The block may be larger than the pixels need, so the size is a lower bound and not an exact
    // match.
    EXPECT_GE(store.data.size(), Bytes(store));
    EXPECT_TRUE(AllZero(store));
    // Dirties the store so that making it again at the same size cannot pass on memory that merely
    // happened to be clean.
    std::memset(store.bits, 0xA5, Bytes(store));
    ASSERT_TRUE(store.Allocate(c.format, c.width, c.height));
    EXPECT_TRUE(AllZero(store)) << "made again in place";
    for (int round = 0; round < 3; ++round) {
      // Both stores live until the round ends, so they occupy separate blocks. They are then let
      // go while dirty, and the next round may be handed the same memory.
      std::vector<platform::PixelStore> dirty(2);
      for (platform::PixelStore& d : dirty) {
        ASSERT_TRUE(d.Allocate(c.format, c.width, c.height));
        EXPECT_TRUE(AllZero(d)) << "round " << round;
        std::memset(d.bits, 0x5A + round, Bytes(d));
      }
    }
  }
  platform::PixelStore refused;
  EXPECT_FALSE(refused.Allocate(D3DFMT_A8R8G8B8, 16385, 4));
  // A refused size leaves the store without pixels.
  EXPECT_EQ(refused.bits, nullptr);
}

// Large pictures (rows a power of two bytes apart) made one after another
// start on different cache lines of their first page, each on a line's
// start: the same rows of pictures blended together then do not share the
// caches' sets. Their pixels are where the store says, with the pitch a
// lock gives.
TEST(PixelStoreTest, LargeStoresStartOnDifferentCacheLines) {
  // The stores stay alive together in the vector, so a later one cannot pass by reusing an earlier
  // one's address.
  std::vector<platform::PixelStore> stores(4);
  std::vector<std::uintptr_t> starts;
  for (platform::PixelStore& s : stores) {
    ASSERT_TRUE(s.Allocate(D3DFMT_A8R8G8B8, 1024, 1024));
    if (!s.data.Mapped()) GTEST_SKIP() << "large blocks come from the heap here";
    EXPECT_EQ(s.pitch, 4096);
    EXPECT_EQ(s.bits, s.data.data());
    EXPECT_TRUE(AllZero(s));
    const auto at = reinterpret_cast<std::uintptr_t>(s.bits);
    EXPECT_EQ(at % 64, 0u);
    // With a pitch of 4096, every row of a store begins at the same offset within a 4096-byte
    // page, so comparing the offsets of the first rows settles it for all rows.
    starts.push_back(at % 4096);
    std::memset(s.bits, 0x77, Bytes(s));  // every byte the store owns can be written
  }
  for (std::size_t i = 0; i < starts.size(); ++i)
    for (std::size_t j = i + 1; j < starts.size(); ++j) EXPECT_NE(starts[i], starts[j]) << i << " and " << j;
}

// Lent memory (with a pitch of its own) holds the pixels until taken back;
// the store's own memory then holds the same rows at its own pitch.
TEST(PixelStoreTest, LentPixelsComeBackRowByRow) {
  for (UINT width : {5u, 800u}) {
    SCOPED_TRACE(width);
    platform::PixelStore store;
    ASSERT_TRUE(store.Allocate(D3DFMT_X8R8G8B8, width, 600));
    const int own = store.pitch;
    // The lent rows are 64 bytes further apart than the store's own. Code that kept using the old
    // pitch would put its rows in the wrong place.
    const int lent_pitch = own + 64;
    std::vector<BYTE> window(static_cast<std::size_t>(lent_pitch) * 600, 0xEE);
    store.Lend(window.data(), lent_pitch);
    EXPECT_TRUE(store.Lent());
    // While the memory is lent the store holds no block of its own, and Row leads into the
    // lender's memory.
    EXPECT_TRUE(store.data.empty());
    for (UINT y = 0; y < 600; ++y)
      for (UINT x = 0; x < width; ++x) {
        // The value depends on the position, so a row or column that came back shifted would not
        // match.
        const std::uint32_t v = d3d8_test::Hash(static_cast<int>(x), static_cast<int>(y));
        std::memcpy(store.Row(y) + x * 4, &v, 4);
      }
    ASSERT_TRUE(store.TakeBack());
    EXPECT_FALSE(store.Lent());
    EXPECT_EQ(store.pitch, own);
    bool same = true;
    // Only width * 4 bytes of a row are compared, because the lender's bytes beyond them are not
    // part of the picture.
    for (UINT y = 0; y < 600 && same; ++y)
      same = std::memcmp(store.Row(y), window.data() + static_cast<std::size_t>(lent_pitch) * y, width * 4) == 0;
    EXPECT_TRUE(same);
    store.Zero();
    EXPECT_TRUE(AllZero(store));
    // Zero on lent memory clears the rows' pixels, not the lender's bytes past them.
    store.Lend(window.data(), lent_pitch);
    store.Zero();
    // Looks at the last row, 599: the final byte of its last pixel must be 0, and the byte right
    // after it must still hold the 0xEE from the start.
    EXPECT_EQ(window[static_cast<std::size_t>(lent_pitch) * 599 + width * 4 - 1], 0);
    EXPECT_EQ(window[static_cast<std::size_t>(lent_pitch) * 599 + width * 4], 0xEE);
    // Ends the loan before the vector goes out of scope, so the store does not keep pointing into
    // freed memory.
    ASSERT_TRUE(store.TakeBack());
  }
}

}  // namespace
