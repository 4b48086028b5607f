/*
 * Exercises the DirectDraw layer from its manager down to single surfaces. The manager is a
 * singleton that keeps one CDirectDraw per window handle from Initialize to Finalize; surfaces are
 * created on that object and emptied when it is destroyed. Errors are provoked by queuing a call's
 * name with FailNextCalls, and a TraceCapture alive at that moment collects the messages to
 * compare. The queue outlasts a single test, so it is cleared around each use.
 */
#include "graphics/direct_draw.h"

#include <gtest/gtest.h>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/texture_memory.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/text.h"
#include "platform/win32/display_modes.h"
#include "support/trace_capture.h"

using VeskGameSDK4th::Base::Graphics::CDirectDraw;
using VeskGameSDK4th::Base::Graphics::CDirectDrawManager;
using VeskGameSDK4th::Base::Graphics::CDirectDrawSurface;
using VeskGameSDK4th::Base::Graphics::CDirectDrawSurfaceManager;

namespace {

// The handles are plain numbers used as keys, not real windows. The fixture uses 1, the creation
// test 3 and the lifetime test 4; 2 is never initialized and stands for a window without an
// object.
HWND FakeWindow(int n) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + n)); }

class DirectDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ddraw::ClearInjectedFailures();
    ASSERT_TRUE(manager_->Initialize(window_));
    // Borrowed from the manager: the pointer is invalid once Finalize has run for this window.
    dd_ = manager_->GetDirectDraw(window_);
    ASSERT_NE(dd_, nullptr);
  }
  void TearDown() override {
    manager_->Finalize(window_);
    platform::ddraw::ClearInjectedFailures();
  }
  CDirectDrawManager* manager_ = CDirectDrawManager::GetInstance();
  HWND window_ = FakeWindow(1);
  CDirectDraw* dd_ = nullptr;
};

TEST_F(DirectDrawTest, OneObjectPerWindow) {
  vesk_test::TraceCapture trace;
  // A second Initialize for the same window is refused with a message, and the first object stays
  // in place, as the pointer comparison below shows.
  EXPECT_FALSE(manager_->Initialize(window_));
  EXPECT_TRUE(trace.Contains("CDirectDrawManager::Initialize() hWndにDirectDrawが複数作成されようとしました"));
  EXPECT_EQ(manager_->GetDirectDraw(window_), dd_);
  EXPECT_EQ(manager_->GetDirectDraw(FakeWindow(2)), nullptr);
  manager_->Finalize(FakeWindow(2));  // nothing there: nothing happens
  EXPECT_EQ(manager_->GetDirectDraw(window_), dd_);
  EXPECT_NE(dd_->GetClipper(), nullptr);
  EXPECT_NE(dd_->GetClipper()->GetClipper(), nullptr);
  EXPECT_FALSE(dd_->IsFullScreen());
}

TEST(DirectDrawCreation, FailuresAreReportedAndLeaveNoObject) {
  auto* manager = CDirectDrawManager::GetInstance();
  // Each row names the call to fail, the message expected (null where none is checked) and whether
  // an object still results. A failed hardware Initialize falls back to emulation, and a failed
  // clipper is only reported; without the DirectDraw object itself nothing is created.
  struct Case {
    const char* fail;
    const char* text;
    bool created;
  } cases[] = {
      {"CreateDirectDraw", "CDirectDraw::_Initialize() CoCreateInstanceに失敗しました", false},
      {"Initialize", "CDirectDraw::_Initialize() HALでのInitializeに失敗しました", true},  // emulation works
      {"InitializeHEL", nullptr, true},
      {"CreateClipper", "CDirectDrawClipper::CDirectDrawClipper() DirectDrawClipper作成失敗", true},
      {"SetHWnd", "CDirectDrawClipper::CDirectDrawClipper() SetHWnd()に失敗しました", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail);
    // The InitializeHEL failure is not consumed when the hardware path succeeds, so leftovers are
    // dropped before each row.
    platform::ddraw::ClearInjectedFailures();
    platform::ddraw::FailNextCalls(c.fail);
    vesk_test::TraceCapture trace;
    EXPECT_EQ(manager->Initialize(FakeWindow(3)), c.created);
    if (c.text) {
      EXPECT_TRUE(trace.Contains(c.text));
    }
    EXPECT_EQ(manager->GetDirectDraw(FakeWindow(3)) != nullptr, c.created);
    manager->Finalize(FakeWindow(3));
  }
  platform::ddraw::ClearInjectedFailures();
  // With both paths failing there is nothing left to fall back on. The failing step and the
  // constructor each report, and the manager keeps no object.
  platform::ddraw::FailNextCalls("Initialize");
  platform::ddraw::FailNextCalls("InitializeHEL");
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(manager->Initialize(FakeWindow(3)));
  EXPECT_TRUE(trace.Contains("CDirectDraw::_Initialize() HELでのInitializeに失敗しました"));
  EXPECT_TRUE(trace.Contains("CDirectDraw::CDirectDraw() DirectDraw作成に失敗しました"));
  EXPECT_EQ(manager->GetDirectDraw(FakeWindow(3)), nullptr);
  platform::ddraw::ClearInjectedFailures();
}

TEST_F(DirectDrawTest, TextureMemoryAndFullScreenModes) {
  DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, 0};
  DWORD total = 0, free = 0;
  ASSERT_EQ(dd_->GetInterface()->GetAvailableVidMem(&caps, &total, &free), DD_OK);
  // The amount of memory depends on the machine, so the expected figures are read from the
  // platform instead of being written down here.
  DWORD want_total = 0, want_free = 0;
  platform::GetTextureMemory(&want_total, &want_free);
  EXPECT_EQ(total, want_total);
  EXPECT_EQ(free, want_free);

  // A mode change needs the exclusive full-screen level.
  EXPECT_EQ(dd_->GetInterface()->SetDisplayMode(800, 600, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_TRUE(dd_->SetCooperativeLevel(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_MULTITHREADED));
  EXPECT_TRUE(dd_->IsFullScreen());
  ASSERT_EQ(dd_->GetInterface()->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
  platform::DisplayMode mode{};
  ASSERT_TRUE(platform::GetForcedDisplayMode(&mode));
  EXPECT_EQ(mode.width, 800);
  EXPECT_EQ(mode.height, 600);
  // Destroying the object restores the desktop's mode and the normal level.
  manager_->Finalize(window_);
  EXPECT_FALSE(platform::GetForcedDisplayMode(&mode));
  // Still runs when the expectation above fails, so a forced mode does not leak into later tests.
  platform::ResetDisplayMode();
}

TEST_F(DirectDrawTest, SurfaceLockAndDeviceContextExcludeEachOther) {
  CDirectDrawSurface s(dd_);
  ASSERT_TRUE(s.CreateOffscreen(4, 3, D3DFMT_A8R8G8B8, true));
  EXPECT_TRUE(s.IsCreated());
  EXPECT_EQ(s.GetFormat(), D3DFMT_X8R8G8B8);  // no alpha in DirectDraw surfaces here
  EXPECT_EQ(s.GetSize().cx, 4);
  EXPECT_EQ(s.GetBits(), nullptr);
  EXPECT_EQ(s.GetPitch(), 0);

  vesk_test::TraceCapture trace;
  ASSERT_TRUE(s.Lock());
  ASSERT_NE(s.GetBits(), nullptr);
  // Four pixels of four bytes; like the bits, the pitch is 0 outside the lock.
  EXPECT_EQ(s.GetPitch(), 16);
  static_cast<DWORD*>(s.GetBits())[0] = 0x00123456u;
  // Locks do not nest: the second is refused, the first stays valid, and a single Unlock ends it,
  // so the next Unlock returns false.
  EXPECT_FALSE(s.Lock());
  EXPECT_TRUE(trace.Contains("CDirectDrawSurface::Lock() Lock中に再度lockしようとしました"));
  EXPECT_EQ(s.GetDC(), nullptr);
  EXPECT_TRUE(trace.Contains("CDirectDrawSurface::GetDC() Lock中にデバイスコンテキストを取得できません"));
  EXPECT_TRUE(s.Unlock());
  EXPECT_EQ(s.GetBits(), nullptr);
  EXPECT_FALSE(s.Unlock());

  HDC dc = s.GetDC();
  ASSERT_NE(dc, nullptr);
  // Asking again returns the same context and does not count: one ReleaseDC gives it back and the
  // second returns false.
  EXPECT_EQ(s.GetDC(), dc);
  EXPECT_FALSE(s.Lock());
  EXPECT_TRUE(trace.Contains("CDirectDrawSurface::Lock() デバイスコンテキスト取得中にLockはできません"));
  // The context draws into the surface's own pixels: an opaque space fills its cell.
  HFONT font = CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0x11, 0x22, 0x33));
  EXPECT_TRUE(TextOutA(dc, 0, 0, " ", 1));
  // GDI does not delete a font that is selected into a context, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(font);
  EXPECT_TRUE(s.ReleaseDC());
  EXPECT_FALSE(s.ReleaseDC());
  ASSERT_TRUE(s.Lock());
  // The 0x00123456 written earlier has been replaced, so the context and the lock reach the same
  // memory. RGB(0x11, 0x22, 0x33) holds red in its low byte, while the pixel holds it in the
  // third, giving 0x00112233. The cell of the 12-pixel font is larger than the 4 x 3 surface, so
  // the last pixel, index 11, is filled too.
  EXPECT_EQ(static_cast<DWORD*>(s.GetBits())[0], 0x00112233u);
  EXPECT_EQ(static_cast<DWORD*>(s.GetBits())[4 * 3 - 1], 0x00112233u);
  s.Unlock();
}

TEST_F(DirectDrawTest, CreationFormatsAndVideoMemoryFallback) {
  struct Case {
    D3DFORMAT asked;
    bool ok;
    D3DFORMAT got;
  } cases[] = {{D3DFMT_R8G8B8, true, D3DFMT_R8G8B8},     {D3DFMT_X8R8G8B8, true, D3DFMT_X8R8G8B8},
               {D3DFMT_R5G6B5, true, D3DFMT_R5G6B5},     {D3DFMT_X1R5G5B5, true, D3DFMT_X1R5G5B5},
               {D3DFMT_A1R5G5B5, true, D3DFMT_X1R5G5B5}, {D3DFMT_A4R4G4B4, false, D3DFMT_UNKNOWN},
               {D3DFMT_R3G3B2, false, D3DFMT_UNKNOWN}};
  // Formats with an alpha bit come out as their X counterpart, such as A1R5G5B5 to X1R5G5B5.
  // Formats DirectDraw does not take fail without any message and leave the format unknown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    vesk_test::TraceCapture trace;
    CDirectDrawSurface s(dd_);
    EXPECT_EQ(s.CreateOffscreen(2, 2, c.asked, true), c.ok);
    EXPECT_EQ(s.GetFormat(), c.got);
    EXPECT_TRUE(trace.Lines().empty());
  }
  CDirectDrawSurface display(dd_);
  // 103 is resolved from the desktop's depth. This fixture does not set that depth, so the
  // expected format is worked out from the current one.
  ASSERT_TRUE(display.CreateOffscreen(2, 2, static_cast<D3DFORMAT>(103), true));
  EXPECT_EQ(display.GetFormat(), platform::gdi::GetDesktopBitsPerPixel() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);

  CDirectDrawSurface video(dd_);
  // The last argument chooses system memory; false asks for video memory, the only kind
  // LoseVideoSurfaces affects.
  ASSERT_TRUE(video.CreateOffscreen(2, 2, D3DFMT_X8R8G8B8, false));
  EXPECT_FALSE(video.IsSystemMemory());
  EXPECT_FALSE(video.IsLost());
  platform::ddraw::LoseVideoSurfaces();
  EXPECT_TRUE(video.IsLost());
  EXPECT_TRUE(video.Restore());
  EXPECT_FALSE(video.IsLost());

  platform::ddraw::FailNextCalls("CreateSurfaceVideo");
  // Creating again on the same object replaces its earlier surface.
  ASSERT_TRUE(video.CreateOffscreen(2, 2, D3DFMT_X8R8G8B8, false));
  EXPECT_TRUE(video.IsSystemMemory());  // refused in video memory, made in system memory
  platform::ddraw::LoseVideoSurfaces();
  EXPECT_FALSE(video.IsLost());

  vesk_test::TraceCapture trace;
  // The surface already exists when its description is read, so this failure is only reported and
  // the format asked for is kept.
  platform::ddraw::FailNextCalls("GetSurfaceDesc");
  CDirectDrawSurface nodesc(dd_);
  ASSERT_TRUE(nodesc.CreateOffscreen(2, 2, D3DFMT_R5G6B5, true));
  EXPECT_TRUE(trace.Contains("CDirectDrawSurface::Create() GetSurfaceDescに失敗しました"));
  EXPECT_EQ(nodesc.GetFormat(), D3DFMT_R5G6B5);
}

TEST_F(DirectDrawTest, BlitsCopyBetweenSurfaces) {
  CDirectDrawSurface src(dd_), dst(dd_);
  ASSERT_TRUE(src.CreateOffscreen(2, 1, D3DFMT_X8R8G8B8, true));
  ASSERT_TRUE(dst.CreateOffscreen(3, 2, D3DFMT_X8R8G8B8, true));
  ASSERT_TRUE(src.Lock());
  static_cast<DWORD*>(src.GetBits())[0] = 0x111111u;
  static_cast<DWORD*>(src.GetBits())[1] = 0x222222u;
  src.Unlock();
  ASSERT_TRUE(dst.Lock());
  for (int i = 0; i < 6; ++i) static_cast<DWORD*>(dst.GetBits())[i] = 0;
  dst.Unlock();
  // The whole 2 x 1 source lands with its left pixel at (1,1), filling (1,1) and (2,1).
  EXPECT_TRUE(dst.BltFast(&src, 1, 1, nullptr, false));
  // Destination first, then source: pixel (1,0) of src, 0x222222, is copied to (0,0) of dst.
  RECT d{0, 0, 1, 1}, r{1, 0, 2, 1};
  EXPECT_TRUE(dst.Blt(&src, &d, &r, false));
  CDirectDrawSurface none(dd_);
  EXPECT_FALSE(dst.Blt(&none, nullptr, nullptr, false));
  ASSERT_TRUE(dst.Lock());
  const DWORD* p = static_cast<const DWORD*>(dst.GetBits());
  // The pitch is in bytes; dividing by 4 gives the step from row to row in DWORDs.
  const int row = dst.GetPitch() / 4;
  EXPECT_EQ(p[0], 0x222222u);
  EXPECT_EQ(p[row + 1], 0x111111u);
  EXPECT_EQ(p[row + 2], 0x222222u);
  EXPECT_EQ(p[1], 0u);
  dst.Unlock();
}

// Works without the fixture because the object has to be destroyed while a and b are still alive,
// b even with its lock held. Afterwards both are empty, have no owner and refuse to be created.
TEST(DirectDrawLifetime, DestroyingTheObjectEmptiesItsSurfaces) {
  auto* manager = CDirectDrawManager::GetInstance();
  ASSERT_TRUE(manager->Initialize(FakeWindow(4)));
  CDirectDraw* dd = manager->GetDirectDraw(FakeWindow(4));
  CDirectDrawSurface a(dd), b(dd);
  ASSERT_TRUE(a.CreateOffscreen(2, 2, D3DFMT_R8G8B8, true));
  ASSERT_TRUE(b.CreateOffscreen(2, 2, D3DFMT_R8G8B8, true));
  ASSERT_TRUE(b.Lock());
  // Surfaces are counted per DirectDraw object, which is how Finalize can reach both of them.
  EXPECT_EQ(CDirectDrawSurfaceManager::GetInstance()->Count(dd), 2);
  manager->Finalize(FakeWindow(4));
  EXPECT_FALSE(a.IsCreated());
  EXPECT_FALSE(b.IsCreated());
  EXPECT_EQ(b.GetBits(), nullptr);
  // Gone with its object: never created again on it.
  EXPECT_FALSE(a.CreateOffscreen(2, 2, D3DFMT_R8G8B8, true));
  EXPECT_EQ(a.GetOwner(), nullptr);
}

}  // namespace
