/*
 * Shows a paged grid of CG thumbnails by category, with each cell's number and its seen and total
 * picture counts, and opens the viewer on a clicked cell. Update first settles a return from the
 * viewer, then lets a running animation finish, and only then takes input for the menu, the
 * question and the buttons. The clicked item travels through the app's m_CgView fields and a mark
 * in the config, which the viewer changes and this scene reads back. _SetPage fills the per-cell
 * counts that _DrawCells later draws.
 */
#include "screens/gallery/cg_view_scene.h"

#include <algorithm>

#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/system/change_window_manager.h"
#include "screens/system/screen_common.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::CButton;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

constexpr int kCallFrames = 30;

}  // namespace

void CCgViewScene::TwoDigits(int value, int* tens, int* ones) {
  // Both results stay within 0 to 9, so each picks a digit cell; 7 gives 0 and 7, and 100 shows as
  // 99.
  value = std::clamp(value, 0, 99);
  *tens = value / 10;
  *ones = value % 10;
}

void CCgViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  _Register();
  cg_view::NoteUnshownPages(app.m_ConfigData);
  // A return still noted from an earlier call is dropped, so Update does not act on it for a
  // freshly opened gallery.
  app.m_CgViewReturn = false;
  m_Category = m_Page = m_ClickedCell = 0;
  std::fill(std::begin(m_Unlocked), std::end(m_Unlocked), false);
  std::fill(std::begin(m_SeenCount), std::end(m_SeenCount), 0);
  std::fill(std::begin(m_PictureCount), std::end(m_PictureCount), 0);
  _LoadImages();
  _Open();
  app.m_ConfigData.m_Config[kConfigGalleryReturn] = -1;
}

void CCgViewScene::_LoadImages() {
  CThumbnailPageScene::_LoadImages();
  screen::LoadPicture(m_SlashImage, kSlashFile);
}

void CCgViewScene::_ReleaseImages() {
  CThumbnailPageScene::_ReleaseImages();
  m_SlashImage.Release();
}

// The pictures come back at the new size on the same category and page; a
// cascade or slide under way is finished at once.
void CCgViewScene::AfterChangeWindow() {
  if (m_owner == nullptr) return;
  _LoadImages();
  // Target and kind must be read before the cascade is replaced. The new, idle cascade reports
  // alpha 255 for any step, so no cell stays half faded.
  if (m_Cascade.IsRunning()) {
    const int target = m_Cascade.GetTarget();
    if (m_Cascade.GetKind() == screen::CCascadeFade::kCategory)
      m_Category = target;
    else
      m_Page = target;
    m_Cascade = screen::CCascadeFade();
  }
  _ShowAgain();
}

void CCgViewScene::_SelectCategory(int k) {
  m_Category = k;
  for (int i = 0; i < kCategories; ++i) {
    if (i == k)
      m_CategoryButtons[i].SetCheck();
    else
      m_CategoryButtons[i].ResetCheck();
  }
  // The page always falls back to the first; a caller that wants another one must call _SetPage
  // afterwards.
  _SetPage(0);
}

void CCgViewScene::_SetPage(int p) {
  if (m_owner == nullptr) return;
  const CApp::CConfigData& config = m_owner->m_ConfigData;
  m_Page = p;
  const int items = config.GetCgViewCgNum(m_Category);
  _SetTabs(p, cg_view::PageTabCount(items));
  for (int c = 0; c < kCells; ++c) {
    // Items are numbered through the whole category, so the last page may run past the end. Cells
    // there are cleared, keep counts of 0 and are hidden.
    const int n = p * kCells + c;
    _ClearCell(c);
    m_SeenCount[c] = m_PictureCount[c] = 0;
    const CApp::CConfigData::CG_VIEW_ENTRY* entry = n < items ? config.GetCgViewEntry(m_Category, n) : nullptr;
    if (entry == nullptr) {
      _HideCell(c);
      continue;
    }
    m_PictureCount[c] = cg_view::PictureCount(config, m_Category, n);
    m_SeenCount[c] = cg_view::SeenCount(config, m_Category, n);
    // One seen picture is enough to unlock the cell.
    _ShowCell(c, m_SeenCount[c] > 0, entry->thumbnail);
  }
}

void CCgViewScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;

  // The gallery still runs while the call's transition fades it out: the
  // viewer has returned once it has taken its 100 off the mark.
  if (app.m_CgViewReturn && app.m_ConfigData.m_Config[kConfigGalleryReturn] < kReturnMarkOffset) {
    if (app.m_CgViewCategory == m_Category && app.m_CgViewIndex == m_Page * kCells + m_ClickedCell) {
      _ConsumeReturnMark();
    } else {
      // The viewer moved on: show its item's page at once. The page's
      // buttons start unchecked, so the mark has nothing left to undo.
      _SetHeader(app.m_CgViewCategory);
      // This resets the page to 0, so the viewer's page has to be set after it.
      _SelectCategory(app.m_CgViewCategory);
      _SetPage(std::max(0, app.m_CgViewIndex) / kCells);
      app.m_ConfigData.m_Config[kConfigGalleryReturn] = -1;
    }
    app.m_CgViewReturn = false;
    _DisableOtherCategories();
  }

  // The emblem is updated ahead of the early return, so it keeps turning while the grid animates
  // and input waits.
  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  if (_Animate()) return;

  CConfirmationWindow& question = *m_pConfirmationWindow;
  const bool idle = !app.IsSceneChanging();
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  if (idle) {
    m_MenuBar.Update();
    question.SetInput(decide, pointer.x, pointer.y);
    question.Update();
  }
  // The question and the menu have already been updated, so a question opened or a leave begun
  // this frame shuts the buttons out at once.
  _FeedButtons(question.GetState() == CConfirmationWindow::kClosed && idle && !IsLeaving(), decide, pointer);
  // Asked again because the idle flag was taken before the menu and the question ran, and either
  // may have requested a change since.
  if (app.IsSceneChanging() || IsLeaving()) return;
  if (_LeaveOnCancel()) return;

  for (int k = 0; k < kCategories; ++k) {
    if (!screen::PlayButtonSounds(&app, m_CategoryButtons[k])) continue;
    _StartHeaderSlide(k);
    _StartFade(k, screen::CCascadeFade::kCategory);
    m_CategoryButtons[m_Category].ResetCheck();
    // One click is handled per frame; the remaining buttons are not looked at.
    return;
  }
  for (int t = 0; t < kTabs; ++t) {
    if (!screen::PlayButtonSounds(&app, m_Tabs[t])) continue;
    _StartFade(t, screen::CCascadeFade::kPage);
    // m_Page can come from the viewer's index, so it is checked before it is used to pick a tab.
    if (m_Page >= 0 && m_Page < kTabs) m_Tabs[m_Page].ResetCheck();
    return;
  }
  for (int c = 0; c < kCells; ++c) {
    if (!screen::PlayButtonSounds(&app, m_Frames[c])) continue;
    m_ClickedCell = c;
    app.m_CgViewReturn = true;
    app.m_CgViewCategory = m_Category;
    app.m_CgViewIndex = m_Page * kCells + c;
    app.RequestCallScene(SceneKind::kInnerCgView, kCallFrames);
    // Cell 3 is stored as 103. While the mark is 100 or more, the return check at the top of
    // Update stays quiet; once the viewer has made it 3, the check runs.
    app.m_ConfigData.m_Config[kConfigGalleryReturn] = c + kReturnMarkOffset;
    return;
  }
}

void CCgViewScene::_DrawNumber(const D3DMATRIX& m, float s, int value, POINT first, POINT second, D3DCOLOR colour) {
  int tens = 0, ones = 0;
  TwoDigits(value, &tens, &ones);
  m_Digits.DrawCellMatrix(m, static_cast<float>(first.x) * s, static_cast<float>(first.y) * s, colour, tens, 0);
  m_Digits.DrawCellMatrix(m, static_cast<float>(second.x) * s, static_cast<float>(second.y) * s, colour, ones, 0);
}

void CCgViewScene::_DrawCells(float s) {
  const D3DMATRIX m = screen::ScaleMatrix(s);
  for (int c = 0; c < kCells; ++c) {
    // A cell hidden by _SetPage is recognised by its frame's position and gets no numbers either.
    if (m_Frames[c].GetPosition().y == kNoPosition) continue;
    const POINT origin = CellOrigin(c);
    auto offset = [&origin](int x, int y) { return POINT{origin.x + x, origin.y + y}; };
    float shift = 0.0f;
    const D3DCOLOR colour = _DrawFrameAndThumbnail(c, m, &shift);
    // Numbers are drawn through the pixel position; the pressed shift moves them with the frame.
    const D3DMATRIX moved = screen::PlaceMatrix(s, shift, shift);
    // Numbers count from 1 and run on across pages. A locked cell shows only this one, without the
    // seen and total counts.
    _DrawNumber(moved, s, m_Page * kCells + c + 1, offset(422, 198), offset(437, 198), colour);
    if (!m_Unlocked[c]) continue;
    _DrawNumber(moved, s, m_SeenCount[c], offset(476, 198), offset(491, 198), colour);
    const POINT slash = offset(507, 200);
    m_SlashImage.DrawTransform(moved, static_cast<float>(slash.x), static_cast<float>(slash.y), colour);
    _DrawNumber(moved, s, m_PictureCount[c], offset(520, 198), offset(535, 198), colour);
  }
}

// Has to name each picture _LoadImages loads by a fixed name, so the slash is added to the base
// class's list.
std::vector<std::string> CCgViewScene::FixedFiles() {
  std::vector<std::string> files = CThumbnailPageScene::FixedFiles();
  files.emplace_back(kSlashFile);
  return files;
}
