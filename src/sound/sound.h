// Sound objects: a sound file played on the sound device of one application
// window, and its variant that several threads may share.
#pragma once

#include <string>

#include "base/critical_section.h"
#include "base/win_msg_hook.h"
#include "sound/sound_interface.h"

namespace VeskGameSDK4th::Base {

class CWaveSound;

class CSound : public ISound, public IWinMsgHook {
 public:
  // Plays on the window of the application that owns the calling thread (none:
  // nothing ever loads).
  CSound();
  ~CSound() override;
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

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
  double GetLength() override;
  std::string GetFileName() override;
  // Takes effect at the next load.
  virtual void SetOwnerApp(HWND hwnd);
  // Activation messages give the sound its remembered volume again; never
  // reported as handled.
  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  HWND m_hWnd;
  CWaveSound* m_pWaveSound = nullptr;
  int m_Volume = 0;
};

// Every operation under the object's own (re-entrant) lock.
class CSharedSound : public CSound {
 public:
  CSharedSound() = default;
  ~CSharedSound() override;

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
  double GetLength() override;
  std::string GetFileName() override;
  void SetOwnerApp(HWND hwnd) override;
  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

 protected:
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base
