// A long sound streamed through a ring of three seconds: a thread of its own
// keeps about two seconds of decoded audio ahead of the write cursor, and at
// the end of a one-shot file writes silence behind it and stops the ring
// once the play cursor has passed the last audio.
#pragma once

#include <cstdint>
#include <string>

#include "base/critical_section.h"
#include "base/event.h"
#include "base/thread.h"
#include "sound/audio_file.h"
#include "sound/wave_sound.h"

namespace VeskGameSDK4th::Base {

class CDirectSound;
class IDSoundBuffer;

// The thread is a member rather than a base: CThread::Stop and ISound::Stop
// share a signature with different results.
class CWaveSoundDSStream : public IWaveSoundDSBase {
 public:
  static constexpr int kThreadPriority = 15;
  static constexpr DWORD kRefillSleep = 1000;
  static constexpr DWORD kEndSleep = 10;

  explicit CWaveSoundDSStream(CDirectSound* directSound);
  ~CWaveSoundDSStream() override;
  CWaveSoundDSStream(const CWaveSoundDSStream&) = delete;
  CWaveSoundDSStream& operator=(const CWaveSoundDSStream&) = delete;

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

  // The stream thread's body.
  void ThreadProc();

 protected:
  // Makes the stream thread (tests make it fail).
  virtual bool _CreateThread(int priority) { return m_Thread.Start(priority); }

 private:
  class Thread : public CThread {
   public:
    explicit Thread(CWaveSoundDSStream* owner) : m_pOwner(owner) {}
    void ThreadProc() override { m_pOwner->ThreadProc(); }
    void OnRequestStop() override;

   private:
    CWaveSoundDSStream* m_pOwner;
  };

  enum class Run { kStopped, kRetry, kLeave };

  bool _HasBuffer() const { return m_pDirectSound != nullptr && m_pBuffer != nullptr; }
  const WAVEFORMATEX* _Format();
  bool _CreateBuffer();
  void _ReleaseBuffer();
  // The buffer's status shows it playing (no restore on loss).
  bool _BufferPlaying();
  // Asks the thread to end and joins it with the lock left at every depth
  // this thread holds, so a fill waiting for the lock can finish.
  void _EndThread();
  // Starts the thread with the starting flag set; false when no thread
  // could be made.
  bool _StartThread();
  // Leaves the lock, waits a little for the thread to have the ring playing.
  void _WaitStarted();
  void _ClearPlayState();
  // Sleeps (or parks at the test gate); false when the thread should leave.
  bool _Sleep(DWORD milliseconds);
  Run _StreamAttempt();
  Run _EndPhase(DWORD nextWrite);
  // -1 lost, 0 going on, 1 end of a one-shot file reached.
  int _WriteBuffer(DWORD offset, DWORD bytes, DWORD* written);
  int _WriteBufferZero(DWORD offset, DWORD bytes);
  void _StopAtEnd();
  bool _RestoreInnerThread();
  // Rebuilds the ring with the sound's settings; the caller has stopped the
  // thread or is the thread. False when no new ring could be made.
  bool _Rebuild();
  // Bytes between the write cursor and the next write, with the cursor
  // wrapped around the ring as needed.
  DWORD _Ahead(DWORD nextWrite, DWORD writeCursor) const;

  CDirectSound* m_pDirectSound;
  IDSoundBuffer* m_pBuffer = nullptr;
  std::string m_FileName;
  CAudioFile m_File;
  bool m_Loop = false;
  bool m_Pause = false;
  bool m_Starting = false;
  DWORD m_DataEnd = 0;
  double m_PausePos = 0.0;
  CEventManual m_Started;
  CCriticalSection m_Lock;
  DWORD m_Size = 0;  // ring bytes: three seconds
  Thread m_Thread{this};  // last: joined before the members it reads go
};

// Test hook: while one lives, every stream thread parks at each of its sleeps
// instead of sleeping, and goes on one pass each time the test steps it. A
// stop request ends a park at once.
class StreamThreadGate {
 public:
  StreamThreadGate();
  // Lets every parked thread go (streams should be stopped first).
  ~StreamThreadGate();
  StreamThreadGate(const StreamThreadGate&) = delete;
  StreamThreadGate& operator=(const StreamThreadGate&) = delete;

  // Waits until a stream thread is parked at the latest pass, or none is
  // left; the sleep's length in ms (0 when no thread is left).
  DWORD WaitParked();
  // Lets the parked threads go one pass, then waits as WaitParked.
  DWORD Step();
};

}  // namespace VeskGameSDK4th::Base
