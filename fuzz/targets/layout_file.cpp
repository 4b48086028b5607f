// The frame's layout files under "cfg": CLayoutReader over each screen's key
// table, as the screen reads it. Input: one byte picking the file, then its
// text.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "scriptframe/execute_cg_view_scene.h"
#include "scriptframe/execute_config_scene.h"
#include "scriptframe/layout_reader.h"
#include "scriptframe/message_box_task.h"
#include "scriptframe/paged_grid.h"
#include "writers/read_file.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CExecuteCgViewInnerScene;
using VeskGameSDK4th::GameFrameWithScript::CExecuteConfigScene;
using VeskGameSDK4th::GameFrameWithScript::CGameScript_MessageBoxTask;
using VeskGameSDK4th::GameFrameWithScript::CLayoutEntry;
using VeskGameSDK4th::GameFrameWithScript::CPagedGrid;
using VeskGameSDK4th::GameFrameWithScript::LayoutKey;

// Every layout file with the keys its reader uses. The question box's
// entries are stored into scratch kinds, so its own storing code runs too.
struct LayoutFile {
  const char* name;
  std::vector<LayoutKey> (*keys)();
};

CGameScript_MessageBoxTask::KindLayout g_MessageBoxKinds[CGameScript_MessageBoxTask::kKindCount];

const LayoutFile kFiles[] = {
    {"cfg\\MessageBox.ini", [] { return CGameScript_MessageBoxTask::LayoutKeys(g_MessageBoxKinds); }},
    {"cfg\\ConfigScene.ini", &CExecuteConfigScene::LayoutKeyTable},
    {"cfg\\CgViewScene.ini", &CPagedGrid::LayoutKeyTable},
    {"cfg\\PlayViewScene.ini", &CPagedGrid::LayoutKeyTable},
    {"cfg\\CgViewSceneInner.ini", &CExecuteCgViewInnerScene::LayoutKeyTable},
};
constexpr std::size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

std::string DiskName(const char* name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const LayoutFile& file = kFiles[data[0] % kFileCount];
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write(DiskName(file.name), data + 1, size - 1);

  std::vector<LayoutKey> keys = file.keys();
  // Besides the screen's own storing: every field a callback may ask for.
  for (LayoutKey& key : keys) {
    auto apply = key.apply;
    const int lines = static_cast<int>(key.fields.size());
    key.apply = [apply, lines, size](const CLayoutEntry& e) {
      if (e.GetReadCount() > lines) __builtin_trap();
      for (int l = -1; l <= lines; ++l) {
        if (e.Text(l, 0).size() + e.Text(l, 4).size() > size) __builtin_trap();
        if (e.LineNumber(l) < 0) __builtin_trap();
        static_cast<void>(e.Int(l, 1));
      }
      if (apply) apply(e);
    };
  }
  if (!VeskGameSDK4th::GameFrameWithScript::CLayoutReader::Read(file.name, keys)) __builtin_trap();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  for (std::size_t i = 0; i < kFileCount; ++i) {
    const std::string path = vesk_fuzz::SourceDir() + "/demo/" + DiskName(kFiles[i].name);
    vesk_fuzz::Bytes text = vesk_test::ReadBytes(path);
    text.insert(text.begin(), static_cast<std::uint8_t>(i));
    seeds.push_back(text);
  }
  seeds.push_back(vesk_fuzz::ToBytes(std::string(1, '\0') +
                                     "#msgbox_exit x\n a.bmp\n1,,2\n##\n#msgbox_moresave\n\n// c\n#MSGBOX_EXIT\n"
                                     "b.bmp 9 9\n12ab -3\n##\n##\n#msgbox_gototitle"));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(layout_file, Run, Seeds)
