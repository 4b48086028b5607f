/*
 * Plays wave sounds through three layers: the object a caller holds forwards to a device-side
 * part, which forwards to a whole-file buffer or a stream, picked by length at load. The first two
 * layers own the next one by pointer and answer false, zero or an empty string while it is null. A
 * process-wide table lets the mute passes reach the sounds, and its lock also guards attaching and
 * dropping the device-side part. The whole-file buffer takes a negative status or play result as a
 * loss, rebuilds itself from its file and resumes where it was.
 */
#include "sound/wave_sound.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "base/debug_trace.h"
#include "base/timer.h"
#include "platform/win32/time.h"
#include "sound/audio_file.h"
#include "sound/direct_sound.h"
#include "sound/direct_sound_buffer.h"
#include "sound/direct_sound_config.h"
#include "sound/wave_sound_ds_manager.h"
#include "sound/wave_sound_stream.h"

namespace VeskGameSDK4th::Base {

namespace {

// Wave sounds are made on the application thread and on workers while the
// mute passes run: one lock guards the slots, the flag and every attach or
// drop of a wave sound's device-side part.
struct WaveTable {
  // Not recursive: code that holds it must not call Release, which takes it again.
  std::mutex lock;
  // Zeroed by the system: only the slots ever taken are touched, so the
  // large table costs no fill and no resident memory at start. Null (no
  // memory): every sound plays but is never muted.
  CWaveSound** slots = static_cast<CWaveSound**>(std::calloc(CWaveSound::kTableSize, sizeof(CWaveSound*)));
  bool active = true;
  int firstFree = 0;  // no empty slot below this one
  int used = 0;       // no slot at or past this one was ever taken
};

WaveTable& Table() {
  static WaveTable* table = new WaveTable;  // outlives every static sound
  return *table;
}

constexpr double kStreamSeconds = 3.0;

}  // namespace

// ---- CWaveSound ----

CWaveSound::CWaveSound(HWND hwnd) : m_hWnd(hwnd) {
  // Takes the lowest free slot. With slots 0 and 2 taken and firstFree at 1, the sound gets slot
  // 1, firstFree becomes 2 and used stays 3. A mute pass that meets the new entry skips it,
  // because m_pSound is still null.
  WaveTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (int i = t.firstFree; t.slots != nullptr && i < kTableSize; ++i) {
    if (!t.slots[i]) {
      t.slots[i] = this;
      m_Slot = i;
      t.firstFree = i + 1;
      t.used = std::max(t.used, i + 1);
      return;
    }
  }
  // Also reached when the table could not be allocated. Later constructors then skip the scan
  // until a destructor lowers firstFree again.
  t.firstFree = kTableSize;  // full: this sound plays but is never muted
}

CWaveSound::~CWaveSound() {
  {
    // The slot goes first, so that no mute pass can reach a sound that is being torn down. The
    // block ends before Release because that takes the same lock.
    WaveTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (m_Slot >= 0) {
      t.slots[m_Slot] = nullptr;
      t.firstFree = std::min(t.firstFree, m_Slot);
    }
  }
  CWaveSound::Release();
}

// Drops the old sound first, so a failed load leaves this object empty. The new part is loaded
// outside the lock, since reading a file would hold up every other sound, and is attached only
// once it is complete.
bool CWaveSound::Load(const std::string& name) {
  Release();
  CDirectSound* ds = CDirectSoundManager::Find(m_hWnd);
  if (!ds) return false;
  auto* sound = new CWaveSoundDS(ds);
  if (!sound->Load(name)) {
    delete sound;
    return false;
  }
  std::lock_guard<std::mutex> guard(Table().lock);
  m_pSound = sound;
  return true;
}

// Detaches the pointer under the lock and frees the part after it. Stopping a playing sound takes
// a ramp of about 20 ms, which must not block the table, and once the pointer is null the mute
// passes no longer see the part.
void CWaveSound::Release() {
  CWaveSoundDS* sound = nullptr;
  {
    std::lock_guard<std::mutex> guard(Table().lock);
    sound = m_pSound;
    m_pSound = nullptr;
  }
  if (sound) {
    sound->Release();
    delete sound;
  }
}

// Remembers the volume even when nothing is loaded or everything is muted, so UnmuteAll has the
// latest value to give back. While muted the buffer gets -10000, DirectSound's silence, whatever
// was asked for.
bool CWaveSound::SetVolume(int volume) {
  WaveTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  m_Volume = volume;
  if (!m_pSound) return false;
  return m_pSound->SetVolume(t.active ? volume : -10000);
}

void CWaveSound::MuteAll() {
  WaveTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // A repeated call has nothing to do: SetVolume keeps later changes silent while the flag is
  // down.
  if (!t.active) return;
  t.active = false;
  // Stops at used, not at the table size. It stays 0 when the table could not be allocated, so the
  // null array is not read.
  for (int i = 0; i < t.used; ++i) {
    CWaveSound* s = t.slots[i];
    if (s && s->m_pSound) s->m_pSound->SetVolume(-10000);
  }
}

void CWaveSound::UnmuteAll() {
  WaveTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (t.active) return;
  t.active = true;
  for (int i = 0; i < t.used; ++i) {
    CWaveSound* s = t.slots[i];
    if (s && s->m_pSound) s->m_pSound->SetVolume(s->m_Volume);
  }
}

// Serves both forwarding classes, since each names its next layer m_pSound; the second argument is
// the answer when nothing is loaded.
#define VESK_FORWARD(call, none) return m_pSound ? m_pSound->call : none
bool CWaveSound::Play(bool loop, double start) { VESK_FORWARD(Play(loop, start), false); }
bool CWaveSound::Stop() { VESK_FORWARD(Stop(), false); }
bool CWaveSound::Pause() { VESK_FORWARD(Pause(), false); }
bool CWaveSound::Replay() { VESK_FORWARD(Replay(), false); }
bool CWaveSound::SetCurrentPos(double seconds) { VESK_FORWARD(SetCurrentPos(seconds), false); }
double CWaveSound::GetCurrentPos() { VESK_FORWARD(GetCurrentPos(), 0.0); }
int CWaveSound::GetVolume() { VESK_FORWARD(GetVolume(), 0); }
bool CWaveSound::SetPan(int pan) { VESK_FORWARD(SetPan(pan), false); }
int CWaveSound::GetPan() { VESK_FORWARD(GetPan(), 0); }
bool CWaveSound::SetFrequency(int frequency) { VESK_FORWARD(SetFrequency(frequency), false); }
int CWaveSound::GetFrequency() { VESK_FORWARD(GetFrequency(), 0); }
bool CWaveSound::IsPlay() { VESK_FORWARD(IsPlay(), false); }
bool CWaveSound::IsPause() { VESK_FORWARD(IsPause(), false); }
bool CWaveSound::IsLoop() { VESK_FORWARD(IsLoop(), false); }
double CWaveSound::GetLength() { VESK_FORWARD(GetLength(), 0.0); }
std::string CWaveSound::GetFileName() { VESK_FORWARD(GetFileName(), std::string()); }
bool CWaveSound::Restore() { VESK_FORWARD(Restore(), false); }

// ---- CWaveSoundDS ----

CWaveSoundDS::CWaveSoundDS(CDirectSound* directSound) : m_pDirectSound(directSound) {
  CWaveSoundDSManager::GetInstance()->Add(this);
}

CWaveSoundDS::~CWaveSoundDS() {
  CWaveSoundDSManager::GetInstance()->Remove(this);
  CWaveSoundDS::Release();
}

bool CWaveSoundDS::Load(const std::string& name) {
  Release();
  CAudioFile file;
  if (!file.Open(name)) return false;
  // Short sounds are decoded whole; long ones stream through a ring.
  if (file.GetLength() < kStreamSeconds) {
    m_pSound = new CWaveSoundDSStatic(m_pDirectSound);
  } else {
    m_pSound = new CWaveSoundDSStream(m_pDirectSound);
  }
  const bool ok = m_pSound->Create(name, &file);
  // Closing here is fine for both kinds: the static buffer has copied its audio by now, and the
  // stream opened a reader of its own.
  file.Close();
  // Removes the half-made player, so the forwards below answer as if nothing were loaded.
  if (!ok) Release();
  return ok;
}

void CWaveSoundDS::Release() {
  if (m_pSound) {
    m_pSound->Release();
    delete m_pSound;
    m_pSound = nullptr;
  }
}

bool CWaveSoundDS::Play(bool loop, double start) { VESK_FORWARD(Play(loop, start), false); }
bool CWaveSoundDS::Stop() { VESK_FORWARD(Stop(), false); }
bool CWaveSoundDS::Pause() { VESK_FORWARD(Pause(), false); }
bool CWaveSoundDS::Replay() { VESK_FORWARD(Replay(), false); }
bool CWaveSoundDS::SetCurrentPos(double seconds) { VESK_FORWARD(SetCurrentPos(seconds), false); }
double CWaveSoundDS::GetCurrentPos() { VESK_FORWARD(GetCurrentPos(), 0.0); }
bool CWaveSoundDS::SetVolume(int volume) { VESK_FORWARD(SetVolume(volume), false); }
int CWaveSoundDS::GetVolume() { VESK_FORWARD(GetVolume(), 0); }
bool CWaveSoundDS::SetPan(int pan) { VESK_FORWARD(SetPan(pan), false); }
int CWaveSoundDS::GetPan() { VESK_FORWARD(GetPan(), 0); }
bool CWaveSoundDS::SetFrequency(int frequency) { VESK_FORWARD(SetFrequency(frequency), false); }
int CWaveSoundDS::GetFrequency() { VESK_FORWARD(GetFrequency(), 0); }
bool CWaveSoundDS::IsPlay() { VESK_FORWARD(IsPlay(), false); }
bool CWaveSoundDS::IsPause() { VESK_FORWARD(IsPause(), false); }
bool CWaveSoundDS::IsLoop() { VESK_FORWARD(IsLoop(), false); }
double CWaveSoundDS::GetLength() { VESK_FORWARD(GetLength(), 0.0); }
std::string CWaveSoundDS::GetFileName() { VESK_FORWARD(GetFileName(), std::string()); }
bool CWaveSoundDS::Restore() { VESK_FORWARD(Restore(), false); }
#undef VESK_FORWARD

// ---- the stop ramp ----

bool StopWithRamp(IDSoundBuffer* buffer) {
  int volume = 0;
  // When the volume cannot be read, the ramp counts down from 0, full volume.
  if (!buffer->GetVolume(&volume)) volume = 0;
  // The drop per millisecond that nears -10000 after 20 ms. From volume 0 it is 500, so 10 ms in
  // the level is -5000; from -2000 it is 400.
  const int step = (volume + 10000) / 20;
  CTimer timer;
  timer.Start();
  DWORD elapsed = 0;
  // Follows measured time, not the number of passes, because Sleep(1) can last much longer than 1
  // ms. If it takes 16 ms, a ramp from 0 writes 0 and -8000 and then leaves the loop.
  while (elapsed < 20) {
    buffer->SetVolume(volume - step * static_cast<int>(elapsed));
    Sleep(1);
    elapsed = timer.GetTime();
  }
  // The loop ends before it writes the last level, so silence is set here before the stop.
  buffer->SetVolume(-10000);
  const bool stopped = buffer->Stop();
  // Put back only after the stop, so that it is not heard and the next play has its old level.
  buffer->SetVolume(volume);
  return stopped;
}

// ---- CWaveSoundDSStatic ----

CWaveSoundDSStatic::CWaveSoundDSStatic(CDirectSound* directSound) : m_pDirectSound(directSound) {}

CWaveSoundDSStatic::~CWaveSoundDSStatic() { CWaveSoundDSStatic::Release(); }

bool CWaveSoundDSStatic::Load(const std::string& name) {
  Release();
  CAudioFile file;
  if (!file.Open(name)) return false;
  const bool ok = Create(name, &file);
  file.Close();
  return ok;
}

void CWaveSoundDSStatic::Release() {
  // Comes before the pointer test: while stopping, a lost buffer may be rebuilt or dropped, so
  // m_pBuffer must be read afterwards.
  Stop();
  if (m_pBuffer) {
    m_pBuffer->Release();
    delete m_pBuffer;
    m_pBuffer = nullptr;
  }
  m_FileName.clear();
  m_Length = 0.0;
  m_AvgBytesPerSec = 0;
  // One, not zero, because SetCurrentPos divides by it.
  m_BlockAlign = 1;
  m_Loop = false;
  m_Pause = false;
  m_Playing = false;
}

// Sizes one buffer for the whole sound, fills it and leaves it stopped at the start. Each failure
// leaves the object empty.
bool CWaveSoundDSStatic::Create(const std::string& name, IAudioFile* file) {
  Release();
  if (!file) return false;
  const WAVEFORMATEX* format = file->GetWaveFormat();
  if (!format || format->nBlockAlign == 0) return false;
  const double length = file->GetLength();
  double bytes = length * format->nAvgBytesPerSec;
  // Written as a negation so that a NaN length is refused too; the upper bound keeps the cast to
  // DWORD in range.
  if (!(bytes >= 0.0) || bytes > 0x0FFFFFFF) return false;
  // Whole frames only: a size from seconds can end inside one.
  DWORD size = static_cast<DWORD>(bytes);
  // At 176400 bytes per second and 4 bytes a frame, 0.5001 seconds gives 88217 bytes, cut to
  // 88216. A sound shorter than one frame ends at 0 and is refused.
  size -= size % format->nBlockAlign;
  if (size == 0) return false;
  auto* buffer = new CDirectSoundBuffer(m_pDirectSound);
  if (!buffer->Create(format, size, false)) {
    delete buffer;
    return false;
  }
  // From here on the member owns the buffer, and Release cleans up after a failure.
  m_pBuffer = buffer;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD b1 = 0, b2 = 0;
  // A lock of the whole buffer from offset 0 does not wrap, so the first part takes all the audio.
  if (m_pBuffer->Lock(0, size, &p1, &b1, &p2, &b2) != 1) {
    Release();
    return false;
  }
  bool end = false;
  file->Read(p1, b1, false, &end);
  if (!m_pBuffer->Unlock(p1, b1, p2, b2)) {
    Release();
    return false;
  }
  m_FileName = name;
  m_Length = length;
  m_AvgBytesPerSec = format->nAvgBytesPerSec;
  m_BlockAlign = format->nBlockAlign;
  m_Loop = false;
  m_Pause = false;
  // Needs m_AvgBytesPerSec, which must be set before; with 0 there the call would return early.
  SetCurrentPos(0.0);
  return true;
}

bool CWaveSoundDSStatic::_PlayBuffer() {
  int r = m_pBuffer->Play(m_Loop);
  if (r < 0) {
    // The pointer is tested again because Restore replaces the buffer and can end without one.
    if (!Restore() || !m_pBuffer) return false;
    r = m_pBuffer->Play(m_Loop);
  }
  m_Playing = (r == 1);
  return r == 1;
}

bool CWaveSoundDSStatic::Play(bool loop, double start) {
  m_Pause = false;
  if (!m_pBuffer) return false;
  if (IsPlay()) Stop();
  SetCurrentPos(start);
  // Set after IsPlay, where a rebuild puts the old loop flag back, and before _PlayBuffer, which
  // reads it.
  m_Loop = loop;
  return _PlayBuffer();
}

bool CWaveSoundDSStatic::Stop() {
  m_Pause = false;
  // Cleared before IsPlay: if that finds the buffer lost and rebuilds it, Restore must not start
  // the sound again.
  m_Playing = false;
  if (!m_pBuffer) return false;
  if (!IsPlay()) return true;
  const bool stopped = StopWithRamp(m_pBuffer);
  SetCurrentPos(0.0);
  return stopped;
}

bool CWaveSoundDSStatic::Pause() {
  if (!m_pBuffer || m_Pause) return false;
  // Both flags are set before IsPlay, so a rebuild in there comes back paused and silent. The
  // cursor is not rewound, and Replay goes on from it.
  m_Pause = true;
  m_Playing = false;
  if (!IsPlay()) return true;
  StopWithRamp(m_pBuffer);
  return true;
}

bool CWaveSoundDSStatic::Replay() {
  if (!m_pBuffer || !m_Pause) return false;
  m_Pause = false;
  return _PlayBuffer();
}

bool CWaveSoundDSStatic::SetCurrentPos(double seconds) {
  if (!m_pBuffer || m_AvgBytesPerSec == 0) return false;
  double bytes = seconds * m_AvgBytesPerSec;
  // Negative and NaN times go to the start.
  if (!(bytes >= 0.0)) bytes = 0.0;
  if (bytes > 0xFFFFFFFF) bytes = 0xFFFFFFFF;
  DWORD pos = static_cast<DWORD>(bytes);
  pos -= pos % m_BlockAlign;  // never inside a sample frame
  return m_pBuffer->SetCurrentPosition(pos);
}

double CWaveSoundDSStatic::GetCurrentPos() {
  DWORD play = 0, write = 0;
  if (!m_pBuffer || m_AvgBytesPerSec == 0 || !m_pBuffer->GetCurrentPosition(&play, &write)) return 0.0;
  return static_cast<double>(play) / m_AvgBytesPerSec;
}

bool CWaveSoundDSStatic::SetVolume(int volume) { return m_pBuffer && m_pBuffer->SetVolume(volume); }
int CWaveSoundDSStatic::GetVolume() {
  int v = 0;
  return m_pBuffer && m_pBuffer->GetVolume(&v) ? v : 0;
}
bool CWaveSoundDSStatic::SetPan(int pan) { return m_pBuffer && m_pBuffer->SetPan(pan); }
int CWaveSoundDSStatic::GetPan() {
  int p = 0;
  return m_pBuffer && m_pBuffer->GetPan(&p) ? p : 0;
}
bool CWaveSoundDSStatic::SetFrequency(int frequency) {
  // A negative value would turn into a huge DWORD, so it is refused before the cast.
  return m_pBuffer && frequency >= 0 && m_pBuffer->SetFrequency(static_cast<DWORD>(frequency));
}
int CWaveSoundDSStatic::GetFrequency() {
  DWORD f = 0;
  return m_pBuffer && m_pBuffer->GetFrequency(&f) ? static_cast<int>(f) : 0;
}

// Not a plain query: a lost buffer is rebuilt here, and may start playing again, so callers must
// not keep an old copy of m_pBuffer across it.
bool CWaveSoundDSStatic::IsPlay() {
  if (!m_pBuffer) return false;
  DWORD status = 0;
  int r = m_pBuffer->GetStatus(&status);
  if (r < 0) {
    if (!Restore() || !m_pBuffer) return false;
    status = 0;
    r = m_pBuffer->GetStatus(&status);
  }
  return r == 1 && (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) != 0;
}

bool CWaveSoundDSStatic::IsPause() { return m_Pause; }
bool CWaveSoundDSStatic::IsLoop() { return m_Loop; }
double CWaveSoundDSStatic::GetLength() { return m_Length; }
std::string CWaveSoundDSStatic::GetFileName() { return m_FileName; }

bool CWaveSoundDSStatic::Restore() {
  if (!m_pBuffer) return false;
  DWORD status = 0;
  if (m_pBuffer->GetStatus(&status) == 1) return true;
  m_pBuffer->Restore();
  const auto* config = CDirectSoundConfig::GetInstance();
  // A copy, because Load takes a reference and clears m_FileName before it opens the file.
  const std::string name = m_FileName;
  const int volume = GetVolume();
  const int pan = config->m_PanControl ? GetPan() : 0;
  const int frequency = config->m_FrequencyControl ? GetFrequency() : 0;
  // A lost buffer has stopped, so whether it played comes from our own record
  // of the last play; a one-shot that ran out has rewound to 0.
  const double position = GetCurrentPos();
  const bool paused = m_Pause;
  const bool loop = m_Loop;
  const bool playing = m_Playing && (loop || position > 0.0);
  // Drop the lost buffer without the stop ramp; it cannot play.
  m_pBuffer->Release();
  delete m_pBuffer;
  m_pBuffer = nullptr;
  // Load resets the loop, pause and play flags, which is why they were saved above and are put
  // back below. If it fails, no buffer is left.
  if (!Load(name)) return false;
  SetCurrentPos(position);
  SetVolume(volume);
  if (config->m_PanControl) SetPan(pan);
  if (config->m_FrequencyControl) SetFrequency(frequency);
  // Must come before _PlayBuffer, which passes it to the buffer.
  m_Loop = loop;
  if (playing) {
    _PlayBuffer();
  } else {
    m_Pause = paused;
  }
  return true;
}

}  // namespace VeskGameSDK4th::Base
