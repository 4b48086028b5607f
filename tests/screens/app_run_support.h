// The program run on a game folder of its own under a manual clock, with a
// pass hook that reads its state, looks at the presented frames and posts
// input; and the demo, played through it as a player would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/win_main.h"
#include "base/app_initializer.h"
#include "base/debug_window.h"
#include "base/thread_manager.h"
#include "gamebase/scene_task_control.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/input_state.h"
#include "platform/win32/message_box.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "screens/app.h"
#include "screens/begin_scene.h"
#include "screens/config/config_scene.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/scene_factory.h"
#include "screens/staff_roll/game_staff_roll_scene.h"
#include "screens/start_up/start_up_scene.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/game_selection_scene.h"
#include "screens/title/logo_scene.h"
#include "screens/title/title_scene.h"
#include "scriptframe/game_frame_with_script.h"
#include "support/playable_story.h"
#include "support/run_program.h"
#include "support/trace_capture.h"
#include "support/user_folder.h"
#include "talk/config_data.h"
#include "talk/config_slots.h"
#include "talk/fake_script_tool.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"

namespace screens_test {

using VeskGameSDK4th::Base::CAppInitializer;
using VeskGameSDK4th::Base::CThreadManager;
using VeskGameSDK4th::GameBase::ITask;
using VeskGameSDK4th::GameBase::SceneRequest;
using VeskGameSDK4th::GameLibrary::CConfigData;

// A scene that counts what the frame loop asks of it.
struct ProbeScene : ITask {
  int updates = 0;
  int draws = 0;
  int restores = 0;
  std::function<void()> drawing;
  void OnAdd() override {}
  void Update() override { ++updates; }
  void Draw() override {
    ++draws;
    if (drawing) drawing();
  }
  void Restore() override { ++restores; }
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}
};

struct ProbeFactory : VeskGameSDK4th::GameBase::ITaskFactory {
  std::vector<int> created;
  ProbeScene* last = nullptr;
  ITask* Create(int kind) override {
    created.push_back(kind);
    last = new ProbeScene;
    return last;
  }
  void Destroy(ITask* task) override {
    if (task == last) last = nullptr;
    delete task;
  }
};

// Runs the program on a game folder of its own, with a manual clock, and
// calls `pass` at the start of every pass until it answers false.
class AppRun : public ::testing::Test {
 protected:
  void WriteSettings(const std::string& extra) {
    folder_.Write("cfg/init.ini", "AppName\tAppTest" + std::to_string(::getpid()) + "_" + std::to_string(++runs_) +
                                      "\nWindowTitle\tAppTest\n" + extra);
  }
  // Saves a configuration as an earlier run would have.
  void SaveConfig(const std::function<void(CConfigData&)>& edit) {
    CConfigData config;
    config.Reset();
    edit(config);
    ASSERT_TRUE(config.Save());
  }
  void Run(std::function<bool(int, CApp*)> pass, std::vector<std::string> args = {}) {
    pass_ = std::move(pass);
    vesk_test::WritePlayableStory(folder_.Path());
    std::vector<std::string> argv_s = {"vesk", folder_.Path()};
    for (auto& a : args) argv_s.push_back(a);
    std::vector<const char*> argv;
    for (auto& a : argv_s) argv.push_back(a.c_str());
    CAppInitializer::PrepareProcessCommandLine(static_cast<int>(argv.size()), argv.data());
    CThreadManager::GetInstance()->ResetStoppingForTest();
    CApp::SetSceneFactoryForTest(useProbeScenes_ ? &factory_ : nullptr);
    CApp::SetPassHook(
        [](int n, CApp* app, void* user) {
          auto* self = static_cast<AppRun*>(user);
          if (self->stopped_) return;
          if (n > self->passLimit_ || !self->pass_(n, app)) {
            self->hitLimit_ = n > self->passLimit_;
            self->stopped_ = true;
            app->ForceClose();
          }
        },
        this);
    {
      platform::ManualClockScope clock;
      std::thread program([this] {
        std::string line = CAppInitializer::GetProcessCommandLine();
        exitCode_ = WinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
      });
      program.join();
    }
    CApp::SetPassHook(nullptr, nullptr);
    CApp::SetSceneFactoryForTest(nullptr);
    platform::SetD3DPresentHook(nullptr);
    // A run with DebugMode 1 turns the debug window on for the process, as the
    // program's one run would; the next run here starts with it off.
    VeskGameSDK4th::Base::Auxiliary::CDebugWindow::GetInstance().Hide();
    CThreadManager::GetInstance()->ResetStoppingForTest();
    stopped_ = false;
  }
  static SIZE Client(CApp* app) {
    RECT r{};
    GetClientRect(app->GetHWnd(), &r);
    return SIZE{r.right, r.bottom};
  }
  static std::vector<int> Queued(CApp* app, int requestKind) {
    std::vector<int> out;
    for (const SceneRequest& r : app->m_pSceneTaskControl->GetRequestQueue()) {
      if (r.kind != requestKind) continue;
      if (requestKind == SceneRequest::kJump) out.insert(out.end(), r.sceneKinds.begin(), r.sceneKinds.end());
      if (requestKind == SceneRequest::kBeginTransition) out.push_back(r.transitionType);
    }
    return out;
  }

  vesk_test::UserFolder folder_;
  ProbeFactory factory_;
  std::function<bool(int, CApp*)> pass_;
  std::atomic<bool> stopped_{false};
  int runs_ = 0;
  bool useProbeScenes_ = true;
  int passLimit_ = 2000;
  bool hitLimit_ = false;
  int exitCode_ = -1;
};


// The amplitude of a frequency in a stretch of the mixer's output (stereo,
// left channel read, 44100 Hz), windowed so that neighbouring tones leak
// little into it; 0 for less than two frames.
inline double ToneAmplitude(const std::vector<std::int16_t>& mix, double hz) {
  const std::size_t n = mix.size() / 2;
  if (n < 2) return 0.0;
  double re = 0.0, im = 0.0, weight = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
    const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / 44100.0;
    re += w * mix[2 * i] * std::cos(phase);
    im += w * mix[2 * i] * std::sin(phase);
    weight += w;
  }
  return 2.0 * std::sqrt(re * re + im * im) / weight;
}

// The demo as tools/demogen writes it, played through the program's own entry
// with the manual clock and the audio pumped once a pass. A pass hook reads
// the state, looks at the presented frames and posts clicks.
class DemoRun : public AppRun {
 protected:
  void SetUp() override {
    useProbeScenes_ = false;
    passLimit_ = 20000;
    ASSERT_TRUE(PlaceDemo(folder_.Path()));
    // The single-instance lock is named after "AppName": a name of this run's
    // own keeps other copies of the demo on the machine from stopping it.
    std::string settings = folder_.Read("cfg/init.ini");
    const std::size_t at = settings.find("VeskDemo");
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, 8, "DemoRun" + std::to_string(::getpid()));
    folder_.Write("cfg/init.ini", settings);
    InstallPresentHook();
  }
  void TearDown() override { platform::SetMessageBoxHandler(nullptr); }
  // The demo as the build wrote it, placed in this test's own folder: the
  // pictures (most of its bytes) as links, since nothing writes into them
  // (the folder's Write replaces a file rather than writing through a link),
  // the rest as copies.
  static bool PlaceDemo(const std::string& to) {
    namespace fs = std::filesystem;
    const fs::path from = DEMO_CACHE;
    std::error_code ec;
    if (!fs::exists(from / ".written", ec)) {
      ADD_FAILURE() << "the build wrote no demo into " << from;
      return false;
    }
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path target = fs::path(to) / fs::relative(it->path(), from);
      if (it->is_directory()) {
        fs::create_directories(target, ec);
        continue;
      }
      if (it->path().filename() == ".written") continue;
      fs::remove(target, ec);
      std::string ext = it->path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ec.clear();
      if (ext == ".bmp") fs::create_hard_link(it->path(), target, ec);
      if (ext != ".bmp" || ec) fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        ADD_FAILURE() << "cannot place " << target << ": " << ec.message();
        return false;
      }
    }
    if (ec) ADD_FAILURE() << "cannot read " << from << ": " << ec.message();
    return !ec;
  }
  // A run takes the hook away as it ends.
  void InstallPresentHook() {
    platform::SetD3DPresentHook([this](const platform::D3DPresentedFrame& f) {
      frame_ = f.pixels;
      frameWidth_ = f.width;
      frameHeight_ = f.height;
    });
  }

  // The message the talk engine waits on (typed out, window still), or null.
  static const std::string* WaitingMessage(CApp* app) {
    if (app->m_pGameMainScene == nullptr || app->m_pTalkManager == nullptr) return nullptr;
    auto* msgs = app->m_pTalkManager->GetMessageManager();
    if (msgs == nullptr || !msgs->IsTextBusy() || msgs->IsTextShowing() || msgs->IsWindowMoving()) return nullptr;
    if (app->IsSceneChanging()) return nullptr;
    return &msgs->GetMsgTask()->GetMessage().m_Text;
  }
  static void Click(CApp* app, UINT down, UINT up, int x, int y) {
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    platform::PostInputMessage(app->GetHWnd(), down, 0, MAKELPARAM(x, y));
    platform::PostInputMessage(app->GetHWnd(), up, 0, MAKELPARAM(x, y));
  }
  std::uint32_t Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= frameWidth_ || y >= frameHeight_) return 0xDEADBEEF;
    return frame_[static_cast<std::size_t>(y * frameWidth_ + x)] & 0xFFFFFFu;
  }
  // Pixels of the rectangle close to white (the typed text's ink).
  int WhiteInk(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t p = Pixel(x, y);
        if (p != 0xDEADBEEF && (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200) ++n;
      }
    return n;
  }
  static bool Near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 3) return false;
    return true;
  }
  bool NoFailureTraced(const vesk_test::TraceCapture& trace) const {
    for (const std::string& line : trace.Lines())
      for (const char* bad : {"\xe5\xa4\xb1\xe6\x95\x97", "NotFind", "\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"})
        if (line.find(bad) != std::string::npos) {
          ADD_FAILURE() << line;
          return false;
        }
    return true;
  }

  platform::dsound::AudioManualPumpScope audio_;
  std::vector<std::uint32_t> frame_;
  int frameWidth_ = 0, frameHeight_ = 0;

  // Saves a configuration the way a session of the program does (the
  // application saves its own on leaving), in the screen mode given.
  void SaveDemoConfig(const std::function<void(CConfigData&)>& edit, int screenMode) {
    Run([&](int n, CApp* app) {
      if (n == 1) {
        edit(app->m_ConfigData);
        app->m_RequestedScreenMode = screenMode;
      }
      return n < 4;
    });
    InstallPresentHook();
  }

  // The configuration of the screen tests: 1280 x 720 in a window, so that
  // design pixels are screen pixels, the logo shown; `edit` adds to it.
  void SaveDesignSizeConfig(const std::function<void(CConfigData&)>& edit = nullptr) {
    SaveDemoConfig(
        [&edit](CConfigData& config) {
          config.m_GlobalValue[VeskGameSDK4th::GameLibrary::kGlobalStartUpDone] = 1;
          config.m_Config[VeskGameSDK4th::GameLibrary::kConfigStartWithLogo] = 1;
          config.m_Config[VeskGameSDK4th::GameLibrary::kConfigAspect43] = 0;
          if (edit) edit(config);
        },
        0);
  }

  // The scene of a kind while it is current, else null.
  template <class Scene>
  static Scene* Current(CApp* app, int kind) {
    auto* control = app->m_pSceneTaskControl;
    if (control == nullptr || !control->HasCurrentScene() || control->GetCurrentScene() != kind) return nullptr;
    return dynamic_cast<Scene*>(control->GetTaskControl().GetTask(kind));
  }
  // The configuration once no scene change is under way and its emblem has
  // turned to face, else null.
  static CConfigScene* SettledConfig(CApp* app) {
    CConfigScene* scene = Current<CConfigScene>(app, SceneKind::kConfig);
    return scene && !app->IsSceneChanging() && scene->GetParts().GetEmblemSpin().GetDegrees() == -360 ? scene
                                                                                                        : nullptr;
  }
  // The gallery once no scene change is under way and its cascade is over, else null.
  static CCgViewScene* SettledGallery(CApp* app) {
    CCgViewScene* scene = Current<CCgViewScene>(app, SceneKind::kCgView);
    return scene && !app->IsSceneChanging() && !scene->GetCascade().IsRunning() ? scene : nullptr;
  }
  // The title's menu while it takes clicks, else null.
  static CTitleScene* TitleMenu(CApp* app) {
    CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
    return title && title->GetState() == CTitleScene::kMainMenu && title->GetFlipState() == -1 &&
                   !app->IsSceneChanging()
               ? title
               : nullptr;
  }

  // A step of a walk through the screens: it acts once, when it is ready, at
  // least `after` passes after the step before (0: the walk's own gap). Not
  // ready `within` passes after the step before (0: no limit), it ends the
  // walk there. `ready` runs on every pass the step waits, so it may point
  // at what it waits for or watch the frames meanwhile.
  struct WalkStep {
    std::string name;
    std::function<bool(CApp*)> ready;
    std::function<void(CApp*)> act;
    int after = 0;
    int within = 0;
  };
  // Runs the program with `args` and plays the steps in order, each at least
  // `gap` passes after the one before; `first` runs first on every pass and
  // answers true when it took the pass (the steps wait). After the last step
  // the run ends, or with `endsWithin` the program must end by itself within
  // that many passes (negative: no limit but the run's). True when every
  // step was played.
  bool Walk(const std::vector<WalkStep>& steps, int gap, const std::function<bool(int, CApp*)>& first, int endsWithin,
            std::vector<std::string> args = {}) {
    std::size_t next = 0;
    walkLastAct_ = -100;
    Run(
        [&](int n, CApp* app) {
          walkPass_ = n;
          if (first(n, app)) return true;
          if (next == steps.size()) {
            if (endsWithin == 0) return false;
            if (endsWithin < 0 || n < walkLastAct_ + endsWithin) return true;
            ADD_FAILURE() << "the program did not end by itself within " << endsWithin << " passes";
            return false;
          }
          const WalkStep& step = steps[next];
          const int after = step.after > 0 ? step.after : gap;
          if (n < walkLastAct_ + after) return true;
          SCOPED_TRACE(step.name);
          if (!step.ready(app)) return step.within == 0 || n < walkLastAct_ + step.within;
          step.act(app);
          ++next;
          walkLastAct_ = n;
          return true;
        },
        std::move(args));
    EXPECT_FALSE(hitLimit_);
    EXPECT_EQ(next, steps.size()) << (next < steps.size() ? steps[next].name : "");
    return next == steps.size();
  }
  // The pass a walk is at, and how many passes ago its last step acted.
  int WalkPass() const { return walkPass_; }
  int PassesSinceStep() const { return walkPass_ - walkLastAct_; }

  // Clicks past the logo's waits and the title's key wait, then plays the
  // steps in order, each at least `gap` passes after the one before; `each`
  // runs first on every pass. The run ends after the last step unless
  // `endsByItself`. True when every step was played.
  bool PlaySteps(const std::vector<WalkStep>& steps, int gap, const std::function<void(int, CApp*)>& each,
                 bool endsByItself = false) {
    return Walk(
        steps, gap,
        [&](int n, CApp* app) {
          each(n, app);
          if (CLogoScene* logo = Current<CLogoScene>(app, SceneKind::kLogo)) {
            if ((logo->GetState() == CLogoScene::kFirstWait || logo->GetState() == CLogoScene::kSecondWait) &&
                n >= walkLastAct_ + 3) {
              Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
              walkLastAct_ = n;
            }
            return true;
          }
          if (CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
              title && title->GetState() == CTitleScene::kLogoWait && !app->IsSceneChanging() && n >= walkLastAct_ + 3) {
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
            walkLastAct_ = n;
            return true;
          }
          return false;
        },
        endsByItself ? -1 : 0);
  }

  // The start-up screen, the logo and the title as a player passes them:
  // the start-up window's own size (800 x 600) is picked and kept; a click
  // cuts the logo's waits and brings the title's menu; the first time the
  // menu's first button starts the story, once the story has run Exit is
  // answered yes. True while one of them is current (the pass is handled).
  bool PassLogoAndTitle(CApp* app, int n) {
    if (app->m_pGameMainScene) storyStarted_ = true;
    if (PassChoice(app, n)) return true;
    if (n < titleClicked_ + 3)
      return Current<CStartUpScene>(app, SceneKind::kStartUp) || Current<CLogoScene>(app, SceneKind::kLogo) ||
             Current<CTitleScene>(app, SceneKind::kTitle);
    if (CStartUpScene* startUp = Current<CStartUpScene>(app, SceneKind::kStartUp)) {
      if (app->IsSceneChanging()) return true;
      if (startUp->GetState() == CStartUpScene::kChoosing) {
        const bool picked = startUp->GetSelectedSize() == 5;
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, picked ? 400 : 560, picked ? 476 : 410);  // OK, or 800 x 600
        titleClicked_ = n;
      } else if (startUp->GetState() == CStartUpScene::kAsking &&
                 startUp->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 235, 207);  // keep
        titleClicked_ = n;
      }
      return true;
    }
    if (CLogoScene* logo = Current<CLogoScene>(app, SceneKind::kLogo)) {
      ++logoPasses_;
      if (logo->GetState() == CLogoScene::kFirstWait || logo->GetState() == CLogoScene::kSecondWait) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
        titleClicked_ = n;
      }
      return true;
    }
    CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
    if (title == nullptr) return false;
    ++titlePasses_;
    if (app->IsSceneChanging() || title->GetFlipState() != -1) return true;
    const float s = static_cast<float>(frameWidth_) / 1280.0f;
    auto at = [s](int design) { return static_cast<int>(static_cast<float>(design) * s); };
    if (title->GetState() == CTitleScene::kLogoWait) {
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
      titleClicked_ = n;
    } else if (title->GetState() == CTitleScene::kMainMenu) {
      CConfirmationWindow* question = title->GetConfirmationWindow();
      if (!storyStarted_) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, at(560), at(383));
      } else if (question->GetState() == CConfirmationWindow::kOpen) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, at(376), at(331));  // yes
      } else if (question->GetState() == CConfirmationWindow::kClosed) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, at(560), at(383 + 46 * 5));  // Exit
      }
      titleClicked_ = n;
    }
    return true;
  }

  // The staff roll while it is the story's current sub-scene, else null.
  static CGameStaffRollScene* CurrentStaffRoll(CApp* app) {
    CGameMainScene* main = app->m_pGameMainScene;
    if (main == nullptr) return nullptr;
    auto* control = main->GetInnerControl();
    constexpr int kRoll = CGameMainSceneFactory::kStaffRoll;
    if (!control->HasCurrentScene() || control->GetCurrentScene() != kRoll) return nullptr;
    return dynamic_cast<CGameStaffRollScene*>(control->GetTaskControl().GetTask(kRoll));
  }
  // The staff roll after the ending, passed as a player who has seen it
  // before: it is marked seen while the story plays, and a click skips it
  // once it shows. True while it is current (the pass is handled).
  bool PassStaffRoll(CApp* app) {
    app->m_ConfigData.m_GlobalValue[VeskGameSDK4th::GameLibrary::kGlobalStaffRollSeen] = 1;
    CGameStaffRollScene* roll = CurrentStaffRoll(app);
    if (roll == nullptr) return false;
    if (roll->GetFadeState() == CGameStaffRollScene::kShown && !app->IsSceneChanging())
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
    return true;
  }

  // The story's choice while it is current, else null.
  static CGameSelectionScene* CurrentChoice(CApp* app) {
    CGameMainScene* main = app->m_pGameMainScene;
    if (main == nullptr || !main->GetInnerControl()->HasCurrentScene()) return nullptr;
    auto& inner = *main->GetInnerControl();
    return dynamic_cast<CGameSelectionScene*>(inner.GetTaskControl().GetTask(inner.GetCurrentScene()));
  }
  // The demo's choice as a player passes it: choice `choiceToPick_` is
  // clicked once the choices take input. True while the choice is current.
  bool PassChoice(CApp* app, int n) {
    CGameSelectionScene* choice = CurrentChoice(app);
    if (choice == nullptr) return false;
    if (choice->GetState() != CGameSelectionScene::kChoosing || app->IsSceneChanging() || n < choiceClicked_ + 40)
      return true;
    const POINT p = choice->GetButton(choiceToPick_).GetPosition();
    const SIZE size = choice->GetButton(choiceToPick_).GetSize();
    const float s = static_cast<float>(frameWidth_) / 1280.0f;
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x + static_cast<int>(size.cx * s / 2),
          p.y + static_cast<int>(size.cy * s / 2));
    choiceClicked_ = n;
    ++choicesClicked_;
    return true;
  }

  int choiceToPick_ = 0;
  int choiceClicked_ = -100;
  int choicesClicked_ = 0;
  bool storyStarted_ = false;
  int titleClicked_ = -100;
  int logoPasses_ = 0;
  int titlePasses_ = 0;
  int walkPass_ = 0;
  int walkLastAct_ = -100;
};

// The demo started by the script tool with a list of talk scripts, on a tool
// block of the test's own.
class ToolRun : public DemoRun {
 protected:
  using CGameFrameWithScript = VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;
  using CScriptToolHelper = VeskGameSDK4th::GameLibrary::CScriptToolHelper;

  void SetUp() override {
    DemoRun::SetUp();
    CScriptToolHelper::SetInstanceForTest(&helper_);
  }
  void TearDown() override {
    CScriptToolHelper::SetInstanceForTest(nullptr);
    platform::SharedMemory::Remove(toolName_);
    DemoRun::TearDown();
  }
  // The frame of the begin-script scene while it is current.
  static CGameFrameWithScript* Frame(CApp* app) {
    auto* scene =
        dynamic_cast<CBeginSceneBase*>(app->m_pSceneTaskControl->GetTaskControl().GetTask(SceneKind::kBeginScript));
    return scene ? &scene->GetFrame() : nullptr;
  }
  // The message window's button `id` (CTalkMessageManager's names) and its middle.
  static const VeskGameSDK4th::GameBase::CButton& WindowButton(CApp* app, int id) {
    auto* messages = Frame(app)->GetTalkManager(false)->GetMessageManager();
    return messages->GetWinTask()->GetButton(messages->GetButtonSlot(id));
  }
  static POINT WindowButtonMiddle(CApp* app, int id) {
    const RECT hit = WindowButton(app, id).GetHitRect();
    return POINT{(hit.left + hit.right) / 2, (hit.top + hit.bottom) / 2};
  }
  // A step that points at the message window's button `id` on every pass it
  // waits and clicks it once the button shows the pointer over it, at least
  // ten passes after the step before.
  WalkStep PressWindowButton(std::string name, int id, int within = 0) {
    return {std::move(name),
            [this, id](CApp* app) {
              const POINT p = WindowButtonMiddle(app, id);
              platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
              return PassesSinceStep() >= 10 && WindowButton(app, id).IsMouseOver();
            },
            [id](CApp* app) {
              const POINT p = WindowButtonMiddle(app, id);
              Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y);
            },
            1, within};
  }
  // Runs the program in tool mode with `scripts` listed and plays the steps
  // in order, each at least `gap` passes after the one before; `each` runs
  // first on every pass. After the last step the run ends, or with
  // `endsWithin` the program must end by itself (see Walk). True when every
  // step was played.
  bool PlayToolSteps(const std::vector<WalkStep>& steps, std::vector<std::string> scripts,
                     const std::function<void(int, CApp*)>& each, int gap = 1, int endsWithin = 0) {
    scripts.insert(scripts.begin(), "SCRIPT_TOOL_EXECUTE");
    return Walk(
        steps, gap,
        [&](int n, CApp* app) {
          each(n, app);
          return false;
        },
        endsWithin, std::move(scripts));
  }
  // The script whose message the frame's story talk manager waits on, or "".
  static std::string WaitingScript(CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->GetTalkManager(false) == nullptr || frame->IsTransition()) return "";
    auto* talk = frame->GetTalkManager(false);
    auto* msgs = talk->GetMessageManager();
    if (!msgs->IsTextBusy() || msgs->IsTextShowing() || msgs->IsWindowMoving()) return "";
    return talk->GetScriptName();
  }
  // Runs `run` with stderr sent to a file; gives what was written.
  std::string CapturingStderr(const std::function<void()>& run) {
    const std::string path = folder_.Path() + "/stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    FILE* file = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(file), 2);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    return folder_.Read("stderr.txt");
  }
  std::string RunCapturingStderr(std::function<bool(int, CApp*)> pass, std::vector<std::string> args) {
    return CapturingStderr([&] { Run(std::move(pass), std::move(args)); });
  }
  // Tool mode from the demo's first message back to the title script, whose
  // passes go to `title` (counted from the jump back, 1 on) until it returns
  // false; gives what the program wrote to stderr.
  std::string RunTitleScriptCapturingStderr(const std::function<bool(int, CGameFrameWithScript*)>& title) {
    int at = -1;
    return RunCapturingStderr(
        [&](int n, CApp* app) {
          audio_.Pump(735);
          CGameFrameWithScript* frame = Frame(app);
          if (frame == nullptr) return true;
          if (at < 0) {
            if (WaitingScript(app).empty()) return true;
            at = n;
            frame->JumpClearTitleScene();
            return true;
          }
          return title(n - at, frame);
        },
        {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  }

  std::string toolName_ = talk_test::UniqueToolMappingName();
  CScriptToolHelper helper_{toolName_};
};

// The labelled backgrounds of the two tool scripts, left of their labels.
inline constexpr std::uint32_t kTool1Colour = 0x2E6B3A, kTool2Colour = 0x6A2E7A;

}  // namespace screens_test
