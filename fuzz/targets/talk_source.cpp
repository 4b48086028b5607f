// The text form of talk scripts: the input is compiled as talkc compiles it;
// what compiles must load, and its dump must compile back to the same bytes.
#include "fuzz_target.h"
#include "talk/script_command_control.h"
#include "talk/talk_script_compiler.h"
#include "talk/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;

void Run(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  std::vector<TALK_COMMAND> commands;
  std::string error;
  std::vector<std::string> warnings;
  if (!CompileTalkScript(source, &commands, &error, &warnings)) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();  // every refusal names its line
    return;
  }
  const std::vector<std::uint8_t> bytes = WriteTalkScript(commands);
  CScriptCommandControl control;
  if (!control.LoadFromMemory(bytes.data(), bytes.size(), "a.scr")) __builtin_trap();
  std::vector<TALK_COMMAND> again;
  if (!CompileTalkScript(DumpTalkScript(control.GetCommands()), &again, &error)) __builtin_trap();
  if (WriteTalkScript(again) != bytes) __builtin_trap();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  return {
      vesk_fuzz::ToBytes("\xEF\xBB\xBF// a scene\n*top\nShowMsg speaker=\"名前\" text=\"一行目\\n二行目\" voice=\"a001\" "
                         "voiceVolume=100\nWait time=1000 untilInput=1 // wait\n"
                         "PlayBGM channel=0 file=\"bgm\\\\b01.ogg\" volume=80 next=*top\n"),
      vesk_fuzz::ToBytes("Comment id=1 next=end\n*replay\nIsPlayView branch=*replay b1=end\n1 i0=3 s31=\"\\x81\\x40\"\n"),
      vesk_fuzz::ToBytes("LoadBg file=\"bg01\" i5=0x10 label=\"l\" spareA=-1\n23 id=7 next=7\nWait next=2\n"),
      vesk_fuzz::ToBytes("ChangeSpriteInfo layer=3 setScale=1 scaleX=1500\nPlayBGM chanel=1\n"),
  };
}

}  // namespace

VESK_FUZZ_TARGET(talk_source, Run, Seeds)
