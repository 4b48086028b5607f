// The desktop miniatures of the screen-size buttons: their geometry for
// desktops of several shapes, the tint when a window does not fit, and the
// digits of the desktop size, read back from recording textures.
#include "screens/start_up/screen_size_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/display_modes.h"
#include "platform/win32/window.h"
#include "support/recording_texture.h"

namespace {

using vesk_test::RecordingTexture;
using vesk_test::TextureCall;

// Sets the desktop for one test and gives SDL's back at its end.
class DesktopScope {
 public:
  DesktopScope(int width, int height) { Set(width, height); }
  // Clearing in the destructor means a test that leaves early on a failed ASSERT still gives the
  // desktop back, so the next test does not inherit its size.
  ~DesktopScope() { platform::SetDesktopForTest(); }
  // May be called again inside one scope to change the desktop midway. The new size replaces the
  // old one, and the single clear in the destructor is enough.
  void Set(int width, int height) { platform::SetDesktopForTest(platform::TestDesktop{SIZE{width, height}, {}}); }
};

TEST(DesktopHook, SetsTheSizeAndModesAndClearsBack) {
  // Read before an override is in place, because the last two checks compare against it.
  const SIZE real = platform::GetDesktopSize();
  {
    platform::SetDesktopForTest(platform::TestDesktop{SIZE{1024, 768}, {{1024, 768, 32, 60}, {800, 600, 32, 60}}});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    const std::vector<platform::DisplayMode> modes = platform::GetDisplayModes();
    // Fatal on a wrong count, since modes[1] is read next.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[1].width, 800);
    // Without a list the desktop size is the one mode.
    platform::SetDesktopForTest(platform::TestDesktop{SIZE{1280, 1024}, {}});
    ASSERT_EQ(platform::GetDisplayModes().size(), 1u);
    EXPECT_EQ(platform::GetDisplayModes()[0].height, 1024);
    // One clear undoes both sets above: the second replaced the first and did not stack on it.
    platform::SetDesktopForTest();
  }
  EXPECT_EQ(platform::GetDesktopSize().cx, real.cx);
  EXPECT_EQ(platform::GetDesktopSize().cy, real.cy);
}

// One row of the fitting tables of both previews. The expected sizes are for scale 1; the framed
// preview's test multiplies them by its own scale.
struct FitCase {
  int desktopWidth, desktopHeight;
  // Picks the window size: the rows work out to 1280x720, 1024x576, 800x450, 1280x960, 1024x768
  // and 800x600 for 0 to 5. An index outside that range stands for the desktop's own size, which
  // fits.
  int index;
  // The factor is the least of the share of the desktop (a fifth or a tenth), the width cap over
  // the desktop width and the height cap over its height. The desktop and the window are both
  // shrunk by it, so they stay comparable.
  float width, height, factor;  // the desktop rectangle
  float windowWidth, windowHeight;
  // True when the window exceeds the desktop in one dimension, even if the other fits: 1280x720 on
  // 1024x768 is too wide though not too high.
  bool tint;
};

// Tolerance in pixels for positions and sizes. Matrix scales use 1e-4 instead, because an error
// there is multiplied by the picture's 320 pixels.
constexpr float kNear = 0.01f;

// For 1920x1080 the candidates are 0.2, 300/1920 = 0.15625 and 170/1080 = 0.1574, so the width cap
// wins and the desktop becomes 300 x 168.75. For 1280x1600 the height cap wins with 170/1600, and
// 1024x768 stays under both caps at 0.2.
TEST(StartUpSizePreview, FitsOneFifthOfTheDesktopUnder300By170) {
  const FitCase cases[] = {
      {1920, 1080, 0, 300.0f, 168.75f, 0.15625f, 200.0f, 112.5f, false},
      {1280, 1024, 3, 212.5f, 170.0f, 170.0f / 1024.0f, 212.5f, 159.375f, false},
      {1024, 768, 0, 204.8f, 153.6f, 0.2f, 256.0f, 144.0f, true},
      {1024, 768, 4, 204.8f, 153.6f, 0.2f, 204.8f, 153.6f, false},  // exactly the desktop: fits
      {1280, 1600, 4, 136.0f, 170.0f, 170.0f / 1600.0f, 108.8f, 81.6f, false},
      {1024, 768, 9, 204.8f, 153.6f, 0.2f, 204.8f, 153.6f, false},  // no such size: the desktop's
      {1024, 768, -1, 204.8f, 153.6f, 0.2f, 204.8f, 153.6f, false},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.desktopWidth) + "x" + std::to_string(c.desktopHeight) + " size " +
                 std::to_string(c.index));
    // Must stand before SetTarget, which takes the desktop size at that moment. It is made anew
    // for each row, so no row sees the size of the one before.
    DesktopScope desktop(c.desktopWidth, c.desktopHeight);
    RecordingTexture desktopPicture(320, 200), windowPicture(320, 200);
    CStartUpSizePreview preview;
    preview.Create(800, 600);
    preview.SetPicturesForTest(&desktopPicture, &windowPicture);
    preview.SetTarget(c.index, 0.0f);
    // A value below 255 shows that the alpha reaches the draw colours: 200 is the 0xC8 expected
    // below, and its half, 100, is the 0x64 of the tint.
    preview.m_Alpha = 200;
    EXPECT_NEAR(preview.GetFit().factor, c.factor, 1e-6f);
    EXPECT_NEAR(preview.m_DesktopSize[0], c.width, kNear);
    EXPECT_NEAR(preview.m_DesktopSize[1], c.height, kNear);
    EXPECT_NEAR(preview.m_WindowSize[0], c.windowWidth, kNear);
    EXPECT_NEAR(preview.m_WindowSize[1], c.windowHeight, kNear);
    EXPECT_EQ(preview.IsWindowLarger(), c.tint);

    preview.Draw();
    const std::vector<TextureCall> desktops = desktopPicture.Calls("DrawTransform");
    const std::vector<TextureCall> windows = windowPicture.Calls("DrawTransform");
    // A window that does not fit makes the desktop picture draw twice, plain and then tinted. The
    // check is fatal because desktops[1] is read further down.
    ASSERT_EQ(desktops.size(), c.tint ? 2u : 1u);
    ASSERT_EQ(windows.size(), 1u);
    // The desktop under the heading, centred on the 800-wide screen.
    const D3DMATRIX& d = *desktops[0].matrix;
    // The fourth matrix row holds the translation. For 1920x1080 the left edge is 400 - 300/2 =
    // 250.
    EXPECT_NEAR(d._41, 400.0f - c.width / 2.0f, kNear);
    EXPECT_NEAR(d._42, 120.0f, kNear);
    // The recording picture is 320 x 200, so the scale is the wanted size over the picture's size:
    // 300/320 = 0.9375 in the first row.
    EXPECT_NEAR(d._11, c.width / 320.0f, 1e-4f);
    EXPECT_NEAR(d._22, c.height / 200.0f, 1e-4f);
    EXPECT_EQ(desktops[0].color, 0xC8FFFFFFu);
    // The window centred in it.
    const D3DMATRIX& w = *windows[0].matrix;
    // Centres are compared because a window that is too large sticks out on both sides: 256 wide
    // starts at 272, while its 204.8 wide desktop starts at 297.6.
    EXPECT_NEAR(w._41 + c.windowWidth / 2.0f, d._41 + c.width / 2.0f, kNear);
    EXPECT_NEAR(w._42 + c.windowHeight / 2.0f, 120.0f + c.height / 2.0f, kNear);
    EXPECT_NEAR(w._11, c.windowWidth / 320.0f, 1e-4f);
    if (c.tint) {
      EXPECT_EQ(desktops[1].color, 0x64FF8080u);
    }
  }
}

TEST(StartUpSizePreview, ADesktopWithoutASizeDrawsNothingAndNeverFits) {
  DesktopScope desktop(0, 0);
  RecordingTexture desktopPicture(320, 200), windowPicture(320, 200);
  CStartUpSizePreview preview;
  preview.Create(800, 600);
  preview.SetPicturesForTest(&desktopPicture, &windowPicture);
  preview.m_Alpha = 255;
  // Index 7 is out of range and would otherwise take the desktop's size and fit. With no desktop
  // size it counts as larger like the rest.
  for (int index : {0, 5, 7}) {
    preview.SetTarget(index, 0.0f);
    preview.Draw();
    EXPECT_FALSE(preview.HasDesktop());
    EXPECT_TRUE(preview.IsWindowLarger());
  }
  EXPECT_TRUE(desktopPicture.Calls().empty());
  EXPECT_TRUE(windowPicture.Calls().empty());
  // Height 0 alone is no size either.
  desktop.Set(1920, 0);
  // The new size has no effect until the preview is aimed again.
  preview.SetTarget(2, 0.0f);
  EXPECT_FALSE(preview.HasDesktop());
}

TEST(StartUpSizePreview, TakesTheDesktopSizeAtEachAim) {
  DesktopScope desktop(1920, 1080);
  RecordingTexture desktopPicture(320, 200), windowPicture(320, 200);
  CStartUpSizePreview preview;
  preview.Create(800, 600);
  preview.SetPicturesForTest(&desktopPicture, &windowPicture);
  preview.SetTarget(4, 0.0f);
  EXPECT_FALSE(preview.IsWindowLarger());
  desktop.Set(800, 600);
  // The index is the same as before, so an aim that skipped unchanged indexes would fail here:
  // 1024x768 fits 1920x1080 but not 800x600.
  preview.SetTarget(4, 0.0f);
  EXPECT_TRUE(preview.IsWindowLarger());
  // For 800x600 both caps allow more than a fifth, so the width is 800 x 0.2 = 160.
  EXPECT_NEAR(preview.m_DesktopSize[0], 160.0f, kNear);
}

// The same fit with other limits: 1920x1080 offers 0.1, 160/1920 = 1/12 and 150/1080, so 1/12 wins
// and 1280x960 becomes 106.667 x 80.
TEST(ScreenSizePreview, FitsOneTenthOfTheDesktopUnder160By150InItsFrame) {
  const FitCase cases[] = {
      {1920, 1080, 3, 160.0f, 90.0f, 1.0f / 12.0f, 106.667f, 80.0f, false},
      {1024, 768, 0, 102.4f, 76.8f, 0.1f, 128.0f, 72.0f, true},
      {1280, 1600, 5, 120.0f, 150.0f, 150.0f / 1600.0f, 75.0f, 56.25f, false},
      {1280, 1024, 1, 128.0f, 102.4f, 0.1f, 102.4f, 57.6f, false},
      {1024, 768, 6, 102.4f, 76.8f, 0.1f, 102.4f, 76.8f, false},
  };
  // The scale applies after the fit, so the caps shrink with the frame: the 160 wide desktop is
  // 100 wide at 0.625.
  for (float scale : {1.0f, 0.625f}) {
    for (const FitCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.desktopWidth) + "x" + std::to_string(c.desktopHeight) + " size " +
                   std::to_string(c.index) + " scale " + std::to_string(scale));
      DesktopScope desktop(c.desktopWidth, c.desktopHeight);
      RecordingTexture frame(180, 170), desktopPicture(320, 200), windowPicture(320, 200), digits(132, 16);
      CScreenSizePreview preview;
      preview.SetPicturesForTest(&frame, &desktopPicture, &windowPicture, &digits);
      preview.SetTarget(c.index, scale, 100.0f, 50.0f);
      // 90 is 0x5A in the frame's colour, and half of it, 45, is the 0x2D of the tint.
      preview.m_Alpha = 90;
      EXPECT_NEAR(preview.m_DesktopSize[0], c.width * scale, kNear);
      EXPECT_NEAR(preview.m_DesktopSize[1], c.height * scale, kNear);
      EXPECT_NEAR(preview.m_WindowSize[0], c.windowWidth * scale, kNear);
      EXPECT_NEAR(preview.m_WindowSize[1], c.windowHeight * scale, kNear);
      EXPECT_EQ(preview.IsWindowLarger(), c.tint);
      // The desktop centred in the frame as the frame is drawn.
      EXPECT_NEAR(preview.m_DesktopPos[0] + preview.m_DesktopSize[0] / 2.0f, 100.0f + 90.0f * scale, kNear);
      // The frame picture is 180 x 170, so its middle is 90 and 85 from its corner, times the
      // scale.
      EXPECT_NEAR(preview.m_DesktopPos[1] + preview.m_DesktopSize[1] / 2.0f, 50.0f + 85.0f * scale, kNear);
      EXPECT_NEAR(preview.m_WindowPos[0] + preview.m_WindowSize[0] / 2.0f, 100.0f + 90.0f * scale, kNear);

      preview.Draw();
      const std::vector<TextureCall> frames = frame.Calls("DrawTransform");
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_NEAR(frames[0].matrix->_11, scale, 1e-6f);
      EXPECT_NEAR(frames[0].matrix->_41, 100.0f, kNear);
      EXPECT_EQ(frames[0].color, 0x5AFFFFFFu);
      const std::vector<TextureCall> desktops = desktopPicture.Calls("DrawTransform");
      ASSERT_EQ(desktops.size(), c.tint ? 2u : 1u);
      if (c.tint) {
        EXPECT_EQ(desktops[1].color, 0x2DFF8080u);
      }
      EXPECT_NEAR(desktops[0].matrix->_11, c.width * scale / 320.0f, 1e-4f);
    }
  }
}

// The digit cells drawn, in order: (cell, x, y).
struct Digit {
  // 0 to 9 are the digits themselves and 10 is the separator, which makes 11 cells of 12 pixels in
  // the 132 wide picture.
  int cell;
  float x, y;
};
// Recovers the cell by dividing the first source coordinate by the cell width, so 24 gives cell 2.
// The position comes from the matrix translation.
std::vector<Digit> DrawnDigits(const RecordingTexture& digits) {
  std::vector<Digit> out;
  for (const TextureCall& c : digits.Calls("DrawTransformPivot"))
    out.push_back(Digit{static_cast<int>((*c.src)[0]) / 12, c.matrix->_41, c.matrix->_42});
  return out;
}

// At scale 1 the width starts 20 from the frame's left, the separator stands at 84 and the height
// starts at 115, with 13 from digit to digit. At 0.5 the hundreds of 800 sit at 100 + (20 + 13) x
// 0.5 = 116.5, leaving the thousands place empty, while 600 starts right at 100 + 115 x 0.5 =
// 157.5.
TEST(ScreenSizePreview, WritesWidthSeparatorAndHeightInDigits) {
  struct Case {
    int width, height;
    float scale;
    std::vector<Digit> digits;
  };
  // Frame at (100, 50), 180 wide; digit cells 12 x 16.
  const Case cases[] = {
      {1920, 1080, 1.0f, {{1, 120, 84}, {9, 133, 84}, {2, 146, 84}, {0, 159, 84}, {10, 184, 84},
                          {1, 215, 84}, {0, 228, 84}, {8, 241, 84}, {0, 254, 84}}},
      // Three height digits start where the thousands would.
      {1280, 900, 1.0f, {{1, 120, 84}, {2, 133, 84}, {8, 146, 84}, {0, 159, 84}, {10, 184, 84},
                         {9, 215, 84}, {0, 228, 84}, {0, 241, 84}}},
      // Below 1000 wide the width keeps its places.
      {800, 600, 0.5f, {{8, 116.5f, 67}, {0, 123, 67}, {0, 129.5f, 67}, {10, 142, 67},
                        {6, 157.5f, 67}, {0, 164, 67}, {0, 170.5f, 67}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    DesktopScope desktop(c.width, c.height);
    RecordingTexture frame(180, 170), desktopPicture(320, 200), windowPicture(320, 200), digits(132, 16);
    CScreenSizePreview preview;
    preview.SetPicturesForTest(&frame, &desktopPicture, &windowPicture, &digits);
    // Index 2 is 800x450 in each case, yet the digits spell the desktop's size: they do not follow
    // the window being aimed at.
    preview.SetTarget(2, c.scale, 100.0f, 50.0f);
    preview.m_Alpha = 255;
    preview.Draw();
    const std::vector<Digit> drawn = DrawnDigits(digits);
    ASSERT_EQ(drawn.size(), c.digits.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].cell, c.digits[i].cell) << i;
      EXPECT_NEAR(drawn[i].x, c.digits[i].x, kNear) << i;
      EXPECT_NEAR(drawn[i].y, c.digits[i].y, kNear) << i;
    }
    for (const TextureCall& call : digits.Calls()) EXPECT_EQ(call.color, 0xFFFFFFFFu);
  }
}

// A width of 0 is enough to count as no size, even with a height. The frame and the digits stay
// undrawn too, not just the miniature.
TEST(ScreenSizePreview, WithoutADesktopSizeNothingIsDrawn) {
  DesktopScope desktop(0, 768);
  RecordingTexture frame(180, 170), desktopPicture(320, 200), windowPicture(320, 200), digits(132, 16);
  CScreenSizePreview preview;
  preview.SetPicturesForTest(&frame, &desktopPicture, &windowPicture, &digits);
  preview.SetTarget(0, 1.0f, 0.0f, 0.0f);
  preview.m_Alpha = 255;
  preview.Draw();
  EXPECT_TRUE(preview.IsWindowLarger());
  for (const RecordingTexture* t : {&frame, &desktopPicture, &windowPicture, &digits}) EXPECT_TRUE(t->Calls().empty());
}

}  // namespace
