/*
 * Measures elapsed milliseconds with a clock that can be paused and set. CClockTimer sums finished
 * stretches in m_elapsed and keeps the start of the running one in m_startMark, where 0 means not
 * running. CTimer owns a back end chosen by whether the timer period was raised.
 */
#include "base/timer.h"

namespace VeskGameSDK4th::Base {

namespace {
constexpr UINT kRaiseBelow = 8;
}

CTimerInitializer::CTimerInitializer() {
  if (timeGetDevCaps(&m_caps, sizeof m_caps) != TIMERR_NOERROR) return;
  // A minimum period of 1 is requested, one of 10 is not; m_raised makes the destructor undo only
  // a successful request.
  if (m_caps.wPeriodMin < kRaiseBelow && timeBeginPeriod(m_caps.wPeriodMin) == TIMERR_NOERROR) m_raised = true;
}

CTimerInitializer::~CTimerInitializer() {
  if (m_raised) timeEndPeriod(m_caps.wPeriodMin);
}

void CClockTimer::Reset() {
  m_elapsed = 0;
  m_startMark = 0;
}

void CClockTimer::Start() {
  m_elapsed = 0;
  m_startMark = Now();
}

void CClockTimer::Pause() {
  if (m_startMark == 0) return;
  m_elapsed += Now() - m_startMark;
  m_startMark = 0;
}

void CClockTimer::Stop() { Pause(); }

void CClockTimer::Resume() { m_startMark = Now(); }

DWORD CClockTimer::GetTime() {
  if (m_startMark == 0) return m_elapsed;
  const DWORD now = Now();
  // Moving the mark keeps a stretch from being counted twice: mark 1000 and now 1250 add 250.
  // Unsigned subtraction stays right across a wrap to 0.
  m_elapsed += now - m_startMark;
  m_startMark = now;
  return m_elapsed;
}

void CClockTimer::SetTime(DWORD milliseconds) {
  m_elapsed = milliseconds;
  m_startMark = Now();
}

CTimer::CTimer() {
  if (CTimerInitializer::GetInstance()->IsRaised())
    m_backEnd = new CNormalTimer;
  else
    m_backEnd = new CTickTimer;
}

CTimer::~CTimer() { delete m_backEnd; }

void CTimer::Reset() {
  if (m_backEnd) m_backEnd->Reset();
}
void CTimer::Start() {
  if (m_backEnd) m_backEnd->Start();
}
void CTimer::Pause() {
  if (m_backEnd) m_backEnd->Pause();
}
void CTimer::Stop() {
  if (m_backEnd) m_backEnd->Stop();
}
void CTimer::Resume() {
  if (m_backEnd) m_backEnd->Resume();
}
DWORD CTimer::GetTime() { return m_backEnd ? m_backEnd->GetTime() : 0; }
void CTimer::SetTime(DWORD milliseconds) {
  if (m_backEnd) m_backEnd->SetTime(milliseconds);
}

}  // namespace VeskGameSDK4th::Base
