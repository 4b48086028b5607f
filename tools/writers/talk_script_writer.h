// Writes compiled talk scripts (the project's own scripts and test fixtures).
// The switches make broken files on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "talk/script_command_control.h"

namespace VeskGameSDK4th::GameLibrary {

struct TalkScriptWriteOptions {
  bool wrongMagic = false;                    // the 19th byte is not zero
  std::optional<std::uint32_t> count;         // a count that differs from the list
  std::optional<std::size_t> truncateAt;      // cut the file at this byte
  // Written instead of the true length of string rawStringIndex of command
  // rawStringCommand (index -1 = the label).
  std::optional<std::int32_t> rawStringLength;
  std::size_t rawStringCommand = 0;
  int rawStringIndex = 0;
};

std::vector<std::uint8_t> WriteTalkScript(const std::vector<TALK_COMMAND>& commands,
                                          const TalkScriptWriteOptions& options = {});

}  // namespace VeskGameSDK4th::GameLibrary
