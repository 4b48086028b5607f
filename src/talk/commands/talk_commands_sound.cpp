// Commands that play, stop and adjust music, effects and voices.
#include <cstdint>

#include "talk/config_data.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"
#include "talk/commands/talk_translator.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using VeskGameSDK4th::Base::kSoundGroupEffect;
using VeskGameSDK4th::Base::kSoundGroupMusic;
using VeskGameSDK4th::Base::kSoundGroupSubVoice;
using VeskGameSDK4th::Base::kSoundGroupVoice;

// n + 1 without overflow: a script's voice channel 0 is channel 1 of its
// group, and the voice fade-outs are one millisecond longer than given.
int PlusOne(std::int32_t n) { return static_cast<int>(static_cast<std::uint32_t>(n) + 1u); }

int VoiceGroup(std::int32_t second) {
  return second != 0 ? kSoundGroupSubVoice : kSoundGroupVoice;
}

// 0 or less loops endlessly.
int RepeatCount(std::int32_t count) { return count <= 0 ? 0 : count; }

void PlayOnChannel(CTalkManager& m, int group, const TALK_COMMAND& c, int repeat) {
  const int channel = c.ints[0];
  m.LoadSound(group, channel, c.strings[0]);
  m.SetSoundVolume(channel, group, c.ints[1]);
  m.GetSoundManager()->SetPan(c.ints[2], group, channel);
  m.PlaySound(channel, repeat, c.ints[3], 0.0, group);
}

}  // namespace

int CTransPlayBGM::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  PlayOnChannel(*m_owner, kSoundGroupMusic, command, 0);
  if (CConfigData* config = m_owner->GetConfigData()) config->SetSoundViewPlayed(command.strings[0]);
  return 2;
}

int CTransStopBGM::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetSoundManager()->Stop(kSoundGroupMusic, command.ints[0], command.ints[1]);
  return 2;
}

int CTransStopAllBGM::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->StopSoundGroup(kSoundGroupMusic, command.ints[1]);
  return 2;
}

int CTransSetBGMVolume::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetSoundManager()->FadeVolume(command.ints[0], kSoundGroupMusic, command.ints[1], command.ints[2]);
  return 2;
}

int CTransSetBGMPan::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->SetSoundPan(command.ints[1], kSoundGroupMusic, command.ints[0], command.ints[2]);
  return 2;
}

int CTransPlaySE::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  PlayOnChannel(*m_owner, kSoundGroupEffect, command, RepeatCount(command.ints[4]));
  return 2;
}

int CTransStopSE::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetSoundManager()->Stop(kSoundGroupEffect, command.ints[0], command.ints[1]);
  return 2;
}

int CTransStopAllSE::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->StopSoundGroup(kSoundGroupEffect, command.ints[1]);
  return 2;
}

int CTransSetSEVolume::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetSoundManager()->FadeVolume(command.ints[0], kSoundGroupEffect, command.ints[1], command.ints[2]);
  return 2;
}

int CTransSetSEPan::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->SetSoundPan(command.ints[1], kSoundGroupEffect, command.ints[0], command.ints[2]);
  return 2;
}

int CTransStopAllSound::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  for (int group = 0; group < CTalkSoundManager::kGroupCount; ++group)
    m_owner->StopSoundGroup(group, command.ints[1]);
  m_owner->StopMultiVoice();
  return 2;
}

int CTransPlayVoice::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  const int group = VoiceGroup(command.ints[5]);
  const int channel = PlusOne(command.ints[0]);
  m_owner->StopMultiVoice();
  // The name is used as written; only a file that does not load is looked
  // for in the voice sub-folders, and a hit stays in the record.
  if (!m_owner->LoadSound(group, channel, command.strings[0])) {
    std::string found;
    if (FindVoiceInSubFolders(command.strings[0], &found)) command.strings[0] = found;
    m_owner->LoadSound(group, channel, command.strings[0]);
  }
  m_owner->SetSoundVolume(channel, group, command.ints[1]);
  m_owner->GetSoundManager()->SetPan(command.ints[2], group, channel);
  m_owner->PlaySound(channel, RepeatCount(command.ints[4]), command.ints[3], 0.0, group);
  return 2;
}

int CTransStopVoice::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->StopMultiVoice();
  m_owner->GetSoundManager()->Stop(VoiceGroup(command.ints[2]), PlusOne(command.ints[0]), command.ints[1]);
  return 2;
}

int CTransStopAllVoice::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->StopMultiVoice();
  // Even a fade-out of 0 fades over a millisecond.
  m_owner->StopSoundGroup(kSoundGroupVoice, PlusOne(command.ints[1]));
  m_owner->StopSoundGroup(kSoundGroupSubVoice, PlusOne(command.ints[1]));
  return 2;
}

int CTransSetVoiceVolume::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetSoundManager()->FadeVolume(PlusOne(command.ints[0]), VoiceGroup(command.ints[3]), command.ints[1],
                                         command.ints[2]);
  return 2;
}

int CTransSetVoicePan::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->SetSoundPan(command.ints[1], VoiceGroup(command.ints[3]), PlusOne(command.ints[0]), command.ints[2]);
  return 2;
}

int CTransMultiPlayBGM::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  return 2;
}

int CTransMultiPlaySE::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  return 2;
}

int CTransMultiPlayVoice::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  std::vector<std::string> names = CTalkManager::ParseMultiVoiceList(command.strings[0]);
  m_owner->StopMultiVoice();
  std::vector<std::string>& list = m_owner->GetMultiVoiceList();
  list = std::move(names);
  // The effect channel of int 0 takes the sequence's volume as well.
  m_owner->GetSoundManager()->SetVolume(command.ints[0], kSoundGroupEffect, command.ints[1]);
  m_owner->_StartMultiVoice(command.ints[1], command.ints[2]);
  return 2;
}

}  // namespace VeskGameSDK4th::GameLibrary
