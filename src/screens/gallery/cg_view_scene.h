// The CG gallery: the pictures seen in the story as thumbnails, twelve to a
// page in a 3 x 4 grid, each with its item number and its seen and picture
// counts. A page or category change fades the grid out and in again row by
// row (or column by column) while the category's header slides. A click on
// an unlocked thumbnail opens the full-size viewer over the gallery, which
// waits suspended and picks up the viewer's last item when it returns.
#pragma once

#include <string>
#include <vector>

#include "screens/gallery/cg_view_table.h"
#include "screens/gallery/thumbnail_page_scene.h"

class CCgViewScene : public CThumbnailPageScene {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  static constexpr int kNoPosition = kHidden;
  static constexpr const char* kSlashFile = "obj\\f000_002.bmp";
  static_assert(cg_view::kCellsPerPage == kCells && cg_view::kPageTabs == CThumbnailPageScene::kTabs);

  static POINT CellOrigin(int c) { return POINT{240 * (c % 3), 150 * (c / 3)}; }

  CCgViewScene() : CThumbnailPageScene(CMenuBar::kCgView) {}

  void OnAdd() override;
  void Update() override;

  void AfterChangeWindow() override;

  int GetClickedCell() const { return m_ClickedCell; }
  int GetSeenCount(int c) const { return m_SeenCount[c]; }
  int GetPictureCount(int c) const { return m_PictureCount[c]; }
  VeskGameSDK4th::GameBase::CButton& GetTab(int t) { return m_Tabs[t]; }
  VeskGameSDK4th::GameBase::CButton& GetFrame(int c) { return m_Frames[c]; }

  // Starts the cascade to another page, as the page's tab does.
  void ChangePage(int page) { _StartFade(page, screen::CCascadeFade::kPage); }

  // A two-digit number as its digit cells (tens, ones); above 99 reads 99.
  static void TwoDigits(int value, int* tens, int* ones);

 private:
  void _LoadImages() override;
  void _ReleaseImages() override;
  void _SelectCategory(int k) override;
  void _SetPage(int p) override;
  void _DrawCells(float s) override;
  void _DrawNumber(const D3DMATRIX& m, float s, int value, POINT first, POINT second, D3DCOLOR colour);

  CTextureMulti m_SlashImage;
  int m_SeenCount[kCells] = {};
  int m_PictureCount[kCells] = {};
  int m_ClickedCell = 0;
};
