// The script frame's small image of a talk scene at 800 x 600 (the scene
// drawn for the capture, copied, shrunk and read back into the frame's
// picture) against one plain draw of the same scene.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "talk/talk_script_compiler.h"
#include "writers/talk_script_writer.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A game folder with a 1280 x 960 background and a talk script that shows
// it under a message.
std::string WriteGame() {
  const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_scriptframe").string();
  std::filesystem::create_directories(folder + "/bg");
  std::filesystem::create_directories(folder + "/scr");
  std::filesystem::create_directories(folder + "/cfg");
  vesk_test::WriteBytes(folder + "/bg/b.bmp", vesk_test::MakeBmp24(1280, 960, [](int x, int y) {
                          return 0x600000u | static_cast<std::uint32_t>(y & 0xFF) << 8 | static_cast<std::uint32_t>(x & 0xFF);
                        }));
  std::ofstream(folder + "/cfg/init.ini") << "UserDataDirectory\tBenchScriptFrame\n";
  std::vector<VeskGameSDK4th::GameLibrary::TALK_COMMAND> commands;
  std::string error;
  VeskGameSDK4th::GameLibrary::CompileTalkScript(
      "LoadBg s0=\"bg\\\\b.bmp\"\nUpdateCg i0=1 i1=0\nShowMsg s0=\"A\" s1=\"A line of the talk scene.\"\n", &commands,
      &error);
  const std::vector<std::uint8_t> bytes = VeskGameSDK4th::GameLibrary::WriteTalkScript(commands);
  std::ofstream(folder + "/scr/t.txt", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return folder;
}

class CaptureBench {
 public:
  CaptureBench() : m_Bench("ScriptFrameBenchmark", WriteGame(), kWidth, kHeight) {
    if (!m_Bench.Frame().CallFastTalkScene("scr\\t.txt", false, 0, 0))
      std::fprintf(stderr, "bench_scriptframe: the talk script does not play\n");
    for (int i = 0; i < 120; ++i) m_Bench.Frame().Update();
  }
  void Capture() { m_Bench.Frame()._CaptureSmallImage(); }
  void Draw() {
    m_Bench.Device().Device()->BeginScene();
    m_Bench.Frame().Draw();
    m_Bench.Device().Device()->EndScene();
    bench_support::FinishDraws(m_Bench.Device().Device());
  }

 private:
  bench_support::ScriptFrameBench m_Bench;
};

void BM_SmallImageCapture(benchmark::State& state) {
  CaptureBench bench;
  for (auto _ : state) bench.Capture();
}
BENCHMARK(BM_SmallImageCapture)->Unit(benchmark::kMicrosecond);

void BM_SmallImageCapture_Reference(benchmark::State& state) {
  CaptureBench bench;
  for (auto _ : state) bench.Draw();
}
BENCHMARK(BM_SmallImageCapture_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
