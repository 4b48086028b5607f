#include "talk/script_place.h"

#include "talk/commands/talk_command_table.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {
thread_local const CScriptPlace* t_Place = nullptr;
}  // namespace

CScriptPlace::CScriptPlace(const std::string& script, std::size_t index, int code) : m_Outer(t_Place) {
  const TalkCommandInfo* info = FindTalkCommand(code);
  m_Text = " (" + script + ", command " + std::to_string(index + 1) + ": " +
           (info != nullptr ? std::string(info->name) : "code " + std::to_string(code)) + ")";
  t_Place = this;
}

CScriptPlace::~CScriptPlace() { t_Place = m_Outer; }

std::string CScriptPlace::Suffix() { return t_Place != nullptr ? t_Place->m_Text : std::string(); }

}  // namespace VeskGameSDK4th::GameLibrary
