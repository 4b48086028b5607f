/*
 * Runs one full-screen slash sequence inside a CG layer. Create builds the sequence for a kind and
 * starts it; from then on the layer passes its updates and draws to it. The base class supplies
 * the frame clock: waits, white flashes and shake offsets are counted here, while the derived
 * class fills in Step and DrawEffect. Steps set m_Wait, m_Flash and the shake, and the pictures
 * read the offset back in PreUpdate.
 */
#include "talk/cg/talk_cg_image_zangeki.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "base/sin_table.h"
#include "graphics/d3d_device.h"
#include "graphics/device_reference.h"
#include "graphics/texture_draw.h"
#include "sound/sound_group.h"
#include "talk/config_data.h"
#include "talk/cg/talk_cg_image_zangeki_sequences.h"

namespace VeskGameSDK4th::GameLibrary {

using VeskGameSDK4th::Base::CSinTable;

// ---- CZangekiBase ----------------------------------------------------------------

void CZangekiBase::Update() {
  PreUpdate();
  // A wait of n uses up the next n updates: m_Wait = 6 set in a step leaves six idle, and the
  // following step runs on the seventh.
  if (m_Wait > 0)
    --m_Wait;
  else
    Step();
  // This also counts in the update that set the flash, so m_Flash = 4 leaves three white draws at
  // one draw an update, and 1 would show nothing.
  if (m_Flash > 0) --m_Flash;
  _ShakeStep();
}

void CZangekiBase::Draw() {
  if (m_Flash > 0)
    _FillScreen(0xFFFFFFFFu);
  else
    DrawEffect();
}

void CZangekiBase::_SetShake(int mode) {
  m_ShakeMode = mode;
  m_ShakeX = m_ShakeY = 0;
  m_ShakeCounter = 0;
  _ShakeStep();
}

void CZangekiBase::_ShakeStep() {
  const int k = m_ShakeCounter;
  if (m_ShakeMode == 1) {
    // The swing is 29 for k = 0 and 1, 28 for k = 2, and 0 from k = 30 on; without the outer max
    // it would grow again with the sign turned.
    const std::int64_t amplitude = std::max(30 - std::max(k, 1), 0);
    m_ShakeX = static_cast<int>((amplitude * CSinTable::Get(static_cast<unsigned>((k + 3) * 64))) >> 16);
  } else if (m_ShakeMode == 2) {
    m_ShakeX = static_cast<int>((static_cast<std::int64_t>(CSinTable::Get(static_cast<unsigned>((k + 2) * 64))) * 20) >> 16);
  } else {
    return;
  }
  m_ShakeY = 0;
  ++m_ShakeCounter;
}

void CZangekiBase::_FillScreen(D3DCOLOR color) {
  using namespace VeskGameSDK4th::Base::Graphics;
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  if (device != nullptr) DrawFillRect(device, color, 0.0f, 0.0f, kFieldWidth, kFieldHeight);
}

void CZangekiBase::_LoadSound(int slot, const char* file) {
  if (!m_Sounds[static_cast<std::size_t>(slot)].Load(file)) DebugTrace("CZangekiBase: %s が読めません", file);
}

void CZangekiBase::_PlaySound(int slot, int percent) {
  // Without a configuration the effects play at full volume.
  int volume = 100;
  if (m_pConfig != nullptr && m_pConfig->m_Config.size() > kConfigEffectVolume)
    volume = m_pConfig->m_Config[kConfigEffectVolume];
  // Half volume under a configured 80 gives 50 * 80 / 100 = 40 before the conversion to a level.
  const int level = Base::VolumeLevel(std::int64_t{percent} * std::clamp(volume, 0, 100) / 100);
  Base::CSoundEx& sound = m_Sounds[static_cast<std::size_t>(slot)];
  sound.SetVolumeLevel(level);
  sound.SetPan(0);
  sound.Play(false, 0.0);
  m_Played.emplace_back(slot, level);
}

// ---- CTalkCgImageZangeki -------------------------------------------------------------

CTalkCgImageZangeki::~CTalkCgImageZangeki() = default;

bool CTalkCgImageZangeki::Create(int kind, int first, int second) {
  // The old sequence goes first, so an unknown kind leaves the layer empty.
  m_pZangeki.reset();
  switch (kind) {
    case 0:
      m_pZangeki = std::make_unique<CZangeki1>(m_pConfig);
      break;
    case 1:
      m_pZangeki = std::make_unique<CZangeki2>(m_pConfig);
      break;
    case 2:
      m_pZangeki = std::make_unique<CZangeki3>(m_pConfig);
      break;
    case 3:
      m_pZangeki = std::make_unique<CZangeki4>(m_pConfig);
      break;
    case 4:
      m_pZangeki = std::make_unique<CZangeki5>(m_pConfig);
      break;
    default:
      return false;
  }
  m_pZangeki->Start(first, second);
  return true;
}

void CTalkCgImageZangeki::Update() {
  if (m_pZangeki) m_pZangeki->Update();
}

void CTalkCgImageZangeki::Draw() {
  if (m_pZangeki) m_pZangeki->Draw();
}

void CTalkCgImageZangeki::Restore() {
  if (m_pZangeki) m_pZangeki->Restore();
}

void CTalkCgImageZangeki::Suspend() {
  if (m_pZangeki) m_pZangeki->Suspend();
}

void CTalkCgImageZangeki::Resume() {
  if (m_pZangeki) m_pZangeki->Resume();
}

}  // namespace VeskGameSDK4th::GameLibrary
