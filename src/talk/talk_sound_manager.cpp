/*
 * Plays the sounds of a talk scene from a table of groups and channels, pairing each CSoundEx with
 * a record of its file, volume, pan and loop state for saving. Preload queues a file for a
 * low-priority worker thread, and Load collects the finished sound or builds it on the spot.
 * Recorded volumes are the script's; _Level scales them by the player's settings each time they
 * are applied. m_Lock guards the table, the queue and the records, and public methods call each
 * other while holding it, so it must be re-entrant.
 */
#include "talk/talk_sound_manager.h"

#include <algorithm>

#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "platform/win32/thread.h"
#include "sound/audio_file.h"
#include "talk/config_slots.h"

namespace VeskGameSDK4th::GameLibrary {

using VeskGameSDK4th::Base::CAppManager;
using VeskGameSDK4th::Base::CCriticalLock;
using VeskGameSDK4th::Base::CSoundEx;
using VeskGameSDK4th::Base::kSoundGroupEffect;
using VeskGameSDK4th::Base::kSoundGroupMusic;
using VeskGameSDK4th::Base::kSoundGroupSubVoice;
using VeskGameSDK4th::Base::kSoundGroupVoice;

namespace {

// Length of the fade when a second voice is cut or brought back.
constexpr int kVoiceCutMilliseconds = 300;
constexpr int kRestoreFadeIn = 500;
// Second-voice channels that the voice cut acts on.
constexpr int kCutFirstChannel = 1;
constexpr int kCutLastChannel = 11;

// Background voice types that a message voice of type 12..18 also silences,
// beside its own (type + 50).
bool IsCutBy(std::int64_t messageType, std::int64_t type) {
  static constexpr std::uint8_t kCut[7] = {
      0b00011,  // 12: 50, 51
      0b01101,  // 13: 50, 52, 53
      0b11010,  // 14: 51, 53, 54
      0b11001,  // 15: 50, 53, 54
      0b00101,  // 16: 50, 52
      0b00111,  // 17: 50, 51, 52
      0b11111,  // 18: 50..54
  };
  if (messageType < 12 || messageType > 18 || type < 50 || type > 54) return false;
  // The row is messageType - 12 and bit n stands for type 50 + n, so both values must pass the
  // range test first. Message type 14 has row 0b11010: for type 53 a shift by 3 leaves 0b11, so it
  // is cut; for type 52 a shift by 2 leaves 0b110, so it is not.
  return (kCut[messageType - 12] >> (type - 50)) & 1;
}

}  // namespace

CTalkSoundManager::CTalkSoundManager(CConfigData* config)
    : m_pConfig(config), m_CreatorThreadId(GetCurrentThreadId()) {
  // -1 is no possible target level and means that no cut fade is in force.
  std::fill(std::begin(m_CutLevel), std::end(m_CutLevel), -1);
  // Nothing is queued yet, so a wait for preloads must return at once. This and the cut levels are
  // set before the worker starts.
  m_IdleEvent.Set();
  Start(THREAD_PRIORITY_LOWEST);
  if (m_pConfig) {
    m_pConfig->AddNotifyUpdateConfig(this);
    // Applies the present settings at once, since the registration above only covers later
    // changes.
    OnUpdateConfig(*m_pConfig);
  }
}

// Leaves the configuration's list first, so no settings change arrives during the teardown. The
// worker is told to stop before the queue is cleared.
CTalkSoundManager::~CTalkSoundManager() {
  if (m_pConfig) m_pConfig->RemoveNotifyUpdateConfig(this);
  {
    // Under the lock, so the worker cannot reset the wake event after it.
    CCriticalLock lock(&m_Lock);
    RequestStop();
    m_WakeEvent.Set();
  }
  ClearAll();
  // Named in full because this class has a Stop of its own, which stops a channel.
  CThread::Stop();
}

// Turns group and channel into the flat index used by m_pSound and m_Data.m_Sound, or gives -1
// after a trace naming the caller. Callers must test for -1 before using it.
int CTalkSoundManager::_Index(const char* caller, int group, int channel) {
  if (group < 0 || group >= kGroupCount || channel < 0 || channel >= kChannelCount) {
    DebugTrace("%s sound group %d channel %d is out of range", caller, group, channel);
    return -1;
  }
  return group * kChannelCount + channel;
}

// A setting of 80 and a script volume of 50 give 80 * 50 / 100 = 40 for music and effects. A voice
// is scaled once more by its type's volume: at 50 that is 50 * 40 / 100 = 20. Without a
// configuration the level is 0.
int CTalkSoundManager::_Level(int index, int volume) const {
  if (!m_pConfig) return 0;
  const auto config = [this](int i) -> std::int64_t {
    // A setting the configuration does not hold counts as 0, which mutes the sound.
    return i >= 0 && static_cast<std::size_t>(i) < m_pConfig->m_Config.size() ? m_pConfig->m_Config[i] : 0;
  };
  // Saved settings and script volumes can be any integer: 64 bits keep the
  // products exact before the result is held to the sound's range.
  const std::int64_t v = volume;
  std::int64_t level = 0;
  switch (index / kChannelCount) {
    case kSoundGroupMusic:
      level = config(kConfigMusicVolume) * v / 100;
      break;
    case kSoundGroupEffect:
      level = config(kConfigEffectVolume) * v / 100;
      break;
    default: {
      // The voice type comes from the recorded file name, so the name must be stored before a
      // voice's level is worked out.
      const int type = m_pConfig->GetVoiceType(m_Data.m_Sound[index].m_FileName);
      const int group = index / kChannelCount == kSoundGroupVoice ? kConfigVoiceVolume : kConfigSubVoiceVolume;
      level = m_pConfig->GetVoiceTypeVolume(type) * (config(group) * v / 100) / 100;
      break;
    }
  }
  return Base::VolumeLevel(level);
}

// To be called when something other than a cut changes the volume; otherwise _CutFade could take
// the channel to be at its target already and do nothing. Groups other than the second voice have
// no cut level.
void CTalkSoundManager::_ForgetCut(int index) {
  if (index / kChannelCount == kSoundGroupSubVoice) m_CutLevel[index % kChannelCount] = -1;
}

// An entry without a sound is still waiting to be built; finished ones that nobody has collected
// do not count.
void CTalkSoundManager::_CheckIdle() {
  for (const PRELOAD& e : m_Preload)
    if (!e.sound) return;
  m_IdleEvent.Set();
}

// ---- loading ----

void CTalkSoundManager::Preload(int group, int channel, const std::string& fileName) {
  CCriticalLock lock(&m_Lock);
  if (_Index("CTalkSoundManager::Preload()", group, channel) < 0) return;
  // A request already in the queue, built or not, is not added again.
  for (const PRELOAD& e : m_Preload)
    if (e.fileName == fileName && e.group == group && e.channel == channel) return;
  PRELOAD& e = m_Preload.emplace_back();
  e.fileName = fileName;
  e.group = group;
  e.channel = channel;
  // Both events change under the lock together with the queue, so the worker cannot report idle
  // between the new entry and the reset.
  m_IdleEvent.Reset();
  m_WakeEvent.Set();
}

bool CTalkSoundManager::Load(int group, int channel, const std::string& fileName) {
  CCriticalLock lock(&m_Lock);
  m_LoadProblem.clear();
  const int index = _Index("CTalkSoundManager::Load()", group, channel);
  if (index < 0) return false;
  // The old sound goes first, even if the new file then fails to load. Load applies neither volume
  // nor pan to the new sound; callers set them afterwards.
  _ClearChannel(index);
  m_Data.m_Sound[index].m_FileName = fileName;
  for (auto it = m_Preload.begin(); it != m_Preload.end();) {
    if (it->fileName != fileName || it->group != group || it->channel != channel) {
      ++it;
      continue;
    }
    if (it->sound) {
      // The build's own result: a failed preload must fail here too, so a
      // caller that tries other folders goes on to the next one.
      const bool loaded = it->loaded;
      m_LoadProblem = it->problem;
      m_pSound[index] = std::move(it->sound);
      // The result and the problem text were copied above because erasing destroys the entry. it
      // is invalid from here on.
      m_Preload.erase(it);
      return loaded;
    }
    // The worker has not reached this request: it is dropped and the file is built below, so it is
    // not built twice.
    it = m_Preload.erase(it);
  }
  // The dropped request may have been the last one waiting, and the worker would not report that.
  _CheckIdle();
  auto sound = std::make_unique<CSoundEx>();
  const bool loaded = sound->Load(fileName);
  // Read directly after the load, before another one can replace the message.
  m_LoadProblem = Base::LastAudioProblem();
  m_pSound[index] = std::move(sound);
  return loaded;
}

// Builds at most one sound per pass and gives up the lock in between, so a long queue does not
// shut out other callers. With three requests, the first two passes find more work and leave the
// wake event set; the third sets the idle event and resets the wake event, and the worker sleeps.
void CTalkSoundManager::ThreadProc() {
  // Sounds built here bind to the window and timer of the creator's
  // application, like those built on the application thread.
  CAppManager::AttachThread(m_CreatorThreadId);
  while (IsRunning()) {
    {
      CCriticalLock lock(&m_Lock);
      bool left = false;
      if (!m_HoldBuilds) {
        bool built = false;
        for (PRELOAD& e : m_Preload) {
          // Already built and waiting for Load to collect it.
          if (e.sound) continue;
          if (built) {
            left = true;
            break;
          }
          // The hook runs on the worker thread with the lock held.
          if (m_BuildHook) m_BuildHook(e.fileName, m_BuildHookUser);
          e.sound = std::make_unique<CSoundEx>();
          e.loaded = e.sound->Load(e.fileName);
          e.problem = Base::LastAudioProblem();
          built = true;
        }
        if (!left) m_IdleEvent.Set();
      }
      // While builds are held, left stays false, so the worker sleeps with requests still queued
      // until HoldBuilds wakes it. The IsRunning test keeps a stop request's wake-up from being
      // wiped out.
      if (!left && IsRunning()) m_WakeEvent.Reset();
    }
    m_WakeEvent.Wait(INFINITE);
    Sleep(5);
  }
}

// Wakes a sleeping worker so that it sees the stop and leaves its loop.
void CTalkSoundManager::OnRequestStop() {
  CCriticalLock lock(&m_Lock);
  m_WakeEvent.Set();
}

// ---- volume and pan ----

bool CTalkSoundManager::SetVolume(int channel, int group, int volume) {
  // Mind the order: this method and FadeVolume take the channel before the group, while Load, Play
  // and Stop take the group first.
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::SetVolume()", group, channel);
  if (index < 0) return false;
  // Recorded even when the channel has no sound; the return value is false then.
  m_Data.m_Sound[index].m_Volume = volume;
  _ForgetCut(index);
  CSoundEx* sound = m_pSound[index].get();
  if (!sound) return false;
  // After FadeOutAll new volumes are only recorded, and the sound stays at 0 until
  // RestoreAllVolume.
  return sound->SetVolumeLevel(m_Stopping ? 0 : _Level(index, volume));
}

bool CTalkSoundManager::SetPan(int pan, int group, int channel) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::SetPan()", group, channel);
  if (index < 0) return false;
  m_Data.m_Sound[index].m_Pan = pan;
  CSoundEx* sound = m_pSound[index].get();
  if (!sound) return false;
  // Script pan is scaled by ten and held to the limits: 50 gives 500, 150 gives 1000. The 64-bit
  // product cannot overflow.
  return sound->SetPanLevel(static_cast<int>(std::clamp<std::int64_t>(std::int64_t{pan} * 10, -1000, 1000)));
}

// Expects the lock to be held and a valid index.
bool CTalkSoundManager::_FadeVolume(int index, int volume, int milliseconds) {
  m_Data.m_Sound[index].m_Volume = volume;
  CSoundEx* sound = m_pSound[index].get();
  if (!sound) return false;
  sound->FadeVolume(_Level(index, volume), milliseconds);
  return true;
}

bool CTalkSoundManager::FadeVolume(int channel, int group, int volume, int milliseconds) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::FadeVolume()", group, channel);
  if (index < 0) return false;
  _ForgetCut(index);
  return _FadeVolume(index, volume, milliseconds);
}

// The recorded volumes are left alone, so RestoreAllVolume can fade back to them.
void CTalkSoundManager::FadeOutAll(int milliseconds) {
  CCriticalLock lock(&m_Lock);
  for (int i = 0; i < kSoundCount; ++i) {
    _ForgetCut(i);
    if (m_pSound[i]) m_pSound[i]->FadeVolume(0, milliseconds);
  }
  m_Stopping = true;
}

void CTalkSoundManager::RestoreAllVolume(int milliseconds) {
  CCriticalLock lock(&m_Lock);
  for (int i = 0; i < kSoundCount; ++i) {
    _ForgetCut(i);
    if (m_pSound[i]) _FadeVolume(i, m_Data.m_Sound[i].m_Volume, milliseconds);
  }
  m_Stopping = false;
}

// Sends each recorded volume through SetVolume again, which works out the level from the new
// settings. Silenced channels are passed over, or the change would make them heard again.
void CTalkSoundManager::OnUpdateConfig(const CConfigData&) {
  CCriticalLock lock(&m_Lock);
  for (int i = 0; i < kSoundCount; ++i) {
    if (m_Data.m_Sound[i].m_Silenced) continue;
    SetVolume(i % kChannelCount, i / kChannelCount, m_Data.m_Sound[i].m_Volume);
  }
}

// Mutes at once but keeps the recorded volumes. Channels without a sound are marked as well.
void CTalkSoundManager::_SilenceGroup(int group) {
  CCriticalLock lock(&m_Lock);
  if (_Index("CTalkSoundManager::_SilenceGroup()", group, 0) < 0) return;
  for (int i = group * kChannelCount; i < (group + 1) * kChannelCount; ++i) {
    _ForgetCut(i);
    if (m_pSound[i]) m_pSound[i]->FadeVolume(0, 0);
    m_Data.m_Sound[i].m_Silenced = true;
  }
}

// ---- voice cut ----

void CTalkSoundManager::_CutFade(int channel, int level) {
  // The cut is asked for every frame while a voice speaks; starting the same
  // fade again would end the running one at once, and a channel being cut
  // would jump back up before every new fade down.
  if (m_CutLevel[channel] == level) return;
  // Holds the level the fade is heading for, not the one reached. The channel must have a sound,
  // which both callers check.
  m_CutLevel[channel] = level;
  m_pSound[kSoundGroupSubVoice * kChannelCount + channel]->FadeVolume(level, kVoiceCutMilliseconds);
}

// Fades down the second voices that clash with the speaking one: voice type 13 cuts type 63 and,
// by the table, 50, 52 and 53. The remaining channels are sent to their normal level, which brings
// back those cut for an earlier speaker. Channel 0 is outside the loop and never cut.
void CTalkSoundManager::CutVoice(int voiceType) {
  CCriticalLock lock(&m_Lock);
  for (int k = kCutFirstChannel; k <= kCutLastChannel; ++k) {
    const int index = kSoundGroupSubVoice * kChannelCount + k;
    if (!m_pSound[index]) continue;
    const std::int64_t type = m_pConfig ? m_pConfig->GetVoiceType(m_Data.m_Sound[index].m_FileName) : 0;
    const bool cut = type == std::int64_t{voiceType} + 50 || IsCutBy(voiceType, type);
    _CutFade(k, cut ? 0 : _Level(index, m_Data.m_Sound[index].m_Volume));
  }
}

void CTalkSoundManager::RestoreVoice() {
  CCriticalLock lock(&m_Lock);
  for (int k = kCutFirstChannel; k <= kCutLastChannel; ++k) {
    const int index = kSoundGroupSubVoice * kChannelCount + k;
    if (m_pSound[index]) _CutFade(k, _Level(index, m_Data.m_Sound[index].m_Volume));
  }
}

// ---- playing ----

bool CTalkSoundManager::Play(int group, int channel, int count, int fadeIn, double start) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::Play()", group, channel);
  if (index < 0) return false;
  // A count of 0 means endless play. The mark is saved, and restoring a game starts only channels
  // that carry it.
  m_Data.m_Sound[index].m_Loop = count == 0;
  CSoundEx* sound = m_pSound[index].get();
  if (!sound) return false;
  return fadeIn == 0 ? sound->PlayRepeat(count, start) : sound->FadeIn(count, fadeIn, start);
}

bool CTalkSoundManager::Stop(int group, int channel, int fadeOut) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::Stop()", group, channel);
  if (index < 0) return false;
  m_Data.m_Sound[index].m_Loop = false;
  CSoundEx* sound = m_pSound[index].get();
  if (!sound) return false;
  return fadeOut == 0 ? sound->Stop() : sound->FadeOut(fadeOut);
}

void CTalkSoundManager::PauseAll() {
  CCriticalLock lock(&m_Lock);
  for (auto& sound : m_pSound)
    if (sound && sound->IsPlay()) sound->Pause();
}

void CTalkSoundManager::ResumeAll() {
  CCriticalLock lock(&m_Lock);
  for (auto& sound : m_pSound)
    if (sound && sound->IsPause()) sound->Replay();
}

bool CTalkSoundManager::IsPlaying(int group, int channel) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::IsPlaying()", group, channel);
  return index >= 0 && m_pSound[index] && m_pSound[index]->IsPlay();
}

TalkSoundManagerData::SOUND_DATA CTalkSoundManager::GetSoundData(int group, int channel) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::GetSoundData()", group, channel);
  return index >= 0 ? m_Data.m_Sound[index] : TalkSoundManagerData::SOUND_DATA();
}

// The manager keeps ownership, and the lock is released on return. Loading or clearing the channel
// makes the pointer invalid.
CSoundEx* CTalkSoundManager::GetSound(int group, int channel) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::GetSound()", group, channel);
  return index >= 0 ? m_pSound[index].get() : nullptr;
}

// ---- clearing ----

void CTalkSoundManager::_ClearChannel(int index) {
  // Volume, pan and the silenced mark stay in the record.
  m_Data.m_Sound[index].m_Loop = false;
  m_Data.m_Sound[index].m_FileName.clear();
  _ForgetCut(index);
  if (m_pSound[index]) {
    m_pSound[index]->Release();
    m_pSound[index].reset();
  }
}

void CTalkSoundManager::ClearChannel(int group, int channel) {
  CCriticalLock lock(&m_Lock);
  const int index = _Index("CTalkSoundManager::ClearChannel()", group, channel);
  if (index >= 0) _ClearChannel(index);
}

void CTalkSoundManager::ClearGroup(int group) {
  CCriticalLock lock(&m_Lock);
  if (_Index("CTalkSoundManager::ClearGroup()", group, 0) < 0) return;
  for (int c = 0; c < kChannelCount; ++c) _ClearChannel(group * kChannelCount + c);
}

// Drops the queue as well, so a preload asked for earlier has to be asked for again.
void CTalkSoundManager::ClearAll() {
  CCriticalLock lock(&m_Lock);
  for (int i = 0; i < kSoundCount; ++i) _ClearChannel(i);
  ClearPending();
}

void CTalkSoundManager::ClearPending() {
  CCriticalLock lock(&m_Lock);
  // Throws away finished sounds that Load has not collected along with the waiting requests, so
  // nothing is left to wait for.
  m_Preload.clear();
  m_IdleEvent.Set();
}

// ---- saved state ----

TalkSoundManagerData CTalkSoundManager::GetTalkSoundManagerData() {
  CCriticalLock lock(&m_Lock);
  // Positions are read only here, at the moment of the snapshot; a channel without a sound gets 0.
  for (int i = 0; i < kSoundCount; ++i) m_Data.m_Sound[i].m_Position = m_pSound[i] ? m_pSound[i]->GetCurrentPos() : 0.0;
  return m_Data;
}

void CTalkSoundManager::SetTalkSoundManagerData(const TalkSoundManagerData& data) {
  CCriticalLock lock(&m_Lock);
  // Copied before anything is cleared, so data may even refer to m_Data.
  const TalkSoundManagerData saved = data;
  ClearAll();
  // Start from a fresh record: clearing keeps volumes and silenced marks, and
  // a silenced mark left from an earlier game would keep the channel deaf to
  // later volume settings.
  m_Data = TalkSoundManagerData();
  for (int i = 0; i < kSoundCount; ++i) {
    const TalkSoundManagerData::SOUND_DATA& d = saved.m_Sound[i];
    if (d.m_FileName.empty()) continue;
    const int group = i / kChannelCount;
    const int channel = i % kChannelCount;
    // Load has to come first: it stores the file name that a voice's level depends on, and volume
    // and pan need a sound to act on. Its result is not looked at, so one failed file does not
    // stop the others.
    Load(group, channel, d.m_FileName);
    SetVolume(channel, group, d.m_Volume);
    SetPan(d.m_Pan, group, channel);
    // Only looping sounds start again, from their saved position; the others are loaded and stay
    // silent.
    if (d.m_Loop) {
      if (d.m_Silenced) _SilenceGroup(group);
      Play(group, channel, 0, kRestoreFadeIn, d.m_Position);
    }
  }
}

// ---- test hooks ----

bool CTalkSoundManager::WaitPreloaded(DWORD milliseconds) { return m_IdleEvent.Wait(milliseconds) == WAIT_OBJECT_0; }

void CTalkSoundManager::HoldBuilds(bool hold) {
  CCriticalLock lock(&m_Lock);
  m_HoldBuilds = hold;
  // The worker may have gone to sleep with requests waiting, so it must be woken.
  if (!hold) m_WakeEvent.Set();
}

// Both values change under the lock, so the worker cannot pair a new hook with an old user
// pointer.
void CTalkSoundManager::SetBuildHook(BuildHook hook, void* user) {
  CCriticalLock lock(&m_Lock);
  m_BuildHook = hook;
  m_BuildHookUser = user;
}

}  // namespace VeskGameSDK4th::GameLibrary
