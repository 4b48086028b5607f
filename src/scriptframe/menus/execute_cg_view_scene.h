// The frame's CG view: pages of thumbnails of the pictures the player has
// seen, by category, and the full-size viewer a click opens. The viewer runs
// as a fast call over the suspended grid; the selection record carries the
// entry there and the last picture viewed back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "graphics/texture_multi.h"
#include "scriptframe/execute_scene.h"
#include "scriptframe/menus/config_number.h"
#include "scriptframe/menus/menu_screen_kit.h"
#include "scriptframe/menus/paged_grid.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameFrameWithScript {

// Shared by the grid and the viewer.
struct CgViewSelection {
  bool returned = false;
  std::int32_t category = 0;
  std::int32_t entry = 0;
  std::int32_t picture = 0;

  static CgViewSelection& Shared();
};

class CExecuteCgViewScene : public IExecuteScene, public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;

  static constexpr const char* kLayoutFile = "cfg\\CgViewScene.ini";
  // Updates with the mouse buttons guarded after coming back from the viewer.
  static constexpr int kGuardUpdates = 16;

  CExecuteCgViewScene() = default;
  ~CExecuteCgViewScene() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;
  void OnUpdateConfig(const CConfigData& /*config*/) override {}

  void SelectCategory(int category);
  void SelectPage(int page);

  // The category's entries as cells show them: unlocked when a picture is seen.
  static std::vector<GridEntry> Entries(const CConfigData& config, int category);

  CPagedGrid* GetGrid() const { return m_pGrid.get(); }
  bool IsGuarded() const { return m_bGuard; }

 private:
  std::unique_ptr<CPagedGrid> m_pGrid;
  bool m_bGuard = false;
  std::int32_t m_GuardCounter = 0;
  bool m_Listening = false;
};

class CExecuteCgViewInnerScene : public IExecuteScene, public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  static constexpr const char* kLayoutFile = "cfg\\CgViewSceneInner.ini";
  static constexpr int kButtonCount = 10;
  static constexpr int kButtonAuto = 0;
  static constexpr int kButtonNextPicture = 1;
  static constexpr int kButtonNextEntry = 2;
  static constexpr int kButtonWindow = 3;
  static constexpr int kButtonExit = 4;
  static constexpr int kGlyphCount = 11;
  static constexpr int kSeparatorGlyph = 10;
  static constexpr int kNumberPositions = 5;
  static constexpr int kWindowSteps = 10;
  static constexpr int kWindowDrop = 20;
  // The picture changes by itself once in this many updates.
  static constexpr int kAutoUpdates = 301;
  enum WindowState { kStill = 0, kHiding = 1, kShowing = 2 };

  CExecuteCgViewInnerScene() = default;
  ~CExecuteCgViewInnerScene() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;
  void OnUpdateConfig(const CConfigData& /*config*/) override {}

  // Navigation among the seen pictures.
  bool HasSeenInCategory(int category) const;
  bool HasSeenInEntry(int entry) const;
  // The first category from n on with a seen picture, else the first one
  // before it; false, nothing changed, when no category has one.
  bool SelectCategory(int category);
  void SelectEntry(int entry);
  void SelectPicture(int picture);
  void NextPicture(int picture);
  void LoadPicture();

  // The layout keys, without effects.
  static std::vector<LayoutKey> LayoutKeyTable();

  int GetCategory() const { return m_Category; }
  int GetEntry() const { return m_Entry; }
  int GetPicture() const { return m_Picture; }
  int GetPictureCount() const { return m_PictureCount; }
  bool IsAuto() const { return m_bAuto; }
  int GetWindowStep() const { return m_WindowStep; }
  int GetWindowState() const { return m_WindowState; }
  CGameScript_ButtonSpriteTask* GetButton(int index) const;
  CGameScript_DivideSpriteTask* GetPlate() const { return m_pPlate.get(); }
  CMenuHints& GetHints() { return m_pKit->GetHints(); }
  const CTextureMulti& GetTexture(int layer) const { return layer == 0 ? m_Picture0 : m_Picture1; }
  POINT GetNumberPosition(int p) const;
  // The glyphs of the counter at p0..p4.
  std::vector<int> CounterGlyphs() const;
  // The window's offset and alpha at the current step.
  void GetWindow(int* x, int* y, int* alpha);

 private:
  const CConfigData::CG_VIEW_ENTRY* _Entry(int category, int entry) const;
  bool _SeenFrom(const CConfigData::CG_VIEW_ENTRY& entry, int picture) const;
  std::vector<LayoutKey> _LayoutKeys();
  void _Return();
  // True when the viewer returned.
  bool _UpdateButtons();

  std::int32_t m_Category = 0;
  std::int32_t m_Entry = 0;
  std::int32_t m_Picture = 0;
  std::int32_t m_PictureCount = 0;
  std::int32_t m_AutoCounter = 0;
  bool m_bAuto = false;
  CTextureMulti m_Picture0;
  CTextureMulti m_Picture1;
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pPlate;
  // The buttons and their hints (buttons 0..9 of the kit).
  std::unique_ptr<CMenuScreenKit> m_pKit;
  std::unique_ptr<CConfigNumber> m_pNumber;
  POINT m_NumberPositions[kNumberPositions]{};
  VeskGameSDK4th::Base::CQuadraticCounter m_WindowX;
  VeskGameSDK4th::Base::CQuadraticCounter m_WindowY;
  VeskGameSDK4th::Base::CLinearCounter m_WindowAlpha;
  std::int32_t m_WindowStep = 0;
  std::int32_t m_WindowState = kStill;
  bool m_Listening = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
