// What the CG gallery and the scene replay list share: a 3 x 4 grid of
// thumbnail frames, twelve to a page, under a category's sliding header,
// with six category buttons, the page tabs, the menu bar and the cascade
// that fades the grid out and in again on a page or category change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "screens/gallery/cascade_fade.h"
#include "screens/system/button_manager.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"
#include "screens/system/menu_bar.h"
#include "screens/system/system_screen_parts.h"

class CThumbnailPageScene : public IGameTask, public IChangeWindow {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  static constexpr int kCategories = screen::kCategoryCount;
  static constexpr int kOpeningCategory = screen::kOpeningCategory;
  static constexpr int kCells = 12;
  static constexpr int kTabs = 3;
  static constexpr int kLooks = 5;
  // Where a button that is not offered is put, out of every hit.
  static constexpr int kHidden = VeskGameSDK4th::GameBase::kPointerFarAway;
  // The viewer or the replay hands the screen's return mark back as the cell number.
  static constexpr int kReturnMarkOffset = 100;
  static constexpr const char* kPanelFile = "obj\\d003_000.bmp";
  static constexpr const char* kCategoryFile = "obj\\f001_000.bmp";
  static constexpr const char* kTabFile = "obj\\e001_003.bmp";
  static constexpr const char* kFrameFile = "obj\\f000_000.bmp";
  static constexpr const char* kDigitFile = "obj\\e002_002.bmp";

  // Design positions of the grid's pieces.
  static POINT CategoryPosition(int k) { return POINT{31 + 108 * (k % 3), 540 + 79 * (k / 3)}; }
  static POINT TabPosition(int t) { return POINT{408 + 62 * t, 31}; }
  static POINT FramePosition(int c) { return POINT{362 + 240 * (c % 3), 91 + 150 * (c / 3)}; }
  static POINT ThumbnailPosition(int c) { return POINT{394 + 240 * (c % 3), 103 + 150 * (c / 3)}; }

  // menuItem: the menu bar's item of this screen, also its emblem.
  explicit CThumbnailPageScene(int menuItem) : m_MenuItem(menuItem) {}
  ~CThumbnailPageScene() override;
  CThumbnailPageScene(const CThumbnailPageScene&) = delete;
  CThumbnailPageScene& operator=(const CThumbnailPageScene&) = delete;

  void Draw() override;
  void Restore() override;
  // The screen keeps its pictures while what it called runs.
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}
  void BeforeChangeWindow() override { _ReleaseImages(); }

  int GetCategory() const { return m_Category; }
  int GetPage() const { return m_Page; }
  bool IsUnlocked(int c) const { return m_Unlocked[c]; }
  VeskGameSDK4th::GameBase::CButton& GetCategoryButton(int k) { return m_CategoryButtons[k]; }
  const screen::CCascadeFade& GetCascade() const { return m_Cascade; }
  const screen::CHeaderSlide& GetHeaderSlide() const { return m_Header; }
  CMenuBar& GetMenuBar() { return m_MenuBar; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  CSystemScreenParts& GetParts() { return m_Parts; }
  bool IsLeaving() const { return m_bLeaving || m_MenuBar.m_Leaving; }

 protected:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  using CButton = VeskGameSDK4th::GameBase::CButton;

  // Each screen fills a page from its own list.
  virtual void _SelectCategory(int k) = 0;
  virtual void _SetPage(int p) = 0;
  virtual void _DrawCells(float s) = 0;
  virtual void _LoadImages();
  virtual void _ReleaseImages();

  void _Register();
  // The opening category, its header, and only it offered so far.
  void _Open();
  // After a size change: the same category and page again.
  void _ShowAgain();
  void _DisableOtherCategories();
  void _StartFade(int target, int kind) {
    m_Cascade.Start(kind == screen::CCascadeFade::kCategory ? m_Category : m_Page, target, kind);
  }
  // The header slides on and the cascade steps; true while the cascade runs.
  bool _Animate();
  void _StartHeaderSlide(int k);
  void _SetHeader(int k);
  // A mark below the offset names the cell to uncheck once the called scene is back.
  void _ConsumeReturnMark();
  // The first `offered` tabs are shown, page p's checked; the rest hidden.
  void _SetTabs(int page, int offered);
  // Cell c emptied: no picture, locked. Hidden, or placed (locked: disabled).
  void _ClearCell(int c);
  void _HideCell(int c);
  void _ShowCell(int c, bool unlocked, const std::string& thumbnail);
  void _Place(CButton& button, POINT design) const;
  static void _Hide(CButton& button);
  // The managers take the pointer and the decide key only while open.
  void _FeedButtons(bool open, bool decide, POINT pointer);
  // The cancel key leads back to the screen that called this one; true when it did.
  bool _LeaveOnCancel();
  // The frame of cell c with the cascade's colour or its own, and its thumbnail;
  // `shift` is the pressed frame's offset of what is drawn on it.
  D3DCOLOR _DrawFrameAndThumbnail(int c, const D3DMATRIX& m, float* shift);

  const int m_MenuItem;
  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CMenuBar m_MenuBar;
  CSystemScreenParts m_Parts;
  CTextureMulti m_PanelImage;
  CTextureMulti m_CategoryImage;
  CButton m_CategoryButtons[kCategories];
  CButtonManager m_CategoryManager;
  CTextureMulti m_TabImage;
  CButton m_Tabs[kTabs];
  CButtonManager m_TabManager;
  CTextureMulti m_FrameImage;
  CButton m_Frames[kCells];
  CButtonManager m_FrameManager;
  CTextureMulti m_Thumbnails[kCells];
  bool m_Unlocked[kCells] = {};
  CTextureMulti m_DigitImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Digits;
  // The frame texture as the cascade draws it: 1 x 5 cells.
  VeskGameSDK4th::GameBase::CDivideTexture m_FrameCells;
  int m_Category = 0;
  int m_Page = 0;
  screen::CHeaderSlide m_Header;
  screen::CCascadeFade m_Cascade;
  bool m_bLeaving = false;
  bool m_bRegistered = false;
};
