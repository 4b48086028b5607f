// One frame of a scene script at 800 x 600: the script's own part (the
// wake-up, its 300 native calls moving, turning and fading 100 sprites, the
// objects' update and the pools' flush) against drawing those 100 sprites
// on the software device. The script's part should stay within a fifth of
// the draw.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file/data_path.h"
#include "bench_fixture.h"
#include "gamebase/texture_pool.h"
#include "scriptframe/execute_script_scene.h"
#include "talk/config_data.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CExecuteScriptScene;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

constexpr const char* kScript = R"(function scene() {
  for (local i = 0; i < 100; ++i) LoadSprite(i, "s.bmp", false);
  local frame = 0;
  while (true) {
    for (local i = 0; i < 100; ++i) {
      SetSpritePos(i, (i * 37 + frame * 3) % 736, (i * 53 + frame * 2) % 536);
      SetSpriteRotate(i, 0, 0, (frame * 4 + i * 10) % 1024, 32, 32);
      SetSpriteBright(i, 128 + (frame + i) % 128);
    }
    ++frame;
    Suspend();
  }
}
)";

std::string WriteGame() {
  const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_script_scene").string();
  std::filesystem::create_directories(folder);
  vesk_test::WriteBytes(folder + "/s.bmp", vesk_test::MakeBmp24(64, 64, [](int x, int y) {
                          return 0x400000u | static_cast<std::uint32_t>((x * 4) & 0xFF) << 8 |
                                 static_cast<std::uint32_t>((y * 4) & 0xFF);
                        }));
  std::ofstream(folder + "/scene.nut") << kScript;
  return folder;
}

class SceneBench {
 public:
  SceneBench() {
    VeskGameSDK4th::Base::File::SetGameFolder(WriteGame());
    m_Config.m_ScreenWidth = kWidth;
    m_Config.m_ScreenHeight = kHeight;
    m_Scene.GetScript().m_pTexturePool = &m_Pool;
    m_Scene.GetScript().m_pConfigData = &m_Config;
    m_Scene.OnAdd();
    // The first frame loads the sprites.
    m_Scene.Update();
    if (m_Scene.GetScript().m_SpritePool.Find(99) == nullptr)
      std::fprintf(stderr, "bench_script_scene: the script did not load its sprites\n");
  }
  ~SceneBench() { m_Scene.OnRemove(); }
  SceneBench(const SceneBench&) = delete;
  SceneBench& operator=(const SceneBench&) = delete;

  void Draw() {
    auto* device = m_Device.Device();
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    m_Scene.GetScript().Draw();
    device->EndScene();
    bench_support::FinishDraws(device);
  }

  bench_support::BenchDevice m_Device{"ScriptSceneBenchmark", kWidth, kHeight};
  VeskGameSDK4th::GameBase::CTexturePool m_Pool;
  VeskGameSDK4th::GameLibrary::CConfigData m_Config;
  CExecuteScriptScene m_Scene{"scene.nut", "scene"};
};

void BM_ScriptSceneFrame(benchmark::State& state) {
  SceneBench bench;
  for (auto _ : state) bench.m_Scene.Update();
}
BENCHMARK(BM_ScriptSceneFrame)->Unit(benchmark::kMicrosecond);

void BM_ScriptSceneFrame_Reference(benchmark::State& state) {
  SceneBench bench;
  int frame = 0;
  for (auto _ : state) {
    // A new placement now and then, outside the measure, so that the draw
    // is of moving sprites as in the game.
    if (++frame % 16 == 0) {
      state.PauseTiming();
      bench.m_Scene.Update();
      state.ResumeTiming();
    }
    bench.Draw();
  }
}
BENCHMARK(BM_ScriptSceneFrame_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
