// The scene replay list: the story scenes already played to their end, as
// thumbnails twelve to a page. A click saves the game in progress beside
// the saves and calls the main game to replay the scene; the main game puts
// the saved game back and returns here, where the list is still open.
#pragma once

#include <memory>
#include <string>

#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "screens/button_manager.h"
#include "screens/change_window.h"
#include "screens/confirmation_window.h"
#include "screens/game_task.h"
#include "screens/menu_bar.h"
#include "screens/play_view_list.h"
#include "screens/cascade_fade.h"
#include "screens/screen_common.h"
#include "screens/system_screen_parts.h"
#include "talk/game_data.h"

// The screen as a game task that also listens for window changes. One category and one page are
// current at a time, and the thumbnail pictures, unlock flags and buttons are held by slot, so
// every page shares the same set. A slot number therefore means nothing without m_Category and
// m_Page.
class CPlayViewScene : public IGameTask, public IChangeWindow {
 public:
  static constexpr int kCategories = screen::kCategoryCount;
  static constexpr int kOpeningCategory = screen::kOpeningCategory;
  static constexpr int kPages = play_view::kPageCount;
  static constexpr int kSlots = play_view::kSlotsPerPage;
  static constexpr int kLooks = 5;
  static constexpr int kHidden = -9999;
  static constexpr int kFadeMilliseconds = 500;
  static constexpr const char* kTitleMusic = "bgm\\bgm09.ogg";
  static constexpr const char* kListFrameFile = "obj\\d003_000.bmp";
  static constexpr const char* kCategoryButtonFile = "obj\\f001_000.bmp";
  static constexpr const char* kPageButtonFile = "obj\\e001_003.bmp";
  static constexpr const char* kThumbnailButtonFile = "obj\\f000_000.bmp";
  static constexpr const char* kDigitFile = "obj\\e002_002.bmp";
  // Both save names are formats whose one %s takes the folder, so they must be expanded before a
  // file is opened.
  static constexpr const char* kReplayFile = "%s\\play_view.sav";
  static constexpr const char* kReplaySelectionFile = "%s\\play_view2.sav";

  // Design positions.
  static POINT CategoryButtonPosition(int i) { return POINT{(i % 3) * 108 + 31, (i / 3) * 79 + 540}; }
  // The page buttons stand in one row, 62 apart: page 2 is at 2 * 62 + 408 = 532.
  static POINT PageButtonPosition(int i) { return POINT{i * 62 + 408, 31}; }
  // Three columns 240 apart and rows 150 apart, filled from left to right: slot 4 is column 1, row
  // 1, at (602, 241).
  static POINT ThumbnailButtonPosition(int i) { return POINT{(i % 3) * 240 + 362, (i / 3) * 150 + 91}; }
  // Uses the same grid as the button, 32 to the right and 12 down from its corner, so the two must
  // be moved together.
  static POINT ThumbnailPosition(int i) { return POINT{(i % 3) * 240 + 394, (i / 3) * 150 + 103}; }
  // 28 to the right and 95 down from the thumbnail's corner; the ones digit follows 15 further
  // right on the same line.
  static POINT TensDigitPosition(int i) { return POINT{(i % 3) * 240 + 422, (i / 3) * 150 + 198}; }
  static POINT OnesDigitPosition(int i) { return POINT{(i % 3) * 240 + 437, (i / 3) * 150 + 198}; }

  CPlayViewScene() = default;
  ~CPlayViewScene() override;
  // The scene is the single owner of its confirmation window, so it can be neither copied nor
  // assigned.
  CPlayViewScene(const CPlayViewScene&) = delete;
  CPlayViewScene& operator=(const CPlayViewScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  // The list keeps its pictures while a replay runs.
  void Suspend() override {}
  // Suspend lets go of nothing, so there is nothing to load again here.
  void Resume() override {}
  void OnRemove() override {}

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;

  CMenuBar& GetMenuBar() { return m_MenuBar; }
  // Null until the window has been made, as the pointer starts empty. The scene keeps ownership.
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  CSystemScreenParts& GetParts() { return m_Parts; }
  const play_view::Lists& GetLists() const { return m_Lists; }
  int GetCategory() const { return m_Category; }
  int GetPage() const { return m_Page; }
  // The slot counts from 0 to kSlots - 1 within the page and is not range-checked.
  bool IsUnlocked(int slot) const { return m_Unlocked[slot]; }
  VeskGameSDK4th::GameBase::CButton& GetCategoryButton(int i) { return m_CategoryButtons[i]; }
  VeskGameSDK4th::GameBase::CButton& GetPageButton(int i) { return m_PageButtons[i]; }
  VeskGameSDK4th::GameBase::CButton& GetThumbnailButton(int i) { return m_ThumbnailButtons[i]; }
  const screen::CCascadeFade& GetCascade() const { return m_Cascade; }
  const screen::CHeaderSlide& GetHeaderSlide() const { return m_HeaderSlide; }
  bool IsBgmWasPlaying() const { return m_bBgmWasPlaying; }
  // Either flag is enough: the scene's own or the one the menu bar sets.
  bool IsLeaving() const { return m_bLeaving || m_MenuBar.m_Leaving; }

  // The state the input would reach (tests and the pass hook).
  void SelectCategory(int category) { _SelectCategory(category); }
  void SetPage(int page) { _SetPage(page); }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  using CButton = VeskGameSDK4th::GameBase::CButton;

  void _LoadImages();
  void _ReleaseImages();
  void _SelectCategory(int category);
  void _SetPage(int page);
  void _Place(CButton& button, POINT design);
  void _Hide(CButton& button);
  void _StartFade(int target, int kind);
  void _SwapFade();
  void _StartHeaderSlide(int category);
  void _RestartMusic();
  bool _StartReplay(int slot);
  void _DrawThumbnails(float s);
  void _DrawNumber(int slot, float x, float y, float s, D3DCOLOR colour);

  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CMenuBar m_MenuBar;
  CSystemScreenParts m_Parts;
  play_view::Lists m_Lists;
  int m_Category = 0;
  int m_Page = 0;

  CTextureMulti m_ListFrameImage;
  CTextureMulti m_CategoryButtonImage;
  CTextureMulti m_PageButtonImage;
  CTextureMulti m_ThumbnailButtonImage;
  CTextureMulti m_DigitImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Digits;
  VeskGameSDK4th::GameBase::CDivideTexture m_ThumbnailFrames;
  // Indexed by slot, not by list entry, so one page of pictures at most is held at a time.
  CTextureMulti m_Thumbnails[kSlots];
  bool m_Unlocked[kSlots] = {};
  CButton m_CategoryButtons[kCategories];
  CButton m_PageButtons[kPages];
  CButton m_ThumbnailButtons[kSlots];
  // The managers are declared after the button arrays and so are destroyed before them. Keep this
  // order, since a manager's entries refer to buttons by pointer.
  CButtonManager m_CategoryManager;
  CButtonManager m_PageManager;
  CButtonManager m_ThumbnailManager;

  screen::CHeaderSlide m_HeaderSlide;
  screen::CCascadeFade m_Cascade;

  // What is saved for the replay; the live records are never stamped or marked saved by it.
  VeskGameSDK4th::GameLibrary::CGameData m_GameData;
  VeskGameSDK4th::GameLibrary::CGameData m_SelectionGameData;
  bool m_bBgmWasPlaying = false;
  bool m_bLeaving = false;
  bool m_bRegistered = false;
  bool m_bLoaded = false;
};
