// CTalkSelectionManager: the choice buttons of a talk scene, shown on a plate
// over a darkened screen. Which choice was taken is read from the buttons'
// check states; the owner decides what a taken choice means.
#pragma once

#include <string>
#include <vector>

#include "gamebase/button.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "graphics/texture_multi.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CConfigData;

class CTalkSelectionManager : public GameBase::ITask {
 public:
  // Names kept in the record, and the positions the settings give (so the
  // buttons that can be built).
  static constexpr int kNameCount = TalkSelectionManagerData::kButtonCount;
  static constexpr int kPositionCount = 9;
  static constexpr D3DCOLOR kVeilColor = 0xA0000000u;

  enum State { kStateIdle = 0, kStateShown = 2 };

  // Reads the plate and button settings; the configuration gives the screen
  // size and is not owned.
  explicit CTalkSelectionManager(CConfigData* config);
  ~CTalkSelectionManager() override;
  CTalkSelectionManager(const CTalkSelectionManager&) = delete;
  CTalkSelectionManager& operator=(const CTalkSelectionManager&) = delete;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  // Closes, then keeps the first count names (a negative count is 0; at most
  // kNameCount and the names given).
  void SetChoices(int count, const std::vector<std::string>& names);
  // Shows the choices, building plate and buttons unless the plate is loaded.
  void Open();
  void Close();
  // Feeds the pointer to the buttons; true when a button took the click or,
  // when none did, the pointer is over one.
  bool Input(bool clicked, int x, int y);
  TalkSelectionManagerData GetData() const { return m_Data; }

  // For inspection.
  int GetState() const { return m_State; }
  int GetCount() const { return m_Count; }
  const GameBase::CButton& GetButton(int index) const { return m_Button[index]; }
  GameBase::CTexturePool& GetTexturePool() { return m_TexturePool; }

 private:
  void _Setup();
  void _Release();

  CConfigData* m_pConfig;
  std::string m_PlateFileName;
  int m_PlateX = 0;
  int m_PlateY = 0;
  POINT m_ButtonPos[kPositionCount]{};
  Base::Graphics::CTextureMulti m_Plate;
  int m_State = kStateIdle;
  int m_Count = 0;
  std::string m_FileName[kNameCount];
  GameBase::CButton m_Button[kNameCount];
  Base::Graphics::ITexture* m_pButtonTexture[kNameCount]{};
  GameBase::CTexturePool m_TexturePool;
  TalkSelectionManagerData m_Data;
};

}  // namespace VeskGameSDK4th::GameLibrary
