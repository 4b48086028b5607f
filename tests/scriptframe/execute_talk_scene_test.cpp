// The frame's talk scene driven through posted mouse and key messages: the
// message window's sixteen roles with their sounds and calls, the right
// click, the title and exit questions, the exit fade, the return at the
// script's end and a replay scene on the second talk manager.
#include "scriptframe/execute_talk_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/keyboard.h"
#include "platform/win32/messages.h"
#include "scriptframe_test_support.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk/talk_msg_win_task.h"
#include "writers/audio_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;
using VeskGameSDK4th::GameBase::SceneRequest;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMsgWinTask;
using Role = VeskGameSDK4th::GameLibrary::CTalkMessageManager::ButtonId;

const char* const kRoleNames[16] = {"Save",   "Load",   "QuickSave", "QuickLoad", "BackSelection", "Auto",
                                    "Skip",   "HideWin", "Config",   "Title",     "Exit",          "BackText",
                                    "NextText", "Voice", "GotoSystem", "ReturnSystem"};

// Role r's button: a row of 40 x 20 buttons inside the window.
POINT RoleButton(int role) { return POINT{10 + role * 50 + 20, 510}; }

constexpr std::uint32_t kWindowColour = 0xFF808080u;

// The question box: a plate at (500, 250), yes at (520, 320), no at (680, 320).
std::string BoxLayout() {
  std::string s;
  for (const char* key : {"#msgbox_exit", "#msgbox_gototitle"}) {
    s += std::string(key) + "\nsys\\plate.bmp\n500 250\n1 1\n0 0\n";
    for (const char* at : {"520 320", "680 320"}) s += std::string("sys\\yn.bmp\n") + at + "\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
    s += "##\n";
  }
  return s;
}

// A queued scene request: its kind and scene, its transition and frames.
struct Queued {
  int kind = -1, scene = -1, transition = -1, frames = -1;
  bool operator==(const Queued&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Queued& q) {
  return os << "{" << q.kind << ", " << q.scene << ", " << q.transition << ", " << q.frames << "}";
}

constexpr WPARAM kEscape = 0x1B;

class FrameTalkSceneTest : public scriptframe_test::FrameTest {
 protected:
  FrameTalkSceneTest() {
    width_ = 1280;
    height_ = 720;
  }
  void SetUp() override {
    FrameTest::SetUp();
    WriteSolid("win.bmp", 1200, 200, kWindowColour);
    WriteSolid("btn.bmp", 80, 20, 0xFFFF0000u);
    WriteSolid("corner.bmp", 40, 40, 0xFF404040u);
    WriteSolid("sys/plate.bmp", 240, 120, 0xFF204060u);
    WriteSolid("sys/yn.bmp", 40, 100, 0xFFC0C0C0u);
    std::string decl;
    for (int role = 0; role < 16; ++role) {
      // Auto and Skip toggle, HideWin springs back, the rest stay down.
      const int behaviour = role == Role::kAuto || role == Role::kSkip ? 2 : role == Role::kHideWin ? 1 : 0;
      decl += std::string("#inner ") + kRoleNames[role] + "\nbtn.bmp\n" + std::to_string(behaviour) + "\n" +
              std::to_string(10 + role * 50) + " 500\n2 1\n0 0\n1 0\n1 0\n1 0\n0 0\n##\n";
    }
    folder_.Write("btn.txt", decl);
    folder_.Write("cfg/MessageBox.ini", BoxLayout());
    for (const char* sound : {"sys/004.ogg", "sys/001.ogg", "sys/002.ogg"})
      folder_.WriteBytes(sound, vesk_test::OggVorbisBytes(2, 44100, vesk_test::Pattern16(2, 4410)));
    WriteScript("scr\\t.txt", "ShowMsg s0=\"n\" s1=\"first\"\nShowMsg s0=\"n\" s1=\"second\"\n");
  }
  void TearDown() override {
    keyboard_.Destroy();
    mouse_.Destroy();
    FrameTest::TearDown();
  }

  // A frame with its first script scene and, over it, the talk scene on
  // the script, until its first message waits.
  void Start(bool replay = false, const std::string& script = "scr\\t.txt") {
    Prepare(replay);
    // Called from a scene, as a game calls it, so that its end has one to go
    // back to.
    folder_.Write("idle.nut", "function scene() { while (true) Suspend(); }\n");
    F().JumpScriptScene("idle.nut", "scene", 0, 0);
    Frame();
    ASSERT_TRUE(F().CallFastTalkScene(script, replay, 0, 0));
    int n = 0;
    while (!Waiting() && n++ < 300) Frame();
    ASSERT_TRUE(Waiting());
    scene_ = Find();
    ASSERT_NE(scene_, nullptr);
    Sounds();
  }
  // The frame with its devices, sounds and settings, and no scene yet.
  void Prepare(bool replay = false) {
    MakeFrame(
        "MsgWinFilename win.bmp\nMsgWinPosX 40\nMsgWinPosY 520\nMsgFontSize 16\nMsgMaxCharNum 40\n"
        "MsgMaxLineNum 3\nMsgStringPosX 60\nMsgStringPosY 540\nMsgButtonDeclFilename btn.txt\n"
        "MsgButtonPlayViewDeclFilename btn.txt\nMsgWinButtonPlateFilename corner.bmp\nMsgWinButtonPlatePosX 1240\n"
        "MsgWinButtonPlatePosY 0\nMsgWinButtonPlatePlayViewFilename corner.bmp\nMsgWinButtonPlatePlayViewPosX 1240\n"
        "MsgWinButtonPlatePlayViewPosY 0\n");
    ASSERT_TRUE(mouse_.Create());
    ASSERT_TRUE(keyboard_.Create());
    virtualKey_.Add(0, &mouse_, 1);
    virtualKey_.Add(0, &keyboard_, 0x20);
    virtualKey_.Add(1, &mouse_, 2);
    virtualKey_.Add(1, &keyboard_, 0x1B);
    ASSERT_TRUE(F().m_SystemSound1.Load("sys\\004.ogg"));
    ASSERT_TRUE(F().m_SystemSound2.Load("sys\\001.ogg"));
    ASSERT_TRUE(F().m_SystemSound3.Load("sys\\002.ogg"));
    Config(kConfigEffects) = 0;      // the window appears at once
    Config(kConfigTextSpeed) = 100;  // whole texts
    Config(kConfigConfirm) = 1;      // questions
    replay_ = replay;
  }
  CExecuteTalkScene* Find() {
    auto& tasks = Control().GetTaskControl();
    for (int i = 0; i < tasks.GetTaskCount(); ++i)
      if (auto* s = dynamic_cast<CExecuteTalkScene*>(tasks.GetTask(tasks.GetTaskIdAt(i)))) return s;
    return nullptr;
  }
  CTalkManager& Talk() { return *F().GetTalkManager(replay_); }
  CGameScript_MessageBoxTask& Box() { return *scene_->GetMessageBox(); }
  std::string Text() { return Talk().GetMessageManager()->GetMsgTask()->GetMessage().m_Text; }
  bool Waiting() {
    auto& messages = *Talk().GetMessageManager();
    return messages.IsTextBusy() && !messages.IsTextShowing() && !messages.IsTextErasing() &&
           messages.GetWinTask()->GetWindowState() == CTalkMsgWinTask::kShown;
  }
  int& Config(int slot) { return F().m_ConfigData.m_Config[static_cast<std::size_t>(slot)]; }

  // One pass: the window's messages read, the frame updated.
  void Frame() {
    Pump();
    mouse_.Update();
    keyboard_.Update();
    F().Update();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Post(UINT message, WPARAM w, int x, int y) { platform::PostInputMessage(Hwnd(), message, w, MAKELPARAM(x, y)); }
  // The pointer rests on the point for a frame (its hover sound is taken),
  // then a press of one frame and the release.
  void Click(int x, int y, bool right = false) {
    Post(WM_MOUSEMOVE, 0, x, y);
    Frame();
    Sounds();
    Post(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, x, y);
    Frame();
    Post(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, x, y);
  }
  void ClickRole(int role) { Click(RoleButton(role).x, RoleButton(role).y); }
  void ClickBox(int button) {
    const RECT r = Box().GetButton(button)->GetHitRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void Key(WPARAM key) {
    platform::PostInputMessage(Hwnd(), WM_KEYDOWN, key, 0);
    Frame();
    platform::PostInputMessage(Hwnd(), WM_KEYUP, key, 0);
  }
  // The box has slid into place.
  bool BoxShown() {
    for (int i = 0; i < 30 && Box().IsMove(); ++i) Frame();
    return Box().IsShow() && !Box().IsMove();
  }
  // Which system sounds play ("1", "2", "3", in that order); stops them.
  std::string Sounds() {
    std::string played;
    VeskGameSDK4th::Base::CSoundEx* sounds[] = {&F().m_SystemSound1, &F().m_SystemSound2, &F().m_SystemSound3};
    for (int i = 0; i < 3; ++i) {
      if (sounds[i]->IsPlay()) played += static_cast<char>('1' + i);
      sounds[i]->Stop();
    }
    return played;
  }
  // The queued request other than the transition, and the transition's
  // kind and frames; the queue is emptied.
  Queued TakeRequest() {
    Queued q;
    for (const SceneRequest& r : Control().GetRequestQueue()) {
      if (r.kind == SceneRequest::kBeginTransition) {
        q.transition = r.transitionType;
        q.frames = r.frames;
      } else {
        q.kind = r.kind;
        q.scene = r.sceneKinds.empty() ? -1 : r.sceneKinds.front();
      }
    }
    Control().ClearRequestQueue();
    Frame();
    return q;
  }
  // The back buffer after the frame is drawn (or its capture).
  std::uint32_t DrawnPixel(int x, int y, bool capture = false) {
    InScene([&] {
      if (capture) {
        F().DrawCapture();
      } else {
        F().Draw();
      }
    });
    return BackPixel(x, y);
  }

  VeskGameSDK4th::Base::CKeyboard keyboard_;
  CExecuteTalkScene* scene_ = nullptr;
  bool replay_ = false;
};

constexpr int kCall = SceneRequest::kCall, kJump = SceneRequest::kJump;

// Each role once, its sound and what it asks of the frame; Title and Exit
// with the questions turned off.
TEST_F(FrameTalkSceneTest, TheRolesPlayTheirSoundsAndCallTheirScreens) {
  Start();
  Config(kConfigConfirm) = 0;
  struct Case {
    int role;
    const char* sound;
    Queued request;
  };
  const Queued none;
  const Case cases[] = {
      {Role::kSave, "2", {kCall, FrameSceneKind::kSave, 1, 20}},
      {Role::kLoad, "2", {kCall, FrameSceneKind::kLoad, 1, 20}},
      {Role::kConfig, "2", {kCall, FrameSceneKind::kConfig, 1, 20}},
      {Role::kQuickSave, "", none},
      {Role::kQuickLoad, "", none},
      {Role::kBackSelection, "2", none},
      {Role::kVoice, "", none},
      {Role::kGotoSystem, "2", none},
      {Role::kReturnSystem, "2", none},
      {Role::kTitle, "2", {kJump, FrameSceneKind::kClearJumpTitle, 1, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kRoleNames[c.role]);
    ClickRole(c.role);
    EXPECT_EQ(Sounds(), c.sound);
    EXPECT_EQ(TakeRequest(), c.request);
    const int plateSet = Talk().GetMessageManager()->GetWinTask()->GetPlateSet();
    EXPECT_EQ(plateSet, c.role == Role::kGotoSystem ? 1 : 0);
    EXPECT_FALSE(scene_->IsExiting());
  }
  // Title was released for the next time.
  EXPECT_FALSE(Talk().IsCheckMsgWinButton(Role::kTitle));
  EXPECT_EQ(Text(), "first");

  ClickRole(Role::kExit);
  EXPECT_EQ(Sounds(), "2");
  EXPECT_TRUE(scene_->IsExiting());
  EXPECT_FALSE(Box().IsShow());
  EXPECT_FALSE(Talk().IsCheckMsgWinButton(Role::kExit));
}

TEST_F(FrameTalkSceneTest, HideWinSkipAndAutoTurnOnAndOff) {
  Start();
  // HideWin sounds when pressed; when it springs back the window hides,
  // and the next click brings it back without advancing.
  ClickRole(Role::kHideWin);
  EXPECT_EQ(Sounds(), "2");
  EXPECT_TRUE(Talk().m_WindowShown);
  Frames(10);
  EXPECT_FALSE(Talk().m_WindowShown);
  Click(600, 300);
  Frames(2);
  EXPECT_TRUE(Talk().m_WindowShown);
  EXPECT_EQ(Text(), "first");
  Frames(20);
  // Skip and auto: on with the second sound, off with the third.
  for (int role : {Role::kSkip, Role::kAuto}) {
    SCOPED_TRACE(kRoleNames[role]);
    const auto mode = [&] { return role == Role::kSkip ? Talk().IsSkipMode() : Talk().IsAutoMode(); };
    ClickRole(role);
    EXPECT_EQ(Sounds(), "2");
    EXPECT_TRUE(mode());
    Frame();
    ClickRole(role);
    EXPECT_EQ(Sounds(), "3");
    EXPECT_FALSE(mode());
    Frame();
  }
}

TEST_F(FrameTalkSceneTest, HoverOverARoleOrAnAnswerPlaysTheFirstSound) {
  Start();
  Post(WM_MOUSEMOVE, 0, 600, 300);
  Frame();
  Sounds();
  Post(WM_MOUSEMOVE, 0, RoleButton(Role::kSave).x, RoleButton(Role::kSave).y);
  Frame();
  EXPECT_EQ(Sounds(), "1");
  Frame();
  EXPECT_EQ(Sounds(), "");
  ClickRole(Role::kExit);
  ASSERT_TRUE(BoxShown());
  Sounds();
  const RECT yes = Box().GetButton(0)->GetHitRect();
  Post(WM_MOUSEMOVE, 0, (yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2);
  Frame();
  EXPECT_EQ(Sounds(), "1");
}

// Auto mode turns each page after its wait wherever the pointer rests: on
// the Auto button that turned it on, on the window, on the button plate.
TEST_F(FrameTalkSceneTest, AutoTurnsPagesWhileThePointerRestsOnTheWindow) {
  WriteScript("scr\\long.txt", "ShowMsg s0=\"n\" s1=\"a\"\nShowMsg s0=\"n\" s1=\"b\"\nShowMsg s0=\"n\" s1=\"c\"\n"
                                "ShowMsg s0=\"n\" s1=\"d\"\nShowMsg s0=\"n\" s1=\"e\"\n");
  Start(false, "scr\\long.txt");
  Config(kConfigAutoSpeed) = 50;  // a one-letter page waits 28 frames
  ClickRole(Role::kAuto);
  ASSERT_TRUE(Talk().IsAutoMode());
  const std::pair<const char*, POINT> rests[] = {
      {"the Auto button", RoleButton(Role::kAuto)},
      {"the window", POINT{600, 650}},
      {"the button plate", POINT{1260, 20}},
  };
  for (const auto& [place, at] : rests) {
    SCOPED_TRACE(place);
    Post(WM_MOUSEMOVE, 0, at.x, at.y);
    const std::string before = Text();
    int n = 0;
    while (Text() == before && n++ < 200) Frame();
    EXPECT_NE(Text(), before);
    EXPECT_TRUE(Talk().IsAutoMode());
  }
}

// The right click by the player's choice of its action, while a message
// waits: 1, 3 and 4 call their screens after the voices stop; 0 and 2 are
// the talk manager's own (0 hides the window).
TEST_F(FrameTalkSceneTest, TheRightClickFollowsTheConfiguration) {
  WriteScript("scr\\long.txt", "ShowMsg s0=\"n\" s1=\"a\"\nShowMsg s0=\"n\" s1=\"b\"\nShowMsg s0=\"n\" s1=\"c\"\n"
                                "ShowMsg s0=\"n\" s1=\"d\"\nShowMsg s0=\"n\" s1=\"e\"\n");
  Start(false, "scr\\long.txt");
  const std::pair<int, Queued> cases[] = {
      {1, {kCall, FrameSceneKind::kConfig, 1, 20}},
      {3, {kCall, FrameSceneKind::kSave, 1, 20}},
      {4, {kCall, FrameSceneKind::kLoad, 1, 20}},
      {2, {}},
      {0, {}},
  };
  for (const auto& [action, request] : cases) {
    SCOPED_TRACE(action);
    Config(kConfigRightClick) = action;
    const std::string before = Text();
    Click(600, 300, true);
    EXPECT_EQ(TakeRequest(), request);
    // Skipping (2) is the talk manager's own.
    if (action != 2) {
      EXPECT_EQ(Text(), before);
    }
    Frames(5);
  }
  EXPECT_FALSE(Talk().m_WindowShown);
  // With the window hidden the right click calls nothing.
  Config(kConfigRightClick) = 3;
  Click(600, 300, true);
  EXPECT_EQ(TakeRequest(), Queued{});
}

// With the questions on: Title opens the title question and Exit the exit
// question; no, the cancel key and the right click put them away with their
// sounds and release both buttons; nothing reaches the talk manager meanwhile.
TEST_F(FrameTalkSceneTest, TheQuestionsOpenAndNoOrCancelPutsThemAway) {
  Start();
  Config(kConfigRightClick) = 3;
  struct Case {
    int role;
    int kind;
    const char* dismissal;
  };
  const Case cases[] = {{Role::kTitle, CGameScript_MessageBoxTask::kKindGotoTitle, "no"},
                        {Role::kExit, CGameScript_MessageBoxTask::kKindExit, "escape"},
                        {Role::kExit, CGameScript_MessageBoxTask::kKindExit, "right"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kRoleNames[c.role]) + " " + c.dismissal);
    ClickRole(c.role);
    EXPECT_EQ(Sounds(), "2");
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(Box().GetCurrentKind(), c.kind);
    EXPECT_TRUE(Talk().IsCheckMsgWinButton(c.role));
    // A click beside the box does not reach the message.
    Click(100, 100);
    Frames(2);
    EXPECT_EQ(Text(), "first");
    Sounds();
    if (std::string(c.dismissal) == "no") {
      ClickBox(1);
      EXPECT_EQ(Sounds(), "2");
    } else if (std::string(c.dismissal) == "escape") {
      Key(kEscape);
      EXPECT_EQ(Sounds(), "3");
    } else {
      Click(100, 100, true);
      EXPECT_EQ(Sounds(), "3");
    }
    EXPECT_FALSE(Box().IsShow());
    EXPECT_FALSE(Talk().IsCheckMsgWinButton(Role::kTitle));
    EXPECT_FALSE(Talk().IsCheckMsgWinButton(Role::kExit));
    // The right click that closed the box called no screen.
    EXPECT_EQ(TakeRequest(), Queued{});
    Frames(20);
  }
  EXPECT_FALSE(scene_->IsExiting());
  // The message goes on once the box is away.
  Click(600, 300);
  Frames(3);
  EXPECT_EQ(Text(), "second");
}

TEST_F(FrameTalkSceneTest, YesToTheTitleQuestionJumpsThroughTheClearingScene) {
  Start();
  ClickRole(Role::kTitle);
  ASSERT_TRUE(BoxShown());
  ClickBox(0);
  EXPECT_EQ(Sounds(), "2");
  EXPECT_FALSE(Talk().IsCheckMsgWinButton(Role::kTitle));
  EXPECT_EQ(TakeRequest(), (Queued{kJump, FrameSceneKind::kClearJumpTitle, 1, 60}));
}

// Yes to the exit question: the screen darkens over 60 frames while neither
// the box nor the message takes input, then the program closes once and
// without asking.
TEST_F(FrameTalkSceneTest, YesToTheExitQuestionFadesOutThenClosesOnce) {
  Start();
  ClickRole(Role::kExit);
  ASSERT_TRUE(BoxShown());
  ClickBox(0);
  EXPECT_EQ(Sounds(), "2");
  ASSERT_TRUE(scene_->IsExiting());
  EXPECT_FALSE(Talk().IsCheckMsgWinButton(Role::kExit));
  EXPECT_LE(scene_->GetFadeLevel(), 5);
  const std::uint32_t before = DrawnPixel(1000, 700) & 0xFF;
  // Clicks on the message, on no and the cancel key go nowhere.
  Click(600, 300);
  ClickBox(1);
  Key(kEscape);
  EXPECT_EQ(Sounds(), "");
  EXPECT_TRUE(Box().IsShow());
  EXPECT_EQ(Text(), "first");
  while (scene_->GetFadeLevel() < 128) Frame();
  EXPECT_EQ(app_.forceCloses, 0);
  // Half way the window is half as bright; the capture (the save screen's
  // thumbnail) has neither fade nor box.
  const std::uint32_t mid = DrawnPixel(1000, 700) & 0xFF;
  EXPECT_GT(mid, before * 3 / 10) << before;
  EXPECT_LT(mid, before * 6 / 10) << before;
  EXPECT_EQ(DrawnPixel(1000, 700, true), kWindowColour & 0xFFFFFFu);
  EXPECT_EQ(DrawnPixel(560, 270, true), 0u);
  int frames = 0;
  while (app_.forceCloses == 0 && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(scene_->GetFadeLevel(), 255);
  EXPECT_EQ(app_.forceCloses, 1);
  Frames(5);
  EXPECT_EQ(app_.forceCloses, 1);
  EXPECT_EQ(DrawnPixel(1000, 700), 0u);
}

// A box whose pictures do not load cannot show: Title and Exit are released
// with a trace and answer the next click again.
TEST_F(FrameTalkSceneTest, ABoxWithoutPicturesLeavesTitleAndExitUsable) {
  std::filesystem::remove(folder_.Path() + "/sys/plate.bmp");
  Start();
  vesk_test::TraceCapture trace;
  for (int role : {Role::kTitle, Role::kExit, Role::kTitle}) {
    SCOPED_TRACE(kRoleNames[role]);
    ClickRole(role);
    EXPECT_EQ(Sounds(), "2");
    EXPECT_FALSE(Box().IsShow());
    EXPECT_FALSE(Talk().IsCheckMsgWinButton(role));
    Frame();
  }
  EXPECT_TRUE(trace.Contains("cannot show")) << ::testing::PrintToString(trace.Lines());
  EXPECT_FALSE(scene_->IsExiting());
  Click(600, 300);
  Frames(3);
  EXPECT_EQ(Text(), "second");
}

// Reached by a jump with no talk script started, the scene has no message
// window, so none of its buttons, and no scene to go back to: a click does
// nothing, and the cancel key (Escape or a right click) asks the title
// question, whose yes goes to the title; with the questions off it goes at
// once.
TEST_F(FrameTalkSceneTest, WithNothingToPlayAndNoCallerTheCancelKeyAsksForTheTitle) {
  Prepare();
  Config(kConfigRightClick) = 3;  // the save screen, which needs the window
  F().JumpScene(FrameSceneKind::kTalk, 0, 0);
  Frames(3);
  scene_ = Find();
  ASSERT_NE(scene_, nullptr);
  EXPECT_FALSE(Talk().GetMessageManager()->IsWindowActive());
  Sounds();
  Click(600, 300);
  Frames(2);
  EXPECT_FALSE(Box().IsShow());
  EXPECT_EQ(Sounds(), "");
  EXPECT_EQ(TakeRequest(), Queued{});
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right click" : "escape");
    if (right) {
      Click(600, 300, true);
    } else {
      Key(kEscape);
    }
    EXPECT_EQ(Sounds(), "2");
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(Box().GetCurrentKind(), CGameScript_MessageBoxTask::kKindGotoTitle);
    // The cancel key puts it away again.
    Key(kEscape);
    EXPECT_EQ(Sounds(), "3");
    EXPECT_FALSE(Box().IsShow());
    Frames(20);
    EXPECT_FALSE(Box().IsShow());
    EXPECT_EQ(TakeRequest(), Queued{});
  }
  Key(kEscape);
  ASSERT_TRUE(BoxShown());
  ClickBox(0);
  EXPECT_EQ(TakeRequest(), (Queued{kJump, FrameSceneKind::kClearJumpTitle, 1, 60}));
  frame_.reset();

  Prepare();
  Config(kConfigConfirm) = 0;
  F().JumpScene(FrameSceneKind::kTalk, 0, 0);
  Frames(3);
  scene_ = Find();
  ASSERT_NE(scene_, nullptr);
  Key(kEscape);
  EXPECT_EQ(TakeRequest(), (Queued{kJump, FrameSceneKind::kClearJumpTitle, 1, 60}));
}

// The scene asks to return once, when the script has ended.
TEST_F(FrameTalkSceneTest, ReturnsOnceWhenTheScriptHasEnded) {
  Start();
  Click(600, 300);
  Frames(3);
  ASSERT_EQ(Text(), "second");
  EXPECT_FALSE(scene_->HasReturned());
  const auto returns = [&] {
    int n = 0;
    for (const SceneRequest& r : Control().GetRequestQueue()) n += r.kind == SceneRequest::kReturn;
    return n;
  };
  Click(600, 300);
  int asked = returns();
  for (int i = 0; i < 5 && Find() != nullptr; ++i) {
    Frame();
    asked += returns();
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Find(), nullptr);
}

// A return that cannot be asked yet is asked again: the script ends while the
// scenes have used their scene requests up, and the return comes once a
// frame gives some back.
TEST_F(FrameTalkSceneTest, TheReturnRefusedAtTheEndIsAskedAgain) {
  Start();
  Click(600, 300);
  Frames(3);
  ASSERT_EQ(Text(), "second");
  // Passes of the scenes with no scene request left.
  const auto spent = [&] {
    Pump();
    mouse_.Update();
    keyboard_.Update();
    F().m_SceneRequestsLeft = 0;
    Control().Update();
  };
  Post(WM_LBUTTONDOWN, MK_LBUTTON, 600, 300);
  spent();
  Post(WM_LBUTTONUP, 0, 600, 300);
  for (int i = 0; i < 60 && !Talk().IsScriptEnd(); ++i) spent();
  ASSERT_TRUE(Talk().IsScriptEnd());
  spent();
  EXPECT_FALSE(scene_->HasReturned());
  EXPECT_TRUE(Control().GetRequestQueue().empty());
  Frame();
  EXPECT_TRUE(scene_->HasReturned());
  Frames(3);
  EXPECT_EQ(Find(), nullptr);
}

// A replay talk scene plays, draws and answers on the replay manager; the
// story's manager is left alone.
TEST_F(FrameTalkSceneTest, AReplaySceneDrivesTheReplayManager) {
  Start(true);
  EXPECT_TRUE(scene_->IsReplay());
  CTalkManager& story = *F().GetTalkManager(false);
  const std::string storyScript = story.GetScriptName();
  Click(600, 300);
  Frames(3);
  EXPECT_EQ(Text(), "second");
  EXPECT_EQ(story.GetScriptName(), storyScript);
  EXPECT_EQ(DrawnPixel(1000, 700), kWindowColour & 0xFFFFFFu);
  ClickRole(Role::kSave);
  EXPECT_EQ(TakeRequest(), (Queued{kCall, FrameSceneKind::kSave, 1, 20}));
  ClickRole(Role::kSkip);
  EXPECT_TRUE(Talk().IsSkipMode());
  EXPECT_FALSE(story.IsSkipMode());
}

}  // namespace
