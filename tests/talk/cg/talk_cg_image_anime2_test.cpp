// The animation-text layer: frames described by a text file over cell sheets.
#include "talk/cg/talk_cg_image_anime2.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "talk/config_slots.h"
#include "talk_cg_test_support.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::ANIME2_TEXT;
using VeskGameSDK4th::GameLibrary::CTalkCgImageAnime2;

// Writes BMP cell sheets and #anime_text files into the test folder, builds layers from them
// through Anime and checks the frame index, the back buffer or the refusal. Each cell of a sheet
// has one flat colour from this list, so a single pixel tells which cell was drawn. Update moves
// the animation on and Draw, run inside InScene, puts the current frame on the back buffer that
// BackPixel and LitBox read. The two fixtures derived from CgAnime2Test set memory values in their
// constructors to move the limit at which Create refuses sheets.
constexpr std::uint32_t kColors[] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu, 0xFFFF00u, 0x00FFFFu};

class CgAnime2Test : public CgDeviceTest {
 protected:
  // A sheet of columns x rows cells, cell i (row by row) in kColors[i % 6].
  void WriteSheet(const std::string& name, int columns, int rows, int cellWidth, int cellHeight) {
    const int w = columns * cellWidth, h = rows * cellHeight;
    std::vector<std::uint32_t> rgb;
    rgb.reserve(static_cast<std::size_t>(w) * h);
    // Cell (1, 1) of a 2 x 2 sheet is index 1 * 2 + 1 = 3, white; colours repeat from the seventh
    // cell on.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rgb.push_back(kColors[((y / cellHeight) * columns + x / cellWidth) % 6]);
    folder_.WriteBytes(name, vesk_test::MakeBmp(w, h, 24, rgb));
  }
  // "#frame" lines of one sheet, cell (i, 0), with the durations given.
  static std::string Frames(const std::vector<int>& durations) {
    std::string s;
    for (std::size_t i = 0; i < durations.size(); ++i)
      s += "#frame 0 " + std::to_string(i) + " 0 0 0 255 " + std::to_string(durations[i]) + "\n";
    return s;
  }
  // Sets the config and manager before Create, and returns the layer even when Create refuses, so
  // a test can go on to update and draw a refused one.
  std::unique_ptr<CTalkCgImageAnime2> Anime(const std::string& file, int speed, bool loop, bool expect = true) {
    auto layer = std::make_unique<CTalkCgImageAnime2>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_EQ(layer->Create(file, speed, loop), expect);
    return layer;
  }
};

TEST_F(CgAnime2Test, TheSpeedWalksThroughTheDurations) {
  WriteSheet("s.bmp", 6, 1, 4, 4);
  // A speed of 1000 is worth one duration unit per update, and what is left over carries on. At
  // 500 a unit takes two updates; at 3000 over five frames the index goes 3, 6 - 5 = 1, 4, 2. A
  // negative speed leaves the first frame in place.
  const struct {
    int speed;
    std::vector<int> durations;
    std::vector<int> frames;  // after each update
  } cases[] = {
      {1000, {1, 1, 1}, {1, 2, 0, 1}},
      {500, {1, 1, 1, 1}, {0, 1, 1, 2, 2, 3, 3, 0}},
      {3000, {1, 1, 1, 1, 1}, {3, 1, 4, 2}},
      {1000, {2, 1}, {0, 1, 0, 0, 1}},
      {250, {1, 1}, {0, 0, 0, 1}},
      {-1000, {1, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    folder_.Write("a.txt", "#anime_text\n#init s.bmp 6 1\n" + Frames(c.durations));
    auto layer = Anime("a.txt", c.speed, true);
    EXPECT_EQ(layer->GetKind(), 2);
    EXPECT_TRUE(layer->IsLoop());
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      layer->Update();
      seen.push_back(layer->GetCurrentFrame());
    }
    EXPECT_EQ(seen, c.frames);
  }
}

TEST_F(CgAnime2Test, FramesThatTakeNoTimeEndTheUpdateInsteadOfSpinning) {
  WriteSheet("s.bmp", 6, 1, 4, 4);
  // The durations sum to zero or less, or put frames of no time behind a real one. The pair of two
  // billion cancels out, and either value times 1000 is beyond 32 bits.
  const std::vector<int> cases[] = {{0}, {0, 0, 0}, {0, -5}, {-2000000000, 2000000000}, {1, 0, 0}};
  for (const auto& durations : cases) {
    SCOPED_TRACE(durations.size());
    folder_.Write("a.txt", "#anime_text\n#init s.bmp 6 1\n" + Frames(durations));
    auto layer = Anime("a.txt", 1000, true);
    for (int i = 0; i < 5; ++i) layer->Update();
    EXPECT_TRUE(layer->IsPlaying());
    // Where such an update stops is left open; only a valid index is required.
    EXPECT_GE(layer->GetCurrentFrame(), 0);
    EXPECT_LT(layer->GetCurrentFrame(), static_cast<int>(durations.size()));
    InScene([&] { layer->Draw(); });
  }
  // The greatest speed over many frames of no time: each update takes a
  // bounded number of steps instead of billions.
  std::vector<int> many(20000, 0);
  // One unit of time per round of 20000 frames: INT_MAX is about 2147483 units, so walking them
  // all would take some 43 billion steps.
  many[0] = 1;
  folder_.Write("a.txt", "#anime_text\n#init s.bmp 6 1\n" + Frames(many));
  auto layer = Anime("a.txt", INT_MAX, true);
  for (int i = 0; i < 3; ++i) layer->Update();
  EXPECT_TRUE(layer->IsPlaying());
  EXPECT_GE(layer->GetCurrentFrame(), 0);
  EXPECT_LT(layer->GetCurrentFrame(), static_cast<int>(many.size()));
}

TEST_F(CgAnime2Test, ANonLoopingAnimationReleasesItselfAfterItsLastFrame) {
  WriteSheet("s.bmp", 3, 1, 10, 10);
  folder_.Write("a.txt", "#anime_text\n#init s.bmp 3 1\n" + Frames({1, 1, 1}));
  auto layer = Anime("a.txt", 1000, false);
  for (int i = 0; i < 2; ++i) {
    layer->Update();
    InScene([&] { layer->Draw(); });
    // Update comes before Draw, so the first picture seen is cell 1, not cell 0.
    EXPECT_EQ(BackPixel(5, 5), kColors[i + 1]);
  }
  // The third update runs past the last frame: the sheets and size go, while the frame index stays
  // at 2. Drawing and updating must still work on the empty layer.
  layer->Update();
  EXPECT_FALSE(layer->IsPlaying());
  EXPECT_FALSE(layer->IsCreated());
  EXPECT_TRUE(layer->GetSheets().empty());
  EXPECT_EQ(layer->GetCurrentFrame(), 2);
  EXPECT_EQ(layer->GetSize().cx, 0);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
  layer->Update();
}

TEST_F(CgAnime2Test, FramesDrawTheirCellOffsetAndAlphaAtTheScreenSize) {
  WriteSheet("s.bmp", 2, 2, 20, 20);
  // The fields of #frame are sheet, column, row, x offset, y offset, alpha and duration.
  folder_.Write("a.txt",
                "#anime_text\n// a comment\n#init s.bmp 2 2\n"
                "#frame 0 1 1 5 -5 255 1\n"
                "#frame 0 9 -3 0 0 128 1\n");
  auto layer = Anime("a.txt", 1000, true);
  // The size is that of the whole sheet, 2 x 20, not of a cell.
  EXPECT_EQ(layer->GetSize().cx, 40);
  layer->SetPosition(10, 20);
  InScene([&] { layer->Draw(); });
  // Cell (1, 1) at (10 + 5, 20 - 5).
  EXPECT_EQ(BackPixel(20, 20), kColors[3]);
  RECT box = LitBox();
  EXPECT_EQ(box.left, 15);
  EXPECT_EQ(box.top, 15);
  EXPECT_EQ(box.right, 35);
  // Column 9, row -3 clamp to cell (1, 0), drawn at half alpha.
  layer->Update();
  InScene([&] { layer->Draw(); });
  EXPECT_TRUE(Near(BackPixel(15, 25), 0x008000u, 1)) << std::hex << BackPixel(15, 25);

  // The screen-size class scales the cell; an unknown class draws nothing.
  layer->Update();
  // The update has looped back to the opaque first frame. Its y offset of -5 pushes the top of the
  // cell off the screen at position 0, so only the width is compared: 20, 16 and 12 are 1, 0.8 and
  // 0.6 of the cell.
  layer->SetPosition(0, 0);
  const struct {
    int sizeClass, width;
  } sizes[] = {{0, 20}, {1, 16}, {2, 12}, {3, 0}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.sizeClass);
    config_.m_Config[kConfigSizeClass] = s.sizeClass;
    InScene([&] { layer->Draw(); });
    box = LitBox();
    EXPECT_EQ(std::max<LONG>(box.right - box.left, 0), s.width);
  }
}

// The cell is turned about the rotation centre first and scaled about the
// scaling centre after: a quarter turn (128 of 512 steps) and a doubled
// width make a 20 x 10 cell 20 wide and 20 high, not 10 by 40.
TEST_F(CgAnime2Test, RotationComesBeforeScaling) {
  WriteSheet("s.bmp", 1, 1, 20, 10);
  folder_.Write("a.txt", "#anime_text\n#init s.bmp 1 1\n#frame 0 0 0 0 0 255 1\n");
  auto layer = Anime("a.txt", 1000, true);
  layer->SetPosition(80, 20);
  // Third case: the turn puts x at -10 to 0, doubling about 10 makes that -30 to -10, and the
  // position adds 80. SetRotate and SetScale replace the earlier turn and scale, so the cases do
  // not build on each other.
  const struct {
    int rotateX, rotateY, scaleX;
    RECT box;
  } cases[] = {
      {0, 0, 0, {60, 20, 80, 40}},     // (x, y) -> (-y, x) -> (-2y, x)
      {10, 5, 0, {90, 15, 110, 35}},   // about (10, 5): (15 - y, x - 5), then doubled
      {0, 0, 10, {50, 20, 70, 40}},    // doubled about x 10
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotateX << "," << c.rotateY << " " << c.scaleX);
    layer->SetRotate(128, c.rotateX, c.rotateY);
    layer->SetScale(2.0f, 1.0f, c.scaleX, 0);
    InScene([&] { layer->Draw(); });
    const RECT box = LitBox();
    EXPECT_EQ((std::array<LONG, 4>{box.left, box.top, box.right, box.bottom}),
              (std::array<LONG, 4>{c.box.left, c.box.top, c.box.right, c.box.bottom}));
  }
}

TEST_F(CgAnime2Test, MalformedFilesAndTheirOutcomes) {
  WriteSheet("s.bmp", 2, 1, 10, 10);
  // Among these, only a missing leading header or a lack of frames refuses the file; bad sheets
  // and indexes still create a layer that draws nothing.
  const struct {
    const char* name;
    std::string text;
    bool created;
    std::uint32_t pixel;  // at (5, 5) after creation
  } cases[] = {
      {"no header", "#init s.bmp 2 1\n#frame 0 0 0 0 0 255 1\n", false, 0},
      {"header late", "\n// x\n#frame 0 0 0 0 0 255 1\n#anime_text\n", false, 0},
      {"missing sheet", "#anime_text\n#init gone.bmp 2 1\n#frame 0 0 0 0 0 255 1\n", true, 0},
      {"bad sheet index", "#anime_text\n#init s.bmp 2 1\n#frame 1 0 0 0 0 255 1\n#frame -1 0 0 0 0 255 1\n", true, 0},
      {"no frames", "#anime_text\n#init s.bmp 2 1\n", false, 0},
      {"no grid", "#anime_text\n#init s.bmp 0 -4\n#frame 0 0 0 0 0 255 1\n#other 1 2\n", true, 0xFF0000u},
      {"zero durations", "#anime_text\n#init s.bmp 2 1\n#frame 0 1 0 0 0 255 0\n", true, 0x00FF00u},
      {"empty fields", "#anime_text\n#init s.bmp\n#frame\n", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("a.txt", c.text);
    auto layer = Anime("a.txt", 1000, true, c.created);
    EXPECT_EQ(layer->IsCreated(), c.created);
    for (int i = 0; i < 3; ++i) layer->Update();
    InScene([&] { layer->Draw(); });
    EXPECT_EQ(BackPixel(5, 5), c.pixel) << std::hex << BackPixel(5, 5);
  }
  // A grid below one counts as one cell: the whole sheet, 20 wide.
  folder_.Write("a.txt", cases[5].text);
  // cases[5] is the "no grid" entry, so the index must follow when cases are added before it.
  EXPECT_EQ(Anime("a.txt", 1000, true)->GetSheets()[0].columns, 1);
  // Effects off and a file that does not open refuse too.
  folder_.Write("a.txt", "#anime_text\n#init s.bmp 2 1\n#frame 0 0 0 0 0 255 1\n");
  Anime("missing.txt", 1000, true, false);
  SetEffects(false);
  Anime("a.txt", 1000, true, false);
  SetEffects(true);
  ANIME2_TEXT parsed;
  EXPECT_TRUE(CTalkCgImageAnime2::ParseText("#anime_text\n#init s.bmp 2 1\n#frame 0 1 0 3 4 300 7\n", &parsed));
  ASSERT_EQ(parsed.frames.size(), 1u);
  EXPECT_EQ(parsed.frames[0].offsetY, 4);
  EXPECT_EQ(parsed.frames[0].alpha, 255);
  EXPECT_EQ(parsed.frames[0].duration, 7);
  // An alpha out of range is held to it and named with its line; the frame
  // then draws opaque rather than wrapping to transparent.
  vesk_test::TraceCapture trace;
  folder_.Write("a.txt", "#anime_text\n#init s.bmp 2 1\n\n#frame 0 0 0 0 0 256 1\n");
  auto held = Anime("a.txt", 1000, true);
  EXPECT_TRUE(trace.Contains("a.txt(4)")) << (trace.Lines().empty() ? "" : trace.Lines().back());
  InScene([&] { held->Draw(); });
  EXPECT_EQ(BackPixel(5, 5), 0xFF0000u) << std::hex << BackPixel(5, 5);
}

TEST_F(CgAnime2Test, TheManagerTracesFailuresAndDoesNotRestoreTheLayer) {
  WriteSheet("s.bmp", 2, 1, 10, 10);
  folder_.Write("a.txt", "#anime_text\n#init s.bmp 2 1\n#frame 0 0 0 0 0 255 1\n");
  folder_.Write("bad.txt", "#frame 0 0 0 0 0 255 1\n");
  CTalkCgImageManager& m = Manager();
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(m.LoadAnime2(3, true, "bad.txt", 1000, true));
  EXPECT_TRUE(trace.Contains("画像ロード失敗:bad.txt"));
  ASSERT_TRUE(m.LoadAnime2(3, true, "a.txt", 500, true));
  EXPECT_EQ(m.GetLayer(3)->GetKind(), 2);
  // The speed is recorded as m_Param2, yet RestoreSaveData makes no layer from the entry.
  EXPECT_EQ(m.GetData().m_GraphicsData.back().m_Param2, 500);
  TalkCgImageManagerData saved;
  m.GetSaveData(&saved);
  CTalkCgImageManager other(&config_, &pool_);
  other.RestoreSaveData(saved);
  EXPECT_EQ(other.GetLayer(3), nullptr);
}

class CgAnime2SmallDeviceTest : public CgAnime2Test {
 protected:
  // Set in the constructor, which GoogleTest runs before SetUp.
  CgAnime2SmallDeviceTest() { smallMemory_ = true; }
};

// Two 1024 x 512 sheets are exactly 4 MB.
constexpr const char* kTwoLarge = "#anime_text\n#init l.bmp 1 1\n#init l.bmp 1 1\n#frame 0 0 0 0 0 255 1\n";
// Each sheet is 1024 x 300 x 4 = 1228800 bytes, and naming the same file twice counts twice, so
// the test tries 2457600 bytes against 4194304.
constexpr const char* kTwoSmaller = "#anime_text\n#init m.bmp 1 1\n#init m.bmp 1 1\n#frame 0 0 0 0 0 255 1\n";

TEST_F(CgAnime2SmallDeviceTest, PicturesOfThreeMegabytesOrMoreAreRefused) {
  WriteSheet("l.bmp", 1, 1, 1024, 512);
  WriteSheet("m.bmp", 1, 1, 1024, 300);  // 2.4 MB together
  folder_.Write("a.txt", kTwoLarge);
  folder_.Write("b.txt", kTwoSmaller);
  Anime("a.txt", 1000, true, false);
  Anime("b.txt", 1000, true, true);
}

TEST_F(CgAnime2Test, LargePicturesAreAcceptedOnALargerDevice) {
  WriteSheet("l.bmp", 1, 1, 1024, 512);
  folder_.Write("a.txt", kTwoLarge);
  // The same 4 MB are refused by the small device, so the limit belongs to the device and not to
  // the picture.
  Anime("a.txt", 1000, true, true);
}

class CgAnime2MidDeviceTest : public CgAnime2Test {
 protected:
  CgAnime2MidDeviceTest() {
    smallMemory_ = true;
    textureMemoryMb_ = 48;
  }
};

TEST_F(CgAnime2MidDeviceTest, SheetsBeyondTheTextureMemoryAreRefused) {
  // 4 MB a sheet: twelve fit in 48 MB, thirteen do not.
  WriteSheet("l.bmp", 1, 1, 1024, 1024);
  for (int count : {12, 13}) {
    SCOPED_TRACE(count);
    std::string text = "#anime_text\n";
    for (int i = 0; i < count; ++i) text += "#init l.bmp 1 1\n";
    folder_.Write("a.txt", text + "#frame 0 0 0 0 0 255 1\n");
    // Made anew in each round, so a line from one count cannot satisfy the check of the other.
    vesk_test::TraceCapture trace;
    auto layer = Anime("a.txt", 1000, true, count == 12);
    // A refused layer keeps no sheets, not even those that would have fitted.
    EXPECT_EQ(layer->GetSheets().size(), count == 12 ? 12u : 0u);
    EXPECT_EQ(trace.Contains("大きすぎます"), count == 13);
  }
}

}  // namespace
}  // namespace cg_test
