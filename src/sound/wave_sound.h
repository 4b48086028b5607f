// Wave sounds: the sound a sound object owns (with the global mute), its
// device-side part, and the whole-file buffer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"
#include "sound/sound_interface.h"

namespace VeskGameSDK4th::Base {

class CDirectSound;
class IAudioFile;
class IDSoundBuffer;
class CWaveSoundDS;

class IWaveSoundDSBase : public IWaveSound {
 public:
  // Rebuilds a lost buffer; true when nothing was lost or the rebuild worked.
  virtual bool Restore() = 0;
  virtual bool Create(const std::string& name, IAudioFile* file) = 0;
};

class CWaveSound : public IWaveSound {
 public:
  // Slots of the process-wide table the mute passes walk.
  static constexpr int kTableSize = 100000;

  explicit CWaveSound(HWND hwnd);
  ~CWaveSound() override;
  CWaveSound(const CWaveSound&) = delete;
  CWaveSound& operator=(const CWaveSound&) = delete;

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
  virtual bool Restore();

  // Silences every registered wave sound (remembered volumes stay).
  static void MuteAll();
  // Gives every registered wave sound its remembered volume back.
  static void UnmuteAll();
  static void RestoreAll() { UnmuteAll(); }
  // False when the table was full at construction (never muted).
  bool IsRegistered() const { return m_Slot >= 0; }

 private:
  HWND m_hWnd;
  int m_Slot = -1;
  CWaveSoundDS* m_pSound = nullptr;
  int m_Volume = 0;
};

class CWaveSoundDS : public IWaveSound {
 public:
  explicit CWaveSoundDS(CDirectSound* directSound);
  ~CWaveSoundDS() override;
  CWaveSoundDS(const CWaveSoundDS&) = delete;
  CWaveSoundDS& operator=(const CWaveSoundDS&) = delete;

  CDirectSound* GetDirectSound() const { return m_pDirectSound; }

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
  virtual bool Restore();

 private:
  CDirectSound* m_pDirectSound;
  IWaveSoundDSBase* m_pSound = nullptr;
};

// A sound decoded whole into one secondary buffer.
class CWaveSoundDSStatic : public IWaveSoundDSBase {
 public:
  explicit CWaveSoundDSStatic(CDirectSound* directSound);
  ~CWaveSoundDSStatic() override;
  CWaveSoundDSStatic(const CWaveSoundDSStatic&) = delete;
  CWaveSoundDSStatic& operator=(const CWaveSoundDSStatic&) = delete;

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
  bool Restore() override;
  bool Create(const std::string& name, IAudioFile* file) override;

 private:
  // Plays the buffer; a lost buffer is rebuilt and played once more.
  bool _PlayBuffer();
  CDirectSound* m_pDirectSound;
  IDSoundBuffer* m_pBuffer = nullptr;
  std::string m_FileName;
  double m_Length = 0.0;
  std::uint32_t m_AvgBytesPerSec = 0;
  std::uint32_t m_BlockAlign = 1;
  bool m_Loop = false;
  bool m_Pause = false;
  bool m_Playing = false;  // the last play worked and was not stopped since
};

// Ramps the buffer's volume down over 20 ms, stops it and puts the volume
// back; avoids the click of an abrupt stop. The result is the stop's.
bool StopWithRamp(IDSoundBuffer* buffer);

}  // namespace VeskGameSDK4th::Base
