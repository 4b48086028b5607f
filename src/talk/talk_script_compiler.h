// The readable text form of compiled talk scripts: one command per line,
//   *label
//   ShowMsg s0="name" s1="line\n" i0=100 next=*label
// Compiled into command records (then WriteTalkScript), and printed back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "talk/script_command_control.h"

namespace VeskGameSDK4th::GameLibrary {

// False with "line N: ..." in *error on a fault.
bool CompileTalkScript(const std::string& source, std::vector<TALK_COMMAND>* commands, std::string* error);

// Every command with its id and next id, so compiling the text gives the same records.
std::string DumpTalkScript(const std::vector<std::unique_ptr<TALK_COMMAND>>& commands);

}  // namespace VeskGameSDK4th::GameLibrary
