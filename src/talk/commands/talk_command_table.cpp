#include "talk/commands/talk_command_table.h"

#include <strings.h>

#include "talk/script_command_control.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

constexpr bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Names the text form gives every command, and the start of the names of
// fields written by position.
constexpr bool IsReservedName(const char* name) {
  for (const char* word : {"id", "next", "label", "spareA", "spareB"})
    if (SameText(word, name)) return true;
  if ((name[0] == 'i' || name[0] == 's' || name[0] == 'b') && name[1] >= '0' && name[1] <= '9') return true;
  return false;
}

constexpr int FieldCount(TalkArgType type) {
  return type == TalkArgType::kInt   ? TALK_COMMAND::kIntCount
         : type == TalkArgType::kStr ? TALK_COMMAND::kStringCount
                                     : TALK_COMMAND::kBranchCount;
}

// Every code once and below the 200 slots; every argument in a field of
// the record, no field or name twice in a command, no name the text form
// keeps for itself.
constexpr bool TableIsSound() {
  for (std::size_t i = 0; i < std::size(kTalkCommandTable); ++i) {
    const TalkCommandInfo& command = kTalkCommandTable[i];
    if (command.code < 0 || command.code >= 200) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (kTalkCommandTable[j].code == command.code) return false;
    for (std::size_t a = 0; a < command.args.size(); ++a) {
      const TalkArgInfo& arg = command.args[a];
      if (arg.index < 0 || arg.index >= FieldCount(arg.type) || IsReservedName(arg.name)) return false;
      for (std::size_t b = 0; b < a; ++b) {
        const TalkArgInfo& other = command.args[b];
        if (SameText(other.name, arg.name) || (other.type == arg.type && other.index == arg.index)) return false;
      }
    }
  }
  return true;
}
static_assert(TableIsSound(), "a talk command's code, argument field or argument name is wrong or given twice");

}  // namespace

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

const TalkArgInfo* FindTalkArg(const TalkCommandInfo& command, std::string_view name) {
  for (const TalkArgInfo& arg : command.args)
    if (name == arg.name) return &arg;
  return nullptr;
}

const TalkArgInfo* FindTalkArg(const TalkCommandInfo& command, TalkArgType type, int index) {
  for (const TalkArgInfo& arg : command.args)
    if (arg.type == type && arg.index == index) return &arg;
  return nullptr;
}

bool TalkArgRange(const TalkCommandInfo& command, const TalkArgInfo& arg, int* low, int* high) {
  if (arg.type != TalkArgType::kInt) return false;
  const std::string_view name = arg.name;
  if (name == "volume" || name == "voiceVolume") {
    *low = 0, *high = 100;
    return true;
  }
  if (name == "pan" || name == "voicePan") {
    *low = -100, *high = 100;
    return true;
  }
  if (name == "channel") {
    // The talk engine's 30 channels a group; a voice command's channel n
    // is channel n + 1 of its group.
    const std::string_view command_name = command.name;
    const bool voice = command_name == "PlayVoice" || command_name == "StopVoice" ||
                       command_name == "SetVoiceVolume" || command_name == "SetVoicePan";
    *low = 0, *high = voice ? 28 : 29;
    return true;
  }
  return false;
}

}  // namespace VeskGameSDK4th::GameLibrary
