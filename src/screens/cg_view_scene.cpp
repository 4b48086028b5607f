/*
 * Runs the gallery as a grid of buttons over per-cell arrays, which _SetPage refills from the
 * configuration whenever the page or category changes. A click on a tab or category starts only a
 * cascade; _SwapFade loads the new contents once the cascade asks for them. A click on a picture
 * records category, index and a return mark in the application, and Update reads them back after
 * the viewer returns. Images and buttons are dropped before a window change and rebuilt after it
 * at the new scale, while category and page survive in members.
 */
#include "screens/cg_view_scene.h"

#include <algorithm>

#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/change_window_manager.h"
#include "screens/scene_factory.h"
#include "screens/screen_common.h"
#include "talk/config_slots.h"

using VeskGameSDK4th::GameBase::CButton;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
constexpr int kCallFrames = 30;
// The viewer hands the gallery's return mark back as the cell number.
constexpr int kReturnMarkOffset = 100;

// An empty name leaves the texture as it was, so _SetPage releases a thumbnail before it loads the
// next one.
void LoadImage(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const std::string& file) {
  if (!file.empty()) texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

// Sets position and hit area only. _SetPage follows it with SetCheck, ResetCheck or SetDisable to
// choose the button's state.
void Place(CButton& button, POINT design, float s) {
  button.SetPosition(screen::Scaled(design.x, s), screen::Scaled(design.y, s));
  screen::SetScaledHitRect(button, s);
}

// Moves the button and its hit rectangle to kNoPosition. _DrawCells recognises a hidden frame by
// that y value and skips the whole cell.
void Hide(CButton& button) {
  button.SetDisable();
  button.SetPosition(CCgViewScene::kNoPosition, CCgViewScene::kNoPosition);
  button.SetHitRect(CCgViewScene::kNoPosition, CCgViewScene::kNoPosition, CCgViewScene::kNoPosition,
                    CCgViewScene::kNoPosition);
}

}  // namespace

// Clamps before splitting: 7 gives 0 and 7, 120 gives 9 and 9, and a negative value gives 0 and 0.
void CCgViewScene::TwoDigits(int value, int* tens, int* ones) {
  value = std::clamp(value, 0, 99);
  *tens = value / 10;
  *ones = value % 10;
}

CCgViewScene::~CCgViewScene() {
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  // Registration happens only in an OnAdd that had an owner, so the flag keeps a scene that was
  // never added from being removed.
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

void CCgViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  app.m_CgViewReturn = false;
  m_Category = m_Page = m_ClickedCell = 0;
  std::fill(std::begin(m_Unlocked), std::end(m_Unlocked), false);
  std::fill(std::begin(m_SeenCount), std::end(m_SeenCount), 0);
  std::fill(std::begin(m_PictureCount), std::end(m_PictureCount), 0);
  // The images come first because _LoadImages creates the buttons that _SelectCategory then
  // checks, places and hides.
  _LoadImages();
  _SelectCategory(screen::kOpeningCategory);
  _SetHeader(screen::kOpeningCategory);
  _DisableOtherCategories();
  // -1 means that no picture is waiting for the viewer to return.
  app.m_ConfigData.m_Config[kConfigGalleryReturn] = -1;
}

// Serves both the first opening and the rebuild after a window change, so it clears each manager
// before adding the buttons again. Thumbnails are not loaded here; they follow from _SetPage.
void CCgViewScene::_LoadImages() {
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  m_MenuBar.OpenForScreen(&app, m_pConfirmationWindow, CMenuBar::kCgView);
  // The filter belongs to the header slide: it changes with the category.
  m_Parts.Load(&app, false);

  LoadImage(m_PanelImage, kPanelFile);
  LoadImage(m_CategoryImage, kCategoryFile);
  LoadImage(m_TabImage, kTabFile);
  LoadImage(m_FrameImage, kFrameFile);
  LoadImage(m_DigitImage, kDigitFile);
  LoadImage(m_SlashImage, kSlashFile);
  m_Digits.Set(&m_DigitImage, 10, 1);
  m_FrameCells.Set(&m_FrameImage, 1, kLooks);

  m_CategoryManager.Clear();
  for (int k = 0; k < kCategories; ++k) {
    CButton& button = m_CategoryButtons[k];
    // Category k takes column k of the texture and its five looks from rows 0 to 4, so category 2
    // uses cells (2, 0) to (2, 4).
    button.Create(&m_CategoryImage, kCategories, kLooks, k, 0, k, 1, k, 2, k, 3, k, 4);
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
    Place(button, CategoryPosition(k), s);
    m_CategoryManager.Add(&button, nullptr);
  }
  m_TabManager.Clear();
  for (int t = 0; t < kTabs; ++t) {
    CButton& button = m_Tabs[t];
    // The texture is cut into ten columns whatever the number of tabs; tab t uses column t.
    button.Create(&m_TabImage, 10, kLooks, t, 0, t, 1, t, 2, t, 3, t, 4);
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
    Place(button, TabPosition(t), s);
    m_TabManager.Add(&button, nullptr);
  }
  m_FrameManager.Clear();
  for (int c = 0; c < kCells; ++c) {
    CButton& button = m_Frames[c];
    // All the frames share one column of looks; they differ only in position.
    button.Create(&m_FrameImage, 1, kLooks, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
    Place(button, FramePosition(c), s);
    m_FrameManager.Add(&button, nullptr);
  }
  ActivateButtonManagers(&app, {&m_CategoryManager, &m_TabManager, &m_FrameManager});
}

// Works from users to resources: managers are deactivated before their buttons are released, and
// buttons before the textures they were created from. The two divided textures are set to null so
// that they keep no pointer to a released image.
void CCgViewScene::_ReleaseImages() {
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  m_MenuBar.ReleaseImages();
  m_Parts.Release();
  DeactivateButtonManagers({&m_CategoryManager, &m_TabManager, &m_FrameManager});
  for (CButton& b : m_CategoryButtons) b.Release();
  for (CButton& b : m_Tabs) b.Release();
  for (CButton& b : m_Frames) b.Release();
  for (CTextureMulti& t : m_Thumbnails) t.Release();
  m_Digits.Set(nullptr, 10, 1);
  m_FrameCells.Set(nullptr, 1, kLooks);
  m_Header.Release();
  for (CTextureMulti* t : {&m_PanelImage, &m_CategoryImage, &m_TabImage, &m_FrameImage, &m_DigitImage, &m_SlashImage})
    t->Release();
}

void CCgViewScene::BeforeChangeWindow() { _ReleaseImages(); }

// The pictures come back at the new size on the same category and page; a
// cascade or slide under way is finished at once.
void CCgViewScene::AfterChangeWindow() {
  if (m_owner == nullptr) return;
  _LoadImages();
  // The target becomes current whether or not the cascade has already swapped the contents, and a
  // fresh object ends the animation.
  if (m_Cascade.IsRunning()) {
    const int target = m_Cascade.GetTarget();
    if (m_Cascade.GetKind() == screen::CCascadeFade::kCategory)
      m_Category = target;
    else
      m_Page = target;
    m_Cascade = screen::CCascadeFade();
  }
  // _SelectCategory goes back to page 0, so the page has to be kept in a local and set again
  // afterwards.
  const int page = m_Page;
  _SelectCategory(m_Category);
  _SetPage(page);
  _SetHeader(m_Category);
  _DisableOtherCategories();
}

void CCgViewScene::Restore() {
  m_CategoryManager.Restore();
  m_TabManager.Restore();
  m_FrameManager.Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

// Disables the categories numbered below the opening one and leaves the rest alone. OnAdd,
// AfterChangeWindow and the viewer's return call it last, because _SelectCategory calls ResetCheck
// on these same buttons.
void CCgViewScene::_DisableOtherCategories() {
  for (int k = 0; k < screen::kOpeningCategory; ++k) m_CategoryButtons[k].SetDisable();
}

// Switches at once, without a cascade, and shows the first page. The header is separate: callers
// pair this with _SetHeader or have started a slide.
void CCgViewScene::_SelectCategory(int k) {
  m_Category = k;
  for (int i = 0; i < kCategories; ++i) {
    if (i == k)
      m_CategoryButtons[i].SetCheck();
    else
      m_CategoryButtons[i].ResetCheck();
  }
  _SetPage(0);
}

// Rebuilds tabs and cells from the configuration. Cell c of page p shows item p * kCells + c, so
// with twelve cells, cell 5 of page 2 is item 29.
void CCgViewScene::_SetPage(int p) {
  if (m_owner == nullptr) return;
  const CApp::CConfigData& config = m_owner->m_ConfigData;
  const float s = screen::DesignScale(m_owner);
  m_Page = p;
  const int items = config.GetCgViewCgNum(m_Category);
  const int tabs = cg_view::PageTabCount(items);
  for (int t = 0; t < kTabs; ++t) {
    CButton& tab = m_Tabs[t];
    // Tabs past the category's page count are hidden; the others are placed again because an
    // earlier category may have hidden them.
    if (t >= tabs) {
      Hide(tab);
      continue;
    }
    Place(tab, TabPosition(t), s);
    if (t == p)
      tab.SetCheck();
    else
      tab.ResetCheck();
  }
  for (int c = 0; c < kCells; ++c) {
    const int n = p * kCells + c;
    m_Unlocked[c] = false;
    m_SeenCount[c] = m_PictureCount[c] = 0;
    // Released before the entry is looked up, so that an empty or locked cell does not keep the
    // previous page's picture.
    m_Thumbnails[c].Release();
    CButton& frame = m_Frames[c];
    const CApp::CConfigData::CG_VIEW_ENTRY* entry = n < items ? config.GetCgViewEntry(m_Category, n) : nullptr;
    if (entry == nullptr) {
      Hide(frame);
      continue;
    }
    m_PictureCount[c] = cg_view::PictureCount(config, m_Category, n);
    m_SeenCount[c] = cg_view::SeenCount(config, m_Category, n);
    // One seen picture is enough to unlock the item, even when it has several.
    m_Unlocked[c] = m_SeenCount[c] > 0;
    Place(frame, FramePosition(c), s);
    if (m_Unlocked[c]) {
      LoadImage(m_Thumbnails[c], entry->thumbnail);
      frame.ResetCheck();
    } else {
      // A locked item keeps its place in the grid, disabled and without a thumbnail; _DrawCells
      // still shows its number.
      frame.SetDisable();
    }
  }
}

void CCgViewScene::_StartFade(int target, int kind) {
  m_Cascade.Start(kind == screen::CCascadeFade::kCategory ? m_Category : m_Page, target, kind);
}

// Changes the contents when the cascade asks for it, then confirms with Swap. The order matters:
// the target is read from the cascade before Swap is called.
void CCgViewScene::_SwapFade() {
  if (!m_Cascade.IsSwapRequested()) return;
  if (m_Cascade.GetKind() == screen::CCascadeFade::kCategory) {
    _SelectCategory(m_Cascade.GetTarget());
  } else {
    _SetPage(m_Cascade.GetTarget());
  }
  m_Cascade.Swap();
}

// Animated counterpart of _SetHeader, which takes the same header and filter but shows them at
// once.
void CCgViewScene::_StartHeaderSlide(int k) {
  m_Header.Start(k, screen::GetCategoryHeader(k).header, screen::CategoryFilterName(k, m_Parts.GetRandom()));
}

void CCgViewScene::_SetHeader(int k) {
  m_Header.Set(k, screen::GetCategoryHeader(k).header, screen::CategoryFilterName(k, m_Parts.GetRandom()));
}

// Handles the three states of the mark: -1 is none, 100 or more means the viewer has not taken it
// yet, and 0 to 11 is the cell to uncheck. A click on cell 5 stores 105, the viewer leaves 5,
// frame 5 is unchecked and the mark becomes -1.
void CCgViewScene::_ConsumeReturnMark() {
  int& mark = m_owner->m_ConfigData.m_Config[kConfigGalleryReturn];
  if (mark == -1 || mark >= kReturnMarkOffset) return;
  if (mark >= 0 && mark < kCells) m_Frames[mark].ResetCheck();
  mark = -1;
}

void CCgViewScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;

  // The gallery still runs while the call's transition fades it out: the
  // viewer has returned once it has taken its 100 off the mark.
  if (app.m_CgViewReturn && app.m_ConfigData.m_Config[kConfigGalleryReturn] < kReturnMarkOffset) {
    // The index is rebuilt the way the click stored it: cell 4 of page 1 is 1 * 12 + 4 = 16. A
    // match means the viewer came back on the item it was opened with.
    if (app.m_CgViewCategory == m_Category && app.m_CgViewIndex == m_Page * kCells + m_ClickedCell) {
      _ConsumeReturnMark();
    } else {
      // The viewer moved on: show its item's page at once. The page's
      // buttons start unchecked, so the mark has nothing left to undo.
      _SetHeader(app.m_CgViewCategory);
      _SelectCategory(app.m_CgViewCategory);
      // Must follow _SelectCategory, which sets page 0. Index 29 gives page 2, and a negative
      // index is taken as 0.
      _SetPage(std::max(0, app.m_CgViewIndex) / kCells);
      app.m_ConfigData.m_Config[kConfigGalleryReturn] = -1;
    }
    app.m_CgViewReturn = false;
    _DisableOtherCategories();
  }

  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  m_Header.Update();
  _SwapFade();
  // While the cascade runs, the menu bar, the question and the buttons get no update, so no click
  // can start a second change.
  if (m_Cascade.Update()) return;

  CConfirmationWindow& question = *m_pConfirmationWindow;
  const bool idle = !app.IsSceneChanging();
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool decide = app.m_VirtualKey.IsTrigger(0);
  if (idle) {
    m_MenuBar.Update();
    question.SetInput(decide, pointer.x, pointer.y);
    question.Update();
  }
  // The grid takes input only while the question is closed and no scene change or exit is under
  // way. Otherwise the managers still update, but with a pointer at kNoPosition and no click.
  const bool open = question.GetState() == CConfirmationWindow::kClosed && idle && !IsLeaving();
  for (CButtonManager* manager : {&m_CategoryManager, &m_TabManager, &m_FrameManager}) {
    if (open)
      manager->SetInput(decide, pointer.x, pointer.y);
    else
      manager->SetInput(false, kNoPosition, kNoPosition);
    manager->Update();
  }
  // Asked again instead of using idle, since the menu bar or question updated above may have just
  // started a scene change or an exit.
  if (app.IsSceneChanging() || IsLeaving()) return;

  if (app.m_VirtualKey.IsTrigger(1) && question.GetState() == CConfirmationWindow::kClosed) {
    app.PlaySystemSound2();
    app.RequestReturnScene();
    screen::ConvertTitleReturn(&app);
    // Makes IsLeaving true, which shuts off the buttons and the checks below in later updates.
    m_bLeaving = true;
    return;
  }

  // Each branch from here on returns after its action, so one update starts at most one change;
  // categories come before tabs, and tabs before pictures.
  for (int k = 0; k < kCategories; ++k) {
    if (!screen::PlayButtonSounds(&app, m_CategoryButtons[k])) continue;
    _StartHeaderSlide(k);
    _StartFade(k, screen::CCascadeFade::kCategory);
    // The old button is unchecked now, while m_Category itself changes only at the swap.
    m_CategoryButtons[m_Category].ResetCheck();
    return;
  }
  for (int t = 0; t < kTabs; ++t) {
    if (!screen::PlayButtonSounds(&app, m_Tabs[t])) continue;
    _StartFade(t, screen::CCascadeFade::kPage);
    if (m_Page >= 0 && m_Page < kTabs) m_Tabs[m_Page].ResetCheck();
    return;
  }
  for (int c = 0; c < kCells; ++c) {
    if (!screen::PlayButtonSounds(&app, m_Frames[c])) continue;
    m_ClickedCell = c;
    // Tells the viewer what to open and leaves the values that Update compares on return. The
    // clicked frame is not unchecked here; _ConsumeReturnMark does that later.
    app.m_CgViewReturn = true;
    app.m_CgViewCategory = m_Category;
    app.m_CgViewIndex = m_Page * kCells + c;
    app.RequestCallScene(SceneKind::kInnerCgView, kCallFrames);
    app.m_ConfigData.m_Config[kConfigGalleryReturn] = c + kReturnMarkOffset;
    return;
  }
}

// Takes design positions and multiplies them by s itself, unlike the DrawTransform calls, which
// are given unscaled positions.
void CCgViewScene::_DrawNumber(const D3DMATRIX& m, float s, int value, POINT first, POINT second, D3DCOLOR colour) {
  int tens = 0, ones = 0;
  TwoDigits(value, &tens, &ones);
  m_Digits.DrawCellMatrix(m, static_cast<float>(first.x) * s, static_cast<float>(first.y) * s, colour, tens, 0);
  m_Digits.DrawCellMatrix(m, static_cast<float>(second.x) * s, static_cast<float>(second.y) * s, colour, ones, 0);
}

void CCgViewScene::_DrawCells(float s) {
  const D3DMATRIX m = screen::ScaleMatrix(s);
  const bool cascade = m_Cascade.IsRunning();
  for (int c = 0; c < kCells; ++c) {
    CButton& frame = m_Frames[c];
    const POINT at = frame.GetPosition();
    if (at.y == kNoPosition) continue;
    const POINT origin = CellOrigin(c);
    auto offset = [&origin](int x, int y) { return POINT{origin.x + x, origin.y + y}; };
    D3DCOLOR colour = kWhite, numberColour = kWhite, thumbnailColour = kWhite;
    float shift = 0.0f;
    if (cascade) {
      // A category change fades by column and a page change by row. In three columns, cell 7 is
      // element 1 for a category and element 2 for a page.
      const int element = m_Cascade.GetKind() == screen::CCascadeFade::kCategory ? c % cg_view::kColumns
                                                                                 : c / cg_view::kColumns;
      colour = numberColour = thumbnailColour = screen::CascadeCellColour(m_Cascade.GetAlpha(element), m_Unlocked[c]);
      // The cascade draws the frame's cell directly with its own colour instead of through the
      // button: row 4 for a disabled frame, row 0 for the others. The position is already in
      // pixels, as Place scaled it.
      m_FrameCells.DrawCellMatrix(m, static_cast<float>(at.x), static_cast<float>(at.y), colour, 0,
                                  frame.IsDisable() ? 4 : 0);
    } else {
      numberColour = m_Unlocked[c] ? kWhite : screen::kLockedGrey;
      frame.DrawMatrix(numberColour, m);
      // A checked frame moves its thumbnail and numbers by 2 in both directions; during a cascade
      // there is no shift.
      if (frame.IsCheck()) shift = 2.0f;
    }
    if (m_Unlocked[c]) {
      const POINT thumb = ThumbnailPosition(c);
      m_Thumbnails[c].DrawTransform(m, static_cast<float>(thumb.x) + shift, static_cast<float>(thumb.y) + shift,
                                    thumbnailColour);
    }
    // Numbers are drawn through the pixel position; the pressed shift moves them with the frame.
    const D3DMATRIX moved = screen::PlaceMatrix(s, shift, shift);
    // Item numbers count from 1, so the first cell of page 1 shows 13. TwoDigits holds anything
    // above 99 at 99.
    _DrawNumber(moved, s, m_Page * kCells + c + 1, offset(422, 198), offset(437, 198), numberColour);
    // A locked cell ends here: only its frame and item number are drawn, without counts.
    if (!m_Unlocked[c]) continue;
    _DrawNumber(moved, s, m_SeenCount[c], offset(476, 198), offset(491, 198), colour);
    const POINT slash = offset(507, 200);
    m_SlashImage.DrawTransform(moved, static_cast<float>(slash.x), static_cast<float>(slash.y), colour);
    _DrawNumber(moved, s, m_PictureCount[c], offset(520, 198), offset(535, 198), colour);
  }
}

// Draws from back to front, with the question last so that it covers everything else. The frame
// manager is not drawn here, because _DrawCells draws each frame together with its thumbnail and
// numbers.
void CCgViewScene::Draw() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app.m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  app.m_DrawFrame.Clear(0xFF000000);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const float s = screen::DesignScale(&app);
  const D3DMATRIX m = screen::ScaleMatrix(s);

  m_Parts.DrawBackground(s);
  m_Header.DrawFilters(s);
  // Both the shown and the incoming header position are passed, since the two can be on screen
  // together during a slide.
  m_Header.DrawHeaders(s, screen::GetCategoryHeader(m_Header.GetShown()).position,
                       screen::GetCategoryHeader(m_Header.GetIncoming()).position);
  m_PanelImage.DrawTransform(m, 0.0f, 360.0f, kWhite);
  _DrawCells(s);
  m_CategoryManager.DrawMatrix(m, kWhite);
  m_TabManager.DrawMatrix(m, kWhite);
  m_MenuBar.Draw(m);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_Parts.DrawEmblem(CMenuBar::kCgView, s);
  m_Parts.DrawFrame(s);
  m_Parts.DrawBand(s);
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  // Leaves point filtering set for whatever is drawn next.
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}
