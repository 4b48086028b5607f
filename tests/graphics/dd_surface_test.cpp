// The DirectDraw-backed surface and the general surface's choice of it.
#include "graphics/dd_surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/surface.h"
#include "graphics/surface_manager.h"
#include "pixel/blend_table.h"
#include "platform/ddraw/ddraw.h"
#include "platform/gdi/device_context.h"
#include "support/temp_game_folder.h"
#include "writers/bmp_writer.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// Pins the desktop to 32 bits, since display-format surfaces take their format from it, and
// obtains the DirectDraw object for a made-up window. Finalize in TearDown is what lets the next
// SetUp initialize the same handle again. Surfaces are locals of the test bodies, so they are gone
// before dd_ becomes invalid.
class DDSurfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::gdi::SetDesktopBitsPerPixel(32);
    // A failure queued by an earlier test and never consumed would otherwise strike Initialize
    // below.
    platform::ddraw::ClearInjectedFailures();
    ASSERT_TRUE(CDirectDrawManager::GetInstance()->Initialize(window_));
    dd_ = CDirectDrawManager::GetInstance()->GetDirectDraw(window_);
    ASSERT_NE(dd_, nullptr);
  }
  void TearDown() override {
    CDirectDrawManager::GetInstance()->Finalize(window_);
    platform::ddraw::ClearInjectedFailures();
  }
  HWND window_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2115));
  CDirectDraw* dd_ = nullptr;
};

TEST_F(DDSurfaces, PixelsLiveInTheDirectDrawSurfaceAndThePlaneApart) {
  CDDSurface surface(dd_);
  EXPECT_FALSE(surface.IsCreated());
  ASSERT_TRUE(surface.Create(5, 3, true, true, D3DFMT_A8R8G8B8, 0));
  EXPECT_TRUE(surface.IsCreated());
  EXPECT_EQ(surface.GetSurfaceType(), kSurfaceTypeDDSurface);
  EXPECT_TRUE(surface.IsColorKeyEnabled());
  EXPECT_EQ(surface.GetDirectDrawSurface()->GetSize().cx, 5);
  // Bits and pitch exist only under the lock.
  EXPECT_EQ(surface.GetBits(), nullptr);
  EXPECT_EQ(surface.GetPitch(), 0);
  // One byte per pixel with no padding; the index 1 * 5 + 2 further down relies on this pitch.
  ASSERT_EQ(surface.GetAlphaPitch(), 5);

  // Right and bottom are exclusive, so only (1,1) and (2,1) are filled. The color's top byte,
  // 0x80, goes to the plane, and 0x112233 goes to the DirectDraw surface.
  EXPECT_TRUE(surface.FillRect(0x80112233, RECT{1, 1, 3, 2}));
  EXPECT_EQ(surface.GetPixel(2, 1), 0x80112233u);  // alpha read from the plane
  EXPECT_EQ(surface.GetAlphaBits()[1 * 5 + 2], 0x80);
  EXPECT_EQ(surface.GetAlphaBits()[0], 0x00);
  ASSERT_TRUE(surface.Lock());
  ASSERT_NE(surface.GetBits(), nullptr);
  // Five pixels of four bytes need at least 20 bytes, but a row may be padded, so row 1 is reached
  // by the byte pitch and not by counting pixels.
  EXPECT_GE(surface.GetPitch(), 20);
  const auto* row1 = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(surface.GetBits()) + surface.GetPitch());
  // The surface's own top byte reads 0xFF, not 0x80: the alpha value is kept in the plane alone.
  // Column 3 lies just outside the rectangle and stays 0.
  EXPECT_EQ(row1[1], 0xFF112233u);
  EXPECT_EQ(row1[3], 0u);
  surface.Unlock();

  // The DirectDraw surface takes only its own formats.
  for (D3DFORMAT f : {D3DFMT_A4R4G4B4, D3DFMT_R3G3B2}) {
    // A refused Create also drops what the object held: the 5 x 3 surface from above is gone after
    // the first pass.
    EXPECT_FALSE(surface.Create(2, 2, false, false, f, 0)) << f;
    EXPECT_FALSE(surface.IsCreated());
  }
  platform::gdi::SetDesktopBitsPerPixel(16);
  // The display format is resolved when the surface is created: a 16-bit desktop gives R5G6B5.
  ASSERT_TRUE(surface.Create(2, 2, false, false, kPixelFormatDisplay, 0));
  EXPECT_EQ(surface.GetFormat(), D3DFMT_R5G6B5);
  EXPECT_FALSE(surface.HasAlphaPlane());
  platform::gdi::SetDesktopBitsPerPixel(32);
  // Recreate has to repeat the display format that was asked for, not the R5G6B5 it resolved to,
  // or the surface would stay at 16 bits.
  ASSERT_TRUE(surface.Recreate());  // follows the desktop
  EXPECT_EQ(surface.GetFormat(), D3DFMT_X8R8G8B8);
  // An 8-bit desktop has no format this surface accepts, so Create fails.
  platform::gdi::SetDesktopBitsPerPixel(8);
  EXPECT_FALSE(surface.Create(2, 2, false, false, kPixelFormatDisplay, 0));
  platform::gdi::SetDesktopBitsPerPixel(32);

  // Release, with the lock and a device context still held, empties it.
  ASSERT_TRUE(surface.Create(4, 4, true, false, D3DFMT_X8R8G8B8, 0));
  ASSERT_TRUE(surface.Lock());
  surface.Release();
  EXPECT_FALSE(surface.IsCreated());
  // The inner surface object can still be reached after Release; it is emptied, not removed.
  EXPECT_FALSE(surface.GetDirectDrawSurface()->IsCreated());
  EXPECT_EQ(surface.GetAlphaBits(), nullptr);
  EXPECT_EQ(surface.GetSize().cx, 0);
  EXPECT_EQ(surface.GetFormat(), D3DFMT_UNKNOWN);
  ASSERT_TRUE(surface.Create(4, 4, false, false, D3DFMT_X8R8G8B8, 0));
  EXPECT_NE(surface.GetDC(), nullptr);
  surface.Release();
  EXPECT_FALSE(surface.IsCreated());
}

TEST_F(DDSurfaces, FileLoadGoesThroughTheLockAndAFailedLockWritesNothing) {
  vesk_test::TempGameFolder game;
  // Pixels are listed from the top row, left to right: red, green, then blue, white. The checks at
  // (0,0), (1,1) and (0,1) depend on this order.
  const auto bmp = vesk_test::MakeBmp(2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  game.Write("pic.bmp", std::string(bmp.begin(), bmp.end()));
  // Raw alpha bytes in the same pixel order. The load names only pic.bmp; this file is found by
  // its shared base name.
  game.Write("pic.alp", std::string("\x10\x20\x30\x40", 4));

  CDDSurface surface(dd_);
  ASSERT_TRUE(surface.CreateFromFile("pic.bmp", false, D3DFMT_A8R8G8B8, 0));
  EXPECT_EQ(surface.GetBits(), nullptr);  // unlocked again after the copy
  EXPECT_EQ(surface.GetPixel(0, 0), 0x10FF0000u);  // alpha from the plane
  EXPECT_EQ(surface.GetPixel(1, 1), 0x40FFFFFFu);
  ASSERT_TRUE(surface.HasAlphaPlane());
  EXPECT_EQ((std::vector<BYTE>(surface.GetAlphaBits(), surface.GetAlphaBits() + 4)),
            (std::vector<BYTE>{0x10, 0x20, 0x30, 0x40}));
  // Clears color and alpha, so the values checked after Recreate can only have come from the
  // files: pixel (0,1) is the third one, blue with alpha 0x30.
  EXPECT_TRUE(surface.Fill(0));
  ASSERT_TRUE(surface.Recreate());  // reloads the file
  EXPECT_EQ(surface.GetPixel(0, 1), 0x300000FFu);
  EXPECT_EQ(surface.GetAlphaBits()[3], 0x40);

  // The object still holds the earlier, successful load here. When the lock for the copy fails,
  // surface, plane and file name must all be cleared, with nothing left over from that load.
  platform::ddraw::FailNextCalls("Lock");
  EXPECT_FALSE(surface.CreateFromFile("pic.bmp", false, D3DFMT_A8R8G8B8, 0));
  EXPECT_FALSE(surface.IsCreated());
  EXPECT_FALSE(surface.HasAlphaPlane());
  EXPECT_TRUE(surface.GetFileName().empty());
}

TEST_F(DDSurfaces, GeneralSurfaceUsesDirectDrawOnlyWhenAskedAndAvailable) {
  struct Case {
    bool useDirectDraw;
    bool ownWindow;  // the window that has a DirectDraw object
    // Passed as the last argument of Create. Without DirectDraw, 0 selects a DIB and 1 a DIB
    // section; with DirectDraw both values give the same type.
    int extra;
    int type;
  } cases[] = {
      {true, true, 0, kSurfaceTypeDDSurface},  {true, true, 1, kSurfaceTypeDDSurface},
      {true, false, 0, kSurfaceTypeDIB},       {true, false, 1, kSurfaceTypeDIBSection},
      {false, true, 0, kSurfaceTypeDIB},       {false, true, 1, kSurfaceTypeDIBSection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.useDirectDraw << c.ownWindow << c.extra);
    CSurface surface;
    surface.SetUseDirectDraw(c.useDirectDraw);
    // 0x2116 was never initialized with the manager, so asking for DirectDraw on it falls back to
    // the DIB types. Flag and window are set before Create, where the backend is chosen.
    surface.SetHWnd(c.ownWindow ? window_ : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2116)));
    ASSERT_TRUE(surface.Create(3, 2, false, false, D3DFMT_X8R8G8B8, c.extra));
    ASSERT_NE(surface.GetBackend(), nullptr);
    EXPECT_EQ(surface.GetBackend()->GetSurfaceType(), c.type);
    EXPECT_EQ(surface.GetBackend()->GetHWnd(), surface.GetHWnd());
    EXPECT_TRUE(surface.Fill(0xFF123456));
    EXPECT_EQ(surface.GetPixel(2, 1), 0xFF123456u);
    surface.Release();
    EXPECT_EQ(surface.GetBackend(), nullptr);
  }

  // A refused DirectDraw creation leaves the general surface empty.
  CSurface surface;
  surface.SetUseDirectDraw(true);
  surface.SetHWnd(window_);
  // Falling back to a DIB is for windows without a DirectDraw object. Here the object exists and
  // its surface creation fails, so Create fails too and keeps no backend.
  platform::ddraw::FailNextCalls("CreateSurface");
  EXPECT_FALSE(surface.Create(3, 2, false, false, D3DFMT_X8R8G8B8, 0));
  EXPECT_FALSE(surface.IsCreated());
  EXPECT_EQ(surface.GetBackend(), nullptr);
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
