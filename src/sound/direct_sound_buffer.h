// Sound buffers of a window's device behind a lock of their own, with the
// device's results turned into three-way answers for the calls that can meet
// a lost buffer: 1 done, -1 lost, 0 failed.
#pragma once

#include "base/critical_section.h"
#include "platform/dsound/dsound.h"

namespace VeskGameSDK4th::Base {

class CDirectSound;

class IDSoundBuffer {
 public:
  virtual bool Create(const WAVEFORMATEX* format, DWORD bytes, bool positionNotify) = 0;
  virtual void Release() = 0;
  virtual bool SetFormat(const WAVEFORMATEX* format) = 0;
  virtual bool GetFormat(WAVEFORMATEX* format) = 0;
  virtual bool SetVolume(int volume) = 0;
  virtual bool GetVolume(int* volume) = 0;
  virtual bool SetPan(int pan) = 0;
  virtual bool GetPan(int* pan) = 0;
  virtual bool SetFrequency(DWORD frequency) = 0;
  virtual bool GetFrequency(DWORD* frequency) = 0;
  virtual bool SetCurrentPosition(DWORD bytes) = 0;
  virtual bool GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual int Play(bool loop) = 0;
  virtual bool Stop() = 0;
  virtual int Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2) = 0;
  virtual bool Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  virtual int GetStatus(DWORD* status) = 0;
  virtual int Restore() = 0;
  virtual IDirectSoundNotify* GetNotify() = 0;
  virtual ~IDSoundBuffer() = default;
};

class CDirectSoundBuffer : public IDSoundBuffer {
 public:
  explicit CDirectSoundBuffer(CDirectSound* directSound);
  ~CDirectSoundBuffer() override;
  CDirectSoundBuffer(const CDirectSoundBuffer&) = delete;
  CDirectSoundBuffer& operator=(const CDirectSoundBuffer&) = delete;

  // A secondary buffer of `bytes` bytes, silent, with the flags the
  // configuration asks for.
  bool Create(const WAVEFORMATEX* format, DWORD bytes, bool positionNotify) override;
  void Release() override;
  bool SetFormat(const WAVEFORMATEX* format) override;
  bool GetFormat(WAVEFORMATEX* format) override;
  bool SetVolume(int volume) override;
  bool GetVolume(int* volume) override;
  bool SetPan(int pan) override;
  bool GetPan(int* pan) override;
  bool SetFrequency(DWORD frequency) override;
  bool GetFrequency(DWORD* frequency) override;
  bool SetCurrentPosition(DWORD bytes) override;
  bool GetCurrentPosition(DWORD* play, DWORD* write) override;
  int Play(bool loop) override;
  bool Stop() override;
  int Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2) override;
  bool Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;
  int GetStatus(DWORD* status) override;
  int Restore() override;
  IDirectSoundNotify* GetNotify() override;

 protected:
  // Makes the device buffer from a description (the lock held); false when
  // there is no device.
  bool _CreateBuffer(const DSBUFFERDESC& desc);

  CDirectSound* m_pDirectSound;
  IDirectSoundBuffer* m_pBuffer = nullptr;
  IDirectSoundNotify* m_pNotify = nullptr;
  CCriticalSection m_Lock;
};

// The device's primary buffer: its format is only recorded (the output format
// is fixed) and its volume is the device's master gain.
class CDirectSoundPrimaryBuffer : public CDirectSoundBuffer {
 public:
  explicit CDirectSoundPrimaryBuffer(CDirectSound* directSound) : CDirectSoundBuffer(directSound) {}
  ~CDirectSoundPrimaryBuffer() override = default;
  using CDirectSoundBuffer::Create;
  virtual bool Create(const WAVEFORMATEX* format);
};

}  // namespace VeskGameSDK4th::Base
