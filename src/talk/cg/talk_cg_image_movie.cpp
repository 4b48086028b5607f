/*
 * Plays a movie file as a layer over the screen. Load opens the file, sets its sound level and
 * starts it, and Draw paints the texture the movie object offers at that moment. OnWinMsg, hooked
 * from construction to destruction, pauses and resumes that same movie object as the window loses
 * and regains focus.
 */
#include "talk/cg/talk_cg_image_movie.h"

#include <algorithm>

#include "base/app_manager.h"
#include "base/matrix.h"
#include "graphics/d3d_device.h"
#include "graphics/device_reference.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"
#include "sound/direct_show.h"
#include "sound/sound_ex.h"
#include "sound/sound_group.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFFu;
// A fixed factor, not worked out from the movie's size: 640x480 comes out as 800x600.
constexpr float kScale = 1.25f;

}  // namespace

CTalkCgImageMovie::CTalkCgImageMovie() {
  Base::CDirectShowManager::GetInstance()->AddApplication(Base::CAppManager::GetHWnd());
  Base::CAppManager::AddWinMsgHook(this);
}

CTalkCgImageMovie::~CTalkCgImageMovie() {
  // Unhooked first, so that window messages stop coming before the movie is closed.
  Base::CAppManager::RemoveWinMsgHook(this);
  m_Movie.Stop();
  m_Movie.Stop();
  m_Movie.Close();
}

bool CTalkCgImageMovie::Load(const std::string& file) {
  m_Movie.Stop();
  m_Movie.Close();
  if (m_Movie.Open(file)) {
    if (IMediaPosition* position = m_Movie.m_pMediaPosition) {
      REFTIME duration = 0;
      if (SUCCEEDED(position->get_Duration(&duration))) position->put_StopTime(duration);
    }
  } else {
    m_Movie.Close();
  }
  // Stays 0 when there is no config or its table is too short to hold the effect volume.
  int percent = 0;
  if (m_pConfig != nullptr && m_pConfig->m_Config.size() > static_cast<std::size_t>(kConfigEffectVolume))
    percent = m_pConfig->m_Config[kConfigEffectVolume];
  const int level = Base::VolumeLevel(percent);
  if (m_Movie.IsOpen() && m_Movie.m_pBasicAudio != nullptr) {
    m_Movie.m_pBasicAudio->put_Volume(Base::CSoundEx::VolumeFromLevel(level));
    m_Movie.m_pBasicAudio->put_Balance(Base::CSoundEx::PanFromLevel(0));
  }
  m_Movie.Play();
  return true;
}

void CTalkCgImageMovie::Draw() {
  Base::Graphics::CD3DTexture* texture = m_Movie.GetTexture();
  if (texture == nullptr) return;
  const SIZE size = texture->GetSize();
  if (size.cx == kNativeWidth && size.cy == kNativeHeight) {
    texture->Draw(0.0f, 0.0f, kOpaqueWhite);
    return;
  }
  Base::Graphics::CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  // Linear filtering smooths the enlarged picture. Afterwards point filtering is set, whatever was
  // in force before the call.
  if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  D3DMATRIX scaling;
  Base::MatrixScaling(&scaling, kScale, kScale, 1.0f);
  texture->DrawTransform(scaling, 0.0f, 0.0f, kOpaqueWhite);
  if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

LRESULT CTalkCgImageMovie::OnWinMsg(HWND /*hwnd*/, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  if (!m_Movie.IsOpen()) return 0;
  if (message == WM_SIZE && wparam == SIZE_MINIMIZED) {
    if (!m_Movie.IsPause()) m_Movie.Pause();
  } else if (message == WM_ACTIVATE && wparam == WA_INACTIVE) {
    if (!m_Movie.IsPause()) m_Movie.Pause();
  } else if (message == WM_ACTIVATE) {
    // Activation can arrive while the window is still minimised, so the movie resumes only if the
    // window is not iconic.
    const HWND window = Base::CAppManager::GetHWnd();
    if (window != nullptr && !IsIconic(window) && m_Movie.IsPause()) m_Movie.Play();
  }
  return 0;
}

}  // namespace VeskGameSDK4th::GameLibrary
