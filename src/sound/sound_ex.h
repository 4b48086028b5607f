// The sound object the game creates: volume and pan on friendlier level
// scales, fades and a counted repeat driven by the application's interval
// timer.
#pragma once

#include <vector>

#include "base/counter.h"
#include "base/critical_section.h"
#include "sound/sound.h"

namespace VeskGameSDK4th::Base {

class IAppBase;
class CIntervalTimer;

class CSoundEx : public CSharedSound {
 public:
  // Bound to the calling thread's application (its window and its timer).
  CSoundEx();
  ~CSoundEx() override;

  bool Load(const std::string& name) override;
  void Release() override;
  bool Play(bool loop, double start) override;
  bool Stop() override;
  bool Pause() override;
  bool Replay() override;
  bool SetCurrentPos(double seconds) override;
  double GetCurrentPos() override;
  bool SetVolume(int volume) override;
  int GetVolume() override;
  bool SetPan(int pan) override;
  int GetPan() override;
  bool SetFrequency(int frequency) override;
  int GetFrequency() override;
  bool IsPlay() override;
  bool IsPause() override;
  bool IsLoop() override;

  // count 0 loops, 1 plays once, n plays n times (later plays from 0.0).
  virtual bool PlayRepeat(int count, double start);
  // Plays from silence up to the volume level set before the call.
  virtual bool FadeIn(int count, int milliseconds, double start);
  // Fades to silence, then stops.
  virtual bool FadeOut(int milliseconds);
  virtual void FadeVolume(int level, int milliseconds);
  virtual void FadePan(int level, int milliseconds);
  // Volume levels 0..1000, pan levels -1000..1000.
  virtual bool SetVolumeLevel(int level);
  virtual int GetVolumeLevel();
  virtual bool SetPanLevel(int level);
  virtual int GetPanLevel();

  static int VolumeFromLevel(int level);
  static int PanFromLevel(int level);
  static int LevelFromVolume(int volume);
  static int LevelFromPan(int pan);

 protected:
  // Fades and repeats on the given application's interval timer (the
  // window still comes from the calling thread's application).
  explicit CSoundEx(IAppBase* app);

 private:
  CIntervalTimer* _Timer();
  // Removes a timer entry and keeps its id: its callback may already be
  // running (waiting for the lock), and the destructor must wait for it.
  void _Retire(CIntervalTimer* timer, DWORD id);
  // Callbacks carry the number of the fade or repeat they were made for, so
  // a late call of a replaced entry does nothing to its successor.
  void _StartVolumeFade(int level, unsigned milliseconds, bool stopAtEnd);
  void _OnVolumeFade(unsigned run);
  void _EndVolumeFade();
  void _StartPanFade(int level, unsigned milliseconds);
  void _OnPanFade(unsigned run);
  void _EndPanFade();
  void _StartRepeat(int count, double start);
  DWORD _AddRepeatEntry(CIntervalTimer* timer, DWORD delay);
  void _OnRepeat(unsigned run);
  void _EndRepeat();
  // First poll of a repeat, `before` ms ahead of the sound's end (never
  // below 0 for very short sounds).
  DWORD _RepeatDelay(int before);

  bool m_VolumeFade = false;
  bool m_PanFade = false;
  bool m_Repeat = false;
  DWORD m_VolumeFadeId = 0;
  DWORD m_PanFadeId = 0;
  DWORD m_RepeatId = 0;
  unsigned m_VolumeFadeRun = 0;
  unsigned m_PanFadeRun = 0;
  unsigned m_RepeatRun = 0;
  std::vector<DWORD> m_RetiredIds;
  CLinearCounter m_VolumeCounter;
  CLinearCounter m_PanCounter;
  bool m_StopAtEnd = false;
  int m_PlaysLeft = 0;
  IAppBase* m_pApp;
  CCriticalSection m_Lock2;
};

}  // namespace VeskGameSDK4th::Base
