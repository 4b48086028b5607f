// Showing a page of the frame's gallery grid: twelve unlocked cells, each a
// back and a front frame button, a thumbnail and a hover picture, against
// loading 36 pictures (the frame, the thumbnail and the hover of each cell)
// through the texture pool alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "scriptframe/menus/paged_grid.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCells = 12;

std::string Layout() {
  std::string s = "#page_frame_num\n4 3\n##\n#frame\nsys\\back.bmp\nsys\\front.bmp\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
  s += "1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n75 110\n170 140\n75 110\n170 140\n90 125\n170 140\n250 515\n0 0\n1\n##\n";
  return s;
}

// A game folder with the grid's layout and the pictures of twelve cells.
std::string WriteGame(std::vector<GridEntry>* entries) {
  const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_cg_view_page").string();
  for (const char* sub : {"/cfg", "/sys", "/cg"}) std::filesystem::create_directories(folder + sub);
  std::ofstream(folder + "/cfg/CgViewScene.ini", std::ios::binary) << Layout();
  std::ofstream(folder + "/cfg/init.ini") << "UserDataDirectory\tBenchCgViewPage\n";
  const auto picture = [](int w, int h, std::uint32_t tint) {
    return vesk_test::MakeBmp24(w, h, [tint](int x, int y) { return tint | static_cast<std::uint32_t>((x ^ y) & 0x3F); });
  };
  vesk_test::WriteBytes(folder + "/sys/back.bmp", picture(150, 600, 0x203040u));
  vesk_test::WriteBytes(folder + "/sys/front.bmp", picture(150, 600, 0x406080u));
  for (int s = 0; s < kCells; ++s) {
    GridEntry entry{"cg\\t" + std::to_string(s) + ".bmp", "cg\\h" + std::to_string(s) + ".bmp", true};
    vesk_test::WriteBytes(folder + "/cg/t" + std::to_string(s) + ".bmp", picture(120, 90, 0x300000u));
    vesk_test::WriteBytes(folder + "/cg/h" + std::to_string(s) + ".bmp", picture(300, 40, 0x003000u));
    entries->push_back(entry);
  }
  return folder;
}

class GridBench {
 public:
  GridBench() : m_Bench("CgViewPageBenchmark", WriteGame(&m_Entries), kWidth, kHeight) {
    m_pGrid = std::make_unique<CPagedGrid>(&m_Bench.Frame(), PagedGridOptions{},
                                           [this](int) { return m_Entries; });
    m_pGrid->Build();
    m_pGrid->ReadLayout("cfg\\CgViewScene.ini");
  }
  void ShowPage() {
    m_pGrid->SelectPage(0);
    benchmark::DoNotOptimize(m_pGrid->GetHover(kCells - 1));
  }
  // Each cell's frame, thumbnail and hover, as the page takes them, then
  // given back as the next page gives its cells back.
  void LoadPictures() {
    std::vector<VeskGameSDK4th::Base::Graphics::ITexture*> textures;
    auto& pool = m_Bench.Frame().m_TexturePool;
    for (const GridEntry& entry : m_Entries) {
      textures.push_back(pool.GetTexture("sys\\front.bmp", 1));
      textures.push_back(pool.GetTexture(entry.thumbnail, 0));
      textures.push_back(pool.GetTexture(entry.hover, 1));
    }
    benchmark::DoNotOptimize(textures.data());
    for (auto* texture : textures)
      if (texture != nullptr) pool.ReleaseTexture(texture);
  }
  // The page's own cells are given back before the reference runs.
  void ClearPage() { m_pGrid->SelectPage(1); }

 private:
  std::vector<GridEntry> m_Entries;
  bench_support::ScriptFrameBench m_Bench;
  std::unique_ptr<CPagedGrid> m_pGrid;
};

void BM_CgViewPage(benchmark::State& state) {
  GridBench bench;
  for (auto _ : state) bench.ShowPage();
}
BENCHMARK(BM_CgViewPage)->Unit(benchmark::kMicrosecond);

void BM_CgViewPage_Reference(benchmark::State& state) {
  GridBench bench;
  bench.ClearPage();
  for (auto _ : state) bench.LoadPictures();
}
BENCHMARK(BM_CgViewPage_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
