// talkc [--force] SOURCE OUTPUT
//                        compiles the text form of a talk script
// talkc --dump SCRIPT    prints a compiled talk script in the text form
// talkc --commands       lists the commands and their arguments
#include <cstdio>
#include <cstring>
#include <filesystem>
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

constexpr const char* kUsage =
    "usage: talkc [--force] SOURCE OUTPUT\n"
    "                              compile a talk script's text (an existing OUTPUT\n"
    "                              that is not a compiled script only with --force)\n"
    "       talkc --dump SCRIPT    print a compiled talk script as text\n"
    "       talkc --commands       list the commands (also --help)\n";

// Bad arguments give status 2 and the text on stderr, so a caller can tell them from the status 1
// of a file that cannot be read, compiled or written.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Help that was asked for is a success: it goes to stdout with status 0, and serves both --help
// and --commands.
int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\nOne command a line, its arguments by name in any order:\n"
      "  PlayBGM channel=0 file=\"bgm\\\\demo.ogg\" volume=80\n"
      "A line *name labels the command after it. Every command also takes id=N,\n"
      "next=*label (or a command id, or end), label=\"...\", spareA=N and spareB=N;\n"
      "i0..i31=N, s0..s31=\"...\" and b0..b15=*label write the record's fields by\n"
      "position. // starts a comment. Strings are UTF-8, stored as Shift-JIS.\n"
      "\nCommands (code, name, arguments):\n",
      stdout);
  std::fputs(DescribeTalkCommands().c_str(), stdout);
  return 0;
}

// True when the file at path starts as a compiled talk script does.
bool IsCompiledScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[CScriptCommandControl::kMagicSize] = {};
  in.read(head, sizeof head);
  // A file shorter than the magic makes the read fail, so the stream tests false and the
  // zero-filled rest of head is never compared. A file that cannot be opened ends the same way.
  return in && std::memcmp(head, CScriptCommandControl::kMagic, sizeof head) == 0;
}

// A source given twice, or an output that holds something else (a text
// source, a picture), would be lost under the compiled bytes.
bool OutputIsSafe(const std::string& source, const std::string& output, bool force) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // This compares the files themselves and not their spelling, so "a.txt" and "./a.txt" match, as
  // does a link. It stands before the force test, so --force cannot write over the source.
  if (fs::equivalent(source, output, ec)) {
    std::fprintf(stderr, "talkc: %s is the source %s; give another output file\n", output.c_str(), source.c_str());
    return false;
  }
  // An output that does not exist yet may leave an error in ec; that is the ordinary case and not
  // a failure.
  ec.clear();
  if (force || !fs::exists(output, ec)) return true;
  if (!fs::is_regular_file(output, ec)) {
    std::fprintf(stderr, "talkc: %s is not a file\n", output.c_str());
    return false;
  }
  // An empty file has nothing to lose. When the size cannot be read, file_size returns the largest
  // value, not 0, and the magic decides.
  if (fs::file_size(output, ec) == 0 || IsCompiledScript(output)) return true;
  std::fprintf(stderr, "talkc: %s exists and is not a compiled talk script (use --force to replace it)\n",
               output.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "--commands")) return Help();
  bool force = false;
  // Dropping the option moves SOURCE and OUTPUT to argv[1] and argv[2], so everything below reads
  // the same places with or without it.
  if (argc == 4 && std::strcmp(argv[1], "--force") == 0) {
    force = true;
    --argc;
    ++argv;
  }
  if (argc != 3) return Usage();
  const std::string first = argv[1];
  std::string input;
  // With --force before it, --dump skips this branch and ends at the usage text through the test
  // for a leading '-'.
  if (first == "--dump" && !force) {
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
  if (!first.empty() && first[0] == '-') return Usage();
  if (!ReadFile(argv[1], &input)) {
    std::fprintf(stderr, "talkc: cannot read %s\n", argv[1]);
    return 1;
  }
  // The magic is built with its explicit length, so a zero byte would not cut it short. An input
  // shorter than the magic compares unequal and goes on to the compiler.
  if (input.compare(0, CScriptCommandControl::kMagicSize,
                    std::string(CScriptCommandControl::kMagic, CScriptCommandControl::kMagicSize)) == 0) {
    std::fprintf(stderr, "talkc: %s is a compiled talk script, not a source; talkc --dump %s prints its text\n",
                 argv[1], argv[1]);
    return 1;
  }
  std::vector<TALK_COMMAND> commands;
  std::string error;
  std::vector<std::string> warnings;
  // Warnings are printed before the result is looked at, so a failed compile shows them too.
  const bool compiled = CompileTalkScript(input, &commands, &error, &warnings);
  // "line N: ..." -> "FILE:N: ..."
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "%s:%s\n", argv[1], (warning.substr(5, warning.find(':') - 5) + ": warning" +
                                              warning.substr(warning.find(':'))).c_str());
  if (!compiled) {
    std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str() + 5);
    return 1;
  }
  // Checked only after a successful compile and before the stream is opened, because opening with
  // trunc already empties the file. A script with errors therefore leaves the old output as it
  // was.
  if (!OutputIsSafe(argv[1], argv[2], force)) return 1;
  const std::vector<std::uint8_t> bytes = WriteTalkScript(commands);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write that fails only then still shows in the test of
  // out below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "talkc: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
