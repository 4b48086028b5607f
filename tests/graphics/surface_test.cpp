// Surfaces: creation, the base pixel and fill operations on the software
// engine, locking, the registry, DIB sections with their device context, and
// the general surface's backend choice.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "graphics/dib.h"
#include "graphics/dib_section.h"
#include "graphics/surface.h"
#include "graphics/surface_manager.h"
#include "pixel/affected_rect.h"
#include "pixel/blend_table.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/dib_section.h"
#include "support/temp_game_folder.h"
#include "writers/bmp_writer.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// A memory surface whose lock, format and notifications a test controls.
class ProbeSurface : public CDIB {
 public:
  bool lockResult = true;
  int locks = 0, unlocks = 0, stretchNotes = 0;
  // Starts at -1 so that a test can tell no notification from one that reports an empty rectangle
  // of zeros.
  RECT lastAffected{-1, -1, -1, -1};
  D3DFORMAT formatOverride = D3DFMT_UNKNOWN;

  bool Lock() override {
    ++locks;
    return lockResult;
  }
  void Unlock() override { ++unlocks; }
  // An override takes effect after creation, which lets a test give a surface with valid pixels a
  // format that the operations do not support.
  D3DFORMAT GetFormat() const override {
    return formatOverride != D3DFMT_UNKNOWN ? formatOverride : CDIB::GetFormat();
  }
  void OnStretchBlt(ISurface*, const RECT&, const RECT&, const RECT&, int, int, const RECT& affected) override {
    ++stretchNotes;
    lastAffected = affected;
  }
};

// The desktop depth is shared by the process, and the display format is resolved from it. Both
// hooks set 32 bits so that a test which changes it does not affect the next.
class Surfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::gdi::SetDesktopBitsPerPixel(32);
  }
  void TearDown() override { platform::gdi::SetDesktopBitsPerPixel(32); }
};

std::vector<LONG> R(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Rows are padded to four bytes: 3 pixels take 9 bytes and get 12 at 24 bits, 6 and 8 at 16 bits,
// 3 and 4 at 8 bits. On a 15-bit desktop the display format still becomes R5G6B5.
TEST_F(Surfaces, CreationPitchesAndDisplayFormat) {
  struct Case {
    D3DFORMAT format;
    int desktopBits;
    D3DFORMAT resolved;
    int pitch;
  } cases[] = {
      {D3DFMT_R8G8B8, 32, D3DFMT_R8G8B8, 12},          {D3DFMT_A8R8G8B8, 32, D3DFMT_A8R8G8B8, 12},
      {D3DFMT_R5G6B5, 32, D3DFMT_R5G6B5, 8},           {D3DFMT_R3G3B2, 32, D3DFMT_R3G3B2, 4},
      {kPixelFormatDisplay, 16, D3DFMT_R5G6B5, 8},     {kPixelFormatDisplay, 15, D3DFMT_R5G6B5, 8},
      {kPixelFormatDisplay, 24, D3DFMT_R8G8B8, 12},    {kPixelFormatDisplay, 32, D3DFMT_X8R8G8B8, 12},
  };
  for (const auto& c : cases) {
    platform::gdi::SetDesktopBitsPerPixel(c.desktopBits);
    CDIB dib;
    ASSERT_TRUE(dib.Create(3, 2, false, false, c.format, 0)) << c.format;
    EXPECT_EQ(dib.GetFormat(), c.resolved);
    EXPECT_EQ(dib.GetPitch(), c.pitch);
    EXPECT_EQ(dib.GetSurfaceType(), kSurfaceTypeDIB);
  }
}

TEST_F(Surfaces, CreationFailuresLeaveTheSurfaceEmpty) {
  // An 8-bit desktop leaves the display format unresolved: no surface with a
  // zero pitch is made.
  platform::gdi::SetDesktopBitsPerPixel(8);
  CDIB dib;
  EXPECT_FALSE(dib.Create(3, 2, false, false, kPixelFormatDisplay, 0));
  EXPECT_FALSE(dib.IsCreated());
  EXPECT_EQ(dib.GetPitch(), 0);
  EXPECT_FALSE(dib.Create(3, 2, false, false, D3DFMT_A8, 0));
  EXPECT_FALSE(dib.Create(0, 2, false, false, D3DFMT_R5G6B5, 0));
  // One row alone would need 2^30 * 4 = 2^32 bytes, which wraps to 0 in 32-bit arithmetic and
  // could pass for a small surface.
  EXPECT_FALSE(dib.Create(1 << 30, 1 << 30, false, false, D3DFMT_A8R8G8B8, 0));
  EXPECT_FALSE(dib.IsCreated());
  EXPECT_EQ(dib.GetSize().cx, 0);
}

// Recreate() goes by the format that was asked for, not the one it became: the display format gave
// R5G6B5 at 16 bits and gives X8R8G8B8 at 32. The size is kept, and so are the alpha plane and the
// colour key, which the third and fourth arguments of Create() turn on.
TEST_F(Surfaces, RecreateFollowsTheDesktopDepth) {
  platform::gdi::SetDesktopBitsPerPixel(16);
  CDIB dib;
  ASSERT_TRUE(dib.Create(4, 3, true, true, kPixelFormatDisplay, 0));
  platform::gdi::SetDesktopBitsPerPixel(32);
  ASSERT_TRUE(dib.Recreate());
  EXPECT_EQ(dib.GetFormat(), D3DFMT_X8R8G8B8);
  EXPECT_TRUE(dib.HasAlphaPlane());
  EXPECT_TRUE(dib.IsColorKeyEnabled());
  EXPECT_EQ(dib.GetSize().cx, 4);
  CDIB empty;
  EXPECT_FALSE(empty.Recreate());
}

TEST_F(Surfaces, SetAndGetPixel) {
  CDIB plain, planed, r565;
  ASSERT_TRUE(plain.Create(8, 8, false, false, D3DFMT_A8R8G8B8, 0));
  ASSERT_TRUE(planed.Create(8, 8, true, false, D3DFMT_A8R8G8B8, 0));
  ASSERT_TRUE(r565.Create(8, 8, false, false, D3DFMT_R5G6B5, 0));
  ASSERT_TRUE(plain.SetPixel(5, 5, 0x80112233));
  // On A8R8G8B8, SetPixel() does not take the alpha from the colour: 0x80 is stored as 0xFF, and
  // with a plane the plane byte stays at 255. Transparency is set through SetAlpha() or the plane
  // itself.
  EXPECT_EQ(static_cast<DWORD*>(plain.GetBits())[5 * 8 + 5], 0xFF112233u);
  ASSERT_TRUE(planed.SetPixel(5, 5, 0x80112233));
  EXPECT_EQ(planed.GetAlphaBits()[5 * 8 + 5], 255);
  planed.GetAlphaBits()[5 * 8 + 5] = 0x80;
  EXPECT_EQ(planed.GetPixel(5, 5), 0x80112233u);  // alpha times the plane byte
  EXPECT_EQ(r565.GetAlpha(1, 1), 255);
  EXPECT_EQ(plain.GetPixel(-1, 0), 0u);
  EXPECT_EQ(plain.GetPixel(8, 0), 0u);
  EXPECT_TRUE(plain.SetPixel(100, 100, 0));  // outside: nothing written

  CDIB x8;
  ASSERT_TRUE(x8.Create(2, 2, false, false, D3DFMT_X8R8G8B8, 0));
  ASSERT_TRUE(x8.SetPixel(0, 0, 0x12345678));
  EXPECT_EQ(static_cast<DWORD*>(x8.GetBits())[0], 0x12345678u);
  EXPECT_EQ(x8.GetPixel(0, 0), 0xFF345678u);

  // SetAlpha() writes the plane when there is one, here at 1 * 8 + 1 = 9, and otherwise the alpha
  // channel of the pixel.
  ASSERT_TRUE(planed.SetAlpha(1, 1, 0x42));
  EXPECT_EQ(planed.GetAlphaBits()[9], 0x42);
  ASSERT_TRUE(plain.SetAlpha(1, 1, 0x42));
  EXPECT_EQ(plain.GetAlpha(1, 1), 0x42);
}

TEST_F(Surfaces, OperationsAnswerFalseWithoutPixels) {
  ProbeSurface failing;
  ASSERT_TRUE(failing.Create(3, 2, true, false, D3DFMT_R8G8B8, 0));
  std::memset(failing.GetBits(), 0x77, 12 * 2);
  failing.lockResult = false;
  EXPECT_FALSE(failing.Clear());
  EXPECT_EQ(static_cast<BYTE*>(failing.GetBits())[0], 0x77);
  EXPECT_EQ(failing.GetPixel(0, 0), 0u);
  EXPECT_FALSE(failing.SetPixel(0, 0, 0));
  EXPECT_FALSE(failing.Fill(0));
  EXPECT_EQ(failing.unlocks, 0);  // a failed lock is never undone

  CDIB empty;
  EXPECT_FALSE(empty.Clear());
  EXPECT_FALSE(empty.Fill(0));
  EXPECT_FALSE(empty.SetPixel(0, 0, 0));
  EXPECT_EQ(empty.GetPixel(0, 0), 0u);
}

TEST_F(Surfaces, ClearAndFills) {
  CDIB rgb;
  ASSERT_TRUE(rgb.Create(3, 2, false, false, D3DFMT_R8G8B8, 0));
  std::memset(rgb.GetBits(), 0x77, 24);
  ASSERT_TRUE(rgb.Clear());
  EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(rgb.GetBits()), static_cast<BYTE*>(rgb.GetBits()) + 24),
            std::vector<BYTE>(24, 0));

  CDIB argb;
  ASSERT_TRUE(argb.Create(6, 6, false, false, D3DFMT_A8R8G8B8, 0));
  ASSERT_TRUE(argb.Fill(0x10000000));
  // FillColorRect() changes the colour and leaves alpha alone, so 0x10 from the fill before
  // remains. FillRect() below replaces all four channels.
  ASSERT_TRUE(argb.FillColorRect(0xFF0000FF, RECT{0, 0, 4, 4}));
  EXPECT_EQ(argb.GetPixel(3, 3), 0x100000FFu);
  ASSERT_TRUE(argb.FillRect(0xFF0000FF, RECT{0, 0, 4, 4}));
  EXPECT_EQ(argb.GetPixel(3, 3), 0xFF0000FFu);
  // The rectangle reaches 10 on a 6 x 6 surface and is clipped to it. One that lies wholly
  // outside, as in the next fill, still counts as success and writes nothing.
  ASSERT_TRUE(argb.FillRect(0xFF00FF00, RECT{4, 4, 10, 10}));
  EXPECT_EQ(argb.GetPixel(5, 5), 0xFF00FF00u);
  EXPECT_EQ(argb.GetPixel(3, 3), 0xFF0000FFu);
  EXPECT_TRUE(argb.FillRect(0, RECT{-10, 0, -2, 3}));
  EXPECT_EQ(argb.GetPixel(0, 0), 0xFF0000FFu);

  ASSERT_TRUE(argb.FillZero(0x1234));
  EXPECT_EQ(argb.GetPixel(2, 2), 0u);
  CDIB planed;
  ASSERT_TRUE(planed.Create(2, 2, true, false, D3DFMT_A8R8G8B8, 0));
  // With a plane, the zero alpha goes into the plane and the pixel's own alpha stays 0xFF; without
  // one the whole pixel becomes 0, as above.
  ASSERT_TRUE(planed.FillZero(7));
  EXPECT_EQ(static_cast<DWORD*>(planed.GetBits())[3], 0xFF000000u);
  EXPECT_EQ(planed.GetAlphaBits()[3], 0);
}

// The default key is pure green. Reading it back gives the bits the format can hold: 6 bits of
// green leave 0xFC, 5 leave 0xF8, 4 leave 0xF0 and 3 leave 0xE0. The formats with 8-bit channels
// return it with alpha 0xFF, the others with 0.
TEST_F(Surfaces, ColorKeyReadsBackAtTheFormatsPrecision) {
  struct Case {
    D3DFORMAT format;
    DWORD key;
  } cases[] = {{D3DFMT_R5G6B5, 0x0000FC00}, {D3DFMT_X1R5G5B5, 0x0000F800}, {D3DFMT_A1R5G5B5, 0x0000F800},
               {D3DFMT_A4R4G4B4, 0x0000F000}, {D3DFMT_R3G3B2, 0x0000E000}, {D3DFMT_A8R8G8B8, 0xFF00FF00},
               {D3DFMT_X8R8G8B8, 0xFF00FF00}};
  for (const auto& c : cases) {
    CDIB dib;
    ASSERT_TRUE(dib.Create(1, 1, false, false, c.format, 0));
    EXPECT_EQ(dib.GetColorKey(), c.key) << c.format;
  }
  CDIB dib;
  dib.SetColorKey(0x80FF00FF);  // works on a surface that is not created
  ASSERT_TRUE(dib.Create(1, 1, false, false, D3DFMT_R3G3B2, 0));
  EXPECT_EQ(dib.GetColorKey(), 0x00E000C0u);
}

TEST_F(Surfaces, StretchWritesNothingAndReportsTheCoveredArea) {
  ProbeSurface dst;
  CDIB src;
  ASSERT_TRUE(dst.Create(100, 100, false, false, D3DFMT_R5G6B5, 0));
  ASSERT_TRUE(src.Create(101, 101, false, false, D3DFMT_R5G6B5, 0));
  ASSERT_TRUE(dst.Fill(0xFF123456));
  const std::vector<BYTE> before(static_cast<BYTE*>(dst.GetBits()), static_cast<BYTE*>(dst.GetBits()) + 200 * 100);
  // The target runs from -50 to 151 across and 0 to 201 down; clipped to the 100 x 100 surface it
  // leaves 0, 0, 100, 100. The hook gets this area although the pixels stay as they were.
  EXPECT_TRUE(dst.StretchBlt(&src, RECT{-50, 0, 151, 201}, RECT{0, 0, 101, 101}));
  EXPECT_EQ(dst.stretchNotes, 1);
  EXPECT_EQ(R(dst.lastAffected), (std::vector<LONG>{0, 0, 100, 100}));
  EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(dst.GetBits()), static_cast<BYTE*>(dst.GetBits()) + 200 * 100),
            before);
  // Wholly outside: nothing to draw.
  EXPECT_FALSE(dst.StretchBlt(&src, RECT{200, 0, 300, 100}, RECT{0, 0, 101, 101}));
  // A target wholly outside answers false but still notifies, whereas an empty target rectangle or
  // a null source returns before the hook is called.
  EXPECT_EQ(dst.stretchNotes, 2);

  EXPECT_FALSE(dst.StretchBlt(&src, RECT{10, 0, 10, 50}, RECT{0, 0, 101, 101}));
  EXPECT_EQ(dst.stretchNotes, 2);
  EXPECT_FALSE(dst.StretchBlt(nullptr, RECT{0, 0, 50, 50}, RECT{0, 0, 101, 101}));

  dst.formatOverride = D3DFMT_A8;
  EXPECT_FALSE(dst.StretchBlt(&src, RECT{0, 0, 50, 50}, RECT{0, 0, 101, 101}));
  EXPECT_EQ(dst.stretchNotes, 3);
  EXPECT_EQ(R(dst.lastAffected), (std::vector<LONG>{0, 0, 0, 0}));
  EXPECT_EQ(dst.locks, dst.unlocks);
}

TEST_F(Surfaces, AffectedRectangle) {
  ProbeSurface dst;
  CDIB src, empty;
  ASSERT_TRUE(dst.Create(640, 480, false, false, D3DFMT_X8R8G8B8, 0));
  ASSERT_TRUE(src.Create(100, 50, false, false, D3DFMT_R8G8B8, 0));
  const RECT s{0, 0, 100, 50};
  // The 100 x 50 source at (600, 400) would reach 700, 450; the 640-wide clip cuts its right edge.
  // Below, an empty clip, a missing or uncreated surface, an empty source and an unsupported
  // format each give the zero rectangle.
  EXPECT_EQ(R(CalcBlitAffectedRect(&dst, &src, 0, 600, 400, s, RECT{0, 0, 640, 480})),
            (std::vector<LONG>{600, 400, 640, 450}));
  const std::vector<LONG> none{0, 0, 0, 0};
  EXPECT_EQ(R(CalcBlitAffectedRect(&dst, &src, 0, 600, 400, s, RECT{0, 0, 0, 480})), none);
  EXPECT_EQ(R(CalcBlitAffectedRect(&empty, &src, 0, 0, 0, s, RECT{0, 0, 640, 480})), none);
  EXPECT_EQ(R(CalcBlitAffectedRect(&dst, nullptr, 0, 0, 0, s, RECT{0, 0, 640, 480})), none);
  EXPECT_EQ(R(CalcBlitAffectedRect(&dst, &src, 0, 0, 0, RECT{5, 0, 5, 50}, RECT{0, 0, 640, 480})), none);
  dst.formatOverride = D3DFMT_A8;
  EXPECT_EQ(R(CalcBlitAffectedRect(&dst, &src, 0, 0, 0, s, RECT{0, 0, 640, 480})), none);
  EXPECT_EQ(dst.locks, dst.unlocks);
}

// The locker releases in its destructor, so each one sits in its own block and the count is read
// after the block ends. After a refused or missing surface there is nothing to undo.
TEST_F(Surfaces, LockerUnlocksOnlyWhatItLocked) {
  { CSurfaceLocker none(nullptr); EXPECT_FALSE(none.IsLocked()); }
  ProbeSurface s;
  s.lockResult = false;
  { CSurfaceLocker l(&s); EXPECT_FALSE(l.IsLocked()); }
  EXPECT_EQ(s.unlocks, 0);
  s.lockResult = true;
  { CSurfaceLocker l(&s); EXPECT_TRUE(l.IsLocked()); }
  EXPECT_EQ(s.unlocks, 1);
}

TEST_F(Surfaces, RegistryHoldsCreatedManagedSurfaces) {
  auto& manager = CSurfaceManager::GetInstance();
  CDIB managed, unmanaged;
  // Has to be set before Create(), which is where a surface enters the registry.
  unmanaged.SetManaged(false);
  ASSERT_TRUE(managed.Create(1, 1, false, false, D3DFMT_R5G6B5, 0));
  ASSERT_TRUE(unmanaged.Create(1, 1, false, false, D3DFMT_R5G6B5, 0));
  EXPECT_TRUE(manager.IsRegistered(&managed));
  EXPECT_FALSE(manager.IsRegistered(&unmanaged));
  ASSERT_TRUE(managed.Create(2, 2, false, false, D3DFMT_R5G6B5, 0));  // re-creation replaces
  const std::size_t count = manager.GetCount();
  managed.Release();
  EXPECT_FALSE(manager.IsRegistered(&managed));
  EXPECT_EQ(manager.GetCount(), count - 1);
  unmanaged.Release();
  EXPECT_EQ(manager.GetCount(), count - 1);
}

TEST_F(Surfaces, RegistryTakesSurfacesFromManyThreads) {
  auto& manager = CSurfaceManager::GetInstance();
  const std::size_t before = manager.GetCount();
  std::vector<std::thread> threads;
  // Four threads make 200 rounds each. Surface a leaves the registry through Release() and b
  // through its destructor, so both ways out run at the same time as new entries. The count is
  // read after the joins and against its starting value, since the registry is shared by the
  // process.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        CDIB a, b;
        a.Create(2, 2, false, false, D3DFMT_R5G6B5, 0);
        b.Create(2, 2, true, false, D3DFMT_A8R8G8B8, 0);
        a.Release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(manager.GetCount(), before);
}

TEST_F(Surfaces, DIBSectionSharesItsPixelsWithItsDeviceContext) {
  CDIBSection section;
  ASSERT_TRUE(section.Create(5, 3, false, false, D3DFMT_X8R8G8B8, 0));
  EXPECT_EQ(section.GetSurfaceType(), kSurfaceTypeDIBSection);
  ASSERT_NE(section.GetHandle(), nullptr);
  HDC first = section.GetDC();
  ASSERT_NE(first, nullptr);
  HDC second = section.GetDC();
  ASSERT_NE(second, nullptr);
  // The second GetDC() ends the first handle. If the same value is handed out again, the check
  // passes a null handle instead, because the value is then valid.
  EXPECT_EQ(platform::gdi::DeviceContextFromHandle(first == second ? nullptr : first), nullptr);
  auto* dc = platform::gdi::DeviceContextFromHandle(second);
  ASSERT_NE(dc, nullptr);
  auto* dib = platform::gdi::DibSectionFromHandle(dc->bitmap);
  ASSERT_NE(dib, nullptr);
  // The bitmap selected into the context points at the surface's own memory, so GDI drawing
  // appears in the surface without a copy.
  EXPECT_EQ(dib->bits, section.GetBits());
  EXPECT_EQ(dib->pitch, section.GetPitch());
  EXPECT_TRUE(dib->top_down);
  EXPECT_EQ(SetBkMode(second, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetTextColor(second, RGB(1, 2, 3)), 0u);
  EXPECT_EQ(GetTextColor(second), RGB(1, 2, 3));
  EXPECT_FALSE(DeleteObject(section.GetHandle()));  // still selected
  section.ReleaseDC();
  EXPECT_EQ(platform::gdi::DeviceContextFromHandle(second), nullptr);

  EXPECT_TRUE(section.Lock());
  EXPECT_TRUE(section.Lock());
  section.Unlock();
  section.Release();
  EXPECT_FALSE(section.IsCreated());
  EXPECT_EQ(section.GetDC(), nullptr);

  // Formats GDI cannot describe with masks are refused.
  EXPECT_FALSE(section.Create(2, 2, false, false, D3DFMT_A4R4G4B4, 0));
  EXPECT_FALSE(section.Create(2, 2, false, false, D3DFMT_R3G3B2, 0));
  for (D3DFORMAT f : {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}) {
    ASSERT_TRUE(section.Create(3, 2, true, false, f, 0)) << f;
    EXPECT_TRUE(section.Fill(0xFFFFFFFF));
    // The mask keeps the top five bits of each channel, the least precision in the list, so one
    // check fits the 16-bit, 24-bit and 32-bit formats.
    EXPECT_EQ(section.GetPixel(2, 1) & 0x00F8F8F8u, 0x00F8F8F8u);
  }
}

TEST_F(Surfaces, CreateFromFileConvertsTheUprightPictureAndKeepsItsAlphaFile) {
  vesk_test::TempGameFolder game;
  const auto bmp = vesk_test::MakeBmp(2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  game.Write("pic.bmp", std::string(bmp.begin(), bmp.end()));
  game.Write("pic.alp", std::string("\x10\x20\x30\x40", 4));
  game.Write("plain.bmp", std::string(bmp.begin(), bmp.end()));

  CDIB dib;
  ASSERT_TRUE(dib.CreateFromFile("pic.bmp", true, D3DFMT_A8R8G8B8, 0));
  EXPECT_EQ(dib.GetFileName(), "pic.bmp");
  // The BMP stores its rows bottom-up, yet the surface starts with red and green from the top row,
  // so loading turns them over and sets the pixel alpha to 0xFF.
  const DWORD* px = static_cast<const DWORD*>(dib.GetBits());
  EXPECT_EQ((std::vector<DWORD>(px, px + 4)), (std::vector<DWORD>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
  ASSERT_TRUE(dib.HasAlphaPlane());
  EXPECT_EQ((std::vector<BYTE>(dib.GetAlphaBits(), dib.GetAlphaBits() + 4)), (std::vector<BYTE>{0x10, 0x20, 0x30, 0x40}));
  EXPECT_TRUE(dib.IsColorKeyEnabled());
  // With the pixels wiped, the white one below shows that Recreate() restores the picture and not
  // just an empty surface of the same size.
  std::memset(dib.GetBits(), 0, 16);
  ASSERT_TRUE(dib.Recreate());
  EXPECT_EQ(static_cast<const DWORD*>(dib.GetBits())[3], 0xFFFFFFFFu);
  EXPECT_EQ(dib.GetAlphaBits()[3], 0x40);

  CDIBSection section;
  ASSERT_TRUE(section.CreateFromFile("plain.bmp", false, D3DFMT_R5G6B5, 0));
  EXPECT_FALSE(section.HasAlphaPlane());
  EXPECT_EQ(section.GetPixel(1, 0), 0xFF00FC00u);

  EXPECT_FALSE(dib.CreateFromFile("missing.bmp", false, D3DFMT_A8R8G8B8, 0));
  EXPECT_FALSE(dib.IsCreated());
  EXPECT_TRUE(dib.GetFileName().empty());
}

TEST_F(Surfaces, SurfaceForwardsToTheChosenBackend) {
  CSurface surface;
  EXPECT_FALSE(surface.IsCreated());
  EXPECT_EQ(surface.GetBits(), nullptr);
  EXPECT_FALSE(surface.Lock());
  EXPECT_EQ(surface.GetSurfaceType(), kSurfaceTypeSurface);
  // The DirectDraw setting does not change the choice here: with 0 as the last argument the
  // backend is a plain DIB without a GDI handle, and with 1 it is a DIB section that has one.
  surface.SetUseDirectDraw(true);
  ASSERT_TRUE(surface.Create(4, 4, true, true, D3DFMT_R5G6B5, 0));
  EXPECT_EQ(surface.GetBackend()->GetSurfaceType(), kSurfaceTypeDIB);
  EXPECT_EQ(surface.GetHandle(), nullptr);
  ASSERT_TRUE(surface.Create(4, 4, true, true, D3DFMT_R5G6B5, 1));
  EXPECT_EQ(surface.GetBackend()->GetSurfaceType(), kSurfaceTypeDIBSection);
  EXPECT_NE(surface.GetHandle(), nullptr);
  EXPECT_TRUE(surface.IsColorKeyEnabled());
  EXPECT_TRUE(surface.HasAlphaPlane());
  EXPECT_EQ(surface.GetPitch(), 8);
  ASSERT_TRUE(surface.Fill(0xFFFFFFFF));
  EXPECT_EQ(surface.GetPixel(3, 3), 0xFFF8FCF8u);
  // A refused format leaves no backend, so the one from the earlier Create() is gone as well.
  EXPECT_FALSE(surface.Create(4, 4, false, false, D3DFMT_A8, 0));
  EXPECT_EQ(surface.GetBackend(), nullptr);

  CSurface unmanaged;
  // The flag is set before a backend exists and has to reach the one that Create() makes, which is
  // the object looked up in the registry.
  unmanaged.SetManaged(false);
  ASSERT_TRUE(unmanaged.Create(1, 1, false, false, D3DFMT_R5G6B5, 0));
  EXPECT_FALSE(CSurfaceManager::GetInstance().IsRegistered(unmanaged.GetBackend()));
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
