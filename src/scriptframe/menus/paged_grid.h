// The paged grid of thumbnails the frame's gallery and replay list share: a
// page of cells, each a back frame button, a thumbnail, a front frame button
// and a hover picture, filled from one category of the screen's table; the
// category and page buttons, the pictures shown only with their page, and
// the menu-screen kit for everything else of the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/motion_texture.h"
#include "scriptframe/menus/menu_screen_kit.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CGameFrameWithScript;

// One entry of the screen's table, as a cell shows it.
struct GridEntry {
  std::string thumbnail;
  std::string hover;
  bool unlocked = false;
};

struct PagedGridOptions {
  // The navigation button of the screen itself, checked on entry.
  int ownButton = 0;
  // A hover picture that is going back plays forward again when the pointer
  // re-enters its cell; otherwise only one at its start pose starts.
  bool hoverTurnsRound = false;
};

class CPagedGrid {
 public:
  static constexpr int kCellCount = 500;
  static constexpr int kPagePictureCount = 100;
  static constexpr int kFirstCategoryButton = CMenuScreenKit::kFirstCategoryTab;
  static constexpr int kFirstPageButton = CMenuScreenKit::kFirstSubPageTab;
  static constexpr int kTabCount = CMenuScreenKit::kPageTabCount;
  static constexpr int kButtonReturn = 8;
  static constexpr int kFrameLines = 23;

  using Options = PagedGridOptions;
  // The entries of a category, in table order.
  using Table = std::function<std::vector<GridEntry>(int category)>;
  using ITexture = VeskGameSDK4th::Base::Graphics::ITexture;
  using CMotionTextureBase = VeskGameSDK4th::GameBase::CMotionTextureBase;

  CPagedGrid(CGameFrameWithScript* frame, Options options, Table table);
  ~CPagedGrid();
  CPagedGrid(const CPagedGrid&) = delete;
  CPagedGrid& operator=(const CPagedGrid&) = delete;

  // The kit's box and buttons and the empty cells.
  void Build();
  // Reads the layout file; false (traced) when it does not open. Then
  // checks the own button and shows category 0.
  bool ReadLayout(const std::string& file);
  void Release();

  void SelectCategory(int category);
  void SelectPage(int page);

  // Update steps, in order: the box, the exit fade, the children and the
  // cancel key; the cells (the cell whose front button became checked, or
  // -1); the command buttons and their effects.
  void UpdateHead();
  int UpdateCells();
  void UpdateCommands();
  // Unchecks the cells' buttons; locked cells stay disabled.
  void UncheckCells();

  void Draw();
  void Restore() { Walk(TaskWalk::kRestore); }
  void Suspend() { Walk(TaskWalk::kSuspend); }
  void Resume() { Walk(TaskWalk::kResume); }
  // The kit's tasks, then the grid's own.
  void Walk(TaskWalk walk);

  // The keys of the layout file, without effects (for checking a file's
  // grammar alone).
  static std::vector<LayoutKey> LayoutKeyTable();

  CMenuScreenKit& GetKit() { return m_Kit; }
  CGameScript_ButtonSpriteTask* GetFront(int cell) const;
  CGameScript_ButtonSpriteTask* GetBack(int cell) const;
  CGameScript_DivideSpriteTask* GetThumbnail(int cell) const;
  CMotionTextureBase* GetHover(int cell) const;
  CGameScript_DivideSpriteTask* GetPagePicture(int index) const;
  int GetCategory() const { return m_Category; }
  int GetPage() const { return m_Page; }
  int GetCellsPerPage() const;
  int GetPageCount() const { return m_PageCount; }
  int GetHoverKind() const { return m_HoverKind; }

 private:
  std::vector<LayoutKey> _LayoutKeys();
  void _ClearCells();
  void _HoldFrames();
  void _FillCell(int cell, const GridEntry& entry);
  POINT _At(POINT origin, POINT step, int cell) const;
  void _ShowHover(int cell);
  void _RunCommands();

  CGameFrameWithScript* m_pFrame;
  Options m_Options;
  Table m_Table;
  CMenuScreenKit m_Kit;
  std::int32_t m_Columns = 0;
  std::int32_t m_Rows = 0;
  std::string m_BackFile;
  std::string m_FrontFile;
  ButtonCells m_BackCells;
  ButtonCells m_FrontCells;
  POINT m_BackAt{}, m_BackStep{}, m_FrontAt{}, m_FrontStep{}, m_ThumbnailAt{}, m_ThumbnailStep{}, m_HoverAt{},
      m_HoverStep{};
  std::int32_t m_HoverKind = 0;
  // One reference to each frame picture while the grid lives, so that a
  // new page does not load them again.
  ITexture* m_pFrameHold[2]{};
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_pFront[kCellCount];
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_pBack[kCellCount];
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pThumbnails[kCellCount];
  ITexture* m_pHoverTextures[kCellCount]{};
  std::unique_ptr<CMotionTextureBase> m_pHovers[kCellCount];
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pPagePictures[kPagePictureCount];
  std::int32_t m_Category = 0;
  std::int32_t m_Page = 0;
  std::int32_t m_PageCount = 1;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
