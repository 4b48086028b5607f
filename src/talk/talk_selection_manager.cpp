/*
 * Runs the choice screen of a talk scene: a plate and up to nine picture buttons over a veil that
 * darkens what lies behind. SetChoices stores the file names, Open shows the screen and builds the
 * pictures through _Setup when the plate is not loaded, and Input hands the pointer to the
 * buttons. Close only hides the screen; the textures go back in _Release, called by the destructor
 * and by _Setup.
 */
#include "talk/talk_selection_manager.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "base/initializer_script.h"
#include "graphics/device_reference.h"
#include "graphics/texture_draw.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary {

using Base::CInitializerScript;

CTalkSelectionManager::CTalkSelectionManager(CConfigData* config) : m_pConfig(config) {
  m_PlateFileName = CInitializerScript::GetString("SelectPlateFilename");
  m_PlateX = CInitializerScript::GetInt("SelectPlatePosX");
  m_PlateY = CInitializerScript::GetInt("SelectPlatePosY");
  for (int i = 0; i < kPositionCount; ++i) {
    // The settings count from 1: index 0 reads SelectButton1PosX, index 8 SelectButton9PosX.
    const std::string n = std::to_string(i + 1);
    m_ButtonPos[i].x = CInitializerScript::GetInt("SelectButton" + n + "PosX");
    m_ButtonPos[i].y = CInitializerScript::GetInt("SelectButton" + n + "PosY");
  }
}

// The release has to happen here, while m_TexturePool still exists: declared after the buttons,
// the pool is destroyed before them.
CTalkSelectionManager::~CTalkSelectionManager() { _Release(); }

void CTalkSelectionManager::Update() {
  for (auto& button : m_Button) button.UpdateAutoRelease();
}

// Draws from back to front: veil, plate, buttons. Without a device or a configuration the veil is
// left out.
void CTalkSelectionManager::Draw() {
  if (m_State != kStateShown) return;
  Base::Graphics::CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  if (device != nullptr && m_pConfig != nullptr)
    Base::Graphics::DrawFillRect(device, kVeilColor, 0.0f, 0.0f, static_cast<float>(m_pConfig->m_ScreenWidth),
                                 static_cast<float>(m_pConfig->m_ScreenHeight));
  if (m_Plate.IsCreated())
    m_Plate.Draw(static_cast<float>(m_PlateX), static_cast<float>(m_PlateY), 0xFFFFFFFFu);
  for (auto& button : m_Button) button.Draw(0xFFFFFFFFu);
}

// The plate needs no step here: it is created in the managed pool, which Direct3D restores by
// itself.
void CTalkSelectionManager::Restore() {
  for (auto& button : m_Button) button.Recreate();
}

void CTalkSelectionManager::Suspend() { m_TexturePool.UnloadAllTexture(); }

void CTalkSelectionManager::Resume() { m_TexturePool.ReloadAllTexture(); }

void CTalkSelectionManager::SetChoices(int count, const std::vector<std::string>& names) {
  Close();
  // With a count of 5 and 3 names, 3 are kept. The places after them are emptied, so no earlier
  // name stays in the record.
  const int kept = std::clamp(count, 0, std::min(kNameCount, static_cast<int>(names.size())));
  m_Count = kept;
  m_Data.m_Count = kept;
  for (int i = 0; i < kNameCount; ++i) {
    m_FileName[i] = i < kept ? names[static_cast<std::size_t>(i)] : std::string();
    m_Data.m_FileName[i] = m_FileName[i];
  }
}

void CTalkSelectionManager::Open() {
  m_State = kStateShown;
  if (!m_Plate.IsCreated()) _Setup();
  m_Data.m_Active = true;
}

void CTalkSelectionManager::Close() {
  m_State = kStateIdle;
  m_Data.m_Active = false;
}

bool CTalkSelectionManager::Input(bool clicked, int x, int y) {
  // The first button to take the click ends the loop, so those after it do not see this call.
  for (auto& button : m_Button)
    if (button.Update(x, y, clicked)) return true;
  return std::any_of(std::begin(m_Button), std::end(m_Button),
                     [](const GameBase::CButton& b) { return b.IsMouseOver(); });
}

void CTalkSelectionManager::_Setup() {
  _Release();
  int rows = CInitializerScript::GetInt("SelectPlateDivideNum");
  if (rows < 1) rows = 3;
  if (!m_Plate.CreateFromFile(m_PlateFileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    DebugTrace("CTalkSelectionManager: plate not loaded [%s]", m_PlateFileName.c_str());
  // Only kPositionCount places exist; further names stay in the record only.
  const int built = std::min(m_Count, kPositionCount);
  for (int i = 0; i < built; ++i) {
    Base::Graphics::CTextureMulti* texture = m_TexturePool.GetTexture(m_FileName[i], 0);
    m_pButtonTexture[i] = texture;
    if (texture == nullptr) {
      DebugTrace("CTalkSelectionManager: choice picture not loaded [%s]", m_FileName[i].c_str());
      // The place stays empty; later choices keep their own positions, which go by index.
      continue;
    }
    GameBase::CButton& button = m_Button[i];
    button.Create(texture, 1, rows, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
    button.SetPosition(m_ButtonPos[i].x, m_ButtonPos[i].y);
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
  }
}

// Each button lets go before its texture returns to the pool. Clearing the pointers keeps a second
// call from returning a texture twice.
void CTalkSelectionManager::_Release() {
  m_Plate.Release();
  for (int i = 0; i < kNameCount; ++i) {
    m_Button[i].Release();
    if (m_pButtonTexture[i] != nullptr) m_TexturePool.ReleaseTexture(m_pButtonTexture[i]);
    m_pButtonTexture[i] = nullptr;
  }
}

}  // namespace VeskGameSDK4th::GameLibrary
