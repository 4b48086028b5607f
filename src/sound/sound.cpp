/*
 * Gives callers one sound object that owns at most one CWaveSound and stays usable with none
 * loaded. Load and Release replace or drop the wave, and the playback calls are forwarded to it or
 * answer with a neutral value. CSound records the last volume itself so that it can set it again
 * when an activation message arrives. CSharedSound puts a lock around the same methods for use
 * from several threads.
 */
#include "sound/sound.h"

#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "sound/wave_sound.h"

namespace VeskGameSDK4th::Base {

namespace {
constexpr UINT kActivate = 6;
constexpr UINT kActivateApp = 28;
}  // namespace

CSound::CSound() : m_hWnd(CAppManager::GetHWnd()) {}

CSound::~CSound() { CSound::Release(); }

bool CSound::Load(const std::string& name) {
  // The old wave goes before the new one is loaded, so a failed Load leaves no sound at all.
  if (m_pWaveSound) {
    m_pWaveSound->Release();
    delete m_pWaveSound;
    m_pWaveSound = nullptr;
  }
  auto* wave = new CWaveSound(m_hWnd);
  if (!wave->Load(name)) {
    wave->Release();
    delete wave;
    return false;
  }
  m_pWaveSound = wave;
  return true;
}

void CSound::Release() {
  m_Volume = 0;
  if (m_pWaveSound) {
    m_pWaveSound->Release();
    delete m_pWaveSound;
    m_pWaveSound = nullptr;
  }
}

// The value is recorded even with no wave loaded, though the result is then false. GetVolume
// reports this record and not the device's setting: after SetVolume(-500) on a loaded sound it
// gives -500, whether or not the wave accepted it.
bool CSound::SetVolume(int volume) {
  m_Volume = volume;
  return m_pWaveSound && m_pWaveSound->SetVolume(volume);
}

int CSound::GetVolume() { return m_pWaveSound ? m_Volume : 0; }

// The handle is used when Load builds a wave, so a sound already loaded stays with the window it
// was made for.
void CSound::SetOwnerApp(HWND hwnd) { m_hWnd = hwnd; }

LRESULT CSound::OnWinMsg(HWND, UINT message, WPARAM, LPARAM) {
  if ((message == kActivate || message == kActivateApp) && m_pWaveSound) SetVolume(m_Volume);
  return 0;
}

// Expands to the whole return statement, with the null test made on each call. The second argument
// is the answer when nothing is loaded.
#define VESK_FORWARD(call, none) return m_pWaveSound ? m_pWaveSound->call : none
bool CSound::Play(bool loop, double start) { VESK_FORWARD(Play(loop, start), false); }
bool CSound::Stop() { VESK_FORWARD(Stop(), false); }
bool CSound::Pause() { VESK_FORWARD(Pause(), false); }
bool CSound::Replay() { VESK_FORWARD(Replay(), false); }
bool CSound::SetCurrentPos(double seconds) { VESK_FORWARD(SetCurrentPos(seconds), false); }
double CSound::GetCurrentPos() { VESK_FORWARD(GetCurrentPos(), 0.0); }
bool CSound::SetPan(int pan) { VESK_FORWARD(SetPan(pan), false); }
int CSound::GetPan() { VESK_FORWARD(GetPan(), 0); }
bool CSound::SetFrequency(int frequency) { VESK_FORWARD(SetFrequency(frequency), false); }
int CSound::GetFrequency() { VESK_FORWARD(GetFrequency(), 0); }
bool CSound::IsPlay() { VESK_FORWARD(IsPlay(), false); }
bool CSound::IsPause() { VESK_FORWARD(IsPause(), false); }
bool CSound::IsLoop() { VESK_FORWARD(IsLoop(), false); }
double CSound::GetLength() { VESK_FORWARD(GetLength(), 0.0); }
std::string CSound::GetFileName() { VESK_FORWARD(GetFileName(), std::string()); }
#undef VESK_FORWARD

// ---- CSharedSound ----

CSharedSound::~CSharedSound() { CSharedSound::Release(); }

// Expands to two statements, so it only fits as a complete function body. The lock lasts until the
// result has been computed, which covers the string GetFileName returns. The bodies name CSound::
// explicitly, since an unqualified call would come back to the same locked method without end.
#define VESK_LOCKED(body) \
  CCriticalLock lock(&m_Lock); \
  body
bool CSharedSound::Load(const std::string& name) { VESK_LOCKED(return CSound::Load(name);) }
void CSharedSound::Release() { VESK_LOCKED(CSound::Release();) }
bool CSharedSound::Play(bool loop, double start) { VESK_LOCKED(return CSound::Play(loop, start);) }
bool CSharedSound::Stop() { VESK_LOCKED(return CSound::Stop();) }
bool CSharedSound::Pause() { VESK_LOCKED(return CSound::Pause();) }
bool CSharedSound::Replay() { VESK_LOCKED(return CSound::Replay();) }
bool CSharedSound::SetCurrentPos(double seconds) { VESK_LOCKED(return CSound::SetCurrentPos(seconds);) }
double CSharedSound::GetCurrentPos() { VESK_LOCKED(return CSound::GetCurrentPos();) }
bool CSharedSound::SetVolume(int volume) { VESK_LOCKED(return CSound::SetVolume(volume);) }
int CSharedSound::GetVolume() { VESK_LOCKED(return CSound::GetVolume();) }
bool CSharedSound::SetPan(int pan) { VESK_LOCKED(return CSound::SetPan(pan);) }
int CSharedSound::GetPan() { VESK_LOCKED(return CSound::GetPan();) }
bool CSharedSound::SetFrequency(int frequency) { VESK_LOCKED(return CSound::SetFrequency(frequency);) }
int CSharedSound::GetFrequency() { VESK_LOCKED(return CSound::GetFrequency();) }
bool CSharedSound::IsPlay() { VESK_LOCKED(return CSound::IsPlay();) }
bool CSharedSound::IsPause() { VESK_LOCKED(return CSound::IsPause();) }
bool CSharedSound::IsLoop() { VESK_LOCKED(return CSound::IsLoop();) }
double CSharedSound::GetLength() { VESK_LOCKED(return CSound::GetLength();) }
std::string CSharedSound::GetFileName() { VESK_LOCKED(return CSound::GetFileName();) }
void CSharedSound::SetOwnerApp(HWND hwnd) { VESK_LOCKED(CSound::SetOwnerApp(hwnd);) }
LRESULT CSharedSound::OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  VESK_LOCKED(return CSound::OnWinMsg(hwnd, message, wparam, lparam);)
}
#undef VESK_LOCKED

}  // namespace VeskGameSDK4th::Base
