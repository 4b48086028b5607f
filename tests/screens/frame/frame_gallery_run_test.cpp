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

class FrameGalleryRun : public ToolRun {
 protected:
  void SetUp() override {
    ToolRun::SetUp();
    // A configuration that unlocks the first room, as nothing in the demo does.
    CConfigData config;
    config.Reset();
    config.m_PlayViewRoomFlag[0] = 1;
    VeskGameSDK4th::Base::File::CArchive saved(true);
    config.Serialize(saved);
    std::filesystem::create_directories(folder_.Path() + "/home/VeskDemo/save");
    ASSERT_TRUE(saved.Save(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
  }
  // The frame's scene of a kind while it is current and no transition runs.
  template <class Scene>
  static Scene* Settled(CApp* app, int kind) {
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
  enum Step { kTool1, kTool2, kMenuCg, kGrid, kViewer, kNextEntry, kBackOnGrid, kLeaveGrid, kMenuPlay, kRooms, kDone };
  Step step = kTool1;
  int since = -100, menuAt = -1;
  std::vector<int> counter;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        if (n < since + 4 && step != kBackOnGrid) return true;
        switch (step) {
          case kTool1:
            if (WaitingScript(app) != "scr\\tool_01.txt") return true;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
            step = kTool2;
            break;
          case kTool2:
            if (WaitingScript(app) != "scr\\tool_02.txt") return true;
            Frame(app)->JumpClearTitleScene();
            step = kMenuCg;
            break;
          case kMenuCg:
            if (!OnMenu(app)) return n < since + 300;
            if (menuAt < 0) menuAt = n;
            if (n < menuAt + 10) return true;
            menuAt = -1;
            ClickMenu(app, 4);
            step = kGrid;
            break;
          case kGrid: {
            auto* scene = Settled<CExecuteCgViewScene>(app, Kind::kCgView);
            if (scene == nullptr) return n < since + 600;
            CPagedGrid& grid = *scene->GetGrid();
            // "CG 1" and "CG 2" at cells 0 and 1, the unseen cells 2..4 locked.
            for (int s = 0; s < 5; ++s) {
              EXPECT_EQ(grid.GetFront(s)->IsDisable(), s >= 2) << s;
              EXPECT_EQ(grid.GetThumbnail(s)->IsLoaded(), s < 2) << s;
            }
            EXPECT_TRUE(Near(Pixel(96, 131), pal::FrameGridThumbnail(1))) << std::hex << Pixel(96, 131);
            EXPECT_TRUE(Near(Pixel(266, 131), pal::FrameGridThumbnail(2))) << std::hex << Pixel(266, 131);
            EXPECT_TRUE(Near(Pixel(440, 130), pal::FrameGridBack(pal::kDisabled))) << std::hex << Pixel(440, 130);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 150, 170);
            step = kViewer;
            break;
          }
          case kViewer: {
            auto* viewer = Settled<CExecuteCgViewInnerScene>(app, Kind::kCgViewInner);
            if (viewer == nullptr) return n < since + 120;
            EXPECT_TRUE(Near(Pixel(12, 300), kTool1Colour)) << std::hex << Pixel(12, 300);
            counter = viewer->CounterGlyphs();
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 330, 565);  // NEXT CG
            step = kNextEntry;
            break;
          }
          case kNextEntry: {
            auto* viewer = Settled<CExecuteCgViewInnerScene>(app, Kind::kCgViewInner);
            if (viewer == nullptr || viewer->GetEntry() != 1) return n < since + 60;
            EXPECT_TRUE(Near(Pixel(12, 300), kTool2Colour)) << std::hex << Pixel(12, 300);
            RightClick(app);
            step = kBackOnGrid;
            break;
          }
          case kBackOnGrid: {
            // Checked from the first update back (the guard runs out while
            // the return's fade still plays).
            CGameFrameWithScript* frame = Frame(app);
            if (frame->GetSceneTaskControl()->GetCurrentScene() != Kind::kCgView) return n < since + 120;
            auto* scene =
                dynamic_cast<CExecuteCgViewScene*>(frame->GetSceneTaskControl()->GetTaskControl().GetTask(Kind::kCgView));
            EXPECT_EQ(scene->GetGrid()->GetCategory(), 0);
            EXPECT_EQ(scene->GetGrid()->GetPage(), 0);
            EXPECT_TRUE(scene->GetGrid()->GetFront(1)->IsCheck());
            step = kLeaveGrid;
            break;
          }
          case kLeaveGrid: {
            auto* scene = Settled<CExecuteCgViewScene>(app, Kind::kCgView);
            if (scene == nullptr || scene->IsGuarded()) return n < since + 120;
            EXPECT_FALSE(scene->GetGrid()->GetFront(1)->IsCheck());
            RightClick(app);
            step = kMenuPlay;
            break;
          }
          case kMenuPlay: {
            if (!OnMenu(app)) return n < since + 300;
            if (menuAt < 0) menuAt = n;
            if (n < menuAt + 10) return true;
            ClickMenu(app, 5);
            step = kRooms;
            break;
          }
          case kRooms: {
            auto* scene = Settled<CExecutePlayViewScene>(app, Kind::kPlayView);
            if (scene == nullptr) return n < since + 300;
            CPagedGrid& grid = *scene->GetGrid();
            for (int s = 0; s < 4; ++s) EXPECT_EQ(grid.GetFront(s)->IsDisable(), s != 0) << s;
            EXPECT_TRUE(Near(Pixel(96, 131), pal::FrameGridRoom(1))) << std::hex << Pixel(96, 131);
            step = kDone;
            return false;
          }
          case kDone:
            return false;
        }
        since = n;
        return true;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kDone);
  // Picture 1 of 2: "01" and "02" around the separator.
  EXPECT_EQ(counter, (std::vector<int>{2, 0, 10, 1, 0}));
}

}  // namespace
}  // namespace screens_test
