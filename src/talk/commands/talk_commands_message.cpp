// Commands that show messages, wait, and show or hide the message window.
#include <algorithm>
#include <cstdint>

#include "base/clamp.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/commands/talk_translator.h"
#include "talk/config_data.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {


// ShowMsg and PushMessageLog take the same arguments.
template <class Args>
MSG_INFO MakeMessage(const Args& args, const std::string& voice, const CConfigData* config) {
  MSG_INFO message;
  message.m_Name = args.speaker();
  message.m_Text = args.text();
  message.m_Voice = voice;
  message.m_VoiceVolume = args.voiceVolume();
  message.m_VoicePan = args.voicePan();
  message.m_VoiceType = config != nullptr ? config->GetVoiceType(voice) : 0;
  return message;
}

}  // namespace

void CTransComment::Run(Args) {}

void CTransWait::Run(Args args) {
  // Two frames more than the time, so that even 0 ms lets a frame pass.
  const std::int64_t frames = std::int64_t{TalkFrames(m_owner->GetConfigData(), args.time())} + 2;
  m_owner->SetWait(args.absolute() != 0, Base::ClampToInt(frames),
                   args.untilInput() != 0, args.cutByDecide() != 0, args.cutByCancel() != 0);
}

void CTransShowMsgWindow::Run(Args) { m_owner->ShowMsgWindow(); }

void CTransHideMsgWindow::Run(Args) {
  m_owner->CloseMessageLog();
  CTalkMessageManager& messages = *m_owner->GetMessageManager();
  if (m_owner->IsSkip() || TalkConfig(*m_owner, kConfigEffects) == 0)
    messages.HideWindowNow();
  else
    messages.HideWindowWithMotion();
}

void CTransShowMsg::Run(Args args) {
  // The resolved name goes back into the record, so that the next run of
  // this line starts from it.
  const std::string voice = ResolveMessageVoice(args.voice());
  if (!voice.empty()) args.voice() = voice;
  const MSG_INFO message = MakeMessage(args, voice, m_owner->GetConfigData());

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
}

void CTransShowBalloon::Run(Args) {}

void CTransHideBalloon::Run(Args) {}

void CTransHideAllBalloon::Run(Args) {}

void CTransPushMessageLog::Run(Args args) {
  const std::string& given = args.voice();
  const MSG_INFO message = MakeMessage(args, given == "voice\\.ogg" ? std::string() : given, m_owner->GetConfigData());
  CTalkMessageManager& messages = *m_owner->GetMessageManager();
  messages.GetLogTask()->PushLog(message);
  messages.GetDataRef().PushLog(message);
}

}  // namespace VeskGameSDK4th::GameLibrary
