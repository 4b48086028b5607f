/*
 * Keeps one chain of script places per thread: each constructor remembers the place that was
 * current and puts itself in front, and the destructor puts the remembered one back. Places must
 * therefore end in the reverse order of their making, on the thread that made them. The static
 * readers and TalkMakerTrace see the innermost place alone.
 */
#include "talk/script_place.h"

#include "base/debug_trace.h"
#include "talk/commands/talk_command_table.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

thread_local const CScriptPlace* t_Place = nullptr;

std::string WhereOf(const std::string& script, std::size_t index, int code) {
  const TalkCommandInfo* info = FindTalkCommand(code);
  return script + ", command " + std::to_string(index + 1) + " (" +
         (info != nullptr ? std::string(info->name) : "code " + std::to_string(code)) + ")";
}

}  // namespace

// Members are initialised in the order the class declares them, so m_Where is filled before
// m_Requester receives it; keep that order.
CScriptPlace::CScriptPlace(const std::string& script, std::size_t index, int code)
    : m_Where(WhereOf(script, index, code)), m_Outer(t_Place), m_Requester(m_Where) {
  const TalkCommandInfo* info = FindTalkCommand(code);
  m_Text = " (" + script + ", command " + std::to_string(index + 1) + ": " +
           (info != nullptr ? std::string(info->name) : "code " + std::to_string(code)) + ")";
  t_Place = this;
}

CScriptPlace::~CScriptPlace() { t_Place = m_Outer; }

std::string CScriptPlace::Suffix() { return t_Place != nullptr ? t_Place->m_Text : std::string(); }

std::string CScriptPlace::Where() { return t_Place != nullptr ? t_Place->m_Where : std::string(); }

void TalkMakerTrace(const std::string& text) {
  const std::string where = CScriptPlace::Where();
  if (where.empty()) {
    MakerTrace("vesk: %s", text.c_str());
  } else {
    MakerTrace("vesk: %s: %s", where.c_str(), text.c_str());
  }
}

}  // namespace VeskGameSDK4th::GameLibrary
