// The sounds of a talk scene: 120 channels (music, effects, voices, second
// voices; 30 each) at the player's volume settings, a record of each channel
// for the save data, and a worker thread that loads coming sound files ahead
// so that a play command rarely waits for a file.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "base/critical_section.h"
#include "base/event.h"
#include "base/thread.h"
#include "sound/sound_ex.h"
#include "sound/sound_group.h"
#include "talk/config_data.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkSoundManager : public INotifyUpdateConfig, public VeskGameSDK4th::Base::CThread {
 public:
  static constexpr int kGroupCount = TalkSoundManagerData::kGroupCount;
  static constexpr int kChannelCount = TalkSoundManagerData::kChannelCount;
  static constexpr int kSoundCount = TalkSoundManagerData::kSoundCount;

  // Starts the worker, listens to the configuration and applies its volumes.
  // The worker's sounds bind to the application of the constructing thread.
  explicit CTalkSoundManager(CConfigData* config);
  ~CTalkSoundManager() override;
  CTalkSoundManager(const CTalkSoundManager&) = delete;
  CTalkSoundManager& operator=(const CTalkSoundManager&) = delete;

  // Queues the file for loading on the worker (once per file, group and
  // channel).
  void Preload(int group, int channel, const std::string& fileName);
  // Clears the channel and loads the file into it, taking the worker's sound
  // when it has built one for this file, group and channel. Answers whether
  // the file loaded.
  bool Load(int group, int channel, const std::string& fileName);
  // What the last Load found wrong with its file (a sound cut short, one
  // of another format), in words for the game's maker; empty when nothing.
  const std::string& GetLoadProblem() const { return m_LoadProblem; }
  // Volume and pan in percent (0..100, -100..100); both are stored even for
  // an empty channel, which answers false.
  bool SetVolume(int channel, int group, int volume);
  bool SetPan(int pan, int group, int channel);
  // count 0 loops endlessly; a fade-in of 0 starts at the set level.
  bool Play(int group, int channel, int count, int fadeIn, double start);
  bool Stop(int group, int channel, int fadeOut);
  // The worker's own stop stays reachable beside the channel's.
  using VeskGameSDK4th::Base::CThread::Stop;
  bool FadeVolume(int channel, int group, int volume, int milliseconds);
  // Every channel fades to silence and keeps playing; volumes set meanwhile
  // are stored but stay silent until RestoreAllVolume.
  void FadeOutAll(int milliseconds);
  void RestoreAllVolume(int milliseconds);
  // While a message voice of the type speaks, the background voices of the
  // second voice group (channels 1..11) that belong to it are faded out.
  void CutVoice(int voiceType);
  void RestoreVoice();
  void PauseAll();
  void ResumeAll();
  void ClearChannel(int group, int channel);
  void ClearGroup(int group);
  void ClearAll();
  // Drops every queued load, built or not.
  void ClearPending();
  // The channel record with the play positions of now.
  TalkSoundManagerData GetTalkSoundManagerData();
  // Loads every saved channel again; only looping channels play (from their
  // saved position, faded in over 500 ms).
  void SetTalkSoundManagerData(const TalkSoundManagerData& data);
  void _SilenceGroup(int group);
  // Sets every channel not silenced with its group to its stored volume.
  void OnUpdateConfig(const CConfigData& config) override;

  // Whether the channel holds a sound that plays.
  bool IsPlaying(int group, int channel);
  // A copy of the channel's record (an empty one for a channel out of range).
  TalkSoundManagerData::SOUND_DATA GetSoundData(int group, int channel);
  // The manager's lock, for callers that act on several channels at once.
  VeskGameSDK4th::Base::CCriticalSection* GetLock() { return &m_Lock; }
  // The channel's sound, null when empty or out of range; valid while the
  // caller holds the lock and the channel is not loaded again or cleared.
  VeskGameSDK4th::Base::CSoundEx* GetSound(int group, int channel);

  // Test hooks.
  // Returns once the worker has built every queued entry (true), or after
  // the time (false).
  bool WaitPreloaded(DWORD milliseconds);
  // While held the worker builds nothing.
  void HoldBuilds(bool hold);
  // Called on the worker, under the lock, before each build.
  using BuildHook = void (*)(const std::string& fileName, void* user);
  void SetBuildHook(BuildHook hook, void* user);

 protected:
  void ThreadProc() override;
  void OnRequestStop() override;

 private:
  struct PRELOAD {
    std::unique_ptr<VeskGameSDK4th::Base::CSoundEx> sound;  // null until built
    std::string fileName;
    std::int32_t group = 0;
    std::int32_t channel = 0;
    bool loaded = false;  // the result of the build's load
    std::string problem;  // what the build's load found wrong
  };

  // Index of a channel, or -1 (traced) when group or channel is out of range.
  static int _Index(const char* caller, int group, int channel);
  // The sound's level (0..1000) for a stored volume of the channel.
  int _Level(int index, int volume) const;
  void _ClearChannel(int index);
  bool _FadeVolume(int index, int volume, int milliseconds);
  // Fades a second-voice channel towards the level the voice cut wants,
  // unless it already goes there.
  void _CutFade(int channel, int level);
  // The voice cut decides a second-voice channel afresh once its volume has
  // been set by other means. Plays and stops leave the cut's choice alone, so
  // that their own fades in and out run to their end.
  void _ForgetCut(int index);
  // Marks the queue idle when no entry waits for the worker.
  void _CheckIdle();

  CConfigData* m_pConfig;
  std::unique_ptr<VeskGameSDK4th::Base::CSoundEx> m_pSound[kSoundCount];
  std::list<PRELOAD> m_Preload;
  std::string m_LoadProblem;
  TalkSoundManagerData m_Data;
  VeskGameSDK4th::Base::CEventManual m_WakeEvent;
  bool m_Stopping = false;
  VeskGameSDK4th::Base::CCriticalSection m_Lock;
  DWORD m_CreatorThreadId;
  // The level the voice cut last faded each second-voice channel to; -1
  // when something else has set its volume since.
  int m_CutLevel[kChannelCount];
  // Test hooks.
  VeskGameSDK4th::Base::CEventManual m_IdleEvent;
  bool m_HoldBuilds = false;
  BuildHook m_BuildHook = nullptr;
  void* m_BuildHookUser = nullptr;
};

}  // namespace VeskGameSDK4th::GameLibrary
