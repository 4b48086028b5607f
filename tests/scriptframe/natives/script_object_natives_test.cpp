// The natives a scene script puts pictures, buttons, particle fields and
// sounds on the screen with: run through the machine and read back from the
// pools, with unknown and released ids answering nothing.
#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

#include "base/mouse.h"
#include "base/virtual_key.h"
#include "scriptframe/game_script.h"
#include "scriptframe/game_script_test_support.h"
#include "talk/config_data.h"
#include "writers/audio_writer.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CGameScript;

// What the script hands back through "Log".
struct Lines {
  // Registered for scripts together with the address of out_. It takes a string, so scripts add ""
  // to numbers and booleans before they log them.
  void Log(const std::string& line) { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Fixture that gives each test its own script machine with the natives registered. Tests act
// through scripts or call script_ directly; both reach the same pools, so what one Run loads is
// still there for the next Run and for direct calls.
class ObjectNativesTest : public game_script_test::GameScriptTaskTest {
 protected:
  void SetUp() override {
    GameScriptTaskTest::SetUp();
    // The machine has to exist before the natives are registered in it. 1024 is its initial stack
    // size.
    script_.m_Squirrel.SetVM(sq_open(1024));
    script_._RegisterNatives();
    script_.m_Squirrel.RegisterNative<&Lines::Log>("Log", &out_);
  }
  void TearDown() override {
    // Closes the machine while script_ and out_, which its natives refer to, still exist.
    script_.m_Squirrel.Close();
    GameScriptTaskTest::TearDown();
  }
  // Runs the script's top-level code; its last line logs "end", so a
  // run-time error on the way shows as a missing line.
  void Run(const std::string& source) {
    // Drops the lines of an earlier Run, so that a test compares only what this script logged.
    out_.lines.clear();
    folder_.Write("t.nut", source + "\nLog(\"end\");\n");
    // A failed ASSERT leaves Run but not the test that called it, so later expectations there
    // still run.
    ASSERT_TRUE(script_.m_Squirrel.LoadScript("t.nut"));
    // back() on an empty vector is undefined, so this has to stop Run first.
    ASSERT_FALSE(out_.lines.empty());
    EXPECT_EQ(out_.lines.back(), "end");
    // Removes the closing "end", leaving the lines the test itself asked for.
    out_.lines.pop_back();
  }

  Lines out_;
};

// Replaces each occurrence and goes on searching behind the inserted text, so a replacement that
// contains the searched word is not replaced again. The searched word must not be empty, or the
// loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(ObjectNativesTest, EachPictureKindIsSetReadAndReleasedByItsId) {
  // 640 pixels in 4 columns make cells 160 wide, so the size tells a divided picture (160x6) from
  // a whole one (640x6).
  WriteSolid("wide.bmp", 640, 6, 0xFFFFFFFFu);
  struct Case {
    // Put in for STEM in the script, so "Sprite" turns SetSTEMPos into SetSpritePos and one script
    // tests the three kinds.
    const char* stem;
    const char* load;
    const char* extra;  // kind-specific natives, logging one line
    const char* size;
    const char* extraLine;
  };
  const Case cases[] = {
      {"Sprite", "LoadSprite(ID, \"wide.bmp\", false)",
       "SetSpriteLinear(ID, false); Log(IsSpriteLinear(ID) + \"\");", "640x6", "false"},
      {"DivideSprite", "LoadDivideSprite(ID, \"wide.bmp\", false, 4, 1)",
       "SetDivideSpriteNum(ID, 3, 1); SetDivideSpriteLinear(ID, false);"
       "Log(GetDivideSpriteNumX(ID) + \",\" + GetDivideSpriteNumY(ID) + \" \" + IsDivideSpriteLinear(ID));",
       "160x6", "3,1 false"},
      {"ButtonSprite", "LoadButtonSprite(ID, 2, \"wide.bmp\", false, 4, 1, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0)",
       "local on = GetButtonSpriteEnableIntersect(ID); SetButtonSpriteEnableIntersectModeAlpha(ID, false);"
       "Log(on + \" \" + GetButtonSpriteEnableIntersect(ID));",
       "160x6", "true false"},
  };
  // Script template for one kind. It sets position, brightness, scale and rotation, reads them
  // back in one line through All, then reads again after the release and after setters on the
  // released id. Brightness is held to 0 to 255: 300 reads back as 255 and -5 as 0. The scales 1.5
  // and 2.25 are exact in binary, so their text has no rounding digits.
  const std::string body =
      "Log(LOAD + \"\");"
      "SetSTEMPos(ID, 10, 20); SetSTEMBright(ID, 300); SetSTEMScale(ID, 1.5, 2.25, 3, 4);"
      "SetSTEMRotate(ID, 1, 2, 3, 5, 6);"
      "function All() {"
      "  return IsEnableSTEM(ID) + \" \" + GetSTEMWidth(ID) + \"x\" + GetSTEMHeight(ID) + \" \" + GetSTEMPosX(ID)"
      "    + \",\" + GetSTEMPosY(ID) + \" \" + GetSTEMBright(ID) + \" \" + GetSTEMScaleX(ID) + \",\""
      "    + GetSTEMScaleY(ID) + \" \" + GetSTEMScaleCenterX(ID) + \",\" + GetSTEMScaleCenterY(ID) + \" \""
      "    + GetSTEMRotateX(ID) + \",\" + GetSTEMRotateY(ID) + \",\" + GetSTEMRotateZ(ID) + \" \""
      "    + GetSTEMRotateCenterX(ID) + \",\" + GetSTEMRotateCenterY(ID);"
      "}"
      "Log(All());"
      "SetSTEMBright(ID, -5); Log(GetSTEMBright(ID) + \"\");"
      "EXTRA"
      "ReleaseSTEM(ID);"
      "Log(All());"
      // Setters on the released id change nothing and fail nowhere.
      "SetSTEMPos(ID, 1, 1); SetSTEMBright(ID, 9); SetSTEMScale(ID, 2.0, 2.0, 1, 1);"
      "SetSTEMRotate(ID, 1, 1, 1, 1, 1);"
      "Log(All());";
  // Raised before use, so the kinds get 41, 42 and 43 and none meets an id that another has used.
  int id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    ++id;
    // EXTRA and LOAD go in first because their texts contain ID themselves. The ID replacement has
    // to come last to reach those as well.
    std::string source = Replace(body, "EXTRA", c.extra);
    source = Replace(source, "LOAD", c.load);
    source = Replace(source, "STEM", c.stem);
    source = Replace(source, "ID", std::to_string(id));
    Run(source);
    // What the getters answer for a released id: not enabled, and zero for size, position,
    // brightness, scale and rotation. It is expected twice, before and after the setters.
    const std::string gone = "false 0x0 0,0 0 0,0 0,0 0,0,0 0,0";
    EXPECT_EQ(out_.lines, (std::vector<std::string>{"true", std::string("true ") + c.size + " 10,20 255 1.5,2.25 3,4 1,2,3 5,6",
                                                    "0", c.extraLine, gone, gone}));
  }
  // The pools are checked after an Update, so a released entry may stay in its pool until then.
  script_.Update();
  EXPECT_TRUE(script_.m_SpritePool.GetEntries().empty());
  EXPECT_TRUE(script_.m_DivideSpritePool.GetEntries().empty());
  EXPECT_TRUE(script_.m_ButtonSpritePool.GetEntries().empty());
}

TEST_F(ObjectNativesTest, LoadsShareOneIdSpaceAndAFailedLoadKeepsTheOld) {
  WriteSolid("a.bmp", 8, 8, 0xFFFF0000u);
  WriteSolid("p.bmp", 4, 4, 0xFFFFFFFFu);
  // A failed load leaves id 1 with its picture and its x of 7. A successful load of another kind
  // takes the id over: once sprite 2 is loaded, the divided sprite 2 is gone.
  Run("LoadSprite(1, \"a.bmp\", false); SetSpritePos(1, 7, 0);"
      "Log(LoadSprite(1, \"missing.bmp\", false) + \" \" + IsEnableSprite(1) + \" \" + GetSpritePosX(1));"
      "LoadDivideSprite(2, \"a.bmp\", false, 2, 2);"
      "Log(LoadSprite(2, \"a.bmp\", false) + \" \" + IsEnableDivideSprite(2) + \" \" + IsEnableSprite(2));"
      // One handler releases any kind: the sprite's release takes a button.
      "LoadButtonSprite(3, 0, \"a.bmp\", false, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);"
      "ReleaseSprite(3); Log(IsEnableButtonSprite(3) + \"\");"
      "Log(LoadParticleSprite(9, \"p.bmp\", \"\", \"\", \"\", \"\", 90, 2, 3) + \" \" + IsEnableParticleSprite(9));"
      "SetParticleSpriteBright(9, 300);");
  EXPECT_EQ(out_.lines, (std::vector<std::string>{"false true 7", "true false true", "false", "true true"}));
  auto* field = script_.m_ParticleSpritePool.Find(9);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetBright(), 255);
  // The field spans the configured screen.
  for (const auto& p : field->GetParticles()) {
    // Particles that are dead or out of the field have no position worth checking.
    if (!p.alive || p.out) continue;
    EXPECT_GE(p.x, -8.0f);
    EXPECT_LE(p.x, static_cast<float>(width_) + 8.0f);
  }
  Run("ReleaseParticleSprite(9); SetParticleSpriteBright(9, 10); Log(IsEnableParticleSprite(9) + \"\");");
  EXPECT_EQ(out_.lines, (std::vector<std::string>{"false"}));
  // Reads through the pointer found before the release. No Update has run since, and the test
  // relies on the field still being there; 255 shows that the setter did not reach it.
  EXPECT_EQ(field->GetBright(), 255);
}

TEST_F(ObjectNativesTest, ButtonStatesFollowThePointerAndTheClick) {
  // Two 10 x 10 looks: normal and checked.
  WriteSolid("btn.bmp", 20, 10, 0xFFFFFFFFu);
  // With 2 as second argument the button stays pushed after one click and comes up on the next.
  // After the 2 x 1 grid come five column and row pairs; the first two pick the normal look, the
  // next two the checked one.
  ASSERT_TRUE(script_.LoadButtonSprite(1, 2, "btn.bmp", false, 2, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0));
  script_.SetButtonSpritePos(1, 20, 30);
  EXPECT_EQ(script_.GetButtonSpritePosX(1), 20);
  EXPECT_EQ(script_.GetButtonSpritePosY(1), 30);
  struct Case {
    int x, y;
    bool click;
    // entered, pushedNow and releasedNow hold for the one frame in which the change happens, while
    // over and pushed last as long as the state does.
    bool over, entered, pushed, pushedNow, releasedNow;
  };
  // The pointer starts outside, enters, clicks, rests, moves to the last covered pixel (29, 39),
  // clicks again and leaves. The first click gives pushed and pushedNow, and the next frame keeps
  // only pushed. The second click ends pushed and gives releasedNow. The button covers x 20 to 29,
  // so x 30 is already outside.
  const Case frames[] = {
      {0, 0, false, false, false, false, false, false},   {25, 35, false, true, true, false, false, false},
      {25, 35, true, true, false, true, true, false},     {25, 35, false, true, false, true, false, false},
      {29, 39, false, true, false, true, false, false},   {25, 35, true, true, false, false, false, true},
      {30, 35, false, false, false, false, false, false},
  };
  int n = 0;
  for (const Case& f : frames) {
    SCOPED_TRACE(n++);
    // Runs one whole frame with this pointer and click. The flags are read right after it, before
    // another frame can change them.
    Frame(f.x, f.y, f.click);
    EXPECT_EQ(script_.IsIntersectMouseButtonSprite(1), f.over);
    EXPECT_EQ(script_.IsIntersectMouseButtonSpriteFirst(1), f.entered);
    EXPECT_EQ(script_.IsPushButtonSprite(1), f.pushed);
    EXPECT_EQ(script_.IsPushDownButtonSprite(1), f.pushedNow);
    EXPECT_EQ(script_.IsPushUpButtonSprite(1), f.releasedNow);
  }
  // Takes a point instead of the mouse. The first and last pixels are inside, while x 30 and y 29
  // lie one pixel outside.
  EXPECT_TRUE(script_.IsIntersectButtonSprite(1, 20, 30));
  EXPECT_TRUE(script_.IsIntersectButtonSprite(1, 29, 39));
  EXPECT_FALSE(script_.IsIntersectButtonSprite(1, 30, 35));
  EXPECT_FALSE(script_.IsIntersectButtonSprite(1, 25, 29));

  // Pushes and releases the button without pointer or click.
  script_.PushDownButtonSprite(1);
  EXPECT_TRUE(script_.IsPushButtonSprite(1));
  script_.PushUpButtonSprite(1);
  EXPECT_FALSE(script_.IsPushButtonSprite(1));
  script_.DisableButtonSprite(1);
  EXPECT_TRUE(script_.IsDisableButtonSprite(1));
  // Hit testing off: the pointer is far away for the button.
  ASSERT_TRUE(script_.LoadButtonSprite(2, 0, "btn.bmp", false, 2, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0));
  script_.SetButtonSpritePos(2, 100, 100);
  script_.SetButtonSpriteEnableIntersect(2, false);
  // The click lands inside the second button, whose look covers 100 to 109, so only the
  // switched-off hit testing can keep it from being pushed.
  Frame(105, 105, true);
  EXPECT_FALSE(script_.IsIntersectMouseButtonSprite(2));
  EXPECT_FALSE(script_.IsPushButtonSprite(2));

  // Unknown ids: nothing, and no crash.
  for (int id : {7, 1000000}) {
    script_.PushDownButtonSprite(id);
    script_.DisableButtonSprite(id);
    script_.SetButtonSpritePos(id, 1, 1);
    EXPECT_FALSE(script_.IsIntersectButtonSprite(id, 0, 0));
    EXPECT_FALSE(script_.IsPushButtonSprite(id));
    EXPECT_FALSE(script_.IsDisableButtonSprite(id));
    // The position set just before was not stored anywhere, so the getter answers 0 and not 1.
    EXPECT_EQ(script_.GetButtonSpritePosX(id), 0);
  }
}

}  // namespace

namespace {

TEST_F(ObjectNativesTest, SoundsKeepTheirOwnNumbersAndSpeakInTenths) {
  WriteSolid("a.bmp", 8, 8, 0xFFFF0000u);
  folder_.WriteBytes("s.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 441))));
  // The configuration's effect volume 50.
  script_.SetEffectVolume(500);
  // Scripts use 0 to 100, while the sound object counts to 1000. Sound 5 is in group 1, which
  // follows the effect volume: 100 at an effect volume of 500 reads back as 50. Sound 6 is in
  // group 9, follows no setting and stays at 100. The failed load at the end leaves sound 5 in
  // place, still at 50.
  Run("Log(LoadSound(5, \"s.wav\", 1) + \" \" + IsPlaySound(5));"
      "Log(LoadSprite(100005, \"a.bmp\", false) + \" \" + IsEnableSprite(5));"
      "Log(SetVolumeSound(5, 100) + \" \" + GetVolumeSound(5));"
      "SetPanSound(5, -100); Log(GetPanSound(5) + \"\");"
      "Log(LoadSound(6, \"s.wav\", 9) + \" \" + GetVolumeSound(6));"
      "Log(LoadSound(5, \"missing.wav\", 0) + \" \" + GetVolumeSound(5));");
  EXPECT_EQ(out_.lines, (std::vector<std::string>{"true false", "true false", "true 50", "-100", "true 100", "false 50"}));
  // Sounds are stored under a shifted key: 5 becomes 100005, the very id the sprite above was
  // given. Both exist at once because loading a sprite does not displace a sound.
  auto* sound = script_.m_SoundPool.Find(CGameScript::SoundKey(5));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->m_Sound.GetVolumeLevel(), 500);
  EXPECT_EQ(sound->m_Sound.GetPanLevel(), -1000);
  // The two pools hold different types, so the pointers are compared as void*.
  EXPECT_NE(static_cast<void*>(script_.m_SpritePool.Find(CGameScript::SoundKey(5))), static_cast<void*>(sound));
  // The sound's group follows the configuration; the loose one does not.
  script_.SetEffectVolume(1000);
  // Silencing the music must not touch sound 5, which follows the effect volume alone.
  script_.SetMusicVolume(0);
  EXPECT_EQ(script_.GetVolumeSound(5), 100);
  EXPECT_EQ(script_.GetVolumeSound(6), 100);

  // Fading to a volume sets the sound's own volume at once.
  script_.FadeVolumeSound(5, 40, 0);
  // m_Volume is the sound's own volume in tenths, before the configured volume is applied, so 40
  // is stored as 400.
  EXPECT_EQ(sound->m_Volume, 400);

  // Values at the ends of int are held to the natives' ranges before any
  // scaling, so none wraps around.
  struct Extreme {
    // level and pan are the expected results in tenths. Volume is held to 0 to 100 and pan to -100
    // to 100 before the factor of 10, so -5 gives a level of 0 but a pan of -50.
    int value, level, pan;
  };
  // INT_MAX * 10 does not fit an int. Limiting the value to 100 first gives 1000 without overflow.
  for (const Extreme& e : {Extreme{300000, 1000, 1000}, Extreme{INT_MAX, 1000, 1000}, Extreme{INT_MIN, 0, -1000},
                           Extreme{-5, 0, -50}, Extreme{37, 370, 370}}) {
    SCOPED_TRACE(e.value);
    EXPECT_TRUE(script_.SetVolumeSound(5, e.value));
    // The effect volume is 1000 by now, so the level equals the sound's own volume.
    EXPECT_EQ(sound->m_Sound.GetVolumeLevel(), e.level);
    EXPECT_TRUE(script_.SetPanSound(5, e.value));
    EXPECT_EQ(sound->m_Sound.GetPanLevel(), e.pan);
    script_.FadeVolumeSound(5, e.value, 0);
    EXPECT_EQ(sound->m_Volume, e.level);
    // Only called with the extreme values; no result is read from it.
    script_.FadePanSound(5, e.value, 0);
  }

  // After the release the queries answer false or 0 and the commands answer false. The two fades
  // at the end return nothing to log, so reaching the closing "end" line is their check.
  Run("ReleaseSound(5);"
      "Log(IsPlaySound(5) + \" \" + PlaySound(5, 0, 0.0) + \" \" + GetVolumeSound(5) + \" \" + GetPanSound(5) + \" \""
      "  + GetFrequencySound(5) + \" \" + GetCurrentPosSound(5) + \" \" + IsLoopSound(5) + \" \" + IsPauseSound(5)"
      "  + \" \" + StopSound(5) + \" \" + PauseSound(5) + \" \" + ReplaySound(5) + \" \" + FadeInSound(5, 1, 10, 0.0)"
      "  + \" \" + FadeOutSound(5, 10) + \" \" + SetVolumeSound(5, 1) + \" \" + SetPanSound(5, 1) + \" \""
      "  + SetFrequencySound(5, 1) + \" \" + SetCurrentPosSound(5, 0.0));"
      "FadeVolumeSound(5, 1, 1); FadePanSound(5, 1, 1);");
  EXPECT_EQ(out_.lines, (std::vector<std::string>{
                            "false false 0 0 0 0 false false false false false false false false false false false"}));
  // The sprite with the same number outlives the sound's release, so releasing by sound number
  // does not reach into the pictures.
  EXPECT_NE(script_.m_SpritePool.Find(CGameScript::SoundKey(5)), nullptr);
}

}  // namespace
