// The eye animation layer: its script, the blink timing and the cell drawn.
#include "talk/cg/talk_cg_image_eye.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/win32/time.h"
#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CTalkCgImageEye;

// Cells of the 2 x 2 eye grid, 4 x 4 pixels each.
constexpr std::uint32_t kCellColors[2][2] = {{0xFF0000u, 0x00FF00u}, {0x0000FFu, 0xFFFF00u}};  // [row][column]

class CgEyeTest : public CgDeviceTest {
 protected:
  void SetUp() override {
    CgDeviceTest::SetUp();
    CTalkCgImageEye::ResetSharedRandom();
    WriteSolid("eye/base.bmp", 16, 16, 0xFF808080u);
    std::vector<std::uint32_t> grid(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) grid[static_cast<std::size_t>(y * 8 + x)] = kCellColors[y / 4][x / 4];
    folder_.WriteBytes("eye/eye.bmp", vesk_test::MakeBmp(8, 8, 24, grid));
    folder_.WriteBytes("eye/eye.alp", std::vector<std::uint8_t>(64, 255));
  }
  static std::string Script(const std::string& rest) {
    return "#eye_anime_sc\n#base eye\\base.bmp\n#eye eye\\eye.bmp 2 2 4 4\n" + rest;
  }
  std::unique_ptr<CTalkCgImageEye> Layer(const std::string& text, bool expectLoad = true) {
    folder_.Write("eye/a.txt", text);
    auto layer = std::make_unique<CTalkCgImageEye>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_EQ(layer->Load("eye\\a.txt"), expectLoad);
    return layer;
  }
  platform::ManualClockScope clock_{777};
};

TEST_F(CgEyeTest, ScriptsWithoutTheirPartsFailTheLoad) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no first line", "#base eye\\base.bmp\n#eye eye\\eye.bmp 2 2 4 4\n#anime\n0 0 1\n"},
      {"first line later", "// x\nabc\n#eye_anime_sc\n#base eye\\base.bmp\n#eye eye\\eye.bmp 2 2 4 4\n"},
      {"no base line", "#eye_anime_sc\n#eye eye\\eye.bmp 2 2 4 4\n#anime\n0 0 1\n"},
      {"no eye line", "#eye_anime_sc\n#base eye\\base.bmp\n#anime\n0 0 1\n"},
      {"missing base picture", "#eye_anime_sc\n#base eye\\none.bmp\n#eye eye\\eye.bmp 2 2 4 4\n#anime\n0 0 1\n"},
      {"missing eye picture", "#eye_anime_sc\n#base eye\\base.bmp\n#eye eye\\none.bmp 2 2 4 4\n#anime\n0 0 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = Layer(c.text, false);
    EXPECT_FALSE(layer->IsLoaded());
    EXPECT_TRUE(layer->GetFileName().empty());
    EXPECT_EQ(pool_.GetEntryCount(), 0);  // nothing kept from the pool
  }
  auto layer = std::make_unique<CTalkCgImageEye>();
  layer->SetManager(&Manager());
  EXPECT_FALSE(layer->Load("eye\\none.txt"));
}

TEST_F(CgEyeTest, WithoutSequencesItLoadsButNeitherAnimatesNorDraws) {
  // An empty "#anime" block is dropped.
  auto layer = Layer(Script("#blank 3 3\n#anime\n##\n"));
  EXPECT_FALSE(layer->IsLoaded());
  EXPECT_EQ(layer->GetFileName(), "eye\\a.txt");
  for (int i = 0; i < 5; ++i) layer->Update();
  EXPECT_EQ(layer->GetCurrentSequence(), -1);
  EXPECT_EQ(layer->GetSize().cx, 0);
  EXPECT_EQ(layer->GetSize().cy, 0);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
}

TEST_F(CgEyeTest, EntriesLastTheirFramesAndTheLastCellShowsWhileWaiting) {
  // Keys match by prefix: "#animeX" starts a sequence, "#blanks" sets the range.
  auto layer = Layer(Script("#blanks 5 5\n#animeX\n1 0 3\n0 1 2\n1 1 0\n## end\n"));
  ASSERT_TRUE(layer->IsLoaded());
  EXPECT_EQ(layer->GetSize().cx, 16);
  // Before any sequence: entry 0 of sequence 0.
  EXPECT_EQ(layer->GetCell().x, 1);
  EXPECT_EQ(layer->GetCell().y, 0);
  // The entry shown after each update; -1 while waiting.
  const int shown[] = {0, 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, 0, 0};
  const POINT cells[] = {{1, 0}, {0, 1}, {1, 1}};
  for (std::size_t frame = 0; frame < std::size(shown); ++frame) {
    SCOPED_TRACE(frame + 1);
    layer->Update();
    EXPECT_EQ(layer->GetCurrentEntry(), shown[frame]);
    const POINT expect = cells[shown[frame] < 0 ? 2 : shown[frame]];
    EXPECT_EQ(layer->GetCell().x, expect.x);
    EXPECT_EQ(layer->GetCell().y, expect.y);
  }
}

TEST_F(CgEyeTest, TheBlankRangeSetsTheWait) {
  const struct {
    const char* blank;
    int low, high;  // every wait lies in [low, high]
  } cases[] = {{"#blank 7 7\n", 7, 7}, {"", 0, 0}, {"#blank 9 3\n", 9, 9}, {"#blank 2 6\n", 2, 5},
               {"#blank 5 6\n", 5, 5},  // the maximum itself is never drawn
               {"#blank -2147483648 2147483647\n", INT_MIN, INT_MAX - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blank);
    auto layer = Layer(Script(std::string(c.blank) + "#anime\n0 0 1\n"));
    for (int i = 0; i < 3; ++i) layer->Update();
    ASSERT_EQ(layer->GetCurrentSequence(), -1);
    EXPECT_GE(layer->GetWait(), c.low);
    EXPECT_LE(layer->GetWait(), c.high);
    // Many blinks, so that a wait outside the range would show.
    for (int i = 0, waits = 0; i < 2000 && waits < 40; ++i) {
      const bool playing = layer->GetCurrentSequence() != -1;
      layer->Update();
      if (playing && layer->GetCurrentSequence() == -1) {  // a new wait drawn
        ++waits;
        EXPECT_GE(layer->GetWait(), c.low);
        EXPECT_LE(layer->GetWait(), c.high);
      }
    }
  }
}

TEST_F(CgEyeTest, DrawsTheBaseAndTheCellThroughTheLayerPosition) {
  auto layer = Layer(Script("#anime\n1 1 5\n"));
  layer->SetPosition(10, 20);
  layer->Update();
  InScene([&] { layer->Draw(); });
  const RECT box = LitBox();
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 26);
  EXPECT_EQ(box.bottom, 36);
  EXPECT_TRUE(Near(BackPixel(11, 21), 0x808080u, 2)) << std::hex << BackPixel(11, 21);
  EXPECT_TRUE(Near(BackPixel(15, 25), 0xFFFF00u, 2)) << std::hex << BackPixel(15, 25);
  EXPECT_TRUE(Near(BackPixel(19, 25), 0x808080u, 2)) << std::hex << BackPixel(19, 25);
  // Offsets at the ends of the integer range place the pictures off the screen.
  auto far = Layer("#eye_anime_sc\n#base eye\\base.bmp\n#eye eye\\eye.bmp 2 2 2147483647 -2147483648\n#anime\n0 0 1\n");
  far->SetPosition(INT_MAX, INT_MIN);
  far->Update();
  InScene([&] { far->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
  // Half alpha: the base at half over black, the cell at half over it.
  layer->SetAlpha(128);
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(Near(BackPixel(11, 21), 0x404040u, 3)) << std::hex << BackPixel(11, 21);
  EXPECT_TRUE(Near(BackPixel(15, 25), 0xA0A020u, 3)) << std::hex << BackPixel(15, 25);
  EXPECT_EQ(layer->GetKind(), 16);
}

// A quarter turn (128 of 512 steps) about the layer's origin turns right
// into down: the base swings from the right of the point to below it, left
// of the point; the eye cell turns the same way about its own place (54, 24).
TEST_F(CgEyeTest, ThePictureTurnsClockwiseOnTheScreen) {
  auto layer = Layer(Script("#anime\n1 1 5\n"));
  layer->SetPosition(50, 20);
  layer->SetRotate(128, 0, 0);
  layer->Update();
  InScene([&] { layer->Draw(); });
  const RECT box = LitBox();
  EXPECT_EQ(box.left, 34);
  EXPECT_EQ(box.right, 54);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.bottom, 36);
  EXPECT_TRUE(Near(BackPixel(52, 26), kCellColors[1][1], 2)) << std::hex << BackPixel(52, 26);
}

TEST_F(CgEyeTest, TheManagerCreatesType16AndReleaseGivesThePicturesBack) {
  folder_.Write("eye/a.txt", Script("#anime\n0 0 1\n"));
  ASSERT_TRUE(Manager().LoadEye(7, "eye\\a.txt"));
  ASSERT_NE(Manager().GetLayer(7), nullptr);
  EXPECT_EQ(Manager().GetLayer(7)->GetKind(), 16);
  EXPECT_EQ(pool_.GetEntryCount(), 2);
  EXPECT_FALSE(Manager().LoadEye(8, "eye\\none.txt"));
  EXPECT_EQ(Manager().GetLayer(8), nullptr);
  Manager().DeleteAllLayer(true);
  Manager().Update();
  EXPECT_EQ(pool_.GetEntryCount(), 0);
}

}  // namespace
}  // namespace cg_test
