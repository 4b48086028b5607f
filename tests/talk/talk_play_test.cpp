// A talk script written in the compiler's text form plays through the talk
// manager on the software device, SDL's dummy drivers, the manual clock and
// the audio pump. The test is the owning scene: each frame it passes the
// input, updates, draws and presents, and reads the back buffer at chosen
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "gamebase/gamebase_test_support.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/time.h"
#include "sound/direct_sound.h"
#include "support/trace_capture.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_script_compiler.h"
#include "talk/talk_selection_manager.h"
#include "writers/audio_writer.h"
#include "writers/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;
using VeskGameSDK4th::Base::CAppInitializer;
using VeskGameSDK4th::Base::CDirectSoundManager;

constexpr int kW = 1280;
constexpr int kH = 720;
constexpr std::uint32_t kBlue = 0x0000FFu;
constexpr std::uint32_t kGreen = 0x00FF00u;
constexpr std::uint32_t kRed = 0xFF0000u;
constexpr std::uint32_t kGrey = 0x808080u;
constexpr const char* kScriptName = "scr\\play.scr";

// Background, a 400-pixel picture placed by alignment 2, a message with
// name and voice, a wait, music and an effect, a flash, a shake and a rule
// fade to a second background, then three lines to advance.
constexpr const char* kScript =
    "LoadBg s0=\"bg\\\\blue.bmp\"\n"
    "LoadSprite i0=2 i1=0 i2=100 i3=250 i4=0 s0=\"cg\\\\chara.bmp\"\n"
    "UpdateCg i0=0 i1=0\n"
    "PlayBGM i0=0 s0=\"bgm\\\\music.ogg\" i1=100 i2=0 i3=0\n"
    "PlaySE i0=0 s0=\"se\\\\effect.ogg\" i1=100 i2=0 i3=0 i4=1\n"
    "ShowMsg s0=\"Guide\" s1=\"Hello there\" s2=\"v001\" i0=100\n"
    "Wait i0=500\n"
    "FlushCmd i0=500 i1=255 i2=255 i3=0\n"
    "BeginShake i0=0 i1=16\n"
    "Wait i0=300\n"
    "EndShake\n"
    "LoadBg s0=\"bg\\\\green.bmp\"\n"
    "UpdateCg i0=2 i1=1000 i2=0 s0=\"rule\\\\rule.bmp\"\n"
    "ShowMsg s0=\"Guide\" s1=\"Pick one\"\n"
    "ShowMsg s0=\"Guide\" s1=\"Auto line\"\n"
    "ShowMsg s0=\"Guide\" s1=\"Skipped line\"\n";

bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 12) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

class TalkPlayTest : public gamebase_test::GameBaseDeviceTest {
 protected:
  TalkPlayTest() {
    width_ = kW;
    height_ = kH;
  }
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    ASSERT_TRUE(CDirectSoundManager::Initialize(Hwnd()));
    config_.Reset();
    config_.m_ScreenWidth = kW;
    config_.m_ScreenHeight = kH;
    config_.m_Fps = 60;
    config_.m_Config[kConfigEffects] = 1;
    config_.m_Config[kConfigWaits] = 1;
    config_.m_Config[kConfigTextSpeed] = 50;
    config_.m_Config[kConfigAutoSpeed] = 100;
    config_.m_Config[kConfigSkipReadOnly] = 0;
    config_.m_Config[kConfigMusicVolume] = 100;
    config_.m_Config[kConfigEffectVolume] = 100;
    config_.m_Config[kConfigVoiceVolume] = 100;
    config_.m_Config[kConfigWaitSpeed] = 100;
    config_.m_Config[kConfigVoiceTypeVolume] = 100;

    WriteSolid("bg/blue.bmp", kW, kH, 0xFF000000u | kBlue);
    WriteSolid("bg/green.bmp", kW, kH, 0xFF000000u | kGreen);
    WriteSolid("cg/chara.bmp", 400, 300, 0xFF000000u | kRed);
    WriteSolid("sys/win.bmp", 1080, 180, 0xFF000000u | kGrey);
    WriteSolid("sys/plate.bmp", 400, 200, 0xFF404040u);
    WriteSolid("sys/choice.bmp", 200, 120, 0xFFFFFF00u);  // 3 rows of 40
    // The rule: dark at the left, so the left side changes first.
    std::vector<std::uint32_t> rule;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t v = static_cast<std::uint32_t>(x * 255 / (kW - 1));
        rule.push_back(0xFF000000u | v << 16 | v << 8 | v);
      }
    WritePicture("rule/rule.bmp", kW, kH, rule);
    const auto tone = vesk_test::Tone16(1, 22050, 22050, 440.0, 0.5);
    folder_.WriteBytes("bgm/music.ogg", vesk_test::OggVorbisBytes(1, 22050, tone));
    folder_.WriteBytes("se/effect.ogg", vesk_test::OggVorbisBytes(1, 22050, tone));
    folder_.WriteBytes("voice/v001.ogg", vesk_test::OggVorbisBytes(1, 22050, tone));
    folder_.Write("cfg/init.ini",
                  "MsgWinFilename sys\\win.bmp\nMsgWinPosX 100\nMsgWinPosY 520\n"
                  "MsgStringPosX 140\nMsgStringPosY 580\nMsgNamePosX 140\nMsgNamePosY 530\n"
                  "MsgFontSize 32\nMsgMaxCharNum 60\nMsgMaxLineNum 3\nMsgColorR 255\nMsgColorG 255\nMsgColorB 255\n"
                  "SelectPlateFilename sys\\plate.bmp\nSelectPlatePosX 440\nSelectPlatePosY 100\n"
                  "SelectButton1PosX 540\nSelectButton1PosY 120\nSelectButton2PosX 540\nSelectButton2PosY 200\n");
    CAppInitializer::SetProcessCommandLine("game.exe");
    init_ = std::make_unique<CAppInitializer>(nullptr, nullptr, "", 1);

    std::vector<TALK_COMMAND> commands;
    std::string error;
    ASSERT_TRUE(CompileTalkScript(kScript, &commands, &error)) << error;
    folder_.WriteBytes("scr/play.scr", WriteTalkScript(commands));
    manager_ = std::make_unique<CTalkManager>(&config_, &pool_, nullptr, nullptr, false);
  }
  void TearDown() override {
    manager_.reset();
    init_.reset();
    CDirectSoundManager::Release(Hwnd());
    GameBaseDeviceTest::TearDown();
  }

  // One frame of the owning scene.
  void Frame(bool decide = false, int x = -1, int y = -1) {
    M().InputMouse(decide, false, x, y);
    M().Update();
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
    ASSERT_TRUE(Device()->BeginScene());
    M().Draw();
    ASSERT_TRUE(Device()->EndScene());
    ASSERT_TRUE(Device()->Present());
    clock_.Advance(16);
    pump_.Pump(735);
    ++frame_;
  }
  // Frames until the condition holds (at most limit); false when it never did.
  template <class F>
  bool RunUntil(F done, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  CTalkManager& M() { return *manager_; }
  CTalkMessageManager& Msgs() { return *M().GetMessageManager(); }
  const TALK_COMMAND* Current() { return M().GetCommandControl()->GetCurrent(); }
  int CurrentCode() { return Current() != nullptr ? Current()->code : -1; }
  // The first column of row y from x0 on whose pixel is near the colour; -1 when none.
  int FirstColumn(int y, std::uint32_t colour, int x0 = 0) {
    for (int x = x0; x < kW; ++x)
      if (Near(BackPixel(x, y), colour)) return x;
    return -1;
  }

  platform::ManualClockScope clock_;
  platform::dsound::AudioManualPumpScope pump_;
  CConfigData config_;
  CTexturePool pool_;
  std::unique_ptr<CAppInitializer> init_;
  std::unique_ptr<CTalkManager> manager_;
  int frame_ = 0;
};

// A lost device reset under a waiting message, with the owning scene's
// restore: the pictures, the window and the typed text all show again.
TEST_F(TalkPlayTest, AWaitingMessageComesBackAfterADeviceReset) {
  ASSERT_TRUE(M().PlayScript(kScriptName));
  ASSERT_TRUE(RunUntil([&] { return Msgs().IsTextBusy() && !Msgs().IsTextShowing() && !Msgs().IsWindowMoving(); }));
  auto ink = [&] {  // the typed text: light pixels on the grey window
    int n = 0;
    for (int y = 580; y < 620; ++y)
      for (int x = 140; x < 400; ++x)
        if ((BackPixel(x, y) & 0xFF) > 0xC0) ++n;
    return n;
  };
  auto shows = [&] {
    EXPECT_TRUE(Near(BackPixel(50, 50), kBlue)) << std::hex << BackPixel(50, 50);
    EXPECT_TRUE(Near(BackPixel(300, 200), kRed)) << std::hex << BackPixel(300, 200);
    EXPECT_TRUE(Near(BackPixel(110, 530), kGrey)) << std::hex << BackPixel(110, 530);
  };
  Frame();
  shows();
  const int before = ink();
  EXPECT_GT(before, 30);

  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(d3d_test::DeviceTest::frame_->RestoreDevice());
  M().Restore();
  Frame();
  shows();
  EXPECT_EQ(ink(), before);
}

// A waiting message put back from its record (a load, a replay's return, a
// size change) saves the same bytes again, after a reset as a new game makes.
// Only where the playing channels are differs: they go on with the time.
TEST_F(TalkPlayTest, ARestoredSceneSavesAsItWasSaved) {
  const auto bytes = [](const TalkManagerData& data) {
    TalkManagerData copy;
    copy.Copy(data);
    for (auto& sound : copy.m_SoundData.m_Sound) sound.m_Position = 0.0;
    VeskGameSDK4th::Base::File::CArchive archive(true);
    copy.Serialize(archive);
    return archive.GetBuffer();
  };
  M().Reset();
  ASSERT_TRUE(M().PlayScript(kScriptName));
  ASSERT_TRUE(RunUntil([&] { return Msgs().IsTextBusy() && !Msgs().IsTextShowing() && !Msgs().IsWindowMoving(); }));
  Frame();
  TalkManagerData saved;
  M().GetTalkManagerData(&saved);
  ASSERT_EQ(saved.m_CgData.m_GraphicsData.size(), 3u);  // the backdrop, the background and the picture
  M().SetTalkManagerData(saved);
  Frame();  // the window and the text come back on the next frame
  TalkManagerData again;
  M().GetTalkManagerData(&again);
  const std::vector<std::uint8_t> before = bytes(saved), after = bytes(again);
  std::size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  EXPECT_TRUE(before == after) << "first difference at byte " << at << " of " << before.size();
  EXPECT_TRUE(M().IsSoundPlaying(0, 0));
}

TEST_F(TalkPlayTest, AScriptPlaysToItsEnd) {
  vesk_test::TraceCapture trace;
  ASSERT_TRUE(M().PlayScript(kScriptName));

  // The background and the picture: alignment 2 of a 400-pixel picture puts
  // it at x = -272 + 440, y = 100.
  ASSERT_TRUE(RunUntil([&] { return CurrentCode() == 30; }));  // past the cut
  Frame();
  EXPECT_TRUE(Near(BackPixel(50, 50), kBlue)) << std::hex << BackPixel(50, 50);
  EXPECT_EQ(FirstColumn(200, kRed), 168);
  EXPECT_TRUE(Near(BackPixel(167, 200), kBlue));
  EXPECT_TRUE(Near(BackPixel(567, 399), kRed));
  EXPECT_TRUE(Near(BackPixel(568, 200), kBlue));
  EXPECT_TRUE(Near(BackPixel(300, 400), kBlue));

  // Music, the effect and the message with its voice.
  ASSERT_TRUE(RunUntil([&] { return Msgs().IsTextBusy() && !Msgs().IsTextShowing() && !Msgs().IsWindowMoving(); }));
  Frame();
  EXPECT_TRUE(M().IsSoundPlaying(0, 0));
  EXPECT_TRUE(M().IsSoundPlaying(1, 0));
  EXPECT_TRUE(Msgs().GetMsgTask()->GetVoice().IsPlay());
  EXPECT_EQ(Msgs().GetMsgTask()->GetMessage().m_Voice, "voice\\v001.ogg");
  EXPECT_TRUE(Near(BackPixel(110, 530), kGrey)) << std::hex << BackPixel(110, 530);
  int ink = 0;  // the typed text: light pixels on the grey window
  for (int y = 580; y < 620; ++y)
    for (int x = 140; x < 400; ++x)
      if ((BackPixel(x, y) & 0xFF) > 0xC0) ++ink;
  EXPECT_GT(ink, 30);

  // The message waits for a decide.
  const TALK_COMMAND* atMessage = Current();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Current(), atMessage);
  Frame(true);
  ASSERT_TRUE(RunUntil([&] { return CurrentCode() == 50; }));  // the wait holds before the flash
  EXPECT_TRUE(M().IsWait());

  // The flash: its colour while it holds.
  bool yellow = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        yellow = yellow || Near(BackPixel(50, 50), 0xFFFF00u, 24);
        return CurrentCode() == 54;  // until the shake's wait is over
      },
      300));
  EXPECT_TRUE(yellow);

  // The shake moves the picture by its offset.
  // (It was begun before the wait that just ended; it stops at its cycle end.)
  bool shaken = false;
  for (int i = 0; i < 20 && !shaken; ++i) {
    const POINT offset = M().GetCgImageManager()->GetShakeOffset();
    if (offset.x != 0 && offset.y == 0 && std::abs(offset.x) < 100) {
      EXPECT_EQ(FirstColumn(200, kRed, 1), 168 + offset.x);
      shaken = true;
    }
    if (!shaken) Frame();
  }
  EXPECT_TRUE(shaken);

  // The rule fade part-way: the dark left of the rule shows the new picture first.
  ASSERT_TRUE(RunUntil([&] { return M().GetCgImageManager()->IsInTransition(); }));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_TRUE(Near(BackPixel(20, 50), kGreen, 40)) << std::hex << BackPixel(20, 50);
  EXPECT_TRUE(Near(BackPixel(1260, 50), kBlue, 40)) << std::hex << BackPixel(1260, 50);
  ASSERT_TRUE(RunUntil([&] { return !M().GetCgImageManager()->IsInTransition(); }));
  Frame();
  EXPECT_TRUE(Near(BackPixel(1260, 50), kGreen));

  // The choices over their veil; a click on one checks it and does not advance.
  ASSERT_TRUE(RunUntil([&] { return Msgs().IsTextBusy() && !Msgs().IsTextShowing(); }));
  CTalkSelectionManager& choices = *M().GetSelectionManager();
  choices.SetChoices(2, {"sys\\choice.bmp", "sys\\choice.bmp"});
  choices.Open();
  Frame();
  EXPECT_TRUE(Near(BackPixel(20, 50), 0x005F00u)) << std::hex << BackPixel(20, 50);  // green under the veil
  EXPECT_TRUE(Near(BackPixel(450, 110), 0x404040u)) << std::hex << BackPixel(450, 110);
  EXPECT_TRUE(Near(BackPixel(560, 220), 0xFFFF00u)) << std::hex << BackPixel(560, 220);
  const TALK_COMMAND* atChoice = Current();
  Frame(false, 560, 220);
  Frame(true, 560, 220);
  EXPECT_TRUE(choices.GetButton(1).IsCheck());
  EXPECT_FALSE(choices.GetButton(0).IsCheck());
  EXPECT_FALSE(Msgs().IsTextErasing());
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Current(), atChoice);
  choices.Close();

  // Decide, then auto mode turns the next page by itself, and skip mode the last.
  Frame(true);
  ASSERT_TRUE(RunUntil([&] { return Current() != atChoice; }));
  const TALK_COMMAND* atAuto = Current();
  M().SetAutoMode(true);
  ASSERT_TRUE(RunUntil([&] { return Current() != atAuto; }, 200));
  M().SetAutoMode(false);
  M().SetSkipMode(true);
  ASSERT_TRUE(RunUntil([&] { return M().IsScriptEnd(); }, 100));

  // The end: -2, the last id and -2 are marked read.
  const std::int32_t last = M().GetCommandControl()->GetCommands().back()->id;
  EXPECT_EQ(M().GetTalkData().m_CurrentId, static_cast<std::uint32_t>(last));
  EXPECT_TRUE(config_.m_ReadChecker.IsRead(static_cast<std::uint32_t>(-2), kScriptName));
  EXPECT_TRUE(config_.m_ReadChecker.IsRead(static_cast<std::uint32_t>(last), kScriptName));
  // No file was missing on the way.
  for (const std::string& line : trace.Lines()) {
    EXPECT_EQ(line.find("失敗"), std::string::npos) << line;
    EXPECT_EQ(line.find("NotFind"), std::string::npos) << line;
  }
}

// What a script asks for and cannot have is traced with the script and the
// command (counted as `talkc --dump` lists them, after the start marker the
// compiler adds): a missing picture and missing sounds (music once, though
// asked twice), and a message longer than the window holds.
TEST_F(TalkPlayTest, WhatAScriptCannotHaveIsTracedWithItsPlace) {
  const std::string source =
      "LoadBg s0=\"bg\\\\nothing.bmp\"\n"
      "PlayBGM i0=0 s0=\"bgm\\\\gone.ogg\" i1=100 i2=0 i3=0\n"
      "PlaySE i0=0 s0=\"se\\\\gone.ogg\" i1=100 i2=0 i3=0 i4=1\n"
      "PlayBGM i0=0 s0=\"bgm\\\\gone.ogg\" i1=100 i2=0 i3=0\n"
      "ShowMsg s0=\"Guide\" s1=\"" + std::string(180, 'a') + "the rest\"\n";
  std::vector<TALK_COMMAND> commands;
  std::string error;
  ASSERT_TRUE(CompileTalkScript(source, &commands, &error)) << error;
  folder_.WriteBytes("scr/mistakes.scr", WriteTalkScript(commands));

  vesk_test::TraceCapture trace;
  ASSERT_TRUE(M().PlayScript("scr\\mistakes.scr"));
  ASSERT_TRUE(RunUntil([&] { return Msgs().IsTextBusy(); }));
  auto with = [&](const std::string& a, const std::string& b) {
    std::vector<std::string> found;
    for (const std::string& line : trace.Lines())
      if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) found.push_back(line);
    return found;
  };
  EXPECT_EQ(with("画像ロード失敗:bg\\nothing.bmp", "(scr\\mistakes.scr, command 2: LoadBg)").size(), 1u);
  EXPECT_EQ(with("music \"bgm\\gone.ogg\" is missing", "(scr\\mistakes.scr, command 3: PlayBGM)").size(), 1u);
  EXPECT_EQ(with("bgm\\gone.ogg", "LoadSound").size(), 1u);
  EXPECT_EQ(with("sound effect \"se\\gone.ogg\" is missing", "(scr\\mistakes.scr, command 4: PlaySE)").size(), 1u);
  EXPECT_EQ(with("3 lines of 60 bytes; dropped from \"the rest...\"", "(scr\\mistakes.scr, command 6: ShowMsg)").size(),
            1u);
}

}  // namespace
