// The game's scene table and the jump tasks that tidy up before the title,
// the main game or the exit.
#include "screens/scene_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "screens/data/data_scene.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/scene_jump_tasks.h"
#include "screens_test_support.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::ITask;

class SceneFactoryTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Scenes();
  }
};

TEST_F(SceneFactoryTest, KindsWithoutASceneGiveNullAndEveryOtherSceneKnowsTheApplication) {
  CSceneFactory factory(&App());
  const std::set<int> none = {-1, 2, 3, 28};
  for (int kind = -1; kind <= 28; ++kind) {
    SCOPED_TRACE(kind);
    ITask* task = factory.Create(kind);
    if (none.count(kind)) {
      EXPECT_EQ(task, nullptr);
      continue;
    }
    ASSERT_NE(task, nullptr);
    auto* scene = dynamic_cast<IGameTask*>(task);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetOwner(), &App());
    factory.Destroy(task);
  }
  factory.Destroy(nullptr);

  std::unique_ptr<ITask> load(factory.Create(SceneKind::kLoad)), save(factory.Create(SceneKind::kSave));
  EXPECT_TRUE(dynamic_cast<CDataScene&>(*load).IsLoadMode());
  EXPECT_FALSE(dynamic_cast<CDataScene&>(*save).IsLoadMode());
  std::unique_ptr<ITask> replay(factory.Create(SceneKind::kGameMainPlayView));
  EXPECT_TRUE(dynamic_cast<CGameMainScene&>(*replay).IsPlayView());
}

// A jump task stays current, black, while the change into it lasts; then it
// requests its target once, with the target's own transition.
TEST_F(SceneFactoryTest, JumpTasksWaitForTheChangeThenJumpToTheirTarget) {
  struct Case {
    int jump;
    int target;
    int frames;
  };
  const Case cases[] = {
      {SceneKind::kJumpToTitle, SceneKind::kTitle, 60},
      {SceneKind::kJumpToGameMain, SceneKind::kGameMain, 30},
      {SceneKind::kJumpToGameMainPlayView, SceneKind::kGameMainPlayView, 30},
      {SceneKind::kJumpToGameMainSkipTitle, SceneKind::kGameMainSkipTitle, 30},
      {SceneKind::kJumpToGameMainRestore, SceneKind::kGameMainRestore, 30},
      {SceneKind::kJumpToGameMainRestoreSelection, SceneKind::kGameMainRestoreSelection, 30},
      {SceneKind::kJumpToGameMainTrial, SceneKind::kGameMainTrial, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jump);
    App().RequestJumpScene(c.jump, 1, 12);
    Step();
    ASSERT_EQ(Scenes().GetCurrentScene(), c.jump);
    const int current = StepUntil([&] { return Scenes().GetCurrentScene() != c.jump; });
    EXPECT_EQ(Scenes().GetCurrentScene(), c.target);
    // The 11 transition updates left after the one that entered the task,
    // the one that finds the task idle and the one that carries out its jump.
    EXPECT_EQ(current, 11 + 1 + 1);
    EXPECT_EQ(StepUntil([&] { return !Scenes().IsInTransition(); }), c.frames - 1);
    App().RequestJumpScene(SceneKind::kJumpToGameMain, 0, 0);  // leave the target before the next case
    Step();
  }
}

TEST_F(SceneFactoryTest, ExitJumpClosesWithoutTheQuestionOnceTheFadeHasEnded) {
  App().RequestJumpScene(SceneKind::kJumpToExit, 1, 5);
  Step(5);
  EXPECT_EQ(counting_app_.force_closes, 0);
  Step(2);
  EXPECT_GE(counting_app_.force_closes, 1);
  // Asked again on every update until the loop ends.
  const int before = counting_app_.force_closes;
  Step();
  EXPECT_EQ(counting_app_.force_closes, before + 1);
}

TEST_F(SceneFactoryTest, TitleJumpDropsAKeptMainGameButTheReplayJumpKeepsIt) {
  for (int jump : {SceneKind::kJumpToTitle, SceneKind::kJumpToGameMainPlayView}) {
    SCOPED_TRACE(jump);
    App().RequestJumpScene(SceneKind::kGameMain, 0, 0);
    Step();
    ASSERT_EQ(App().m_GameMainSceneCount, 1);
    ASSERT_NE(App().m_pGameMainScene, nullptr);
    // A screen called over the main game keeps it suspended underneath.
    App().RequestCallScene(SceneKind::kConfig, 10);
    Step();
    App().RequestJumpScene(jump, 1, 10);
    Step();
    ASSERT_EQ(Scenes().GetCurrentScene(), jump);
    if (jump == SceneKind::kJumpToTitle) {
      EXPECT_TRUE(Scenes().GetSceneStack().empty());
      EXPECT_EQ(App().m_GameMainSceneCount, 0);
      // The pointer does not outlive its scene.
      EXPECT_EQ(App().m_pGameMainScene, nullptr);
    } else {
      ASSERT_EQ(Scenes().GetSceneStack().size(), 1u);
      EXPECT_EQ(Scenes().GetSceneStack().front().sceneKind, SceneKind::kGameMain);
      EXPECT_EQ(App().m_GameMainSceneCount, 1);
    }
    StopScenes();
    EXPECT_EQ(App().m_GameMainSceneCount, 0);
    EXPECT_EQ(App().m_PlayViewSceneCount, 0);
    Scenes();
  }
}

TEST_F(SceneFactoryTest, TheGallerysViewerWithNothingSeenReturnsToItsCaller) {
  // No table here, so no picture to show: the viewer goes back as its
  // cancel key would, taking its 100 off the gallery's mark.
  App().RequestJumpScene(SceneKind::kGameMain, 0, 0);
  StepUntil([&] { return Scenes().GetCurrentScene() == SceneKind::kGameMain; });
  Config(kConfigGalleryReturn) = 103;
  App().RequestCallScene(SceneKind::kInnerCgView, 2);
  Step();
  ASSERT_EQ(Scenes().GetCurrentScene(), SceneKind::kInnerCgView);
  StepUntil([&] { return Scenes().GetCurrentScene() != SceneKind::kInnerCgView; });
  EXPECT_EQ(Scenes().GetCurrentScene(), SceneKind::kGameMain);
  EXPECT_EQ(Config(kConfigGalleryReturn), 3);
}

}  // namespace
}  // namespace screens_test
