// The choice scene over a talk scene's end: the layouts of one to three
// choices, choosing, the snapshot and the way back to it, the message
// window's buttons during the choice, bad choice data, the thumbnail and a
// screen-size change.
#include "screens/story/game_selection_scene.h"

#include <gtest/gtest.h>

#include <string>

#include "base/string_util.h"
#include "screens/system/change_window_manager.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk_scene_fixture.h"
#include "writers/read_file.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace screens_test {
namespace {

constexpr std::uint32_t kPlateColour = 0x406080u;

// Choices A, B and C of the sheet: 3 columns of 250 x 56 cells, five looks.
class ChoiceSceneTest : public TalkSceneTest {
 protected:
  void SetUp() override {
    TalkSceneTest::SetUp();
    WritePicture("obj/a003_000.bmp", 70, 10);
    WritePicture("obj/a003_001.bmp", 160, 150, 0xFF203040u);
    WritePicture("obj/a003_002.bmp", 40, 50);
    WritePicture("obj/a003_003.bmp", 496, 80, 0xFF000000u | kPlateColour);
    WritePicture("sheet.bmp", 750, 280, 0xFFC0C0C0u);
    folder_->Write("cfg/story_event.ini", "1 choice sheet.bmp 3 0 1 2\n");
  }
  int& System(int i) { return App().m_GameData.m_SystemValue[static_cast<std::size_t>(i)]; }
  CGameSelectionScene* Choice() {
    CGameMainScene* main = App().m_pGameMainScene ? App().m_pGameMainScene : Main();
    if (main == nullptr || !main->GetInnerControl()->HasCurrentScene()) return nullptr;
    const int kind = main->GetInnerControl()->GetCurrentScene();
    return dynamic_cast<CGameSelectionScene*>(main->GetInnerControl()->GetTaskControl().GetTask(kind));
  }
  // Plays the first script to its end; the choice opens.
  void ReachChoice() {
    StartStory();
    ASSERT_TRUE(Advance());
    for (int i = 0; i < 5 && Choice() == nullptr; ++i) {
      Click(600, 600);
      FrameUntil([&] { return Choice() != nullptr; }, 100);
    }
    ASSERT_NE(Choice(), nullptr);
  }
  void WaitUntilChoosing() {
    FrameUntil([&] { return Choice() && Choice()->GetState() == CGameSelectionScene::kChoosing; });
    ASSERT_EQ(Choice()->GetState(), CGameSelectionScene::kChoosing);
  }
  POINT Middle(int choice) {
    const POINT p = Choice()->GetButton(choice).GetPosition();
    return POINT{p.x + 125, p.y + 28};
  }
  // Brings up a choice from game data written as a story or a save would.
  void ShowChoice(int count, int columns, std::initializer_list<int> cells, const std::string& sheet = "sheet.bmp") {
    App().m_GameData.m_SystemString[100] = sheet;
    System(130) = count;
    System(131) = columns;
    int i = 0;
    for (int c : cells) System(140 + i++) = c;
    System(100) = 3;
    const CGameSelectionScene* before = Choice();
    Main()->GetInnerControl()->RequestJumpScene(CGameMainSceneFactory::kSelection);
    Main()->GetInnerControl()->RequestTransition(0, 0);
    FrameUntil([&] { return Choice() != nullptr && Choice() != before; }, 5);
  }
};

TEST_F(ChoiceSceneTest, OneTwoAndThreeChoicesAreLaidOut) {
  StartStory();
  struct Case {
    int count;
    POINT buttons[3];
    int frames[2];  // x of the frames; -1 none
  };
  // One frame is centred: 640 less half its cell of 80.
  const Case cases[] = {
      {1, {{515, 288}}, {600, -1}},
      {2, {{306, 288}, {650, 288}}, {351, 695}},
      {3, {{515, 168}, {515, 248}, {515, 328}}, {600, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ShowChoice(c.count, 3, {2, 1, 0});
    CGameSelectionScene* choice = Choice();
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(choice->IsShown());
    ASSERT_EQ(choice->GetChoiceCount(), c.count);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(choice->GetButton(i).GetPosition().x, c.buttons[i].x);
      EXPECT_EQ(choice->GetButton(i).GetPosition().y, c.buttons[i].y);
    }
    const auto& frames = choice->GetFrame().GetPositions();
    ASSERT_EQ(frames.size(), c.frames[1] < 0 ? 1u : 2u);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      EXPECT_EQ(frames[f].x, static_cast<float>(c.frames[f]));
      EXPECT_EQ(frames[f].y, 228.0f);
    }
  }
}

// Both halves of the frame are drawn at its one position, each cell holding
// its own side: the right cell, drawn last, covers the left one, and nothing
// stands a cell further right.
TEST_F(ChoiceSceneTest, BothHalvesOfTheFrameStandAtItsPosition) {
  folder_->WriteBytes("obj/a003_001.bmp",
                      vesk_test::MakeBmp24(160, 150, [](int x, int) { return x < 80 ? 0xFF0000u : 0x0000FFu; }));
  CChoiceFrame frame;
  frame.Open(1, &App().m_ConfigData);
  for (int i = 0; i < 100 && frame.IsRunning(); ++i) frame.Update();
  ASSERT_TRUE(frame.IsDone());
  DrawFrame(0, [&] { frame.Draw(0.5f); });
  // Design x 600 to 680, y 228 to 378, at half size.
  EXPECT_EQ(AppPixel(302, 120), 0x0000FFu);
  EXPECT_EQ(AppPixel(338, 186), 0x0000FFu);
  EXPECT_EQ(AppPixel(297, 120), 0u);
  EXPECT_EQ(AppPixel(342, 120), 0u);
}

// The frame swings in over 20 steps, plays its arrival and then closes over
// 10.
TEST_F(ChoiceSceneTest, TheFrameSwingsInAndOut) {
  CChoiceFrame frame;
  WritePicture("obj/a003_001.bmp", 160, 150);
  frame.Open(2, &App().m_ConfigData);
  EXPECT_EQ(frame.GetAngle(0), -18000);
  EXPECT_EQ(frame.GetAngle(1), 18000);
  EXPECT_EQ(frame.GetOffset(0), -80);
  int steps = 0;
  while (frame.IsRunning() && steps < 100) {
    frame.Update();
    ++steps;
  }
  EXPECT_EQ(steps, 21);  // twenty steps, then the one that sees them ended
  EXPECT_TRUE(frame.IsDone());
  EXPECT_EQ(frame.GetClosing(), -1);
  EXPECT_EQ(frame.GetAngle(0), 0);
  EXPECT_EQ(frame.GetOffset(1), 0);
  EXPECT_EQ(frame.GetAlpha(0), 255);
  frame.Close();
  for (steps = 0; frame.IsRunning() && steps < 100; ++steps) frame.Update();
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(frame.GetOffset(0), -40);
  EXPECT_EQ(frame.GetOffset(1), 40);
  EXPECT_EQ(frame.GetAlpha(1), 0);
}

// The main path: clicks before the flash has ended do nothing; a click on a
// choice keeps its index after the snapshot, the input goes deaf for 30
// updates, the story goes on, and "BackSelection" brings the choice back.
TEST_F(ChoiceSceneTest, AChoiceIsKeptAndTheStoryCanComeBackToIt) {
  ReachChoice();
  CGameSelectionScene* choice = Choice();
  EXPECT_EQ(choice->GetState(), CGameSelectionScene::kOpening);
  EXPECT_EQ(Talk().GetMessageManager()->GetMsgTask()->GetMessage().m_Text, "");
  while (choice->GetState() == CGameSelectionScene::kOpening) {
    Click(Middle(1).x, Middle(1).y);
    Frame();
  }
  EXPECT_EQ(System(131), 3);
  WaitUntilChoosing();
  EXPECT_TRUE(Talk().IsDisableMsgWinButton(kBackSelection));
  Click(Middle(1).x, Middle(1).y);
  EXPECT_EQ(choice->GetState(), CGameSelectionScene::kClosing);
  EXPECT_EQ(System(131), 1);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[131], 3);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[90], 1);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[100], 3);
  // Deaf: a click in the next 30 updates is not seen.
  for (int i = 0; i < 29; ++i) {
    Click(600, 300);
    EXPECT_FALSE(App().m_VirtualKey.IsTrigger(0)) << i;
  }
  FrameUntil([&] { return Text() == "next" && Waiting(); });
  EXPECT_EQ(Text(), "next");
  EXPECT_EQ(System(101), 2);
  EXPECT_EQ(System(131), 1);
  Frame();
  EXPECT_FALSE(Talk().IsDisableMsgWinButton(kBackSelection));

  // Back to the choice (confirmations answer yes at once).
  ClickRole(kBackSelection);
  Frame();
  FrameUntil([&] { return Choice() != nullptr && Choice()->GetState() == CGameSelectionScene::kChoosing; }, 400);
  ASSERT_NE(Choice(), nullptr);
  EXPECT_EQ(System(131), 3);
  EXPECT_EQ(System(101), 1);
  EXPECT_EQ(Choice()->GetChoiceCount(), 3);
  Click(Middle(2).x, Middle(2).y);
  EXPECT_EQ(System(131), 2);
}

// The game data comes from a save and may hold anything: a choice that
// cannot be shown is traced and skipped, the story goes on at once.
TEST_F(ChoiceSceneTest, AChoiceThatCannotBeShownIsSkipped) {
  StartStory();
  struct Case {
    int count, columns, cell;
    const char* sheet;
    const char* traced;
  };
  const Case cases[] = {
      {0, 3, 0, "sheet.bmp", "number of choices, 1 to 3: 0"},
      {4, 3, 0, "sheet.bmp", "number of choices, 1 to 3: 4"},
      {1, 0, 0, "sheet.bmp", "columns of the sheet: 0"},
      {1, 3, 3, "sheet.bmp", "cell column: 3"},
      {1, 3, -1, "sheet.bmp", "cell column: -1"},
      {1, 100000, 5, "sheet.bmp", "too small"},
      {1, 3, 0, "missing.bmp", "\"missing.bmp\" cannot be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.traced);
    vesk_test::TraceCapture trace;
    System(101) = 1;
    ShowChoice(c.count, c.columns, {c.cell, c.cell, c.cell}, c.sheet);
    ASSERT_NE(Choice(), nullptr);
    EXPECT_FALSE(Choice()->IsShown());
    EXPECT_TRUE(trace.Contains(c.traced));
    FrameUntil([&] { return Scene() != nullptr; }, 10);
    EXPECT_EQ(System(131), -1);
    EXPECT_EQ(Talk().GetScriptName(), "scr\\ep_08_00_01.txt");
  }
}

TEST_F(ChoiceSceneTest, HidingTheWindowHidesTheChoiceAndItsInput) {
  ReachChoice();
  WaitUntilChoosing();
  ClickRole(kHideWin);
  Frame();
  ClickRole(kHideWin);
  Frame();
  ASSERT_FALSE(Talk().m_WindowShown);
  // The click brings the window back; it does not choose.
  Click(Middle(0).x, Middle(0).y);
  Frame();
  EXPECT_TRUE(Talk().m_WindowShown);
  EXPECT_EQ(Choice()->GetState(), CGameSelectionScene::kChoosing);
  EXPECT_EQ(System(131), 3);
}

TEST_F(ChoiceSceneTest, WindowButtonsAndTheRightClickKeepTheirMeaning) {
  ReachChoice();
  WaitUntilChoosing();
  struct Case {
    int role;
    int request;
    int kind;
  };
  const Case cases[] = {{kSave, SceneRequest::kCallFast, SceneKind::kSave},
                        {kLoad, SceneRequest::kCallFast, SceneKind::kLoad},
                        {kConfig, SceneRequest::kCallFast, SceneKind::kConfig},
                        {kTitle, SceneRequest::kJump, SceneKind::kJumpToTitle},
                        {kExit, SceneRequest::kJump, SceneKind::kJumpToExit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kRoleNames[c.role]);
    ClickRole(c.role);
    // A question (answered yes at once) asks on the next update.
    if (c.request == SceneRequest::kJump) Frame();
    EXPECT_EQ(LastAppRequest(), std::make_pair(c.request, c.kind));
    Scenes().ClearRequestQueue();
    Choice()->GetConfirmationWindow()->Close();
    Frame();
  }
  const std::pair<int, int> rightClicks[] = {{0, -1}, {1, SceneKind::kConfig}, {2, -1}, {3, SceneKind::kSave},
                                             {4, SceneKind::kLoad}};
  for (const auto& [setting, called] : rightClicks) {
    SCOPED_TRACE(setting);
    Config(kConfigRightClick) = setting;
    Click(600, 600, true);
    if (called < 0) {
      EXPECT_TRUE(Scenes().GetRequestQueue().empty());
    } else {
      EXPECT_EQ(LastAppRequest(), std::make_pair(int{SceneRequest::kCallFast}, called));
    }
    Scenes().ClearRequestQueue();
    Talk().SetSkipMode(false);
    if (!Talk().m_WindowShown) Click(600, 600);
    Frame();
  }
  EXPECT_EQ(Choice()->GetState(), CGameSelectionScene::kChoosing);
  EXPECT_EQ(System(131), 3);
}

// The window's buttons on the plate that fades in under the pointer, as in
// the demo.
class PlateChoiceSceneTest : public ChoiceSceneTest {
 protected:
  PlateChoiceSceneTest() { plateButtons_ = true; }
};

// The choice, going out in the cut that brings in the next part, leaves the
// talk engine to the talk scene coming in: the plate resting under the
// pointer stays, and a click on "Auto" in the next frame turns it on.
TEST_F(PlateChoiceSceneTest, TheChoiceGoingOutLeavesThePlateUnderThePointer) {
  StartStory();
  ShowChoice(2, 3, {0, 1});
  WaitUntilChoosing();
  const POINT button = RoleButton(kAuto);
  MoveTo(button.x, button.y);
  ASSERT_LT(FrameUntil([&] { return Win().GetPlateState() == CTalkMsgWinTask::kShown; }), 100);
  Main()->PlayTalkScript("scr\\ep_08_00_01.txt");
  Frame();
  ASSERT_NE(Scene(), nullptr);
  EXPECT_EQ(Win().GetPlateState(), CTalkMsgWinTask::kShown);
  ClickRole(kAuto);
  EXPECT_TRUE(Talk().IsAutoMode());
}

// The choice going out in that cut leaves the talk engine alone in every
// way, not only its input: the next part's script runs once in the cut, as
// in every frame after it, so its first wait is as long as it says.
TEST_F(ChoiceSceneTest, TheChoiceGoingOutLeavesTheNextPartsScriptToRunOnceInTheCut) {
  WriteScript("scr\\ep_08_00_01.txt", "Wait i0=1000 i1=1\nShowMsg s0=\"n\" s1=\"next\"\n");
  StartStory();
  ShowChoice(2, 3, {0, 1});
  WaitUntilChoosing();
  App().m_ConfigData.m_Fps = 60;
  Main()->PlayTalkScript("scr\\ep_08_00_01.txt");
  Frame();
  ASSERT_NE(Scene(), nullptr);
  // One second of frames and the two every wait adds (an absolute wait: the
  // player's wait speed does not scale it), set in the cut.
  const int wait = 62;
  EXPECT_EQ(Talk().GetTalkData().m_WaitFrames, wait);
  Frame();
  EXPECT_EQ(Talk().GetTalkData().m_WaitFrames, wait - 1);
}

// The save thumbnail shows the choice over the talk screen.
TEST_F(ChoiceSceneTest, TheThumbnailShowsTheChoice) {
  ReachChoice();
  WaitUntilChoosing();
  const std::string path = folder_->Native("thumb.bmp");
  ASSERT_TRUE(Main()->CaptureThumbnail(path));
  const std::vector<std::uint8_t> bmp = vesk_test::ReadBytes(path);
  ASSERT_GT(bmp.size(), 54u);
  // The plate's middle, (640, 91) of 1280 x 720, in the 154 x 87 picture
  // stored bottom row first.
  const int x = 640 * 154 / 1280, y = 91 * 87 / 720;
  const std::size_t at = 54 + static_cast<std::size_t>(86 - y) * ((154 * 3 + 3) / 4 * 4) + x * 3;
  const std::uint32_t pixel = bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16;
  EXPECT_EQ(pixel, kPlateColour);
}

// A screen-size change brings the same choice back; once a choice is made it
// stays made.
TEST_F(ChoiceSceneTest, AScreenSizeChangeKeepsTheChoice) {
  ReachChoice();
  WaitUntilChoosing();
  const std::string folder = CGameMainScene::SaveFolder();
  auto exists = [&](const char* pattern) {
    VeskGameSDK4th::GameLibrary::CGameData probe;
    return probe.Load(VeskGameSDK4th::Base::FormatString(pattern, folder.c_str()));
  };
  auto changeWindow = [&] {
    CChangeWindowManager::GetInstance()->NotifyBeforeChangeWindow();
    EXPECT_TRUE(exists(CGameTalkScene::kStateFile));
    App().CreateTalkManager();
    CChangeWindowManager::GetInstance()->NotifyAfterChangeWindow();
    CChangeWindowManager::GetInstance()->NotifyAfterChangeWindowDone();
    EXPECT_FALSE(exists(CGameTalkScene::kStateFile));
    EXPECT_FALSE(exists(CGameTalkScene::kSnapshotFile));
  };
  CGameSelectionScene* before = Choice();
  changeWindow();
  FrameUntil([&] { return Choice() != before && Choice() != nullptr; }, 5);
  ASSERT_NE(Choice(), before);
  ASSERT_NE(Choice(), nullptr);
  EXPECT_EQ(Choice()->GetChoiceCount(), 3);
  WaitUntilChoosing();
  Click(Middle(2).x, Middle(2).y);
  ASSERT_EQ(Choice()->GetState(), CGameSelectionScene::kClosing);
  changeWindow();
  FrameUntil([&] { return Text() == "next" && Waiting(); });
  EXPECT_EQ(Text(), "next");
  EXPECT_EQ(System(131), 2);
  EXPECT_EQ(System(101), 2);
}

// In a replay the talk engine is gone after a size change: the replay ends.
TEST_F(ChoiceSceneTest, AReplayWhoseTalkEngineIsGoneEnds) {
  StartReplay();
  ShowChoice(2, 3, {0, 1});
  CGameSelectionScene* choice = Choice();
  ASSERT_NE(choice, nullptr);
  CChangeWindowManager::GetInstance()->NotifyBeforeChangeWindow();
  delete App().m_pPlayViewTalkManager;
  App().m_pPlayViewTalkManager = nullptr;
  App().CreateTalkManager();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindow();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindowDone();
  choice->Update();
  choice->Draw();
  EXPECT_EQ(LastAppRequest().first, int{SceneRequest::kReturn});
  EXPECT_EQ(Config(kConfigLeaving), 0);
}

}  // namespace
}  // namespace screens_test

// ---- The demo --------------------------------------------------------------

#include "demogen/demo_palette.h"
#include "screens/app_run_support.h"

namespace screens_test {
namespace {

// After the demo's first part the story stops for a choice of three, drawn
// over the dimmed talk screen at 800 x 600; clicks before the flash has gone
// do nothing, "CHOICE B" is kept, and the story goes on to its end.
TEST_F(DemoRun, TheStoryStopsForAChoiceAfterTheFirstPart) {
  vesk_test::TraceCapture trace;
  choiceToPick_ = 1;
  int earlyClick = -100;
  bool looked = false, ended = false;
  int chosen = -2, snapshotColumns = -2, snapshotMark = -2;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    const float s = static_cast<float>(frameWidth_) / 1280.0f;
    auto at = [s](int design) { return static_cast<int>(static_cast<float>(design) * s); };
    if (CGameSelectionScene* choice = CurrentChoice(app)) {
      if (choice->GetState() == CGameSelectionScene::kOpening) {
        if (n > earlyClick + 10 && !app->IsSceneChanging()) {
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, at(640), at(276));
          earlyClick = n;
        }
        return true;
      }
      if (choice->GetState() == CGameSelectionScene::kChoosing && !looked && n > choiceClicked_ + 40) {
        looked = true;
        EXPECT_EQ(app->m_GameData.m_SystemValue[131], 3);
        EXPECT_TRUE(Near(Pixel(at(392 + 20), at(51 + 8)), demo_palette::kChoicePlate)) << std::hex
                                                                                       << Pixel(at(412), at(59));
        for (int i = 0; i < 3; ++i) {
          const POINT p = choice->GetButton(i).GetPosition();
          EXPECT_EQ(p.x, at(640 - 125));
          EXPECT_EQ(p.y, at(168 + 80 * i));
          EXPECT_TRUE(Near(Pixel(at(515 + 20), at(168 + 80 * i + 8)), demo_palette::ChoiceCell(i, demo_palette::kNormal)))
              << i << " " << std::hex << Pixel(at(535), at(176 + 80 * i));
        }
        // Dimmed: the background's blue is far darker than undimmed.
        EXPECT_LT(Pixel(12, 250) & 0xFF, 0x30u) << std::hex << Pixel(12, 250);
      }
    }
    if (PassLogoAndTitle(app, n)) return true;
    const std::string* waiting = WaitingMessage(app);
    if (waiting != nullptr && waiting->find("end of the demo") != std::string::npos) {
      ended = true;
      chosen = app->m_GameData.m_SystemValue[131];
      snapshotColumns = app->m_SelectionGameData.m_SystemValue[131];
      snapshotMark = app->m_SelectionGameData.m_SystemValue[90];
      return false;
    }
    if (waiting != nullptr && n % 10 == 0) Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, at(640), at(600));
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_TRUE(looked);
  EXPECT_EQ(choicesClicked_, 1);
  EXPECT_TRUE(ended);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(snapshotColumns, 3);
  EXPECT_EQ(snapshotMark, 1);
  EXPECT_TRUE(NoFailureTraced(trace));
}

}  // namespace
}  // namespace screens_test

namespace screens_test {
namespace {

// A size change to 1024 x 576 during the demo's choice brings the same choice
// back at the new scale; the files that carried it across are gone.
TEST_F(DemoRun, AScreenSizeChangeDuringTheChoiceShowsItAgain) {
  int changedAt = -1;
  bool checked = false;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    CGameSelectionScene* choice = CurrentChoice(app);
    if (choice != nullptr && choice->GetState() == CGameSelectionScene::kChoosing && changedAt < 0) {
      app->m_ConfigData.m_Config[kConfigAspect43] = 0;
      app->m_ConfigData.m_Config[kConfigSizeClass] = 1;
      app->m_RequestedScreenMode = 1;
      changedAt = n;
      return true;
    }
    if (changedAt >= 0) {
      if (choice == nullptr || choice->GetState() != CGameSelectionScene::kChoosing) return true;
      EXPECT_EQ(frameWidth_, 1024);
      const float s = 1024.0f / 1280.0f;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(choice->GetButton(i).GetPosition().x, static_cast<int>(515 * s));
        EXPECT_EQ(choice->GetButton(i).GetPosition().y, static_cast<int>((168 + 80 * i) * s));
      }
      EXPECT_EQ(app->m_GameData.m_SystemValue[131], 3);
      const std::string save = folder_.Path() + "/home/VeskDemo/save/";
      EXPECT_FALSE(std::filesystem::exists(save + "save00.sav"));
      EXPECT_FALSE(std::filesystem::exists(save + "save00s.sav"));
      checked = true;
      return false;
    }
    if (PassLogoAndTitle(app, n)) return true;
    if (WaitingMessage(app) != nullptr && n % 10 == 0) Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 560);
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace screens_test
