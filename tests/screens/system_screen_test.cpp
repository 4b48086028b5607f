// The system screens as the program shows them for now: the shared pictures
// and the menu bar, reached from the title and from the story.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "demogen/demo_palette.h"
#include "screens/config_scene.h"
#include "screens/data_scene.h"
#include "screens/menu_bar.h"
#include "screens/play_view_scene.h"
#include "screens/random_background.h"
#include "screens/sound_view_scene.h"
#include "screens/app_run_support.h"

namespace screens_test {
namespace {

namespace pal = demo_palette;

// The demo at 1280 x 720, so that design pixels are screen pixels.
class SystemScreenRun : public DemoRun {
 protected:
  // The configuration is saved here, before a test calls Run, so the program starts from it. Slot
  // 52 at 0 keeps the 16:9 size; the second test sets it to 1 to get a 4:3 one.
  void SetUp() override {
    DemoRun::SetUp();
    SaveDemoConfig(
        [](CConfigData& config) {
          config.m_GlobalValue[4] = 1;
          config.m_Config[30] = 1;
          config.m_Config[52] = 0;
        },
        0);
  }

  // A step acts once when it is ready, at least four passes after the one before.
  struct Step {
    const char* name;
    // Asked once per pass, after the spacing has run out, until it first says true. It may store
    // the scene it found, and act then uses that pointer in the same pass.
    std::function<bool(CApp*)> ready;
    std::function<void(CApp*)> act;
  };

  // Passes the logo and the title's key wait, records every scene request
  // and plays the steps in order; true when all were played.
  bool Play(const std::vector<Step>& steps, bool endsByItself = false) {
    std::size_t next = 0;
    // Far enough below zero that the spacing checks hold from the first pass on.
    int lastAct = -100;
    // Returning true asks for another pass and false ends the run.
    Run([&](int n, CApp* app) {
      audio_.Pump(735);
      // Recorded before any step acts, so a step that reads requests_ sees what was queued up to
      // this pass.
      Record(app);
      if (watch_) watch_(app);
      if (CLogoScene* logo = Current<CLogoScene>(app, 5)) {
        if ((logo->GetState() == CLogoScene::kFirstWait || logo->GetState() == CLogoScene::kSecondWait) &&
            n >= lastAct + 3) {
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
          lastAct = n;
        }
        return true;
      }
      // This also serves a title that starts anew in the middle of a script: its logo wait is
      // clicked away here, so no step is written for it. Setting lastAct holds back the next step
      // as well.
      if (CTitleScene* title = Current<CTitleScene>(app, 6);
          title && title->GetState() == CTitleScene::kLogoWait && !app->IsSceneChanging() && n >= lastAct + 3) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
        lastAct = n;
        return true;
      }
      // This has to come before steps[next] is read below. With endsByItself the passes go on
      // after the last step, until the program ends or the pass limit is hit.
      if (next == steps.size()) return endsByItself;
      // After an act on pass 100 the next step is first asked on pass 104. The gap leaves time for
      // posted input to take effect, which is why a step checks the outcome of the click made by
      // the step before it.
      if (n < lastAct + 4 || !steps[next].ready(app)) return true;
      SCOPED_TRACE(steps[next].name);
      steps[next].act(app);
      // A failed ASSERT inside act returns from act alone, so the step still counts as played and
      // the script goes on.
      ++next;
      lastAct = n;
      return true;
    });
    EXPECT_FALSE(hitLimit_);
    // The program can end before the script is through without hitting the limit, so the count is
    // checked separately.
    EXPECT_EQ(next, steps.size());
    return next == steps.size();
  }

  // Every jump and transition queued, in order, once each.
  struct Request {
    std::vector<int> jump;
    // This and frames stay -1 when the queue holds a jump without a transition.
    int transition = -1;
    int frames = -1;
    bool operator==(const Request&) const = default;
  };
  // Folds the whole queue into one Request. If the queue holds several entries of one kind, the
  // last of them wins.
  void Record(CApp* app) {
    if (app->m_pSceneTaskControl == nullptr) return;
    Request r;
    for (const SceneRequest& q : app->m_pSceneTaskControl->GetRequestQueue()) {
      if (q.kind == SceneRequest::kJump) r.jump = q.sceneKinds;
      if (q.kind == SceneRequest::kBeginTransition) {
        r.transition = q.transitionType;
        r.frames = q.frames;
      }
    }
    // A transition queued without a jump is not recorded.
    if (r.jump.empty()) return;
    // A queue can show the same content on several passes, so a request equal to the newest one is
    // skipped. A, A, B, A leaves A, B, A; two equal requests with nothing between them count as
    // one.
    if (requests_.empty() || !(requests_.back() == r)) requests_.push_back(r);
  }

  // The plain system screen of a kind, current and idle, else null.
  template <class Scene>
  static Scene* Idle(CApp* app, int kind) {
    Scene* scene = Current<Scene>(app, kind);
    return scene && !app->IsSceneChanging() ? scene : nullptr;
  }
  static CTitleScene* TitleMenu(CApp* app) {
    // A flip state of -1 means that no menu button is still turning, so the main menu is at rest
    // when this gives the title.
    CTitleScene* title = Current<CTitleScene>(app, 6);
    return title && title->GetState() == CTitleScene::kMainMenu && title->GetFlipState() == -1 &&
                   !app->IsSceneChanging()
               ? title
               : nullptr;
  }
  static void ClickAt(CApp* app, POINT p) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); }
  static void RightClick(CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 640, 360); }
  // Rows are 46 pixels apart and the click lands 20 below a row's top: button 3 gives 363 + 138 +
  // 20 = 521.
  static POINT TitleButton(int i) { return POINT{580, 363 + 46 * i + 20}; }
  // Inside an item's cell (150 x 56 in the demo), at scale s.
  static POINT Item(int item, float s = 1.0f) {
    // The offset is added in design pixels before scaling, so the point stays inside the cell at a
    // smaller size. For a cell at 1114, 271 and a scale of 0.625 this gives 733, 181.
    const POINT at = CMenuBar::ItemPosition(item);
    return POINT{static_cast<int>(static_cast<float>(at.x + 60) * s), static_cast<int>(static_cast<float>(at.y + 20) * s)};
  }
  // The colour of a look of an item's cell, read near its top left corner.
  bool ItemLooks(int item, int look) const {
    // The position is not scaled here, so this works at 1280 x 720 only; the steps after the size
    // change read their pixels directly.
    const POINT at = CMenuBar::ItemPosition(item);
    return Near(Pixel(at.x + 10, at.y + 8), pal::MenuBarCell(item, look));
  }
  static int BackgroundIndex(const std::string& name) {
    for (int i = 0; i < kRandomBackgroundCount; ++i)
      if (name == kRandomBackgroundNames[i]) return i;
    // Callers must check for -1 before they use the result as an index.
    return -1;
  }

  std::vector<Request> requests_;
  // Called on every pass, for what lasts less than a step.
  std::function<void(CApp*)> watch_;
};

TEST_F(SystemScreenRun, FromTheTitleTheBarLeadsBetweenScreensBackAndAway) {
  std::atomic<int> closeQuestions{0};
  // Answers yes and counts the call. The test expects the program to end through its own question
  // window, so the count has to stay 0.
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) {
    ++closeQuestions;
    return IDYES;
  });
  // Filled in by the sound room's step and read by watch_, which does nothing until then.
  CSoundViewScene* soundRoom = nullptr;
  bool soundRoomLeft = false;
  watch_ = [&](CApp* app) {
    // The comparison with the current scene comes before the pointer is used, so a sound room that
    // is gone is never touched. The null test is needed as well: before the step both sides are
    // null and would compare equal.
    if (soundRoomLeft || Current<CSoundViewScene>(app, 12) != soundRoom || soundRoom == nullptr ||
        !soundRoom->IsLeaving())
      return;
    soundRoomLeft = true;
    CMenuBar& bar = soundRoom->GetMenuBar();
    // While the screen leaves, the check mark has already moved from its own item to the chosen
    // one, and saving is still disabled because no game is running.
    EXPECT_EQ(bar.m_Selected, CMenuBar::kPlayView);
    EXPECT_TRUE(bar.GetButton(CMenuBar::kPlayView).IsCheck());
    EXPECT_FALSE(bar.GetButton(CMenuBar::kSoundView).IsCheck());
    EXPECT_TRUE(bar.GetButton(CMenuBar::kSave).IsDisable());
  };
  // The route is title, configuration (13), sound room (12), replay (11), back to the title,
  // configuration again, a new title through the question, the load screen (7), and the end of the
  // program. Steps depend on where the one before left the pointer and the screen.
  const std::vector<Step> steps = {
      {"configuration from the title", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) { ClickAt(app, TitleButton(3)); }},
      {"look at the configuration screen",
       [](CApp* app) {
         // Once the emblem has turned back to face the player.
         CConfigScene* config = Idle<CConfigScene>(app, 13);
         return config && config->GetParts().GetEmblemSpin().GetDegrees() == -360;
       },
       [&](CApp* app) {
         CConfigScene* config = Current<CConfigScene>(app, 13);
         CMenuBar& bar = config->GetMenuBar();
         // The labelled background picked, left of the bar and clear of the filter.
         const int bg = BackgroundIndex(config->GetParts().GetBackgroundName());
         // Stops this step before -1 could index the table of background colours.
         ASSERT_GE(bg, 0);
         EXPECT_TRUE(Near(Pixel(600, 400), pal::kSystemBackgrounds[bg])) << std::hex << Pixel(600, 400);
         EXPECT_FALSE(config->GetParts().GetFilterName().empty());
         EXPECT_FALSE(config->GetParts().HasBand());
         // The bar's strip from x 1103, the frame at the edge, the emblem turned back to face.
         EXPECT_TRUE(Near(Pixel(1106, 30), pal::kMenuBarBack)) << std::hex << Pixel(1106, 30);
         EXPECT_FALSE(Near(Pixel(1100, 30), pal::kMenuBarBack));
         EXPECT_TRUE(Near(Pixel(640, 4), pal::kSystemFrame)) << std::hex << Pixel(640, 4);
         EXPECT_TRUE(Near(Pixel(22 + 50, 18 + 10), pal::EmblemCell(5))) << std::hex << Pixel(72, 28);
         // Its own item checked; no game, so no saving.
         EXPECT_TRUE(bar.GetButton(CMenuBar::kConfig).IsCheck());
         EXPECT_TRUE(ItemLooks(CMenuBar::kConfig, pal::kChecked));
         EXPECT_TRUE(bar.GetButton(CMenuBar::kSave).IsDisable());
         EXPECT_TRUE(ItemLooks(CMenuBar::kSave, pal::kDisabled));
         EXPECT_TRUE(ItemLooks(CMenuBar::kLoad, pal::kNormal));
         // Nothing has been chosen yet; after a choice this holds the item's number.
         EXPECT_EQ(bar.m_Selected, -1);
         // Its own item does not react; the pointer then rests on the sound room.
         ClickAt(app, Item(CMenuBar::kConfig));
       }},
      {"point at the sound room", [](CApp* app) { return Idle<CConfigScene>(app, 13) != nullptr; },
       [&](CApp* app) {
         // The click on the screen's own item has had its passes by now: the screen stays and no
         // jump to itself was queued.
         EXPECT_FALSE(Current<CConfigScene>(app, 13)->IsLeaving());
         EXPECT_TRUE(requests_.empty() || requests_.back().jump != std::vector<int>{13});
         const POINT p = Item(CMenuBar::kSoundView);
         // The pointer is only moved. The over look is read one step later, when a frame drawn
         // with it has been presented.
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
       }},
      {"space chooses it", [](CApp* app) { return Idle<CConfigScene>(app, 13) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(ItemLooks(CMenuBar::kSoundView, pal::kOver));
         // No pointer position goes with the key; it chooses the item the pointer rests on.
         platform::PostInputMessage(app->GetHWnd(), WM_KEYDOWN, 0x20, 0);
         platform::PostInputMessage(app->GetHWnd(), WM_KEYUP, 0x20, 0);
       }},
      {"the sound room, a click at the right edge on the replay's row",
       [](CApp* app) { return Idle<CSoundViewScene>(app, 12) != nullptr; },
       [&](CApp* app) {
         // Reading back() of an empty list would be undefined, so this ends the step first.
         ASSERT_FALSE(requests_.empty());
         EXPECT_EQ(requests_.back(), (Request{{12}, 1, 30}));
         soundRoom = Current<CSoundViewScene>(app, 12);
         EXPECT_TRUE(soundRoom->GetMenuBar().GetButton(CMenuBar::kSoundView).IsCheck());
         EXPECT_TRUE(Near(Pixel(72, 28), pal::EmblemCell(4))) << std::hex << Pixel(72, 28);
         // A cell at x 1114 that is 150 wide ends at 1264, so x 1270 lies outside the picture of
         // the item. The click works because an item's hit area reaches to the screen's edge.
         ClickAt(app, POINT{1270, CMenuBar::ItemPosition(CMenuBar::kPlayView).y + 20});
       }},
      {"the replay, ask for the title", [](CApp* app) { return Idle<CPlayViewScene>(app, 11) != nullptr; },
       [&](CApp* app) {
         // As the sound room left.
         EXPECT_TRUE(soundRoomLeft);
         EXPECT_EQ(requests_.back(), (Request{{11}, 1, 30}));
         ClickAt(app, Item(CMenuBar::kTitle));
       }},
      {"a right click closes the question",
       [](CApp* app) {
         CPlayViewScene* replay = Idle<CPlayViewScene>(app, 11);
         // The question belongs to the scene, which stays current and idle while it is open.
         return replay && replay->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [&](CApp* app) {
         CPlayViewScene* replay = Current<CPlayViewScene>(app, 11);
         EXPECT_EQ(replay->GetConfirmationWindow()->GetQuestion(), CConfirmationWindow::kBackToTitle);
         EXPECT_EQ(replay->GetMenuBar().m_Selected, CMenuBar::kTitle);
         EXPECT_TRUE(replay->GetMenuBar().GetButton(CMenuBar::kTitle).IsCheck());
         RightClick(app);
       }},
      {"closed, still on the replay; back",
       [](CApp* app) {
         CPlayViewScene* replay = Idle<CPlayViewScene>(app, 11);
         return replay && replay->GetConfirmationWindow()->GetState() == CConfirmationWindow::kClosed;
       },
       [&](CApp* app) {
         CPlayViewScene* replay = Current<CPlayViewScene>(app, 11);
         // Refusing the question takes the check mark off the title item again, and the screen is
         // not left.
         EXPECT_FALSE(replay->GetMenuBar().GetButton(CMenuBar::kTitle).IsCheck());
         EXPECT_FALSE(replay->IsLeaving());
         ClickAt(app, Item(CMenuBar::kBack));
       }},
      {"back on the title, configuration again", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [&](CApp* app) {
         CTitleScene* title = TitleMenu(app);
         EXPECT_FALSE(title->GetMainButton(1).IsCheck());
         EXPECT_FALSE(title->GetMainButton(3).IsCheck());
         EXPECT_EQ(app->m_ConfigData.m_Config[35], 0);
         ClickAt(app, TitleButton(3));
       }},
      {"ask for the title", [](CApp* app) { return Idle<CConfigScene>(app, 13) != nullptr; },
       [](CApp* app) { ClickAt(app, Item(CMenuBar::kTitle)); }},
      {"yes",
       [](CApp* app) {
         CConfigScene* config = Idle<CConfigScene>(app, 13);
         return config && config->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [](CApp* app) { ClickAt(app, POINT{376, 331}); }},
      {"the title anew; load", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [&](CApp* app) {
         // Through the title's jump task.
         ASSERT_GE(requests_.size(), 2u);
         EXPECT_EQ(requests_[requests_.size() - 2], (Request{{21}, 1, 60}));
         ClickAt(app, TitleButton(1));
       }},
      {"the load screen, ask to end", [](CApp* app) { return Idle<CDataScene>(app, 7) != nullptr; },
       [](CApp* app) {
         EXPECT_TRUE(Current<CDataScene>(app, 7)->GetMenuBar().GetButton(CMenuBar::kLoad).IsCheck());
         ClickAt(app, Item(CMenuBar::kExit));
       }},
      {"yes",
       [](CApp* app) {
         CDataScene* load = Idle<CDataScene>(app, 7);
         return load && load->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [](CApp* app) {
         EXPECT_EQ(Current<CDataScene>(app, 7)->GetConfirmationWindow()->GetQuestion(), CConfirmationWindow::kQuitGame);
         ClickAt(app, POINT{376, 331});
       }},
  };
  // Set before Play, which starts the run. Passing true lets the passes go on after the last
  // click, so that the answer itself ends the program.
  passLimit_ = 6000;
  Play(steps, true);
  // Ended by the answer, before the last step, without the close question.
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(requests_.back(), (Request{{20}, 1, 60}));
  EXPECT_EQ(closeQuestions.load(), 0);
}

// From the story the save item is offered; with a replay running below only
// load, configuration, title, exit and back react; a locked bar or an open
// question takes no input; a size change places the bar anew.
TEST_F(SystemScreenRun, FromTheStoryOverAReplayLockedAndResized) {
  CConfigScene* config = nullptr;
  auto story = [](CApp* app) { return WaitingMessage(app) != nullptr; };
  // Refreshes config on every poll, and sets it to null when the screen is not idle. Steps that
  // use config need this as their ready function, or they would hold the pointer of a screen
  // opened earlier.
  auto configIdle = [&](CApp* app) {
    config = Idle<CConfigScene>(app, 13);
    return config != nullptr;
  };
  // The number of recorded requests before the first click that must be refused.
  int quietFrom = 0;
  bool leftChecked = false;
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, TitleButton(0)); }},
      {"configuration from the story", story,
       [](CApp* app) { app->RequestCallScene(SceneKind::kConfig, 30); }},
      {"saving is offered; back", configIdle,
       [&](CApp* app) {
         EXPECT_FALSE(config->GetMenuBar().GetButton(CMenuBar::kSave).IsDisable());
         EXPECT_TRUE(ItemLooks(CMenuBar::kSave, pal::kNormal));
         ClickAt(app, Item(CMenuBar::kBack));
       }},
      {"a replay below", story,
       [&](CApp* app) {
         // Set before the call, so the screen opens with the replay already counted.
         app->m_PlayViewSceneCount = 1;
         app->RequestCallScene(SceneKind::kConfig, 30);
       }},
      {"only some items react", configIdle,
       [&](CApp* app) {
         CMenuBar& bar = config->GetMenuBar();
         for (int item : {0, 2, 3, 4}) EXPECT_TRUE(bar.GetButton(item).IsDisable()) << item;
         for (int item : {1, 5, 6, 7, 8}) EXPECT_FALSE(bar.GetButton(item).IsDisable()) << item;
         EXPECT_TRUE(ItemLooks(CMenuBar::kCgView, pal::kDisabled));
         // Three clicks that must do nothing follow: the disabled gallery item, load while locked,
         // and load under the question. The count is compared again after them.
         quietFrom = static_cast<int>(requests_.size());
         ClickAt(app, Item(CMenuBar::kCgView));
       }},
      {"locked", configIdle,
       [&](CApp* app) {
         EXPECT_FALSE(config->IsLeaving());
         config->GetMenuBar().m_Locked = true;
         ClickAt(app, Item(CMenuBar::kLoad));
       }},
      {"unlocked, the question", configIdle,
       [&](CApp* app) {
         EXPECT_FALSE(config->IsLeaving());
         // A click on a locked bar must not leave a check mark behind either.
         EXPECT_FALSE(config->GetMenuBar().GetButton(CMenuBar::kLoad).IsCheck());
         config->GetMenuBar().m_Locked = false;
         ClickAt(app, Item(CMenuBar::kExit));
       }},
      {"the bar is deaf under the question",
       [&](CApp* app) {
         // configIdle comes first, because it sets the config that the second half uses.
         return configIdle(app) && config->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [&](CApp* app) { ClickAt(app, Item(CMenuBar::kLoad)); }},
      {"still open; close it", configIdle,
       [&](CApp* app) {
         EXPECT_FALSE(config->IsLeaving());
         EXPECT_EQ(config->GetConfirmationWindow()->GetState(), CConfirmationWindow::kOpen);
         EXPECT_EQ(static_cast<int>(requests_.size()), quietFrom);
         RightClick(app);
       }},
      {"load reacts",
       [&](CApp* app) {
         return configIdle(app) && config->GetConfirmationWindow()->GetState() == CConfirmationWindow::kClosed;
       },
       [&](CApp* app) {
         EXPECT_FALSE(config->GetMenuBar().GetButton(CMenuBar::kExit).IsCheck());
         ClickAt(app, Item(CMenuBar::kLoad));
         // The choice shows every item enabled as the screen leaves.
         watch_ = [&, left = config](CApp* a) {
           if (leftChecked || Current<CConfigScene>(a, 13) != left || !left->IsLeaving()) return;
           leftChecked = true;
           EXPECT_TRUE(left->GetMenuBar().GetButton(CMenuBar::kLoad).IsCheck());
           // These are the four items that were disabled before, and the replay count is still 1
           // here.
           for (int item : {0, 2, 3, 4}) EXPECT_FALSE(left->GetMenuBar().GetButton(item).IsDisable()) << item;
         };
       }},
      {"the load screen; the replay ends; a smaller window",
       [](CApp* app) { return Idle<CDataScene>(app, 7) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(leftChecked);
         EXPECT_EQ(requests_.back(), (Request{{7}, 1, 30}));
         // Cleared before the size change, so that the save item is expected to be enabled on the
         // bar placed anew.
         app->m_PlayViewSceneCount = 0;
         // 800 x 600, a 4:3 size, as the configuration screen would ask for it.
         app->m_ConfigData.m_Config[52] = 1;
         app->m_ConfigData.m_Config[53] = 2;
         app->m_RequestedScreenMode = 12;
       }},
      {"the bar at the new scale",
       [](CApp* app) { return Client(app).cx == 800 && Idle<CDataScene>(app, 7) != nullptr; },
       [&](CApp* app) {
         CDataScene* load = Current<CDataScene>(app, 7);
         CMenuBar& bar = load->GetMenuBar();
         const POINT at = bar.GetButton(CMenuBar::kPlayView).GetPosition();
         // The scale is 800 / 1280 = 0.625. The products 696.25 and 169.375 are cut to 696 and
         // 169, not rounded.
         EXPECT_EQ(at.x, static_cast<int>(1114 * 0.625f));
         EXPECT_EQ(at.y, static_cast<int>(271 * 0.625f));
         const RECT hit = bar.GetButton(CMenuBar::kPlayView).GetHitRect();
         // The hit area again ends at the window's edge, beyond the cell's own end at 1264 * 0.625
         // = 790; the click at x 796 below relies on that.
         EXPECT_EQ(hit.right, 800);
         EXPECT_EQ(hit.bottom - hit.top, static_cast<int>(56 * 0.625f));
         // The band covers what lies under the 16:9 picture.
         EXPECT_TRUE(load->GetParts().HasBand());
         // The picture is 720 * 0.625 = 450 pixels high in a window of 600, so y 500 lies in the
         // band below it.
         EXPECT_TRUE(Near(Pixel(20, 500), pal::kBand)) << std::hex << Pixel(20, 500);
         EXPECT_TRUE(bar.GetButton(CMenuBar::kLoad).IsCheck());
         EXPECT_FALSE(bar.GetButton(CMenuBar::kSave).IsDisable());
         ClickAt(app, POINT{796, at.y + 10});
       }},
      {"the replay; back to the story", [](CApp* app) { return Idle<CPlayViewScene>(app, 11) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(requests_.back(), (Request{{11}, 1, 30}));
         // The scale has to be passed now, since item positions are given in design pixels.
         ClickAt(app, Item(CMenuBar::kBack, 0.625f));
       }},
      {"the story again", story, [](CApp*) {}},
  };
  passLimit_ = 6000;
  // The last step does nothing but wait for the story. Without endsByItself the run stops on the
  // pass after it.
  Play(steps);
}

}  // namespace
}  // namespace screens_test
