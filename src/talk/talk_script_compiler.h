// The readable text form of compiled talk scripts: one command per line,
// its arguments by name (the command table's) in any order,
//   *label
//   ShowMsg speaker="name" text="line\n" voiceVolume=100 next=*label
// or by the record's field (i0=, s0=, b0=). Compiled into command records
// (then WriteTalkScript), and printed back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "talk/script_command_control.h"

namespace VeskGameSDK4th::GameLibrary {

// False with "line N: ..." in *error on a fault. Fields written by position
// that the command does not read are kept, with "line N: ..." in *warnings.
bool CompileTalkScript(const std::string& source, std::vector<TALK_COMMAND>* commands, std::string* error,
                       std::vector<std::string>* warnings = nullptr);

// Every command with its id and next id, so compiling the text gives the same records.
std::string DumpTalkScript(const std::vector<std::unique_ptr<TALK_COMMAND>>& commands);

// One line per command: code, name, and its arguments as they are written.
std::string DescribeTalkCommands();

}  // namespace VeskGameSDK4th::GameLibrary
