// The scroll layers: the wrap of the scrolling coordinate, the alpha as
// stored, the four copies at each screen size, shake and rotation, and the
// texture's life.
#include "talk/cg/talk_cg_image_scroll.h"

#include <gtest/gtest.h>

#include <cmath>

#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CTalkCgImageScroll;
using VeskGameSDK4th::GameLibrary::CTalkCgImageScrollX;
using VeskGameSDK4th::GameLibrary::CTalkCgImageScrollY;

class CgScrollTest : public CgDeviceTest {
 protected:
  template <class Layer>
  std::unique_ptr<Layer> Scroll(const std::string& file, float speed) {
    auto layer = std::make_unique<Layer>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_TRUE(layer->Load(file, speed));
    layer->SetAlpha(255);
    return layer;
  }
  // Every pixel of the row from x0 to x1 (exclusive) is near the colour.
  bool RowIs(int y, int x0, int x1, std::uint32_t color) {
    for (int x = x0; x < x1; ++x)
      if (!Near(BackPixel(x, y), color, 8)) return false;
    return true;
  }
  bool ColumnIs(int x, int y0, int y1, std::uint32_t color) {
    for (int y = y0; y < y1; ++y)
      if (!Near(BackPixel(x, y), color, 8)) return false;
    return true;
  }
};

TEST_F(CgScrollTest, TheScrollingCoordinateWraps) {
  WriteSolid("h.bmp", 32, 16, 0xFFFF0000u);
  WriteSolid("v.bmp", 16, 32, 0xFFFF0000u);
  const struct {
    float speed, start;
    int updates;
    float expected;
  } cases[] = {
      {-5.0f, 0.0f, 1, 27.0f},                            // below 0: one length up
      {-5.0f, 5.0f, 1, 32.0f},                            // reaching 0 wraps, not only going below -L
      {-0.5f, 1.0f, 1, 32.5f},                            // 0.5 truncates to 0
      {0.0f, 0.0f, 1, 32.0f},                             // speed 0 at 0 wraps once
      {0.0f, 0.0f, 3, 32.0f},    {3.0f, 30.0f, 1, 1.0f},  // reaching the length wraps
      {2.0f, 30.0f, 1, 0.0f},                             // exactly the length wraps too
      {2.5f, 29.0f, 1, 31.5f},                            // 31.5 truncates below it
      {-12.0f, 20.0f, 5, 24.0f},                          // 8, -4 -> 28, 16, 4, -8 -> 24
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.start << " " << c.updates);
    auto x = Scroll<CTalkCgImageScrollX>("h.bmp", c.speed);
    auto y = Scroll<CTalkCgImageScrollY>("v.bmp", c.speed);
    x->SetPosition(static_cast<int>(c.start), 7);
    y->SetPosition(7, static_cast<int>(c.start));
    for (int i = 0; i < c.updates; ++i) {
      x->Update();
      y->Update();
    }
    EXPECT_FLOAT_EQ(x->GetX(), c.expected);
    EXPECT_FLOAT_EQ(x->GetY(), 7.0f);
    EXPECT_FLOAT_EQ(y->GetY(), c.expected);
    EXPECT_FLOAT_EQ(y->GetX(), 7.0f);
  }
}

TEST_F(CgScrollTest, AlphaIsStoredUnclampedAnd256DrawsNothing) {
  WriteSolid("h.bmp", 32, 16, 0xFFFF0000u);
  auto layer = Scroll<CTalkCgImageScrollX>("h.bmp", 1.0f);
  EXPECT_TRUE(layer->Load("h.bmp", 1.0f));
  EXPECT_EQ(layer->GetAlpha(), 256);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
  layer->SetAlpha(255);
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(RowIs(8, 0, 64, kRed));
  // A draw mode outside 0 to 2 draws nothing.
  layer->SetDrawMode(3);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
}

TEST_F(CgScrollTest, HorizontalCopiesFollowTheScreenScaleAndStillTouch) {
  WriteSolid("h.bmp", 32, 16, 0xFFFF0000u);
  WriteSolid("v.bmp", 16, 32, 0xFF0000FFu);
  config_.m_ScreenWidth = 800;
  auto x = Scroll<CTalkCgImageScrollX>("h.bmp", 0.0f);
  InScene([&] { x->Draw(); });
  // Copies at 0 and 20 (32 * 0.625), 10 rows high.
  EXPECT_TRUE(RowIs(4, 0, 40, kRed));
  EXPECT_EQ(BackPixel(41, 4), 0u);
  EXPECT_EQ(LitBox().bottom, 10);

  auto y = Scroll<CTalkCgImageScrollY>("v.bmp", 0.0f);
  InScene([&] { y->Draw(); });
  // Unscaled: copies at 0 and 32, 16 wide.
  EXPECT_TRUE(ColumnIs(8, 0, 64, kBlue));
  EXPECT_EQ(BackPixel(8, 65), 0u);
  EXPECT_EQ(LitBox().right, 16);
}

TEST_F(CgScrollTest, ShakeMovesTheLayerOnlyWithEffectsOn) {
  WriteSolid("v.bmp", 16, 32, 0xFF0000FFu);
  auto y = Scroll<CTalkCgImageScrollY>("v.bmp", 0.0f);
  y->SetPosition(10, 0);
  y->SetShakeOffset(6, 0);
  InScene([&] { y->Draw(); });
  EXPECT_EQ(LitBox().left, 16);
  SetEffects(false);
  InScene([&] { y->Draw(); });
  EXPECT_EQ(LitBox().left, 10);
}

TEST_F(CgScrollTest, TheLayerTurnsAboutAScreenPoint) {
  WriteSolid("v.bmp", 16, 32, 0xFF0000FFu);
  auto y = Scroll<CTalkCgImageScrollY>("v.bmp", 0.0f);
  y->SetPosition(60, 50);
  // Half a turn about (60, 50): the column of copies points left and up.
  y->SetRotate(256, 60, 50);
  int angle = 0;
  POINT centre{};
  y->GetRotate(&angle, &centre);
  EXPECT_EQ(angle, 256);
  EXPECT_EQ(centre.x, 60);
  InScene([&] { y->Draw(); });
  const RECT box = LitBox();
  EXPECT_EQ(box.left, 44);
  EXPECT_EQ(box.right, 60);
  EXPECT_TRUE(ColumnIs(52, 0, 114, kBlue));
}

TEST_F(CgScrollTest, SuspendUnloadsAndResumeReloads) {
  WriteSolid("h.bmp", 32, 16, 0xFFFF0000u);
  auto x = Scroll<CTalkCgImageScrollX>("h.bmp", 0.0f);
  x->Suspend();
  InScene([&] { x->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
  x->Resume();
  InScene([&] { x->Draw(); });
  EXPECT_TRUE(RowIs(4, 0, 64, kRed));
}

TEST_F(CgScrollTest, TheManagerLoadsBothAndDropsAMissingFile) {
  CTalkCgImageManager& m = Manager();
  EXPECT_FALSE(m.LoadScrollX(5, true, "none.bmp", 1.0f));
  EXPECT_EQ(m.GetLayer(5), nullptr);
  WriteSolid("h.bmp", 32, 16, 0xFFFF0000u);
  // A speed that is not a number (corrupt saved data) is refused.
  EXPECT_FALSE(m.LoadScrollY(5, true, "h.bmp", std::nanf("")));
  EXPECT_FALSE(m.LoadScrollX(5, true, "h.bmp", INFINITY));
  EXPECT_EQ(m.GetLayer(5), nullptr);
  ASSERT_TRUE(m.LoadScrollX(5, true, "h.bmp", 1.5f));
  ASSERT_TRUE(m.LoadScrollY(6, true, "h.bmp", -0.25f));
  EXPECT_EQ(m.GetLayer(5)->GetKind(), 9);
  EXPECT_EQ(m.GetLayer(6)->GetKind(), 10);
  EXPECT_EQ(m.GetSize(5).cx, 32);
  EXPECT_FLOAT_EQ(dynamic_cast<CTalkCgImageScroll*>(m.GetLayer(6))->GetSpeed(), -0.25f);
}

}  // namespace
}  // namespace cg_test
