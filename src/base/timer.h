// Millisecond stopwatches. The first one raises the system timer resolution to
// its minimum when that is below 8 ms, for the rest of the process, and then
// every stopwatch reads timeGetTime; otherwise they read GetTickCount.
#pragma once

#include "base/singleton.h"
#include "platform/win32/time.h"

namespace VeskGameSDK4th::Base {

class CTimerInitializer {
 public:
  static CTimerInitializer* GetInstance() { return CSingleton<CTimerInitializer>::GetInstance(); }
  CTimerInitializer();
  virtual ~CTimerInitializer();
  CTimerInitializer(const CTimerInitializer&) = delete;
  CTimerInitializer& operator=(const CTimerInitializer&) = delete;

  bool IsRaised() const { return m_raised; }
  const TIMECAPS& GetCaps() const { return m_caps; }

 private:
  bool m_raised = false;
  TIMECAPS m_caps{};
};

class ITimer {
 public:
  virtual void Reset() = 0;
  virtual void Start() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Resume() = 0;
  virtual DWORD GetTime() = 0;
  virtual void SetTime(DWORD milliseconds) = 0;
  virtual ~ITimer() = default;
};

// A stopwatch over one clock: stopped (mark 0) after construction, Reset, Pause
// and Stop; running after Start, Resume and SetTime. Pause and Stop of a stopped
// watch change nothing, and GetTime of a stopped watch answers the time it holds
// without starting it. Arithmetic is unsigned and wraps with the clock.
class CClockTimer : public ITimer {
 public:
  void Reset() override;
  void Start() override;
  void Pause() override;
  void Stop() override;
  void Resume() override;
  DWORD GetTime() override;
  void SetTime(DWORD milliseconds) override;

 protected:
  virtual DWORD Now() = 0;

 private:
  DWORD m_elapsed = 0;
  DWORD m_startMark = 0;
};

class CNormalTimer : public CClockTimer {
 protected:
  DWORD Now() override { return timeGetTime(); }
};

class CTickTimer : public CClockTimer {
 protected:
  DWORD Now() override { return GetTickCount(); }
};

class CTimer : public ITimer {
 public:
  CTimer();
  ~CTimer() override;
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  void Reset() override;
  void Start() override;
  void Pause() override;
  void Stop() override;
  void Resume() override;
  DWORD GetTime() override;
  void SetTime(DWORD milliseconds) override;

 private:
  ITimer* m_backEnd;
};

}  // namespace VeskGameSDK4th::Base
