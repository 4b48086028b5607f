// A scene script's objects on the software device at 800 x 600: 200 moving
// sprites updated, flushed and drawn through the script task against the
// same 200 transformed draws made directly, and a particle field at its
// ceiling stepped and drawn against the same additive quads drawn directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/matrix.h"
#include "base/random.h"
#include "bench_fixture.h"
#include "gamebase/motion_texture.h"
#include "gamebase/texture_pool.h"
#include "scriptframe/game_script.h"
#include "talk/config_data.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CGameScript;
using VeskGameSDK4th::GameFrameWithScript::CGameScript_ParticleSpriteTask;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSprites = 200;

std::string WriteGame() {
  const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_script_sprites").string();
  std::filesystem::create_directories(folder);
  const auto picture = [](int size, std::uint32_t tint) {
    return vesk_test::MakeBmp24(size, size, [tint](int x, int y) {
      return tint | static_cast<std::uint32_t>((x * 4) & 0xFF) << 8 | static_cast<std::uint32_t>((y * 4) & 0xFF);
    });
  };
  vesk_test::WriteBytes(folder + "/s.bmp", picture(64, 0x400000u));
  for (int k = 0; k < 5; ++k)
    vesk_test::WriteBytes(folder + "/p" + std::to_string(k) + ".bmp", picture(8 + 4 * k, 0x200000u));
  return folder;
}

class ScriptBench {
 public:
  ScriptBench() {
    VeskGameSDK4th::Base::File::SetGameFolder(WriteGame());
    m_Config.m_ScreenWidth = kWidth;
    m_Config.m_ScreenHeight = kHeight;
    m_Script.m_pTexturePool = &m_Pool;
    m_Script.m_pConfigData = &m_Config;
  }
  // Draws are carried out when the pixels are needed: peek at the back
  // buffer so that they are made.
  template <class F>
  void Draw(F draw) {
    auto* device = m_Device.Device();
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    draw();
    device->EndScene();
    bench_support::FinishDraws(device);
  }

  bench_support::BenchDevice m_Device{"ScriptSpriteBenchmark", kWidth, kHeight};
  VeskGameSDK4th::GameBase::CTexturePool m_Pool;
  VeskGameSDK4th::GameLibrary::CConfigData m_Config;
  CGameScript m_Script;
};

int SpriteX(int i, int frame) { return (i * 37 + frame * 3) % (kWidth - 64); }
int SpriteY(int i, int frame) { return (i * 53 + frame * 2) % (kHeight - 64); }

void BM_ScriptSprites(benchmark::State& state) {
  ScriptBench bench;
  for (int i = 0; i < kSprites; ++i) bench.m_Script.LoadSprite(i, "s.bmp", false);
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      auto* sprite = bench.m_Script.m_SpritePool.Find(i);
      sprite->m_PosX = SpriteX(i, frame);
      sprite->m_PosY = SpriteY(i, frame);
    }
    bench.m_Script.Update();
    bench.Draw([&] { bench.m_Script.Draw(); });
    ++frame;
  }
}
BENCHMARK(BM_ScriptSprites)->Unit(benchmark::kMicrosecond);

void BM_ScriptSprites_Reference(benchmark::State& state) {
  ScriptBench bench;
  auto* texture = bench.m_Pool.GetTexture("s.bmp", 0);
  int frame = 0;
  for (auto _ : state) {
    bench.Draw([&] {
      // The sprites draw with linear filtering, as loaded.
      VeskGameSDK4th::GameBase::SetTextureFilterLinear();
      D3DMATRIX m;
      for (int i = kSprites - 1; i >= 0; --i) {
        VeskGameSDK4th::Base::MatrixTranslation(&m, static_cast<float>(SpriteX(i, frame)),
                                                static_cast<float>(SpriteY(i, frame)), 0.0f);
        texture->DrawTransform(m, 0.0f, 0.0f, 0xFFFFFFFFu);
      }
      VeskGameSDK4th::GameBase::SetTextureFilterCurrent(D3DTEXF_POINT, D3DTEXF_POINT);
    });
    ++frame;
  }
  bench.m_Pool.ReleaseTexture(texture);
}
BENCHMARK(BM_ScriptSprites_Reference)->Unit(benchmark::kMicrosecond);

// Still particles over an area of a quarter of the screen stay where they
// start, inside the screen, so the field fills to its ceiling of 60.
CGameScript_ParticleSpriteTask* FullField(ScriptBench& bench) {
  bench.m_Config.m_ScreenWidth = kWidth / 2;
  bench.m_Config.m_ScreenHeight = kHeight / 2;
  CGameScript_ParticleSpriteTask::GetRandom().SetSeed(7);
  bench.m_Script.LoadParticleSprite(1, "p0.bmp", "p1.bmp", "p2.bmp", "p3.bmp", "p4.bmp", 90, 0, 3);
  auto* field = bench.m_Script.m_ParticleSpritePool.Find(1);
  for (int i = 0; i < 200000 && field->GetParticles().size() < 60; ++i) field->Update();
  if (field->GetParticles().size() < 60) std::fprintf(stderr, "bench_script_sprites: the field is not full\n");
  return field;
}

void BM_ScriptParticles(benchmark::State& state) {
  ScriptBench bench;
  FullField(bench);
  for (auto _ : state) {
    bench.m_Script.Update();
    bench.Draw([&] { bench.m_Script.Draw(); });
  }
}
BENCHMARK(BM_ScriptParticles)->Unit(benchmark::kMicrosecond);

void BM_ScriptParticles_Reference(benchmark::State& state) {
  ScriptBench bench;
  auto* field = FullField(bench);
  const auto particles = field->GetParticles();
  D3DMATRIX one;
  VeskGameSDK4th::Base::MatrixScaling(&one, 1.0f, 1.0f, 0.0f);
  for (auto _ : state) {
    bench.Draw([&] {
      for (const auto& p : particles) field->GetTexture(p.kind)->DrawTransformAdd(one, p.x, p.y, 0xFFFFFFFFu);
    });
  }
}
BENCHMARK(BM_ScriptParticles_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
