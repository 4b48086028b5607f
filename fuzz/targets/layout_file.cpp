// The frame's layout files under "cfg", every one of the screens' list:
// CLayoutReader over each screen's key table, as the screen reads it. Input:
// one byte picking the file, then its text.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "scriptframe/layout_files.h"
#include "scriptframe/layout_reader.h"
#include "writers/read_file.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CLayoutEntry;
using VeskGameSDK4th::GameFrameWithScript::LayoutFile;
using VeskGameSDK4th::GameFrameWithScript::LayoutFiles;
using VeskGameSDK4th::GameFrameWithScript::LayoutKey;

std::string DiskName(const char* name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const std::vector<LayoutFile>& files = LayoutFiles();
  const LayoutFile& file = files[data[0] % files.size()];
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
  const std::vector<LayoutFile>& files = LayoutFiles();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = vesk_fuzz::SourceDir() + "/demo/" + DiskName(files[i].name);
    vesk_fuzz::Bytes text = vesk_test::ReadBytes(path);
    text.insert(text.begin(), static_cast<std::uint8_t>(i));
    seeds.push_back(text);
  }
  seeds.push_back(vesk_fuzz::ToBytes(std::string(1, '\0') +
                                     "#msgbox_exit x\n a.bmp\n1,,2\n##\n#msgbox_moresave\n\n// c\n#MSGBOX_EXIT\n"
                                     "b.bmp 9 9\n12ab -3\n##\n##\n#msgbox_gototitle"));
  // An editor's byte-order mark before the first key; an empty file.
  seeds.push_back(vesk_fuzz::ToBytes(std::string(1, '\0') + "\xEF\xBB\xBF#msgbox_exit\na.bmp\n##\n"));
  seeds.push_back(vesk_fuzz::Bytes{1});
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(layout_file, Run, Seeds)
