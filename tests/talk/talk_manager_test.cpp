// The talk manager on the software device with SDL's dummy drivers and the
// audio pump: waits and auto waits, text speed, skip and cancel, hiding the
// window, the choices' place in the input, the slash wait, the multi-voice
// sequence, the end of a script and a saved scene.
#include "talk/talk_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "gamebase/gamebase_test_support.h"
#include "platform/dsound/dsound_hooks.h"
#include "sound/direct_sound.h"
#include "sound/sound_ex.h"
#include "support/test_keys.h"
#include "support/trace_capture.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/cg/talk_cg_image_zangeki.h"
#include "talk/config_slots.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_script_compiler.h"
#include "talk/talk_selection_manager.h"
#include "talk_device_test.h"
#include "writers/audio_writer.h"
#include "writers/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;
using VeskGameSDK4th::Base::CSoundEx;

using vesk_test::TestKeys;

class TestMouse : public VeskGameSDK4th::Base::CMouse {
 public:
  int GetWheel() override { return wheel; }
  int wheel = 0;
};

MSG_INFO Msg(const std::string& text, const std::string& voice = "") {
  MSG_INFO m;
  m.m_Name = "n";
  m.m_Text = text;
  m.m_Voice = voice;
  m.m_VoiceVolume = 100;
  return m;
}

class TalkManagerTest : public talk_test::TalkDeviceTest {
 protected:
  void SetUp() override {
    TalkDeviceTest::SetUp();
    config_.m_Fps = 60;
    config_.m_Config[kConfigEffects] = 1;
    config_.m_Config[kConfigWaits] = 1;
    config_.m_Config[kConfigTextSpeed] = 50;
    config_.m_Config[kConfigSkipReadOnly] = 0;  // skip everything
    config_.m_Config[kConfigVoiceVolume] = 100;
    config_.m_Config[kConfigRightClick] = 0;  // the right button hides the window
    config_.m_Config[kConfigWaitSpeed] = 100;
    config_.m_Config[kConfigVoiceTypeVolume] = 100;
    WriteSolid("win.bmp", 100, 40, 0xFF808080u);
    WriteSolid("plate.bmp", 64, 64, 0xFF404040u);
    WriteSolid("sel_a.bmp", 20, 30, 0xFFFF0000u);  // 3 rows of 10
    folder_.WriteBytes("voice/v.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 4410))));
    folder_.Write("cfg/init.ini",
                  "MsgWinFilename win.bmp\nMsgFontSize 16\nMsgMaxCharNum 40\nMsgMaxLineNum 3\n"
                  "SelectPlateFilename plate.bmp\nSelectPlatePosX 0\nSelectPlatePosY 0\n"
                  "SelectButton1PosX 5\nSelectButton1PosY 5\nSelectButton2PosX 5\nSelectButton2PosY 25\n"
                  "MsgButtonDeclFilename btn.txt\n");
    // Window buttons far from every pointer the tests use.
    WriteSolid("btn.bmp", 40, 10, 0xFF0000FFu);
    std::string decl;
    for (const char* name : {"Skip", "Auto", "BackText", "NextText", "Voice"})
      decl += std::string("#inner ") + name + "\nbtn.bmp\n0\n1200 700\n2 1\n0 0\n1 0\n0 0\n1 0\n0 0\n##\n";
    folder_.Write("btn.txt", decl);
    MakeInitializer();
    for (int key = 1; key <= 4; ++key) virtualKey_.Add(static_cast<BYTE>(key), &keys_, key);
  }
  void TearDown() override {
    manager_.reset();
    TalkDeviceTest::TearDown();
  }

  CTalkManager& M() {
    if (!manager_) {
      manager_ = std::make_unique<CTalkManager>(&config_, &pool_, &virtualKey_, &mouse_, false);
      manager_->GetCgImageManager()->HoldLoaderForTest(true);
    }
    return *manager_;
  }
  CTalkMessageManager& Msgs() { return *M().GetMessageManager(); }

  // Compiles the text into the game folder and plays it.
  void Play(const std::string& source, const std::string& name = "scr\\t.scr") {
    std::vector<TALK_COMMAND> commands;
    std::string error;
    ASSERT_TRUE(CompileTalkScript(source, &commands, &error)) << error;
    std::string path = name;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    folder_.WriteBytes(path, WriteTalkScript(commands));
    ASSERT_TRUE(M().PlayScript(name));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) M().Update();
  }
  // A message as the show-message command puts it up, typed to its end.
  void Say(const std::string& text, const std::string& voice = "") {
    Msgs().SetMessage(Msg(text, voice));
    M()._ShowMsgWindowForMessage();
    for (int i = 0; i < 200 && (Msgs().IsTextShowing() || Msgs().IsWindowMoving()); ++i) M().Update();
    ASSERT_TRUE(Msgs().IsTextBusy());
    ASSERT_FALSE(Msgs().IsTextShowing());
  }
  // No input this frame, as a scene passes it.
  bool Idle() { return M().InputMouse(false, false, -1, -1); }

  CTexturePool pool_;
  TestKeys keys_;
  TestMouse mouse_;
  VeskGameSDK4th::Base::CVirtualKey virtualKey_;
  std::unique_ptr<CTalkManager> manager_;
};

TEST_F(TalkManagerTest, AutoWaitFollowsAutoSpeedAndTextLength) {
  struct Case {
    int speed;
    std::size_t bytes;
    int wait;
  };
  for (const Case& c : {Case{50, 32, 125}, Case{100, 32, 0}, Case{0, 16, 125}, Case{99, 0, 25}, Case{50, 7, 46}}) {
    SCOPED_TRACE(c.speed);
    config_.m_Config[kConfigAutoSpeed] = c.speed;
    M().SetAutoWait(std::string(c.bytes, 'a'));
    EXPECT_EQ(M().GetAutoWait(), c.wait);
  }
}

TEST_F(TalkManagerTest, WaitsHoldTheScriptForScaledFrames) {
  struct Case {
    const char* what;
    int waitSpeed;
    bool waitsOn;
    bool absolute;
    int frames;  // updates after the Wait until the next command has run
  };
  const Case cases[] = {
      {"1000 ms at 60 fps", 100, true, false, 62},  {"half speed", 50, true, false, 31},
      {"double speed", 200, true, false, 124},      {"absolute ignores the speed", 50, true, true, 62},
      {"waits off drop it", 100, false, false, 1},  {"waits off keep an absolute one", 100, false, true, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_.reset();
    config_.m_Config[kConfigWaitSpeed] = c.waitSpeed;
    config_.m_Config[kConfigWaits] = c.waitsOn ? 1 : 0;
    Play(std::string("Wait i0=1000 i1=") + (c.absolute ? "1" : "0") + "\nComment\n");
    Frames(1);  // runs the Wait
    ASSERT_FALSE(M().GetCommandControl()->IsAtEnd());
    int n = 0;
    while (n < 300 && !M().GetCommandControl()->IsAtEnd()) {
      M().Update();
      ++n;
    }
    EXPECT_EQ(n, c.frames);
  }
}

TEST_F(TalkManagerTest, WaitsEndOnTheirCutsOnly) {
  Play("Wait\nWait\n");
  Frames(1);
  M().SetWait(false, 1000, true, true, false);
  EXPECT_TRUE(M().IsWait());
  M().InputMouse(false, true, -1, -1);  // a cancel does not cut it
  Frames(3);
  EXPECT_TRUE(M().IsWait());
  EXPECT_TRUE(M().m_WindowShown);
  M().InputMouse(true, false, -1, -1);
  EXPECT_FALSE(M().IsWait());
  // Until input with no cut holds on.
  M().SetWait(false, 0, true, false, false);
  M().InputMouse(true, true, -1, -1);
  Frames(2);
  EXPECT_TRUE(M().IsWait());
}

TEST_F(TalkManagerTest, TextSpeedAddsTypingSteps) {
  auto framesToType = [&](int speed) {
    manager_.reset();
    config_.m_Config[kConfigTextSpeed] = speed;
    M();  // applies the speed
    Msgs().SetMessage(Msg("abcdefghijklmnopqrstuvwxyz0123456789"));
    M()._ShowMsgWindowForMessage();
    int n = 0;
    while (n < 500 && (Msgs().IsWindowMoving() || !Msgs().GetMsgTask()->GetTextTexture().IsMoving())) {
      M().Update();
      ++n;
    }
    int typed = 0;
    while (typed < 500 && Msgs().IsTextShowing()) {
      M().Update();
      ++typed;
    }
    return typed;
  };
  const int at50 = framesToType(50);
  const int at55 = framesToType(55);
  const int at60 = framesToType(60);
  const int at100 = framesToType(100);
  EXPECT_LT(at55, at50);
  EXPECT_LT(at60, at55);
  EXPECT_GE(at100, at50);  // no extra steps: the command shows it all instead
  EXPECT_EQ(Msgs().GetData().m_ShowWait, 1);
  EXPECT_EQ(Msgs().GetData().m_ShowMotionFrames, 25);
  config_.m_Config[kConfigTextSpeed] = 20;
  config_.NotifyUpdateConfig();
  EXPECT_EQ(Msgs().GetData().m_ShowWait, 7);
  EXPECT_EQ(Msgs().GetData().m_ShowMotionFrames, 10);
}

TEST_F(TalkManagerTest, AFlashWithoutFadeOutStartsHoldingAtEveryWaitSpeed) {
  struct Case {
    int waitSpeed;
    int fadeOut;
    int phase;  // 1 fading out, 2 holding
  };
  for (const Case& c : {Case{50, -1, 2}, Case{200, -1, 2}, Case{100, -1, 2}, Case{50, 10, 1}}) {
    SCOPED_TRACE(c.waitSpeed);
    config_.m_Config[kConfigWaitSpeed] = c.waitSpeed;
    ASSERT_TRUE(M().BeginCgFlush(40, c.fadeOut, 20, -1));
    EXPECT_EQ(M().GetCgImageManager()->GetTaskControl().GetFadePhase(), c.phase);
    M().GetCgImageManager()->EndTransition();
  }
}

TEST_F(TalkManagerTest, DecideTypesThenErasesAndTheScriptGoesOn) {
  Play("Wait\nWait\nWait\n");
  Frames(1);
  const std::uint32_t id = M().GetTalkData().m_CurrentId;
  Msgs().SetMessage(Msg("a long line of text to type"));
  M()._ShowMsgWindowForMessage();
  Frames(20);
  ASSERT_TRUE(Msgs().IsTextShowing());
  EXPECT_TRUE(M().InputMouse(true, false, -1, -1));
  Frames(1);
  EXPECT_FALSE(Msgs().IsTextShowing());  // all shown at once
  Frames(5);
  EXPECT_EQ(M().GetTalkData().m_CurrentId, id);  // a message holds the script
  EXPECT_TRUE(M().InputMouse(true, false, -1, -1));
  EXPECT_TRUE(Msgs().IsTextErasing());
  for (int i = 0; i < 100 && Msgs().IsTextBusy(); ++i) M().Update();
  M().Update();
  EXPECT_NE(M().GetTalkData().m_CurrentId, id);
  // No input at all counts as used; a blocked pointer is still a pointer.
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(M().InputMouse(false, false, -9999, -9999));
}

TEST_F(TalkManagerTest, AutoModeAdvancesAfterItsWait) {
  config_.m_Config[kConfigAutoSpeed] = 100;  // no wait
  Say("auto");
  M().SetAutoMode(true);
  M().SetAutoWait("auto");
  EXPECT_TRUE(M().InputMouse(false, false, -1, -1));
  EXPECT_TRUE(Msgs().IsTextErasing());

  config_.m_Config[kConfigAutoSpeed] = 99;
  Frames(30);
  Say("again");
  M().SetAutoWait("again");  // 25 frames: the 25th input turns the page
  for (int i = 0; i < 24; ++i) {
    Idle();
    ASSERT_FALSE(Msgs().IsTextErasing()) << i;
  }
  Idle();
  EXPECT_TRUE(Msgs().IsTextErasing());
}

TEST_F(TalkManagerTest, AutoModeWaitsForAnAudibleVoice) {
  config_.m_Config[kConfigAutoSpeed] = 100;
  M().SetAutoMode(true);
  Say("voiced", "voice\\v.wav");
  ASSERT_TRUE(Msgs().IsVoiceBusy());
  Idle();
  EXPECT_FALSE(Msgs().IsTextErasing());
  // Voice type 0 at volume 0 cannot be heard: the page turns.
  config_.m_Config[kConfigVoiceTypeVolume] = 0;
  Idle();
  EXPECT_TRUE(Msgs().IsTextErasing());
}

TEST_F(TalkManagerTest, SkippingReadLinesStopsAtTheFirstUnreadOne) {
  config_.m_Config[kConfigSkipReadOnly] = 1;
  Play("Wait\nWait\nWait\nWait\nWait\n");
  const auto& commands = M().GetCommandControl()->GetCommands();
  std::vector<std::int32_t> ids;
  for (const auto& c : commands) ids.push_back(c->id);
  // The first three lines were read before.
  for (int i = 0; i < 3; ++i) config_.m_ReadChecker.Mark("scr\\t.scr", static_cast<std::uint32_t>(ids[i]));
  M().SetSkipMode(true);
  // The compiled script starts with its own first command.
  ASSERT_EQ(ids.size(), 6u);
  const bool expected[] = {true, true, false, false, false, false};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    M().GetCommandControl()->SetPosition(ids[i]);
    EXPECT_EQ(M().IsSkip(), expected[i]);
  }
  // Skip mode itself stays on; read lines skip again later.
  EXPECT_TRUE(M().IsSkipMode());
  M().GetCommandControl()->SetPosition(ids[0]);
  EXPECT_TRUE(M().IsSkip());
  M().m_InputHold = true;
  EXPECT_FALSE(M().IsSkip());
}

TEST_F(TalkManagerTest, SkipKeysAndSkipModeAdvanceMessages) {
  Say("skipped");
  keys_.push[4] = true;  // Ctrl
  EXPECT_TRUE(M().IsSkip());
  Idle();
  EXPECT_TRUE(Msgs().IsTextErasing());
  keys_.push[4] = false;
  // The right button skips only with its setting, and not while the log keys are held.
  config_.m_Config[kConfigRightClick] = 2;
  keys_.push[1] = true;
  EXPECT_TRUE(M().IsSkip());
  M().m_LogKeyHold = true;
  EXPECT_FALSE(M().IsSkip());
  keys_.push[1] = false;
}

TEST_F(TalkManagerTest, ACancelWhileSkippingOrInAutoOnlyEndsTheMode) {
  for (bool autoMode : {false, true}) {
    SCOPED_TRACE(autoMode);
    manager_.reset();
    config_.m_Config[kConfigAutoSpeed] = 0;  // long auto wait
    Say("stay");
    if (autoMode)
      M().SetAutoMode(true);
    else
      M().SetSkipMode(true);
    M().InputMouse(false, true, -1, -1);
    EXPECT_FALSE(M().IsSkipMode());
    EXPECT_FALSE(M().IsAutoMode());
    EXPECT_TRUE(M().m_WindowShown);  // not hidden by the same cancel
    EXPECT_TRUE(Msgs().IsTextBusy());
    EXPECT_FALSE(Msgs().IsTextErasing());
  }
}

TEST_F(TalkManagerTest, AHiddenWindowIsShownByTheNextInput) {
  Play("Wait\nWait\nWait\n");
  Frames(1);
  Say("hide me");
  const std::uint32_t id = M().GetTalkData().m_CurrentId;
  M().InputMouse(false, true, -1, -1);  // config[11] = 0: cancel hides
  EXPECT_FALSE(M().m_WindowShown);
  M().Update();
  EXPECT_EQ(M().GetTalkData().m_CurrentId, id);
  // The decide only shows the window again.
  M().InputMouse(true, false, -1, -1);
  EXPECT_TRUE(M().m_WindowShown);
  EXPECT_FALSE(Msgs().IsTextErasing());
  // Hidden, the window is not drawn but the backdrop is.
  M().CheckHideFlag();
  EXPECT_FALSE(M().m_WindowShown);
  M().InputMouse(false, true, -1, -1);
  EXPECT_TRUE(M().m_WindowShown);
  EXPECT_TRUE(Msgs().IsTextBusy());
}

TEST_F(TalkManagerTest, ChoicesTakeTheClickBeforeTheMessage) {
  config_.m_Config[kConfigTextSpeed] = 50;
  Say("choose");
  CTalkSelectionManager& sel = *M().GetSelectionManager();
  sel.SetChoices(2, {"sel_a.bmp", "sel_a.bmp"});
  sel.Open();
  M().Update();
  // Drawn over the veil unless the scene hides the talk display for the
  // frame or the player has hidden the window.
  auto drawn = [&] {
    EXPECT_TRUE(Device()->ClearTarget(0xFF000000));
    InScene([&] { M().Draw(); });
    return BackPixel(40, 44);
  };
  EXPECT_EQ(drawn(), 0x404040u);
  M().m_TalkHide = true;
  EXPECT_EQ(drawn(), 0u);
  EXPECT_EQ(drawn(), 0x404040u);  // for one frame only
  EXPECT_TRUE(M().InputMouse(false, false, 10, 30));  // the pointer over the second button
  EXPECT_TRUE(M().InputMouse(true, false, 10, 30));
  EXPECT_TRUE(sel.GetButton(1).IsCheck());
  EXPECT_FALSE(sel.GetButton(0).IsCheck());
  EXPECT_FALSE(Msgs().IsTextErasing());
  // A click beside the buttons still advances.
  EXPECT_TRUE(M().InputMouse(true, false, -1, -1));
  EXPECT_TRUE(Msgs().IsTextErasing());

  // The open choices live in the saved scene and come back.
  TalkManagerData saved;
  M().GetTalkManagerData(&saved);
  EXPECT_TRUE(saved.m_SelectionData.m_Active);
  EXPECT_EQ(saved.m_SelectionData.m_Count, 2);
  M().Reset();
  EXPECT_EQ(sel.GetState(), CTalkSelectionManager::kStateIdle);
  M().SetTalkManagerData(saved);
  EXPECT_EQ(sel.GetState(), CTalkSelectionManager::kStateShown);
  EXPECT_EQ(sel.GetCount(), 2);

  // With the window hidden by the player the choices take no click, and a
  // click over one does not bring the window back.
  M().Update();
  M().CheckHideFlag();
  ASSERT_FALSE(M().m_WindowShown);
  M().InputMouse(true, false, 10, 10);
  EXPECT_FALSE(sel.GetButton(0).IsCheck());
  EXPECT_FALSE(M().m_WindowShown);
  M().InputMouse(true, false, -1, -1);
  EXPECT_TRUE(M().m_WindowShown);
}

TEST_F(TalkManagerTest, MessageWindowButtonsFollowTheState) {
  using B = CTalkMessageManager;
  Say("plain");
  M().SetSkipMode(true);
  M().UpdateMsgWinButtons();
  EXPECT_TRUE(M().IsCheckMsgWinButton(B::kSkip));
  EXPECT_FALSE(M().IsCheckMsgWinButton(B::kAuto));
  EXPECT_TRUE(M().IsDisableMsgWinButton(B::kBackText));  // nothing in the log
  EXPECT_TRUE(M().IsDisableMsgWinButton(B::kNextText));  // the log is closed
  EXPECT_TRUE(M().IsDisableMsgWinButton(B::kVoice));     // no voice

  M().SetSkipMode(false);
  M().SetAutoMode(true);
  Msgs().GetLogTask()->PushLog(Msg("older", "voice\\v.wav"));
  Msgs().GetLogTask()->PushLog(Msg("old", "voice\\v.wav"));
  M().MessageLogNext();  // opens the log at its newest entry
  M().UpdateMsgWinButtons();
  EXPECT_FALSE(M().IsCheckMsgWinButton(B::kSkip));
  EXPECT_TRUE(M().IsCheckMsgWinButton(B::kAuto));
  EXPECT_FALSE(M().IsDisableMsgWinButton(B::kBackText));
  EXPECT_FALSE(M().IsDisableMsgWinButton(B::kNextText));
  EXPECT_FALSE(M().IsDisableMsgWinButton(B::kVoice));
  M().MessageLogNext();  // the oldest: nothing further back
  M().UpdateMsgWinButtons();
  EXPECT_TRUE(M().IsDisableMsgWinButton(B::kBackText));

  // A function the window has no button for answers false and ignores setters.
  M().SetCheckMsgWinButton(B::kSave);
  M().SetDisableMsgWinButton(B::kSave);
  EXPECT_FALSE(M().IsCheckMsgWinButton(B::kSave));
  EXPECT_FALSE(M().IsDisableMsgWinButton(B::kSave));
  EXPECT_FALSE(M().IsCheckMsgWinButton(-1));
  EXPECT_FALSE(M().IsCheckMsgWinButton(1000));
}

TEST_F(TalkManagerTest, TheSlashWaitEndsWithItsSequence) {
  struct Case {
    const char* what;
    bool deleteLayer;
  };
  for (const Case& c : {Case{"finished", false}, Case{"deleted", true}}) {
    SCOPED_TRACE(c.what);
    manager_.reset();
    CTalkCgImageManager& cg = *M().GetCgImageManager();
    ASSERT_TRUE(cg.LoadZangeki(1, 0, 0));
    cg.BeginTransition(0, 0);
    M().Update();
    auto* layer = dynamic_cast<CTalkCgImageZangeki*>(cg.GetLayer(CTalkCgImageManager::kZangekiLayer));
    ASSERT_NE(layer, nullptr);
    M().GetTalkData().m_SlashWait = true;
    EXPECT_TRUE(M().IsWait());
    if (c.deleteLayer) {
      M().DeleteCg(CTalkCgImageManager::kZangekiLayer, true);
    } else {
      int n = 0;
      while (n < 50 && !layer->GetZangeki()->IsFinished()) {
        EXPECT_TRUE(M().IsWait());
        M().Update();
        ++n;
      }
      EXPECT_GT(n, 1);
    }
    EXPECT_FALSE(M().IsWait());
    EXPECT_FALSE(M().GetTalkData().m_SlashWait);
    // Later waits hold the script again.
    M().SetWait(false, 0, true, true, true);
    EXPECT_TRUE(M().IsWait());
  }
  // A slash layer is not built from a saved scene.
  EXPECT_FALSE(GetCgCreatorEntry(CTalkCgImageManager::kTypeZangeki).restore);
  CTalkCgImageZangeki layer;
  EXPECT_FALSE(layer.Create(5, 0, 0));
  EXPECT_EQ(layer.GetZangeki(), nullptr);
}

TEST_F(TalkManagerTest, MultiVoiceListsSkipEmptyLinesAndBareNames) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  std::string many;
  for (int i = 0; i < 25; ++i) many += "v" + std::to_string(i) + "\n";
  const Case cases[] = {
      {"forms", "a001\r\n\r\nvoice\\.ogg\nvoice\\a002\na003.ogg\nvoice\\a004.ogg",
       {"voice\\a001.ogg", "voice\\a002.ogg", "voice\\a003.ogg", "voice\\a004.ogg"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CTalkManager::ParseMultiVoiceList(c.text), c.names);
  }
  const auto capped = CTalkManager::ParseMultiVoiceList(many);
  ASSERT_EQ(capped.size(), 20u);
  EXPECT_EQ(capped.back(), "voice\\v19.ogg");
}

TEST_F(TalkManagerTest, MultiVoicePlaysItsNamesInTurn) {
  folder_.WriteBytes("voice/w.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 4410))));
  config_.m_Config[kConfigVoiceVolume] = 80;
  config_.m_Config[kConfigVoiceTypeVolume] = 50;
  M().GetMultiVoiceList() = {"voice\\v.wav", "voice\\missing.wav", "voice\\w.wav"};
  M()._StartMultiVoice(100, 30);
  CSoundEx& sound = M().GetMultiVoiceSound();
  EXPECT_TRUE(M().IsMultiVoicePlaying());
  EXPECT_TRUE(sound.IsPlay());
  EXPECT_EQ(sound.GetVolumeLevel(), 400);  // 100 x 80 / 100 x 50 / 100 x 10
  EXPECT_EQ(sound.GetPanLevel(), 30);
  int frames = 0;
  // Pump the first file through; the missing one is passed over.
  while (frames < 100 && M().GetMultiVoiceIndex() != 2) {
    pump_.Pump(2205);
    M().Update();
    ++frames;
  }
  EXPECT_EQ(M().GetMultiVoiceIndex(), 2);
  EXPECT_TRUE(sound.IsPlay());
  while (frames < 200 && M().IsMultiVoicePlaying()) {
    pump_.Pump(2205);
    M().Update();
    ++frames;
  }
  EXPECT_FALSE(M().IsMultiVoicePlaying());
  // A voice type beyond the settings is silent, not read past them.
  M().GetMultiVoiceList() = {"voice\\v.wav"};
  M()._StartMultiVoice(100, 0);
  M().StopMultiVoice();
  EXPECT_FALSE(M().IsMultiVoicePlaying());
  EXPECT_FALSE(sound.IsPlay());
}

TEST_F(TalkManagerTest, TheEndOfAScriptIsMarkedEveryFrame) {
  Play("Wait\nWait\n");
  const std::int32_t last = M().GetCommandControl()->GetCommands().back()->id;
  Frames(20);
  EXPECT_TRUE(M().IsScriptEnd());
  EXPECT_EQ(M().GetTalkData().m_CurrentId, static_cast<std::uint32_t>(last));
  EXPECT_TRUE(config_.m_ReadChecker.IsRead(static_cast<std::uint32_t>(-2), "scr\\t.scr"));
  EXPECT_TRUE(config_.m_ReadChecker.IsRead(static_cast<std::uint32_t>(last), "scr\\t.scr"));

  vesk_test::TraceCapture trace;
  EXPECT_FALSE(M().PlayScript("scr\\none.scr"));
  EXPECT_TRUE(trace.Contains("スクリプト再生失敗 : scr\\none.scr"));
}

TEST_F(TalkManagerTest, ASavedSceneComesBackWithItsModes) {
  Play("Wait\nWait\nWait\nWait\n");
  Frames(2);
  Say("saved line");
  M().SetSkipMode(true);
  M().SetAutoMode(true);
  Msgs().GetLogTask()->PushLog(Msg("older"));
  Msgs().GetDataRef().PushLog(Msg("older"));
  M().MessageLogNext();  // opens the log
  TalkManagerData saved;
  M().GetTalkManagerData(&saved);
  EXPECT_EQ(saved.m_Ints[TalkManagerData::kIntLogOpen], 1);
  EXPECT_EQ(saved.m_ScriptName, "scr\\t.scr");
  const std::uint32_t id = saved.m_CurrentId;

  M().Reset();
  EXPECT_TRUE(M().IsSkipMode());  // a reset keeps both modes
  EXPECT_TRUE(M().IsAutoMode());
  EXPECT_TRUE(M().GetScriptName().empty());
  M().SetSkipMode(false);
  M().SetAutoMode(false);
  M().SetTalkManagerData(saved);
  EXPECT_TRUE(M().IsSkipMode());
  EXPECT_TRUE(M().IsAutoMode());
  EXPECT_EQ(M().GetScriptName(), "scr\\t.scr");
  EXPECT_EQ(M().GetCommandControl()->GetCurrentId(), static_cast<std::int32_t>(id));
  EXPECT_TRUE(M().GetMessageManager()->GetLogTask()->IsOpen());
  // Restoring our own record works too.
  M().SetTalkManagerData(M().GetTalkData());
  EXPECT_EQ(M().GetScriptName(), "scr\\t.scr");
}

TEST_F(TalkManagerTest, LogKeysAndTheWheelBrowseTheLog) {
  Say("now");
  CTalkMsgLogTask& log = *Msgs().GetLogTask();
  log.PushLog(Msg("one"));
  log.PushLog(Msg("two"));
  mouse_.wheel = -1;  // up: open
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(log.IsOpen());
  EXPECT_EQ(log.GetCurrent(), 0);
  EXPECT_TRUE(Idle());  // further back
  EXPECT_EQ(log.GetCurrent(), 1);
  mouse_.wheel = 1;  // down: toward now, closing at the start
  Idle();
  EXPECT_EQ(log.GetCurrent(), 0);
  Idle();
  EXPECT_FALSE(log.IsOpen());
  mouse_.wheel = 0;
  // While the log is open a click only closes it.
  M().MessageLogNext();
  EXPECT_TRUE(M().InputMouse(true, false, -1, -1));
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(Msgs().IsTextErasing());
  // Held log keys keep it shut.
  M().m_LogKeyHold = true;
  keys_.trigger[2] = true;
  Idle();
  EXPECT_FALSE(log.IsOpen());
  keys_.trigger[2] = false;
}

}  // namespace
