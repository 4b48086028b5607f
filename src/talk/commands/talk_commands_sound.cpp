// Commands that play, stop and adjust music, effects and voices.
#include <cstdint>

#include "talk/commands/talk_commands_common.h"
#include "talk/commands/talk_translator.h"
#include "talk/config_data.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using VeskGameSDK4th::Base::kSoundGroupEffect;
using VeskGameSDK4th::Base::kSoundGroupMusic;
using VeskGameSDK4th::Base::kSoundGroupSubVoice;
using VeskGameSDK4th::Base::kSoundGroupVoice;

// n + 1 without overflow: a script's voice channel 0 is channel 1 of its
// group, and the voice fade-outs are one millisecond longer than given.
int PlusOne(std::int32_t n) { return static_cast<int>(static_cast<std::uint32_t>(n) + 1u); }

// Any non-zero second, even a negative one, picks the sub-voice group. The voice commands here all
// choose their group through this test, so a stop or a fade reaches the group its PlayVoice used.
int VoiceGroup(std::int32_t second) {
  return second != 0 ? kSoundGroupSubVoice : kSoundGroupVoice;
}

// 0 or less loops endlessly.
int RepeatCount(std::int32_t count) { return count <= 0 ? 0 : count; }

// PlayBGM and PlaySE.
template <class Args>
void PlayOnChannel(CTalkManager& m, int group, const Args& args, int repeat) {
  // Args is a template parameter because PlayBGM and PlaySE have separate argument classes that
  // share only the accessor names used here. A command passed in needs channel, file, volume, pan
  // and fadeIn.
  const int channel = args.channel();
  m.LoadSound(group, channel, args.file());
  // Volume and pan are set between loading and playing, so the sound starts with the values of
  // this command and not with those left on the channel.
  m.SetSoundVolume(channel, group, args.volume());
  m.GetSoundManager()->SetPan(args.pan(), group, channel);
  m.PlaySound(channel, repeat, args.fadeIn(), 0.0, group);
}

}  // namespace

void CTransPlayBGM::Run(Args args) {
  PlayOnChannel(*m_owner, kSoundGroupMusic, args, 0);
  // The sound room compares names exactly, so the file name must be spelled here as in its list.
  // Without a config the music still plays and nothing is recorded.
  if (CConfigData* config = m_owner->GetConfigData()) config->SetSoundViewPlayed(args.file());
}

void CTransStopBGM::Run(Args args) { m_owner->GetSoundManager()->Stop(kSoundGroupMusic, args.channel(), args.fadeOut()); }

void CTransStopAllBGM::Run(Args args) { m_owner->StopSoundGroup(kSoundGroupMusic, args.fadeOut()); }

void CTransSetBGMVolume::Run(Args args) {
  // FadeVolume takes the channel before the group, while Stop takes the group first. Both are
  // plain integers, so swapped arguments would still compile.
  m_owner->GetSoundManager()->FadeVolume(args.channel(), kSoundGroupMusic, args.volume(), args.time());
}

void CTransSetBGMPan::Run(Args args) { m_owner->SetSoundPan(args.pan(), kSoundGroupMusic, args.channel(), args.time()); }

// A script's repeat of -1 or 0 becomes 0, which loops, and 3 stays 3.
void CTransPlaySE::Run(Args args) { PlayOnChannel(*m_owner, kSoundGroupEffect, args, RepeatCount(args.repeat())); }

void CTransStopSE::Run(Args args) { m_owner->GetSoundManager()->Stop(kSoundGroupEffect, args.channel(), args.fadeOut()); }

void CTransStopAllSE::Run(Args args) { m_owner->StopSoundGroup(kSoundGroupEffect, args.fadeOut()); }

void CTransSetSEVolume::Run(Args args) {
  m_owner->GetSoundManager()->FadeVolume(args.channel(), kSoundGroupEffect, args.volume(), args.time());
}

void CTransSetSEPan::Run(Args args) { m_owner->SetSoundPan(args.pan(), kSoundGroupEffect, args.channel(), args.time()); }

void CTransStopAllSound::Run(Args args) {
  for (int group = 0; group < CTalkSoundManager::kGroupCount; ++group)
    m_owner->StopSoundGroup(group, args.fadeOut());
  // The multi-voice sequence is stopped through its own call, in addition to the groups.
  m_owner->StopMultiVoice();
}

void CTransPlayVoice::Run(Args args) {
  const int group = VoiceGroup(args.second());
  // Script channel 0 plays on channel 1. StopVoice, SetVoiceVolume and SetVoicePan add the same
  // one, so they reach the same channel.
  const int channel = PlusOne(args.channel());
  m_owner->StopMultiVoice();
  // The name is used as written; only a file that does not load is looked
  // for in the voice sub-folders, and a hit stays in the record.
  if (!m_owner->LoadSound(group, channel, args.file())) {
    std::string found;
    // Args refers to the command record itself and file() returns a reference, so this assignment
    // changes the script's record. The next run of the same command tries the found name first.
    if (FindVoiceInSubFolders(args.file(), &found)) args.file() = found;
    m_owner->LoadSound(group, channel, args.file());
  }
  m_owner->SetSoundVolume(channel, group, args.volume());
  m_owner->GetSoundManager()->SetPan(args.pan(), group, channel);
  m_owner->PlaySound(channel, RepeatCount(args.repeat()), args.fadeIn(), 0.0, group);
}

void CTransStopVoice::Run(Args args) {
  m_owner->StopMultiVoice();
  // For example, channel 2 with second 1 stops channel 3 of the sub-voice group.
  m_owner->GetSoundManager()->Stop(VoiceGroup(args.second()), PlusOne(args.channel()), args.fadeOut());
}

void CTransStopAllVoice::Run(Args args) {
  m_owner->StopMultiVoice();
  // Even a fade-out of 0 fades over a millisecond.
  m_owner->StopSoundGroup(kSoundGroupVoice, PlusOne(args.fadeOut()));
  m_owner->StopSoundGroup(kSoundGroupSubVoice, PlusOne(args.fadeOut()));
}

void CTransSetVoiceVolume::Run(Args args) {
  m_owner->GetSoundManager()->FadeVolume(PlusOne(args.channel()), VoiceGroup(args.second()), args.volume(),
                                         args.time());
}

void CTransSetVoicePan::Run(Args args) {
  m_owner->SetSoundPan(args.pan(), VoiceGroup(args.second()), PlusOne(args.channel()), args.time());
}

void CTransMultiPlayBGM::Run(Args) {}

void CTransMultiPlaySE::Run(Args) {}

void CTransMultiPlayVoice::Run(Args args) {
  std::vector<std::string> names = CTalkManager::ParseMultiVoiceList(args.list());
  m_owner->StopMultiVoice();
  // The names reach _StartMultiVoice through this list, as its arguments are only volume and pan,
  // so the list must be filled before that call. The old sequence is stopped before its list is
  // replaced.
  std::vector<std::string>& list = m_owner->GetMultiVoiceList();
  list = std::move(names);
  // The effect channel given takes the sequence's volume as well.
  m_owner->GetSoundManager()->SetVolume(args.channel(), kSoundGroupEffect, args.volume());
  m_owner->_StartMultiVoice(args.volume(), args.pan());
}

}  // namespace VeskGameSDK4th::GameLibrary
