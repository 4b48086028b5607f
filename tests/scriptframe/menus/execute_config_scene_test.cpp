/*
 * Tests the settings screen in a 320 x 240 frame, with generated pictures and a text layout built
 * in code. The tests drive the screen with pointer and key steps, or write the configuration
 * record and hand it over through OnUpdateConfig, then compare the record, the controls, the
 * window mode, queued requests and drawn pixels. Click points and expected pixels are worked out
 * from the coordinates in Layout and the colours in SetUp, so these have to change together. Open
 * must run before scene_ or B is used, unless a test opens the screen itself.
 */
#include "scriptframe/menus/execute_config_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics/d3d_device.h"
#include "scriptframe/scriptframe_test_support.h"
#include "talk/config_slots.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;
using namespace VeskGameSDK4th::GameLibrary;

// A button entry: a 2 x 5 sheet of 10 x 10 looks at (x, y), column `col`, hint.
std::string Button(const std::string& key, int x, int y, int col = 0, const std::string& hint = "",
                   int hx = 0, int hy = 0, int kind = 1) {
  std::string s = key + "\nsys\\b.bmp\n" + std::to_string(x) + " " + std::to_string(y) + "\n2 5\n";
  for (int look = 0; look < 5; ++look) s += std::to_string(col) + " " + std::to_string(look) + "\n";
  // An empty hint still writes its own blank line, so the fields after it keep their places.
  s += hint + "\n" + std::to_string(hx) + " " + std::to_string(hy) + "\n0 0\n0 0\n" + std::to_string(kind) + "\n##\n";
  return s;
}
// The base goes 12 below the fill and knob, out of the rows where the tests read pixels: with y =
// 100 the fill covers rows 100 to 109 and the base starts at 112. The knob starts 2 left of the
// fill, so at value 0 it straddles the fill's left edge.
std::string Slider(const std::string& key, int y, int range) {
  return key + "\nsys\\base.bmp\nsys\\fill.bmp\nsys\\knob.bmp\n0 " + std::to_string(y + 12) + "\n10 " +
         std::to_string(y) + "\n8 " + std::to_string(y) + "\n" + std::to_string(range) + "\n##\n";
}
// Twelve glyphs from one strip, then four places from right to left: p = 0 is at x = 300 and p = 3
// at x = 270. Glyphs are 8 wide and places 10 apart, so neighbours do not overlap.
std::string Number(const std::string& key, int y) {
  std::string s = key + "\n";
  for (int g = 0; g < 12; ++g) s += "sys\\digits.bmp 12 1 " + std::to_string(g) + " 0\n";
  for (int p = 0; p < 4; ++p) s += std::to_string(300 - p * 10) + " " + std::to_string(y) + "\n";
  return s + "##\n";
}

class ConfigSceneTest : public scriptframe_test::MenuScreenTest<> {
 protected:
  ConfigSceneTest() {
    width_ = 320;
    height_ = 240;
  }
  void SetUp() override {
    FrameTest::SetUp();
    // Two columns by five rows of 10 x 10 cells, each in a colour of its own: the column sets red
    // and the row sets green. Column 1, row 2 comes out as red 0x80 and green 0x80.
    std::vector<std::uint32_t> looks;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 20; ++x)
        looks.push_back(0xFF000000u | static_cast<std::uint32_t>(0x40 + 0x40 * (x / 10)) << 16 |
                        static_cast<std::uint32_t>(0x20 + 0x30 * (y / 10)) << 8);
    WritePicture("sys/b.bmp", 20, 50, looks);
    WriteSolid("sys/base.bmp", 120, 2, 0xFF0000FF);
    WriteSolid("sys/fill.bmp", 100, 10, 0xFF20C020);
    WriteSolid("sys/knob.bmp", 4, 10, 0xFFFF0000);
    WriteSolid("sys/hint.bmp", 40, 10, 0xFFFFFFFF);
    // Blue tells the glyph: 0x10 for glyph 0 up to 0xC0 for glyph 11. None is 0, so a black pixel
    // can only mean that no glyph was drawn there.
    std::vector<std::uint32_t> digits;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 96; ++x) digits.push_back(0xFF000000u | static_cast<std::uint32_t>(0x10 * (x / 8 + 1)));
    WritePicture("sys/digits.bmp", 96, 8, digits);
  }
  // Nav 5, 6, 7 on the top row; init, cancel, ok; the display buttons; the
  // effect pair; voice 1; sliders 0 and 3 with their read-outs.
  std::string Layout() {
    std::string s = "#object\nsys\\hint.bmp\n200 200\n1 1\n0 0\n##\n";
    // The first two buttons name the same hint picture at the same place and the third puts it 50
    // further right; the hint test relies on this difference.
    s += Button("#button_gotoconfig", 0, 0, 0, "sys\\hint.bmp", 100, 220);
    s += Button("#button_gototitle", 12, 0, 0, "sys\\hint.bmp", 100, 220);
    s += Button("#button_gotoexit", 24, 0, 0, "sys\\hint.bmp", 150, 220);
    s += Button("#button_init", 40, 0, 1);
    s += Button("#button_cancel", 52, 0, 1);
    s += Button("#button_ok", 64, 0, 1);
    const char* display[] = {"#cfg_button_window", "#cfg_button_full", "#cfg_button_16bit", "#cfg_button_24bit",
                             "#cfg_button_32bit"};
    // Buttons are 10 wide and 12 apart, so entry i covers x from i * 12 to i * 12 + 9. The 24-bit
    // one, i = 3, spans 36 to 45 and is clicked at 41.
    for (int i = 0; i < 5; ++i) s += Button(display[i], i * 12, 20);
    s += Button("#cfg_button_effect_on", 0, 32) + Button("#cfg_button_effect_off", 12, 32);
    s += Button("#cfg_button_voice01", 0, 44, 1);
    s += Slider("#mater_win_bright", 100, 100) + Number("#number_win_bright", 100);
    s += Slider("#mater_wait_speed", 140, 200) + Number("#number_wait_speed", 140);
    return s;
  }
  void Open(const std::string& layout) {
    // The old frame goes first, so a test can call Open again and start on a new one. The layout
    // must be on disk before the screen is called.
    frame_.reset();
    folder_.Write("cfg/ConfigScene.ini", layout);
    MakeFrame();
    AttachInput();
    CallScreen(FrameSceneKind::kConfig);
    scene_ = FindTask<CExecuteConfigScene>();
    ASSERT_NE(scene_, nullptr);
  }
  // One update with the pointer at (x, y), the decide key pressed or held.
  void Step(int x, int y, bool click = false, bool held = false, bool cancel = false) {
    Press(x, y, click, held, cancel);
  }
  CGameScript_ButtonSpriteTask* B(int i) { return scene_->GetKit()->GetButton(i); }

  // Found anew by each Open, because a pointer from before belongs to the frame that was reset.
  CExecuteConfigScene* scene_ = nullptr;
};

}  // namespace

TEST_F(ConfigSceneTest, ControlsFollowTheRecord) {
  Open(Layout());
  // The screen's own navigation button is checked and takes no click.
  EXPECT_TRUE(B(5)->IsCheck());
  // Emptied so that a request found after the click can only come from the click.
  Control().ClearRequestQueue();
  ClickAt(5, 5);
  EXPECT_TRUE(B(5)->IsCheck());
  EXPECT_TRUE(Control().GetRequestQueue().empty());

  struct Display {
    int mode;
    std::vector<bool> checked;  // buttons 11..15
  };
  // Mode 0 checks the window button alone; 16, 24 and 32 check full screen together with their
  // depth. The unknown 99 leaves the buttons alone, so its row repeats the one before it and must
  // stay right after 32.
  const Display displays[] = {{0, {true, false, false, false, false}},
                              {16, {false, true, true, false, false}},
                              {24, {false, true, false, true, false}},
                              {32, {false, true, false, false, true}},
                              {99, {false, true, false, false, true}}};  // unchanged
  for (const Display& d : displays) {
    Config(kConfigDisplayMode) = d.mode;
    scene_->OnUpdateConfig(F().m_ConfigData);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(B(11 + i)->IsCheck(), d.checked[static_cast<std::size_t>(i)]) << d.mode << " " << i;
  }
  // 7 shows that a non-zero value other than 1 also counts as on for the effect pair and the voice
  // button. The sliders then stand at 70 and 140.
  for (int v : {0, 1, 7}) {
    Config(kConfigEffects) = v;
    Config(kConfigVoiceTypeVolume) = v;
    Config(kConfigWindowAlpha) = v * 10;
    Config(kConfigWaitSpeed) = v * 20;
    scene_->OnUpdateConfig(F().m_ConfigData);
    EXPECT_EQ(B(16)->IsCheck(), v != 0);
    EXPECT_EQ(B(17)->IsCheck(), v == 0);
    EXPECT_EQ(B(40)->IsCheck(), v != 0);
    EXPECT_EQ(scene_->GetSlider(0)->GetValue(), v * 10);
    EXPECT_EQ(scene_->GetSlider(3)->GetValue(), v * 20);  // range 200, scale 200
  }
}

TEST_F(ConfigSceneTest, OptionsAndVoicesWriteTheRecordAndApplyOnce) {
  Open(Layout());
  Config(kConfigEffects) = 1;
  Config(kConfigVoiceTypeVolume) = 100;
  scene_->OnUpdateConfig(F().m_ConfigData);
  // Only the difference from this count is checked, so applies made while opening do not matter.
  const int applied = scene_->GetApplyCount();
  ClickAt(15, 35);  // effect off
  EXPECT_EQ(Config(kConfigEffects), 0);
  EXPECT_EQ(scene_->GetApplyCount(), applied + 1);
  EXPECT_TRUE(B(17)->IsCheck());
  EXPECT_FALSE(B(16)->IsCheck());  // the record's listeners moved the pair
  // The pointer stays on the button without a click, which must not apply the settings again.
  Step(15, 35);
  EXPECT_EQ(scene_->GetApplyCount(), applied + 1);  // nothing changed
  ClickAt(5, 47);  // voice 1 off, then on
  EXPECT_EQ(Config(kConfigVoiceTypeVolume), 0);
  ClickAt(5, 47);
  EXPECT_EQ(Config(kConfigVoiceTypeVolume), 100);
}

// The test's window refuses 24 bits: the frame's sync brings the record back
// to windowed and the buttons follow within the update.
TEST_F(ConfigSceneTest, ADisplayModeTheWindowRefusesComesBack) {
  Open(Layout());
  ClickAt(41, 25);  // 24 bits
  EXPECT_EQ(modeWindow_.mode, 0);
  EXPECT_EQ(Config(kConfigDisplayMode), 0);
  EXPECT_TRUE(B(11)->IsCheck());
  EXPECT_FALSE(B(14)->IsCheck());
  ClickAt(53, 25);  // 32 bits is taken
  EXPECT_EQ(modeWindow_.mode, 32);
  EXPECT_TRUE(B(12)->IsCheck());
  EXPECT_TRUE(B(15)->IsCheck());
}

TEST_F(ConfigSceneTest, SlidersDragAndReadOutsShowTheRecord) {
  Open(Layout());
  // Slider 0: fill 100 x 10 at (10, 100), range 100.
  struct Drag {
    int x;
    int want;
  };
  // The value is x - 10 kept within 0 to 100: x = 60 gives 50, while 125 and 129 lie past the
  // fill's end and give 100, and -10 gives 0.
  for (const Drag& d : {Drag{10, 0}, Drag{60, 50}, Drag{125, 100}, Drag{-10, 0}, Drag{129, 100}}) {
    Step(d.x, 105, false, true);
    EXPECT_EQ(Config(kConfigWindowAlpha), d.want) << d.x;
  }
  // The knob and the fill follow.
  Step(60, 105, false, true);
  Step(60, 105);
  InScene([&] { F().Draw(); });
  // At value 50 the fill covers x 10 to 59 and the knob, drawn over it, 58 to 61. So 30 shows the
  // fill, 60 the knob, and 65 the black background.
  EXPECT_EQ(BackPixel(30, 105), 0x20C020u);
  EXPECT_EQ(BackPixel(60, 105), 0xFF0000u);  // knob at 8 + 50
  EXPECT_EQ(BackPixel(65, 105), 0u);

  // Read-outs: glyph g is blue 0x10 * (g + 1); p0..p3 at x 300, 290, 280, 270.
  const auto glyphAt = [&](int x, int y) -> int {
    // Samples 2 pixels inside the place. Blue 0x50 gives 0x50 / 0x10 - 1 = 4, and black gives -1
    // for an empty place.
    const std::uint32_t p = BackPixel(x + 2, y + 2);
    return p == 0 ? -1 : static_cast<int>(p & 0xFF) / 0x10 - 1;
  };
  struct ReadOut {
    int slot;
    int value;
    int y;
    std::vector<int> glyphs;  // at p3, p2, p1, p0
  };
  // The window value is a plain number with blanks for leading zeros. The wait speed reads as (200
  // - value) / 100 cut to one decimal, with glyph 10 in front and glyph 11 between units and
  // tenths: 150 gives 0.5, so 10, 0, 11, 5.
  const ReadOut cases[] = {
      {kConfigWindowAlpha, 100, 100, {-1, 1, 0, 0}}, {kConfigWindowAlpha, 5, 100, {-1, -1, -1, 5}},
      {kConfigWindowAlpha, 42, 100, {-1, -1, 4, 2}}, {kConfigWaitSpeed, 0, 140, {10, 2, 11, 0}},
      {kConfigWaitSpeed, 100, 140, {10, 1, 11, 0}},  {kConfigWaitSpeed, 200, 140, {10, 0, 11, 0}},
      {kConfigWaitSpeed, 150, 140, {10, 0, 11, 5}},  {kConfigWaitSpeed, 1, 140, {10, 1, 11, 9}},  // 1.99 reads 1.9
  };
  for (const ReadOut& c : cases) {
    // Nothing but a draw follows this write, so the read-out has to take its value from the record
    // while drawing.
    Config(c.slot) = c.value;
    InScene([&] { F().Draw(); });
    std::vector<int> got;
    for (int p = 3; p >= 0; --p) got.push_back(glyphAt(300 - p * 10, c.y));
    EXPECT_EQ(got, c.glyphs) << c.slot << " " << c.value;
  }
}

TEST_F(ConfigSceneTest, CancelRestoresOkAndCancelKeyKeepInitSetsDefaults) {
  Open(Layout());
  Control().ClearRequestQueue();
  // Effects to the other side, full screen at 32 bits, a slider.
  const bool effects = Config(kConfigEffects) != 0;
  // Clicks whichever of the pair is not in force, so the record changes whatever value it started
  // with.
  ClickAt(effects ? 15 : 5, 35);
  ClickAt(53, 25);
  EXPECT_EQ(modeWindow_.mode, 32);
  Step(30, 105, false, true);
  // Without a real difference from the entry copy, the equality after cancel would prove nothing.
  ASSERT_NE(F().m_ConfigData.m_Config, scene_->GetEntryCopy().m_Config);
  ClickAt(56, 5);  // cancel
  EXPECT_EQ(F().m_ConfigData.m_Config, scene_->GetEntryCopy().m_Config);
  EXPECT_EQ(modeWindow_.mode, 0);
  EXPECT_EQ(B(16)->IsCheck(), effects);
  ExpectReturnOverTwentyFrames();

  for (int way = 0; way < 2; ++way) {
    Open(Layout());
    Control().ClearRequestQueue();
    const int effects = Config(kConfigEffects);
    ClickAt(effects ? 15 : 5, 35);
    if (way == 0) {
      ClickAt(68, 5);  // ok
    } else {
      // Unlike the cancel button above, the cancel key leaves with the changes kept, just as ok
      // does.
      Step(0, 0, false, false, true);  // cancel key
    }
    EXPECT_EQ(Config(kConfigEffects), effects ? 0 : 1) << way;
    SCOPED_TRACE(way);
    ExpectReturnOverTwentyFrames();
  }

  Open(Layout());
  Config(kConfigEffects) = 0;
  Config(kConfigWindowAlpha) = 3;
  scene_->OnUpdateConfig(F().m_ConfigData);
  ClickAt(44, 5);  // init
  // The expected values come from the record's own defaults, so the test follows if they change.
  // The check of button 16 further down still needs effects to be on by default.
  CConfigData defaults;
  defaults._SetDefaultConfig();
  EXPECT_EQ(Config(kConfigEffects), defaults.m_Config[kConfigEffects]);
  EXPECT_EQ(Config(kConfigWindowAlpha), defaults.m_Config[kConfigWindowAlpha]);
  EXPECT_TRUE(B(16)->IsCheck());
  EXPECT_EQ(scene_->GetSlider(0)->GetValue(), defaults.m_Config[kConfigWindowAlpha]);
}

TEST_F(ConfigSceneTest, ExitAsksFadesAndCloses) {
  // The box: a 40 x 20 plate at (100, 100), yes at (100, 120), no at (120, 120).
  WriteSolid("sys/plate.bmp", 40, 20, 0xFF808080);
  // Yes uses column 0 of the button sheet and no uses column 1. The file is written before Open so
  // that the screen can find the question.
  std::string box = "#msgbox_exit\nsys\\plate.bmp\n100 100\n1 1\n0 0\n";
  box += "sys\\b.bmp\n100 120\n2 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
  box += "sys\\b.bmp\n120 120\n2 5\n1 0\n1 1\n1 2\n1 3\n1 4\n##\n";
  folder_.Write("cfg/MessageBox.ini", box);
  Open(Layout());
  Config(kConfigConfirm) = 1;
  Config(kConfigEffects) = 1;
  scene_->OnUpdateConfig(F().m_ConfigData);
  ClickAt(29, 5);  // exit
  auto* msg = scene_->GetKit()->GetMessageBox();
  EXPECT_TRUE(msg->IsShow());
  for (int i = 0; i < 15; ++i) Step(125, 125);
  ClickAt(15, 35);  // the screen's buttons take nothing while asking
  EXPECT_EQ(Config(kConfigEffects), 1);
  ClickAt(125, 125);  // no
  EXPECT_FALSE(msg->IsShow());
  // The exit button is still being released while the box goes away, so some updates pass before
  // it is checked and clicked again.
  for (int i = 0; i < 16; ++i) Step(0, 0);
  EXPECT_FALSE(B(7)->IsCheck());  // released: it can ask again
  ClickAt(29, 5);
  for (int i = 0; i < 16; ++i) Step(200, 200);
  // The key is taken by the question and does not leave the screen: the exit button is clicked
  // again afterwards.
  Step(0, 0, false, false, true);  // the cancel key closes it too
  EXPECT_FALSE(msg->IsShow());
  for (int i = 0; i < 16; ++i) Step(0, 0);
  ClickAt(29, 5);
  for (int i = 0; i < 16; ++i) Step(200, 200);
  ClickAt(105, 125);  // yes
  EXPECT_TRUE(scene_->GetKit()->IsExiting());
  // After the click on yes, 59 updates leave the application open and the sixtieth closes it,
  // exactly once.
  for (int i = 0; i < 59; ++i) Step(0, 0);
  EXPECT_EQ(app_.forceCloses, 0);
  InScene([&] { F().Draw(); });
  EXPECT_LT(BackPixel(5, 5) & 0xFF, 8u);
  Step(0, 0);
  EXPECT_EQ(app_.forceCloses, 1);

  // Without confirmations the fade starts at once.
  Open(Layout());
  Config(kConfigConfirm) = 0;
  ClickAt(29, 5);
  EXPECT_TRUE(scene_->GetKit()->IsExiting());
  EXPECT_FALSE(scene_->GetKit()->GetMessageBox()->IsShow());
}

TEST_F(ConfigSceneTest, AMissingLayoutLeavesAnEmptyScreenThatReturns) {
  MakeFrame();
  AttachInput();
  // Copied before the screen is called, so a change made by opening it would show up too.
  const auto before = F().m_ConfigData.m_Config;
  CallScreen(FrameSceneKind::kConfig);
  scene_ = FindTask<CExecuteConfigScene>();
  ASSERT_NE(scene_, nullptr);
  // Holds the key down throughout with a click on the third update, to give a screen without
  // controls every chance to write something.
  for (int i = 0; i < 5; ++i) Step(50, 50, i == 2, true);
  EXPECT_EQ(F().m_ConfigData.m_Config, before);  // sliders without entries write nothing
  EXPECT_EQ(scene_->GetApplyCount(), 0);
  Control().ClearRequestQueue();
  // Leaving by the cancel key depends on no layout entry, and the return request is queued within
  // this one update.
  Step(0, 0, false, false, true);
  ASSERT_FALSE(Control().GetRequestQueue().empty());
  EXPECT_EQ(Control().GetRequestQueue()[0].kind, VeskGameSDK4th::GameBase::SceneRequest::kReturn);
}

TEST_F(ConfigSceneTest, HintsFollowThePointerAndDrawOnlyWithExplanations) {
  Open(Layout());
  CMenuHints& hints = scene_->GetKit()->GetHints();
  // The later button refers to the earlier one whose hint it shares; -1 means the hint is its own.
  EXPECT_EQ(hints.GetSharing(6), 5);  // same file, same place
  EXPECT_EQ(hints.GetSharing(7), -1);
  EXPECT_NE(hints.GetOwn(7), nullptr);
  Step(17, 5);  // onto the title button
  auto* shared = hints.GetShown(6);
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->IsPlay());
  // Time for the hint to appear fully, since the pixel check below accepts only pure white.
  for (int i = 0; i < 25; ++i) Step(17, 5);
  for (int shown : {1, 0}) {
    // Changed between draws with no update, so the setting decides at draw time whether the hint
    // is seen, while its animation state stays as it was.
    Config(kConfigShowHelp) = shown;
    InScene([&] { F().Draw(); });
    EXPECT_EQ(BackPixel(105, 225) == 0xFFFFFFu, shown == 1);
  }
  Step(250, 150);  // over no control
  EXPECT_TRUE(shared->IsPlayReverse());
}
