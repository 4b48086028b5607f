// The picture commands: placement by alignment, the standing-picture slots,
// rule names per screen width, the sprite tilt, sprite changes, and what
// skipping changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/critical_lock.h"
#include "base/sin_table.h"
#include "talk/commands/talk_commands_picture.h"
#include "talk/config_slots.h"
#include "talk/script_place.h"
#include "talk_commands_test_support.h"
#include "transitions/trans3d_bitmap_fade.h"

namespace command_test {
namespace {

namespace G3D = VeskGameSDK4th::Base::Graphics::Graphics3D;

class PictureCommandTest : public TalkCommandTest {
 protected:
  void SetUp() override {
    TalkCommandTest::SetUp();
    WriteSolid("sp.bmp", 400, 100, 0xFFFF0000u);
  }
  POINT Position(int id) { return Cg().GetPosition(id); }
};

TEST_F(PictureCommandTest, SpritesArePlacedByAlignment) {
  // A 400 x 100 picture: centred x is (1280 - 400) / 2 = 440.
  struct Case {
    int code;
    int alignment;
    int dx;
    int y;
    bool placed;
    POINT expected;
  };
  const Case cases[] = {
      // LoadSprite: side offset 272, y as given.
      {15, 0, 7, 9, true, {7, 9}},
      {15, 1, 7, 9, true, {440 + 7, 9}},
      {15, 2, 7, 9, true, {-272 + 440 + 7, 9}},
      {15, 3, 7, 9, true, {272 + 440 + 7, 9}},
      {15, 4, 7, 9, false, {0, 0}},
      // LoadSprite2: the lower edge 9 pixels below the screen's for 1 to 3.
      {92, 0, 7, 9, true, {7, 9}},
      {92, 2, 7, 9, true, {-272 + 440 + 7, 9 - 100 + 720}},
      {92, -1, 7, 9, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " alignment " << c.alignment);
    // Mode 0 loads for the next transition; 3 is the layer.
    ASSERT_EQ(Run(Command(c.code, {c.alignment, c.dx, c.y, 3, 0}, {"sp.bmp"})), 2);
    ASSERT_NE(Cg().GetLayer(3), nullptr);
    const POINT p = Position(3);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(Cg().GetAlpha(3), 255);
  }
  // ChangeSpriteInfo places like LoadSprite2 and only with int 16.
  ASSERT_EQ(Run(Command(18, {3, 5, 6, 3})), 2);
  EXPECT_EQ(Position(3).x, 0);
  TALK_COMMAND change = Command(18, {3, 5, 6, 3});
  change.ints[16] = 1;
  ASSERT_EQ(Run(change), 2);
  EXPECT_EQ(Position(3).x, 272 + 440 + 5);
  EXPECT_EQ(Position(3).y, 6 - 100 + 720);
}

TEST_F(PictureCommandTest, StandingPicturesTakeTheirSlotAndBadSlotsDoNothing) {
  struct Case {
    int slot;
    int layer;
    int offset;
  };
  const Case cases[] = {{0, 200, 0}, {1, 400, -272}, {2, 300, 272}, {3, 600, -400}, {4, 500, 400}, {5, 700, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    ASSERT_EQ(Run(Command(13, {c.slot, 0, 11, 50}, {"sp.bmp"})), 2);
    ASSERT_NE(Cg().GetLayer(c.layer), nullptr);
    EXPECT_EQ(Position(c.layer).x, c.offset + 440 + 11);
    EXPECT_EQ(Position(c.layer).y, 50 - 30);
    EXPECT_EQ(Cg().GetAlpha(c.layer), 255);
  }
  const std::size_t records = Cg().GetData().m_GraphicsData.size();
  for (int slot : {-1, 6, 1000000}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(Run(Command(13, {slot, 0, 11, 50}, {"sp.bmp"})), 2);
    EXPECT_EQ(Run(Command(14, {slot})), 2);
    EXPECT_EQ(Cg().GetData().m_GraphicsData.size(), records);
  }
  // DeleteSc takes the slot's three numbers, DeleteScAll every slot.
  ASSERT_TRUE(Cg().LoadImage(402, true, "sp.bmp"));
  ASSERT_EQ(Run(Command(14, {1})), 2);
  EXPECT_EQ(Cg().GetLayer(400), nullptr);
  EXPECT_EQ(Cg().GetLayer(402), nullptr);
  EXPECT_NE(Cg().GetLayer(200), nullptr);
  ASSERT_EQ(Run(Command(21)), 2);
  for (const Case& c : cases) EXPECT_EQ(Cg().GetLayer(c.layer), nullptr) << c.layer;
}

TEST(TalkRuleFileName, SuffixFollowsTheScreenWidthAndKeepsCharactersWhole) {
  // "\x82\xa0" is one two-byte character.
  const std::string split = std::string("rule\\abcdefghi") + "\x82\xa0" + ".bmp";  // pair at bytes 14 and 15
  struct Case {
    std::string name;
    int width;
    std::string expected;
  };
  const Case cases[] = {
      {"rule\\rule000001.bmp", 1280, "rule\\rule000001.bmp"},
      {"rule\\rule000001.bmp", 1024, "rule\\rule000001_b.bmp"},
      {"rule\\rule000001.bmp", 800, "rule\\rule000001_c.bmp"},
      {"rule\\r1.bmp", 1024, "rule\\r1.bmp_b"},
      {"", 800, "_c"},
      {split, 1024, std::string("rule\\abcdefghi") + "\x82\xa0" + "_b.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.width));
    EXPECT_EQ(TalkRuleFileName(c.name, c.width), c.expected);
  }
}

TEST_F(PictureCommandTest, UpdateCgLoadsTheRuleOfTheScreenAndSkippingCuts) {
  config_.m_ScreenWidth = 1024;
  config_.m_ScreenHeight = 576;
  WriteSolid("rule/rule000001_b.bmp", 64, 36, 0xFF808080u);
  // A rule fade of 500 ms with an edge beyond 255.
  EXPECT_EQ(Run(Command(9, {2, 500, 300}, {"rule\\rule000001.bmp"})), 1);
  {
    VeskGameSDK4th::Base::CCriticalLock lock(&G3D::GetSharedBitmapFadeLock());
    EXPECT_NE(G3D::GetSharedBitmapFadeInfo()->GetMap(), nullptr);
    EXPECT_EQ(G3D::GetSharedBitmapFadeInfo()->GetWidth(), 1024);
    EXPECT_EQ(G3D::GetSharedBitmapFadeInfo()->GetVagueness(), 255);
  }
  EXPECT_TRUE(Cg().IsInTransition());
  // Any other kind forgets the rule; skipping cuts at once and goes on.
  EXPECT_EQ(Run(Command(9, {1, 500}, {"rule\\rule000001.bmp"})), 1);
  EXPECT_EQ(G3D::GetSharedBitmapFadeInfo()->GetMap(), nullptr);
  SetSkip(true);
  EXPECT_EQ(Run(Command(9, {2, 500, 10}, {"rule\\rule000001.bmp"})), 2);
  EXPECT_EQ(G3D::GetSharedBitmapFadeInfo()->GetMap(), nullptr);
}

// A rule that does not load, in the name given or in the form of the screen's
// width, is one line at the command; the change fades without it.
TEST_F(PictureCommandTest, ARuleThatDoesNotLoadIsNamedAtItsCommand) {
  WriteSolid("rule/rule000001.bmp", 64, 36, 0xFF808080u);
  struct Case {
    int width;
    const char* rule;
    const char* said;
  };
  const Case cases[] = {
      {1280, "rule\\norule.bmp", "cannot load the picture rule\\norule.bmp: it is missing"},
      {800, "rule\\rule000001.bmp",
       "cannot load the picture rule\\rule000001_c.bmp: it is missing (the form of rule\\rule000001.bmp for a "
       "screen 800 wide)"},
      {1024, "rule\\rule000001.bmp",
       "cannot load the picture rule\\rule000001_b.bmp: it is missing (the form of rule\\rule000001.bmp for a "
       "screen 1024 wide)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    config_.m_ScreenWidth = c.width;
    config_.m_ScreenHeight = c.width * 9 / 16;
    const CScriptPlace place("scr\\a.txt", 6, 9);
    testing::internal::CaptureStderr();
    // Twice at one place: said once.
    EXPECT_EQ(Run(Command(9, {2, 500, 10}, {c.rule})), 1);
    EXPECT_EQ(Run(Command(9, {2, 500, 10}, {c.rule})), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("vesk: scr\\a.txt, command 7 (UpdateCg): ") + c.said +
                                                          "; the change fades without its rule\n");
    EXPECT_EQ(G3D::GetSharedBitmapFadeInfo()->GetMap(), nullptr);
    EXPECT_TRUE(Cg().IsInTransition());
  }
}

TEST_F(PictureCommandTest, UpdateCgFadesOverItsTimeTimesTheWaitSpeed) {
  WriteSolid("bg/a.bmp", 64, 36, 0xFF0000FFu);
  struct Case {
    int waitSpeed;
    int frames;  // updates until the fade is over
  };
  for (const Case& c : {Case{100, 30}, Case{50, 15}, Case{200, 60}}) {
    SCOPED_TRACE(c.waitSpeed);
    config_.m_Config[kConfigWaitSpeed] = c.waitSpeed;
    EXPECT_EQ(Run(Command(10, {}, {"bg\\a.bmp"})), 2);  // LoadBg
    EXPECT_EQ(Run(Command(9, {1, 500})), 1);
    int n = 0;
    while (n < 500 && Cg().IsInTransition()) {
      Cg().Update();
      ++n;
    }
    EXPECT_EQ(n, c.frames);
  }
}

TEST(TalkTiltMatrix, TurnsAboutXThenY) {
  auto expectRows = [](const D3DMATRIX& m, const float (&rows)[3][3]) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], rows[i][j], 1e-4f) << i << "," << j;
    EXPECT_FLOAT_EQ(m.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(m.m[0][3] + m.m[1][3] + m.m[2][3] + m.m[3][0] + m.m[3][1] + m.m[3][2], 0.0f);
  };
  // A quarter turn about x alone, about y alone.
  expectRows(TalkTiltMatrix(128, 0), {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
  expectRows(TalkTiltMatrix(0, 128), {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}});
  // Both: the x turn applies first (row vectors), so the y axis of the
  // picture ends up where the x turn put it, then turned about y.
  const float c = VeskGameSDK4th::Base::LookupCos(64);
  const float s = VeskGameSDK4th::Base::LookupSin(64);
  expectRows(TalkTiltMatrix(64, 64), {{c, 0, -s}, {s * s, c, s * c}, {c * s, -s, c * c}});
  // Angles wrap at a full turn.
  expectRows(TalkTiltMatrix(512 + 128, -512), {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
}

TEST_F(PictureCommandTest, ChangeSpriteInfoScalesTurnsFadesAndBlurs) {
  ASSERT_TRUE(Cg().LoadImage(3, true, "sp.bmp"));
  TALK_COMMAND change = Command(18);
  change.ints[3] = 3;
  change.ints[4] = 1500;  // thousandths
  change.ints[5] = 250;
  change.ints[6] = 17;
  change.ints[8] = 0;  // centre x given
  change.ints[9] = 1;  // centre y in the middle
  change.ints[17] = 1;
  change.ints[10] = 64;
  change.ints[13] = 1;
  change.ints[12] = 5;
  change.ints[18] = 1;
  change.ints[22] = 128;
  change.ints[15] = 300;
  change.ints[19] = 1;
  change.ints[20] = 4;
  change.ints[21] = 1;
  ASSERT_EQ(Run(change), 2);
  float sx = 0, sy = 0;
  POINT centre{};
  Cg().GetScale(3, &sx, &sy, &centre);
  EXPECT_FLOAT_EQ(sx, 1.5f);
  EXPECT_FLOAT_EQ(sy, 0.25f);
  EXPECT_EQ(centre.x, 17);
  EXPECT_EQ(centre.y, 50);
  int angle = 0;
  Cg().GetRotate(3, &angle, &centre);
  EXPECT_EQ(angle, 64);
  EXPECT_EQ(centre.x, 200);
  EXPECT_EQ(centre.y, 5);
  const D3DMATRIX m = Cg().GetMatrix(3);
  EXPECT_NEAR(m.m[1][2], 1.0f, 1e-4f);
  EXPECT_NEAR(m.m[2][1], -1.0f, 1e-4f);
  EXPECT_EQ(Cg().GetAlpha(3), 255);
  EXPECT_EQ(Cg().GetBlur(3), 4);

  // Without their switches nothing changes.
  TALK_COMMAND idle = Command(18);
  idle.ints[3] = 3;
  idle.ints[15] = 10;
  idle.ints[4] = 3000;
  ASSERT_EQ(Run(idle), 2);
  EXPECT_EQ(Cg().GetAlpha(3), 255);
  Cg().GetScale(3, &sx, &sy, &centre);
  EXPECT_FLOAT_EQ(sx, 1.5f);
}

TEST_F(PictureCommandTest, SkippingRemovesAnimationsAndFinishesFades) {
  ASSERT_TRUE(Cg().LoadImage(8, true, "sp.bmp"));
  SetSkip(true);
  EXPECT_EQ(Run(Command(97, {0, 0, 0, 8}, {"anime.txt"})), 2);
  EXPECT_EQ(Cg().GetLayer(8), nullptr);

  // A sprite that fades in by its own motion is complete while skipping.
  ASSERT_EQ(Run(Command(15, {0, 0, 0, 9, 1, 1, 2000}, {"sp.bmp"})), 2);
  ASSERT_NE(Cg().GetLayer(9), nullptr);
  EXPECT_FALSE(Cg().IsPlayMotion(9));
  // DeleteSprite mode 1 leaves the layer in place.
  ASSERT_EQ(Run(Command(17, {9, 1, 1, 2000})), 2);
  EXPECT_NE(Cg().GetLayer(9), nullptr);
  ASSERT_EQ(Run(Command(17, {9, 0})), 2);
  EXPECT_EQ(Cg().GetLayer(9), nullptr);
}

TEST_F(PictureCommandTest, BackgroundsReplaceEachOtherAndDeleteBgLeavesAColour) {
  ASSERT_TRUE(Cg().LoadImage(101, true, "sp.bmp"));
  ASSERT_EQ(Run(Command(10, {}, {"sp.bmp"})), 2);
  ASSERT_NE(Cg().GetLayer(100), nullptr);
  EXPECT_EQ(Cg().GetLayer(101), nullptr);
  ASSERT_EQ(Run(Command(11, {}, {"sp.bmp"})), 2);
  EXPECT_EQ(Cg().GetLayer(100), nullptr);
  ASSERT_NE(Cg().GetLayer(102), nullptr);
  ASSERT_EQ(Run(Command(12, {0x110, 0x20, 0x30})), 2);
  EXPECT_EQ(Cg().GetLayer(102), nullptr);
  ASSERT_NE(Cg().GetLayer(100), nullptr);
  EXPECT_EQ(Cg().GetData().m_GraphicsData.back().m_Param4, 0xFF102030u);
  ASSERT_EQ(Run(Command(22)), 2);
  EXPECT_EQ(Cg().GetLayer(100), nullptr);
  EXPECT_NE(Cg().GetLayer(CTalkManager::kBackdropLayer), nullptr);
}

}  // namespace
}  // namespace command_test
