// The noise layers: when the window moves and with which numbers, how the
// doubled half window is drawn at each screen size, and their creation.
#include "talk/cg/talk_cg_image_noise.h"

#include <gtest/gtest.h>

#include "talk/config_slots.h"
#include "talk_cg_test_support.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace cg_test {
namespace {

using VeskGameSDK4th::Base::CRandom;
using VeskGameSDK4th::GameLibrary::CTalkCgImageNoise;
using VeskGameSDK4th::GameLibrary::CTalkCgImageNoiseEx;

// Both noise classes expose their generator, so a test can seed a second CRandom alike and predict
// every window position.
class CgNoiseTest : public CgDeviceTest {
 protected:
  // Pixel (x, y) is (6x, 8y, 0x80), for pictures up to 42 x 31: the drawn window can be read back.
  void WritePattern(const std::string& name, int width, int height) {
    std::vector<std::uint32_t> rgb;
    // The fixed blue 0x80 keeps even pixel (0, 0) lit for LitBox. From row 32 on, 8 * 32 = 256
    // would spill into red.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) rgb.push_back(static_cast<std::uint32_t>((6 * x) << 16 | (8 * y) << 8 | 0x80));
    folder_.WriteBytes(name, vesk_test::MakeBmp(width, height, 24, rgb));
  }
  static std::uint32_t PatternAt(int x, int y) {
    return static_cast<std::uint32_t>((6 * x) << 16 | (8 * y) << 8 | 0x80);
  }

  // The file name serves only the Ex class. The plain one loads sys/noise2_small.bmp by itself, so
  // a test must write that picture first.
  std::unique_ptr<CTalkCgImageNoise> Noise(bool ex, const std::string& file = "sys/noise2_small.bmp") {
    std::unique_ptr<CTalkCgImageNoise> layer;
    if (ex) {
      // Held by its own type until created, because its Create takes a file name and the plain one
      // does not.
      auto n = std::make_unique<CTalkCgImageNoiseEx>();
      n->SetConfig(&config_);
      n->SetManager(&Manager());
      EXPECT_TRUE(n->Create(file, 1280, 720));
      layer = std::move(n);
    } else {
      layer = std::make_unique<CTalkCgImageNoise>();
      layer->SetConfig(&config_);
      layer->SetManager(&Manager());
      EXPECT_TRUE(layer->Create(1280, 720));
    }
    return layer;
  }
};

TEST_F(CgNoiseTest, TheWindowMovesEvery4thOr2ndUpdateYBeforeX) {
  WritePattern("sys/noise2_small.bmp", 30, 24);
  for (bool ex : {false, true}) {
    SCOPED_TRACE(ex);
    auto layer = Noise(ex, "sys\\noise2_small.bmp");
    layer->GetRandom().SetSeed(77);
    CRandom model;
    model.SetSeed(77);
    const int period = ex ? 2 : 4;
    POINT expected{0, 0};
    // Twelve updates hold three moves at period 4 and six at period 2. The window is compared
    // after each update, so a move in between would show.
    for (int update = 1; update <= 12; ++update) {
      layer->Update();
      if (update % period == 0) {
        // The limits are half the picture, 24 / 2 rows and 30 / 2 columns. Both numbers come from
        // one sequence, so drawing x first would change both.
        expected.y = static_cast<LONG>(model.NextBelow(12));
        expected.x = static_cast<LONG>(model.NextBelow(15));
      }
      EXPECT_EQ(layer->GetWindow().x, expected.x) << update;
      EXPECT_EQ(layer->GetWindow().y, expected.y) << update;
    }
  }
}

TEST_F(CgNoiseTest, AHalfSizeOf0GivesWindow0WithoutDrawingNumbers) {
  WritePattern("thin.bmp", 1, 24);
  auto layer = Noise(true, "thin.bmp");
  layer->GetRandom().SetSeed(5);
  CRandom model;
  model.SetSeed(5);
  // Two updates are one period of the Ex class, so the window moves exactly once.
  for (int i = 0; i < 2; ++i) layer->Update();
  EXPECT_EQ(layer->GetWindow().x, 0);
  EXPECT_EQ(layer->GetWindow().y, static_cast<LONG>(model.NextBelow(12)));
  // Equal next numbers show that the move used one number, for y, and none for the half width 1 /
  // 2 = 0.
  EXPECT_EQ(layer->GetRandom().Next(), model.Next());
}

TEST_F(CgNoiseTest, TheHalfWindowIsDrawnDoubledAndScaledByTheScreenSize) {
  WritePattern("sys/noise2_small.bmp", 40, 30);
  auto layer = Noise(false);
  layer->GetRandom().SetSeed(12);
  // The plain class makes its first move on the fourth update.
  for (int i = 0; i < 4; ++i) layer->Update();
  const POINT w = layer->GetWindow();
  InScene([&] { layer->Draw(); });
  // The window is 20 x 15, half of 40 x 30, and doubling brings it back to 40 x 30.
  EXPECT_EQ(LitBox().right, 40);
  EXPECT_EQ(LitBox().bottom, 30);
  // Each window pixel covers a 2 x 2 block and the lower right one is read: (5, 3) is found at
  // (11, 7). (19, 14) is the window's last pixel.
  for (const POINT p : {POINT{0, 0}, POINT{5, 3}, POINT{19, 14}})
    EXPECT_EQ(BackPixel(2 * p.x + 1, 2 * p.y + 1), PatternAt(w.x + p.x, w.y + p.y)) << p.x << "," << p.y;

  // Class 1 scales by 0.8 and class 2 by 0.625, so 30 rows become 18.75, hence the tolerance of 1.
  // Other classes draw nothing. The same layer serves all rows, so the class is read when drawing.
  const struct { int screenClass, right, bottom; } sizes[] = {{1, 32, 24}, {2, 25, 19}, {3, 0, 0}, {-1, 0, 0}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.screenClass);
    config_.m_Config[kConfigSizeClass] = s.screenClass;
    InScene([&] { layer->Draw(); });
    EXPECT_NEAR(LitBox().right, s.right, 1);
    EXPECT_NEAR(LitBox().bottom, s.bottom, 1);
  }
}

TEST_F(CgNoiseTest, WithEffectsOffTheWindowMovesButNothingIsDrawn) {
  WritePattern("sys/noise2_small.bmp", 40, 30);
  SetEffects(false);
  auto layer = Noise(false);
  layer->GetRandom().SetSeed(1);
  bool moved = false;
  // Forty updates make ten moves. A single move could land on (0, 0) by chance, so any position
  // off zero counts.
  for (int i = 0; i < 40; ++i) {
    layer->Update();
    moved = moved || layer->GetWindow().x != 0 || layer->GetWindow().y != 0;
  }
  EXPECT_TRUE(moved);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
}

TEST_F(CgNoiseTest, TheManagerBuildsBothFromThePoolAndGivesThePictureBack) {
  CTalkCgImageManager& m = Manager();
  // Neither picture is written yet, so both loads fail, and a failed load leaves no layer behind.
  EXPECT_FALSE(m.LoadNoise(10000, true, 1280, 720));
  EXPECT_FALSE(m.LoadNoiseEx(10000, true, "n.bmp", 1280, 720));
  EXPECT_EQ(m.GetLayer(10000), nullptr);

  WritePattern("sys/noise2_small.bmp", 40, 30);
  WritePattern("n.bmp", 20, 20);
  ASSERT_TRUE(m.LoadNoise(10000, true, 1024, 768));
  EXPECT_EQ(m.GetLayer(10000)->GetKind(), 5);
  // The size reported is the one passed in, not the 40 x 30 of the picture.
  EXPECT_EQ(m.GetSize(10000).cx, 1024);
  EXPECT_EQ(m.GetSize(10000).cy, 768);
  ASSERT_TRUE(m.LoadNoiseEx(10001, true, "n.bmp", 800, 600));
  auto* ex = dynamic_cast<CTalkCgImageNoiseEx*>(m.GetLayer(10001));
  ASSERT_NE(ex, nullptr);
  EXPECT_EQ(ex->GetKind(), 6);
  EXPECT_EQ(ex->GetTexture()->GetSize().cx, 20);
  // Taken before the deletion, since ex must not be used afterwards; from there on the pointer
  // only serves to ask the pool for its count.
  auto* texture = ex->GetTexture();
  EXPECT_EQ(pool_.GetReferenceCount(texture), 1);
  m.DeleteLayer(10001, true);
  m.GetTaskControl().Update();
  EXPECT_EQ(pool_.GetReferenceCount(texture), 0);
}

}  // namespace
}  // namespace cg_test
