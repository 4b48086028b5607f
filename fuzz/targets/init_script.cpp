// The start-up settings: the input is "cfg\init.ini" of the game folder,
// read by CInitializerScript; every key is then looked up as text and number.
#include "base/initializer_script.h"
#include "fuzz_target.h"
#include "writers/read_file.h"

namespace {

using VeskGameSDK4th::Base::CInitializerScript;

void Run(const std::uint8_t* data, std::size_t size) {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("cfg/init.ini", data, size);
  CInitializerScript script;
  // Unsigned: the values are any the file holds, and their sum may wrap.
  volatile unsigned sink = 0;
  for (const auto& [key, value] : script.GetEntries()) {
    sink = sink + static_cast<unsigned>(script.GetIntValue(key));
    if (script.GetValue(key).size() > size) __builtin_trap();
  }
  sink = sink + static_cast<unsigned>(script.GetIntValue("FPS"));
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  for (const std::string& path : vesk_fuzz::ListFiles(vesk_fuzz::SourceDir() + "/demo/cfg"))
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ini") == 0) seeds.push_back(vesk_test::ReadBytes(path));
  seeds.push_back(vesk_fuzz::ToBytes(
      "AppName Demo\r\nWindowTitle My Game\nFPS 60fps\nDebugMode,-1\n\tWindowWidth 800\nKey=Value\n"
      "WindowHeight 600 // comment\n// all comment\nFPS 30\n"));
  // As editors that save UTF-8 write it, with values that are no numbers.
  seeds.push_back(vesk_fuzz::ToBytes("\xEF\xBB\xBFUserDataDirectory\tX\nMsgMaxCharNum\teighty\nMsgWaitMarkSpeed\t.5\n"
                                     "MsgWaitMarkSpeed\tslow\nFPS\t-\n"));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(init_script, Run, Seeds)
