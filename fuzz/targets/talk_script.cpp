// Compiled talk scripts: the input is "scr/a.scr" of the game folder, loaded
// by CScriptCommandControl and run to the end with a factory whose commands
// all finish at once (the step bound ends endless chains).
#include "fuzz_target.h"
#include "talk/script_command_control.h"
#include "talk/talk_script_compiler.h"
#include "talk/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;

class GoOn : public IScriptTranslatorFactory, public IScriptTranslator {
 public:
  IScriptTranslator* Create(int code) override { return code % 3 == 0 ? nullptr : this; }
  void Destroy(IScriptTranslator*) override {}
  int Execute(TALK_COMMAND& c) override { return c.code % 5 == 1 ? 1 : 2; }
};

void Run(const std::uint8_t* data, std::size_t size) {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("scr/a.scr", data, size);
  GoOn factory;
  CScriptCommandControl control(&factory);
  if (!control.Load("scr\\a.scr")) {
    if (control.GetCount() != 0) __builtin_trap();  // a failed load leaves nothing
    return;
  }
  if (control.GetCount() > size / CScriptCommandControl::kMinRecordSize) __builtin_trap();
  std::int32_t last = 0;
  for (std::size_t i = 0; i <= control.GetCount() + 1 && control.Execute(&last); ++i) {
  }
  (void)DumpTalkScript(control.GetCommands());
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  const char* sources[] = {
      ("*top\nShowMsg s0=\"名前\" s1=\"一行目\\n二行目\" s2=\"a001\" i0=100\nWait i0=1000 i2=1\n"
      "PlayBGM i0=0 s0=\"bgm\\\\b01.ogg\" i1=80 next=*top\n"),
      "Comment id=1 next=end\n",
      "LoadBg s0=\"bg01\" b0=1\nLoadBg id=0x7FFFFFFF\nWait id=3\nWait label=\"dup\" next=2\n",
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  for (const char* source : sources) {
    std::vector<TALK_COMMAND> commands;
    std::string error;
    if (!CompileTalkScript(source, &commands, &error)) __builtin_trap();
    // A branch to an id no command has, which the compiler refuses to write.
    if (commands.size() > 1) commands[1].branchIds[1] = 77;
    seeds.push_back(WriteTalkScript(commands));
  }
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(talk_script, Run, Seeds)
