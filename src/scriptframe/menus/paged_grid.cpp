/*
 * Shows a table of entries as pages of cells, each with a back button, a thumbnail, a front button
 * and a hover picture. ReadLayout stores the geometry and selects category 0; SelectCategory works
 * out the page count and the tabs and ends in SelectPage, which empties the cells and fills them
 * from the table. UpdateCells returns a cell of the page showing at that moment, so its result has
 * to be used before UpdateCommands, which may change the page. The kit supplies the tabs,
 * navigation, question box and exit fade.
 */
#include "scriptframe/menus/paged_grid.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/debug_trace.h"
#include "base/system_util.h"
#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

constexpr int kHoverFrames = 20;

// "#button_init" takes index 0 as the key counting leaves it; index 9 has no key.
constexpr auto kButtons = WithMenuNavigationRows({
    {"#button_return", 8, 4}, {"#button_init", 0, 3},
});

}  // namespace

CPagedGrid::CPagedGrid(CGameFrameWithScript* frame, Options options, Table table)
    : m_pFrame(frame), m_Options(options), m_Table(std::move(table)), m_Kit(frame) {}

CPagedGrid::~CPagedGrid() { Release(); }

// Multiplied in 64 bits because both numbers come from the layout and could overflow an int, then
// cut to the size of the cell arrays. Gives 0 when either number is 0 or less, so callers test it
// before dividing.
int CPagedGrid::GetCellsPerPage() const {
  if (m_Columns <= 0 || m_Rows <= 0) return 0;
  const std::int64_t cells = std::int64_t{m_Columns} * m_Rows;
  return static_cast<int>(std::min<std::int64_t>(cells, kCellCount));
}

CGameScript_ButtonSpriteTask* CPagedGrid::GetFront(int cell) const {
  return cell >= 0 && cell < kCellCount ? m_pFront[cell].get() : nullptr;
}
CGameScript_ButtonSpriteTask* CPagedGrid::GetBack(int cell) const {
  return cell >= 0 && cell < kCellCount ? m_pBack[cell].get() : nullptr;
}
CGameScript_DivideSpriteTask* CPagedGrid::GetThumbnail(int cell) const {
  return cell >= 0 && cell < kCellCount ? m_pThumbnails[cell].get() : nullptr;
}
CPagedGrid::CMotionTextureBase* CPagedGrid::GetHover(int cell) const {
  return cell >= 0 && cell < kCellCount ? m_pHovers[cell].get() : nullptr;
}
CGameScript_DivideSpriteTask* CPagedGrid::GetPagePicture(int index) const {
  return index >= 0 && index < kPagePictureCount ? m_pPagePictures[index].get() : nullptr;
}

// The buttons and thumbnails are made once and stay empty until a page loads them. Hover motions
// are made page by page in _FillCell, since their kind comes from the layout.
void CPagedGrid::Build() {
  m_Kit.Build();
  if (m_pFrame == nullptr) return;
  GameBase::CTexturePool* pool = &m_pFrame->m_TexturePool;
  for (int s = 0; s < kCellCount; ++s) {
    m_pFront[s] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
    m_pBack[s] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
    m_pThumbnails[s] = std::make_unique<CGameScript_DivideSpriteTask>(pool);
  }
}

// The cells give up their contents first, then the held sheets go back to the pool and the objects
// are dropped. Each held pointer is nulled, so the destructor's second call returns nothing twice.
void CPagedGrid::Release() {
  m_Kit.Release();
  _ClearCells();
  for (ITexture*& held : m_pFrameHold) {
    if (held != nullptr && m_pFrame != nullptr) m_pFrame->m_TexturePool.ReleaseTexture(held);
    held = nullptr;
  }
  for (auto& p : m_pFront) p.reset();
  for (auto& p : m_pBack) p.reset();
  for (auto& p : m_pThumbnails) p.reset();
  for (auto& p : m_pPagePictures) p.reset();
}

// A probe without frame or table builds the same keys as a real grid, so the grammar is written
// down once. The callbacks hold the probe's address and the probe ends with this call, which is
// why the keys leave through GrammarOnly.
std::vector<LayoutKey> CPagedGrid::LayoutKeyTable() {
  CPagedGrid probe(nullptr, Options(), nullptr);
  return GrammarOnly(probe._LayoutKeys());
}

std::vector<LayoutKey> CPagedGrid::_LayoutKeys() {
  std::vector<LayoutKey> keys;
  keys.push_back({"#page_frame_num", LayoutLines(1), [this](const CLayoutEntry& e) {
                    m_Columns = e.Int(0, 0);
                    m_Rows = e.Int(0, 1);
                    // Only traced here: both numbers are kept as read. GetCellsPerPage makes the
                    // cut, while _At still places the cells by the full column count.
                    if (std::int64_t{m_Columns} * m_Rows > kCellCount)
                      DebugTrace("CPagedGrid: %s line %d: %d x %d cells a page, cut to %d", e.GetFile().c_str(),
                                 e.LineNumber(0), m_Columns, m_Rows, kCellCount);
                  }});
  keys.push_back({"#frame", LayoutLines(kFrameLines), [this](const CLayoutEntry& e) {
                    m_BackFile = e.Text(0);
                    m_FrontFile = e.Text(1);
                    m_BackCells = ReadButtonCells(e, 2);
                    m_FrontCells = ReadButtonCells(e, 8);
                    m_BackAt = e.Point(14);
                    m_BackStep = e.Point(15);
                    m_FrontAt = e.Point(16);
                    m_FrontStep = e.Point(17);
                    m_ThumbnailAt = e.Point(18);
                    m_ThumbnailStep = e.Point(19);
                    m_HoverAt = e.Point(20);
                    m_HoverStep = e.Point(21);
                    m_HoverKind = e.Int(22, 0);
                    // The bad kind is kept; CreateMotion returns null for it later, and _FillCell
                    // then leaves the cell without a hover picture.
                    if (m_HoverKind < 0 || m_HoverKind >= CMenuHints::kKindCount)
                      DebugTrace("CPagedGrid: %s line %d: hover kind %d is none of 0..5: no hover pictures",
                                 e.GetFile().c_str(), e.LineNumber(22), m_HoverKind);
                  }});
  keys.push_back({"#page_show_object", LayoutLines(5), [this](const CLayoutEntry& e) {
                    const int category = e.Int(0, 0);
                    const int page = e.Int(0, 1);
                    if (category < 0 || category >= kTabCount || page < 0 || page >= kTabCount) {
                      DebugTrace("CPagedGrid: %s line %d: page picture of category %d page %d is outside 0..9",
                                 e.GetFile().c_str(), e.LineNumber(0), category, page);
                      return;
                    }
                    if (m_pFrame == nullptr) return;
                    auto& slot = m_pPagePictures[category * kTabCount + page];
                    // The old picture goes before the new one loads, so a repeated entry does not
                    // hold both at once. SelectPage uses the same index to light the picture.
                    slot.reset();
                    slot = LoadLayoutPicture(&m_pFrame->m_TexturePool, e, 1, 0);
                  }});
  keys.push_back(m_Kit.PictureKey("#object"));
  CMenuScreenKit::AddButtonKeys(&m_Kit, kButtons, keys);
  CMenuScreenKit::AddPageTabKeys(&m_Kit, keys);
  return keys;
}

// Holds a reference of the grid's own to each sheet, so the sheets stay in use while a page change
// releases every cell that shows them. An earlier hold is given back first, so reading another
// layout does not pile up references.
void CPagedGrid::_HoldFrames() {
  if (m_pFrame == nullptr) return;
  const std::string* files[2] = {&m_BackFile, &m_FrontFile};
  for (int i = 0; i < 2; ++i) {
    if (m_pFrameHold[i] != nullptr) m_pFrame->m_TexturePool.ReleaseTexture(m_pFrameHold[i]);
    m_pFrameHold[i] = files[i]->empty() ? nullptr : m_pFrame->m_TexturePool.GetTexture(*files[i], 1);
  }
}

bool CPagedGrid::ReadLayout(const std::string& file) {
  if (!CLayoutReader::Read(file, _LayoutKeys())) return false;
  // Held before SelectCategory fills the first page. If the reading fails, nothing is held or
  // selected.
  _HoldFrames();
  if (CGameScript_ButtonSpriteTask* own = m_Kit.GetButton(m_Options.ownButton)) own->PushDown();
  SelectCategory(0);
  return true;
}

void CPagedGrid::SelectCategory(int category) {
  const int entries = m_Table ? static_cast<int>(m_Table(category).size()) : 0;
  const int cells = GetCellsPerPage();
  // Rounds up: 25 entries at 12 cells a page give 2 + 1 = 3 pages, and 24 give 2. An empty
  // category still has one page, and a grid without cells skips the division.
  m_PageCount = cells > 0 ? std::max(1, entries / cells + (entries % cells != 0 ? 1 : 0)) : 1;
  for (int j = 0; j < kTabCount; ++j) {
    if (CGameScript_ButtonSpriteTask* tab = m_Kit.GetButton(kFirstCategoryButton + j)) {
      if (j == category) {
        tab->PushDown();
      } else {
        tab->PushUp();
      }
    }
    if (CGameScript_ButtonSpriteTask* page = m_Kit.GetButton(kFirstPageButton + j)) {
      if (j < m_PageCount) {
        page->PushUp();
        page->SetBright(255);
      } else {
        // Tabs past the last page are disabled and dark; SelectPage relies on the disabled state
        // to pass over them.
        page->Disable();
        page->SetBright(0);
      }
    }
  }
  // Stored before SelectPage, which reads it for both the page picture and the entries.
  m_Category = category;
  SelectPage(0);
}

void CPagedGrid::SelectPage(int page) {
  for (int j = 0; j < kTabCount; ++j) {
    CGameScript_ButtonSpriteTask* button = m_Kit.GetButton(kFirstPageButton + j);
    if (button == nullptr || button->IsDisable()) continue;
    if (j == page) {
      button->PushDown();
    } else {
      button->PushUp();
    }
  }
  m_Page = page;
  const int shown = m_Category * kTabCount + page;
  // The test on the page itself is needed as well as the index: with ten tabs, page 12 of category
  // 1 would give 22, which is the picture of category 2, page 2.
  for (int i = 0; i < kPagePictureCount; ++i)
    if (m_pPagePictures[i]) m_pPagePictures[i]->SetBright(i == shown && page >= 0 && page < kTabCount ? 255 : 0);
  // Comes before the early return, so a grid that cannot be filled does not go on showing the
  // previous page.
  _ClearCells();
  const int cells = GetCellsPerPage();
  // Build makes the cells together, so a null first front button means that there are none to
  // fill.
  if (cells <= 0 || !m_Table || m_pFront[0] == nullptr) return;
  // Asked again at each selection, so entries that have since been unlocked show up the next time
  // a page is selected.
  const std::vector<GridEntry> entries = m_Table(m_Category);
  // Page 2 at 12 cells starts at entry 24. The loop stops at the end of the table, and the
  // remaining cells stay empty.
  const std::int64_t first = std::int64_t{page} * cells;
  for (int s = 0; s < cells; ++s) {
    const std::int64_t k = first + s;
    if (k < 0 || k >= static_cast<std::int64_t>(entries.size())) break;
    _FillCell(s, entries[static_cast<std::size_t>(k)]);
  }
}

// Wide arithmetic: a layout's steps may be any number.
POINT CPagedGrid::_At(POINT origin, POINT step, int cell) const {
  // At least 1, so that the division and remainder below are defined when the layout gives no
  // columns.
  const int columns = std::max(1, m_Columns);
  const auto clamp = [](std::int64_t v) {
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Cells run left to right and then down. With 4 columns, cell 6 is in column 2 of row 1, so an
  // origin of (10, 20) and steps of (100, 80) give (210, 100).
  return {clamp(std::int64_t{origin.x} + std::int64_t{cell % columns} * step.x),
          clamp(std::int64_t{origin.y} + std::int64_t{cell / columns} * step.y)};
}

// Expects a cell that _ClearCells has emptied, as the stored hover texture is overwritten without
// being given back.
void CPagedGrid::_FillCell(int s, const GridEntry& entry) {
  const auto load = [s](CGameScript_ButtonSpriteTask& button, const std::string& file, const ButtonCells& cells,
                        POINT at) {
    if (!LoadButton(button, 0, file, cells)) {
      // Once a page is enough to name it.
      if (s == 0) DebugTrace("CPagedGrid: frame picture \"%s\" does not load", file.c_str());
      return;
    }
    button.SetPosition(at.x, at.y);
    button.SetBright(255);
  };
  CGameScript_ButtonSpriteTask& front = *m_pFront[s];
  CGameScript_ButtonSpriteTask& back = *m_pBack[s];
  load(front, m_FrontFile, m_FrontCells, _At(m_FrontAt, m_FrontStep, s));
  load(back, m_BackFile, m_BackCells, _At(m_BackAt, m_BackStep, s));
  // A locked entry keeps its frame but cannot be clicked, and returns before its thumbnail or
  // hover picture is loaded.
  if (!entry.unlocked) {
    front.Disable();
    back.Disable();
    return;
  }
  CGameScript_DivideSpriteTask& thumbnail = *m_pThumbnails[s];
  // Loaded as a grid of one by one, so cell (0, 0) is the whole picture.
  if (thumbnail.Load(entry.thumbnail, false, 1, 1)) {
    const POINT at = _At(m_ThumbnailAt, m_ThumbnailStep, s);
    thumbnail.m_NumX = 0;
    thumbnail.m_NumY = 0;
    thumbnail.m_PosX = at.x;
    thumbnail.m_PosY = at.y;
    thumbnail.SetBright(255);
  } else {
    DebugTrace("CPagedGrid: thumbnail \"%s\" does not load", entry.thumbnail.c_str());
  }
  if (entry.hover.empty() || m_pFrame == nullptr) return;
  // Stored before the motion is made, so that _ClearCells gives the texture back even when the
  // hover kind yields no motion.
  m_pHoverTextures[s] = m_pFrame->m_TexturePool.GetTexture(entry.hover, 1);
  if (m_pHoverTextures[s] == nullptr) {
    DebugTrace("CPagedGrid: hover picture \"%s\" does not load", entry.hover.c_str());
    return;
  }
  m_pHovers[s] = CMenuHints::CreateMotion(m_HoverKind);
  if (!m_pHovers[s]) return;
  CMotionTextureBase& hover = *m_pHovers[s];
  const POINT at = _At(m_HoverAt, m_HoverStep, s);
  hover.SetTexture(m_pHoverTextures[s]);
  hover.SetPosition(at.x, at.y);
  hover.SetAlpha(255);
  hover.SetMotionTime(kHoverFrames);
  // The motion is only prepared here; _ShowHover starts it when the pointer enters the cell.
  hover.Reset();
}

// Empties the buttons and thumbnails but keeps the objects for the next page. It covers all the
// cells, not just those of the current page size, and nulls each texture pointer so that it is
// given back once.
void CPagedGrid::_ClearCells() {
  for (int s = 0; s < kCellCount; ++s) {
    if (m_pFront[s]) m_pFront[s]->Release();
    if (m_pBack[s]) m_pBack[s]->Release();
    if (m_pThumbnails[s]) m_pThumbnails[s]->Release();
    // The motion goes before its texture.
    m_pHovers[s].reset();
    if (m_pHoverTextures[s] != nullptr && m_pFrame != nullptr) m_pFrame->m_TexturePool.ReleaseTexture(m_pHoverTextures[s]);
    m_pHoverTextures[s] = nullptr;
  }
}

// Raises the front and back of each usable cell; locked cells are disabled and stay as they are.
void CPagedGrid::UncheckCells() {
  for (int s = 0; s < kCellCount; ++s)
    for (CGameScript_ButtonSpriteTask* button : {m_pFront[s].get(), m_pBack[s].get()})
      if (button != nullptr && !button->IsDisable()) button->PushUp();
}

void CPagedGrid::UpdateHead() {
  // The box is gated by IsInputOpen alone: testing IsBoxHolding too would shut out its own yes and
  // no buttons while it is up.
  m_Kit.UpdateBox(m_Kit.IsInputOpen());
  m_Kit.UpdateExit();
  m_Kit.UpdatePictures();
  for (auto& p : m_pPagePictures)
    if (p) p->Update();
  for (auto& p : m_pHovers)
    if (p) p->Update();
  for (auto& p : m_pThumbnails)
    if (p) p->Update();
  // Runs after UpdateBox, so the key is judged by where the box stands in this frame.
  m_Kit.UpdateCancelKey();
}

// Brings one cell's picture out and sends back the others that are out. A picture already on its
// way back comes forward again only with hoverTurnsRound; otherwise it is left to finish.
void CPagedGrid::_ShowHover(int cell) {
  for (int s = 0; s < kCellCount; ++s) {
    CMotionTextureBase* hover = m_pHovers[s].get();
    if (hover == nullptr) continue;
    if (s == cell) {
      const bool start = !hover->IsMoved();
      if (start || (m_Options.hoverTurnsRound && hover->IsPlayReverse())) hover->Play();
    } else if (hover->IsMoved() && !hover->IsPlayReverse()) {
      hover->PlayReverse();
    }
  }
}

// Gives the cell whose front button was checked in this frame, the lowest if there are several, or
// -1. The back buttons get the same input, but their clicks are not read.
int CPagedGrid::UpdateCells() {
  if (m_pFront[0] == nullptr || m_pFrame == nullptr) return -1;
  const bool open = m_Kit.IsInputOpen() && !m_Kit.IsBoxHolding();
  const bool clicked = open && m_Kit.IsDecideTrigger();
  POINT pointer{};
  m_Kit.GetPointer(&pointer.x, &pointer.y);
  const bool transition = m_pFrame->IsTransition();
  bool overThumbnail = false;
  int checked = -1;
  for (int s = 0; s < kCellCount; ++s) {
    CGameScript_ButtonSpriteTask& front = *m_pFront[s];
    // Cells past the end of the table have no loaded button and are skipped.
    if (front.GetButton() == nullptr) continue;
    if (open) {
      front.UpdateInput(clicked, pointer.x, pointer.y);
    } else {
      front.UpdateInput(false, CMenuScreenKit::kBlocked, CMenuScreenKit::kBlocked);
    }
    // Uses the real pointer even while input is closed, so the hover picture stays out under the
    // question box. A checked cell does not count, so its picture goes back after the click.
    if (!front.IsCheck() && Base::IsPointInRect(front.GetHitRect(), pointer)) overThumbnail = true;
    front.Update();
    // During a transition the buttons still update, but nothing is made of it: no sound, no hover
    // picture and no result.
    if (transition) continue;
    if (front.IsMouseEnter()) {
      m_pFrame->PlaySystemSound1();
      _ShowHover(s);
    }
    if (front.IsCheckOnNow() && checked < 0) checked = s;
  }
  for (auto& back : m_pBack) {
    if (back->GetButton() == nullptr) continue;
    if (open) {
      back->UpdateInput(clicked, pointer.x, pointer.y);
    } else {
      back->UpdateInput(false, CMenuScreenKit::kBlocked, CMenuScreenKit::kBlocked);
    }
    back->Update();
  }
  if (!overThumbnail)
    for (auto& hover : m_pHovers)
      if (hover && hover->IsMoved() && !hover->IsPlayReverse()) hover->PlayReverse();
  return checked;
}

// The button pass comes first because the other steps read its results. Box answers come before
// the commands, so a question opened by this frame's click is answered in a later one.
void CPagedGrid::UpdateCommands() {
  m_Kit.UpdateButtons();
  m_Kit.UpdateHintsLeave();
  m_Kit.UpdateBoxAnswers();
  _RunCommands();
}

// Categories go first, since selecting one resets the page tabs that the second loop reads.
// Navigation comes last, once the grid has settled.
void CPagedGrid::_RunCommands() {
  for (int j = 0; j < kTabCount; ++j) {
    CGameScript_ButtonSpriteTask* tab = m_Kit.GetButton(kFirstCategoryButton + j);
    if (tab != nullptr && tab->IsCheckOnNow()) SelectCategory(j);
  }
  for (int j = 0; j < kTabCount; ++j) {
    CGameScript_ButtonSpriteTask* page = m_Kit.GetButton(kFirstPageButton + j);
    if (page != nullptr && page->IsCheckOnNow()) SelectPage(j);
  }
  m_Kit.RunNavigation(kButtonReturn);
}

// Draws from back to front, with the cells in whole layers: all the backs, then the thumbnails,
// then the fronts, so no back covers a neighbour's thumbnail. The box and the exit fade come last
// to lie over everything.
void CPagedGrid::Draw() {
  if (m_pFrame == nullptr) return;
  m_Kit.DrawPictures();
  for (auto& p : m_pPagePictures)
    if (p) p->Draw();
  m_Kit.DrawButtons();
  for (auto& p : m_pBack)
    if (p) p->Draw();
  for (auto& p : m_pThumbnails)
    if (p) p->Draw();
  for (auto& p : m_pFront)
    if (p) p->Draw();
  // Tested here for the cells' hover pictures; DrawHints checks the same setting for the kit's own
  // hints.
  if (m_pFrame->m_ConfigData.m_Config[GameLibrary::kConfigShowHelp] != 0) {
    m_Kit.DrawHints();
    for (auto& p : m_pHovers)
      if (p) p->Draw();
  }
  m_Kit.DrawBox();
  m_Kit.DrawExitFade();
}

// Goes over all the cells, empty ones included, as their objects last from Build to Release. A
// hover motion exists only where the current page made one, hence the null test.
void CPagedGrid::Walk(TaskWalk walk) {
  m_Kit.Walk(walk);
  for (auto& p : m_pPagePictures)
    if (p) WalkTask(*p, walk);
  for (auto& p : m_pHovers)
    if (p) WalkTask(*p, walk);
  for (int s = 0; s < kCellCount; ++s) {
    if (m_pFront[s]) WalkTask(*m_pFront[s], walk);
    if (m_pBack[s]) WalkTask(*m_pBack[s], walk);
    if (m_pThumbnails[s]) WalkTask(*m_pThumbnails[s], walk);
  }
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
