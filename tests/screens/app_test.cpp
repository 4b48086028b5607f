// The application run by the program's own entry on a small game folder of
// its own, its scenes replaced by probes: the first scene, the frame pacing,
// inactive passes, screen-size changes and the keys.
#include "screens/app.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_run_support.h"
#include "gamebase/scene_task_control.h"
#include "graphics/d3d_device.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/input_state.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "screens/config/config_scene.h"
#include "screens/system/change_window_manager.h"
#include "talk/config_data.h"
#include "talk/config_slots.h"
#include "writers/bmp_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace {

using namespace screens_test;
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
      {"first start", false, 0, 1, -1, SceneKind::kStartUp, 1, {800, 600}, 12},
      {"logo at the saved size", true, 1, 1, 11, SceneKind::kLogo, 0, {1024, 768}, 11},
      {"saved -1 reads as 1280 x 720", true, 1, 1, -1, SceneKind::kLogo, 0, {1280, 720}, 0},
      {"start-up screen forced to 800 x 600", true, 1, 0, 0, SceneKind::kStartUp, 0, {800, 600}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings("");
    if (c.saved) {
      SaveConfig([&](CConfigData& config) {
        config.m_GlobalValue[kGlobalStartUpDone] = c.global4;
        config.m_Config[kConfigStartWithLogo] = c.config30;
        config.m_Config[kConfigScreenMode] = c.config50;
      });
    }
    Run([&](int n, CApp* app) {
      if (n == 0) {
        EXPECT_EQ(Queued(app, SceneRequest::kJump), std::vector<int>{c.kind});
        EXPECT_EQ(Queued(app, SceneRequest::kBeginTransition), std::vector<int>{c.transition});
        EXPECT_EQ(app->m_RequestedScreenMode, c.config50After);
        EXPECT_EQ(app->m_ConfigData.m_Config[kConfigScreenMode], c.config50After);
        // The start-up screen's first frame does not wait for the talk
        // manager; any other first scene has it from the start.
        EXPECT_EQ(app->m_pTalkManager == nullptr, c.kind == SceneKind::kStartUp);
        // Desktop sizes the window cannot take are marked.
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        for (int i = 0; i < kWindowSizeCount; ++i)
          EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalTooLarge + i], FitsScreenSize(w, i, h) ? 0 : 1) << i;
        // Full-screen sizes: the desktop's own mode is one the display offers.
        for (int i = 0; i < kWindowSizeCount; ++i) {
          const SIZE size = WindowSizeOfIndex(i);
          if (size.cx == w && size.cy == h) {
            EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalFullScreenSize + i], 1) << i;
          }
          EXPECT_TRUE(app->m_ConfigData.m_GlobalValue[kGlobalFullScreenSize + i] == 0 ||
                      app->m_ConfigData.m_GlobalValue[kGlobalFullScreenSize + i] == 1);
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
    SaveConfig([&](CConfigData& config) { config.m_GlobalValue[kGlobalStartUpDone] = startUpDone; });
    Run(
        [&](int, CApp* app) {
          EXPECT_EQ(Queued(app, SceneRequest::kJump), std::vector<int>{SceneKind::kBeginScript});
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
    app->m_ConfigData.m_Config[kConfigSizeClass] = classes[index][0];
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

// Full screen left by the desktop's own ways while the program plays. The
// desktop minimises it, reporting the focus lost before or after the
// minimise: the desktop keeps it full screen and unseen meanwhile, and its
// restore brings full screen back at the depth it had, the configuration
// with it. Another program activated: the game goes windowed and stays held
// in inactive passes, without showing or raising its window (either would
// take the focus back), until the desktop gives it the focus again.
TEST_F(AppRun, FullScreenLeftByTheDesktopsOwnWays) {
  for (bool lossFirst : {true, false}) {
    SCOPED_TRACE(lossFirst ? "the loss first" : "the minimise first");
    WriteSettings("");
    int depth = 0, updates = 0, raised = 0;
    SIZE shown{};
    Run([&](int n, CApp* app) {
      const HWND hwnd = app->GetHWnd();
      const int configured = app->m_ConfigData.m_Config[kConfigDisplayMode];
      ProbeScene* scene = factory_.last;
      switch (n) {
        case 2:
          PostMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
          break;
        case 60:  // a second on, long after the switch
          EXPECT_TRUE(app->IsFullScreen());
          depth = app->GetScreenMode();
          EXPECT_EQ(configured, depth);
          shown = platform::CountSdlShowsAndHides(hwnd);
          if (lossFirst) platform::SimulateDesktopFocus(hwnd, false);
          platform::SimulateDesktopMinimize(hwnd, true);
          if (!lossFirst) platform::SimulateDesktopFocus(hwnd, false);
          break;
        case 62:
          EXPECT_TRUE(IsIconic(hwnd));
          EXPECT_TRUE(platform::IsWindowFullScreen(hwnd));
          EXPECT_EQ(platform::CountSdlShowsAndHides(hwnd).cx, shown.cx);
          EXPECT_EQ(platform::CountSdlShowsAndHides(hwnd).cy, shown.cy);
          updates = scene->updates;
          break;
        case 80:
          EXPECT_EQ(scene->updates, updates);
          platform::SimulateDesktopMinimize(hwnd, false);
          platform::SimulateDesktopFocus(hwnd, true);
          break;
        case 82:
          EXPECT_TRUE(app->IsFullScreen());
          EXPECT_EQ(app->GetScreenMode(), depth);
          EXPECT_EQ(configured, depth);
          EXPECT_TRUE(platform::IsWindowFullScreen(hwnd));
          EXPECT_GT(scene->updates, updates);
          break;
        case 120:
          shown = platform::CountSdlShowsAndHides(hwnd);
          raised = platform::CountSdlRaises(hwnd);
          platform::SimulateDesktopFocus(hwnd, false);
          break;
        case 122:
          EXPECT_FALSE(app->IsFullScreen());
          EXPECT_EQ(configured, 0);
          EXPECT_EQ(GetActiveWindow(), nullptr);
          updates = scene->updates;
          break;
        case 180:  // held: the other program still has the focus
          EXPECT_EQ(scene->updates, updates);
          EXPECT_EQ(GetActiveWindow(), nullptr);
          EXPECT_EQ(platform::CountSdlShowsAndHides(hwnd).cx, shown.cx);
          EXPECT_EQ(platform::CountSdlRaises(hwnd), raised);
          platform::SimulateDesktopFocus(hwnd, true);
          break;
        case 182:
          EXPECT_GT(scene->updates, updates);
          EXPECT_FALSE(app->IsFullScreen());
          return false;
        default:
          break;
      }
      return true;
    });
    std::filesystem::remove_all(folder_.Path() + "/home");
  }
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
      [](CApp* app) { app->RequestCallScene(SceneKind::kConfig, 10); },
      [](CApp* app) { app->RequestReturnScene(); },
      [](CApp* app) { app->RequestJumpScene(SceneKind::kTitle, 0, 0); },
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
      app->m_ConfigData.m_Config[kConfigDisplayMode] = cases[index].mode;
      app->m_RequestedScreenMode = app->m_RequestedScreenMode == 0 ? 12 : 0;
      requestedAt = n;
      return true;
    }
    seen.push_back(app->GetScreenMode());
    // Back to windowed for the next case.
    app->ChangeScreenMode(0);
    app->m_ConfigData.m_Config[kConfigDisplayMode] = 0;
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
        seen.push_back(app->m_ConfigData.m_Config[kConfigDisplayMode]);
        app->ChangeScreenMode(0);
        break;
      case 6:
        seen.push_back(app->m_ConfigData.m_Config[kConfigDisplayMode]);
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
    SaveConfig([&](CConfigData& config) { config.m_Config[kConfigSwapDecideKeys] = c.swap; });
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
    SaveConfig([&](CConfigData& config) { config.m_Config[kConfigSwapDecideKeys] = startSwapped; });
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
