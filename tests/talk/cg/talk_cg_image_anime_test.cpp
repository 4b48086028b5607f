// The frame-animation layer: a strip cut into cells shown one at a time.
#include "talk/cg/talk_cg_image_anime.h"

#include <gtest/gtest.h>

#include "graphics/texture.h"
#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::Base::Graphics::GetTexturePixel;
using VeskGameSDK4th::GameLibrary::CTalkCgImageAnime;

// Cell n of a test strip gets entry n modulo 6, so strips of up to six cells have a different
// colour in every cell. Cell 0 is red, cell 1 green and cell 2 blue, and the pixel checks below
// tell by that order which cell was drawn.
constexpr std::uint32_t kColors[] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu, 0xFFFF00u, 0x00FFFFu};

class CgAnimeTest : public CgDeviceTest {
 protected:
  // A strip of cells side by side, each of one colour of kColors.
  void WriteStrip(const std::string& name, int cells, int cellWidth, int height) {
    // Pixels go in row by row. With cells 10 wide, column 25 falls in cell 25 / 10 = 2 and becomes
    // blue.
    std::vector<std::uint32_t> rgb;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < cells * cellWidth; ++x) rgb.push_back(kColors[x / cellWidth % 6]);
    folder_.WriteBytes(name, vesk_test::MakeBmp(cells * cellWidth, height, 24, rgb));
  }
  // Builds a layer directly, without going through the manager's load. The fade-in is finished at
  // once so that pixel checks see the cells at full strength. A failed Create is reported, but the
  // layer is still returned.
  std::unique_ptr<CTalkCgImageAnime> Anime(const std::string& file, int cells, int speed, bool crossFade) {
    auto layer = std::make_unique<CTalkCgImageAnime>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_TRUE(layer->Create(file, cells, crossFade));
    layer->SetSpeed(speed);
    layer->FinishFadeIn();
    return layer;
  }
};

// The cell width is the strip width divided by the count, rounded down: 400 / 3 = 133, and 3 x 133
// = 399 leaves column 399 in no cell. That column is the single blue one, so blue must turn up for
// each count except 3. A count of 0 gives one cell as wide as the strip.
TEST_F(CgAnimeTest, TheStripIsCutIntoEqualCellsAndARemainderNeverShows) {
  // Columns 0..398 red, the last column blue.
  std::vector<std::uint32_t> rgb;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 400; ++x) rgb.push_back(x == 399 ? kBlue : kRed);
  folder_.WriteBytes("s.bmp", vesk_test::MakeBmp(400, 4, 24, rgb));
  const struct {
    int cells, width;
  } cases[] = {{4, 100}, {3, 133}, {0, 400}, {400, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells);
    auto layer = Anime("s.bmp", c.cells, 1, false);
    EXPECT_EQ(layer->GetKind(), 1);
    EXPECT_EQ(layer->GetSize().cx, c.width);
    EXPECT_EQ(layer->GetSize().cy, 4);
    bool blue = false;
    // One row is enough because all four rows are alike. The mask drops the alpha byte before the
    // colours are compared.
    for (int i = 0; i < layer->GetCellCount(); ++i)
      for (int x = 0; x < c.width; ++x)
        blue = blue || (GetTexturePixel(layer->GetCell(i)->GetTexture(), x, 1) & 0xFFFFFFu) == kBlue;
    EXPECT_EQ(blue, c.cells != 3);
  }
}

// The strip is 4 x 10 = 40 columns wide, so 41 cells would each be less than a pixel wide. The
// same layer object takes every attempt, which also shows that a refused Create does not spoil the
// next one.
TEST_F(CgAnimeTest, RefusedStripsAndCountsFailTheLoadWithItsTrace) {
  WriteStrip("s.bmp", 4, 10, 4);
  CTalkCgImageAnime layer;
  EXPECT_FALSE(layer.Create("missing.bmp", 4, false));
  // More cells than pixel columns, and a count that would build millions.
  EXPECT_FALSE(layer.Create("s.bmp", 41, false));
  EXPECT_FALSE(layer.Create("s.bmp", 0x7FFFFFFF, false));
  EXPECT_FALSE(layer.IsCreated());
  // No cells at all: created, but nothing to show.
  EXPECT_TRUE(layer.Create("s.bmp", -2, false));
  // Create reports success for a negative count although IsCreated stays false, so Update and Draw
  // have to cope with a layer that holds no cells.
  EXPECT_FALSE(layer.IsCreated());
  layer.Update();
  InScene([&] { layer.Draw(); });

  // The capture has to exist before the load, as the message is traced while the load fails.
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(Manager().LoadAnime(4, true, "s.bmp", 41, 1, false));
  EXPECT_TRUE(trace.Contains("画像ロード失敗:s.bmp"));
  EXPECT_EQ(Manager().GetLayer(4), nullptr);
  EXPECT_TRUE(Manager().LoadAnime(4, true, "s.bmp", 4, -2, true));
  auto* loaded = dynamic_cast<CTalkCgImageAnime*>(Manager().GetLayer(4));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSpeed(), -2);
  EXPECT_EQ(Manager().GetData().m_GraphicsData.back().m_Param1, 4);
}

// Each layer starts on cell 0 and changes cell on its first update. Speeds 0 and 1 both step one
// cell, a negative speed holds each cell for that many updates, and a larger one skips: 4 goes 0,
// 4, 8 mod 6 = 2, 6 mod 6 = 0. The huge speed has to be reduced modulo the count first, because
// adding it to cell 1 would overflow an int.
TEST_F(CgAnimeTest, TheSpeedSetsHowTheCellsStep) {
  WriteStrip("s.bmp", 6, 4, 4);
  const struct {
    int speed;
    std::vector<int> cells;  // after each update
  } cases[] = {
      {1, {1, 2, 3, 4, 5, 0}},
      {0, {1, 2, 3}},
      {-3, {1, 1, 1, 2, 2, 2, 3}},
      {4, {4, 2, 0, 4}},
      {0x7FFFFFFF, {1, 2, 3}},  // 2147483647 mod 6 = 1, at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    auto layer = Anime("s.bmp", 6, c.speed, false);
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      layer->Update();
      seen.push_back(layer->GetCurrentCell());
    }
    EXPECT_EQ(seen, c.cells);
  }
}

// Speed -4 holds a cell for four updates, and its weight grows by a quarter each time: 255 x 0, 1,
// 2, 3 / 4 rounded down gives 0, 63, 127, 191. The red of the previous cell fills the rest, such
// as 255 - 63 = 192. The 20 x 10 cell at (30, 40) ends at 50 both ways.
TEST_F(CgAnimeTest, TheCrossFadeBlendsTheCurrentCellOverThePreviousOne) {
  WriteStrip("s.bmp", 2, 20, 10);
  auto layer = Anime("s.bmp", 2, -4, true);
  layer->SetPosition(30, 40);
  const D3DVIEWPORT8 viewport = Device()->GetViewport().Get();
  std::vector<int> greens, reds;
  for (int i = 0; i < 4; ++i) {
    layer->Update();
    InScene([&] { layer->Draw(); });
    greens.push_back(static_cast<int>(BackPixel(35, 45) >> 8 & 0xFF));
    reds.push_back(static_cast<int>(BackPixel(35, 45) >> 16 & 0xFF));
  }
  EXPECT_EQ(greens, (std::vector<int>{0, 63, 127, 191}));
  EXPECT_EQ(reds, (std::vector<int>{255, 192, 128, 64}));
  EXPECT_EQ(LitBox().left, 30);
  EXPECT_EQ(LitBox().right, 50);
  EXPECT_EQ(LitBox().bottom, 50);
  // The caller's target and viewport are back.
  EXPECT_EQ(Device()->GetViewport().Get().Width, viewport.Width);
  // A clear reaches the back buffer only if it is the bound target again, so this shows that the
  // blend did not leave its own target set.
  InScene([&] { Device()->ClearTarget(0xFF102030u); });
  EXPECT_EQ(BackPixel(1, 1), 0x102030u);
  // The next update switches cells; the new one starts unseen again.
  layer->Update();
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(BackPixel(35, 45), kGreen);
}

// After two updates a working blend would show a quarter of green over red, as in the test above.
// Pure green therefore proves that the fallback draws the current cell by itself.
TEST_F(CgAnimeTest, WithoutRenderTargetsTheCurrentCellShowsAlone) {
  WriteStrip("s.bmp", 2, 20, 10);
  Device()->GetTexturePool().SetCapacity(0);
  auto layer = Anime("s.bmp", 2, -4, true);
  layer->Update();
  layer->Update();
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(BackPixel(5, 5), kGreen);
}

TEST_F(CgAnimeTest, APreloadedAnimationIsTakenByItsLoad) {
  WriteStrip("s.bmp", 2, 20, 10);
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.HasLoader());
  m.PreLoadAnime("s.bmp", 2, -3, true);
  ASSERT_TRUE(m.WaitPreLoadForTest(10000));
  // The pointer is noted before the load, so that finding the same object in layer 2 proves the
  // preloaded one was used and no second one built.
  ITalkCgImageTaskBase* built = m.GetPreLoadList().front().object;
  ASSERT_NE(built, nullptr);
  ASSERT_TRUE(m.LoadAnime(2, true, "s.bmp", 2, -3, true));
  EXPECT_EQ(m.GetLayer(2), built);
  EXPECT_EQ(static_cast<CTalkCgImageAnime*>(built)->GetSpeed(), -3);
  m.FinishFadeIn(2);
  m.Update();
  InScene([&] { m.Draw(); });
  EXPECT_EQ(BackPixel(5, 5), kRed);  // cell 1 still unseen over cell 0
}

TEST_F(CgAnimeTest, WithEffectsOffOnlyTheFirstCellShowsAndMotionsStillMoveIt) {
  WriteStrip("s.bmp", 3, 10, 10);
  // At speed 1 the cells would change on every update, so red in all four frames shows that the
  // first cell is the one drawn.
  auto layer = Anime("s.bmp", 3, 1, true);
  SetEffects(false);
  layer->LoadMotion("pos_x 50 0 2");
  layer->PlayMotion(false);
  for (int i = 0; i < 4; ++i) {
    layer->Update();
    InScene([&] { layer->Draw(); });
    // The sample follows the left edge of the lit area because the motion shifts the layer between
    // frames.
    EXPECT_EQ(BackPixel(LitBox().left, 5), kRed);
  }
  EXPECT_EQ(layer->GetPosition().x, 50);
  EXPECT_EQ(LitBox().left, 50);
  EXPECT_EQ(LitBox().right, 60);
  // Every cell moved with it.
  EXPECT_EQ(layer->GetCell(2)->GetPosition().x, 50);
}

// Three updates at speed 1 show cells 1, 2 and 0, which brings the layer back to its starting
// cell. The second round can then be compared with the first, colour by colour.
TEST_F(CgAnimeTest, AfterADeviceRestoreTheCellsDrawTheSamePixels) {
  WriteStrip("s.bmp", 3, 10, 10);
  auto layer = Anime("s.bmp", 3, 1, false);
  std::vector<std::uint32_t> before;
  for (int i = 0; i < 3; ++i) {
    layer->Update();
    InScene([&] { layer->Draw(); });
    before.push_back(BackPixel(5, 5));
  }
  EXPECT_EQ(before, (std::vector<std::uint32_t>{kGreen, kBlue, kRed}));

  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());
  // Restoring the device alone does not bring the cells back: the layer draws nothing until its
  // own Restore has run.
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(BackPixel(5, 5), 0u);
  layer->Restore();
  std::vector<std::uint32_t> after;
  for (int i = 0; i < 3; ++i) {
    layer->Update();
    InScene([&] { layer->Draw(); });
    after.push_back(BackPixel(5, 5));
  }
  EXPECT_EQ(after, before);
}

TEST_F(CgAnimeTest, TheThumbnailDrawsTheFirstSmallCellOverTheFirstCell) {
  WriteStrip("s.bmp", 2, 20, 10);
  auto layer = Anime("s.bmp", 2, 1, false);
  layer->SetPosition(10, 10);
  // Without a small strip the thumbnail is the animation itself.
  layer->Update();
  InScene([&] { EXPECT_TRUE(layer->DrawSmall()); });
  EXPECT_EQ(BackPixel(15, 15), kGreen);
  // A small strip of half the size: its first cell covers the first cell.
  std::vector<std::uint32_t> rgb(20 * 5, 0xFFFFFFu);
  for (int y = 0; y < 5; ++y)
    for (int x = 10; x < 20; ++x) rgb[static_cast<std::size_t>(y * 20 + x)] = kBlue;
  // The file appears only after the layer was created, so DrawSmall has to look for it when it
  // draws. Its 10 x 5 cells are stretched to the full 20 x 10, hence the box from 10 to 30 and
  // down to 20. Blue here would mean that the second small cell was taken.
  folder_.WriteBytes("obj/small/s.bmp", vesk_test::MakeBmp(20, 5, 24, rgb));
  InScene([&] { EXPECT_TRUE(layer->DrawSmall()); });
  EXPECT_EQ(BackPixel(15, 15), 0xFFFFFFu);
  const RECT box = LitBox();
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 20);
}

}  // namespace
}  // namespace cg_test
