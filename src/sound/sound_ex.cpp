/*
 * Moves volume and pan over time, and restarts the sound a counted number of times, through
 * entries on the application's interval timer. Starting a fade or repeat first ends the one before
 * it, then adds an entry whose callback works until it ends itself. Stop ends whatever is running,
 * and Load, Release and Play go through it. m_Lock2 guards the state shared with the timer thread;
 * it is taken before the base class takes its own lock, and the reverse order could deadlock.
 */
#include "sound/sound_ex.h"

#include <cstdlib>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "base/function_callback.h"
#include "base/interval_timer.h"

namespace VeskGameSDK4th::Base {

namespace {

constexpr DWORD kFadeDelay = 10;
// Milliseconds between two fade steps. The length of a fade is divided by it, so 1000 ms make 66
// steps.
constexpr DWORD kFadePeriod = 15;

// Drops the sign and caps the magnitude: -300 gives 300, 1500 gives 1000. PanFromLevel therefore
// reads the sign from its own argument.
int Clamp1000(int level) {
  const int m = level < 0 ? -level : level;
  return m > 1000 ? 1000 : m;
}

}  // namespace

int CSoundEx::VolumeFromLevel(int level) {
  CLogCounter counter;
  counter.Set(-10000, 0, 1000);
  counter.SetPosition(Clamp1000(level));
  return counter.GetValue();
}

int CSoundEx::PanFromLevel(int level) {
  CLogCounter counter;
  counter.Set(0, level < 0 ? -10000 : 10000, -1000);
  counter.SetPosition(Clamp1000(level));
  return counter.GetValue();
}

// Inverts VolumeFromLevel by search: the first level whose volume reaches the given one wins, so a
// value between two levels rounds up. A volume that no level reaches gives 0.
int CSoundEx::LevelFromVolume(int volume) {
  for (int l = 0; l <= 1000; ++l) {
    if (VolumeFromLevel(l) >= volume) return l;
  }
  return 0;
}

int CSoundEx::LevelFromPan(int pan) {
  if (pan == 0) return 0;
  for (int m = 0; m <= 1000; ++m) {
    if (pan < 0 ? PanFromLevel(-m) <= pan : PanFromLevel(m) >= pan) return pan < 0 ? -m : m;
  }
  return 0;
}

CSoundEx::CSoundEx() : CSoundEx(CAppManager::GetCurrentApp()) {}

CSoundEx::CSoundEx(IAppBase* app) : m_pApp(app) {}

CSoundEx::~CSoundEx() {
  if (CIntervalTimer* timer = _Timer()) {
    std::vector<DWORD> ids;
    {
      CCriticalLock lock(&m_Lock2);
      _EndVolumeFade();
      _EndPanFade();
      _EndRepeat();
      ids.swap(m_RetiredIds);
    }
    // No callback may still run on this object once it goes: also those of
    // entries replaced earlier, which may be under way on the timer thread
    // and waiting for the lock released above.
    for (DWORD id : ids) timer->WaitRemoved(id);
  }
  CSoundEx::Release();
}

CIntervalTimer* CSoundEx::_Timer() { return m_pApp ? m_pApp->GetIntervalTimer() : nullptr; }

// Does not wait for the entry: callers hold m_Lock2, which its callback may need, and _OnRepeat
// even retires the entry it is running in.
void CSoundEx::_Retire(CIntervalTimer* timer, DWORD id) {
  timer->Remove(id);
  // Forget the entries the timer has dropped since, so the list stays short.
  std::erase_if(m_RetiredIds, [timer](DWORD old) { return timer->CountEntries(old) == 0; });
  m_RetiredIds.push_back(id);
}

// ---- level scales ----

bool CSoundEx::SetVolumeLevel(int level) {
  CCriticalLock lock(&m_Lock2);
  // Comes first because ending a fade sets that fade's end volume, which would otherwise overwrite
  // the new one.
  _EndVolumeFade();
  return CSharedSound::SetVolume(VolumeFromLevel(level));
}

int CSoundEx::GetVolumeLevel() { return LevelFromVolume(GetVolume()); }

bool CSoundEx::SetPanLevel(int level) {
  CCriticalLock lock(&m_Lock2);
  _EndPanFade();
  return CSharedSound::SetPan(PanFromLevel(level));
}

int CSoundEx::GetPanLevel() { return LevelFromPan(GetPan()); }

// ---- volume fade ----

void CSoundEx::_StartVolumeFade(int level, unsigned milliseconds, bool stopAtEnd) {
  CCriticalLock lock(&m_Lock2);
  // A fade under way jumps to its end level here, so the new one starts from that level and not
  // from the volume heard a moment ago.
  _EndVolumeFade();
  CIntervalTimer* timer = _Timer();
  if (!timer) return;
  const unsigned steps = milliseconds / kFadePeriod;
  m_VolumeCounter.Set(GetVolumeLevel(), level, steps == 0 ? 1 : static_cast<int>(steps));
  const unsigned run = ++m_VolumeFadeRun;
  // The entry may fire before the fields below are set, but its callback waits for m_Lock2 and
  // then finds them complete.
  m_VolumeFadeId =
      timer->Add(make_function_callback([this, run] { _OnVolumeFade(run); }), kFadeDelay, kFadePeriod, 0);
  m_StopAtEnd = stopAtEnd;
  m_VolumeFade = true;
}

void CSoundEx::_OnVolumeFade(unsigned run) {
  CCriticalLock lock(&m_Lock2);
  if (!m_VolumeFade || run != m_VolumeFadeRun) return;
  // Goes past this class's own SetVolume, which would end the very fade that is running.
  CSharedSound::SetVolume(VolumeFromLevel(m_VolumeCounter.GetValue()));
  if (m_VolumeCounter.IsEnd()) {
    _EndVolumeFade();
  } else {
    m_VolumeCounter.Next();
  }
}

void CSoundEx::_EndVolumeFade() {
  CCriticalLock lock(&m_Lock2);
  if (!m_VolumeFade) return;
  // Cleared before Stop(), which calls this method again; the nested call then returns at once
  // instead of recursing.
  m_VolumeFade = false;
  if (m_StopAtEnd) {
    m_StopAtEnd = false;
    Stop();
  }
  if (CIntervalTimer* timer = _Timer()) _Retire(timer, m_VolumeFadeId);
  CSharedSound::SetVolume(VolumeFromLevel(m_VolumeCounter.GetEnd()));
}

// ---- pan fade ----

void CSoundEx::_StartPanFade(int level, unsigned milliseconds) {
  CCriticalLock lock(&m_Lock2);
  _EndPanFade();
  CIntervalTimer* timer = _Timer();
  if (!timer) return;
  const unsigned steps = milliseconds / kFadePeriod;
  m_PanCounter.Set(GetPanLevel(), level, steps == 0 ? 1 : static_cast<int>(steps));
  const unsigned run = ++m_PanFadeRun;
  m_PanFadeId = timer->Add(make_function_callback([this, run] { _OnPanFade(run); }), kFadeDelay, kFadePeriod, 0);
  m_PanFade = true;
}

void CSoundEx::_OnPanFade(unsigned run) {
  CCriticalLock lock(&m_Lock2);
  if (!m_PanFade || run != m_PanFadeRun) return;
  CSharedSound::SetPan(PanFromLevel(m_PanCounter.GetValue()));
  if (m_PanCounter.IsEnd()) {
    _EndPanFade();
  } else {
    m_PanCounter.Next();
  }
}

void CSoundEx::_EndPanFade() {
  CCriticalLock lock(&m_Lock2);
  if (!m_PanFade) return;
  m_PanFade = false;
  if (CIntervalTimer* timer = _Timer()) _Retire(timer, m_PanFadeId);
  CSharedSound::SetPan(PanFromLevel(m_PanCounter.GetEnd()));
}

// ---- counted repeat ----

DWORD CSoundEx::_RepeatDelay(int before) {
  // A 2.5 s sound with 20 ms ahead gives 2480 ms. A 12 ms sound gives -8, which as a DWORD would
  // wrap to about 49 days, hence the 0.
  const long long ms = static_cast<long long>(CSharedSound::GetLength() * 1000.0) - before;
  return ms > 0 ? static_cast<DWORD>(ms) : 0;
}

DWORD CSoundEx::_AddRepeatEntry(CIntervalTimer* timer, DWORD delay) {
  const unsigned run = m_RepeatRun;
  return timer->Add(make_function_callback([this, run] { _OnRepeat(run); }), delay, 1, 0);
}

void CSoundEx::_StartRepeat(int count, double start) {
  CCriticalLock lock(&m_Lock2);
  _EndRepeat();
  CIntervalTimer* timer = _Timer();
  if (count < 1 || !timer) {
    CSharedSound::Play(true, start);
    return;
  }
  ++m_RepeatRun;
  m_RepeatId = _AddRepeatEntry(timer, _RepeatDelay(20));
  CSharedSound::Play(false, start);
  m_Repeat = true;
  // Counts the plays still to be started: for a count of 3 it is 2, the callback lowers it to 1
  // and then 0, and the repeat ends as the third play begins.
  m_PlaysLeft = count - 1;
}

void CSoundEx::_OnRepeat(unsigned run) {
  CCriticalLock lock(&m_Lock2);
  // Entries of one repeat share a run number, so a late call of one retired below passes this
  // test; the IsPlay test is what then holds it back.
  if (!m_Repeat || run != m_RepeatRun) return;
  if (!CSharedSound::IsPlay()) {
    // Calls the base class, as this class's Play would stop first and thereby end the repeat.
    CSharedSound::Play(false, 0.0);
    --m_PlaysLeft;
    if (m_PlaysLeft > 0) {
      if (CIntervalTimer* timer = _Timer()) {
        _Retire(timer, m_RepeatId);
        m_RepeatId = _AddRepeatEntry(timer, _RepeatDelay(19));
      }
    }
  }
  if (m_PlaysLeft <= 0 || !m_Repeat) _EndRepeat();
}

void CSoundEx::_EndRepeat() {
  CCriticalLock lock(&m_Lock2);
  if (!m_Repeat) return;
  m_Repeat = false;
  if (CIntervalTimer* timer = _Timer()) _Retire(timer, m_RepeatId);
}

bool CSoundEx::PlayRepeat(int count, double start) {
  CCriticalLock lock(&m_Lock2);
  Stop();
  if (CSharedSound::GetFileName().empty()) return false;
  if (count == 0) return CSharedSound::Play(true, start);
  if (count == 1) return CSharedSound::Play(false, start);
  _StartRepeat(count, start);
  return true;
}

// ---- fades in and out ----

bool CSoundEx::FadeIn(int count, int milliseconds, double start) {
  CCriticalLock lock(&m_Lock2);
  Stop();
  if (CSharedSound::GetFileName().empty()) return false;
  // Read after Stop(), which has settled any running fade, and before the volume drops to 0: this
  // is the level to return to.
  const int level = GetVolumeLevel();
  SetVolumeLevel(0);
  PlayRepeat(count, start);
  // Must follow PlayRepeat, whose Stop() would end the new fade and jump to its end level at once.
  _StartVolumeFade(level, static_cast<unsigned>(milliseconds), false);
  return true;
}

bool CSoundEx::FadeOut(int milliseconds) {
  CCriticalLock lock(&m_Lock2);
  if (CSharedSound::GetFileName().empty()) return false;
  _StartVolumeFade(0, static_cast<unsigned>(milliseconds), true);
  return true;
}

void CSoundEx::FadeVolume(int level, int milliseconds) {
  CCriticalLock lock(&m_Lock2);
  if (!CSharedSound::GetFileName().empty()) _StartVolumeFade(level, static_cast<unsigned>(milliseconds), false);
}

void CSoundEx::FadePan(int level, int milliseconds) {
  CCriticalLock lock(&m_Lock2);
  if (!CSharedSound::GetFileName().empty()) _StartPanFade(level, static_cast<unsigned>(milliseconds));
}

// ---- ISound ----

bool CSoundEx::Load(const std::string& name) {
  CCriticalLock lock(&m_Lock2);
  Release();
  return CSharedSound::Load(name);
}

void CSoundEx::Release() {
  CCriticalLock lock(&m_Lock2);
  Stop();
  CSharedSound::Release();
}

bool CSoundEx::Play(bool loop, double start) {
  CCriticalLock lock(&m_Lock2);
  Stop();
  return CSharedSound::Play(loop, start);
}

bool CSoundEx::Stop() {
  CCriticalLock lock(&m_Lock2);
  // Each call does nothing if its fade or repeat is not running. During a fade-out the first one
  // calls Stop() again, one level deep.
  _EndVolumeFade();
  _EndPanFade();
  _EndRepeat();
  return CSharedSound::Stop();
}

bool CSoundEx::Pause() {
  CCriticalLock lock(&m_Lock2);
  if (CIntervalTimer* timer = _Timer()) {
    // Ids stay set after a fade or repeat has ended, so the flags tell which entries are live.
    if (m_VolumeFade) timer->Pause(m_VolumeFadeId);
    if (m_PanFade) timer->Pause(m_PanFadeId);
    if (m_Repeat) timer->Pause(m_RepeatId);
  }
  return CSharedSound::Pause();
}

bool CSoundEx::Replay() {
  CCriticalLock lock(&m_Lock2);
  if (CIntervalTimer* timer = _Timer()) {
    if (m_VolumeFade) timer->Resume(m_VolumeFadeId);
    if (m_PanFade) timer->Resume(m_PanFadeId);
    if (m_Repeat) timer->Resume(m_RepeatId);
  }
  return CSharedSound::Replay();
}

bool CSoundEx::SetVolume(int volume) {
  CCriticalLock lock(&m_Lock2);
  _EndVolumeFade();
  return CSharedSound::SetVolume(volume);
}

bool CSoundEx::SetPan(int pan) {
  CCriticalLock lock(&m_Lock2);
  _EndPanFade();
  return CSharedSound::SetPan(pan);
}

// Expands to two statements, so it has to be the whole function body; the lock is held until the
// base call has returned.
#define VESK_LOCKED2(body) \
  CCriticalLock lock(&m_Lock2); \
  return body
bool CSoundEx::SetCurrentPos(double seconds) { VESK_LOCKED2(CSharedSound::SetCurrentPos(seconds)); }
double CSoundEx::GetCurrentPos() { VESK_LOCKED2(CSharedSound::GetCurrentPos()); }
int CSoundEx::GetVolume() { VESK_LOCKED2(CSharedSound::GetVolume()); }
int CSoundEx::GetPan() { VESK_LOCKED2(CSharedSound::GetPan()); }
bool CSoundEx::SetFrequency(int frequency) { VESK_LOCKED2(CSharedSound::SetFrequency(frequency)); }
int CSoundEx::GetFrequency() { VESK_LOCKED2(CSharedSound::GetFrequency()); }
bool CSoundEx::IsPlay() { VESK_LOCKED2(CSharedSound::IsPlay()); }
bool CSoundEx::IsPause() { VESK_LOCKED2(CSharedSound::IsPause()); }
bool CSoundEx::IsLoop() { VESK_LOCKED2(CSharedSound::IsLoop()); }
#undef VESK_LOCKED2

}  // namespace VeskGameSDK4th::Base
