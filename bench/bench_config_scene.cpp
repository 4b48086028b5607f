// Building the frame's configuration screen from the demo's layout (the file
// read, 100 buttons, sliders, read-out glyphs, hints) against loading the
// same picture files through the texture pool alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screen_fixture.h"
#include "scriptframe/menus/execute_config_scene.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;

// NamedPictures runs the screen's own layout keys with replaced handlers to learn which bitmaps
// the layout names. WriteGame puts a generated picture at each of those paths, and ConfigBench
// keeps the list next to a running frame. Open then builds and removes the whole screen, while
// LoadPictures takes only the listed textures and gives them back.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Every picture the layout names, with the pool flag it is loaded with (the
// hints are loaded without the colour key).
using Pictures = std::set<std::pair<std::string, int>>;

Pictures NamedPictures(const std::string& layout) {
  Pictures pictures;
  std::vector<LayoutKey> keys = CExecuteConfigScene::LayoutKeyTable();
  for (LayoutKey& key : keys) {
    // The name is copied into the handler, which runs only later in ReadText, when this loop is
    // over; the picture set is captured by reference.
    const std::string name = key.name;
    key.apply = [&pictures, name](const CLayoutEntry& e) {
      for (int line = 0; line < e.GetReadCount(); ++line) {
        const std::string& text = e.Text(line);
        // The length test comes first because size() - 4 would wrap round on a shorter text.
        if (text.size() < 4 || text.compare(text.size() - 4, 4, ".bmp") != 0) continue;
        const bool hint = name.rfind("#mater_", 0) == 0 ? line == 7 : (name.rfind("#number_", 0) != 0 && line == 8);
        // The set drops repeats, but a file used both as a hint and as an ordinary picture stays
        // in twice, once for each flag.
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

// A game folder with the demo's layout and message box, and every picture
// the layout names.
std::string WriteGame(Pictures* pictures) {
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
  *pictures = NamedPictures(layout);
  for (const auto& picture : *pictures)
    vesk_test::WriteBytes(folder + "/" + DiskName(picture.first), vesk_test::MakeBmp24(200, 60, [](int x, int y) {
                            // The pattern changes only the low six bits of blue, which are clear
                            // in 0x40, so blue runs from 0x40 to 0x7F.
                            return 0x203040u | static_cast<std::uint32_t>((x ^ y) & 0x3F);
                          }));
  return folder;
}

class ConfigBench {
 public:
  // WriteGame fills m_Pictures while m_Bench is being initialised, so m_Pictures has to be
  // declared before m_Bench.
  ConfigBench() : m_Bench("ConfigSceneBenchmark", WriteGame(&m_Pictures), kWidth, kHeight) {}
  void Open() {
    // A new scene on every call, so nothing the scene object itself holds carries over to the next
    // iteration.
    CExecuteConfigScene scene;
    scene.SetOwner(&m_Bench.Frame());
    scene.OnAdd();
    benchmark::DoNotOptimize(scene.GetKit());
    scene.OnRemove();
  }
  void LoadPictures() {
    std::vector<VeskGameSDK4th::Base::Graphics::ITexture*> textures;
    for (const auto& picture : m_Pictures)
      textures.push_back(m_Bench.Frame().m_TexturePool.GetTexture(picture.first, static_cast<BYTE>(picture.second)));
    // Released only after the last load, so the pictures are all held together as they would be on
    // a screen; failed loads are skipped.
    for (auto* texture : textures)
      if (texture != nullptr) m_Bench.Frame().m_TexturePool.ReleaseTexture(texture);
  }

 private:
  Pictures m_Pictures;
  bench_support::ScriptFrameBench m_Bench;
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
