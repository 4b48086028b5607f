// Commands that show messages, wait, and show or hide the message window.
#include <algorithm>
#include <cstdint>

#include "talk/config_data.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk/commands/talk_translator.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {


MSG_INFO MakeMessage(const TALK_COMMAND& command, const std::string& voice, const CConfigData* config) {
  MSG_INFO message;
  message.m_Name = command.strings[0];
  message.m_Text = command.strings[1];
  message.m_Voice = voice;
  message.m_VoiceVolume = command.ints[0];
  message.m_VoicePan = command.ints[1];
  message.m_VoiceType = config != nullptr ? config->GetVoiceType(voice) : 0;
  return message;
}

}  // namespace

int CTransComment::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  return 2;
}

int CTransWait::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  // Two frames more than the time, so that even 0 ms lets a frame pass.
  const std::int64_t frames = std::int64_t{TalkFrames(m_owner->GetConfigData(), command.ints[0])} + 2;
  m_owner->SetWait(command.ints[1] != 0, static_cast<int>(std::min<std::int64_t>(frames, INT32_MAX)),
                   command.ints[2] != 0, command.ints[3] != 0, command.ints[4] != 0);
  return 1;
}

int CTransShowMsgWindow::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->ShowMsgWindow();
  return 1;
}

int CTransHideMsgWindow::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->CloseMessageLog();
  CTalkMessageManager& messages = *m_owner->GetMessageManager();
  if (m_owner->IsSkip() || TalkConfig(*m_owner, kConfigEffects) == 0)
    messages.HideWindowNow();
  else
    messages.HideWindowWithMotion();
  return 1;
}

int CTransShowMsg::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  // The resolved name goes back into the record, so that the next run of
  // this line starts from it.
  const std::string voice = ResolveMessageVoice(command.strings[2]);
  if (!voice.empty()) command.strings[2] = voice;
  const MSG_INFO message = MakeMessage(command, voice, m_owner->GetConfigData());

  CTalkMessageManager& messages = *m_owner->GetMessageManager();
  messages.SetMessage(message);
  messages.GetLogTask()->PushLog(message);
  messages.GetDataRef().PushLog(message);
  messages.SetVoiceStarted(false);

  m_owner->SetAutoWait(message.m_Text);
  m_owner->_ShowMsgWindowForMessage();
  if (TalkConfig(*m_owner, kConfigTextSpeed) == 100 || m_owner->IsSkip()) {
    messages.ShowTextNow();
    m_owner->m_WindowShown = true;
  }
  return 1;
}

int CTransShowBalloon::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  return 1;
}

int CTransHideBalloon::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  return 2;
}

int CTransHideAllBalloon::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  return 2;
}

int CTransPushMessageLog::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  const std::string& given = command.strings[2];
  const MSG_INFO message = MakeMessage(command, given == "voice\\.ogg" ? std::string() : given, m_owner->GetConfigData());
  CTalkMessageManager& messages = *m_owner->GetMessageManager();
  messages.GetLogTask()->PushLog(message);
  messages.GetDataRef().PushLog(message);
  return 2;
}

}  // namespace VeskGameSDK4th::GameLibrary
