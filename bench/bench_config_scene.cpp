// Building the frame's configuration screen from the demo's layout (the file
// read, 100 buttons, sliders, read-out glyphs, hints) against loading the
// same picture files through the texture pool alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/app_initializer.h"
#include "base/file/data_path.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "bench_fixture.h"
#include "scriptframe/execute_config_scene.h"
#include "scriptframe/game_frame_with_script.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Every picture the layout names, with the pool flag it is loaded with (the
// hints are loaded without the colour key).
using Pictures = std::set<std::pair<std::string, int>>;

Pictures NamedPictures(const std::string& layout) {
  Pictures pictures;
  std::vector<LayoutKey> keys = CExecuteConfigScene::LayoutKeyTable();
  for (LayoutKey& key : keys) {
    const std::string name = key.name;
    key.apply = [&pictures, name](const CLayoutEntry& e) {
      for (int line = 0; line < e.GetReadCount(); ++line) {
        const std::string& text = e.Text(line);
        if (text.size() < 4 || text.compare(text.size() - 4, 4, ".bmp") != 0) continue;
        const bool hint = name.rfind("#mater_", 0) == 0 ? line == 7 : (name.rfind("#number_", 0) != 0 && line == 8);
        pictures.insert({text, hint ? 0 : 1});
      }
    };
  }
  CLayoutReader::ReadText(layout, "cfg\\ConfigScene.ini", keys);
  return pictures;
}

std::string DiskName(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

class ConfigBench {
 public:
  ConfigBench() {
    const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_config_scene").string();
    std::filesystem::create_directories(folder + "/cfg");
    std::filesystem::create_directories(folder + "/sys");
    std::string layout;
    vesk_test::ReadFile(std::string(VESK_DEMO_DIR) + "/cfg/ConfigScene.ini", &layout);
    std::ofstream(folder + "/cfg/ConfigScene.ini", std::ios::binary) << layout;
    std::string box;
    vesk_test::ReadFile(std::string(VESK_DEMO_DIR) + "/cfg/MessageBox.ini", &box);
    std::ofstream(folder + "/cfg/MessageBox.ini", std::ios::binary) << box;
    std::ofstream(folder + "/cfg/init.ini") << "UserDataDirectory\tBenchConfigScene\n";
    m_Pictures = NamedPictures(layout);
    for (const auto& picture : m_Pictures)
      vesk_test::WriteBytes(folder + "/" + DiskName(picture.first), vesk_test::MakeBmp24(200, 60, [](int x, int y) {
                              return 0x203040u | static_cast<std::uint32_t>((x ^ y) & 0x3F);
                            }));
    setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    VeskGameSDK4th::Base::File::SetGameFolder(folder);
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("game.exe");
    m_pInit = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
    m_pFrame = std::make_unique<CGameFrameWithScript>();
    m_pFrame->m_ConfigData.m_ScreenWidth = kWidth;
    m_pFrame->m_ConfigData.m_ScreenHeight = kHeight;
    m_pFrame->m_pDrawFrame = m_Device.DrawFrame();
    m_pFrame->SetMouse(&m_Mouse);
    m_pFrame->SetVirtualKey(&m_VirtualKey);
  }
  ~ConfigBench() {
    m_pFrame.reset();
    m_pInit.reset();
  }
  void Open() {
    CExecuteConfigScene scene;
    scene.SetOwner(m_pFrame.get());
    scene.OnAdd();
    benchmark::DoNotOptimize(scene.GetKit());
    scene.OnRemove();
  }
  void LoadPictures() {
    std::vector<VeskGameSDK4th::Base::Graphics::ITexture*> textures;
    for (const auto& picture : m_Pictures)
      textures.push_back(m_pFrame->m_TexturePool.GetTexture(picture.first, static_cast<BYTE>(picture.second)));
    for (auto* texture : textures)
      if (texture != nullptr) m_pFrame->m_TexturePool.ReleaseTexture(texture);
  }

 private:
  bench_support::BenchDevice m_Device{"ConfigSceneBenchmark", kWidth, kHeight};
  VeskGameSDK4th::Base::CMouse m_Mouse;
  VeskGameSDK4th::Base::CVirtualKey m_VirtualKey;
  std::unique_ptr<VeskGameSDK4th::Base::CAppInitializer> m_pInit;
  std::unique_ptr<CGameFrameWithScript> m_pFrame;
  Pictures m_Pictures;
};

void BM_ConfigSceneOpen(benchmark::State& state) {
  ConfigBench bench;
  for (auto _ : state) bench.Open();
}
BENCHMARK(BM_ConfigSceneOpen)->Unit(benchmark::kMillisecond);

void BM_ConfigSceneOpen_Reference(benchmark::State& state) {
  ConfigBench bench;
  for (auto _ : state) bench.LoadPictures();
}
BENCHMARK(BM_ConfigSceneOpen_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
