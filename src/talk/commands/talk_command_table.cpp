#include "talk/commands/talk_command_table.h"

#include <strings.h>

namespace VeskGameSDK4th::GameLibrary {

const TalkCommandInfo* FindTalkCommand(int code) {
  for (const auto& info : kTalkCommandTable)
    if (info.code == code) return &info;
  return nullptr;
}

const TalkCommandInfo* FindTalkCommand(const std::string& name) {
  for (const auto& info : kTalkCommandTable)
    if (strcasecmp(info.name, name.c_str()) == 0) return &info;
  return nullptr;
}

}  // namespace VeskGameSDK4th::GameLibrary
