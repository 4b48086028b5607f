// The CG gallery: the pictures seen in the story as thumbnails, twelve to a
// page in a 3 x 4 grid, each with its item number and its seen and picture
// counts. A page or category change fades the grid out and in again row by
// row (or column by column) while the category's header slides. A click on
// an unlocked thumbnail opens the full-size viewer over the gallery, which
// waits suspended and picks up the viewer's last item when it returns.
#pragma once

#include <memory>

#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "screens/button_manager.h"
#include "screens/cascade_fade.h"
#include "screens/cg_view_table.h"
#include "screens/change_window.h"
#include "screens/confirmation_window.h"
#include "screens/game_task.h"
#include "screens/menu_bar.h"
#include "screens/system_screen_parts.h"

class CCgViewScene : public IGameTask, public IChangeWindow {
 public:
  static constexpr int kCategories = screen::kCategoryCount;
  static constexpr int kCells = cg_view::kCellsPerPage;
  static constexpr int kTabs = cg_view::kPageTabs;
  static constexpr int kLooks = 5;
  static constexpr int kNoPosition = -9999;
  static constexpr const char* kPanelFile = "obj\\d003_000.bmp";
  static constexpr const char* kCategoryFile = "obj\\f001_000.bmp";
  static constexpr const char* kTabFile = "obj\\e001_003.bmp";
  static constexpr const char* kFrameFile = "obj\\f000_000.bmp";
  static constexpr const char* kDigitFile = "obj\\e002_002.bmp";
  static constexpr const char* kSlashFile = "obj\\f000_002.bmp";

  // Design positions of the grid's pieces.
  static POINT CategoryPosition(int k) { return POINT{31 + 108 * (k % 3), 540 + 79 * (k / 3)}; }
  static POINT TabPosition(int t) { return POINT{408 + 62 * t, 31}; }
  static POINT FramePosition(int c) { return POINT{362 + 240 * (c % 3), 91 + 150 * (c / 3)}; }
  static POINT ThumbnailPosition(int c) { return POINT{394 + 240 * (c % 3), 103 + 150 * (c / 3)}; }
  static POINT CellOrigin(int c) { return POINT{240 * (c % 3), 150 * (c / 3)}; }

  CCgViewScene() = default;
  ~CCgViewScene() override;
  CCgViewScene(const CCgViewScene&) = delete;
  CCgViewScene& operator=(const CCgViewScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;

  int GetCategory() const { return m_Category; }
  int GetPage() const { return m_Page; }
  int GetClickedCell() const { return m_ClickedCell; }
  bool IsUnlocked(int c) const { return m_Unlocked[c]; }
  int GetSeenCount(int c) const { return m_SeenCount[c]; }
  int GetPictureCount(int c) const { return m_PictureCount[c]; }
  VeskGameSDK4th::GameBase::CButton& GetCategoryButton(int k) { return m_CategoryButtons[k]; }
  VeskGameSDK4th::GameBase::CButton& GetTab(int t) { return m_Tabs[t]; }
  VeskGameSDK4th::GameBase::CButton& GetFrame(int c) { return m_Frames[c]; }
  const screen::CCascadeFade& GetCascade() const { return m_Cascade; }
  const screen::CHeaderSlide& GetHeaderSlide() const { return m_Header; }
  CMenuBar& GetMenuBar() { return m_MenuBar; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  bool IsLeaving() const { return m_bLeaving || m_MenuBar.m_Leaving; }

  // Starts the cascade to another page, as the page's tab does.
  void ChangePage(int page) { _StartFade(page, screen::CCascadeFade::kPage); }

  // A two-digit number as its digit cells (tens, ones); above 99 reads 99.
  static void TwoDigits(int value, int* tens, int* ones);

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  void _LoadImages();
  void _ReleaseImages();
  void _SelectCategory(int k);
  void _SetPage(int p);
  void _StartFade(int target, int kind);
  void _SwapFade();
  void _StartHeaderSlide(int k);
  void _SetHeader(int k);
  void _ConsumeReturnMark();
  void _DisableOtherCategories();
  void _DrawCells(float s);
  void _DrawNumber(const D3DMATRIX& m, float s, int value, POINT first, POINT second, D3DCOLOR colour);

  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CMenuBar m_MenuBar;
  CSystemScreenParts m_Parts;
  CTextureMulti m_PanelImage;
  CTextureMulti m_CategoryImage;
  VeskGameSDK4th::GameBase::CButton m_CategoryButtons[kCategories];
  CButtonManager m_CategoryManager;
  CTextureMulti m_TabImage;
  VeskGameSDK4th::GameBase::CButton m_Tabs[kTabs];
  CButtonManager m_TabManager;
  CTextureMulti m_FrameImage;
  VeskGameSDK4th::GameBase::CButton m_Frames[kCells];
  CButtonManager m_FrameManager;
  CTextureMulti m_Thumbnails[kCells];
  CTextureMulti m_DigitImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Digits;
  CTextureMulti m_SlashImage;
  bool m_Unlocked[kCells] = {};
  int m_SeenCount[kCells] = {};
  int m_PictureCount[kCells] = {};
  int m_Category = 0;
  int m_Page = 0;
  int m_ClickedCell = 0;
  screen::CHeaderSlide m_Header;
  screen::CCascadeFade m_Cascade;
  // The frame texture as the cascade draws it: 1 x 5 cells.
  VeskGameSDK4th::GameBase::CDivideTexture m_FrameCells;
  bool m_bLeaving = false;
  bool m_bRegistered = false;
};
