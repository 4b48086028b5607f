// The frame's save and load screen: a page of slot frames over plates with
// each used slot's thumbnail, the pointed slot's number, date, time and phase
// picture, and ten sub-page buttons. A save runs at the next update (after
// the overwrite question for a used slot); a load fades to black first and
// then hands the slot's game to the frame. Its whole look comes from
// "cfg\DataScene.ini".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "scriptframe/execute_scene.h"
#include "scriptframe/menus/config_number.h"
#include "scriptframe/menus/menu_screen_kit.h"
#include "talk/config_data.h"
#include "talk/game_data.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteDataScene : public IExecuteScene, public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;
  using CGameData = VeskGameSDK4th::GameLibrary::CGameData;

  static constexpr const char* kLayoutFile = "cfg\\DataScene.ini";
  static constexpr int kMaxSlots = 500;
  static constexpr int kPagePictures = 100;
  static constexpr int kSubPages = CMenuScreenKit::kPageTabCount;
  static constexpr int kButtonReturn = 8;
  static constexpr int kFirstCategoryButton = CMenuScreenKit::kFirstCategoryTab;
  static constexpr int kFirstSubPageButton = CMenuScreenKit::kFirstSubPageTab;
  static constexpr int kPhaseGlyphs = 200;
  static constexpr int kLoadFadeSteps = 60;
  enum Number { kNumberData, kNumberDate, kNumberTime, kNumberPhase, kNumberCount };

  explicit CExecuteDataScene(bool load);
  ~CExecuteDataScene() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override { _Walk(TaskWalk::kRestore); }
  void Suspend() override { _Walk(TaskWalk::kSuspend); }
  void Resume() override { _Walk(TaskWalk::kResume); }
  void OnRemove() override;
  void OnUpdateConfig(const CConfigData&) override {}

  void ShowPage(int subPage);
  bool SaveSlot(int index);
  bool LoadSlot(int index);

  // The files of slot number n (from 1) in the user folder.
  static std::string RecordFile(int number);
  static std::string ThumbnailFile(int number);
  // Slot number of position k of a sub page.
  int SlotNumber(int subPage, int position) const { return subPage * SlotsPerPage() + position + 1; }

  // The glyphs the information of a slot draws, as (number, glyph, position)
  // in drawing order; the phase's position is 0.
  struct Glyph {
    int number;
    int glyph;
    int position;
    bool operator==(const Glyph&) const = default;
  };
  static std::vector<Glyph> InfoGlyphs(int slotNumber, const CGameData& data);

  static std::vector<LayoutKey> LayoutKeyTable();

  // For inspection.
  bool IsLoad() const { return m_Load; }
  int SlotsPerPage() const { return m_Columns * m_Rows; }
  int GetSubPage() const { return m_SubPage; }
  int GetPointedSlot() const { return m_PointedSlot; }
  int GetChosenSlot() const { return m_ChosenSlot; }
  bool IsSavePending() const { return m_SavePending; }
  bool IsLoading() const { return m_Loading; }
  int GetLoadFade() const { return m_LoadFade.GetValue(); }
  CMenuScreenKit* GetKit() const { return m_pKit.get(); }
  CGameScript_ButtonSpriteTask* GetSlotFrame(int k) const;
  CGameScript_ButtonSpriteTask* GetSlotPlate(int k) const;
  CGameScript_DivideSpriteTask* GetThumbnail(int k) const;
  CGameScript_DivideSpriteTask* GetPagePicture(int index) const;
  const CGameData* GetSlotData(int k) const;
  POINT GetSlotPosition(POINT origin, POINT step, int k) const;

 private:
  std::vector<LayoutKey> _LayoutKeys();
  bool _IsBusy() const { return m_pKit->IsExiting() || m_SavePending || m_Loading; }
  // Releases every usable slot frame and plate; disabled ones stay disabled.
  void _PushUpSlots();
  void _ReleaseSlots();
  void _RunSlotClick(int k);
  void _RunNavigation();
  void _DrawInfo();
  // The kit's tasks, then the screen's own.
  void _Walk(TaskWalk walk);

  bool m_Load;
  int m_Columns = 0;
  int m_Rows = 0;
  std::string m_PlateFile;
  std::string m_FrameFile;
  ButtonCells m_PlateCells;
  ButtonCells m_FrameCells;
  POINT m_PlateOrigin{}, m_PlateStep{}, m_FrameOrigin{}, m_FrameStep{}, m_ThumbOrigin{}, m_ThumbStep{};
  POINT m_DataNoPositions[3]{};
  POINT m_DatePositions[11]{};
  POINT m_TimePositions[9]{};
  POINT m_PhasePosition{};
  std::unique_ptr<CConfigNumber> m_pNumbers[kNumberCount];
  std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>> m_SlotFrames;
  std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>> m_SlotPlates;
  std::vector<std::unique_ptr<CGameScript_DivideSpriteTask>> m_Thumbnails;
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pDataBg;
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pPagePictures[kPagePictures];
  std::unique_ptr<CMenuScreenKit> m_pKit;
  int m_CategoryPage = 0;
  int m_SubPage = 0;
  int m_PointedSlot = -1;
  int m_ChosenSlot = 0;
  bool m_SavePending = false;
  bool m_Loading = false;
  int m_LoadStep = 0;
  VeskGameSDK4th::Base::CLinearCounter m_LoadFade;
  // Only the records of the page shown.
  std::vector<std::unique_ptr<CGameData>> m_SlotData;
  bool m_Listening = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
