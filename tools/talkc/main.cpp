// talkc SOURCE OUTPUT    compiles the text form of a talk script
// talkc --dump SCRIPT    prints a compiled talk script in the text form
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "talk/script_command_control.h"
#include "talk/talk_script_compiler.h"
#include "writers/read_file.h"
#include "writers/talk_script_writer.h"

using namespace VeskGameSDK4th::GameLibrary;
using vesk_test::ReadFile;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: talkc SOURCE OUTPUT\n       talkc --dump SCRIPT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string first = argv[1];
  std::string input;
  if (first == "--dump") {
    if (!ReadFile(argv[2], &input)) {
      std::fprintf(stderr, "talkc: cannot read %s\n", argv[2]);
      return 1;
    }
    CScriptCommandControl control;
    if (!control.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), argv[2])) {
      std::fprintf(stderr, "talkc: %s is not a valid talk script\n", argv[2]);
      return 1;
    }
    std::fputs(DumpTalkScript(control.GetCommands()).c_str(), stdout);
    return 0;
  }
  if (!ReadFile(argv[1], &input)) {
    std::fprintf(stderr, "talkc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<TALK_COMMAND> commands;
  std::string error;
  if (!CompileTalkScript(input, &commands, &error)) {
    std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str() + 4);  // "line N: ..." -> "FILE: N: ..."
    return 1;
  }
  const std::vector<std::uint8_t> bytes = WriteTalkScript(commands);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "talkc: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
