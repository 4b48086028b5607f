// The demo played from its logo to the first seconds of its staff roll with
// every fast path of the software device off, on one raster thread, and under
// a narrower instruction set: every presented frame must be the frame of the
// normal run. The device's own tests compare each path with its reference on
// small scenes; this one covers what the game actually draws, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app_run_support.h"
#include "platform/d3d8/d3d8_fast_path_hooks.h"
#include "platform/win32/input_state.h"
#include "platform/win32/processor.h"
#include "screens/config/config_scene.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/gallery/inner_cg_view_scene.h"
#include "screens/system/menu_bar.h"
#include "talk/config_slots.h"

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::CButton;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

#if defined(VESK_ASAN)
// Under the sanitizers a pass costs many times more: the run ends at the
// story's first message after the choice.
constexpr bool kShortRun = true;
#else
constexpr bool kShortRun = false;
#endif

// Passes of the staff roll recorded once it shows.
constexpr int kRollPasses = 180;

// What a run presented: a hash of each frame, and the step it was presented
// during (to name where two runs part).
struct Frames {
  std::vector<std::uint64_t> hashes;
  std::vector<std::size_t> steps;
};

std::uint64_t FrameHash(const platform::D3DPresentedFrame& f) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(static_cast<std::uint64_t>(f.width));
  mix(static_cast<std::uint64_t>(f.height));
  for (const std::uint32_t p : f.pixels) mix(p);
  return h;
}

class FastPathsDemoRun : public DemoRun {
 protected:
  // The message a talk engine waits on, or null.
  static const std::string* Waiting(CApp* app, CTalkManager* talk) {
    if (talk == nullptr || app->IsSceneChanging()) return nullptr;
    auto* msgs = talk->GetMessageManager();
    if (msgs == nullptr || !msgs->IsTextBusy() || msgs->IsTextShowing() || msgs->IsWindowMoving()) return nullptr;
    return &msgs->GetMsgTask()->GetMessage().m_Text;
  }
  static CButton* WindowButton(CApp* app, int id) {
    CTalkManager* talk = app->m_pGameMainScene != nullptr ? app->m_pTalkManager : nullptr;
    if (Waiting(app, talk) == nullptr) return nullptr;
    auto* msgs = talk->GetMessageManager();
    const int slot = msgs->GetButtonSlot(id);
    return slot < 0 ? nullptr : &msgs->GetWinTask()->GetButton(slot);
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  // Plays the demo's path once and returns its frames.
  Frames Play() {
    Frames frames;
    std::size_t next = 0;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) {
      frames.hashes.push_back(FrameHash(f));
      frames.steps.push_back(next);
      frameWidth_ = f.width;
      frameHeight_ = f.height;
    });
    struct Step {
      std::string name;
      std::function<bool(CApp*)> ready;
      std::function<void(CApp*)> act;
    };
    std::vector<Step> steps;
    auto step = [&steps](std::string name, std::function<bool(CApp*)> ready, std::function<void(CApp*)> act) {
      steps.push_back({std::move(name), std::move(ready), std::move(act)});
    };
    auto at = [this](int design) { return static_cast<int>(static_cast<float>(design) * frameWidth_ / 1280.0f); };
    auto clickAt = [&](CApp* app, int x, int y) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, at(x), at(y)); };
    auto rightClick = [&](CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, at(640), at(360)); };
    auto key = [](CApp* app) {
      platform::PostInputMessage(app->GetHWnd(), WM_KEYDOWN, 0x20, 0);
      platform::PostInputMessage(app->GetHWnd(), WM_KEYUP, 0x20, 0);
    };
    auto logoIn = [](CApp* app, int state) {
      CLogoScene* logo = Current<CLogoScene>(app, SceneKind::kLogo);
      return logo && logo->GetState() == state;
    };
    auto titleIn = [](CApp* app, int state) {
      CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
      return title && title->GetState() == state && title->GetFlipState() == -1 && !app->IsSceneChanging();
    };
    auto idle = [](auto* scene, CApp* app) { return scene && !app->IsSceneChanging() ? scene : nullptr; };
    auto config = SettledConfig;
    auto gallery = SettledGallery;
    auto viewer = [idle](CApp* app) { return idle(Current<CInnerCgViewScene>(app, SceneKind::kInnerCgView), app); };
    auto barItem = [&](CApp* app, int item) {
      const POINT p = CMenuBar::ItemPosition(item);
      clickAt(app, p.x + 60, p.y + 20);
    };
    auto windowButton = [&](const std::string& name, int id) {
      step("point at " + name, [=](CApp* app) { return WindowButton(app, id) != nullptr; },
           [=](CApp* app) {
             const POINT p = Centre(WindowButton(app, id)->GetHitRect());
             platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
           });
      step("click " + name,
           [=](CApp* app) {
             CButton* button = WindowButton(app, id);
             return button && button->IsMouseOver();
           },
           [=](CApp* app) {
             const POINT p = Centre(WindowButton(app, id)->GetHitRect());
             Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y);
           });
    };
    // Clicks through the story's messages while set.
    bool advancing = false;
    int pass = 0, lastAdvance = -100, markedAt = 0;

    step("the logo's first wait", [&](CApp* app) { return logoIn(app, CLogoScene::kFirstWait); }, key);
    step("the logo's second wait", [&](CApp* app) { return logoIn(app, CLogoScene::kSecondWait); }, key);
    step("the title under its logo", [&](CApp* app) { return titleIn(app, CTitleScene::kLogoWait); }, key);
    step("the main menu: start", [&](CApp* app) { return titleIn(app, CTitleScene::kMainMenu); },
         [&](CApp* app) {
           clickAt(app, 580, 383);
           advancing = true;
         });
    // The first part types its messages, flashes, shakes the screen and
    // fades through a rule picture before the choice.
    step("the choice: B",
         [&](CApp* app) {
           CGameSelectionScene* choice = CurrentChoice(app);
           return choice && choice->GetState() == CGameSelectionScene::kChoosing && !app->IsSceneChanging();
         },
         [&](CApp* app) {
           advancing = false;
           CGameSelectionScene* choice = CurrentChoice(app);
           const POINT p = choice->GetButton(1).GetPosition();
           const SIZE size = choice->GetButton(1).GetSize();
           Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x + at(size.cx / 2), p.y + at(size.cy / 2));
         });
    step("the first message after the choice",
         [&](CApp* app) { return Waiting(app, app->m_pGameMainScene ? app->m_pTalkManager : nullptr) != nullptr; },
         [](CApp*) {});
    if (!kShortRun) {
      windowButton("Config", CTalkMessageManager::kConfig);
      step("the configuration; the bar's gallery", [&](CApp* app) { return config(app) != nullptr; },
           [&](CApp* app) { barItem(app, CMenuBar::kCgView); });
      step("the gallery: the wide picture", [&](CApp* app) { return gallery(app) != nullptr; },
           [&](CApp* app) {
             const POINT wide = CCgViewScene::FramePosition(2);
             clickAt(app, wide.x + 100, wide.y + 50);
           });
      step("the viewer", [&](CApp* app) { return viewer(app) != nullptr; },
           [&](CApp* app) {
             platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(0, at(300)));
             markedAt = pass;
           });
      step("the viewer, panned; back", [&](CApp* app) { return viewer(app) != nullptr && pass > markedAt + 30; },
           rightClick);
      // Out of the gallery, and out of the configuration it came through.
      step("the gallery; back", [&](CApp* app) { return gallery(app) != nullptr; }, rightClick);
      step("the story again",
           [&](CApp* app) {
             if (config(app) != nullptr && pass > markedAt + 30) {
               rightClick(app);
               markedAt = pass;
             }
             return Waiting(app, app->m_pGameMainScene ? app->m_pTalkManager : nullptr) != nullptr;
           },
           [](CApp*) {});
      windowButton("Skip", CTalkMessageManager::kSkip);
      step("the staff roll", [&](CApp* app) { return CurrentStaffRoll(app) != nullptr; },
           [&](CApp*) { markedAt = pass; });
    }

    // Every run starts with the pointer outside the window and no key down,
    // whatever the program before it left: a button under the pointer
    // would light up.
    platform::SetCursorClientPos(nullptr, 0, 0);
    platform::ClearKeyState();
    int lastAct = -100;
    Run([&](int n, CApp* app) {
      pass = n;
      audio_.Pump(735);
      if (next == steps.size()) return kShortRun ? n < lastAct + 30 : n < markedAt + kRollPasses;
      if (advancing && n >= lastAdvance + 3 && Waiting(app, app->m_pGameMainScene ? app->m_pTalkManager : nullptr)) {
        clickAt(app, 640, 200);
        lastAdvance = n;
      }
      if (n < lastAct + 4 || !steps[next].ready(app)) return true;
      steps[next].act(app);
      ++next;
      lastAct = n;
      return true;
    });
    EXPECT_FALSE(hitLimit_);
    EXPECT_EQ(next, steps.size()) << "never reached: " << (next < steps.size() ? steps[next].name : "");
    stepNames_.clear();
    for (const Step& s : steps) stepNames_.push_back(s.name);
    stepNames_.push_back("the end");
    return frames;
  }

  // The demo as a player who has passed the start-up screen and seen the
  // staff roll, skipping unread lines too.
  void SaveSettings() {
    Run([](int n, CApp* app) {
      if (n == 1) {
        auto& config = app->m_ConfigData;
        config.m_GlobalValue[kGlobalStartUpDone] = 1;
        config.m_Config[kConfigStartWithLogo] = 1;
        config.m_Config[kConfigSkipReadOnly] = 0;
        config.m_GlobalValue[kGlobalStaffRollSeen] = 1;
      }
      return n < 4;
    });
  }

  // Where two runs part, or "".
  std::string FirstDifference(const Frames& a, const Frames& b) const {
    const std::size_t n = std::min(a.hashes.size(), b.hashes.size());
    for (std::size_t i = 0; i < n; ++i)
      if (a.hashes[i] != b.hashes[i])
        return "frame " + std::to_string(i) + " of " + std::to_string(n) + ", at the step \"" +
               stepNames_[a.steps[i]] + "\"";
    if (a.hashes.size() != b.hashes.size())
      return std::to_string(a.hashes.size()) + " frames against " + std::to_string(b.hashes.size());
    return "";
  }

  std::vector<std::string> stepNames_;
};

TEST_F(FastPathsDemoRun, EveryFastPathOffGivesTheSameFrames) {
  SaveSettings();
  const Frames normal = Play();
  ASSERT_GT(normal.hashes.size(), 100u);

  {
    platform::D3DFastPathsScope off(platform::D3DFastPaths::All(false));
    platform::SetD3DRasterThreads(1);
    const Frames slow = Play();
    platform::SetD3DRasterThreads(0);
    EXPECT_EQ(FirstDifference(normal, slow), "") << "every fast path off, one raster thread";
  }

  if (kShortRun) return;
  // The narrower instruction set the processor also has.
  const unsigned all = platform::ProcessorFeatures();
  unsigned narrower = 0;
  if ((all & platform::kProcessorAVX512BW) != 0)
    narrower = all & ~unsigned{platform::kProcessorAVX512BW | platform::kProcessorAVX512VBMI};
  else if ((all & platform::kProcessorAVX2) != 0)
    narrower = all & ~unsigned{platform::kProcessorAVX2};
  else
    return;
  const unsigned previous = platform::ForceProcessorFeatures(narrower);
  const Frames other = Play();
  platform::ForceProcessorFeatures(previous);
  EXPECT_EQ(FirstDifference(normal, other), "") << "processor features " << std::hex << narrower;
}

}  // namespace
}  // namespace screens_test
