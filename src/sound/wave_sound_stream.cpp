/*
 * Streams a long sound through a looping ring of three seconds that a thread keeps filled up to
 * two seconds ahead of the write cursor. Play and Replay place the reader, start the thread and
 * wait for its first fill; Stop and Pause ramp the ring down, end the thread and rewind. One
 * re-entrant lock guards the reader, the ring and the play state, and must be given up at every
 * depth while waiting for the thread. A lost ring is rebuilt at the position last heard, either
 * from a caller or on the stream thread. A test gate can replace the thread's sleeps with stepped
 * waits.
 */
#include "sound/wave_sound_stream.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "sound/direct_sound_buffer.h"
#include "sound/direct_sound_config.h"

namespace VeskGameSDK4th::Base {

namespace {

// How often ThreadProc begins the stream again after losses before it gives up.
constexpr int kAttempts = 5;
// The longest wait for the first fill. Play and Replay return true even when it runs out.
constexpr DWORD kStartWait = 500;
// A ring of three seconds must stay a sane allocation.
constexpr DWORD kMaxBytesPerSec = 0x0FFFFFFF / 3;

// Leaves a re-entrant lock at every depth the calling thread holds it, and
// enters it again as deep on the way out: a wait for the stream thread must
// not keep the lock its fills need, however deep the caller nested.
class LockGap {
 public:
  // A thread that does not hold the lock gets depth 0, and nothing is left or entered. When Load
  // calls Release and that calls Stop, the depth is 3. Other threads can change the stream while
  // the gap is open, so callers must test the buffer again afterwards.
  explicit LockGap(CCriticalSection& lock)
      : m_lock(lock), m_depth(lock.IsOwnedByCurrentThread() ? lock.GetCount() : 0) {
    for (int i = 0; i < m_depth; ++i) m_lock.Leave();
  }
  ~LockGap() {
    for (int i = 0; i < m_depth; ++i) m_lock.Enter();
  }
  LockGap(const LockGap&) = delete;
  LockGap& operator=(const LockGap&) = delete;

 private:
  CCriticalSection& m_lock;
  int m_depth;
};

// The test gate's state; stream threads are counted whether or not a gate
// is installed, so a gate knows when none is left.
struct GateState {
  std::mutex lock;
  std::condition_variable changed;
  bool enabled = false;
  std::uint64_t generation = 0;  // passes granted so far
  int alive = 0;                 // stream threads started and not yet gone
  // Stream threads now waiting in GatePark.
  int parked = 0;
  std::uint64_t parkGeneration = 0;  // generation of the latest park
  // The sleep the latest parked thread asked for, handed to the test.
  DWORD parkLength = 0;
};

GateState& Gate() {
  static GateState* gate = new GateState;  // outlives every stream
  return *gate;
}

// Called before the thread is created, so a test that waits does not see a count of zero and take
// the stream for ended.
void GateThreadStarting() {
  std::lock_guard<std::mutex> guard(Gate().lock);
  ++Gate().alive;
}

void GateThreadGone() {
  GateState& g = Gate();
  std::lock_guard<std::mutex> guard(g.lock);
  --g.alive;
  g.changed.notify_all();
}

// Takes the lock though it changes nothing: a parked thread also tests IsRunning, which is not
// guarded by it, and a notify between that test and the wait would be lost.
void GateWake() {
  GateState& g = Gate();
  std::lock_guard<std::mutex> guard(g.lock);
  g.changed.notify_all();
}

// Parks the calling stream thread when a gate is installed; false when none is.
bool GatePark(DWORD milliseconds, CThread& thread) {
  GateState& g = Gate();
  std::unique_lock<std::mutex> guard(g.lock);
  if (!g.enabled) return false;
  // The park ends when the generation moves past this value, when the gate goes away or when the
  // thread is asked to stop.
  const std::uint64_t generation = g.generation;
  ++g.parked;
  g.parkGeneration = generation;
  g.parkLength = milliseconds;
  g.changed.notify_all();
  g.changed.wait(guard, [&] { return !g.enabled || g.generation != generation || !thread.IsRunning(); });
  --g.parked;
  return true;
}

// The caller holds the lock through guard. Returns the sleep asked for, or 0 when no thread is
// left or the time runs out.
DWORD GateWaitParked(std::unique_lock<std::mutex>& guard) {
  GateState& g = Gate();
  // A thread released by Step counts as parked until it wakes. If it parked in generation 1 and
  // Step made it 2, the comparison rejects that old park until the thread parks again.
  auto parkedNow = [&] { return g.parked > 0 && g.parkGeneration == g.generation; };
  // Bounded, so that a broken stream fails its test instead of hanging it.
  g.changed.wait_for(guard, std::chrono::seconds(30), [&] { return parkedNow() || g.alive == 0; });
  return parkedNow() ? g.parkLength : 0;
}

}  // namespace

// ---- test gate ----

StreamThreadGate::StreamThreadGate() {
  GateState& g = Gate();
  std::lock_guard<std::mutex> guard(g.lock);
  g.enabled = true;
  // Parks from an earlier gate do not count for this one.
  ++g.generation;
}

StreamThreadGate::~StreamThreadGate() {
  GateState& g = Gate();
  std::lock_guard<std::mutex> guard(g.lock);
  g.enabled = false;
  g.changed.notify_all();
}

DWORD StreamThreadGate::WaitParked() {
  std::unique_lock<std::mutex> guard(Gate().lock);
  return GateWaitParked(guard);
}

// Lets the parked thread make one pass and waits for its next park. The lock is held from the
// increment to the wait, so that park cannot be missed.
DWORD StreamThreadGate::Step() {
  GateState& g = Gate();
  std::unique_lock<std::mutex> guard(g.lock);
  ++g.generation;
  g.changed.notify_all();
  return GateWaitParked(guard);
}

// Wakes a thread parked at the gate, which would otherwise not notice that it has to stop.
void CWaveSoundDSStream::Thread::OnRequestStop() { GateWake(); }

// ---- CWaveSoundDSStream ----

CWaveSoundDSStream::CWaveSoundDSStream(CDirectSound* directSound) : m_pDirectSound(directSound) {}

CWaveSoundDSStream::~CWaveSoundDSStream() { CWaveSoundDSStream::Release(); }

const WAVEFORMATEX* CWaveSoundDSStream::_Format() { return m_File.IsOpen() ? m_File.GetWaveFormat() : nullptr; }

// Expects no buffer to be attached, since it overwrites the pointer. The rate must be a whole
// number of frames, so that every third of the ring begins on a frame.
bool CWaveSoundDSStream::_CreateBuffer() {
  const WAVEFORMATEX* format = _Format();
  if (!format || format->nBlockAlign == 0 || format->nAvgBytesPerSec == 0 ||
      format->nAvgBytesPerSec > kMaxBytesPerSec || format->nAvgBytesPerSec % format->nBlockAlign != 0)
    return false;
  auto* buffer = new CDirectSoundBuffer(m_pDirectSound);
  // The limit on the rate keeps this product, and the doubled size used later, inside a DWORD. At
  // 176400 bytes per second the ring has 529200 bytes and two seconds are 352800.
  const DWORD size = 3 * format->nAvgBytesPerSec;
  if (!buffer->Create(format, size, false)) {
    delete buffer;
    return false;
  }
  m_pBuffer = buffer;
  m_Size = size;
  return true;
}

void CWaveSoundDSStream::_ReleaseBuffer() {
  if (m_pBuffer) {
    m_pBuffer->Release();
    delete m_pBuffer;
    m_pBuffer = nullptr;
  }
  m_Size = 0;
}

// Unlike IsPlay, leaves a lost buffer alone and does not count a stream that is still starting.
bool CWaveSoundDSStream::_BufferPlaying() {
  DWORD status = 0;
  return _HasBuffer() && m_pBuffer->GetStatus(&status) == 1 &&
         (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) != 0;
}

// Bytes from the write cursor forward to nextWrite around the ring. With 529200 bytes, nextWrite
// 100000 and the cursor at 500000, it is 129200. Had the cursor passed nextWrite by 1000, it would
// be 528200, and callers take anything above two seconds as overtaken.
DWORD CWaveSoundDSStream::_Ahead(DWORD nextWrite, DWORD writeCursor) const {
  return writeCursor > nextWrite ? nextWrite + m_Size - writeCursor : nextWrite - writeCursor;
}

bool CWaveSoundDSStream::Load(const std::string& name) {
  CCriticalLock lock(&m_Lock);
  Release();
  if (!m_File.Open(name)) return false;
  if (!_Format() || !_CreateBuffer()) {
    Release();
    return false;
  }
  m_FileName = name;
  m_PausePos = 0.0;
  m_Loop = false;
  m_Pause = false;
  m_Starting = false;
  m_DataEnd = 0;
  m_File.SetCurrentPos(0.0);
  return true;
}

// Checks the caller's file but keeps no hold on it, so the caller may close it.
bool CWaveSoundDSStream::Create(const std::string& name, IAudioFile* file) {
  // The stream reads through a reader of its own, opened on the same name.
  if (!file || !file->GetWaveFormat()) return false;
  return Load(name);
}

void CWaveSoundDSStream::Release() {
  CCriticalLock lock(&m_Lock);
  if (_BufferPlaying()) Stop();
  // Needed even after Stop was skipped: a thread may still be starting or may have ended by
  // itself. The buffer and the reader go only when no thread can use them.
  _EndThread();
  _ReleaseBuffer();
  m_File.Close();
  m_FileName.clear();
  m_PausePos = 0.0;
  m_Loop = false;
  m_Pause = false;
  m_Starting = false;
  m_DataEnd = 0;
}

void CWaveSoundDSStream::_EndThread() {
  // Asked for while the lock is still held: a thread that gets the lock in the gap sees the
  // request and leaves without starting the ring. This method waits for the stream thread, so that
  // thread must not call it.
  m_Thread.RequestStop();
  LockGap gap(m_Lock);
  m_Thread.Stop();
}

bool CWaveSoundDSStream::_StartThread() {
  _EndThread();  // one that ended on its own is still attached
  // Makes IsPlay answer true before the ring runs.
  m_Starting = true;
  // Reset before the thread exists, or its signal could be wiped out.
  m_Started.Reset();
  GateThreadStarting();
  if (_CreateThread(kThreadPriority)) return true;
  GateThreadGone();
  m_Starting = false;
  return false;
}

void CWaveSoundDSStream::_WaitStarted() {
  // The first fill needs the lock, so waiting with it held would run into the timeout.
  LockGap gap(m_Lock);
  m_Started.Wait(kStartWait);
}

// Also rewinds the reader and the ring, so Pause has to take the position and the loop flag before
// calling it.
void CWaveSoundDSStream::_ClearPlayState() {
  m_PausePos = 0.0;
  m_Loop = false;
  m_Pause = false;
  m_Starting = false;
  m_DataEnd = 0;
  if (m_File.IsOpen()) m_File.SetCurrentPos(0.0);
  if (m_pBuffer) m_pBuffer->SetCurrentPosition(0);
}

bool CWaveSoundDSStream::Play(bool loop, double start) {
  CCriticalLock lock(&m_Lock);
  if (!_HasBuffer()) return false;
  if (IsPlay()) Stop();
  // IsPlay can rebuild the buffer and Stop opens the lock for a while, so the buffer may be gone
  // by now.
  if (!_HasBuffer()) return false;
  m_PausePos = 0.0;
  m_Loop = loop;
  m_Pause = false;
  m_DataEnd = 0;
  // The start time moves the reader alone; the ring begins at 0 whatever the start.
  m_File.SetCurrentPos(start);
  m_pBuffer->SetCurrentPosition(0);
  if (!_StartThread()) {
    DebugTrace("CWaveSoundDSStream::Play() サウンド再生スレッド作成失敗");
    return false;
  }
  _WaitStarted();
  return true;
}

bool CWaveSoundDSStream::Stop() {
  CCriticalLock lock(&m_Lock);
  bool result = _HasBuffer();
  // The lock stays held through the ramp and until the stop request, so the thread cannot start
  // the ring again in between.
  if (result && _BufferPlaying()) result = StopWithRamp(m_pBuffer);
  _EndThread();
  _ClearPlayState();
  return result;
}

bool CWaveSoundDSStream::Pause() {
  CCriticalLock lock(&m_Lock);
  if (!_HasBuffer()) return false;
  bool result = true;
  if (_BufferPlaying()) result = StopWithRamp(m_pBuffer);
  _EndThread();
  // Read after the thread has ended, when reader and m_DataEnd no longer move, and before the
  // rewind below.
  const double position = GetCurrentPos();
  const bool loop = m_Loop;
  _ClearPlayState();
  m_Loop = loop;
  m_Pause = true;
  m_PausePos = position;
  return result;
}

bool CWaveSoundDSStream::Replay() {
  CCriticalLock lock(&m_Lock);
  if (!_HasBuffer()) return false;
  if (IsPlay()) Stop();
  if (!_HasBuffer()) return false;
  // Is 0 when no pause was recorded, and the sound then starts from its beginning. The loop flag
  // is kept.
  m_File.SetCurrentPos(m_PausePos);
  m_PausePos = 0.0;
  m_Pause = false;
  m_DataEnd = 0;
  m_pBuffer->SetCurrentPosition(0);
  if (!_StartThread()) {
    DebugTrace("CWaveSoundDSStream::Replay() サウンド再生スレッド作成失敗");
    return false;
  }
  _WaitStarted();
  return true;
}

bool CWaveSoundDSStream::SetCurrentPos(double seconds) {
  CCriticalLock lock(&m_Lock);
  // Moves the reader alone; audio already in the ring is still heard first.
  return _HasBuffer() && m_File.SetCurrentPos(seconds);
}

double CWaveSoundDSStream::GetCurrentPos() {
  CCriticalLock lock(&m_Lock);
  const WAVEFORMATEX* format = _Format();
  DWORD play = 0, write = 0;
  if (!_HasBuffer() || !format || format->nAvgBytesPerSec == 0 || !m_pBuffer->GetCurrentPosition(&play, &write))
    return 0.0;
  // The file is read ahead of the cursor by what lies between it and the
  // end of the written audio.
  const DWORD ahead = m_DataEnd >= play ? m_DataEnd - play : m_DataEnd + m_Size - play;
  // With the reader at 5.0 seconds, m_DataEnd 100000, play 452800 and a ring of 529200, 176400
  // bytes are still unheard. At that rate this is one second, so the position is 4.0.
  double position = m_File.GetCurrentPos() - static_cast<double>(ahead) / format->nAvgBytesPerSec;
  // In a 10-second loop with the reader at 0.5 and one second unheard, -0.5 becomes 9.5.
  if (position < 0.0) position += m_File.GetLength();  // the reader has wrapped
  return position;
}

bool CWaveSoundDSStream::SetVolume(int volume) {
  CCriticalLock lock(&m_Lock);
  return _HasBuffer() && m_pBuffer->SetVolume(volume);
}

int CWaveSoundDSStream::GetVolume() {
  CCriticalLock lock(&m_Lock);
  int v = 0;
  return _HasBuffer() && m_pBuffer->GetVolume(&v) ? v : 0;
}

bool CWaveSoundDSStream::SetPan(int pan) {
  CCriticalLock lock(&m_Lock);
  return _HasBuffer() && m_pBuffer->SetPan(pan);
}

int CWaveSoundDSStream::GetPan() {
  CCriticalLock lock(&m_Lock);
  int p = 0;
  return _HasBuffer() && m_pBuffer->GetPan(&p) ? p : 0;
}

bool CWaveSoundDSStream::SetFrequency(int frequency) {
  CCriticalLock lock(&m_Lock);
  return _HasBuffer() && frequency >= 0 && m_pBuffer->SetFrequency(static_cast<DWORD>(frequency));
}

int CWaveSoundDSStream::GetFrequency() {
  CCriticalLock lock(&m_Lock);
  DWORD f = 0;
  return _HasBuffer() && m_pBuffer->GetFrequency(&f) ? static_cast<int>(f) : 0;
}

bool CWaveSoundDSStream::IsPlay() {
  CCriticalLock lock(&m_Lock);
  if (!_HasBuffer()) return false;
  DWORD status = 0;
  int r = m_pBuffer->GetStatus(&status);
  if (r < 0) {
    // A lost buffer is rebuilt here, and the stream thread started again if it was running.
    if (!Restore() || !_HasBuffer()) return false;
    status = 0;
    r = m_pBuffer->GetStatus(&status);
  }
  return (r == 1 && (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) != 0) || m_Starting;
}

bool CWaveSoundDSStream::IsPause() {
  CCriticalLock lock(&m_Lock);
  return m_Pause;
}

bool CWaveSoundDSStream::IsLoop() {
  CCriticalLock lock(&m_Lock);
  return m_Loop;
}

double CWaveSoundDSStream::GetLength() {
  CCriticalLock lock(&m_Lock);
  return _HasBuffer() ? m_File.GetLength() : 0.0;
}

std::string CWaveSoundDSStream::GetFileName() {
  CCriticalLock lock(&m_Lock);
  return m_FileName;
}

// ---- restore ----

bool CWaveSoundDSStream::_Rebuild() {
  // Carries the settings and the heard position over to a new ring. The caller holds the lock, and
  // no other thread may be filling.
  const auto* config = CDirectSoundConfig::GetInstance();
  m_pBuffer->Stop();
  int volume = 0, pan = 0;
  DWORD frequency = 0;
  m_pBuffer->GetVolume(&volume);
  if (config->m_PanControl) m_pBuffer->GetPan(&pan);
  if (config->m_FrequencyControl) m_pBuffer->GetFrequency(&frequency);
  // Taken before the release, which drops the cursor and sets m_Size to 0.
  const double position = GetCurrentPos();
  _ReleaseBuffer();
  if (!_CreateBuffer()) return false;
  // The reader goes back to what was last heard, so the unheard audio of the lost ring is read
  // again.
  m_File.SetCurrentPos(position);
  m_pBuffer->SetCurrentPosition(0);
  m_pBuffer->SetVolume(volume);
  if (config->m_PanControl) m_pBuffer->SetPan(pan);
  if (config->m_FrequencyControl) m_pBuffer->SetFrequency(frequency);
  m_DataEnd = 0;
  return true;
}

bool CWaveSoundDSStream::Restore() {
  CCriticalLock lock(&m_Lock);
  DebugTrace("CWaveSoundDSStream::Restore()");
  if (!_HasBuffer() || !_Format()) return false;
  DWORD status = 0;
  if (m_pBuffer->GetStatus(&status) == 1) return true;
  // Whether it played comes from the stream's own state, never from IsPlay,
  // which restores a lost buffer through here.
  const bool played = m_Starting || m_Thread.IsRunning();
  if (played) m_pBuffer->Stop();
  _EndThread();
  m_Starting = false;
  // The lock was open while the thread ended, so the buffer is tested again.
  if (!_HasBuffer() || !_Rebuild()) return false;
  // Starts the thread directly, not through Play, which would reset the loop flag and the
  // position. It does not wait for the first fill.
  if (played && !_StartThread()) {
    DebugTrace("CWaveSoundDSStream::Restore() サウンド再生スレッド作成失敗");
    return false;
  }
  return true;
}

// The stream thread's own way to rebuild: Restore would wait for the very thread that calls it.
// True makes ThreadProc run another attempt.
bool CWaveSoundDSStream::_RestoreInnerThread() {
  DebugTrace("CWaveSoundDSStream::_RestoreInnerThread()");
  CCriticalLock lock(&m_Lock);
  if (!_HasBuffer() || !_Format()) return false;
  DWORD status = 0;
  if (m_pBuffer->GetStatus(&status) == 1) return true;
  if (!_Rebuild()) return false;
  // Keeps IsPlay true until the next attempt has started the new ring.
  m_Starting = true;
  return true;
}

// ---- the stream thread ----

bool CWaveSoundDSStream::_Sleep(DWORD milliseconds) {
  // Call it without the lock, or callers would be shut out for the whole sleep. False means the
  // thread must leave.
  if (!GatePark(milliseconds, m_Thread)) m_Thread.Sleep(milliseconds);
  return m_Thread.IsRunning();
}

int CWaveSoundDSStream::_WriteBuffer(DWORD offset, DWORD bytes, DWORD* written) {
  *written = 0;
  // The result is -1 for a failed lock or unlock, 1 when a sound that does not loop ran out,
  // otherwise 0. The silence added is not part of written.
  if (bytes == 0) return 0;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  // A range across the ring's end comes in two parts: 100000 bytes from 500000 in a ring of 529200
  // are 29200 and then 70800.
  if (m_pBuffer->Lock(offset, bytes, &part1, &bytes1, &part2, &bytes2) != 1) return -1;
  bool end = false;
  auto fill = [&](void* part, DWORD size) {
    if (!part || size == 0) return;
    std::uint32_t got = 0;
    // Once the audio has ended in the first part, the second gets silence only.
    if (!end) {
      bool ran_out = false;
      got = m_File.Read(part, size, m_Loop, &ran_out);
      // A larger count would make the size of the silence below wrap around.
      if (got > size) got = size;
      if (ran_out && !m_Loop) end = true;
    }
    std::memset(static_cast<std::uint8_t*>(part) + got, 0, size - got);  // silence behind the audio
    *written += got;
  };
  fill(part1, bytes1);
  fill(part2, bytes2);
  if (!m_pBuffer->Unlock(part1, bytes1, part2, bytes2)) return -1;
  return end ? 1 : 0;
}

int CWaveSoundDSStream::_WriteBufferZero(DWORD offset, DWORD bytes) {
  if (bytes == 0) return 0;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  if (m_pBuffer->Lock(offset, bytes, &part1, &bytes1, &part2, &bytes2) != 1) {
    DebugTrace("CWaveSoundDSStream::_WriteBufferZero() Lock()に失敗しました");
    return -1;
  }
  if (part1) std::memset(part1, 0, bytes1);
  if (part2) std::memset(part2, 0, bytes2);
  return m_pBuffer->Unlock(part1, bytes1, part2, bytes2) ? 0 : -1;
}

// Runs on the stream thread with the lock held, so it clears the state but does not end the
// thread.
void CWaveSoundDSStream::_StopAtEnd() {
  m_pBuffer->Stop();  // only silence is left: no ramp
  _ClearPlayState();
}

void CWaveSoundDSStream::ThreadProc() {
  Run run = Run::kRetry;
  // An attempt asks for another one only after a successful restore; a stop or a normal end leaves
  // the loop.
  for (int attempt = 0; attempt < kAttempts && run == Run::kRetry; ++attempt) run = _StreamAttempt();
  {
    CCriticalLock lock(&m_Lock);
    m_Starting = false;
  }
  // Whoever waits for the start learns at once that there is none; and a
  // stream that ended tells from its own state that it does not play.
  m_Started.Set();
  m_Thread.RequestStop();
  // Balances the count that _StartThread raised.
  GateThreadGone();
}

CWaveSoundDSStream::Run CWaveSoundDSStream::_StreamAttempt() {
  DWORD nextWrite = 0;
  bool end = false;
  {
    CCriticalLock lock(&m_Lock);
    // A stop asked for while this thread waited for the lock wins: nothing
    // may start the ring behind the back of the Stop that holds it now.
    if (!m_Thread.IsRunning() || !_HasBuffer() || !_Format()) return Run::kLeave;
    const DWORD twoSeconds = 2 * m_Size / 3;
    DWORD play = 0, write = 0, written = 0;
    // Silences the whole ring, because the fill below begins at the write cursor and leaves a
    // third of the ring untouched.
    int r = _WriteBufferZero(0, m_Size);
    if (r == 0) r = m_pBuffer->GetCurrentPosition(&play, &write) ? _WriteBuffer(write, twoSeconds, &written) : -1;
    if (r < 0) {
      DebugTrace("CWaveSoundDSStream::ThreadProc() バッファ初期化中にロスト");
      return _RestoreInnerThread() ? Run::kRetry : Run::kLeave;
    }
    end = (r == 1);
    // Counts the silence too, while m_DataEnd marks the end of real audio. From cursor 0 with
    // 100000 bytes of audio, nextWrite is 352800 and m_DataEnd 100000.
    nextWrite = (write + twoSeconds) % m_Size;
    m_DataEnd = (write + written) % m_Size;
    // The ring loops even for a sound that does not; m_Loop decides only how the file is read.
    if (m_pBuffer->Play(true) != 1) return _RestoreInnerThread() ? Run::kRetry : Run::kLeave;
    m_Starting = false;
  }
  m_Started.Set();
  if (!_Sleep(kRefillSleep)) return Run::kLeave;
  // Less than two seconds were left in the file, so there is nothing to refill.
  if (end) return _EndPhase(nextWrite);
  for (;;) {
    {
      CCriticalLock lock(&m_Lock);
      if (!m_Thread.IsRunning() || !_HasBuffer()) return Run::kLeave;
      const DWORD twoSeconds = 2 * m_Size / 3;
      DWORD play = 0, write = 0, written = 0;
      if (!m_pBuffer->GetCurrentPosition(&play, &write)) return _RestoreInnerThread() ? Run::kRetry : Run::kLeave;
      DWORD ahead = _Ahead(nextWrite, write);
      if (ahead > twoSeconds) {
        // The cursor overtook the audio (the thread was held up): go on from
        // the cursor instead of computing a wrapped, huge amount.
        nextWrite = write;
        ahead = 0;
      }
      // Tops the ring up to two seconds. If 264600 bytes are still ahead of 352800, it writes
      // 88200.
      const DWORD amount = twoSeconds - ahead;
      const int r = _WriteBuffer(nextWrite, amount, &written);
      if (r < 0) return _RestoreInnerThread() ? Run::kRetry : Run::kLeave;
      m_DataEnd = (nextWrite + written) % m_Size;
      nextWrite = (nextWrite + amount) % m_Size;
      end = (r == 1 && !m_Loop);
    }
    if (end) return _EndPhase(nextWrite);
    if (!_Sleep(kRefillSleep)) return Run::kLeave;
  }
}

// Feeds silence after the last audio and stops the ring once the play cursor has passed m_DataEnd.
CWaveSoundDSStream::Run CWaveSoundDSStream::_EndPhase(DWORD nextWrite) {
  DWORD play = 0, write = 0;
  bool wrapped = false;
  {
    CCriticalLock lock(&m_Lock);
    if (!m_Thread.IsRunning() || !_HasBuffer()) return Run::kLeave;
    m_pBuffer->GetCurrentPosition(&play, &write);
    // The end lies behind the cursor: it must pass the ring's end first.
    wrapped = m_DataEnd <= play;
  }
  for (;;) {
    {
      CCriticalLock lock(&m_Lock);
      if (!m_Thread.IsRunning() || !_HasBuffer()) return Run::kLeave;
      const DWORD oneSecond = m_Size / 3;
      const DWORD twoSeconds = 2 * m_Size / 3;
      // A cursor lower than on the last pass has gone round the ring's end.
      const DWORD previous = play;
      if (!m_pBuffer->GetCurrentPosition(&play, &write)) return _RestoreInnerThread() ? Run::kRetry : Run::kLeave;
      DWORD ahead = _Ahead(nextWrite, write);
      if (ahead > twoSeconds) {
        nextWrite = write;
        ahead = 0;
      }
      // Writes only when a second or less is left, then fills back up to two: from 100000 ahead it
      // adds 252800.
      if (ahead <= oneSecond) {
        // Keep silence ahead so the looping ring never replays old audio.
        const DWORD amount = twoSeconds - ahead;
        if (_WriteBufferZero(nextWrite, amount) < 0) return _RestoreInnerThread() ? Run::kRetry : Run::kLeave;
        nextWrite = (nextWrite + amount) % m_Size;
      }
      // With m_DataEnd 100000 and play at 400000, the audio's end is still to come. When play
      // drops to 20000 the flag clears, and the next pass, made without a sleep, compares
      // directly.
      if (wrapped) {
        if (previous > play) {
          wrapped = false;
          continue;
        }
      } else if (m_DataEnd < play || previous > play) {
        // With m_DataEnd at 500000, this is reached at play 510000, or at 3000 after 480000, when
        // the cursor crossed both the audio's end and the ring's between two passes.
        _StopAtEnd();
        return Run::kStopped;
      }
    }
    if (!_Sleep(kEndSleep)) return Run::kLeave;
  }
}

}  // namespace VeskGameSDK4th::Base
