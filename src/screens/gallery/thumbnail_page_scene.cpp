/*
 * Runs a three-column grid of thumbnail frames with category buttons and page tabs, leaving the
 * list behind it to derived classes, which fill cells through _SelectCategory and _SetPage.
 * _LoadImages has to come first, because it builds the buttons and their managers; _Open or
 * _ShowAgain then choose what they show. A change begun with _StartFade leaves the old page in
 * place until _Animate sees the cascade ask for the swap and puts in the new one. m_Unlocked ties
 * the two halves together: _ShowCell writes it and _DrawFrameAndThumbnail tints by it.
 */
#include "screens/gallery/thumbnail_page_scene.h"

#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/system/change_window_manager.h"
#include "screens/system/screen_common.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::Base::GameKey;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
constexpr int kColumns = 3;

}  // namespace

CThumbnailPageScene::~CThumbnailPageScene() {
  // The question is closed while the menu bar still exists, and the flag limits Remove to a scene
  // that went through _Register.
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

void CThumbnailPageScene::_Register() {
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
}

void CThumbnailPageScene::_LoadImages() {
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  m_MenuBar.OpenForScreen(&app, m_pConfirmationWindow, m_MenuItem);
  // The filter belongs to the header slide: it changes with the category.
  m_Parts.Load(&app, false);

  screen::LoadPicture(m_PanelImage, kPanelFile);
  screen::LoadPicture(m_CategoryImage, kCategoryFile);
  screen::LoadPicture(m_TabImage, kTabFile);
  screen::LoadPicture(m_FrameImage, kFrameFile);
  screen::LoadPicture(m_DigitImage, kDigitFile);
  // Digits are cut as ten columns by one row, frames as one column by kLooks rows. Both cutters
  // point at image members, so _ReleaseImages detaches them before it releases the images.
  m_Digits.Set(&m_DigitImage, 10, 1);
  m_FrameCells.Set(&m_FrameImage, 1, kLooks);

  // Emptying each manager before filling it lets this method run again over the same button
  // members after a size change.
  m_CategoryManager.Clear();
  for (int k = 0; k < kCategories; ++k) {
    screen::MakeButton(m_CategoryButtons[k], &m_CategoryImage, kCategories, k);
    screen::PlaceButton(m_CategoryButtons[k], CategoryPosition(k), s);
    m_CategoryManager.Add(&m_CategoryButtons[k], nullptr);
  }
  m_TabManager.Clear();
  for (int t = 0; t < kTabs; ++t) {
    screen::MakeButton(m_Tabs[t], &m_TabImage, 10, t);
    screen::PlaceButton(m_Tabs[t], TabPosition(t), s);
    m_TabManager.Add(&m_Tabs[t], nullptr);
  }
  m_FrameManager.Clear();
  for (int c = 0; c < kCells; ++c) {
    screen::MakeButton(m_Frames[c], &m_FrameImage, 1, 0);
    screen::PlaceButton(m_Frames[c], FramePosition(c), s);
    m_FrameManager.Add(&m_Frames[c], nullptr);
  }
  ActivateButtonManagers(&app, {&m_CategoryManager, &m_TabManager, &m_FrameManager});
}

// Users go before what they use: the managers stop before the buttons are released, and the
// buttons and cutters let go before the shared images. m_Category and m_Page are left alone, which
// is what lets _ShowAgain rebuild the same view.
void CThumbnailPageScene::_ReleaseImages() {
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
  for (CTextureMulti* t : {&m_PanelImage, &m_CategoryImage, &m_TabImage, &m_FrameImage, &m_DigitImage}) t->Release();
}

void CThumbnailPageScene::Restore() {
  m_CategoryManager.Restore();
  m_TabManager.Restore();
  m_FrameManager.Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

void CThumbnailPageScene::_Open() {
  _SelectCategory(kOpeningCategory);
  _SetHeader(kOpeningCategory);
  _DisableOtherCategories();
}

void CThumbnailPageScene::_ShowAgain() {
  // The page is copied first because _SelectCategory is free to change m_Page. With page 2 open,
  // the category is selected again and _SetPage(2) then brings the page back.
  const int page = m_Page;
  _SelectCategory(m_Category);
  _SetPage(page);
  _SetHeader(m_Category);
  _DisableOtherCategories();
}

void CThumbnailPageScene::_DisableOtherCategories() {
  for (int k = 0; k < kOpeningCategory; ++k) m_CategoryButtons[k].SetDisable();
}

bool CThumbnailPageScene::_Animate() {
  m_Header.Update();
  // The target means a category or a page number depending on the kind of fade, so the kind must
  // be checked before it is used. Swap is called after the new cells are in place, so the grid
  // fades in with the new content.
  if (m_Cascade.IsSwapRequested()) {
    if (m_Cascade.GetKind() == screen::CCascadeFade::kCategory)
      _SelectCategory(m_Cascade.GetTarget());
    else
      _SetPage(m_Cascade.GetTarget());
    m_Cascade.Swap();
  }
  return m_Cascade.Update();
}

void CThumbnailPageScene::_StartHeaderSlide(int k) {
  // Start slides the new header in, whereas _SetHeader passes the same values to Set for a header
  // that is simply there, as on opening or after a reload.
  m_Header.Start(k, screen::GetCategoryHeader(k).header, screen::CategoryFilterName(k, m_Parts.GetRandom()));
}

void CThumbnailPageScene::_SetHeader(int k) {
  m_Header.Set(k, screen::GetCategoryHeader(k).header, screen::CategoryFilterName(k, m_Parts.GetRandom()));
}

void CThumbnailPageScene::_ConsumeReturnMark() {
  // A reference, so the reset reaches the shared configuration. Mark 7 unchecks frame 7 and
  // becomes -1; 50 names no cell and is just cleared; 107 is at or above the offset and stays for
  // the called scene.
  int& mark = m_owner->m_ConfigData.m_Config[kConfigGalleryReturn];
  if (mark == -1 || mark >= kReturnMarkOffset) return;
  if (mark >= 0 && mark < kCells) m_Frames[mark].ResetCheck();
  mark = -1;
}

void CThumbnailPageScene::_Place(CButton& button, POINT design) const {
  screen::PlaceButton(button, design, screen::DesignScale(m_owner));
}

void CThumbnailPageScene::_Hide(CButton& button) { screen::HideButton(button, kHidden); }

// With page 1 and two tabs offered, tab 0 is unchecked, tab 1 checked and tab 2 hidden. Offered
// tabs are placed again each time because an earlier, shorter list may have moved them away.
void CThumbnailPageScene::_SetTabs(int page, int offered) {
  for (int t = 0; t < kTabs; ++t) {
    CButton& tab = m_Tabs[t];
    if (t >= offered) {
      _Hide(tab);
      continue;
    }
    _Place(tab, TabPosition(t));
    if (t == page)
      tab.SetCheck();
    else
      tab.ResetCheck();
  }
}

// Leaves the frame button as it was, so a call to _HideCell or _ShowCell has to follow.
void CThumbnailPageScene::_ClearCell(int c) {
  m_Thumbnails[c].Release();
  m_Unlocked[c] = false;
}

void CThumbnailPageScene::_HideCell(int c) { _Hide(m_Frames[c]); }

// Expects _ClearCell to have run: the locked branch neither loads nor releases a picture, so one
// from the previous page would stay in the cell.
void CThumbnailPageScene::_ShowCell(int c, bool unlocked, const std::string& thumbnail) {
  CButton& frame = m_Frames[c];
  m_Unlocked[c] = unlocked;
  _Place(frame, FramePosition(c));
  if (unlocked) {
    screen::LoadPicture(m_Thumbnails[c], thumbnail);
    frame.ResetCheck();
  } else {
    frame.SetDisable();
  }
}

// A closed screen still updates its managers, but with the pointer far away and no decide key, so
// a button under the real pointer does not stay lit.
void CThumbnailPageScene::_FeedButtons(bool open, bool decide, POINT pointer) {
  for (CButtonManager* manager : {&m_CategoryManager, &m_TabManager, &m_FrameManager}) {
    if (open)
      manager->SetInput(decide, pointer.x, pointer.y);
    else
      manager->SetInput(false, kHidden, kHidden);
    manager->Update();
  }
}

bool CThumbnailPageScene::_LeaveOnCancel() {
  CApp& app = *m_owner;
  // The window is dereferenced without a null test, so this may be called only between _LoadImages
  // and _ReleaseImages. While the question is open the cancel key does not leave the screen.
  if (!app.m_VirtualKey.IsTrigger(kKeyCancel) || m_pConfirmationWindow->GetState() != CConfirmationWindow::kClosed) return false;
  app.PlaySystemSound2();
  app.RequestReturnScene();
  screen::ConvertTitleReturn(&app);
  m_bLeaving = true;
  return true;
}

D3DCOLOR CThumbnailPageScene::_DrawFrameAndThumbnail(int c, const D3DMATRIX& m, float* shift) {
  CButton& frame = m_Frames[c];
  const POINT thumb = ThumbnailPosition(c);
  *shift = 0.0f;
  if (m_Cascade.IsRunning()) {
    // A category change fades by column and a page change by row: cell 7 uses element 1 for a
    // category and element 2 for a page.
    const int element = m_Cascade.GetKind() == screen::CCascadeFade::kCategory ? c % kColumns : c / kColumns;
    const D3DCOLOR colour = screen::CascadeCellColour(m_Cascade.GetAlpha(element), m_Unlocked[c]);
    const POINT at = frame.GetPosition();
    // Drawn from the cutter instead of the button, so a checked frame shows its plain look during
    // the fade; row 4 is the look of a disabled one. The button's position is already scaled,
    // while the thumbnail's is in design units.
    m_FrameCells.DrawCellMatrix(m, static_cast<float>(at.x), static_cast<float>(at.y), colour, 0,
                                frame.IsDisable() ? 4 : 0);
    m_Thumbnails[c].DrawTransform(m, static_cast<float>(thumb.x), static_cast<float>(thumb.y), colour);
    return colour;
  }
  const D3DCOLOR colour = screen::CascadeCellColour(255, m_Unlocked[c]);
  frame.DrawMatrix(colour, m);
  // A checked frame looks pressed, so its thumbnail moves 2 units right and down, and the caller
  // gets the same shift for whatever it draws on top.
  if (frame.IsCheck()) *shift = 2.0f;
  m_Thumbnails[c].DrawTransform(m, static_cast<float>(thumb.x) + *shift, static_cast<float>(thumb.y) + *shift, kWhite);
  return colour;
}

// Layers go from back to front, so the order of calls decides what covers what: cells lie under
// the buttons and the question lies over everything. The texture filter is put back to point
// sampling at the end for whatever draws next.
void CThumbnailPageScene::Draw() {
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = screen::BeginScreenDraw(m_owner);
  if (device == nullptr) return;
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  const D3DMATRIX m = screen::ScaleMatrix(s);

  m_Parts.DrawBackground(s);
  m_Header.DrawFilters(s);
  m_Header.DrawHeaders(s, screen::GetCategoryHeader(m_Header.GetShown()).position,
                       screen::GetCategoryHeader(m_Header.GetIncoming()).position);
  m_PanelImage.DrawTransform(m, 0.0f, 360.0f, kWhite);
  _DrawCells(s);
  m_CategoryManager.DrawMatrix(m, kWhite);
  m_TabManager.DrawMatrix(m, kWhite);
  m_MenuBar.Draw(m);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_Parts.DrawEmblem(m_MenuItem, s);
  m_Parts.DrawFrame(s);
  m_Parts.DrawBand(s);
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

std::vector<std::string> CThumbnailPageScene::FixedFiles() {
  // Has to match the fixed names loaded in _LoadImages; thumbnail names come from the derived
  // screen's list and do not belong here.
  return {kPanelFile, kCategoryFile, kTabFile, kFrameFile, kDigitFile};
}
