#include "screens/app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/win_main.h"
#include "app_run_support.h"
#include "base/app_initializer.h"
#include "base/thread_manager.h"
#include "demogen/demo_palette.h"
#include "gamebase/scene_task_control.h"
#include "graphics/d3d_device.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/input_state.h"
#include "platform/win32/message_box.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "screens/begin_scene.h"
#include "screens/config/config_scene.h"
#include "screens/start_up/change_window_manager.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/game_frame_with_script.h"
#include "scriptframe/menus/execute_data_scene.h"
#include "scriptframe/menus/execute_sound_view_scene.h"
#include "support/run_program.h"
#include "support/trace_capture.h"
#include "support/user_folder.h"
#include "talk/config_data.h"
#include "talk/fake_script_tool.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "writers/bmp_writer.h"

namespace {

using namespace screens_test;
using VeskGameSDK4th::Base::CAppInitializer;
using VeskGameSDK4th::Base::CThreadManager;
using VeskGameSDK4th::GameBase::ITask;
using VeskGameSDK4th::GameBase::SceneRequest;
using VeskGameSDK4th::GameLibrary::CConfigData;

TEST_F(AppRun, FirstSceneByTheSavedConfiguration) {
  struct Case {
    const char* name;
    bool saved;
    int global4, config30, config50;
    int kind, transition;
    SIZE client;
    int config50After;
  };
  const Case cases[] = {
      {"first start", false, 0, 1, -1, 4, 1, {800, 600}, 12},
      {"logo at the saved size", true, 1, 1, 11, 5, 0, {1024, 768}, 11},
      {"saved -1 reads as 1280 x 720", true, 1, 1, -1, 5, 0, {1280, 720}, 0},
      {"start-up screen forced to 800 x 600", true, 1, 0, 0, 4, 0, {800, 600}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings("");
    if (c.saved) {
      SaveConfig([&](CConfigData& config) {
        config.m_GlobalValue[4] = c.global4;
        config.m_Config[30] = c.config30;
        config.m_Config[50] = c.config50;
      });
    }
    Run([&](int n, CApp* app) {
      if (n == 0) {
        EXPECT_EQ(Queued(app, SceneRequest::kJump), std::vector<int>{c.kind});
        EXPECT_EQ(Queued(app, SceneRequest::kBeginTransition), std::vector<int>{c.transition});
        EXPECT_EQ(app->m_RequestedScreenMode, c.config50After);
        EXPECT_EQ(app->m_ConfigData.m_Config[50], c.config50After);
        // The start-up screen's first frame does not wait for the talk
        // manager; any other first scene has it from the start.
        EXPECT_EQ(app->m_pTalkManager == nullptr, c.kind == 4);
        // Desktop sizes the window cannot take are marked.
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        for (int i = 0; i < kWindowSizeCount; ++i)
          EXPECT_EQ(app->m_ConfigData.m_GlobalValue[20 + i], FitsScreenSize(w, i, h) ? 0 : 1) << i;
        // Full-screen sizes: the desktop's own mode is one the display offers.
        for (int i = 0; i < kWindowSizeCount; ++i) {
          const SIZE size = WindowSizeOfIndex(i);
          if (size.cx == w && size.cy == h) {
            EXPECT_EQ(app->m_ConfigData.m_GlobalValue[30 + i], 1) << i;
          }
          EXPECT_TRUE(app->m_ConfigData.m_GlobalValue[30 + i] == 0 || app->m_ConfigData.m_GlobalValue[30 + i] == 1);
        }
        return true;
      }
      const SIZE client = Client(app);
      EXPECT_EQ(client.cx, c.client.cx);
      EXPECT_EQ(client.cy, c.client.cy);
      EXPECT_EQ(factory_.created, std::vector<int>{c.kind});
      EXPECT_NE(app->m_pTalkManager, nullptr) << "made once the first frame is out";
      // The desktop saw the window once, at its size, never hidden again.
      const SIZE shows = platform::CountSdlShowsAndHides(app->GetHWnd());
      EXPECT_EQ(shows.cx, 1);
      EXPECT_EQ(shows.cy, 0);
      return false;
    });
    factory_.created.clear();
    std::filesystem::remove_all(folder_.Path() + "/home");
  }
}

TEST_F(AppRun, UnderTheScriptToolTheBeginScriptSceneOpens) {
  // Whether or not the start-up screen would have come first.
  for (int startUpDone : {1, 0}) {
    SCOPED_TRACE(startUpDone);
    WriteSettings("");
    SaveConfig([&](CConfigData& config) { config.m_GlobalValue[4] = startUpDone; });
    Run(
        [&](int, CApp* app) {
          EXPECT_EQ(Queued(app, SceneRequest::kJump), std::vector<int>{1});
          EXPECT_NE(app->m_pTalkManager, nullptr);
          return false;
        },
        {"SCRIPT_TOOL_EXECUTE"});
    std::filesystem::remove_all(folder_.Path() + "/home");
  }
}

TEST_F(AppRun, FramesPerSecondSetting) {
  struct Case {
    const char* setting;
    DWORD fps;
  };
  const Case cases[] = {{"", 60}, {"FPS\t30\n", 30}, {"FPS\t-5\n", 60}, {"FPS\t0\n", 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    WriteSettings(c.setting);
    std::vector<DWORD> times;
    Run([&](int n, CApp* app) {
      EXPECT_EQ(app->m_FPSTimer.GetFPS(), c.fps);
      times.push_back(timeGetTime());
      return n < 12;
    });
    // The pacer rests between passes: ten passes take at least ten frames.
    ASSERT_GE(times.size(), 12u);
    EXPECT_GE(times[11] - times[1], 10 * (1000 / c.fps));
  }
}

TEST_F(AppRun, TextEntryCaretIsWhiteAndAsWideAsTheFontIsHigh) {
  WriteSettings("");
  // Size class, then the font height and caret width it gives; 7 changes nothing.
  const int classes[][2] = {{0, 16}, {1, 12}, {7, 12}, {2, 10}};
  std::size_t index = 0;
  Run([&](int n, CApp* app) {
    auto& entry = app->m_EditTextTexture;
    EXPECT_EQ(entry.GetCaretColor(), 0xFFFFFFFFu);
    if (n < 2) return true;
    if (n > 2) {
      EXPECT_EQ(entry.GetCaretWidth(), classes[index][1]) << classes[index][0];
      EXPECT_EQ(entry.GetTextTexture().GetFont().m_Height, classes[index][1]) << classes[index][0];
      if (++index == std::size(classes)) return false;
    }
    app->m_ConfigData.m_Config[53] = classes[index][0];
    return true;
  });
  EXPECT_EQ(index, std::size(classes));
}

TEST_F(AppRun, InactivePassesDrawButNeitherUpdateNorTakeInput) {
  WriteSettings("");
  int updatesWhenMinimized = -1, drawsWhenMinimized = -1;
  Run([&](int n, CApp* app) {
    ProbeScene* scene = factory_.last;
    if (n == 5) {
      EXPECT_GT(scene->updates, 0);
      updatesWhenMinimized = scene->updates;
      drawsWhenMinimized = scene->draws;
      platform::SimulateDesktopMinimize(app->GetHWnd(), true);
    }
    if (n == 20) {
      EXPECT_EQ(scene->updates, updatesWhenMinimized + 1);  // the pass that minimised
      EXPECT_TRUE(app->m_Mouse.IsGuard());
      EXPECT_TRUE(app->m_Keyboard.IsGuard());
      platform::SimulateDesktopMinimize(app->GetHWnd(), false);
    }
    if (n == 30) {
      EXPECT_GT(scene->updates, updatesWhenMinimized + 1);
      EXPECT_GT(scene->draws, drawsWhenMinimized);
      EXPECT_FALSE(app->m_Mouse.IsGuard());
      return false;
    }
    return true;
  });
}

// Records what the application looks like around a change of screen size.
struct SizeProbe : IChangeWindow {
  CApp* app = nullptr;
  std::vector<std::string> calls;
  std::uint64_t deviceBefore = 0;  // the devices' generations (0: none)
  std::uint64_t deviceAfter = 0;
  void* talkBefore = nullptr;
  void* talkAfter = nullptr;
  int widthAfter = 0, heightAfter = 0;
  void BeforeChangeWindow() override {
    calls.push_back("before");
    if (auto* device = app->m_DrawFrame.GetDevice()) deviceBefore = device->GetGeneration();
    talkBefore = app->m_pTalkManager;
  }
  void AfterChangeWindow() override {
    calls.push_back("after");
    auto* device = app->m_DrawFrame.GetDevice();
    deviceAfter = device ? device->GetGeneration() : 0;
    talkAfter = app->m_pTalkManager;
    if (device) device->GetBackBufferSize(&widthAfter, &heightAfter);
    EXPECT_EQ(app->m_pPlayViewTalkManager, nullptr);
  }
  void AfterChangeWindowDone() override { calls.push_back("done"); }
};

TEST_F(AppRun, RequestedScreenModeRebuildsTheDeviceAndTellsTheListeners) {
  WriteSettings("");
  SizeProbe probe;
  // A picture made on the old device.
  folder_.WriteBytes("cg/probe.bmp", vesk_test::MakeBmp(64, 32, 24, std::vector<std::uint32_t>(64 * 32, 0x20C040u)));
  VeskGameSDK4th::Base::Graphics::CTextureMulti picture;
  std::vector<std::uint32_t> lastFrame;
  int lastWidth = 0;
  platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) {
    lastFrame = f.pixels;
    lastWidth = f.width;
  });
  Run([&](int n, CApp* app) {
    switch (n) {
      case 1:
        EXPECT_TRUE(picture.CreateFromFile("cg\\probe.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
        factory_.last->drawing = [&] { picture.Draw(100.0f, 10.0f, 0xFFFFFFFFu); };
        break;
      case 2:
        // Drawn on the old device first.
        EXPECT_EQ(lastWidth, 800);
        if (lastWidth == 800) {
          EXPECT_EQ(lastFrame[20 * 800 + 120] & 0xFFFFFFu, 0x20C040u);
        }
        probe.app = app;
        CChangeWindowManager::GetInstance()->Add(&probe);
        app->CreatePlayViewTalkManager();
        app->m_RequestedScreenMode = 0;
        break;
      case 4: {
        EXPECT_EQ(probe.calls, (std::vector<std::string>{"before", "after", "done"}));
        EXPECT_NE(probe.deviceBefore, 0u);
        EXPECT_GT(probe.deviceAfter, probe.deviceBefore);
        EXPECT_EQ(probe.widthAfter, 1280);
        EXPECT_EQ(probe.heightAfter, 720);
        EXPECT_NE(probe.talkAfter, nullptr);
        EXPECT_EQ(app->m_pPlayViewTalkManager, nullptr);
        EXPECT_EQ(Client(app).cx, 1280);
        EXPECT_EQ(app->m_ConfigData.m_ScreenWidth, 1280);
        // The picture made on the old device draws on the new one.
        EXPECT_EQ(lastWidth, 1280);
        if (lastWidth == 1280) {
          EXPECT_EQ(lastFrame[20 * 1280 + 120] & 0xFFFFFFu, 0x20C040u);
        }
        // A code naming no size keeps the size.
        probe.calls.clear();
        app->m_RequestedScreenMode = 5;
        break;
      }
      case 6:
        EXPECT_EQ(probe.calls.size(), 3u);
        EXPECT_EQ(Client(app).cx, 1280);
        EXPECT_EQ(Client(app).cy, 720);
        CChangeWindowManager::GetInstance()->Remove(&probe);
        factory_.last->drawing = nullptr;
        picture.Release();
        return false;
    }
    return true;
  });
}

// Screens ignore input from the moment they ask for a change, before the
// scene control has run the request.
TEST_F(AppRun, ASceneRequestMarksTheSceneChangingInTheSameFrame) {
  WriteSettings("");
  const std::function<void(CApp*)> requests[] = {
      [](CApp* app) { app->RequestCallScene(13, 10); },
      [](CApp* app) { app->RequestReturnScene(); },
      [](CApp* app) { app->RequestJumpScene(6, 0, 0); },
  };
  std::size_t next = 0;
  std::vector<bool> changing;
  Run([&](int, CApp* app) {
    if (app->IsSceneChanging()) return true;  // the start-up fade or the last request
    if (next == std::size(requests)) return false;
    requests[next++](app);
    changing.push_back(app->IsSceneChanging());
    return true;
  });
  EXPECT_EQ(changing, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(hitLimit_);
}

// The debug overlay's figures, shown fully by F8, are drawn again once a size
// change has rebuilt the device.
TEST_F(AppRun, DebugOverlayDrawsAgainAfterASizeChange) {
  WriteSettings("DebugMode\t1\n");
  platform::ClearKeyState();
  std::vector<std::uint32_t> lastFrame;
  int lastWidth = 0;
  platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) {
    lastFrame = f.pixels;
    lastWidth = f.width;
  });
  // Light pixels where the overlay's rows lie (the probe scene draws nothing).
  auto overlayInk = [&] {
    int ink = 0;
    for (int y = 10; y < 300 && lastWidth > 0; ++y)
      for (int x = 10; x < 260; ++x)
        if ((lastFrame[static_cast<std::size_t>(y * lastWidth + x)] & 0xFFu) > 0xC0u) ++ink;
    return ink;
  };
  int before = -1, after = -1, widthAfter = 0;
  Run([&](int n, CApp* app) {
    switch (n) {
      case 1:
        platform::PostInputMessage(app->GetHWnd(), WM_KEYDOWN, 0x77, 0);  // F8
        break;
      case 4:
        platform::PostInputMessage(app->GetHWnd(), WM_KEYUP, 0x77, 0);
        break;
      case 6:
        before = overlayInk();
        app->m_RequestedScreenMode = 0;
        break;
      case 10:
        widthAfter = lastWidth;
        after = overlayInk();
        return false;
    }
    return true;
  });
  platform::SetD3DPresentHook(nullptr);
  EXPECT_GT(before, 50);
  EXPECT_EQ(widthAfter, 1280);
  EXPECT_GT(after, 50);
}

TEST_F(AppRun, DisplayModeComesBackAfterASizeChangeExceptTwentyFourBits) {
  WriteSettings("");
  struct Case {
    int mode, after;
  };
  // A full-screen case comes first, so the way back to windowed is checked too.
  const Case cases[] = {{32, 32}, {0, 0}, {16, 16}, {24, 0}};
  int index = 0, requestedAt = 0;
  std::vector<int> seen;
  Run([&](int n, CApp* app) {
    if (n < 2) return true;
    if (requestedAt == 0) {
      app->m_ConfigData.m_Config[0] = cases[index].mode;
      app->m_RequestedScreenMode = app->m_RequestedScreenMode == 0 ? 12 : 0;
      requestedAt = n;
      return true;
    }
    seen.push_back(app->GetScreenMode());
    // Back to windowed for the next case.
    app->ChangeScreenMode(0);
    app->m_ConfigData.m_Config[0] = 0;
    requestedAt = 0;
    return ++index < static_cast<int>(std::size(cases));
  });
  std::vector<int> expected;
  for (const Case& c : cases) expected.push_back(c.after);
  EXPECT_EQ(seen, expected);
}

// A switch made by the window itself (full screen and back) reaches the
// configuration on the next pass.
TEST_F(AppRun, AWindowSwitchReachesTheConfiguration) {
  WriteSettings("");
  std::vector<int> seen;
  Run([&](int n, CApp* app) {
    switch (n) {
      case 2:
        app->ChangeScreenMode(16);
        break;
      case 4:
        seen.push_back(app->m_ConfigData.m_Config[0]);
        app->ChangeScreenMode(0);
        break;
      case 6:
        seen.push_back(app->m_ConfigData.m_Config[0]);
        return false;
    }
    return true;
  });
  EXPECT_EQ(seen, (std::vector<int>{16, 0}));
}

TEST_F(AppRun, DecideAndCancelKeysFollowTheSwapSetting) {
  struct Case {
    int swap;
    int key;
    int virtualKey;
  };
  // Space decides and Return cancels, or the other way round with config [20].
  const Case cases[] = {{0, 0x20, 0}, {0, 0x0D, 1}, {1, 0x0D, 0}, {1, 0x20, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.swap) + " " + std::to_string(c.key));
    WriteSettings("");
    SaveConfig([&](CConfigData& config) { config.m_Config[20] = c.swap; });
    platform::ClearKeyState();  // the key state is the process's
    bool pushed = false, other = true;
    Run([&](int n, CApp* app) {
      if (n == 2) platform::PostInputMessage(app->GetHWnd(), WM_KEYDOWN, static_cast<WPARAM>(c.key), 0);
      if (n == 4) {
        pushed = app->m_VirtualKey.IsPush(static_cast<BYTE>(c.virtualKey));
        other = app->m_VirtualKey.IsPush(static_cast<BYTE>(1 - c.virtualKey));
        platform::PostInputMessage(app->GetHWnd(), WM_KEYUP, static_cast<WPARAM>(c.key), 0);
        return false;
      }
      return true;
    });
    EXPECT_TRUE(pushed);
    EXPECT_FALSE(other);
    std::filesystem::remove_all(folder_.Path() + "/home");
  }
}

// Every binding of the key table acts, as bound at start and after the
// configuration screen swaps Space and Return, and again after it swaps them
// back: Escape cancels throughout, beside the key that moved.
TEST_F(AppRun, EveryKeyBindingActsAcrossTheSwap) {
  struct Row {
    const char* name;
    UINT down, up;
    WPARAM key;
    int virtualKey, swappedVirtualKey;
  };
  const Row rows[] = {
      {"left button", WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0, 0},
      {"right button", WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 1, 1},
      {"Space", WM_KEYDOWN, WM_KEYUP, 0x20, 0, 1},
      {"Return", WM_KEYDOWN, WM_KEYUP, 0x0D, 1, 0},
      {"Escape", WM_KEYDOWN, WM_KEYUP, 0x1B, 1, 1},
      {"Page Up", WM_KEYDOWN, WM_KEYUP, 0x21, 2, 2},
      {"Page Down", WM_KEYDOWN, WM_KEYUP, 0x22, 3, 3},
      {"Ctrl", WM_KEYDOWN, WM_KEYUP, 0x11, 4, 4},
  };
  constexpr int kRows = static_cast<int>(std::size(rows));
  for (int startSwapped : {0, 1}) {
    WriteSettings("");
    SaveConfig([&](CConfigData& config) { config.m_Config[20] = startSwapped; });
    platform::ClearKeyState();  // the key state is the process's
    // Three rounds over the rows: as started, swapped by the screen, swapped back.
    const bool swappedInRound[3] = {startSwapped != 0, startSwapped == 0, startSwapped != 0};
    Run([&](int n, CApp* app) {
      if (n < 2) return true;
      const int step = (n - 2) / 4, phase = (n - 2) % 4;
      const int round = step / kRows;
      if (round == 3) return false;
      const Row& row = rows[step % kRows];
      const bool swapped = swappedInRound[round];
      const LPARAM at = MAKELPARAM(20, 20);
      if (phase == 0) {
        if (step % kRows == 0 && round > 0) CConfigScene::RebindKeys(*app, swapped);
        platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, at);
        platform::PostInputMessage(app->GetHWnd(), row.down, row.key, at);
      } else if (phase == 2) {
        int held = 0;
        for (int k = 0; k < 5; ++k)
          if (app->m_VirtualKey.IsPush(static_cast<BYTE>(k))) held |= 1 << k;
        EXPECT_EQ(held, 1 << (swapped ? row.swappedVirtualKey : row.virtualKey))
            << row.name << ", started " << startSwapped << ", round " << round;
        platform::PostInputMessage(app->GetHWnd(), row.up, row.key, at);
      }
      return true;
    });
    EXPECT_FALSE(hitLimit_);
    std::filesystem::remove_all(folder_.Path() + "/home");
  }
}

TEST_F(AppRun, PaintPresentsAgainAndOtherMessagesPassOn) {
  WriteSettings("");
  int presents = 0;
  platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame&) { ++presents; });
  Run([&](int n, CApp* app) {
    if (n < 3) return true;
    const int before = presents;
    EXPECT_EQ(app->OnWinMsg(app->GetHWnd(), WM_PAINT, 0, 0), 1);
    EXPECT_EQ(presents, before + 1);
    EXPECT_EQ(app->OnWinMsg(app->GetHWnd(), WM_KEYDOWN, 0, 0), 0);
    return false;
  });
  // While the device is lost a paint presents nothing but is still handled.
  bool sawLost = false;
  Run([&](int n, CApp* app) {
    if (n == 2) platform::D3DSimulateDeviceLoss();
    if (n < 4) return true;
    if (!app->m_DrawFrame.IsDeviceLost()) return n < 20;
    sawLost = true;
    const int before = presents;
    EXPECT_EQ(app->OnWinMsg(app->GetHWnd(), WM_PAINT, 0, 0), 1);
    EXPECT_EQ(presents, before);
    platform::D3DAllowDeviceReset();
    return false;
  });
  EXPECT_TRUE(sawLost);
  platform::SetD3DPresentHook(nullptr);
}

// ---- The demo, played as a player would ---------------------------------------

// The demo opens at 800 x 600 (4:3): the window's picture lies at y 500 to
// 606 scaled, its text line near y 550.
constexpr int kTextTop = 538, kTextBottom = 570;
constexpr std::uint32_t kWindowColour = 0x182028;

TEST_F(DemoRun, ClicksThroughTheStoryToItsEnd) {
  vesk_test::TraceCapture trace;
  std::vector<std::string> seen;
  int clicked = -100, hiddenAt = -1, shownAt = -1;
  enum { kPlaying, kHiding, kHidden, kShowing } step = kPlaying;
  bool checkedBackground = false, checkedGallery = false;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    if (PassStaffRoll(app)) return true;
    const std::string* waiting = WaitingMessage(app);
    if (waiting == nullptr || n < clicked + 3) return true;
    if (seen.empty() || seen.back() != *waiting) {
      seen.push_back(*waiting);
      // Typed out over the window, on the background.
      EXPECT_GT(WhiteInk(30, kTextTop, 700, kTextBottom), 20) << *waiting;
      EXPECT_TRUE(Near(Pixel(400, 590), kWindowColour)) << std::hex << Pixel(400, 590);
      if (!checkedBackground) {
        checkedBackground = true;
        // Left of the title, 400 rows down the 1280 x 960 design.
        EXPECT_TRUE(Near(Pixel(12, 250), 0x283C82)) << std::hex << Pixel(12, 250);
      }
    }
    if (seen.size() == 5 && !checkedGallery) {
      // The first part's backgrounds and its one CG unlock three of the
      // gallery's items (ids category * 1000 + running number).
      checkedGallery = true;
      const CConfigData& config = app->m_ConfigData;
      for (int id : {5000, 5002, 5004}) EXPECT_TRUE(config.IsCgViewSeen(id)) << id;
      for (int id : {5001, 5003, 5005}) EXPECT_FALSE(config.IsCgViewSeen(id)) << id;
    }
    if (seen.size() == 2 && step == kPlaying) {
      // A right click hides the window; the next click brings it back.
      Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
      step = kHiding;
      hiddenAt = n;
      clicked = n;
      return true;
    }
    if (step == kHiding && n > hiddenAt + 40) {
      EXPECT_FALSE(Near(Pixel(400, 590), kWindowColour));
      EXPECT_EQ(WhiteInk(30, kTextTop, 700, kTextBottom), 0);
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
      step = kShowing;
      shownAt = n;
      clicked = n;
      return true;
    }
    if (step == kShowing) {
      if (n < shownAt + 40) return true;
      EXPECT_EQ(*waiting, seen.back());  // not advanced
      EXPECT_TRUE(Near(Pixel(400, 590), kWindowColour));
      step = kPlaying;
    }
    if (step != kPlaying) return true;
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
    clicked = n;
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_GT(shownAt, hiddenAt);
  EXPECT_GT(hiddenAt, 0);
  EXPECT_TRUE(checkedGallery);
  ASSERT_EQ(seen.size(), 19u);  // five in the first part, two in part 01, one in each later part
  EXPECT_NE(seen.front().find("Welcome"), std::string::npos);
  EXPECT_NE(seen.back().find("end of the demo"), std::string::npos);
  EXPECT_TRUE(NoFailureTraced(trace));
}

// "HideWin" hides the window until the next click, whether the declaration
// makes it spring back (1) or toggle (2, the second click hides).
TEST_F(DemoRun, TheHideButtonHidesTheWindowUntilTheNextClick) {
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  const std::string declaration = folder_.Read("cfg/msg_button.txt");
  const std::string entry = "#under\tHideWin\nsys\\msg_button.bmp\n1\n";
  const std::size_t at = declaration.find(entry);
  ASSERT_NE(at, std::string::npos);
  for (const char behaviour : {'1', '2'}) {
    SCOPED_TRACE(behaviour);
    std::string changed = declaration;
    changed[at + entry.size() - 2] = behaviour;
    folder_.Write("cfg/msg_button.txt", changed);
    const int hideClicks = behaviour == '1' ? 1 : 2;
    enum { kWaiting, kPointing, kHidden, kBack, kDone } step = kWaiting;
    int clicks = 0, since = 0;
    storyStarted_ = false;
    titleClicked_ = -100;
    InstallPresentHook();  // a run takes it away as it ends
    Run([&](int n, CApp* app) {
      audio_.Pump(735);
      if (PassLogoAndTitle(app, n)) return true;
      const std::string* waiting = WaitingMessage(app);
      auto* messages = app->m_pTalkManager ? app->m_pTalkManager->GetMessageManager() : nullptr;
      switch (step) {
        case kWaiting:
          if (waiting != nullptr) step = kPointing;
          since = n;
          return true;
        case kPointing: {
          // The pointer rests on the button until it reacts, then clicks it.
          const int slot = messages->GetButtonSlot(CTalkMessageManager::kHideWin);
          const auto& button = messages->GetWinTask()->GetButton(slot);
          const RECT hit = button.GetHitRect();
          const int x = (hit.left + hit.right) / 2, y = (hit.top + hit.bottom) / 2;
          platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
          if (n < since + 10 || !button.IsMouseOver()) return true;
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, x, y);
          since = n;
          if (++clicks == hideClicks) step = kHidden;
          return true;
        }
        case kHidden:
          if (n < since + 40) return true;
          EXPECT_FALSE(app->m_pTalkManager->m_WindowShown);
          EXPECT_FALSE(Near(Pixel(400, 590), kWindowColour)) << std::hex << Pixel(400, 590);
          EXPECT_EQ(WhiteInk(30, kTextTop, 700, kTextBottom), 0);
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
          since = n;
          step = kBack;
          return true;
        case kBack:
          if (n < since + 40) return true;
          EXPECT_TRUE(app->m_pTalkManager->m_WindowShown);
          EXPECT_TRUE(Near(Pixel(400, 590), kWindowColour)) << std::hex << Pixel(400, 590);
          EXPECT_GT(WhiteInk(30, kTextTop, 700, kTextBottom), 20);
          step = kDone;
          return false;
        case kDone:
          return false;
      }
      return false;
    });
    EXPECT_FALSE(hitLimit_);
    EXPECT_EQ(step, kDone);
  }
}

TEST_F(DemoRun, ExitAsksInTheGameAndItsYesEndsWithoutTheCloseQuestion) {
  std::atomic<int> questions{0};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) {
    ++questions;
    return IDNO;
  });
  int at = -1, lastPass = 0;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    if (at < 0) {
      if (WaitingMessage(app) == nullptr) return true;
      at = n;
    }
    // The pointer over the window brings the button plate; then "Exit".
    if (n == at) platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(600, 540));
    if (n == at + 60) Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 736, 509);
    if (n == at + 160) {
      // The screen is dimmed under the question's panel and the answers.
      const std::uint32_t dimmed = Pixel(12, 250);
      EXPECT_LT(dimmed >> 16 & 0xFF, 30u) << std::hex << dimmed;
      EXPECT_LT(dimmed & 0xFF, 30u) << std::hex << dimmed;
      EXPECT_TRUE(Near(Pixel(252, 52), 0x203050)) << std::hex << Pixel(252, 52);
      EXPECT_TRUE(Near(Pixel(200, 200), 0x304060) || Near(Pixel(200, 200), 0x5070B0)) << std::hex << Pixel(200, 200);
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 235, 207);  // yes
    }
    lastPass = n;
    return n < at + 1000;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_GT(at, 0);
  EXPECT_LT(lastPass, at + 400);  // ended by the answer, not by the test
  EXPECT_EQ(questions.load(), 0);
}

TEST_F(DemoRun, ClosingTheWindowAsksNoPlaysOnYesEnds) {
  std::atomic<int> questions{0};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) { return ++questions == 1 ? IDNO : IDYES; });
  int at = -1, lastPass = 0;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    lastPass = n;
    if (at < 0) {
      if (WaitingMessage(app) == nullptr) return true;
      at = n;
      PostMessageA(app->GetHWnd(), WM_CLOSE, 0, 0);
    }
    if (n == at + 30) {
      EXPECT_EQ(questions.load(), 1);
      EXPECT_NE(WaitingMessage(app), nullptr);  // plays on
      PostMessageA(app->GetHWnd(), WM_CLOSE, 0, 0);
    }
    return n < at + 1000;
  });
  EXPECT_EQ(questions.load(), 2);
  EXPECT_LT(lastPass, at + 100);
}

TEST_F(DemoRun, AScreenSizeChangeKeepsTheWaitingMessage) {
  std::string before;
  int changedAt = -1, clicked = -100;
  std::vector<std::string> seen;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return true;
    if (PassStaffRoll(app)) return true;
    const std::string* waiting = WaitingMessage(app);
    if (waiting == nullptr || n < clicked + 3) return true;
    if (changedAt < 0) {
      // As the configuration screen would: 1280 x 720, 16:9, size class 0.
      before = *waiting;
      app->m_ConfigData.m_Config[52] = 0;
      app->m_ConfigData.m_Config[53] = 0;
      app->m_RequestedScreenMode = 0;
      changedAt = n;
      return true;
    }
    if (seen.empty()) {
      if (n < changedAt + 30) return true;
      const SIZE client = Client(app);
      EXPECT_EQ(client.cx, 1280);
      EXPECT_EQ(client.cy, 720);
      EXPECT_EQ(frameWidth_, 1280);
      EXPECT_EQ(*waiting, before);
      EXPECT_GT(WhiteInk(50, 625, 1200, 665), 20);
      const std::string save = folder_.Path() + "/home/VeskDemo/save/";
      EXPECT_TRUE(std::filesystem::is_directory(save));
      EXPECT_FALSE(std::filesystem::exists(save + "save00.sav"));
      EXPECT_FALSE(std::filesystem::exists(save + "save00s.sav"));
    }
    if (seen.empty() || seen.back() != *waiting) seen.push_back(*waiting);
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 640, 360);
    clicked = n;
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  ASSERT_FALSE(seen.empty());
  EXPECT_NE(seen.back().find("end of the demo"), std::string::npos);
}

// ---- The script tool -------------------------------------------------------------

TEST_F(ToolRun, PlaysTheListedScriptsInOrderAndEndsByItself) {
  std::vector<std::string> seen, told;
  int clicked = -100;
  vesk_test::TraceCapture trace;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        // Each play is written to the tool's block as it starts.
        const std::string block = helper_.GetScriptName();
        if (!block.empty() && (told.empty() || told.back() != block)) told.push_back(block);
        const std::string waiting = WaitingScript(app);
        if (waiting.empty() || n < clicked + 3) return true;
        if (seen.empty() || seen.back() != waiting) {
          seen.push_back(waiting);
          const std::uint32_t want = seen.size() == 1 ? kTool1Colour : kTool2Colour;
          EXPECT_TRUE(Near(Pixel(12, 300), want)) << waiting << " " << std::hex << Pixel(12, 300);
          // A value of the frame's own record outlives the run.
          Frame(app)->m_ConfigData.m_GlobalValue[321] = 654;
        }
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        clicked = n;
        return true;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"scr\\tool_01.txt", "scr\\tool_02.txt"}));
  EXPECT_EQ(told, seen);
  EXPECT_TRUE(NoFailureTraced(trace));
  VeskGameSDK4th::Base::File::CArchive saved(false);
  ASSERT_TRUE(saved.Load(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
  CConfigData config;
  config.Serialize(saved);
  EXPECT_EQ(config.m_GlobalValue[321], 654);
}

// A load rebuilds the frame's scenes: the list goes on after the script the
// load brought back, neither from its start nor past it. Saved in the first
// script, loaded as the second waits: the first resumes, then the second
// plays again, then the run ends.
TEST_F(ToolRun, ALoadGoesOnAfterTheLoadedScript) {
  int clicked = -100;
  bool saved = false, loaded = false;
  const std::string record = VeskGameSDK4th::GameFrameWithScript::CExecuteDataScene::RecordFile(1);
  vesk_test::TraceCapture trace;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        const std::string waiting = WaitingScript(app);
        if (waiting.empty() || n < clicked + 3) return true;
        clicked = n;
        if (!saved) {
          EXPECT_EQ(waiting, "scr\\tool_01.txt");
          EXPECT_TRUE(Frame(app)->SaveGameData(record));
          saved = true;
        } else if (!loaded && waiting == "scr\\tool_02.txt") {
          EXPECT_TRUE(Frame(app)->LoadGameData(record));
          loaded = true;
          return true;
        }
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        return n < 5000;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_TRUE(loaded);
  // Every script the talk engine starts, the load's resumption included.
  std::vector<std::string> plays;
  for (const std::string& line : trace.Lines())
    for (const char* name : {"tool_01", "tool_02"})
      if (line.find("\xe5\x86\x8d\xe7\x94\x9f") != std::string::npos && line.find(name) != std::string::npos)
        plays.push_back(name);
  EXPECT_EQ(plays, (std::vector<std::string>{"tool_01", "tool_02", "tool_01", "tool_02"}));
}

TEST_F(ToolRun, AMissingScriptIsReportedAndTheNextPlays) {
  std::vector<std::string> seen;
  int clicked = -100;
  const std::string err = RunCapturingStderr(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        const std::string waiting = WaitingScript(app);
        if (waiting.empty() || n < clicked + 3) return true;
        if (seen.empty() || seen.back() != waiting) seen.push_back(waiting);
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        clicked = n;
        return true;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\none.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(seen, std::vector<std::string>{"scr\\tool_02.txt"});
  EXPECT_NE(err.find("scr\\none.txt"), std::string::npos) << err;
  EXPECT_EQ(err.find("tool_02"), std::string::npos) << err;
}

// Back to the title from a talk scene: black while the talk sounds fade,
// for 70 updates, then the title script starts.
TEST_F(ToolRun, TheTitleRequestGivesSeventyBlackFrames) {
  int at = -1, inClearScene = 0;
  bool sawBlack = false;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (at < 0) {
          if (WaitingScript(app).empty()) return true;
          at = n;
          frame->JumpClearTitleScene();
          return true;
        }
        const int current = frame->GetSceneTaskControl()->GetCurrentScene();
        if (current == VeskGameSDK4th::GameFrameWithScript::FrameSceneKind::kClearJumpTitle) ++inClearScene;
        if (n == at + 66) sawBlack = Pixel(12, 300) == 0 && Pixel(400, 590) == 0;
        return n < at + 90;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_GT(at, 0);
  EXPECT_TRUE(sawBlack);
  EXPECT_GE(inClearScene, 69);
  EXPECT_LE(inClearScene, 71);
}

// The demo's title menu, drawn by its scene script: the script scene while
// it is current, its script task and the places of its pictures.
class ScriptMenuRun : public ToolRun {
 protected:
  using CGameScript = VeskGameSDK4th::GameFrameWithScript::CGameScript;
  static constexpr int kStart = 0, kConfig = 1;
  static constexpr int kFirstButton = 10, kCells = 20;

  // The title script's task once its menu is loaded and no scene change runs.
  static CGameScript* Menu(CApp* app) {
    namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->IsTransition()) return nullptr;
    auto* control = frame->GetSceneTaskControl();
    if (!control->HasCurrentScene() || control->GetCurrentScene() != Kind::kNormal) return nullptr;
    auto* scene = dynamic_cast<VeskGameSDK4th::GameFrameWithScript::CExecuteScriptScene*>(
        control->GetTaskControl().GetTask(Kind::kNormal));
    if (scene == nullptr || scene->GetScript().m_ButtonSpritePool.Find(kFirstButton + 6) == nullptr) return nullptr;
    return &scene->GetScript();
  }
  // The middle of menu button i, and a point of its upper part, where the
  // look's fill shows without the label.
  static POINT ButtonMiddle(int i) { return POINT{400, 180 + 56 * i}; }
  static POINT ButtonFill(int i) { return POINT{330, 165 + 56 * i}; }
  bool ButtonLooks(int i, int look) const {
    const POINT fill = ButtonFill(i);
    return Near(Pixel(fill.x, fill.y), demo_palette::ScriptTitleButton(i, look));
  }
  // How many of nine points show the labelled background (the particles may
  // cross a few of them).
  int BackgroundPoints() const {
    int n = 0;
    for (int y : {120, 300, 560})
      for (int x : {20, 200, 560}) n += Near(Pixel(x, y), demo_palette::kScriptTitleBackground);
    return n;
  }
  static void PointAt(CApp* app, POINT p) {
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  }
  static void ClickAt(CApp* app, POINT p) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); }
  // START, pointed at a few passes before: true when it shows its pointed
  // look; then the click on it.
  bool ClickStartOnceOver(CApp* app) {
    const bool over = ButtonLooks(kStart, demo_palette::kOver);
    ClickAt(app, ButtonMiddle(kStart));
    return over;
  }
  // "TOOL 2", which START calls: true when its background shows; a click
  // clear of the menu ends its message.
  bool EndToolTwo(CApp* app) {
    const bool shown = Near(Pixel(12, 300), kTool2Colour);
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 580);
    return shown;
  }
  // Starts the title script once the tool's first script waits; true while
  // that is not done yet (the pass is handled).
  bool EnterTitle(int n, CApp* app) {
    if (titleAt_ >= 0) return false;
    if (WaitingScript(app).empty()) return true;
    titleAt_ = n;
    // The pointer starts clear of the menu, wherever an earlier run left it.
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 580));
    Frame(app)->JumpClearTitleScene();
    return true;
  }
  int titleAt_ = -1;
};

// The first START plays "TOOL 2" through a talk call; when that ends the
// script starts again, and the second START jumps, through the clearing
// scene, to the entry script, which plays its episode.
TEST_F(ScriptMenuRun, StartCallsTheSecondToolScriptThenJumpsToTheEntryScript) {
  passLimit_ = 5000;
  int stage = 0, clicked = -100, menuAt = -1;
  bool sawTool2 = false;
  std::string entry;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr || EnterTitle(n, app)) return true;
        if (n < clicked + 3 || frame->IsTransition()) return n < titleAt_ + 3000;
        const POINT start = ButtonMiddle(kStart);
        if ((stage == 0 || stage == 2) && Menu(app) != nullptr) {
          if (stage == 0) menuAt = n;
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, start.x, start.y);
          clicked = n;
          ++stage;
        } else if (stage == 1 && WaitingScript(app) == "scr\\tool_02.txt") {
          sawTool2 = EndToolTwo(app);
          clicked = n;
          stage = 2;
        } else if (stage == 3 && WaitingScript(app) == "scr\\ep_08_00_13.txt") {
          entry = frame->GetScriptFilename();
          return false;
        }
        return n < titleAt_ + 3000;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_GE(menuAt - titleAt_, 70);
  EXPECT_TRUE(sawTool2);
  EXPECT_EQ(stage, 3);
  EXPECT_EQ(entry, "scene\\start.txt");
}

// The menu as a player meets it: the labelled background, cell "1" then "2"
// of the stepping picture, START in its normal look and in its pointer-over
// look, the music looping at the configuration's music volume (heard on the
// pumped audio); START shows "TOOL 2" and the menu comes back after it;
// CONFIG opens the configuration screen, whose OK comes back to the menu.
TEST_F(ScriptMenuRun, TheMenuIsDrawnPlaysItsMusicAndReachesItsScreens) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  enum Step { kMenu, kCellTwo, kOver, kTool2, kBack, kConfigOpened, kReturned, kDone };
  Step step = kMenu;
  int since = 0, background = 0, loudest = 0, cellChanged = 0;
  std::vector<int> cells;
  bool cellsDrawn = true, startNormal = false, startOver = false, musicPlays = false;
  int musicLevel = -1, musicConfig = -1;
  std::uint32_t startPixel = 0;
  Run(
      [&](int n, CApp* app) {
        const std::vector<std::int16_t> mixed = audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr) return true;
        if (titleAt_ < 0) {
          if (WaitingScript(app).empty()) return true;
          // A music volume of its own, so that the level shows it.
          frame->m_ConfigData.m_Config[8] = 60;
          frame->ApplyConfig();
        }
        if (EnterTitle(n, app)) return true;
        CGameScript* menu = Menu(app);
        if (menu != nullptr) {
          auto* cell = menu->m_DivideSpritePool.Find(kCells);
          if (cell != nullptr && (cells.empty() || cells.back() != cell->m_NumX)) {
            cells.push_back(cell->m_NumX);
            cellChanged = n;
          }
          // The frame on screen shows the cell of the pass before.
          if (cell != nullptr && n > cellChanged + 1 && n > since + 2)
            cellsDrawn = cellsDrawn && Near(Pixel(720, 30), pal::kScriptTitleCells[cell->m_NumX & 3]);
        }
        if (n > titleAt_ + 5000) return false;
        switch (step) {
          case kMenu:
            if (menu == nullptr) return true;
            since = n;
            step = kCellTwo;
            return true;
          case kCellTwo: {
            if (n < since + 3) return true;
            if (n == since + 3) {
              background += BackgroundPoints();
              const POINT fill = ButtonFill(kStart);
              startPixel = Pixel(fill.x, fill.y);
              startNormal = Near(startPixel, pal::ScriptTitleButton(kStart, pal::kNormal));
              auto* music = menu->m_SoundPool.Find(CGameScript::SoundKey(0));
              musicPlays = music != nullptr && music->m_Sound.IsPlay() && music->m_Sound.IsLoop();
              musicLevel = music ? music->m_Sound.GetVolumeLevel() : -1;
              musicConfig = frame->m_ConfigData.m_Config[8];
            }
            for (std::int16_t sample : mixed) loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
            if (cells.size() < 2) return n < since + 60;
            PointAt(app, ButtonMiddle(kStart));
            since = n;
            step = kOver;
            return true;
          }
          case kOver:
            if (n < since + 3) return true;
            startOver = ClickStartOnceOver(app);
            since = n;
            step = kTool2;
            return true;
          case kTool2: {
            if (WaitingScript(app) != "scr\\tool_02.txt") return n < since + 300;
            const std::uint32_t shown = Pixel(12, 300);
            EXPECT_TRUE(EndToolTwo(app)) << std::hex << shown;
            since = n;
            step = kBack;
            return true;
          }
          case kBack: {
            if (menu == nullptr || n < since + 3) return n < since + 300;
            const POINT fill = ButtonFill(kConfig);
            EXPECT_TRUE(ButtonLooks(kConfig, pal::kNormal)) << std::hex << Pixel(fill.x, fill.y);
            ClickAt(app, ButtonMiddle(kConfig));
            since = n;
            step = kConfigOpened;
            return true;
          }
          case kConfigOpened:
            if (frame->IsTransition() || frame->GetSceneTaskControl()->GetCurrentScene() != Kind::kConfig ||
                n < since + 5)
              return n < since + 300;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 726, 561);  // OK
            since = n;
            step = kReturned;
            return true;
          case kReturned:
            if (menu == nullptr) return n < since + 300;
            step = kDone;
            return false;
          case kDone:
            return false;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kDone);
  EXPECT_GE(background, 6);
  ASSERT_GE(cells.size(), 2u);
  EXPECT_EQ(cells[0], 0);
  EXPECT_EQ(cells[1], 1);
  EXPECT_TRUE(cellsDrawn);
  EXPECT_TRUE(startNormal) << std::hex << startPixel;
  EXPECT_TRUE(startOver);
  EXPECT_TRUE(musicPlays);
  EXPECT_EQ(musicConfig, 60);
  EXPECT_EQ(musicLevel, 600);
  EXPECT_GT(loudest, 500);
}

// The frame's save and load screens on the demo's layout: Save on the
// message window, a click on slot 1 writes "save001.sav" and its 160 x 120
// thumbnail into the user folder's "save", the slot then shows the thumbnail
// and, pointed, its number "001"; the cancel key returns to the same
// message. After the next script's message, Load and slot 1 bring the first
// message back once the fade is over.
TEST_F(ToolRun, SaveOnTheMessageWindowAndLoadItBack) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  enum Step { kWait, kPointSave, kSaveScreen, kSaved, kCancelled, kNext, kPointLoad, kLoadScreen, kFading, kBack, kDone };
  Step step = kWait;
  int since = 0, loadClicked = 0, backAt = 0;
  std::string first, second, afterCancel, afterLoad;
  const std::string saveFolder = folder_.Path() + "/home/VeskDemo/save/";
  const auto message = [](CApp* app) {
    return Frame(app)->GetTalkManager(false)->GetMessageManager()->GetMsgTask()->GetMessage().m_Text;
  };
  const auto current = [](CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    return frame->IsTransition() ? -1 : frame->GetSceneTaskControl()->GetCurrentScene();
  };
  // Points at a message window button, then clicks it; true once clicked.
  const auto pressWindowButton = [&](CApp* app, int n, int id) {
    auto* messages = Frame(app)->GetTalkManager(false)->GetMessageManager();
    const auto& button = messages->GetWinTask()->GetButton(messages->GetButtonSlot(id));
    const RECT hit = button.GetHitRect();
    const int x = (hit.left + hit.right) / 2, y = (hit.top + hit.bottom) / 2;
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    if (n < since + 10 || !button.IsMouseOver()) return false;
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, x, y);
    return true;
  };
  // Slot 1's plate lies at (16, 60), 176 x 136; its number's digits at 36,
  // 50 and 64 on line 508 (hundreds first).
  const auto glyphAt = [&](int x) {
    for (int g = 0; g < pal::kScriptDataGlyphs; ++g)
      if (Near(Pixel(x + 1, 509), pal::ScriptDataGlyph(g))) return g;
    return -1;
  };
  std::vector<int> number;
  bool thumbnailShown = false, sawBlack = false;
  vesk_test::TraceCapture trace;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        if (n > 4000) return false;
        switch (step) {
          case kWait:
          case kNext: {
            const std::string waiting = WaitingScript(app);
            if (waiting.empty() || n < since + 3) return true;
            (step == kWait ? first : second) = message(app);
            step = step == kWait ? kPointSave : kPointLoad;
            since = n;
            return true;
          }
          case kPointSave:
          case kPointLoad:
            if (pressWindowButton(app, n, step == kPointSave ? CTalkMessageManager::kSave : CTalkMessageManager::kLoad)) {
              step = step == kPointSave ? kSaveScreen : kLoadScreen;
              since = n;
            }
            return n < since + 200;
          case kSaveScreen:
          case kLoadScreen:
            if (current(app) != (step == kSaveScreen ? Kind::kSave : Kind::kLoad) || n < since + 5)
              return n < since + 200;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 104, 150);
            loadClicked = n;
            since = n;
            step = step == kSaveScreen ? kSaved : kFading;
            return true;
          case kSaved:
            if (n < since + 5) return true;
            thumbnailShown = Near(Pixel(100, 100), kTool1Colour);
            number = {glyphAt(36), glyphAt(50), glyphAt(64)};
            Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 104, 150);
            since = n;
            step = kCancelled;
            return true;
          case kCancelled: {
            const std::string waiting = WaitingScript(app);
            if (waiting.empty() || n < since + 3) return n < since + 200;
            afterCancel = message(app);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 200);
            since = n;
            step = kNext;
            return true;
          }
          case kFading:
            // The fade ends in black before the saved game comes back.
            if (n >= loadClicked + 50 && n < loadClicked + 70 && Pixel(400, 300) == 0) sawBlack = true;
            if (WaitingScript(app) != "scr\\tool_01.txt") return n < since + 400;
            backAt = n;
            afterLoad = message(app);
            step = kDone;
            return false;
          default:
            return false;
        }
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kDone);
  ASSERT_TRUE(std::filesystem::exists(saveFolder + "save001.sav"));
  const std::string bmp = folder_.Read("home/VeskDemo/save/save001.bmp");
  ASSERT_GE(bmp.size(), 26u);
  const auto le32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                            static_cast<unsigned char>(bmp[at + 2]) << 16 | static_cast<unsigned char>(bmp[at + 3]) << 24);
  };
  EXPECT_EQ(le32(18), 160);
  EXPECT_EQ(std::abs(le32(22)), 120);
  EXPECT_TRUE(thumbnailShown);
  EXPECT_EQ(number, (std::vector<int>{0, 0, 1}));
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(afterCancel, first);
  EXPECT_NE(second, first);
  EXPECT_TRUE(sawBlack);
  EXPECT_GE(backAt - loadClicked, 60);
  EXPECT_EQ(afterLoad, first);
  // The demo's layout has only keys of the screen, and all its pictures load.
  for (const std::string& line : trace.Lines()) EXPECT_EQ(line.find("DataScene.ini"), std::string::npos) << line;
}

// A title script with a run-time error in an included file: one line names
// the file and line, and the game goes on presenting frames until asked to end.
TEST_F(ToolRun, AScriptErrorIsOneLineAndTheGameGoesOn) {
  folder_.Write("scene/title.txt", "#include \"bad.txt\"\nfunction scene() {\n  Suspend();\n  Broken();\n}\n");
  folder_.Write("scene/bad.txt", "// a helper\nfunction Broken() {\n  return null.x;\n}\n");
  int at = -1, last = 0;
  const std::string err = RunCapturingStderr(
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
        last = n;
        return n < at + 200;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(last, at + 200);
  EXPECT_NE(err.find("vesk: script error: scene\\bad.txt:3: "), std::string::npos) << err;
  EXPECT_EQ(err.find("vesk: script error"), err.rfind("vesk: script error")) << err;
}

// A question box whose pictures do not load is named by its files, and Exit
// on the message window still asks (in the system's box) and ends the game.
TEST_F(ToolRun, ExitStillAsksWhenTheQuestionBoxHasNoPictures) {
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  std::filesystem::remove(folder_.Path() + "/sys/msgbox.bmp");
  std::vector<std::string> questions;
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall& call) {
    questions.push_back(call.text);
    return IDYES;
  });
  enum Step { kWait, kPointExit, kAsked };
  Step step = kWait;
  int since = 0;
  const std::string err = RunCapturingStderr(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        switch (step) {
          case kWait:
            if (WaitingScript(app).empty()) return true;
            step = kPointExit;
            since = n;
            return true;
          case kPointExit:
            if (!ClickExitWhenOver(app, n, since)) return true;
            since = n;
            step = kAsked;
            return true;
          case kAsked:
            return n < since + 200;  // the yes fades out and ends the program by itself
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kAsked);
  EXPECT_EQ(questions, std::vector<std::string>{"Quit the game?"});
  EXPECT_NE(err.find("vesk: cannot load the picture sys\\msgbox.bmp\n"), std::string::npos) << err;
  EXPECT_NE(err.find("vesk: the question box #msgbox_exit of cfg\\MessageBox.ini cannot show: its picture "
                     "sys\\msgbox.bmp does not load\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("kind"), std::string::npos) << err;
}

// Exit on the message window asks in the frame's own question box: no plays
// on; yes darkens the screen over 60 frames, then ends the program without
// the window's close question.
TEST_F(ToolRun, ExitAsksInTheQuestionBox) {
  using VeskGameSDK4th::GameFrameWithScript::CExecuteTalkScene;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  std::atomic<int> questions{0};
  platform::SetMessageBoxHandler([&](const platform::MessageBoxCall&) {
    ++questions;
    return IDNO;
  });
  const auto talkScene = [](CApp* app) -> CExecuteTalkScene* {
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->GetSceneTaskControl() == nullptr) return nullptr;
    auto& tasks = frame->GetSceneTaskControl()->GetTaskControl();
    for (int i = 0; i < tasks.GetTaskCount(); ++i)
      if (auto* scene = dynamic_cast<CExecuteTalkScene*>(tasks.GetTask(tasks.GetTaskIdAt(i)))) return scene;
    return nullptr;
  };
  enum Step { kWait, kPointExit, kAsked, kHidden, kNext, kYes, kDone };
  Step step = kWait;
  int since = 0, asked = 0, lastPass = 0;
  std::uint32_t midFade = 0;
  std::vector<std::string> scripts;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        lastPass = n;
        CExecuteTalkScene* scene = talkScene(app);
        auto* box = scene ? scene->GetMessageBox() : nullptr;
        switch (step) {
          case kWait:
          case kNext: {
            const std::string waiting = WaitingScript(app);
            if (waiting.empty() || n < since + 3) return true;
            scripts.push_back(waiting);
            step = kPointExit;
            since = n;
            return true;
          }
          case kPointExit:
            if (!ClickExitWhenOver(app, n, since)) return true;
            since = n;
            step = kAsked;
            return true;
          case kAsked:
            if (box == nullptr || !box->IsShow() || box->IsMove()) {
              EXPECT_LT(n, since + 60);
              return n < since + 60;
            }
            ++asked;
            // The dimmed tool background, the exit question's plate cell.
            EXPECT_TRUE(Near(Pixel(12, 300), (kTool1Colour >> 16 & 0xFF) * 155 / 255 << 16 |
                                                 (kTool1Colour >> 8 & 0xFF) * 155 / 255 << 8 |
                                                 (kTool1Colour & 0xFF) * 155 / 255) ||
                        scripts.size() > 1)
                << std::hex << Pixel(12, 300);
            EXPECT_TRUE(Near(Pixel(210, 212), demo_palette::kFrameMsgBoxPlate[0])) << std::hex << Pixel(210, 212);
            EXPECT_TRUE(Near(Pixel(240, 318), demo_palette::FrameMsgBoxAnswer(demo_palette::kNormal)))
                << std::hex << Pixel(240, 318);
            if (scripts.size() == 1) {
              Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 500, 328);  // no
              step = kHidden;
            } else {
              Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 300, 328);  // yes
              step = kYes;
            }
            since = n;
            return true;
          case kHidden:
            if (n < since + 30) return true;
            EXPECT_FALSE(box->IsShow());
            EXPECT_FALSE(box->IsMove());
            EXPECT_TRUE(Near(Pixel(12, 300), kTool1Colour)) << std::hex << Pixel(12, 300);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);  // the message still advances
            since = n;
            step = kNext;
            return true;
          case kYes:
            if (n == since + 32) midFade = Pixel(12, 300);
            return n < since + 120;  // the program ends by itself
          case kDone:
            return false;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt", "scr\\tool_02.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kYes);
  EXPECT_GE(lastPass, since + 59);
  EXPECT_LT(lastPass, since + 75);
  // Half way through the fade the dimmed background is about half as bright.
  const std::uint32_t dimmedBlue = (kTool2Colour & 0xFF) * 155 / 255;
  EXPECT_GT(midFade & 0xFF, dimmedBlue / 4) << std::hex << midFade;
  EXPECT_LT(midFade & 0xFF, dimmedBlue * 3 / 4) << std::hex << midFade;
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(scripts, (std::vector<std::string>{"scr\\tool_01.txt", "scr\\tool_02.txt"}));
  EXPECT_EQ(questions.load(), 0);
  EXPECT_EQ(exitCode_, 0);
}

// Config on the message window opens the frame's settings screen: its
// edits take effect, OK returns to the same message, and they are saved.
TEST_F(ToolRun, TheSettingsScreenEditsAndReturns) {
  namespace pal = demo_palette;
  namespace FrameSceneKind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  enum Step { kWait, kPointConfig, kOpened, kEffectOff, kDrag, kDragged, kBack, kEnd };
  Step step = kWait;
  int since = 0;
  std::vector<std::uint32_t> readOutBefore;
  const auto readOut = [&] {
    std::vector<std::uint32_t> pixels;
    for (int y = 374; y < 390; ++y)
      for (int x = 424; x < 448; ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  };
  const auto inSettings = [](CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    return frame != nullptr && !frame->IsTransition() &&
           frame->GetSceneTaskControl()->GetCurrentScene() == FrameSceneKind::kConfig;
  };
  std::vector<std::string> scripts;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        switch (step) {
          case kWait: {
            const std::string waiting = WaitingScript(app);
            if (waiting.empty() || n < since + 3) return true;
            scripts.push_back(waiting);
            step = kPointConfig;
            since = n;
            return true;
          }
          case kPointConfig: {
            auto* messages = Frame(app)->GetTalkManager(false)->GetMessageManager();
            const auto& button =
                messages->GetWinTask()->GetButton(messages->GetButtonSlot(CTalkMessageManager::kConfig));
            const RECT hit = button.GetHitRect();
            const int x = (hit.left + hit.right) / 2, y = (hit.top + hit.bottom) / 2;
            platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
            if (n < since + 10 || !button.IsMouseOver()) return true;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, x, y);
            since = n;
            step = kOpened;
            return true;
          }
          case kOpened:
            if (!inSettings(app) || n < since + 5) {
              EXPECT_LT(n, since + 120);
              return n < since + 120;
            }
            // The screen's own navigation button is checked; windowed and
            // effects on are the checked options.
            EXPECT_TRUE(Near(Pixel(478, 16), pal::FrameMenuNav(pal::kChecked))) << std::hex << Pixel(478, 16);
            EXPECT_TRUE(Near(Pixel(28, 62), pal::FrameConfigOption(pal::kChecked))) << std::hex << Pixel(28, 62);
            EXPECT_TRUE(Near(Pixel(124, 96), pal::FrameConfigOption(pal::kNormal))) << std::hex << Pixel(124, 96);
            readOutBefore = readOut();
            platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(160, 102));
            since = n;
            step = kEffectOff;
            return true;
          case kEffectOff:
            if (n < since + 3) return true;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 160, 102);
            since = n;
            step = kDrag;
            return true;
          case kDrag:
            // Hold the key on the music slider and move right.
            if (n == since + 3) {
              EXPECT_EQ(Frame(app)->m_ConfigData.m_Config[1], 0);
              platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(190, 383));
              platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 383));
            }
            if (n == since + 6) platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(230, 383));
            if (n == since + 9) {
              platform::PostInputMessage(app->GetHWnd(), WM_LBUTTONUP, 0, MAKELPARAM(230, 383));
              since = n;
              step = kDragged;
            }
            return true;
          case kDragged:
            if (n < since + 3) return true;
            EXPECT_EQ(Frame(app)->m_ConfigData.m_Config[8], 25);
            EXPECT_TRUE(Near(Pixel(229, 385), pal::kFrameSliderKnob)) << std::hex << Pixel(229, 385);
            EXPECT_NE(readOut(), readOutBefore);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 726, 561);  // OK
            since = n;
            step = kBack;
            return true;
          case kBack: {
            const std::string waiting = WaitingScript(app);
            if (waiting.empty() || n < since + 3) {
              EXPECT_LT(n, since + 120);
              return n < since + 120;
            }
            scripts.push_back(waiting);
            step = kEnd;
            since = n;
            return true;
          }
          case kEnd:
            // Click through to the end of the list.
            if (n > since + 5) {
              Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 200);
              since = n;
            }
            return true;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kEnd);
  EXPECT_EQ(scripts, (std::vector<std::string>{"scr\\tool_01.txt", "scr\\tool_01.txt"}));
  EXPECT_EQ(exitCode_, 0);
  VeskGameSDK4th::Base::File::CArchive saved(false);
  ASSERT_TRUE(saved.Load(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
  CConfigData config;
  config.Serialize(saved);
  EXPECT_EQ(config.m_Config[1], 0);
  EXPECT_EQ(config.m_Config[8], 25);
}

// Title on the message window asks in the question box; yes clears the game:
// 70 black frames, then the title script draws its menu (background, the
// stepping picture's cell, START), the pointer over START changes its look,
// a click plays "TOOL 2" in the talk scene, and its end returns to the menu.
TEST_F(ScriptMenuRun, TitleAndYesOnTheMessageWindowLeadToTheScriptMenu) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
  enum Step { kWait, kPointTitle, kAsked, kBlack, kMenu, kOver, kTool2, kBack };
  Step step = kWait;
  int since = 0, yesAt = -1, inClearScene = 0, menuAt = -1, background = 0;
  bool sawPlate = false, sawBlack = false, cellDrawn = false, startNormal = false, startOver = false, sawTool2 = false;
  bool backOnMenu = false;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr) return true;
        if (n > 4000) return false;
        switch (step) {
          case kWait:
            if (WaitingScript(app).empty()) return true;
            since = n;
            step = kPointTitle;
            return true;
          case kPointTitle: {
            auto* messages = frame->GetTalkManager(false)->GetMessageManager();
            const auto& button =
                messages->GetWinTask()->GetButton(messages->GetButtonSlot(CTalkMessageManager::kTitle));
            const RECT hit = button.GetHitRect();
            const int x = (hit.left + hit.right) / 2, y = (hit.top + hit.bottom) / 2;
            platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
            if (n < since + 10 || !button.IsMouseOver()) return n < since + 120;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, x, y);
            since = n;
            step = kAsked;
            return true;
          }
          case kAsked:
            if (n < since + 30) return true;
            // The title question's plate row, then yes.
            sawPlate = Near(Pixel(210, 212), pal::kFrameMsgBoxPlate[1]);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 300, 328);
            yesAt = n;
            step = kBlack;
            return true;
          case kBlack:
            // The pointer rests clear of the menu.
            if (n == yesAt + 5) platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 580));
            if (Menu(app) == nullptr) {
              if (frame->GetSceneTaskControl()->GetCurrentScene() == Kind::kClearJumpTitle && ++inClearScene == 60)
                sawBlack = Pixel(12, 300) == 0 && Pixel(400, 590) == 0;
              return n < yesAt + 300;
            }
            menuAt = n;
            since = n;
            step = kMenu;
            return true;
          case kMenu: {
            if (n < since + 3) return true;
            background += BackgroundPoints();
            auto* cell = Menu(app)->m_DivideSpritePool.Find(kCells);
            cellDrawn = cell != nullptr && Near(Pixel(720, 30), pal::kScriptTitleCells[cell->m_NumX & 3]);
            startNormal = ButtonLooks(kStart, pal::kNormal);
            PointAt(app, ButtonMiddle(kStart));
            since = n;
            step = kOver;
            return true;
          }
          case kOver:
            if (n < since + 3) return true;
            startOver = ClickStartOnceOver(app);
            since = n;
            step = kTool2;
            return true;
          case kTool2:
            if (WaitingScript(app) != "scr\\tool_02.txt") return n < since + 300;
            sawTool2 = EndToolTwo(app);
            since = n;
            step = kBack;
            return true;
          case kBack:
            // The talk scene's end brings the menu back.
            if (Menu(app) == nullptr) return n < since + 300;
            backOnMenu = true;
            return false;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kBack);
  EXPECT_TRUE(backOnMenu);
  EXPECT_TRUE(sawPlate);
  EXPECT_TRUE(sawBlack);
  EXPECT_GE(inClearScene, 69);
  EXPECT_LE(inClearScene, 71);
  EXPECT_GE(menuAt - yesAt, 70);
  EXPECT_GE(background, 6);
  EXPECT_TRUE(cellDrawn);
  EXPECT_TRUE(startNormal);
  EXPECT_TRUE(startOver);
  EXPECT_TRUE(sawTool2);
  EXPECT_EQ(exitCode_, 0);
}

// A right click whose action is the settings screen (configuration value
// 11 = 1) opens the frame's settings screen over the waiting message; the
// screen's own right click comes back to the same message.
TEST_F(ToolRun, TheRightClickOpensTheSettingsScreenAndComesBack) {
  namespace pal = demo_palette;
  namespace Kind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  enum Step { kWait, kOpened, kBack };
  Step step = kWait;
  int since = 0;
  bool sawSettings = false;
  std::string before, after;
  const auto text = [](CGameFrameWithScript* frame) {
    return frame->GetTalkManager(false)->GetMessageManager()->GetMsgTask()->GetMessage().m_Text;
  };
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        CGameFrameWithScript* frame = Frame(app);
        if (frame == nullptr) return true;
        const bool still = !frame->IsTransition() && n >= since + 5;
        const int current = frame->GetSceneTaskControl()->GetCurrentScene();
        switch (step) {
          case kWait:
            if (WaitingScript(app).empty() || n < 3) return true;
            before = text(frame);
            frame->m_ConfigData.m_Config[11] = 1;
            Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
            since = n;
            step = kOpened;
            return true;
          case kOpened:
            if (!still || current != Kind::kConfig) return n < since + 120;
            // The settings screen with its own navigation button checked.
            sawSettings = Near(Pixel(478, 16), pal::FrameMenuNav(pal::kChecked));
            Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 400, 300);
            since = n;
            step = kBack;
            return true;
          case kBack:
            if (!still || current != Kind::kTalk || WaitingScript(app).empty()) return n < since + 120;
            after = text(frame);
            return false;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kBack);
  EXPECT_TRUE(sawSettings);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_EQ(exitCode_, 0);
}

// The music room, reached from the script menu's MUSIC: the tool's first
// script has played track 1, which waits on the second sub page (the first
// holds the story's tracks) with gaps where the unheard tracks stand.
TEST_F(ToolRun, TheMusicRoomPlaysAHeardTrackAndReturns) {
  namespace pal = demo_palette;
  namespace FrameSceneKind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;
  using VeskGameSDK4th::GameFrameWithScript::CExecuteSoundViewScene;
  enum Step { kWait, kMenu, kOpened, kPage, kPlaying, kPaused, kBack, kEnd };
  Step step = kWait;
  int since = 0;
  const auto room = [](CApp* app) -> CExecuteSoundViewScene* {
    CGameFrameWithScript* frame = Frame(app);
    if (frame == nullptr || frame->IsTransition()) return nullptr;
    auto& tasks = frame->GetSceneTaskControl()->GetTaskControl();
    for (int i = 0; i < tasks.GetTaskCount(); ++i)
      if (auto* s = dynamic_cast<CExecuteSoundViewScene*>(tasks.GetTask(tasks.GetTaskIdAt(i)))) return s;
    return nullptr;
  };
  // Waiting for the screen, at most 120 passes.
  const auto pending = [&](int n) {
    EXPECT_LT(n, since + 120) << step;
    return n < since + 120;
  };
  // The script menu while it is current and settled.
  const auto onMenu = [](CApp* app) {
    CGameFrameWithScript* frame = Frame(app);
    return frame != nullptr && !frame->IsTransition() &&
           frame->GetSceneTaskControl()->GetCurrentScene() == FrameSceneKind::kNormal;
  };
  bool faded = false;
  int menuAt = -1;
  Run(
      [&](int n, CApp* app) {
        audio_.Pump(735);
        switch (step) {
          case kWait:
            if (WaitingScript(app).empty() || n < since + 3) return true;
            // Title: the script menu, whose MUSIC opens the room.
            Frame(app)->JumpClearTitleScene();
            step = kMenu;
            since = n;
            menuAt = -1;
            return true;
          case kMenu:
            if (!onMenu(app)) return n < since + 300;
            if (menuAt < 0) menuAt = n;
            if (n < menuAt + 10) return true;
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 180 + 56 * 6);  // MUSIC
            since = n;
            step = kOpened;
            return true;
          case kOpened: {
            CExecuteSoundViewScene* scene = room(app);
            if (scene == nullptr || n < since + 5) return pending(n);
            EXPECT_TRUE(Frame(app)->m_ConfigData.IsSoundViewPlayed(6));  // track 1
            EXPECT_FALSE(Frame(app)->m_ConfigData.IsSoundViewPlayed(8));
            EXPECT_EQ(scene->ShownState(), -1);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 112, 214);  // sub page 2
            since = n;
            step = kPage;
            return true;
          }
          case kPage:
            if (n < since + 3) return true;
            // "TRACK 1" at place 0; gaps where tracks 2 and 3 (not heard yet) stand.
            EXPECT_TRUE(Near(Pixel(46, 86), pal::FrameSoundTrack(0, pal::kNormal))) << std::hex << Pixel(46, 86);
            EXPECT_TRUE(Near(Pixel(46, 146), pal::kFrameSoundBackground)) << std::hex << Pixel(46, 146);
            EXPECT_TRUE(Near(Pixel(246, 86), pal::kFrameSoundBackground)) << std::hex << Pixel(246, 86);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 130, 104);
            since = n;
            step = kPlaying;
            return true;
          case kPlaying: {
            if (n < since + 5) return true;
            CExecuteSoundViewScene* scene = room(app);
            EXPECT_NE(scene, nullptr);
            if (scene == nullptr) return false;
            EXPECT_EQ(scene->GetCurrentTrack(), 6);
            EXPECT_TRUE(scene->GetMusic().IsPlay());
            EXPECT_EQ(scene->GetMusic().GetVolumeLevel(), Frame(app)->m_ConfigData.m_Config[8] * 10);
            EXPECT_TRUE(Near(Pixel(486, 266), pal::kFrameSoundStates[0])) << std::hex << Pixel(486, 266);
            EXPECT_TRUE(Near(Pixel(46, 246), pal::FrameSoundPicture(0))) << std::hex << Pixel(46, 246);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 198, 498);  // pause
            since = n;
            step = kPaused;
            return true;
          }
          case kPaused:
            if (n < since + 3) return true;
            EXPECT_TRUE(Near(Pixel(486, 266), pal::kFrameSoundStates[1])) << std::hex << Pixel(486, 266);
            Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 738, 571);  // return
            since = n;
            step = kBack;
            return true;
          case kBack: {
            if (CExecuteSoundViewScene* scene = room(app)) faded = faded || scene->IsMusicFaded();
            if (Frame(app) != nullptr && Frame(app)->IsTransition()) faded = true;
            if (!onMenu(app) || n < since + 3) return pending(n);
            step = kEnd;
            return false;
          }
          case kEnd:
            return false;
        }
        return false;
      },
      {"SCRIPT_TOOL_EXECUTE", "scr\\tool_01.txt"});
  EXPECT_FALSE(hitLimit_);
  EXPECT_EQ(step, kEnd);
  EXPECT_TRUE(faded);
}

// ---- Listener registry and size test -------------------------------------------

struct Listener : IChangeWindow {
  std::vector<std::string>* log;
  std::string name;
  bool removeSelf = false;
  Listener(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  void BeforeChangeWindow() override { log->push_back(name + ":before"); }
  void AfterChangeWindow() override {
    log->push_back(name + ":after");
    if (removeSelf) CChangeWindowManager::GetInstance()->Remove(this);
  }
};

TEST(ChangeWindowManager, NotifiesInOrderAndFreezesTheListDuringANotification) {
  CChangeWindowManager* manager = CChangeWindowManager::GetInstance();
  ASSERT_EQ(manager, CChangeWindowManager::GetInstance());
  std::vector<std::string> log;
  manager->NotifyBeforeChangeWindow();  // nobody registered
  EXPECT_TRUE(log.empty());
  Listener a(&log, "a"), b(&log, "b");
  b.removeSelf = true;
  manager->Add(&b);
  manager->Add(&a);
  manager->Add(&b);  // kept once
  manager->NotifyBeforeChangeWindow();
  manager->NotifyAfterChangeWindow();
  manager->NotifyAfterChangeWindowDone();
  EXPECT_EQ(log, (std::vector<std::string>{"b:before", "a:before", "b:after", "a:after"}));
  EXPECT_TRUE(manager->IsRegistered(&b));  // its removal from inside was dropped
  log.clear();
  manager->NotifyAfterChangeWindow();
  EXPECT_EQ(log, (std::vector<std::string>{"b:after", "a:after"}));
  manager->Remove(&b);
  manager->Remove(&b);  // not registered: nothing
  manager->Remove(&a);
  EXPECT_FALSE(manager->IsRegistered(&a));
}

TEST(FitsScreenSize, ComparesBothSides) {
  struct Case {
    int width, index, height;
    bool fits;
  };
  const Case cases[] = {{1024, 4, 768, true},  {1023, 1, 576, false}, {1280, 3, 959, false},
                        {1280, 0, 720, true},  {800, 5, 600, true},   {1024, 0, 768, false},
                        {4000, 6, 4000, false}, {4000, -1, 4000, false}};
  for (const Case& c : cases)
    EXPECT_EQ(FitsScreenSize(c.width, c.index, c.height), c.fits) << c.width << " " << c.index << " " << c.height;
}

TEST(ScreenModeSize, CodesAndSizes) {
  SIZE s{};
  EXPECT_TRUE(CApp::ScreenModeSize(12, &s));
  EXPECT_EQ(s.cx, 800);
  EXPECT_EQ(s.cy, 600);
  EXPECT_TRUE(CApp::ScreenModeSize(10, &s));
  EXPECT_EQ(s.cy, 960);
  for (int code : {-1, 3, 9, 13}) EXPECT_FALSE(CApp::ScreenModeSize(code, &s)) << code;
}

}  // namespace
