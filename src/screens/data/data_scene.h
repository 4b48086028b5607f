// The save and load screen: 100 slots on 10 pages of 10, each with the
// thumbnail of the moment, the date and time of the save and a name the
// player types in place. The save screen writes the running game into a
// slot (asking first), the load screen restarts the story from one. A slot
// whose record is damaged shows as empty with its number, is not loadable,
// and asks the overwrite question before it is saved over.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/string_texture.h"
#include "graphics/texture_multi.h"
#include "screens/system/button_manager.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"
#include "screens/system/menu_bar.h"
#include "screens/system/system_screen_parts.h"
#include "talk/game_data.h"
#include "talk/save_slots.h"

class CDataScene : public IGameTask, public IChangeWindow {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  using SlotState = VeskGameSDK4th::GameLibrary::save_slots::SlotState;
  static constexpr int kSlots = VeskGameSDK4th::GameLibrary::save_slots::kSlotsPerPage;
  static constexpr int kPages = VeskGameSDK4th::GameLibrary::save_slots::kPageCount;
  static constexpr int kLooks = 5;
  static constexpr const char* kMarkerFile = "obj\\e003_000.bmp";
  static constexpr const char* kTabFile = "obj\\e001_003.bmp";
  static constexpr const char* kSlotFrameFile = "obj\\e002_000.bmp";
  static constexpr const char* kNameButtonFile = "obj\\e002_001.bmp";
  static constexpr const char* kDigitFile = "obj\\e002_002.bmp";
  // The page-turn phases and directions.
  enum Phase { kSlidingOut = 0, kSlidingIn = 10 };
  enum Direction { kNoTurn = -1, kToLower = 0, kToHigher = 1 };
  static constexpr int kSlideOutFrames = 20;
  static constexpr int kSlideInFrames = 30;
  static constexpr int kEmptyLoadAlpha = 150;
  static constexpr int kDisabledAlpha = 80;
  static constexpr D3DCOLOR kEditBackColor = 0x96000000u;

  // Design positions, relative to a slot's origin where noted.
  static POINT SlotOrigin(int position);
  static POINT TabPosition(int tab);
  static POINT SlotFramePosition(int position);
  static POINT NameButtonPosition(int position);
  // The name's place in a slot, and the slot number's, date's and time's.
  static constexpr POINT kNameAt{255, 182};
  static constexpr POINT kNumberAt{299, 105};
  static constexpr POINT kThumbnailAt{89, 109};
  static constexpr POINT kMarkerAt{37, 96};
  static constexpr int kDigitPitch = 15;
  static constexpr int kYearX = 311, kMonthX = 407, kDayX = 466, kDateY = 127;
  static constexpr int kHourX = 311, kMinuteX = 370, kTimeY = 149;

  // The digits drawn for a date or time field: its value's digits, a value
  // up to 9 as its one digit in the second place (-1 marks a blank place).
  struct Digits {
    int count = 0;
    int digit[4] = {-1, -1, -1, -1};
  };
  static Digits FieldDigits(int value, int places);

  // Load screen (true) or save screen.
  explicit CDataScene(bool loadMode);
  ~CDataScene() override;
  CDataScene(const CDataScene&) = delete;
  CDataScene& operator=(const CDataScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;

  bool IsLoadMode() const { return m_bLoadMode; }
  int GetPage() const { return m_Page; }
  int GetTargetPage() const { return m_TargetPage; }
  int GetPendingSlot() const { return m_PendingSlot; }
  int GetDirection() const { return m_Direction; }
  int GetPhase() const { return m_Phase; }
  int GetSlide() const { return m_Slide.GetValue(); }
  int GetSelectedName() const { return m_SelectedName; }
  SlotState GetSlotState(int position) const { return m_States[position]; }
  const VeskGameSDK4th::GameLibrary::CGameData& GetRecord(int position) const { return m_Records[position]; }
  const VeskGameSDK4th::GameLibrary::CGameData& GetSelection(int position) const { return m_Selections[position]; }
  bool HasThumbnail(int position) const { return m_Thumbnails[position].IsCreated(); }
  VeskGameSDK4th::GameBase::CButton& GetTab(int tab) { return m_Tabs[tab]; }
  VeskGameSDK4th::GameBase::CButton& GetSlotFrame(int position) { return m_SlotFrames[position]; }
  VeskGameSDK4th::GameBase::CButton& GetNameButton(int position) { return m_NameButtons[position]; }
  int GetSlotAlpha(int position) { return m_SlotFrameManager.GetEntry(position).alpha; }
  int GetNameAlpha(int position) { return m_NameManager.GetEntry(position).alpha; }
  CMenuBar& GetMenuBar() { return m_MenuBar; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  CSystemScreenParts& GetParts() { return m_Parts; }
  bool IsLeaving() const { return m_bLeaving || m_MenuBar.m_Leaving; }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  using CButton = VeskGameSDK4th::GameBase::CButton;

  void _LoadImages();
  void _ReleaseImages();
  bool _IsIdle();
  void _SetPage(int page);
  void _ReadSlot(int page, int position);
  void _WriteSlot(int page, int position);
  void _WriteSlotName(int page, int position);
  void _LoadSlot(int position);
  void _UpdateSlotButtons();
  void _StartEditing(int position);
  void _StartPageTurn(int tab);
  void _SlotAction(int position);
  void _DrawSlot(int position, float s, float shiftX);
  void _DrawField(int value, int places, float x, float y, float s, D3DCOLOR color);

  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CMenuBar m_MenuBar;
  CSystemScreenParts m_Parts;
  VeskGameSDK4th::GameLibrary::CGameData m_Records[kSlots];
  VeskGameSDK4th::GameLibrary::CGameData m_Selections[kSlots];
  SlotState m_States[kSlots] = {};
  CTextureMulti m_Thumbnails[kSlots];
  CTextureMulti m_MarkerImage;
  CTextureMulti m_TabImage;
  CButton m_Tabs[kPages];
  CButtonManager m_TabManager;
  CTextureMulti m_SlotFrameImage;
  CButton m_SlotFrames[kSlots];
  CButtonManager m_SlotFrameManager;
  CTextureMulti m_DigitImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Digits;
  CTextureMulti m_NameButtonImage;
  CButton m_NameButtons[kSlots];
  CButtonManager m_NameManager;
  // The names of the slots not being edited, laid out once per page read.
  VeskGameSDK4th::GameBase::CStringTexture m_Names[kSlots];
  CTextureMulti m_EditBack;
  int m_SelectedName = -1;
  bool m_bNameSelected = false;
  bool m_bLoadMode;
  int m_Page = 0;
  int m_PendingSlot = -1;
  int m_Direction = kNoTurn;
  VeskGameSDK4th::Base::CQuadraticCounter m_Slide;
  int m_Phase = kSlidingOut;
  int m_TargetPage = 0;
  bool m_bLeaving = false;
  bool m_bRegistered = false;
};
