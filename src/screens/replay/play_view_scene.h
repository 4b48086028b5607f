// The scene replay list: the story scenes already played to their end, as
// thumbnails twelve to a page. A click saves the game in progress beside
// the saves and calls the main game to replay the scene; the main game puts
// the saved game back and returns here, where the list is still open.
#pragma once

#include <string>
#include <vector>

#include "screens/gallery/thumbnail_page_scene.h"
#include "screens/replay/play_view_list.h"
#include "screens/system/screen_common.h"
#include "talk/game_data.h"

class CPlayViewScene : public CThumbnailPageScene {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  static constexpr int kPages = play_view::kPageCount;
  static constexpr int kSlots = play_view::kSlotsPerPage;
  static_assert(kSlots == kCells && kPages == kTabs);
  static constexpr int kFadeMilliseconds = 500;
  static constexpr const char* kTitleMusic = "bgm\\bgm09.ogg";

  // Design positions.
  static POINT CategoryButtonPosition(int i) { return CategoryPosition(i); }
  static POINT PageButtonPosition(int i) { return TabPosition(i); }
  static POINT ThumbnailButtonPosition(int i) { return FramePosition(i); }
  static POINT TensDigitPosition(int i) { return POINT{(i % 3) * 240 + 422, (i / 3) * 150 + 198}; }
  static POINT OnesDigitPosition(int i) { return POINT{(i % 3) * 240 + 437, (i / 3) * 150 + 198}; }

  CPlayViewScene() : CThumbnailPageScene(CMenuBar::kPlayView) {}
  ~CPlayViewScene() override;

  void OnAdd() override;
  void Update() override;

  void AfterChangeWindow() override;

  const play_view::Lists& GetLists() const { return m_Lists; }
  VeskGameSDK4th::GameBase::CButton& GetPageButton(int i) { return m_Tabs[i]; }
  VeskGameSDK4th::GameBase::CButton& GetThumbnailButton(int i) { return m_Frames[i]; }
  bool IsBgmWasPlaying() const { return m_bBgmWasPlaying; }

  // The state the input would reach (tests and the pass hook).
  void SelectCategory(int category) { _SelectCategory(category); }
  void SetPage(int page) { _SetPage(page); }

 private:
  void _SelectCategory(int category) override;
  void _SetPage(int page) override;
  void _DrawCells(float s) override;
  void _RestartMusic();
  bool _StartReplay(int slot);
  void _DrawNumber(int slot, float x, float y, float s, D3DCOLOR colour);

  play_view::Lists m_Lists;

  // What is saved for the replay; the live records are never stamped or marked saved by it.
  VeskGameSDK4th::GameLibrary::CGameData m_GameData;
  VeskGameSDK4th::GameLibrary::CGameData m_SelectionGameData;
  bool m_bBgmWasPlaying = false;
  bool m_bLoaded = false;
};
