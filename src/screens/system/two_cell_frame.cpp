/*
 * Keeps the state of a two-cell picture's opening and closing runs. _Open or _StartClosing marks a
 * run as started; a derived class then calls _BeginStep before it steps, telling it whether its
 * own counters have ended, and moves nothing when the answer is false.
 */
#include "screens/system/two_cell_frame.h"

#include "sound/sound_group.h"
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

void CTwoCellFrame::_Open(const std::string& picture, VeskGameSDK4th::GameLibrary::CConfigData* config,
                          const char* firstSound, const char* secondSound, bool secondCellActive) {
  m_Picture.CreateFromFile(picture, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  m_Divide.Set(&m_Picture, 2, 1);
  m_Running = 1;
  m_Done = 0;
  m_Active[0] = 1;
  m_Active[1] = secondCellActive ? 1 : 0;
  m_Closing = 0;
  m_FirstSound.Load(firstSound);
  m_SecondSound.Load(secondSound);
  const int configVolume = config ? config->m_Config[kConfigEffectVolume] : 0;
  const int level = VeskGameSDK4th::Base::CellFrameVolumeLevel(configVolume);
  m_FirstSound.SetVolumeLevel(level);
  m_SecondSound.SetVolumeLevel(level);
}

void CTwoCellFrame::_StartClosing() {
  m_Running = 1;
  m_Done = 0;
  m_Active[0] = m_Active[1] = 1;
  m_Closing = 1;
}

bool CTwoCellFrame::_BeginStep(bool countersEnded) {
  if (!m_Running || m_Done) return false;
  if (!countersEnded) return true;
  m_Running = 0;
  m_Done = 1;
  // m_Closing still tells which run has ended here, so it is read before the reset to -1: 0 plays
  // the sound, 1 ends silently.
  if (m_Closing == 0) m_SecondSound.Play(false, 0.0);
  m_Closing = -1;
  m_Active[0] = m_Active[1] = 0;
  return false;
}

void CTwoCellFrame::ReleasePicture() {
  m_Picture.Release();
  m_Divide.Set(nullptr, 0, 0);
}
