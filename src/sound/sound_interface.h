// The one interface through which the game plays a sound file.
#pragma once

#include <string>

namespace VeskGameSDK4th::Base {

class ISound {
 public:
  virtual bool Load(const std::string& name) = 0;
  virtual void Release() = 0;
  virtual bool Play(bool loop, double start) = 0;
  virtual bool Stop() = 0;
  virtual bool Pause() = 0;
  virtual bool Replay() = 0;
  virtual bool SetCurrentPos(double seconds) = 0;
  virtual double GetCurrentPos() = 0;
  // Attenuation in hundredths of a decibel, -10000 (silent) to 0.
  virtual bool SetVolume(int volume) = 0;
  virtual int GetVolume() = 0;
  virtual bool SetPan(int pan) = 0;
  virtual int GetPan() = 0;
  virtual bool SetFrequency(int frequency) = 0;
  virtual int GetFrequency() = 0;
  virtual bool IsPlay() = 0;
  virtual bool IsPause() = 0;
  virtual bool IsLoop() = 0;
  virtual double GetLength() = 0;
  virtual std::string GetFileName() = 0;
  virtual ~ISound() = default;
};

// Between the sound objects and the wave classes; no operations of its own.
class IWaveSound : public ISound {};

}  // namespace VeskGameSDK4th::Base
