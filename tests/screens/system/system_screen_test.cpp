// The system screens as the program shows them for now: the shared pictures
// and the menu bar, reached from the title and from the story.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "base/path_util.h"
#include "demogen/demo_palette.h"
#include "screens/app_run_support.h"
#include "screens/config/config_scene.h"
#include "screens/data/data_scene.h"
#include "screens/replay/play_view_scene.h"
#include "screens/sound_room/sound_view_scene.h"
#include "screens/sound_room/sound_view_tracks.h"
#include "screens/story/game_main_scene.h"
#include "screens/system/menu_bar.h"
#include "screens/system/random_background.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"
#include "writers/bmp_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

namespace pal = demo_palette;

// The demo at 1280 x 720, so that design pixels are screen pixels.
class SystemScreenRun : public DemoRun {
 protected:
  void SetUp() override {
    DemoRun::SetUp();
    SaveDesignSizeConfig();
  }

  using Step = WalkStep;

  // Passes the logo and the title's key wait, records every scene request
  // and plays the steps in order, each at least four passes after the one
  // before; true when all were played.
  bool Play(const std::vector<Step>& steps, bool endsByItself = false) {
    return PlaySteps(
        steps, 4,
        [this](int, CApp* app) {
          // Runs on every pass. 735 is a sixtieth of the 44100 rate that Strength assumes. The
          // watch comes last, so it sees the requests that Record took in the same pass.
          Listen(audio_.Pump(735));
          Record(app);
          if (watch_) watch_(app);
        },
        endsByItself);
  }

  // Every jump and transition queued, in order, once each.
  struct Request {
    // An empty jump means that no jump was found in the queue, and -1 that no transition was
    // queued with it. The defaulted comparison covers all three fields, so an expectation such as
    // {{kSoundView}, 1, 30} also pins the type and length of the transition.
    std::vector<int> jump;
    int transition = -1;
    int frames = -1;
    bool operator==(const Request&) const = default;
  };
  // Folds the whole queue into one Request. A queue without a jump is ignored, and a request that
  // stays queued over several passes is stored once, because it equals the last one stored. Two
  // equal requests in direct succession therefore count as one.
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
    if (r.jump.empty()) return;
    if (requests_.empty() || !(requests_.back() == r)) requests_.push_back(r);
  }

  // The plain system screen of a kind, current and idle, else null.
  template <class Scene>
  static Scene* Idle(CApp* app, int kind) {
    // A scene that is current but still fading in or out gives null as well. Steps wait on this,
    // so their clicks and pixel reads do not fall into a transition.
    Scene* scene = Current<Scene>(app, kind);
    return scene && !app->IsSceneChanging() ? scene : nullptr;
  }
  static void ClickAt(CApp* app, POINT p) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); }
  static void RightClick(CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 640, 360); }
  // The title's buttons stand 46 apart from y 363, and the point is 20 below the top edge: button
  // 3 is clicked at (580, 521).
  static POINT TitleButton(int i) { return POINT{580, 363 + 46 * i + 20}; }
  // Inside an item's cell (150 x 56 in the demo), at scale s.
  static POINT Item(int item, float s = 1.0f) {
    // The offset is added in design pixels and the sum is then scaled and truncated. With the
    // replay item at (1114, 271) the point is (1174, 291) at full size, and at scale 0.625 it is
    // (733, 181).
    const POINT at = CMenuBar::ItemPosition(item);
    return POINT{static_cast<int>(static_cast<float>(at.x + 60) * s), static_cast<int>(static_cast<float>(at.y + 20) * s)};
  }
  // The colour of a look of an item's cell, read near its top left corner.
  bool ItemLooks(int item, int look) const {
    // The position is used unscaled, so this reading holds at the 1280 x 720 size alone. The
    // checks made after the change to 800 x 600 ask the buttons for their state instead.
    const POINT at = CMenuBar::ItemPosition(item);
    return Near(Pixel(at.x + 10, at.y + 8), pal::MenuBarCell(item, look));
  }
  static int BackgroundIndex(const std::string& name) {
    // Gives -1 for a name that is not in the list; the caller has to check this before it indexes
    // the palette with the result.
    for (int i = 0; i < kRandomBackgroundCount; ++i)
      if (name == kRandomBackgroundNames[i]) return i;
    return -1;
  }

  // Keeps the last output of the mixer, left channel.
  void Listen(const std::vector<std::int16_t>& out) {
    // The mixer's output alternates left and right, so every second value is the left channel. The
    // oldest samples are dropped from the front once more than kHeardFrames are held, which also
    // keeps the iterator subtraction within the buffer.
    for (std::size_t i = 0; i < out.size(); i += 2) heard_.push_back(out[i]);
    if (heard_.size() > kHeardFrames) heard_.erase(heard_.begin(), heard_.end() - kHeardFrames);
  }
  // The strength of one frequency in what was heard last (Goertzel).
  double Strength(double hz) const {
    // One pass over the samples with two values of memory gives the squared magnitude at a single
    // frequency. It is not normalised: it grows with the square of both the amplitude and the
    // number of samples, so results compare fairly only over the same stretch of sound.
    const double w = 2.0 * 3.14159265358979 * hz / 44100.0;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (const std::int16_t x : heard_) {
      const double s0 = x + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
  }
  // The demo's music tone loudest in what was heard last (0 for silence).
  double LoudestMusic() const {
    // The starting strength is the floor below which everything counts as silence. With 4410
    // samples a tone of amplitude A reaches about (A x 2205) squared, so 1e9 stands for an
    // amplitude of roughly 14 in 16-bit samples. Weaker tones leave the result at 0.
    double best = 0.0, bestStrength = 1e9;
    for (const double hz : {196.0, 262.0, 294.0, 349.0, 392.0, 523.0}) {
      const double strength = Strength(hz);
      if (strength > bestStrength) {
        best = hz;
        bestStrength = strength;
      }
    }
    return best;
  }
  // A tenth of a second at 44100 Hz. This separates frequencies about 10 Hz apart, enough for the
  // music tones above, whose closest pair, 262 and 294, lies 32 Hz apart.
  static constexpr std::size_t kHeardFrames = 4410;
  std::vector<std::int16_t> heard_;

  std::vector<Request> requests_;
  // Called on every pass, for what lasts less than a step.
  std::function<void(CApp*)> watch_;
};

// Walks from the title through configuration, sound room, replay and load by way of the menu bar,
// and ends the program with the bar's exit item. Each step holds a label, the condition to wait
// for and the action to run then; an action mostly checks what the previous one caused before it
// gives the next input.
TEST_F(SystemScreenRun, FromTheTitleTheBarLeadsBetweenScreensBackAndAway) {
  std::atomic<int> closeQuestions{0};
  // Answers yes to any message box and counts it. The count must still be 0 at the end: leaving
  // through the program's own confirmation window may not bring up a second question.
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) {
    ++closeQuestions;
    return IDYES;
  });
  CSoundViewScene* soundRoom = nullptr;
  bool soundRoomLeft = false;
  watch_ = [&](CApp* app) {
    // Looks at the sound room while it is leaving, a state too short to be caught by a step. For
    // another scene Current gives null, which would equal a soundRoom not yet set, so the null
    // test has to stand before the call to IsLeaving. The flag makes the checks run once.
    if (soundRoomLeft || Current<CSoundViewScene>(app, SceneKind::kSoundView) != soundRoom || soundRoom == nullptr ||
        !soundRoom->IsLeaving())
      return;
    soundRoomLeft = true;
    CMenuBar& bar = soundRoom->GetMenuBar();
    EXPECT_EQ(bar.m_Selected, CMenuBar::kPlayView);
    EXPECT_TRUE(bar.GetButton(CMenuBar::kPlayView).IsCheck());
    EXPECT_FALSE(bar.GetButton(CMenuBar::kSoundView).IsCheck());
    EXPECT_TRUE(bar.GetButton(CMenuBar::kSave).IsDisable());
  };
  const std::vector<Step> steps = {
      {"configuration from the title", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) { ClickAt(app, TitleButton(3)); }},
      {"look at the configuration screen",
       [](CApp* app) {
         // Once the emblem has turned back to face the player.
         CConfigScene* config = Idle<CConfigScene>(app, SceneKind::kConfig);
         return config && config->GetParts().GetEmblemSpin().GetDegrees() == -360;
       },
       [&](CApp* app) {
         CConfigScene* config = Current<CConfigScene>(app, SceneKind::kConfig);
         CMenuBar& bar = config->GetMenuBar();
         // The labelled background picked, below the panels, left of the bar and clear of the filter.
         const int bg = BackgroundIndex(config->GetParts().GetBackgroundName());
         ASSERT_GE(bg, 0);
         EXPECT_TRUE(Near(Pixel(800, 690), pal::kSystemBackgrounds[bg])) << std::hex << Pixel(800, 690);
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
         EXPECT_EQ(bar.m_Selected, -1);
         // Its own item does not react; the pointer then rests on the sound room.
         ClickAt(app, Item(CMenuBar::kConfig));
       }},
      {"point at the sound room", [](CApp* app) { return Idle<CConfigScene>(app, SceneKind::kConfig) != nullptr; },
       [&](CApp* app) {
         EXPECT_FALSE(Current<CConfigScene>(app, SceneKind::kConfig)->IsLeaving());
         // An earlier request may still be the last one in the list, or there may be none at all.
         // What counts is that the click on the screen's own item did not queue a jump to that
         // same screen.
         EXPECT_TRUE(requests_.empty() || requests_.back().jump != std::vector<int>{SceneKind::kConfig});
         const POINT p = Item(CMenuBar::kSoundView);
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
       }},
      {"space chooses it", [](CApp* app) { return Idle<CConfigScene>(app, SceneKind::kConfig) != nullptr; },
       [&](CApp* app) {
         // The hovered look proves that the pointer move of the step before has arrived. Without
         // it the space key would have no item to choose.
         EXPECT_TRUE(ItemLooks(CMenuBar::kSoundView, pal::kOver));
         platform::PostInputMessage(app->GetHWnd(), WM_KEYDOWN, 0x20, 0);
         platform::PostInputMessage(app->GetHWnd(), WM_KEYUP, 0x20, 0);
       }},
      {"the sound room, a click at the right edge on the replay's row",
       [](CApp* app) { return Idle<CSoundViewScene>(app, SceneKind::kSoundView) != nullptr; },
       [&](CApp* app) {
         ASSERT_FALSE(requests_.empty());
         EXPECT_EQ(requests_.back(), (Request{{SceneKind::kSoundView}, 1, 30}));
         soundRoom = Current<CSoundViewScene>(app, SceneKind::kSoundView);
         EXPECT_TRUE(soundRoom->GetMenuBar().GetButton(CMenuBar::kSoundView).IsCheck());
         EXPECT_TRUE(Near(Pixel(72, 28), pal::EmblemCell(4))) << std::hex << Pixel(72, 28);
         // The item's picture is 150 wide and starts at x 1114, so it ends at 1264 and x 1270 lies
         // to the right of it. The click still counts, because the hit rectangle runs on to the
         // edge of the screen.
         ClickAt(app, POINT{1270, CMenuBar::ItemPosition(CMenuBar::kPlayView).y + 20});
       }},
      {"the replay, ask for the title",
       [](CApp* app) { return Idle<CPlayViewScene>(app, SceneKind::kPlayView) != nullptr; },
       [&](CApp* app) {
         // As the sound room left.
         EXPECT_TRUE(soundRoomLeft);
         EXPECT_EQ(requests_.back(), (Request{{SceneKind::kPlayView}, 1, 30}));
         ClickAt(app, Item(CMenuBar::kTitle));
       }},
      {"a right click closes the question",
       [](CApp* app) {
         CPlayViewScene* replay = Idle<CPlayViewScene>(app, SceneKind::kPlayView);
         return replay && replay->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [&](CApp* app) {
         CPlayViewScene* replay = Current<CPlayViewScene>(app, SceneKind::kPlayView);
         EXPECT_EQ(replay->GetConfirmationWindow()->GetQuestion(), CConfirmationWindow::kBackToTitle);
         // While the question is open the title item stays selected and checked, although the
         // screen has not begun to leave. The next step expects the right click to release it
         // again.
         EXPECT_EQ(replay->GetMenuBar().m_Selected, CMenuBar::kTitle);
         EXPECT_TRUE(replay->GetMenuBar().GetButton(CMenuBar::kTitle).IsCheck());
         RightClick(app);
       }},
      {"closed, still on the replay; back",
       [](CApp* app) {
         CPlayViewScene* replay = Idle<CPlayViewScene>(app, SceneKind::kPlayView);
         return replay && replay->GetConfirmationWindow()->GetState() == CConfirmationWindow::kClosed;
       },
       [&](CApp* app) {
         CPlayViewScene* replay = Current<CPlayViewScene>(app, SceneKind::kPlayView);
         EXPECT_FALSE(replay->GetMenuBar().GetButton(CMenuBar::kTitle).IsCheck());
         EXPECT_FALSE(replay->IsLeaving());
         ClickAt(app, Item(CMenuBar::kBack));
       }},
      {"back on the title, configuration again", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [&](CApp* app) {
         CTitleScene* title = TitleMenu(app);
         // Coming back has released the title's buttons and the return mark reads 0, so the
         // configuration button can be chosen a second time.
         EXPECT_FALSE(title->GetMainButton(1).IsCheck());
         EXPECT_FALSE(title->GetMainButton(3).IsCheck());
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTitleReturn], 0);
         ClickAt(app, TitleButton(3));
       }},
      {"ask for the title", [](CApp* app) { return Idle<CConfigScene>(app, SceneKind::kConfig) != nullptr; },
       [](CApp* app) { ClickAt(app, Item(CMenuBar::kTitle)); }},
      {"yes",
       [](CApp* app) {
         CConfigScene* config = Idle<CConfigScene>(app, SceneKind::kConfig);
         return config && config->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [](CApp* app) { ClickAt(app, POINT{376, 331}); }},
      {"the title anew; load", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [&](CApp* app) {
         // Through the title's jump task.
         ASSERT_GE(requests_.size(), 2u);
         // The jump to the title is made in two requests: one to the jump task and a later one
         // from there. The one of interest is therefore the last but one, and the size check above
         // keeps that index valid.
         EXPECT_EQ(requests_[requests_.size() - 2], (Request{{SceneKind::kJumpToTitle}, 1, 60}));
         ClickAt(app, TitleButton(1));
       }},
      {"the load screen, ask to end", [](CApp* app) { return Idle<CDataScene>(app, SceneKind::kLoad) != nullptr; },
       [](CApp* app) {
         EXPECT_TRUE(Current<CDataScene>(app, SceneKind::kLoad)->GetMenuBar().GetButton(CMenuBar::kLoad).IsCheck());
         ClickAt(app, Item(CMenuBar::kExit));
       }},
      {"yes",
       [](CApp* app) {
         CDataScene* load = Idle<CDataScene>(app, SceneKind::kLoad);
         return load && load->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [](CApp* app) {
         EXPECT_EQ(Current<CDataScene>(app, SceneKind::kLoad)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kQuitGame);
         // The Yes button stands at (306, 312) in the design, which equals screen pixels here; the
         // click lands 70 to the right and 19 below its corner.
         ClickAt(app, POINT{376, 331});
       }},
  };
  passLimit_ = 6000;
  Play(steps, true);
  // Ended by the answer, before the last step, without the close question.
  EXPECT_FALSE(hitLimit_);
  // The last request is the jump to the exit task, with the 60-frame transition that the jump to
  // the title used, where moves between the bar's screens use 30.
  EXPECT_EQ(requests_.back(), (Request{{SceneKind::kJumpToExit}, 1, 60}));
  EXPECT_EQ(closeQuestions.load(), 0);
}

// From the story the save item is offered; with a replay running below only
// load, configuration, title, exit and back react; a locked bar or an open
// question takes no input; a size change places the bar anew.
TEST_F(SystemScreenRun, FromTheStoryOverAReplayLockedAndResized) {
  CConfigScene* config = nullptr;
  auto story = [](CApp* app) { return WaitingMessage(app) != nullptr; };
  // Besides testing for an idle configuration screen, this condition stores it in config. The
  // actions that follow use that pointer, so a step that reads config needs this condition or one
  // built on it. The screen is opened twice in this test, and the pointer has to be renewed each
  // time.
  auto configIdle = [&](CApp* app) {
    config = Idle<CConfigScene>(app, SceneKind::kConfig);
    return config != nullptr;
  };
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
         // The counter alone makes the bar behave as over a running replay; no replay is started.
         // It goes back to 0 further down, before the checks on the load screen.
         app->m_PlayViewSceneCount = 1;
         app->RequestCallScene(SceneKind::kConfig, 30);
       }},
      {"only some items react", configIdle,
       [&](CApp* app) {
         CMenuBar& bar = config->GetMenuBar();
         // Items 0, 2, 3 and 4 are disabled although the story lies below, so the replay takes
         // precedence: the save item was enabled one visit earlier.
         for (int item : {0, 2, 3, 4}) EXPECT_TRUE(bar.GetButton(item).IsDisable()) << item;
         for (int item : {1, 5, 6, 7, 8}) EXPECT_FALSE(bar.GetButton(item).IsDisable()) << item;
         EXPECT_TRUE(ItemLooks(CMenuBar::kCgView, pal::kDisabled));
         // Remembers how many requests there are before three clicks that must do nothing: on a
         // disabled item, on a locked bar and under an open question. The count is compared once
         // all three have been made.
         quietFrom = static_cast<int>(requests_.size());
         ClickAt(app, Item(CMenuBar::kCgView));
       }},
      {"locked", configIdle,
       [&](CApp* app) {
         EXPECT_FALSE(config->IsLeaving());
         // The load item is enabled even over a replay, so if the click below has no effect, the
         // lock is the reason.
         config->GetMenuBar().m_Locked = true;
         ClickAt(app, Item(CMenuBar::kLoad));
       }},
      {"unlocked, the question", configIdle,
       [&](CApp* app) {
         EXPECT_FALSE(config->IsLeaving());
         EXPECT_FALSE(config->GetMenuBar().GetButton(CMenuBar::kLoad).IsCheck());
         config->GetMenuBar().m_Locked = false;
         ClickAt(app, Item(CMenuBar::kExit));
       }},
      {"the bar is deaf under the question",
       [&](CApp* app) {
         return configIdle(app) && config->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen;
       },
       [&](CApp* app) { ClickAt(app, Item(CMenuBar::kLoad)); }},
      {"still open; close it", configIdle,
       [&](CApp* app) {
         EXPECT_FALSE(config->IsLeaving());
         // Shows that the click on the load item neither left the screen nor answered or closed
         // the question.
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
           // left is a copy of the pointer, so the watcher keeps to the screen that was clicked
           // even if config is set again. The flag limits the checks to the first pass on which
           // that screen is leaving, and a later step makes sure that they ran at all.
           if (leftChecked || Current<CConfigScene>(a, 13) != left || !left->IsLeaving()) return;
           leftChecked = true;
           EXPECT_TRUE(left->GetMenuBar().GetButton(CMenuBar::kLoad).IsCheck());
           for (int item : {0, 2, 3, 4}) EXPECT_FALSE(left->GetMenuBar().GetButton(item).IsDisable()) << item;
         };
       }},
      {"the load screen; the replay ends; a smaller window",
       [](CApp* app) { return Idle<CDataScene>(app, SceneKind::kLoad) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(leftChecked);
         EXPECT_EQ(requests_.back(), (Request{{SceneKind::kLoad}, 1, 30}));
         // Has to be cleared before the bar is checked at its new size, where the save item is
         // expected to be enabled again.
         app->m_PlayViewSceneCount = 0;
         // 800 x 600, a 4:3 size, as the configuration screen would ask for it.
         app->m_ConfigData.m_Config[kConfigAspect43] = 1;
         app->m_ConfigData.m_Config[kConfigSizeClass] = 2;
         app->m_RequestedScreenMode = 12;
       }},
      {"the bar at the new scale",
       [](CApp* app) { return Client(app).cx == 800 && Idle<CDataScene>(app, SceneKind::kLoad) != nullptr; },
       [&](CApp* app) {
         CDataScene* load = Current<CDataScene>(app, SceneKind::kLoad);
         CMenuBar& bar = load->GetMenuBar();
         const POINT at = bar.GetButton(CMenuBar::kPlayView).GetPosition();
         // The design position (1114, 271) at 800 / 1280 = 0.625 is (696.25, 169.375), truncated
         // to (696, 169). The row height of 56 gives exactly 35, and the hit rectangle still ends
         // at the window's right edge.
         EXPECT_EQ(at.x, static_cast<int>(1114 * 0.625f));
         EXPECT_EQ(at.y, static_cast<int>(271 * 0.625f));
         const RECT hit = bar.GetButton(CMenuBar::kPlayView).GetHitRect();
         EXPECT_EQ(hit.right, 800);
         EXPECT_EQ(hit.bottom - hit.top, static_cast<int>(56 * 0.625f));
         // The band covers what lies under the 16:9 picture.
         EXPECT_TRUE(load->GetParts().HasBand());
         // At 800 wide a 16:9 picture is 450 high, so y 500 lies below it and shows the band.
         EXPECT_TRUE(Near(Pixel(20, 500), pal::kBand)) << std::hex << Pixel(20, 500);
         EXPECT_TRUE(bar.GetButton(CMenuBar::kLoad).IsCheck());
         EXPECT_FALSE(bar.GetButton(CMenuBar::kSave).IsDisable());
         // The scaled picture of the item ends at x 790, so x 796 tests the strip up to the edge
         // once more, this time at the smaller size.
         ClickAt(app, POINT{796, at.y + 10});
       }},
      {"the replay; back to the story",
       [](CApp* app) { return Idle<CPlayViewScene>(app, SceneKind::kPlayView) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(requests_.back(), (Request{{SceneKind::kPlayView}, 1, 30}));
         ClickAt(app, Item(CMenuBar::kBack, 0.625f));
       }},
      {"the story again", story, [](CApp*) {}},
  };
  passLimit_ = 6000;
  Play(steps);
}

// The sound room from the title: the played tracks only, play, pause and
// resume, a missing file, repeat-one, play-on and shuffle, the slider, and
// the right click that resumes and then leaves.
TEST_F(SystemScreenRun, SoundRoomPlaysThePlayedTracks) {
  SaveDemoConfig(
      [](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigAspect43] = 0;
        config.m_Config[kConfigSoundRoomVolume] = 60;
        config.SetSoundViewPlayed("bgm\\bgm29.ogg");
        config.SetSoundViewPlayed("bgm\\bgm01.ogg");
      },
      0);
  // Track 2's file is gone: it fails once and is skipped from then on.
  std::filesystem::remove(std::filesystem::path(folder_.Path()) / "bgm" / "bgm29.ogg");
  // The room's shuffle and the generator below start from the same seed, so the test can work out
  // the first order by itself instead of fixing it as a literal list. The seed has to be set
  // before the room draws its first order.
  CSoundViewScene::SeedShuffle(7);
  VeskGameSDK4th::Base::CRandom expectedRandom;
  expectedRandom.SetSeed(7);
  sound_view::CTrackList expectedOrder(pal::kSoundTracks);
  expectedOrder.Shuffle(expectedRandom);
  const std::vector<int> order = expectedOrder.GetShuffleOrder();

  // The middle of control i: the controls are 70 apart, and the point lies 32 right of and below
  // their corner. Control 2 is clicked at (615, 646).
  const auto control = [](int i) { return POINT{443 + 70 * i + 32, 614 + 32}; };
  const auto room = [](CApp* app) { return Idle<CSoundViewScene>(app, SceneKind::kSoundView); };
  double pausedAt = -1.0;
  int pausedTrack = -1;
  int restarts = 0;
  double lastPos = 0.0;
  bool leftWithTitleMusic = false;
  int trackAlone = 0;  // passes in a row with the track playing and the title music gone
  watch_ = [&](CApp* app) {
    CSoundViewScene* r = Current<CSoundViewScene>(app, SceneKind::kSoundView);
    // Falls back to 0 as soon as one condition fails, so it counts passes without a gap. At 735
    // frames a pass the 4410 frames kept by Listen are replaced in six passes; waiting for eight
    // makes sure that no title music is left in them when the loudest tone is measured.
    trackAlone = r && r->IsPlaying() && !r->IsPaused() && !app->m_BgmSound.IsPlay() ? trackAlone + 1 : 0;
    if (r && r->IsLeaving() && !r->IsLeavePending() && !leftWithTitleMusic)
      leftWithTitleMusic = app->m_BgmSound.IsPlay() && app->m_VolumeScale == 500;
    if (r == nullptr || !r->IsPlaying() || r->IsPaused() || r->GetCurrentTrack() != 3 || !r->IsRepeatOne()) return;
    const double pos = r->GetSound().GetCurrentPos();
    // A position more than half a second behind that of the last pass means that the track began
    // again; smaller steps back are not counted. The guard above limits this to track 3 in
    // repeat-one, so changing tracks cannot raise the count.
    if (pos + 0.5 < lastPos) ++restarts;
    lastPos = pos;
  };
  // Has to be in place before the run, because the failure to load is counted from its lines at
  // the end.
  vesk_test::TraceCapture trace;
  const std::vector<Step> steps = {
      {"configuration from the title", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) {
         // A precondition for the rest of the test: the room can bring the title music back only
         // if it was playing when the room was entered.
         EXPECT_TRUE(app->m_BgmSound.IsPlay());
         ClickAt(app, TitleButton(3));
       }},
      {"the bar's sound room", [](CApp* app) { return Idle<CConfigScene>(app, SceneKind::kConfig) != nullptr; },
       [](CApp* app) { ClickAt(app, Item(CMenuBar::kSoundView)); }},
      {"the room: played tracks only, stopped",
       [&](CApp* app) { return room(app) && room(app)->GetParts().GetEmblemSpin().GetDegrees() == -360; },
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_TRUE(r->IsBgmWasPlaying());
         EXPECT_TRUE(r->GetMenuBar().GetButton(CMenuBar::kSoundView).IsCheck());
         for (int i = 0; i < 6; ++i) {
           const bool shown = i == 0 || i == 2 || i == 3;
           SCOPED_TRACE(i);
           // An unplayed track is tested in three ways: its button is disabled, its picture is
           // absent from its place, and the button itself stands at x -9999, out of the pointer's
           // reach.
           EXPECT_EQ(r->GetTrackButton(i).IsDisable(), !shown);
           const POINT at = sound_view::TrackPosition(i, pal::kSoundTracks);
           EXPECT_EQ(Near(Pixel(at.x + 6, at.y + 6), pal::SoundTrackCell(i, pal::kNormal)), shown)
               << std::hex << Pixel(at.x + 6, at.y + 6);
           if (!shown) {
             EXPECT_EQ(r->GetTrackButton(i).GetPosition().x, -9999);
           }
         }
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kStop).IsCheck());
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kPause).IsDisable());
         EXPECT_EQ(r->GetCurrentTrack(), -1);
         ClickAt(app, control(CSoundViewScene::kPlay));
       }},
      {"play starts the first played track", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         // With nothing selected, Play takes the first track that is offered. The volume setting
         // of 60 becomes level 600, ten times the setting, as 100 becomes 1000 further down.
         EXPECT_EQ(r->GetCurrentTrack(), 0);
         EXPECT_TRUE(r->IsPlaying());
         EXPECT_TRUE(r->GetSound().IsPlay());
         EXPECT_EQ(r->GetSound().GetVolumeLevel(), 600);
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kPlay).IsCheck());
         EXPECT_TRUE(Near(Pixel(332 + 6, 511 + 6), pal::SoundTitleCell(0))) << std::hex << Pixel(338, 517);
       }},
      // The title music fades out on its own timer; then what the player hears is the track.
      {"the track alone is heard", [&](CApp* app) { return room(app) && trackAlone >= 8; },
       [&](CApp* app) {
         // 196 Hz is the tone expected from track 0. The check hears the mixed output, so it would
         // also notice a track that reports playing but stays silent or is drowned by other music.
         EXPECT_EQ(LoudestMusic(), 196.0);
         ClickAt(app, control(CSoundViewScene::kPause));
       }},
      {"paused", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_TRUE(r->IsPaused());
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kPause).IsCheck());
         pausedAt = r->GetSound().GetCurrentPos();
         EXPECT_GT(pausedAt, 0.0);
       }},
      {"still paused; play resumes", room,
       [&](CApp* app) {
         // Compared for exact equality with the position read at least four passes earlier: a
         // paused sound may not move on at all.
         EXPECT_DOUBLE_EQ(room(app)->GetSound().GetCurrentPos(), pausedAt);
         ClickAt(app, control(CSoundViewScene::kPlay));
       }},
      {"resumed where it stood; next reaches the missing file", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_TRUE(r->IsPlaying());
         EXPECT_FALSE(r->IsPaused());
         const double pos = r->GetSound().GetCurrentPos();
         // The lower bound rules out a restart from the beginning, and the upper bound rules out
         // that the position ran on during the pause.
         EXPECT_GE(pos, pausedAt);
         EXPECT_LT(pos, pausedAt + 0.3);
         ClickAt(app, control(CSoundViewScene::kNext));
       }},
      // Next springs back by itself before it reacts again.
      {"the missing file stops playback; next skips it",
       [&](CApp* app) { return room(app) && !room(app)->GetControl(CSoundViewScene::kNext).IsCheck(); },
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         // After track 0 comes track 2, since 1 is unplayed. The failed track stays the current
         // one, but playback ends and Stop is shown as checked, so the room does not move on to
         // another track by itself.
         EXPECT_EQ(r->GetCurrentTrack(), 2);
         EXPECT_TRUE(r->GetTracks().IsFailed(2));
         EXPECT_FALSE(r->IsPlaying());
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kStop).IsCheck());
         ClickAt(app, control(CSoundViewScene::kNext));
       }},
      {"track 3 selected while stopped; play", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         // While stopped, Next moves the selection without starting anything. During playback or a
         // pause the same control starts the new track.
         EXPECT_EQ(r->GetCurrentTrack(), 3);
         EXPECT_FALSE(r->IsPlaying());
         ClickAt(app, control(CSoundViewScene::kPlay));
       }},
      {"repeat-one starts the short track again", [&](CApp* app) { return room(app) && restarts >= 1; },
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_EQ(r->GetCurrentTrack(), 3);
         EXPECT_TRUE(r->IsPlaying());
         EXPECT_EQ(LoudestMusic(), 349.0);
         ClickAt(app, control(CSoundViewScene::kPlayOn));
       }},
      {"play-on: the next played track follows", [&](CApp* app) { return room(app) && room(app)->GetCurrentTrack() != 3; },
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_FALSE(r->IsRepeatOne());
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kPlayOn).IsCheck());
         EXPECT_EQ(r->GetCurrentTrack(), 0);  // 4 and 5 unplayed, wrapping
         EXPECT_TRUE(r->GetSound().IsPlay());
         // The step begins on the pass that first sees the new track, so a small position shows
         // that it started at its beginning.
         EXPECT_LT(r->GetSound().GetCurrentPos(), 0.3);
         ClickAt(app, control(CSoundViewScene::kShuffle));
       }},
      {"shuffle unchecks play-on and draws the order", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_TRUE(r->IsShuffle());
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kShuffle).IsCheck());
         EXPECT_FALSE(r->GetControl(CSoundViewScene::kPlayOn).IsCheck());
         // The first order drawn since the seed was set has to equal the one that the test
         // shuffled for itself.
         EXPECT_EQ(r->GetTracks().GetShuffleOrder(), order);
         ClickAt(app, control(CSoundViewScene::kNext));
       }},
      {"next follows the shuffled order", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         int expected = -1;
         // Walks the order in a circle from the place of track 0, the current one, to the first
         // track that can be played. Only 0 and 3 qualify, so the walk meets 3 before it comes
         // round to 0, wherever the two stand.
         const auto at = std::find(order.begin(), order.end(), 0) - order.begin();
         for (int step = 1; step <= pal::kSoundTracks && expected < 0; ++step) {
           const int t = order[static_cast<std::size_t>((at + step) % pal::kSoundTracks)];
           if (t == 3) expected = t;  // 2 failed; 1 and 4 on unplayed
           if (t == 0) expected = 0;
         }
         EXPECT_EQ(r->GetCurrentTrack(), expected);
         ClickAt(app, control(CSoundViewScene::kShuffle));
       }},
      {"shuffle off: repeat-one and a new order", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_FALSE(r->IsShuffle());
         // Switching shuffle off leads to repeat-one and not to the play-on mode that was active
         // before it. The order is drawn again at that moment; with the fixed seed the comparison
         // gives the same result on every run.
         EXPECT_TRUE(r->IsRepeatOne());
         EXPECT_NE(r->GetTracks().GetShuffleOrder(), order);
         ClickAt(app, control(CSoundViewScene::kShuffle));
       }},
      {"shuffle again; play-on unchecks it", room,
       [&](CApp* app) {
         EXPECT_TRUE(room(app)->IsShuffle());
         ClickAt(app, control(CSoundViewScene::kPlayOn));
       }},
      {"play-on; press on the slider", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         // The modes exclude each other: choosing play-on has unchecked shuffle and left
         // repeat-one off.
         EXPECT_FALSE(r->IsShuffle());
         EXPECT_FALSE(r->IsRepeatOne());
         EXPECT_FALSE(r->GetControl(CSoundViewScene::kShuffle).IsCheck());
         EXPECT_TRUE(r->GetControl(CSoundViewScene::kPlayOn).IsCheck());
         // The move comes first so that the pointer already rests on the slider when the button
         // goes down; the drag depends on where the press happens.
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(243, 600));
         platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(243, 600));
       }},
      {"drag to the left", room,
       [&](CApp* app) {
         EXPECT_TRUE(room(app)->IsVolumeDragging());
         // The press alone has taken the volume from 60 to 50, before any movement. From here the
         // held pointer is moved on to x 40, where the next step expects 0.
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigSoundRoomVolume], 50);
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 700));
       }},
      {"zero; drag to the right", room,
       [&](CApp* app) {
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigSoundRoomVolume], 0);
         EXPECT_EQ(room(app)->GetSound().GetVolumeLevel(), 0);
         // Move and release are posted together. The next step expects 100 with the drag over, so
         // the last movement must take effect before the release ends the drag.
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, 600));
         platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONUP, 0, MAKELPARAM(900, 600));
       }},
      {"a hundred, the drag over; press outside and move in", room,
       [&](CApp* app) {
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigSoundRoomVolume], 100);
         EXPECT_EQ(room(app)->GetSound().GetVolumeLevel(), 1000);
         EXPECT_FALSE(room(app)->IsVolumeDragging());
         // Now the press lands outside the slider and the pointer is moved onto it with the button
         // held. A drag has to begin with a press on the slider, so the volume must stay at 100.
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 560));
         platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 560));
       }},
      {"held, moved in", room,
       [&](CApp* app) {
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 600));
       }},
      {"no drag", room,
       [&](CApp* app) {
         EXPECT_FALSE(room(app)->IsVolumeDragging());
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigSoundRoomVolume], 100);
         EXPECT_TRUE(room(app)->IsPlaying());
         platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONUP, 0, MAKELPARAM(200, 600));
       }},
      {"pause", room, [&](CApp* app) { ClickAt(app, control(CSoundViewScene::kPause)); }},
      {"paused; next", [&](CApp* app) { return room(app) && room(app)->IsPaused(); },
       [&](CApp* app) {
         pausedTrack = room(app)->GetCurrentTrack();
         ClickAt(app, control(CSoundViewScene::kNext));
       }},
      {"the next track plays from its start; pause again",
       [&](CApp* app) { return room(app) && !room(app)->GetControl(CSoundViewScene::kNext).IsCheck(); },
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         // Next during a pause both leaves the paused track and ends the pause: the new track
         // plays from its beginning instead of taking over the paused state or the old position.
         EXPECT_NE(r->GetCurrentTrack(), pausedTrack);
         EXPECT_TRUE(r->IsPlaying());
         EXPECT_FALSE(r->IsPaused());
         EXPECT_LT(r->GetSound().GetCurrentPos(), 0.3);
         ClickAt(app, control(CSoundViewScene::kPause));
       }},
      {"a right click while paused resumes", [&](CApp* app) { return room(app) && room(app)->IsPaused(); },
       [&](CApp* app) { RightClick(app); }},
      {"still here and playing; the next right click leaves", room,
       [&](CApp* app) {
         CSoundViewScene* r = room(app);
         EXPECT_FALSE(r->IsPaused());
         EXPECT_TRUE(r->IsPlaying());
         EXPECT_FALSE(r->IsLeaving());
         // The first right click has done two things: it resumed the track and noted the wish to
         // leave. The room stays until the second click, and the watcher's check of the title
         // music waits until this pending state is over.
         EXPECT_TRUE(r->IsLeavePending());
         RightClick(app);
       }},
      {"back on the title; the room brought its music back as it left",
       [](CApp* app) { return TitleMenu(app) != nullptr; }, [&](CApp*) { EXPECT_TRUE(leftWithTitleMusic); }},
  };
  passLimit_ = 8000;
  Play(steps);
  const std::vector<std::string> lines = trace.Lines();
  // Exactly one failed load over the whole run: the missing file was reported when it was first
  // reached and was not tried again by the later Next, play-on and shuffle steps.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("could not be loaded") != std::string::npos; }),
            1);
}

// The list's buttons take the pointer only with their picture, which the
// demo shares with the gallery; a plain one stands in while it is missing.
void EnsureThumbnailButtons(const vesk_test::TempFolder& folder) {
  // A picture that is already in the folder is kept.
  if (std::filesystem::exists(folder.File("obj/f000_000.bmp"))) return;
  folder.WriteBytes("obj/f000_000.bmp",
                    vesk_test::MakeBmp(224, 700, 32, std::vector<std::uint32_t>(224 * 700, 0xFF405060u)));
}

// The replay list's talk engine: the message it waits on in a replay, or null.
const std::string* ReplayWaiting(CApp* app) {
  // Uses the replay's own engine, which is separate from the story's, and gives null while no
  // replay runs or a transition is under way.
  VeskGameSDK4th::GameLibrary::CTalkManager* talk = app->m_pPlayViewTalkManager;
  if (talk == nullptr || app->m_PlayViewSceneCount == 0 || app->IsSceneChanging()) return nullptr;
  auto* msgs = talk->GetMessageManager();
  // Waiting means that the text is active but is neither still appearing nor in a moving window.
  // The pointer returned leads into the engine's current message, so it should be used within the
  // same pass and copied if it is needed later.
  if (!msgs->IsTextBusy() || msgs->IsTextShowing() || msgs->IsWindowMoving()) return nullptr;
  return &msgs->GetMsgTask()->GetMessage().m_Text;
}

// A game record as a save writes it, the live one with the talk engine's
// state: all but the time stamp of the last save (values 0 to 5) and the saved
// flag, which the replay's own save sets, and where the playing sounds are,
// which moves on with the time.
std::vector<std::uint8_t> RecordBytes(const VeskGameSDK4th::GameLibrary::CGameData& record,
                                      VeskGameSDK4th::GameLibrary::CTalkManager* talk) {
  // Works on a copy, since the steps below overwrite values and the live game must not be changed
  // by being compared. For the live record the engine's present state replaces the talk data of
  // the copy before the changing fields are levelled out.
  VeskGameSDK4th::GameLibrary::CGameData copy;
  copy.Copy(record);
  if (talk != nullptr) talk->GetTalkManagerData(&copy.GetTalkData());
  for (auto& sound : copy.GetTalkData().m_SoundData.m_Sound) sound.m_Position = 0.0;
  std::fill(copy.m_SystemValue.begin(), copy.m_SystemValue.begin() + 6, 0);
  copy.m_Saved = false;
  VeskGameSDK4th::Base::File::CArchive archive(true);
  copy.Serialize(archive);
  return archive.GetBuffer();
}
std::vector<std::uint8_t> GameBytes(CApp* app) { return RecordBytes(app->m_GameData, app->m_pTalkManager); }
// Passes no engine: the selection record carries talk data of its own, and taking in the live
// state would overwrite what is to be compared.
std::vector<std::uint8_t> SelectionBytes(CApp* app) { return RecordBytes(app->m_SelectionGameData, nullptr); }
// Where two records first differ, for the failure message.
std::size_t FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // If one record is the beginning of the other, the result is the shorter length; for equal
  // records it is their size.
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// From the story through the menu bar: the part the story has passed is
// unlocked; its replay saves the game, runs in the replay's own talk engine,
// ends through the window's Exit, and the story comes back as it was.
TEST_F(SystemScreenRun, AReplayFromTheStoryPutsTheGameBack) {
  EnsureThumbnailButtons(folder_);
  int pass = 0, lastClick = -100, hoveredAt = -1;
  bool clicking = true;
  std::string waitingBefore;
  std::vector<std::uint8_t> gameBefore, selectionBefore;
  watch_ = [&](CApp* app) {
    // Clicks the story forward until it waits in part twelve. Choices are dealt with first, and
    // clicks on messages are at least three passes apart; the starting value of -100 lets the
    // first one through at once.
    ++pass;
    if (clicking && PassChoice(app, pass)) return;
    const std::string* waiting = WaitingMessage(app);
    if (!clicking || waiting == nullptr || waiting->find("Part twelve") != std::string::npos || pass < lastClick + 3)
      return;
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 640, 200);
    lastClick = pass;
  };
  auto list = [](CApp* app) { return Idle<CPlayViewScene>(app, SceneKind::kPlayView); };
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, TitleButton(0)); }},
      {"the story waits in part 12",
       [](CApp* app) {
         const std::string* waiting = WaitingMessage(app);
         return waiting && waiting->find("Part twelve") != std::string::npos;
       },
       [&](CApp* app) {
         // Stops the automatic clicks for the rest of the run. Otherwise the watcher could move
         // the story on after the return, and the message could no longer be compared.
         clicking = false;
         // The text is copied because the pointer leads into the engine's message. All three
         // snapshots are taken before the first system screen is called, so they cover the visit
         // to the menu as well as the replay.
         waitingBefore = *WaitingMessage(app);
         gameBefore = GameBytes(app);
         selectionBefore = SelectionBytes(app);
         app->RequestCallScene(SceneKind::kConfig, 30);
       }},
      {"the bar's replay list", [](CApp* app) { return Idle<CConfigScene>(app, SceneKind::kConfig) != nullptr; },
       [](CApp* app) { ClickAt(app, Item(CMenuBar::kPlayView)); }},
      {"part 06 unlocked, part 12 not yet; a click on part 06", list,
       [&](CApp* app) {
         CPlayViewScene* scene = list(app);
         EXPECT_FALSE(scene->IsBgmWasPlaying());
         EXPECT_TRUE(scene->GetMenuBar().GetButton(CMenuBar::kPlayView).IsCheck());
         const bool unlocked[] = {true, false, false, true};
         for (int i = 0; i < 12; ++i) {
           SCOPED_TRACE(i);
           // Four entries exist, of which the first and the last are unlocked. The remaining eight
           // of the twelve places have no entry: they count as locked, and their buttons stand at
           // y -9999, out of the pointer's reach.
           EXPECT_EQ(scene->IsUnlocked(i), i < 4 && unlocked[i]);
           EXPECT_EQ(scene->GetThumbnailButton(i).GetPosition().y == -9999, i >= 4);
         }
         const POINT picture = CPlayViewScene::ThumbnailPosition(0);
         EXPECT_TRUE(Near(Pixel(picture.x + 6, picture.y + 6), pal::kReplayThumbnailColours[0]))
             << std::hex << Pixel(picture.x + 6, picture.y + 6);
         // The moved name leaves the fourth entry without a picture.
         const POINT moved = CPlayViewScene::ThumbnailPosition(3);
         EXPECT_FALSE(Near(Pixel(moved.x + 6, moved.y + 6), pal::kReplayThumbnailColours[0]));
         const POINT at = CPlayViewScene::ThumbnailButtonPosition(0);
         ClickAt(app, POINT{at.x + 40, at.y + 30});
       }},
      {"part 06 replays", [](CApp* app) { return ReplayWaiting(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_NE(ReplayWaiting(app)->find("Part six"), std::string::npos);
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalReplayRunning], 1);
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalReplayStart], 60000);
         // Reads 100 while the replay runs and has to be back at -1 in the list afterwards.
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigGalleryReturn], 100);
         const std::string folder = CGameMainScene::SaveFolder();
         VeskGameSDK4th::GameLibrary::CGameData saved;
         // Both files written before the replay have to load as complete game records; one object
         // serves for both, as only the success is checked.
         EXPECT_TRUE(saved.Load(folder + "\\play_view.sav"));
         EXPECT_TRUE(saved.Load(folder + "\\play_view2.sav"));
         // The pointer over the window brings the button plate.
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(640, 620));
         // The Exit button belongs to the plate that the pointer has just called up. The next step
         // waits more than 60 passes from here and for a waiting message before it clicks there.
         hoveredAt = pass;
       }},
      {"the window's Exit", [&](CApp* app) { return pass > hoveredAt + 60 && ReplayWaiting(app) != nullptr; },
       [](CApp* app) { ClickAt(app, POINT{1140 + 48, 558 + 16}); }},
      {"back in the list, the thumbnail released; back to the story",
       [&](CApp* app) { return list(app) && app->m_PlayViewSceneCount == 0; },
       [&](CApp* app) {
         CPlayViewScene* scene = list(app);
         // The chosen thumbnail must be neither checked nor disabled after the replay, so that the
         // same part could be started again.
         EXPECT_FALSE(scene->GetThumbnailButton(0).IsCheck());
         EXPECT_FALSE(scene->GetThumbnailButton(0).IsDisable());
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigGalleryReturn], -1);
         EXPECT_FALSE(app->m_BgmSound.IsPlay());  // the story's music is not the list's to restart
         ClickAt(app, Item(CMenuBar::kBack));
       }},
      {"the story as it was", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(*WaitingMessage(app), waitingBefore);
         const std::vector<std::uint8_t> game = GameBytes(app), selection = SelectionBytes(app);
         // Compared inside EXPECT_TRUE so that a failure prints the offset of the first difference
         // and not two whole records.
         EXPECT_TRUE(game == gameBefore) << FirstDifference(game, gameBefore) << " of " << game.size();
         EXPECT_TRUE(selection == selectionBefore) << FirstDifference(selection, selectionBefore);
         EXPECT_EQ(app->m_pPlayViewTalkManager, nullptr);
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalReplayRunning], 0);
       }},
  };
  // A higher limit than in the other tests, since the story has to be clicked through to part
  // twelve before the replay can begin.
  passLimit_ = 12000;
  Play(steps);
}

// From the title's extra menu with the title music playing: the music comes
// back after the replay.
TEST_F(SystemScreenRun, AReplayFromTheTitleBringsTheTitleMusicBack) {
  SaveDemoConfig(
      [](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigAspect43] = 0;
        // Marks this script as read to its end, which unlocks part 06 without playing the story
        // first.
        config.m_ReadChecker.Mark("scr\\ep_08_00_06.txt", play_view::kScriptEndMark);
      },
      0);
  EnsureThumbnailButtons(folder_);
  int pass = 0, hoveredAt = -1;
  watch_ = [&](CApp*) { ++pass; };
  auto list = [](CApp* app) { return Idle<CPlayViewScene>(app, SceneKind::kPlayView); };
  const std::vector<Step> steps = {
      {"the extra menu", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) {
         EXPECT_TRUE(app->m_BgmSound.IsPlay());
         ClickAt(app, TitleButton(2));
       }},
      {"its second entry",
       [](CApp* app) {
         // The extra menu is a state of the title scene, so the scene's kind alone would not tell
         // that it is open. The click waits for that state, for a flip state of -1 and for the end
         // of any transition.
         CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
         return title && title->GetState() == CTitleScene::kExtraMenu && title->GetFlipState() == -1 &&
                !app->IsSceneChanging();
       },
       [](CApp* app) { ClickAt(app, POINT{CTitleScene::kSubButtonX + 60, CTitleScene::kExtraTop + 46 + 20}); }},
      {"the list; part 06", list,
       [&](CApp* app) {
         EXPECT_TRUE(list(app)->IsBgmWasPlaying());
         EXPECT_TRUE(list(app)->IsUnlocked(0));
         const POINT at = CPlayViewScene::ThumbnailButtonPosition(0);
         ClickAt(app, POINT{at.x + 40, at.y + 30});
       }},
      {"the replay", [](CApp* app) { return ReplayWaiting(app) != nullptr; },
       [&](CApp* app) {
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(640, 620));
         hoveredAt = pass;
       }},
      {"the window's Exit", [&](CApp* app) { return pass > hoveredAt + 60 && ReplayWaiting(app) != nullptr; },
       [](CApp* app) { ClickAt(app, POINT{1140 + 48, 558 + 16}); }},
      {"the title music again",
       [&](CApp* app) { return list(app) && app->m_PlayViewSceneCount == 0 && app->m_BgmSound.IsPlay(); },
       [](CApp* app) {
         // The music must be back at the scale of 500 that the sound room test also expects for
         // the title music, not merely be playing.
         EXPECT_EQ(app->m_VolumeScale, 500);
         RightClick(app);
       }},
      {"back on the title",
       [](CApp* app) { return Current<CTitleScene>(app, SceneKind::kTitle) != nullptr && !app->IsSceneChanging(); },
       [](CApp*) {}},
  };
  passLimit_ = 8000;
  Play(steps);
}

// Leaving the room for the story starts no music of the program's own and
// brings the story's sounds back to their levels.
TEST_F(SystemScreenRun, SoundRoomLeavesTheMusicAsItFoundIt) {
  int passes = 0;
  int mark = 0;
  int steady = 0;  // passes in a row with the story's music at one level
  int lastLevel = -1;
  const auto storyMusic = [](CApp* app) -> VeskGameSDK4th::Base::CSoundEx* {
    // The story's music is the first sound of the music group in the talk engine, apart from the
    // program's own m_BgmSound. Before a game has begun there is no engine, so callers have to
    // expect null.
    if (app->m_pTalkManager == nullptr) return nullptr;
    return app->m_pTalkManager->GetSoundManager()->GetSound(VeskGameSDK4th::Base::kSoundGroupMusic, 0);
  };
  watch_ = [&](CApp* app) {
    ++passes;
    VeskGameSDK4th::Base::CSoundEx* music = storyMusic(app);
    // A missing or stopped sound counts as level -1. Several silent passes therefore also look
    // steady, and so the step that relies on steady asks in addition for a playing sound with a
    // level above 0.
    const int level = music && music->IsPlay() ? music->GetVolumeLevel() : -1;
    steady = level == lastLevel ? steady + 1 : 0;
    lastLevel = level;
  };
  const auto room = [](CApp* app) {
    CSoundViewScene* r = Idle<CSoundViewScene>(app, SceneKind::kSoundView);
    // Also waits until the emblem has finished its turn, so the room counts as reached later than
    // with Idle alone.
    return r && r->GetParts().GetEmblemSpin().GetDegrees() == -360 ? r : nullptr;
  };
  int storyLevel = -1;
  const std::vector<Step> steps = {
      {"a new game", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [](CApp* app) { ClickAt(app, TitleButton(0)); }},
      {"the story's music at its level; the room",
       [&](CApp* app) {
         VeskGameSDK4th::Base::CSoundEx* music = storyMusic(app);
         // Past the music's fade-in, on its own timer.
         return WaitingMessage(app) != nullptr && music && music->IsPlay() && music->GetVolumeLevel() > 0 &&
                steady >= 10;
       },
       [&](CApp* app) {
         // Read after at least ten passes at one level. A value taken during the fade-in would be
         // too low, and the comparison at the end would fail although the music had come back
         // correctly.
         storyLevel = storyMusic(app)->GetVolumeLevel();
         app->RequestCallScene(SceneKind::kSoundView, 30);
         mark = passes;
       }},
      // The fades run on their own timer: wait for them, but not for ever.
      {"the story's music faded out; back",
       [&](CApp* app) {
         VeskGameSDK4th::Base::CSoundEx* music = storyMusic(app);
         // After 600 passes the step goes ahead even if the fade has not finished. The check below
         // then fails and shows the level reached, instead of the run waiting until the pass
         // limit.
         return room(app) && passes > mark + 30 && ((music && music->GetVolumeLevel() == 0) || passes > mark + 600);
       },
       [&](CApp* app) {
         VeskGameSDK4th::Base::CSoundEx* music = storyMusic(app);
         ASSERT_NE(music, nullptr);
         EXPECT_EQ(music->GetVolumeLevel(), 0);
         // The story plays no music of the program's own.
         EXPECT_FALSE(room(app)->IsBgmWasPlaying());
         ClickAt(app, Item(CMenuBar::kBack));
       }},
      {"the story again", [](CApp* app) { return WaitingMessage(app) != nullptr; }, [&](CApp*) { mark = passes; }},
      {"its music back at its level",
       [&](CApp* app) {
         VeskGameSDK4th::Base::CSoundEx* music = storyMusic(app);
         return WaitingMessage(app) != nullptr &&
                ((music && music->GetVolumeLevel() == storyLevel) || passes > mark + 600);
       },
       [&](CApp* app) {
         VeskGameSDK4th::Base::CSoundEx* music = storyMusic(app);
         ASSERT_NE(music, nullptr);
         EXPECT_TRUE(music->IsPlay());
         // The level has to be the one measured before the visit, and the program's own music must
         // stay silent, since it was not playing when the room was entered.
         EXPECT_EQ(music->GetVolumeLevel(), storyLevel);
         EXPECT_FALSE(app->m_BgmSound.IsPlay());
       }},
  };
  passLimit_ = 6000;
  Play(steps);
}

}  // namespace
}  // namespace screens_test
