// The main game: how each mode starts, the story table, the end of a replay,
// the group marks of a restored game, and the save thumbnail.
#include "screens/story/game_main_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "base/string_util.h"
#include "screens/screens_test_support.h"
#include "screens/story/game_talk_scene.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "writers/read_file.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::SceneRequest;

class GameMainSceneTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    for (int i = 0; i <= 13; ++i)
      WriteScript(VeskGameSDK4th::Base::FormatString("scr\\ep_08_00_%02d.txt", i), "ShowMsg s0=\"n\" s1=\"x\"\n");
    Scenes();
  }
  // A main game added to the application's scene control, as the factory
  // would make it.
  CGameMainScene& Start(int kind) {
    App().RequestJumpScene(kind, 0, 0);
    Step();
    return *static_cast<CGameMainScene*>(Scenes().GetTaskControl().GetTask(kind));
  }
  int& System(int i) { return App().m_GameData.m_SystemValue[static_cast<std::size_t>(i)]; }
  int& Global(int i) { return App().m_ConfigData.m_GlobalValue[static_cast<std::size_t>(i)]; }
  // The last request queued on a control: its kind and first scene kind.
  static std::pair<int, int> LastRequest(VeskGameSDK4th::GameBase::CSceneTaskControl& control) {
    const auto& queue = control.GetRequestQueue();
    for (auto it = queue.rbegin(); it != queue.rend(); ++it)
      if (it->kind != SceneRequest::kBeginTransition)
        return {it->kind, it->sceneKinds.empty() ? -1 : it->sceneKinds.front()};
    return {-1, -1};
  }
};

TEST_F(GameMainSceneTest, StoryTableMovesThePositionAndPlaysTheEpisodes) {
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  struct Case {
    int position;
    const char* script;
    int after;
  };
  const Case cases[] = {
      {0, "scr\\ep_08_00_00.txt", 1},      {7, "scr\\ep_08_00_07.txt", 8},
      {12, "scr\\ep_08_00_12.txt", 13},    {13, "scr\\ep_08_00_13.txt", 999},
      {60000, "scr\\ep_08_00_06.txt", 9999}, {60100, "scr\\ep_08_00_12.txt", 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    scene.GetInnerControl()->ClearRequestQueue();
    App().m_pTalkManager->Reset();
    System(100) = 0;
    System(101) = c.position;
    scene.NextStory();
    EXPECT_EQ(System(101), c.after);
    EXPECT_EQ(App().m_pTalkManager->GetScriptName(), c.script);
    EXPECT_EQ(System(100), 1);
    EXPECT_EQ(LastRequest(*scene.GetInnerControl()), std::make_pair(int{SceneRequest::kJump}, 1));
  }
  // 999 leaves for the title through its jump task, with a fade of 30.
  Scenes().ClearRequestQueue();
  System(101) = 999;
  scene.NextStory();
  EXPECT_EQ(System(101), 1000);
  EXPECT_EQ(LastRequest(Scenes()), std::make_pair(int{SceneRequest::kJump}, SceneKind::kJumpToTitle));
  EXPECT_EQ(Scenes().GetRequestQueue().back().frames, 30);
}

// The skip-title and trial starts, and any other position the table does not
// know, leave for the title once instead of staying black; a replay ends.
TEST_F(GameMainSceneTest, APositionWithoutAnEpisodeLeavesForTheTitleOnce) {
  for (int kind : {SceneKind::kGameMainSkipTitle, SceneKind::kGameMainTrial}) {
    SCOPED_TRACE(kind);
    vesk_test::TraceCapture trace;
    Start(kind);
    Step();
    EXPECT_TRUE(trace.Contains("has no episode"));
    EXPECT_EQ(LastRequest(Scenes()), std::make_pair(int{SceneRequest::kJump}, SceneKind::kJumpToTitle));
    StepUntil([&] { return Scenes().GetCurrentScene() == SceneKind::kTitle; });
    EXPECT_EQ(Scenes().GetCurrentScene(), SceneKind::kTitle);
  }
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  Scenes().ClearRequestQueue();
  for (int position : {-3, 14, 998, 1000}) {
    SCOPED_TRACE(position);
    System(101) = position;
    scene.NextStory();
  }
  ASSERT_EQ(Scenes().GetRequestQueue().size(), 2u);  // the jump and its transition
  EXPECT_TRUE(scene.GetInnerControl()->GetRequestQueue().empty());
}

TEST_F(GameMainSceneTest, NewGameStartsTheFirstEpisodeInATalkScene) {
  App().m_GameData.m_SystemValue[500] = 7;
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  EXPECT_EQ(App().m_GameData.m_SystemValue[500], 0);  // a new game starts from a clean record
  EXPECT_EQ(App().m_pGameMainScene, &scene);
  Step(2);
  EXPECT_EQ(App().m_pTalkManager->GetScriptName(), "scr\\ep_08_00_00.txt");
  ASSERT_TRUE(scene.GetInnerControl()->HasCurrentScene());
  EXPECT_EQ(scene.GetInnerControl()->GetCurrentScene(), CGameMainSceneFactory::kTalk);
  EXPECT_EQ(System(101), 1);
  EXPECT_EQ(App().m_GameData.m_SenarioValue[5000], 0);
}

TEST_F(GameMainSceneTest, ReplayEndsWithTheSavedGameBackAndTheCallerReturned) {
  // The replay screen saved the game in progress and asks for position 60000.
  const std::string folder = CGameMainScene::SaveFolder();
  {
    VeskGameSDK4th::GameLibrary::CGameData saved, snapshot;
    saved.m_SystemValue[7] = 42;
    snapshot.m_SystemValue[90] = 1;
    ASSERT_TRUE(saved.Save(folder + "\\play_view.sav", false));
    ASSERT_TRUE(snapshot.Save(folder + "\\play_view2.sav", false));
  }
  Global(202) = 60000;
  Global(201) = 1;
  Config(kConfigGalleryReturn) = 103;
  App().CreatePlayViewTalkManager();
  App().RequestJumpScene(SceneKind::kTitle, 0, 0);  // the caller, kept alive
  Step();
  App().RequestCallScene(SceneKind::kGameMainPlayView, 0);
  Step();
  auto& scene = *static_cast<CGameMainScene*>(Scenes().GetTaskControl().GetTask(SceneKind::kGameMainPlayView));
  EXPECT_EQ(App().m_PlayViewSceneCount, 1);
  EXPECT_EQ(App().m_pGameMainScene, nullptr);  // a replay is not the game in progress
  Step();
  EXPECT_EQ(App().m_pPlayViewTalkManager->GetScriptName(), "scr\\ep_08_00_06.txt");
  EXPECT_EQ(System(100), 2);
  EXPECT_EQ(System(101), 9999);

  scene.NextStory();
  EXPECT_EQ(Config(kConfigLeaving), 1);
  EXPECT_EQ(Config(kConfigGalleryReturn), 3);
  EXPECT_EQ(System(7), 42);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[90], 1);
  EXPECT_EQ(LastRequest(Scenes()).first, int{SceneRequest::kReturn});
  Step();
  EXPECT_EQ(Scenes().GetCurrentScene(), SceneKind::kTitle);
  // The replay goes once the fade back has ended.
  StepUntil([&] { return !Scenes().IsInTransition(); });
  Step();
  EXPECT_EQ(App().m_PlayViewSceneCount, 0);
  EXPECT_EQ(Global(201), 0);
}

// A replay cleared the live records: at its end only a file that reads back
// may replace them, never a damaged or missing one.
TEST_F(GameMainSceneTest, AReplayEndPutsBackOnlyWhatItCanRead) {
  const std::string folder = CGameMainScene::SaveFolder();
  {
    VeskGameSDK4th::GameLibrary::CGameData saved;
    saved.m_SystemValue[7] = 42;
    ASSERT_TRUE(saved.Save(folder + "\\play_view.sav", false));
    ASSERT_TRUE(saved.Save(folder + "\\play_view2.sav", false));
  }
  std::string damaged = folder + "\\play_view2.sav";
  std::replace(damaged.begin(), damaged.end(), '\\', '/');
  std::ofstream(damaged, std::ios::trunc) << "not a saved game";
  Global(202) = 60000;
  Config(kConfigGalleryReturn) = 100;
  App().CreatePlayViewTalkManager();
  CGameMainScene& scene = Start(SceneKind::kGameMainPlayView);
  App().m_SelectionGameData.m_SystemValue[90] = 5;  // what the replay left
  vesk_test::TraceCapture trace;
  scene.EndPlayView();
  EXPECT_EQ(System(7), 42);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[90], 5);
  EXPECT_TRUE(trace.Contains("play_view2.sav could not be read"));
  EXPECT_EQ(Config(kConfigGalleryReturn), 0);
}

// The events of "cfg\story_event.ini" come up in place of the script of their
// position: a choice with its data written into the game, the staff roll.
TEST_F(GameMainSceneTest, ListedEventsStartTheirSubScenes) {
  folder_->Write("cfg/story_event.ini", "1 choice obj\\sheet.bmp 4 3 1\n999 staffroll\n");
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  ASSERT_EQ(scene.GetStoryEvents().GetEvents().size(), 2u);
  VeskGameSDK4th::GameBase::CSceneTaskControl& inner = *scene.GetInnerControl();
  inner.ClearRequestQueue();
  System(142) = 9;  // left from an earlier choice of three
  System(101) = 1;
  ASSERT_TRUE(scene.StartStoryEvent());
  EXPECT_EQ(App().m_GameData.m_SystemString[100], "obj\\sheet.bmp");
  EXPECT_EQ(System(130), 2);
  EXPECT_EQ(System(131), 4);
  EXPECT_EQ(System(140), 3);
  EXPECT_EQ(System(141), 1);
  EXPECT_EQ(System(142), 0);
  EXPECT_EQ(System(100), 3);
  EXPECT_EQ(System(101), 1);  // the choice's own NextStory plays position 1
  EXPECT_EQ(LastRequest(inner), std::make_pair(int{SceneRequest::kJump}, 3));

  inner.ClearRequestQueue();
  System(101) = 999;
  ASSERT_TRUE(scene.StartStoryEvent());
  EXPECT_EQ(System(100), 4);
  EXPECT_EQ(LastRequest(inner), std::make_pair(int{SceneRequest::kJump}, 4));

  inner.ClearRequestQueue();
  System(100) = 1;
  System(101) = 2;
  EXPECT_FALSE(scene.StartStoryEvent());
  EXPECT_EQ(System(100), 1);
  EXPECT_TRUE(inner.GetRequestQueue().empty());
}

// A sub-scene kind the game has no scene for (here from a loaded save) does
// not leave the story black: it goes on at its position.
TEST_F(GameMainSceneTest, AKindWithoutASceneGoesOnWithTheStory) {
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  Step(2);
  vesk_test::TraceCapture trace;
  System(100) = 77;
  System(101) = 3;
  scene.RestoreGame();
  Step(3);
  EXPECT_TRUE(trace.Contains("no scene of kind 77; it goes on at position 3"));
  EXPECT_EQ(App().m_pTalkManager->GetScriptName(), "scr\\ep_08_00_03.txt");
  ASSERT_TRUE(scene.GetInnerControl()->HasCurrentScene());
  EXPECT_EQ(scene.GetInnerControl()->GetCurrentScene(), CGameMainSceneFactory::kTalk);
  EXPECT_EQ(System(101), 4);
}

TEST_F(GameMainSceneTest, PendingValuesAreAddedOnceAndCleared) {
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  System(305) = 3;
  System(205) = 4;
  System(399) = -2;
  scene.CommitPendingValues();
  EXPECT_EQ(System(205), 7);
  EXPECT_EQ(System(305), 0);
  EXPECT_EQ(System(299), -2);
  scene.CommitPendingValues();
  EXPECT_EQ(System(205), 7);
}

// The group number comes from a saved record: one outside the global values
// marks nothing.
TEST_F(GameMainSceneTest, RestoreMarksOnlyGroupsInsideTheGlobalValues) {
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  for (int group : {5, -101, 9900, 1 << 30, -(1 << 30)}) {
    SCOPED_TRACE(group);
    System(6) = group;
    System(100) = 1;
    scene.RestoreGame();
    App().m_SelectionGameData.Copy(App().m_GameData);
    scene.RestoreSelection();
  }
  EXPECT_EQ(Global(105), 1);
  EXPECT_EQ(Global(-101 + 100 + 1), 0);
  // The snapshot is used up.
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[90], 0);
  EXPECT_FALSE(App().m_SelectionGameData.m_Saved);
}

TEST_F(GameMainSceneTest, SelectionSnapshotCarriesTheTalkState) {
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  System(42) = 9;
  App().m_pTalkManager->SetSkipMode(true);
  scene.TakeSelectionSnapshot();
  EXPECT_TRUE(App().m_SelectionGameData.m_Saved);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[90], 1);
  EXPECT_EQ(App().m_SelectionGameData.m_SystemValue[42], 9);
  EXPECT_TRUE(App().m_SelectionGameData.GetTalkData().m_SkipMode);
}

// A task of the inner control that paints the top three quarters red and the
// rest green, for the capture only.
class BandsTask : public VeskGameSDK4th::GameBase::ITask {
 public:
  explicit BandsTask(CApp* app) : app_(app) {}
  void OnAdd() override {}
  void Update() override {}
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}
  void DrawCapture() override;
  CApp* app_;
};

class ThumbnailTest : public GameMainSceneTest {
 protected:
  ThumbnailTest() {
    width_ = 640;
    height_ = 480;
  }
  // The thumbnail's pixel at x, y (top row 0) from the 24-bit file.
  static std::uint32_t Pixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
    const int row = (154 * 3 + 3) / 4 * 4;
    const std::size_t at = 54 + static_cast<std::size_t>(86 - y) * row + static_cast<std::size_t>(x) * 3;
    return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16;
  }
};

}  // namespace
}  // namespace screens_test

#include "graphics/texture_draw.h"

namespace screens_test {
namespace {

void BandsTask::DrawCapture() {
  auto* device = app_->m_DrawFrame.GetDevice();
  VeskGameSDK4th::Base::Graphics::DrawFillRect(device, 0xFFFF0000u, 0, 0, 640, 360);
  VeskGameSDK4th::Base::Graphics::DrawFillRect(device, 0xFF00FF00u, 0, 360, 640, 480);
}

TEST_F(ThumbnailTest, FourThreeScreensGiveTheirTopBandAndWideScreensTheWholePicture) {
  CGameMainScene& scene = Start(SceneKind::kGameMain);
  scene.GetInnerControl()->GetTaskControl().AddTaskNow(new BandsTask(&App()), 50, true);
  const std::string path = folder_->Native("thumb.bmp");
  struct Case {
    int layout;
    std::uint32_t bottom;  // colour of the thumbnail's last row
  };
  for (const Case& c : {Case{1, 0xFF0000u}, Case{0, 0x00FF00u}}) {
    SCOPED_TRACE(c.layout);
    std::remove(path.c_str());
    Config(kConfigAspect43) = c.layout;
    ASSERT_TRUE(scene.CaptureThumbnail(path));
    const std::vector<std::uint8_t> bmp = vesk_test::ReadBytes(path);
    ASSERT_EQ(bmp.size(), 54u + 87u * ((154 * 3 + 3) / 4 * 4));
    EXPECT_EQ(vesk_test::GetLE32(bmp, 18), 154u);
    EXPECT_EQ(vesk_test::GetLE32(bmp, 22), 87u);
    EXPECT_EQ(Pixel(bmp, 0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(bmp, 153, 86), c.bottom);
  }
  // Another layout value writes nothing.
  std::remove(path.c_str());
  Config(kConfigAspect43) = 2;
  EXPECT_FALSE(scene.CaptureThumbnail(path));
  EXPECT_TRUE(vesk_test::ReadBytes(path).empty());
}

}  // namespace
}  // namespace screens_test
