// The script frame's save screen showing a page of 12 used slots (the slot
// buttons built, the 12 records read and the 12 thumbnails loaded) against
// reading the same 12 records alone. The page should cost at most 1.5 times
// the reading.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/scene_task_control.h"
#include "screen_fixture.h"
#include "scriptframe/menus/execute_data_scene.h"
#include "talk/game_data.h"
#include "talk/talk_script_compiler.h"
#include "writers/talk_script_writer.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CExecuteDataScene;
using VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;
namespace FrameSceneKind = VeskGameSDK4th::GameFrameWithScript::FrameSceneKind;

// PageBench starts a frame on a generated game folder, plays a one-line talk script, opens the
// save screen from it and fills all twelve slots. One benchmark then shows page 0 again and again,
// while the other loads the twelve record files into a single CGameData. Both go through the same
// setup, since the records being read are the ones it saves.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSlots = 12;

// A game folder with a talk script to save from and a 4 x 3 slot layout.
std::string WriteGame() {
  const std::string folder = (std::filesystem::temp_directory_path() / "vesk_bench_data_scene").string();
  // Removing the folder first keeps files of an earlier run out of this one.
  std::filesystem::remove_all(folder);
  for (const char* sub : {"/sys", "/scr", "/cfg", "/home"}) std::filesystem::create_directories(folder + sub);
  const auto plain = [](int w, int h, std::uint32_t colour) {
    return vesk_test::MakeBmp24(w, h, [colour](int, int) { return colour; });
  };
  // Five 176 x 136 cells stacked to a height of 680, in keeping with the layout's 1 5 and the five
  // pairs after it.
  vesk_test::WriteBytes(folder + "/sys/plate.bmp", plain(176, 136 * 5, 0x404080));
  vesk_test::WriteBytes(folder + "/sys/frame.bmp", plain(176, 136 * 5, 0x808040));
  std::ofstream(folder + "/cfg/init.ini") << "UserDataDirectory\tBenchDataScene\n";
  std::ofstream(folder + "/cfg/DataScene.ini") << "#frame\n4 3\nsys\\plate.bmp\nsys\\frame.bmp\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n"
                                                  "1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n16 60\n196 148\n16 60\n196 148\n"
                                                  "24 68\n196 148\n##\n";
  std::vector<VeskGameSDK4th::GameLibrary::TALK_COMMAND> commands;
  std::string error;
  VeskGameSDK4th::GameLibrary::CompileTalkScript("ShowMsg s0=\"A\" s1=\"A line to save.\"\n", &commands, &error);
  const std::vector<std::uint8_t> bytes = VeskGameSDK4th::GameLibrary::WriteTalkScript(commands);
  // Binary mode keeps the script's bytes from being changed by newline translation. The temporary
  // stream closes at the end of the statement, before a frame can open the file.
  std::ofstream(folder + "/scr/t.txt", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return folder;
}

class PageBench {
 public:
  PageBench() : m_Bench("DataScenePageBenchmark", WriteGame(), kWidth, kHeight) {
    // A failure here is only printed; the benchmark itself stops later if there is no save screen.
    if (!m_Bench.Frame().CallFastTalkScene("scr\\t.txt", false, 0, 0))
      std::fprintf(stderr, "bench_data_scene_page: the talk script does not play\n");
    for (int i = 0; i < 60; ++i) m_Bench.Frame().Update();
    // Entered from the talk scene, the frame captures the thumbnail.
    m_Bench.Frame().CallFastScene(FrameSceneKind::kSave, 0, 0);
    // The call is given three updates to take effect before the task is looked up. The cast yields
    // null both for a missing task and for one of another type.
    for (int i = 0; i < 3; ++i) m_Bench.Frame().Update();
    m_pScene = dynamic_cast<CExecuteDataScene*>(
        m_Bench.Frame().GetSceneTaskControl()->GetTaskControl().GetTask(FrameSceneKind::kSave));
    if (m_pScene == nullptr) {
      std::fprintf(stderr, "bench_data_scene_page: no save screen\n");
      return;
    }
    // Slots count from 0 here, while the messages and RecordFile count from 1, so slot 0 goes with
    // record 1.
    for (int i = 0; i < kSlots; ++i)
      if (!m_pScene->SaveSlot(i)) std::fprintf(stderr, "bench_data_scene_page: slot %d is not saved\n", i + 1);
  }
  // Not copyable, because m_pScene points to a task that belongs to this object's own frame.
  PageBench(const PageBench&) = delete;
  PageBench& operator=(const PageBench&) = delete;

  // Borrowed from the frame, and null if the save screen did not open; callers test it before use.
  CExecuteDataScene* m_pScene = nullptr;

 private:
  bench_support::ScriptFrameBench m_Bench;
};

void BM_DataScenePage(benchmark::State& state) {
  PageBench bench;
  if (bench.m_pScene == nullptr) {
    state.SkipWithError("no save screen");
    return;
  }
  for (auto _ : state) bench.m_pScene->ShowPage(0);
  int used = 0;
  // Checked after the timing: a page with a thumbnail missing would have done less work than the
  // figure claims, so it counts as an error.
  for (int k = 0; k < kSlots; ++k) used += bench.m_pScene->GetThumbnail(k)->IsLoaded() ? 1 : 0;
  if (used != kSlots) state.SkipWithError("the page does not show every slot");
}
BENCHMARK(BM_DataScenePage)->Unit(benchmark::kMicrosecond);

void BM_DataScenePage_Reference(benchmark::State& state) {
  PageBench bench;
  VeskGameSDK4th::GameLibrary::CGameData record;
  // One iteration reads all twelve records, so its time compares directly with that of one page.
  for (auto _ : state)
    for (int n = 1; n <= kSlots; ++n) benchmark::DoNotOptimize(record.Load(CExecuteDataScene::RecordFile(n)));
}
BENCHMARK(BM_DataScenePage_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
