// Pieces the screen benchmarks share: a game folder of their own with the
// application's window, the script frame on a headless device, the pictures
// they write and the frame loop they measure.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "base/app_manager.h"
#include "base/file/data_path.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "base/window.h"
#include "bench_fixture.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/win32/messages.h"
#include "scriptframe/game_frame_with_script.h"
#include "support/stub_app.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace bench_support {

// A picture a benchmark writes into its game folder, by its name there.
struct BenchPicture {
  const char* name;
  int width, height;
};

// A picture in a varied pattern (so that nothing is a plain fill), its
// folders made.
inline void WritePicture(const std::string& path, int width, int height) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  vesk_test::WriteBytes(path, vesk_test::MakeBmp24(width, height, [](int x, int y) {
                          return static_cast<std::uint32_t>((x ^ y) | 0x40) << 16 |
                                 static_cast<std::uint32_t>(y * 5 & 0xFF) << 8 | static_cast<std::uint32_t>(x * 3 & 0xFF);
                        }));
}

inline void WritePictures(const std::string& folder, const std::vector<BenchPicture>& pictures) {
  for (const BenchPicture& p : pictures) WritePicture(folder + "/" + p.name, p.width, p.height);
}

// A temporary game folder that `write` fills, set as the game folder with the
// user's folder inside it, and a window on the dummy video driver registered
// as the thread's application: a CApp made while it lives opens its own
// device on the window. Everything is undone, the folder removed, when it goes.
class AppScreenBench {
 public:
  AppScreenBench(benchmark::State& state, const char* className, int width, int height,
                 const std::function<void(const std::string&)>& write) {
    char folder[] = "/tmp/vesk_bench_screen_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      state.SkipWithError("no temporary folder");
      return;
    }
    m_Folder = folder;
    m_Previous = VeskGameSDK4th::Base::File::GetGameFolder();
    write(m_Folder);
    setenv("XDG_DATA_HOME", (m_Folder + "/home").c_str(), 1);
    VeskGameSDK4th::Base::File::SetGameFolder(m_Folder);
    OpenBenchWindow(m_Window, m_Base, className, width, height);
  }
  ~AppScreenBench() {
    if (m_Folder.empty()) return;
    CloseBenchWindow(m_Window, m_Base);
    VeskGameSDK4th::Base::File::SetGameFolder(m_Previous);
    std::error_code ec;
    std::filesystem::remove_all(m_Folder, ec);
  }
  AppScreenBench(const AppScreenBench&) = delete;
  AppScreenBench& operator=(const AppScreenBench&) = delete;

  bool IsReady() const { return !m_Folder.empty(); }

 private:
  std::string m_Folder;
  std::string m_Previous;
  VeskGameSDK4th::Base::CGameWindow m_Window;
  vesk_test::StubApp m_Base{&m_Window};
};

// The frames a screen benchmark measures: `before`, then the scene's update
// and draw in a scene; with `present`, the draw finished by the present.
template <typename Scene, typename Before>
void RunSceneFrames(benchmark::State& state, VeskGameSDK4th::Base::Graphics::CD3DDevice* device, Scene& scene,
                    Before before, bool present) {
  for (auto _ : state) {
    before();
    scene.Update();
    device->BeginScene();
    scene.Draw();
    device->EndScene();
    if (present) device->Present();
    benchmark::ClobberMemory();
  }
}

// The reference of a screen figure: one copy of a width x height back buffer
// for each full-screen layer's worth of pixels the screen draws.
inline void BackBufferCopies(benchmark::State& state, int width, int height, int layers) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
  for (auto _ : state) {
    for (int i = 0; i < layers; ++i) {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
  }
}

// The script frame on a headless device of its own, in a game folder the
// caller has written: the process's start-up done, the user's folder inside
// the game folder, the frame's mouse and keys in place.
class ScriptFrameBench {
 public:
  using CGameFrameWithScript = VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;

  ScriptFrameBench(const char* className, const std::string& folder, int width, int height)
      : m_Device(className, width, height) {
    setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    VeskGameSDK4th::Base::File::SetGameFolder(folder);
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("game.exe");
    m_pInit = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
    m_pFrame = std::make_unique<CGameFrameWithScript>();
    m_pFrame->m_ConfigData.m_ScreenWidth = width;
    m_pFrame->m_ConfigData.m_ScreenHeight = height;
    m_pFrame->m_pDrawFrame = m_Device.DrawFrame();
    m_pFrame->SetMouse(&m_Mouse);
    m_pFrame->SetVirtualKey(&m_VirtualKey);
  }
  ~ScriptFrameBench() {
    m_pFrame.reset();
    m_pInit.reset();
  }
  ScriptFrameBench(const ScriptFrameBench&) = delete;
  ScriptFrameBench& operator=(const ScriptFrameBench&) = delete;

  CGameFrameWithScript& Frame() { return *m_pFrame; }
  BenchDevice& Device() { return m_Device; }

 private:
  BenchDevice m_Device;
  VeskGameSDK4th::Base::CMouse m_Mouse;
  VeskGameSDK4th::Base::CVirtualKey m_VirtualKey;
  std::unique_ptr<VeskGameSDK4th::Base::CAppInitializer> m_pInit;
  std::unique_ptr<CGameFrameWithScript> m_pFrame;
};

}  // namespace bench_support
