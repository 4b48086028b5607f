// The demo's talk scene at 1280 x 720 through the talk manager: a background,
// a standing picture, the message window with its buttons, a typed line and
// the wait mark (the demo's own window settings). One frame is updated,
// drawn and presented to the back buffer; the shake variant draws the same
// while the scene shakes. Both against one memcpy of the back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "base/file/data_path.h"
#include "base/file/pack_index.h"
#include "bench_fixture.h"
#include "platform/win32/time.h"
#include "gamebase/texture_pool.h"
#include "talk/config_data.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_win_task.h"
#include "talk/talk_script_compiler.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"
#include "writers/talk_script_writer.h"

#ifndef VESK_DEMO_DIR
#define VESK_DEMO_DIR "demo"
#endif

namespace {

using namespace VeskGameSDK4th::GameLibrary;
using VeskGameSDK4th::Base::CAppInitializer;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A picture of the demo's size: a gradient with a framed block, so that rows
// differ as the demo's labelled pictures do.
bool WritePicture(const fs::path& path, int width, int height, std::uint32_t base) {
  fs::create_directories(path.parent_path());
  return vesk_test::WriteBytes(path.string(), vesk_test::MakeBmp24(width, height, [&](int x, int y) {
                                 std::uint32_t c = base + static_cast<std::uint32_t>(y * 60 / height);
                                 if (x > width / 4 && x < width * 3 / 4 && y > height / 4 && y < height / 3)
                                   c ^= 0x00F0F0F0u;
                                 return c;
                               }));
}

// The demo's game folder, written once: its settings and button layout as
// they are in demo/cfg, pictures of the demo's sizes, and two scripts.
const std::string& GameFolder() {
  static const std::string folder = [] {
    const fs::path root = fs::temp_directory_path() / "vesk_bench_talk_scene";
    fs::create_directories(root / "cfg");
    const fs::path demo = VESK_DEMO_DIR;
    for (const char* name : {"init.ini", "msg_button.txt"}) {
      const std::string text = ReadText(demo / "cfg" / name);
      vesk_test::WriteBytes((root / "cfg" / name).string(), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    WritePicture(root / "bg/demo_bg.bmp", 1280, 960, 0x283C50u);
    WritePicture(root / "cg/demo_chara.bmp", 400, 560, 0xD08060u);
    WritePicture(root / "sys/msg_win.bmp", 1240, 170, 0x182028u);
    WritePicture(root / "sys/msg_plate.bmp", 580, 44, 0x28384Cu);
    WritePicture(root / "sys/msg_button.bmp", 64 * 8, 32 * 3, 0x304060u);
    WritePicture(root / "sys/msg_mark.bmp", 96, 24, 0x182028u);
    WritePicture(root / "sys/msg_square.bmp", 160, 64, 0x203040u);
    const char* const head =
        "LoadBg s0=\"bg\\\\demo_bg.bmp\"\n"
        "LoadSprite i0=1 i1=0 i2=100 i3=1000 i4=0 s0=\"cg\\\\demo_chara.bmp\"\n"
        "UpdateCg i0=0 i1=0\n";
    const std::string line = "ShowMsg s0=\"Guide\" s1=\"The screen shakes. A line of the demo's length, typed.\"\n";
    const std::string scripts[2][2] = {{"scr/still.scr", std::string(head) + line},
                                       {"scr/shake.scr", std::string(head) + "BeginShake i0=1 i1=8\n" + line}};
    fs::create_directories(root / "scr");
    for (const auto& [name, source] : scripts) {
      std::vector<TALK_COMMAND> commands;
      std::string error;
      if (!CompileTalkScript(source, &commands, &error)) std::fprintf(stderr, "script: %s\n", error.c_str());
      vesk_test::WriteBytes((root / name).string(), WriteTalkScript(commands));
    }
    return root.string();
  }();
  return folder;
}

class TalkSceneBench {
 public:
  explicit TalkSceneBench(bool shake) {
    // One raster thread: the figure is CPU time, which sees the calling
    // thread only, so every pixel must be drawn there.
    platform::SetD3DRasterThreads(1);
    VeskGameSDK4th::Base::File::SetGameFolder(GameFolder());
    VeskGameSDK4th::Base::File::FlushFolderCache();
    m_Config.Reset();
    m_Config.m_ScreenWidth = kWidth;
    m_Config.m_ScreenHeight = kHeight;
    m_Config.m_Fps = 60;
    m_Config.m_Config[1] = 1;
    m_Config.m_Config[4] = 100;  // whole texts at once
    CAppInitializer::SetProcessCommandLine("game.exe");
    m_pInit = std::make_unique<CAppInitializer>(nullptr, nullptr, "", 1);
    m_pTalk = std::make_unique<CTalkManager>(&m_Config, &m_Pool, nullptr, nullptr, false);
    m_bReady = m_pTalk->PlayScript(shake ? "scr\\shake.scr" : "scr\\still.scr");
    // Until the line waits for the player, its window fully up.
    for (int i = 0; i < 600 && m_bReady && !Waiting(); ++i) Frame();
    m_bReady = m_bReady && Waiting();
  }
  ~TalkSceneBench() {
    m_pTalk.reset();
    m_pInit.reset();
    platform::SetD3DRasterThreads(0);
  }
  bool Ready() const { return m_bReady; }
  void Frame() {
    CD3DDevice* device = m_Device.Device();
    m_pTalk->InputMouse(false, false, 100, 100);
    m_pTalk->Update();
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    m_pTalk->Draw();
    device->EndScene();
    device->Present();
    m_Clock.Advance(16);
  }

 private:
  using CD3DDevice = VeskGameSDK4th::Base::Graphics::CD3DDevice;
  bool Waiting() {
    CTalkMessageManager& messages = *m_pTalk->GetMessageManager();
    return messages.IsTextBusy() && !messages.IsTextShowing() && !messages.IsWindowMoving() &&
           messages.GetWinTask()->GetWindowState() == CTalkMsgWinTask::kShown;
  }

  platform::ManualClockScope m_Clock;
  bench_support::BenchDevice m_Device{"TalkSceneBenchmark", kWidth, kHeight};
  CConfigData m_Config;
  CTexturePool m_Pool;
  std::unique_ptr<CAppInitializer> m_pInit;
  std::unique_ptr<CTalkManager> m_pTalk;
  bool m_bReady = false;
};

void RunScene(benchmark::State& state, bool shake) {
  TalkSceneBench bench(shake);
  if (!bench.Ready()) {
    state.SkipWithError("the scene did not reach its waiting line");
    return;
  }
  for (auto _ : state) bench.Frame();
}

void BM_TalkSceneFrame(benchmark::State& state) { RunScene(state, false); }
void BM_TalkSceneFrame_Reference(benchmark::State& state) {
  bench_support::BackBufferCopy(state, kWidth, kHeight);
}
void BM_TalkSceneShakeFrame(benchmark::State& state) { RunScene(state, true); }
void BM_TalkSceneShakeFrame_Reference(benchmark::State& state) {
  bench_support::BackBufferCopy(state, kWidth, kHeight);
}

BENCHMARK(BM_TalkSceneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TalkSceneFrame_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TalkSceneShakeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TalkSceneShakeFrame_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
