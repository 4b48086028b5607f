// The script frame's gallery and replay list in the demo, in tool mode: the
// tool scripts' backgrounds become seen pictures; the script menu's CG and
// PLAY open the screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "demogen/demo_palette.h"
#include "gamebase/scene_task_control.h"
#include "screens/app_run_support.h"
#include "screens/begin_scene.h"
#include "scriptframe/game_frame_with_script.h"
#include "scriptframe/menus/execute_cg_view_scene.h"
#include "scriptframe/menus/execute_play_view_scene.h"
#include "talk/config_data.h"
#include "talk/fake_script_tool.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

namespace screens_test {
namespace {

namespace pal = demo_palette;
namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
using VeskGameSDK4th::GameFrameWithScript::CExecuteCgViewInnerScene;
using VeskGameSDK4th::GameFrameWithScript::CExecuteCgViewScene;
using VeskGameSDK4th::GameFrameWithScript::CExecutePlayViewScene;
using VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;
using VeskGameSDK4th::GameFrameWithScript::CPagedGrid;

// Drives the tool-mode demo from its two tool scripts through the CG grid, the CG viewer and the
// PLAY room grid, checking pixels and button states on the way. The fixture first writes a
// configuration file with one room flag set. The test is a list of steps, each with a wait
// condition and an action; an action may rely on what its condition has just found. The helpers
// return null or false during a transition, so that clicks and checks wait for a settled scene.
// The picture counter is copied in mid-walk and compared after the run.
class FrameGalleryRun : public ToolRun {
 protected:
  void SetUp() override {
    ToolRun::SetUp();
    // A configuration that unlocks the first room, as nothing in the demo does.
    CConfigData config;
    // Reset comes before the flag is set; the other way round it could wipe the flag.
    config.Reset();
    config.m_PlayViewRoomFlag[0] = 1;
    VeskGameSDK4th::Base::File::CArchive saved(true);
    config.Serialize(saved);
    // The folder has to exist before Save writes into it. A failed save is a fatal failure in
    // SetUp, so GoogleTest does not run the test body without the file.
    std::filesystem::create_directories(folder_.Path() + "/home/VeskDemo/save");
    ASSERT_TRUE(saved.Save(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
  }
  // The frame's scene of a kind while it is current and no transition runs.
  template <class Scene>
  static Scene* Settled(CApp* app, int kind) {
    // The result is null with no frame, during a transition, on another scene, or when the task is
    // not a Scene. The null test must stay first, because the other tests go through the pointer.
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->IsTransition() || frame->GetSceneTaskControl()->GetCurrentScene() != kind)
      return nullptr;
    return dynamic_cast<Scene*>(frame->GetSceneTaskControl()->GetTaskControl().GetTask(kind));
  }
  static void RightClick(CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300); }
  // The script menu while it is current and settled.
  static bool OnMenu(CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    return frame != nullptr && !frame->IsTransition() && frame->GetSceneTaskControl()->GetCurrentScene() == Kind::kNormal;
  }
  // The menu's buttons, 56 pixels apart from y 160.
  static void ClickMenu(CApp* app, int button) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 180 + 56 * button); }
};

TEST_F(FrameGalleryRun, SeenBackgroundsOpenInTheViewerAndTheFirstRoomIsUnlocked) {
  // Filled by the viewer step and compared after the run; if that step never runs it stays empty
  // and the last check fails.
  std::vector<int> counter;
  // The inner lambda outlives this call, so it holds the script pointer by value; the string
  // literals passed in live as long as the program.
  const auto waitingOn = [](const char* script) {
    return [script](CApp* app) { return WaitingScript(app) == script; };
  };
  // For clicks that follow a step which has already waited for the menu.
  const auto now = [](CApp*) { return true; };
  const std::vector<WalkStep> steps = {
      {"tool 1", waitingOn("scr\\tool_01.txt"), [](CApp* app) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300); }},
      {"tool 2; the title", waitingOn("scr\\tool_02.txt"), [](CApp* app) { Frame(app)->JumpClearTitleScene(); }},
      {"the menu", OnMenu, [](CApp*) {}, 0, 300},
      {"CG", now, [](CApp* app) { ClickMenu(app, 4); }, 10},
      {"the grid; CG 1", [](CApp* app) { return Settled<CExecuteCgViewScene>(app, Kind::kCgView) != nullptr; },
       [this](CApp* app) {
         // The wait condition made this same call and got a scene, which is why the result is
         // dereferenced without a null test.
         CPagedGrid& grid = *Settled<CExecuteCgViewScene>(app, Kind::kCgView)->GetGrid();
         // "CG 1" and "CG 2" at cells 0 and 1, the unseen cells 2..4 locked.
         for (int s = 0; s < 5; ++s) {
           // The two states are opposites: cells 0 and 1 are enabled with a thumbnail loaded,
           // cells 2 to 4 are disabled with none.
           EXPECT_EQ(grid.GetFront(s)->IsDisable(), s >= 2) << s;
           EXPECT_EQ(grid.GetThumbnail(s)->IsLoaded(), s < 2) << s;
         }
         EXPECT_TRUE(Near(Pixel(96, 131), pal::FrameGridThumbnail(1))) << std::hex << Pixel(96, 131);
         EXPECT_TRUE(Near(Pixel(266, 131), pal::FrameGridThumbnail(2))) << std::hex << Pixel(266, 131);
         EXPECT_TRUE(Near(Pixel(440, 130), pal::FrameGridBack(pal::kDisabled))) << std::hex << Pixel(440, 130);
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 150, 170);
       },
       0, 600},
      {"the viewer; NEXT CG",
       [](CApp* app) { return Settled<CExecuteCgViewInnerScene>(app, Kind::kCgViewInner) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(Near(Pixel(12, 300), kTool1Colour)) << std::hex << Pixel(12, 300);
         // Copied while the first entry shows, since the click below moves on. The expected glyphs
         // 2, 0, 10, 1, 0 run from right to left: read backwards they give 01, the separator
         // (glyph 10) and 02.
         counter = Settled<CExecuteCgViewInnerScene>(app, Kind::kCgViewInner)->CounterGlyphs();
         Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 330, 565);
       },
       0, 120},
      {"the next entry; back",
       [](CApp* app) {
         // Testing for entry 1 as well keeps this step from passing while the viewer still shows
         // the first entry.
         auto* viewer = Settled<CExecuteCgViewInnerScene>(app, Kind::kCgViewInner);
         return viewer != nullptr && viewer->GetEntry() == 1;
       },
       [this](CApp* app) {
         EXPECT_TRUE(Near(Pixel(12, 300), kTool2Colour)) << std::hex << Pixel(12, 300);
         RightClick(app);
       },
       0, 60},
      // Checked from the first update back (the guard runs out while the
      // return's fade still plays).
      {"the grid again, its entry checked",
       [](CApp* app) { return Frame(app)->GetSceneTaskControl()->GetCurrentScene() == Kind::kCgView; },
       [](CApp* app) {
         // The task is fetched directly because Settled would return null while the return
         // transition runs.
         auto& tasks = Frame(app)->GetSceneTaskControl()->GetTaskControl();
         auto* scene = dynamic_cast<CExecuteCgViewScene*>(tasks.GetTask(Kind::kCgView));
         EXPECT_EQ(scene->GetGrid()->GetCategory(), 0);
         EXPECT_EQ(scene->GetGrid()->GetPage(), 0);
         // The viewer was opened from the first cell but left on entry 1, so the check mark
         // follows the entry last viewed, not the cell clicked.
         EXPECT_TRUE(scene->GetGrid()->GetFront(1)->IsCheck());
       },
       1, 120},
      {"the grid settled; back",
       [](CApp* app) {
         auto* scene = Settled<CExecuteCgViewScene>(app, Kind::kCgView);
         return scene != nullptr && !scene->IsGuarded();
       },
       [](CApp* app) {
         // The mark on cell 1 is temporary: it is gone once the guard has run out.
         EXPECT_FALSE(Settled<CExecuteCgViewScene>(app, Kind::kCgView)->GetGrid()->GetFront(1)->IsCheck());
         RightClick(app);
       },
       0, 120},
      {"the menu again", OnMenu, [](CApp*) {}, 0, 300},
      {"PLAY", now, [](CApp* app) { ClickMenu(app, 5); }, 10},
      {"the rooms, the first unlocked",
       [](CApp* app) { return Settled<CExecutePlayViewScene>(app, Kind::kPlayView) != nullptr; },
       [this](CApp* app) {
         CPagedGrid& grid = *Settled<CExecutePlayViewScene>(app, Kind::kPlayView)->GetGrid();
         // Only room flag 0 was set in SetUp, so cell 0 is the one enabled cell.
         for (int s = 0; s < 4; ++s) EXPECT_EQ(grid.GetFront(s)->IsDisable(), s != 0) << s;
         EXPECT_TRUE(Near(Pixel(96, 131), pal::FrameGridRoom(1))) << std::hex << Pixel(96, 131);
       },
       0, 300},
  };
  EXPECT_TRUE(PlayToolSteps(steps, {"scr\\tool_01.txt", "scr\\tool_02.txt"}, [this](int, CApp*) { audio_.Pump(735); },
                            4));
  // Picture 1 of 2: "01" and "02" around the separator.
  EXPECT_EQ(counter, (std::vector<int>{2, 0, 10, 1, 0}));
}

}  // namespace
}  // namespace screens_test
