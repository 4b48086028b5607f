/*
 * Creates a DirectSound device for a window and keeps the devices in a locked list searched by
 * window handle. Through the hooks set at the end, an application frame holds a CDirectSoundFrame,
 * which asks the manager for the device and releases it if that request succeeded. The device
 * object does its set-up in its constructor and reports failure by a null GetDirectSound().
 * Initialising a device also sets the shared m_HardwareMixing choice that secondary buffers read.
 */
#include "sound/direct_sound.h"

#include <algorithm>

#include "base/app_frame.h"
#include "base/com_initialize.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/com.h"
#include "sound/wave_sound_ds_manager.h"

namespace VeskGameSDK4th::Base {

CDirectSound::CDirectSound(HWND hwnd) : m_hWnd(hwnd) {
  if (!_Initialize()) DebugTrace("CDirectSound::CDirectSound() DirectSound作成に失敗しました");
}

CDirectSound::~CDirectSound() { _Release(); }

bool CDirectSound::SetCooperativeLevel(DWORD level) {
  return m_pDirectSound && SUCCEEDED(m_pDirectSound->SetCooperativeLevel(m_hWnd, level));
}

// Starts COM, then the device object, its capabilities, and last cooperation with the primary
// buffer. Every failing exit after COM has started goes through _Release, which nulls
// m_pDirectSound, the sign of failure the manager looks for.
bool CDirectSound::_Initialize() {
  if (!InitializeCom()) return false;
  m_ComInitialized = true;
  void* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object))) {
    DebugTrace("CDirectSound::_Initialize() CoCreateInstanceに失敗しました");
    _Release();
    return false;
  }
  m_pDirectSound = static_cast<IDirectSound*>(object);
  if (FAILED(m_pDirectSound->Initialize(nullptr))) {
    DebugTrace("CDirectSound::_Initialize() Initializeに失敗しました");
    _Release();
    return false;
  }
  const platform::dsound::OutputInfo output = platform::dsound::GetOutputInfo();
  if (output.fell_back)
    DebugTrace("CDirectSound::_Initialize() 音声デバイスを開けないため無音の出力を使います (%s)", output.error.c_str());
  DebugPrint("CDirectSound::_Initialize() 音声出力 %s %dHz %dch 16bit %dフレーム",
             output.manual ? "manual" : output.driver.c_str(), output.frequency, output.channels,
             output.block_frames);

  m_Caps = DSCAPS{};
  m_Caps.dwSize = sizeof(DSCAPS);
  if (FAILED(m_pDirectSound->GetCaps(&m_Caps))) {
    // Cleared capabilities have no flags, so a failed query makes the test below choose software
    // mixing.
    m_Caps = DSCAPS{};
    m_Caps.dwSize = sizeof(DSCAPS);
  }
  // Needs both 16-bit and stereo hardware buffers and more than 16 mixing slots: a count of 16
  // gives false, 17 can give true. The setting is process-wide, so the device initialised last
  // decides it.
  CDirectSoundConfig::GetInstance()->m_HardwareMixing =
      (m_Caps.dwFlags & DSCAPS_SECONDARY16BIT) && (m_Caps.dwFlags & DSCAPS_SECONDARYSTEREO) &&
      m_Caps.dwMaxHwMixingAllBuffers > 16;

  if (SetCooperativeLevel(DSSCL_PRIORITY)) {
    if (_CreatePrimaryBuffer()) return true;
    DebugTrace("CDirectSound::_Initialize() PrimaryBuffer作成に失敗しました");
  } else {
    DebugTrace("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_PRIORITY)に失敗しました");
  }
  // The device works at normal cooperation without a primary buffer of its own.
  if (SetCooperativeLevel(DSSCL_NORMAL)) return true;
  DebugTrace("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_NORMAL)に失敗しました");
  _Release();
  return false;
}

bool CDirectSound::_CreatePrimaryBuffer() {
  if (m_pPrimaryBuffer) {
    m_pPrimaryBuffer->Stop();
    delete m_pPrimaryBuffer;
    m_pPrimaryBuffer = nullptr;
  }
  auto* primary = new CDirectSoundPrimaryBuffer(this);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  // 44100 frames a second times 4 bytes, since a frame is 2 channels of 2 bytes each.
  format.nAvgBytesPerSec = 176400;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  if (!primary->Create(&format)) {
    delete primary;
    return false;
  }
  m_pPrimaryBuffer = primary;
  // DirectSound plays a primary buffer only in looping mode. A failure here is traced, but the
  // buffer is kept.
  if (m_pPrimaryBuffer->Play(true) != 1)
    DebugTrace("CDirectSound::_CreatePrimaryBuffer() プライマリバッファ再生失敗");
  return true;
}

// Tears down in reverse order of creation: the primary buffer before the device that made it, and
// COM last because both rest on COM objects. Each pointer is cleared, so the destructor can run
// this again after a failed _Initialize.
void CDirectSound::_Release() {
  if (m_pPrimaryBuffer) {
    m_pPrimaryBuffer->Stop();
    m_pPrimaryBuffer->Release();
    delete m_pPrimaryBuffer;
    m_pPrimaryBuffer = nullptr;
  }
  if (m_pDirectSound) {
    m_pDirectSound->SetCooperativeLevel(m_hWnd, DSSCL_NORMAL);
    m_pDirectSound->Release();
    m_pDirectSound = nullptr;
  }
  // A failed initialisation already released; COM is given back only once.
  if (m_ComInitialized) {
    m_ComInitialized = false;
    UninitializeCom();
  }
}

CDirectSoundManager* CDirectSoundManager::GetInstance() {
  static CDirectSoundManager instance;
  return &instance;
}

CDirectSoundManager::~CDirectSoundManager() {
  if (!m_List.empty()) {
    DebugTrace("CDirectSoundManager::~CDirectSoundManager() DirectSoundが解放されずにいるものがあります");
    for (CDirectSound* d : m_List) delete d;
    m_List.clear();
  }
}

bool CDirectSoundManager::Initialize(HWND hwnd) {
  CDirectSoundManager* m = GetInstance();
  CCriticalLock lock(&m->m_Lock);
  // Find takes m_Lock again on this thread, so the critical section has to be re-entrant.
  if (Find(hwnd)) {
    DebugTrace("CDirectSoundManager::Initialize() hWndにDirectSoundが複数作成されようとしました");
    return false;
  }
  auto* directSound = new CDirectSound(hwnd);
  if (directSound->GetDirectSound() == nullptr) {
    delete directSound;
    return false;
  }
  m->m_List.push_back(directSound);
  return true;
}

void CDirectSoundManager::Release(HWND hwnd) {
  CDirectSoundManager* m = GetInstance();
  CCriticalLock lock(&m->m_Lock);
  auto it = std::find_if(m->m_List.begin(), m->m_List.end(),
                         [hwnd](CDirectSound* d) { return d->GetHWnd() == hwnd; });
  if (it == m->m_List.end()) return;
  CDirectSound* directSound = *it;
  // The wave sounds must drop their buffers while the device still exists. The entry is then
  // searched for again instead of relying on an iterator taken before this call.
  CWaveSoundDSManager::GetInstance()->ReleaseDirectSound(directSound);
  m->m_List.erase(std::find(m->m_List.begin(), m->m_List.end(), directSound));
  delete directSound;
}

CDirectSound* CDirectSoundManager::Find(HWND hwnd) {
  CDirectSoundManager* m = GetInstance();
  CCriticalLock lock(&m->m_Lock);
  for (CDirectSound* d : m->m_List)
    if (d->GetHWnd() == hwnd) return d;
  return nullptr;
}

CDirectSoundFrame::CDirectSoundFrame(HWND hwnd) : m_hWnd(hwnd), m_Owner(CDirectSoundManager::Initialize(hwnd)) {}

// A frame whose request was refused leaves the window's device to its owner.
CDirectSoundFrame::~CDirectSoundFrame() {
  if (m_Owner) CDirectSoundManager::Release(m_hWnd);
}

void InstallAppFrameSound() {
  AppFrameSoundHooks hooks;
  // The link travels as void*, so destroy must cast back to exactly the type that create returned.
  hooks.create = [](HWND hwnd) -> void* { return new CDirectSoundFrame(hwnd); };
  hooks.destroy = [](void* link) { delete static_cast<CDirectSoundFrame*>(link); };
  SetAppFrameSoundHooks(hooks);
}

}  // namespace VeskGameSDK4th::Base
