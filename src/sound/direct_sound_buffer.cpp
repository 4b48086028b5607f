/*
 * Wraps one DirectSound buffer and takes m_Lock around its calls so that threads can share the
 * object. Create builds the device buffer through _CreateBuffer and Release drops it; in between,
 * the other methods pass their work to the device, and without a buffer they answer false, 0 or
 * null. The primary buffer reuses all this with a Create of its own. Nested calls, such as Create
 * to Release, take the lock twice, so it must be re-entrant.
 */
#include "sound/direct_sound_buffer.h"

#include <cstring>

#include "base/critical_lock.h"
#include "sound/direct_sound.h"
#include "sound/direct_sound_config.h"

namespace VeskGameSDK4th::Base {
namespace {

int ThreeWay(HRESULT hr) {
  // A lost buffer is a failure code too, so it is tested first; otherwise it would come out as 0.
  if (hr == DSERR_BUFFERLOST) return -1;
  return SUCCEEDED(hr) ? 1 : 0;
}

}  // namespace

CDirectSoundBuffer::CDirectSoundBuffer(CDirectSound* directSound) : m_pDirectSound(directSound) {}

CDirectSoundBuffer::~CDirectSoundBuffer() { CDirectSoundBuffer::Release(); }

bool CDirectSoundBuffer::_CreateBuffer(const DSBUFFERDESC& desc) {
  if (m_pDirectSound == nullptr || m_pDirectSound->GetDirectSound() == nullptr) return false;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(m_pDirectSound->GetDirectSound()->CreateSoundBuffer(&desc, &buffer, nullptr))) return false;
  m_pBuffer = buffer;
  return true;
}

bool CDirectSoundBuffer::Create(const WAVEFORMATEX* format, DWORD bytes, bool positionNotify) {
  CCriticalLock lock(&m_Lock);
  // Dropping the old buffer first means that a failed Create leaves the object empty, not with its
  // former sound.
  Release();
  if (m_pDirectSound == nullptr || m_pDirectSound->GetDirectSound() == nullptr || format == nullptr) return false;
  const CDirectSoundConfig::_InnerConfig* config = CDirectSoundConfig::GetInstance();
  WAVEFORMATEX copy = *format;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &copy;
  desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME;
  if (!config->m_HardwareMixing) desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
  if (config->m_GlobalFocus) desc.dwFlags |= DSBCAPS_GLOBALFOCUS;
  if (config->m_PanControl) desc.dwFlags |= DSBCAPS_CTRLPAN;
  if (config->m_FrequencyControl) desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
  if (positionNotify) desc.dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
  if (!_CreateBuffer(desc)) return false;
  if (positionNotify) {
    void* notify = nullptr;
    if (SUCCEEDED(m_pBuffer->QueryInterface(IID_IDirectSoundNotify, &notify)))
      m_pNotify = static_cast<IDirectSoundNotify*>(notify);
  }
  // Start from silence whatever the device left in the memory.
  void* part1 = nullptr;
  DWORD bytes1 = 0;
  void* part2 = nullptr;
  DWORD bytes2 = 0;
  // Locking the whole buffer from offset 0 doesn't wrap round, so the first part covers all of it
  // and only that part is cleared.
  if (FAILED(m_pBuffer->Lock(0, bytes, &part1, &bytes1, &part2, &bytes2, 0))) {
    Release();
    return false;
  }
  std::memset(part1, 0, bytes1);
  if (FAILED(m_pBuffer->Unlock(part1, bytes1, part2, bytes2))) {
    Release();
    return false;
  }
  return true;
}

void CDirectSoundBuffer::Release() {
  CCriticalLock lock(&m_Lock);
  if (m_pNotify) m_pNotify->Release();
  m_pNotify = nullptr;
  if (m_pBuffer) m_pBuffer->Release();
  m_pBuffer = nullptr;
}

bool CDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->SetFormat(format));
}

bool CDirectSoundBuffer::GetFormat(WAVEFORMATEX* format) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->GetFormat(format, sizeof(WAVEFORMATEX), nullptr));
}

// DirectSound counts in hundredths of a decibel, from 0 for full volume down to -10000: -600 is 6
// dB quieter.
bool CDirectSoundBuffer::SetVolume(int volume) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->SetVolume(volume));
}

bool CDirectSoundBuffer::GetVolume(int* volume) {
  CCriticalLock lock(&m_Lock);
  LONG v = 0;
  if (!m_pBuffer || volume == nullptr || FAILED(m_pBuffer->GetVolume(&v))) return false;
  *volume = v;
  return true;
}

bool CDirectSoundBuffer::SetPan(int pan) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->SetPan(pan));
}

bool CDirectSoundBuffer::GetPan(int* pan) {
  CCriticalLock lock(&m_Lock);
  LONG v = 0;
  if (!m_pBuffer || pan == nullptr || FAILED(m_pBuffer->GetPan(&v))) return false;
  *pan = v;
  return true;
}

// The device refuses this unless the buffer was created with m_FrequencyControl set, which is off
// by default.
bool CDirectSoundBuffer::SetFrequency(DWORD frequency) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->SetFrequency(frequency));
}

bool CDirectSoundBuffer::GetFrequency(DWORD* frequency) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && frequency && SUCCEEDED(m_pBuffer->GetFrequency(frequency));
}

bool CDirectSoundBuffer::SetCurrentPosition(DWORD bytes) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->SetCurrentPosition(bytes));
}

bool CDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->GetCurrentPosition(play, write));
}

int CDirectSoundBuffer::Play(bool loop) {
  CCriticalLock lock(&m_Lock);
  if (!m_pBuffer) return 0;
  return ThreeWay(m_pBuffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0));
}

bool CDirectSoundBuffer::Stop() {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->Stop());
}

// The critical section covers only this call, while the returned pointers are used after it. The
// caller must hand them back through Unlock, and the buffer must not be released or recreated in
// between.
int CDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2) {
  CCriticalLock lock(&m_Lock);
  if (!m_pBuffer) return 0;
  return ThreeWay(m_pBuffer->Lock(offset, bytes, part1, bytes1, part2, bytes2, 0));
}

bool CDirectSoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
  CCriticalLock lock(&m_Lock);
  return m_pBuffer && SUCCEEDED(m_pBuffer->Unlock(part1, bytes1, part2, bytes2));
}

// A lost buffer shows up as a bit in a successful status, not as an error code, so ThreeWay would
// miss it. With that bit set, *status is still written and the result is -1.
int CDirectSoundBuffer::GetStatus(DWORD* status) {
  CCriticalLock lock(&m_Lock);
  if (!m_pBuffer) return 0;
  DWORD s = 0;
  if (FAILED(m_pBuffer->GetStatus(&s))) return 0;
  if (status) *status = s;
  return (s & DSBSTATUS_BUFFERLOST) ? -1 : 1;
}

// Success brings back the memory but not the sound in it, so the caller has to write the data
// again. -1 means that the buffer is still lost.
int CDirectSoundBuffer::Restore() {
  CCriticalLock lock(&m_Lock);
  if (!m_pBuffer) return 0;
  return ThreeWay(m_pBuffer->Restore());
}

IDirectSoundNotify* CDirectSoundBuffer::GetNotify() {
  CCriticalLock lock(&m_Lock);
  return m_pNotify;
}

// DirectSound wants a primary buffer described with size 0 and no format, which the zeroed
// description gives; the format follows through SetFormat. If it is refused, the buffer is
// released again.
bool CDirectSoundPrimaryBuffer::Create(const WAVEFORMATEX* format) {
  CCriticalLock lock(&m_Lock);
  Release();
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
  if (!_CreateBuffer(desc)) return false;
  if (!SetFormat(format)) {
    Release();
    return false;
  }
  return true;
}

}  // namespace VeskGameSDK4th::Base
