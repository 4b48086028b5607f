/*
 * Runs two linked scenes: a grid of thumbnails and a viewer that shows one picture at a time. They
 * hand over their place through the shared CgViewSelection: the grid writes category and entry
 * before it calls the viewer, whose OnAdd starts from them, and the viewer writes back where it
 * ended with `returned` set, which the grid's Resume consumes. In the viewer the Select methods
 * and NextPicture only move the indices; LoadPicture must follow to change what is drawn. Its
 * plate, buttons and counter form a window that slides with m_WindowStep.
 */
#include "scriptframe/menus/execute_cg_view_scene.h"

#include <algorithm>
#include <cstdint>

#include "base/clamp.h"
#include "base/debug_trace.h"
#include "base/matrix.h"
#include "base/mouse.h"
#include "base/system_util.h"
#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

constexpr int kTransition = 1;
constexpr int kTransitionFrames = 20;

// A layout's position moved by the window, in wide arithmetic.
int Offset(LONG position, int by) {
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{position} + by, INT32_MIN, INT32_MAX));
}

}  // namespace

CgViewSelection& CgViewSelection::Shared() {
  static CgViewSelection selection;
  return selection;
}

// ---- the grid ------------------------------------------------------------------------------------

CExecuteCgViewScene::~CExecuteCgViewScene() { OnRemove(); }

// Lists the cells of one category in table order. One seen picture is enough to unlock its cell.
// The order matters, as Update turns page and cell back into an entry number of the category.
std::vector<GridEntry> CExecuteCgViewScene::Entries(const CConfigData& config, int category) {
  std::vector<GridEntry> entries;
  for (const CConfigData::CG_VIEW_ENTRY& e : config.GetCgViewTable()) {
    if (e.page != category) continue;
    GridEntry cell{e.thumbnail, e.hover, false};
    for (const CConfigData::CG_VIEW_ITEM& item : e.items)
      if (config.IsCgViewSeen(item.id)) cell.unlocked = true;
    entries.push_back(std::move(cell));
  }
  return entries;
}

void CExecuteCgViewScene::OnAdd() {
  // Drops what an earlier visit left, so that a stale `returned` cannot move the new grid in
  // Resume.
  CgViewSelection::Shared() = CgViewSelection();
  if (m_owner == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  frame.AddNotifyUpdateConfig(this);
  m_Listening = true;
  PagedGridOptions options;
  options.ownButton = CMenuScreenKit::kButtonGotoCgView;
  options.hoverTurnsRound = false;
  // The grid's callback keeps this pointer, so the frame must outlive the grid.
  const CConfigData* config = &frame.m_ConfigData;
  m_pGrid = std::make_unique<CPagedGrid>(&frame, options,
                                         [config](int category) { return Entries(*config, category); });
  m_pGrid->Build();
  m_pGrid->ReadLayout(kLayoutFile);
}

// Runs from the destructor too, so it must bear a second call; m_Listening limits the listener's
// removal to once per OnAdd.
void CExecuteCgViewScene::OnRemove() {
  m_pGrid.reset();
  if (m_Listening && m_owner != nullptr) m_owner->RemoveNotifyUpdateConfig(this);
  m_Listening = false;
}

void CExecuteCgViewScene::SelectCategory(int category) {
  if (m_pGrid) m_pGrid->SelectCategory(category);
}

void CExecuteCgViewScene::SelectPage(int page) {
  if (m_pGrid) m_pGrid->SelectPage(page);
}

void CExecuteCgViewScene::Update() {
  if (m_owner == nullptr || !m_pGrid) return;
  CPagedGrid& grid = *m_pGrid;
  if (m_bGuard) {
    // Renewed on each update while the guard is on. The chosen cell stays checked until
    // kGuardUpdates updates have passed.
    if (m_owner->m_pMouse != nullptr) m_owner->m_pMouse->SetGuardFrames(1);
    if (++m_GuardCounter >= kGuardUpdates) {
      m_GuardCounter = 0;
      m_bGuard = false;
      grid.UncheckCells();
    }
  }
  grid.UpdateHead();
  const int cell = grid.UpdateCells();
  if (cell >= 0) {
    // Filled before the viewer is called, because its OnAdd reads it. Assigning a fresh object
    // also clears `returned`.
    CgViewSelection& selection = CgViewSelection::Shared();
    selection = CgViewSelection();
    selection.category = grid.GetCategory();
    // Page 2 with 12 cells per page and cell 3 gives entry 2 * 12 + 3 = 27.
    selection.entry = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{grid.GetPage()} * grid.GetCellsPerPage() + cell, 0, INT32_MAX));
    m_GuardCounter = 0;
    m_bGuard = true;
    m_owner->PlaySystemSound2();
    m_owner->CallFastScene(FrameSceneKind::kCgViewInner, kTransition, kTransitionFrames);
  }
  grid.UpdateCommands();
}

void CExecuteCgViewScene::Draw() {
  if (m_owner == nullptr) return;
  if (m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
  if (m_pGrid) m_pGrid->Draw();
}

void CExecuteCgViewScene::Restore() {
  if (m_pGrid) m_pGrid->Restore();
}

void CExecuteCgViewScene::Suspend() {
  if (m_pGrid) m_pGrid->Suspend();
}

// Back from the viewer: the page of the last picture viewed, its cell
// checked while the mouse buttons rest.
void CExecuteCgViewScene::Resume() {
  if (!m_pGrid) return;
  CPagedGrid& grid = *m_pGrid;
  grid.Resume();
  CgViewSelection& selection = CgViewSelection::Shared();
  // Not set when the scene resumes for another reason; the grid then keeps its page.
  if (!selection.returned) return;
  // Copied before the shared object is cleared, so that the next Resume does not jump here again.
  const CgViewSelection back = selection;
  selection = CgViewSelection();
  grid.UncheckCells();
  grid.SelectCategory(back.category);
  const int cells = grid.GetCellsPerPage();
  // Without cells there is nothing to divide by. With 12 cells per page, entry 27 leads back to
  // page 2, cell 3.
  if (cells > 0) {
    grid.SelectPage(back.entry / cells);
    if (CGameScript_ButtonSpriteTask* front = grid.GetFront(back.entry % cells)) front->PushDown();
  }
  // Starts the guard afresh; when it runs out, Update unchecks the cell pushed down here.
  m_GuardCounter = 0;
  m_bGuard = true;
}

// ---- the viewer ----------------------------------------------------------------------------------

CExecuteCgViewInnerScene::~CExecuteCgViewInnerScene() { OnRemove(); }

namespace {

struct ViewerButton {
  const char* key;
  int index;
  int mode;
};
// The index is the button's number in the kit and in the switch of _UpdateButtons. Mode 5 toggles,
// so the automatic advance stays on until a second click; mode 4 releases itself.
constexpr ViewerButton kViewerButtons[] = {
    {"#button_auto", 0, 5}, {"#button_nextsub", 1, 4}, {"#button_nextcg", 2, 4}, {"#button_win", 3, 4},
    {"#button_exit", 4, 4},
};

}  // namespace

// Builds the keys from a local viewer whose kit has no frame. The plate and number callbacks hold
// that viewer's `this`, which is gone on return, so GrammarOnly has to drop them.
std::vector<LayoutKey> CExecuteCgViewInnerScene::LayoutKeyTable() {
  CExecuteCgViewInnerScene probe;
  probe.m_pKit = std::make_unique<CMenuScreenKit>(nullptr);
  return GrammarOnly(probe._LayoutKeys());
}

// The kit must exist before this call, as ButtonKey is asked at once. The plate and number
// callbacks touch the frame and m_pNumber only when an entry is applied.
std::vector<LayoutKey> CExecuteCgViewInnerScene::_LayoutKeys() {
  std::vector<LayoutKey> keys;
  keys.push_back({"#plate", LayoutLines(4), [this](const CLayoutEntry& e) {
                    // Lets go of the old plate before the new one loads, so that a repeated entry
                    // does not hold two at once.
                    m_pPlate.reset();
                    m_pPlate = LoadLayoutPicture(&m_owner->m_TexturePool, e, 0, 255);
                  }});
  keys.push_back({"#number", NumberLines(kGlyphCount, kNumberPositions), [this](const CLayoutEntry& e) {
                    ReadNumberEntry(e, *m_pNumber, kGlyphCount, m_NumberPositions);
                  }});
  for (const ViewerButton& row : kViewerButtons) keys.push_back(m_pKit->ButtonKey(row.key, row.index, row.mode));
  return keys;
}

void CExecuteCgViewInnerScene::OnAdd() {
  if (m_owner == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  frame.AddNotifyUpdateConfig(this);
  m_Listening = true;
  m_pNumber = std::make_unique<CConfigNumber>(&frame.m_TexturePool);
  MenuScreenOptions options;
  options.hintsFromStartOnly = true;
  m_pKit = std::make_unique<CMenuScreenKit>(&frame, options);
  m_pKit->Build();
  // Without a layout file no picture is chosen or loaded.
  if (!CLayoutReader::Read(kLayoutFile, _LayoutKeys())) return;
  // Without a plate the window stays at 0: its buttons and counter are
  // drawn transparent.
  if (m_pPlate) {
    // Step 0 is the open window, at full alpha and without offset. At kWindowSteps it has dropped
    // by kWindowDrop and is fully transparent.
    m_WindowX.Set(0, 0, kWindowSteps);
    m_WindowY.Set(0, kWindowDrop, kWindowSteps);
    m_WindowAlpha.Set(255, 0, kWindowSteps);
  }
  const CgViewSelection& selection = CgViewSelection::Shared();
  // The order matters: SelectEntry searches in the category found first, and SelectPicture starts
  // from the entry found after that. The result may differ from what the grid asked for when
  // nothing of that was seen.
  SelectCategory(selection.category);
  SelectEntry(selection.entry);
  SelectPicture(0);
  LoadPicture();
}

// Also called by the destructor. The resets and the listening flag make a second call harmless.
void CExecuteCgViewInnerScene::OnRemove() {
  if (m_Listening && m_owner != nullptr) m_owner->RemoveNotifyUpdateConfig(this);
  m_Listening = false;
  m_pPlate.reset();
  m_pNumber.reset();
  m_pKit.reset();
  m_Picture0.Release();
  m_Picture1.Release();
}

CGameScript_ButtonSpriteTask* CExecuteCgViewInnerScene::GetButton(int index) const {
  return m_pKit && index >= 0 && index < kButtonCount ? m_pKit->GetButton(index) : nullptr;
}

POINT CExecuteCgViewInnerScene::GetNumberPosition(int p) const {
  return p >= 0 && p < kNumberPositions ? m_NumberPositions[p] : POINT{0, 0};
}

const CExecuteCgViewInnerScene::CConfigData::CG_VIEW_ENTRY* CExecuteCgViewInnerScene::_Entry(int category,
                                                                                            int entry) const {
  if (m_owner == nullptr || entry < 0) return nullptr;
  return m_owner->m_ConfigData.GetCgViewEntry(category, entry);
}

// Asks about `picture` and those after it in the entry, not about that one alone. An index at or
// past the end gives false, which callers take as the end of the entry.
bool CExecuteCgViewInnerScene::_SeenFrom(const CConfigData::CG_VIEW_ENTRY& entry, int picture) const {
  const int count = static_cast<int>(entry.items.size());
  for (int a = std::max(picture, 0); a < count; ++a)
    if (m_owner->m_ConfigData.IsCgViewSeen(entry.items[static_cast<std::size_t>(a)].id)) return true;
  return false;
}

bool CExecuteCgViewInnerScene::HasSeenInCategory(int category) const {
  if (m_owner == nullptr) return false;
  const int entries = m_owner->m_ConfigData.GetCgViewCgNum(category);
  for (int k = 0; k < entries; ++k)
    if (const auto* e = _Entry(category, k); e != nullptr && _SeenFrom(*e, 0)) return true;
  return false;
}

bool CExecuteCgViewInnerScene::HasSeenInEntry(int entry) const {
  const auto* e = _Entry(m_Category, entry);
  return e != nullptr && _SeenFrom(*e, 0);
}

// Past the last category the search goes round to the first, once.
bool CExecuteCgViewInnerScene::SelectCategory(int category) {
  if (m_owner == nullptr) return false;
  // At least 1, so that the clamp and the remainder below stay valid with an empty table.
  const int count = std::max(1, m_owner->m_ConfigData.GetCgViewCategoryNum());
  const int from = std::clamp(category, 0, count - 1);
  // With 4 categories and a start at 2 the order is 2, 3, 0, 1. When none holds a seen picture,
  // m_Category stays as it was.
  for (int step = 0; step < count; ++step) {
    const int n = (from + step) % count;
    if (HasSeenInCategory(n)) {
      m_Category = n;
      return true;
    }
  }
  return false;
}

void CExecuteCgViewInnerScene::SelectEntry(int entry) {
  if (m_owner == nullptr) return;
  int k = std::max(entry, 0);
  // Every category is visited at most twice before a seen entry is found.
  for (int guard = Base::ClampToInt(2 * (std::int64_t{m_owner->m_ConfigData.GetCgViewCategoryNum()} + 1)); guard > 0;
       --guard) {
    // Asked again on each round, because SelectCategory below may change m_Category.
    const int entries = m_owner->m_ConfigData.GetCgViewCgNum(m_Category);
    for (; k < entries; ++k)
      if (HasSeenInEntry(k)) {
        m_Entry = k;
        return;
      }
    // False means that no category holds anything seen; m_Entry then keeps its value.
    if (!SelectCategory(m_Category + 1)) return;
    k = 0;
  }
}

void CExecuteCgViewInnerScene::SelectPicture(int picture) {
  if (m_owner == nullptr) return;
  int a = std::max(picture, 0);
  const std::size_t entries = m_owner->m_ConfigData.GetCgViewTable().size();
  for (int guard = Base::ClampToInt(2 * (static_cast<std::int64_t>(entries) + 1)); guard > 0; --guard) {
    const auto* e = _Entry(m_Category, m_Entry);
    // In an entry of 3 pictures index 3 fails here, so the search moves on and begins the entry it
    // finds at picture 0.
    if (e != nullptr && a < static_cast<int>(e->items.size()) && _SeenFrom(*e, a)) {
      m_Picture = a;
      m_PictureCount = static_cast<int>(e->items.size());
      return;
    }
    // With nothing seen anywhere the entry stays and the bound ends the search.
    SelectEntry(m_Entry + 1);
    a = 0;
  }
}

// Stays within the entry while it has a seen picture, unlike SelectPicture(m_Picture + 1) in the
// automatic advance, which goes on to another entry. With 3 pictures, asking for index 3 leads
// back to 0.
void CExecuteCgViewInnerScene::NextPicture(int picture) {
  const auto* e = _Entry(m_Category, m_Entry);
  if (e != nullptr && picture >= 0 && picture < static_cast<int>(e->items.size()) && _SeenFrom(*e, picture)) {
    m_Picture = picture;
    m_PictureCount = static_cast<int>(e->items.size());
    return;
  }
  SelectPicture(0);
}

void CExecuteCgViewInnerScene::LoadPicture() {
  const auto* e = _Entry(m_Category, m_Entry);
  // Indices that name no picture leave both layers as they are.
  if (e == nullptr || m_Picture < 0 || m_Picture >= static_cast<int>(e->items.size())) return;
  const CConfigData::CG_VIEW_ITEM& item = e->items[static_cast<std::size_t>(m_Picture)];
  // A picture that does not load leaves its layer empty, never the one before.
  const auto load = [](CTextureMulti& texture, const std::string& file) {
    if (!file.empty() && texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return;
    texture.Release();
    if (!file.empty()) DebugTrace("CExecuteCgViewInnerScene: picture \"%s\" does not load", file.c_str());
  };
  load(m_Picture0, item.name);
  load(m_Picture1, item.altName);
}

void CExecuteCgViewInnerScene::_Return() {
  // When the return does not take place, nothing is handed to the grid and the viewer goes on.
  if (!m_owner->ReturnFromScreen(kTransition, kTransitionFrames)) return;
  CgViewSelection& selection = CgViewSelection::Shared();
  selection.returned = true;
  selection.category = m_Category;
  selection.entry = m_Entry;
  selection.picture = m_Picture;
}

void CExecuteCgViewInnerScene::Update() {
  // Input, window and automatic advance all rest while a transition runs.
  if (m_owner == nullptr || !m_pKit || m_owner->IsTransition()) return;
  CGameFrameWithScript& frame = *m_owner;
  m_pKit->GetHints().Update();
  int px = 0, py = 0;
  m_pKit->GetPointer(&px, &py);
  // The bottom pixel row brings the window back: on a screen 600 high that is a py of 599 or more.
  // It overrides a hide still under way, which then turns round at the step it has reached.
  if (py >= frame.m_ConfigData.m_ScreenHeight - 1) m_WindowState = kShowing;
  if (m_WindowState == kHiding) m_WindowStep = std::min(m_WindowStep + 1, kWindowSteps);
  if (m_WindowState == kShowing) m_WindowStep = std::max(m_WindowStep - 1, 0);
  if (m_pKit->IsCancelTrigger()) {
    frame.PlaySystemSound3();
    _Return();
    return;
  }
  // True means that the exit button was pressed, so the picture must not advance in this update.
  if (_UpdateButtons()) return;
  if (m_bAuto && ++m_AutoCounter >= kAutoUpdates) {
    m_AutoCounter = 0;
    SelectPicture(m_Picture + 1);
    LoadPicture();
  }
}

bool CExecuteCgViewInnerScene::_UpdateButtons() {
  CGameFrameWithScript& frame = *m_owner;
  CMenuScreenKit& kit = *m_pKit;
  // The window's offset goes into drawing, not into the hit rectangles, so the buttons take input
  // just at step 0, where the two agree.
  const bool open = m_WindowStep == 0;
  const bool clicked = open && kit.IsDecideTrigger();
  POINT pointer{};
  kit.GetPointer(&pointer.x, &pointer.y);
  bool blocked = false;
  bool over = false;
  for (int i = 0; i < kButtonCount; ++i) {
    CGameScript_ButtonSpriteTask& button = *kit.GetButton(i);
    // The first button under the pointer takes it. Those after it are given the kBlocked position
    // instead, so of overlapping buttons just one reacts.
    if (open && !blocked) {
      button.UpdateInput(clicked, pointer.x, pointer.y);
    } else {
      button.UpdateInput(false, CMenuScreenKit::kBlocked, CMenuScreenKit::kBlocked);
    }
    // Tested after this button had its own input, so that it shuts out only the buttons that
    // follow.
    if (open && button.GetButton() != nullptr && Base::IsPointInRect(button.GetHitRect(), pointer)) {
      blocked = true;
      over = true;
    }
    button.Update();
    if (button.IsMouseEnter()) {
      frame.PlaySystemSound1();
      kit.GetHints().Show(i, true);
    }
    if (button.IsCheckOnNow()) {
      frame.PlaySystemSound2();
      switch (i) {
        case kButtonAuto:
          m_AutoCounter = 0;
          m_bAuto = true;
          break;
        case kButtonNextPicture:
          NextPicture(m_Picture + 1);
          LoadPicture();
          break;
        case kButtonNextEntry:
          SelectEntry(m_Entry + 1);
          SelectPicture(0);
          LoadPicture();
          break;
        case kButtonWindow:
          m_WindowState = kHiding;
          break;
        case kButtonExit:
          _Return();
          // Stops at once, so that the remaining buttons do not act after the exit.
          return true;
        default:
          break;
      }
    }
    // The other buttons come up by themselves, so their release is left silent.
    if (i == kButtonAuto && button.IsCheckOffNow()) {
      frame.PlaySystemSound3();
      m_AutoCounter = 0;
      m_bAuto = false;
    }
  }
  // A hint is shown on entering a button and must last while the pointer rests there, so it goes
  // only when no button is under the pointer.
  if (!over) kit.GetHints().HideAll();
  return false;
}

// Moves the three values to m_WindowStep before reading them, so it is not const although it only
// answers a question.
void CExecuteCgViewInnerScene::GetWindow(int* x, int* y, int* alpha) {
  m_WindowX.SetPosition(m_WindowStep);
  m_WindowY.SetPosition(m_WindowStep);
  m_WindowAlpha.SetPosition(m_WindowStep);
  *x = m_WindowX.GetValue();
  *y = m_WindowY.GetValue();
  *alpha = m_WindowAlpha.GetValue();
}

// The total comes before the current number, and units before tens: index 2 of 12 pictures gives
// 2, 1, the separator, 3, 0. Numbers from 100 on keep only their last two digits. Draw pairs the
// result with m_NumberPositions by index, so kNumberPositions must not exceed these five glyphs.
std::vector<int> CExecuteCgViewInnerScene::CounterGlyphs() const {
  const int shown = m_Picture + 1;
  return {m_PictureCount % 10, m_PictureCount / 10 % 10, kSeparatorGlyph, shown % 10, shown / 10 % 10};
}

void CExecuteCgViewInnerScene::Draw() {
  if (m_owner == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  if (frame.m_pDrawFrame) frame.m_pDrawFrame->Clear(0xFF000000);
  int x = 0, y = 0, alpha = 0;
  GetWindow(&x, &y, &alpha);
  // The second layer is drawn over the first, and the window over both.
  if (m_Picture0.IsCreated()) m_Picture0.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  if (m_Picture1.IsCreated()) m_Picture1.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  D3DMATRIX window;
  Base::MatrixTranslation(&window, static_cast<float>(x), static_cast<float>(y), 0.0f);
  if (m_pPlate) m_pPlate->DrawMatrix(window, alpha);
  if (!m_pKit) return;
  // Relies on the kit returning a button for each index below kButtonCount.
  for (int i = 0; i < kButtonCount; ++i) m_pKit->GetButton(i)->DrawMatrix(window, alpha);
  m_pKit->DrawHints();
  if (m_pNumber) {
    const std::vector<int> glyphs = CounterGlyphs();
    // DrawGlyph takes no matrix, so the window's offset is added to each digit's place instead.
    for (int p = 0; p < kNumberPositions; ++p)
      m_pNumber->DrawGlyph(glyphs[static_cast<std::size_t>(p)], alpha, Offset(m_NumberPositions[p].x, x),
                           Offset(m_NumberPositions[p].y, y));
  }
}

// The two picture layers are created in the managed pool, whose textures Direct3D 9 keeps across a
// device reset, so they need no rebuilding here.
void CExecuteCgViewInnerScene::Restore() {
  if (m_pPlate) m_pPlate->Restore();
  if (m_pKit) m_pKit->Restore();
}

void CExecuteCgViewInnerScene::Suspend() {
  if (m_pPlate) m_pPlate->Suspend();
  if (m_pKit) m_pKit->Suspend();
}

void CExecuteCgViewInnerScene::Resume() {
  if (m_pPlate) m_pPlate->Resume();
  if (m_pKit) m_pKit->Resume();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
