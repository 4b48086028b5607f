/*
 * Lists scenes that can be replayed, page by page within categories, and starts the one that is
 * clicked. OnAdd creates a separate talk manager for replays and reads the lists, and _SetPage
 * turns a stretch of the current list into buttons, thumbnails and unlock flags. Update first
 * settles the return mark and any running fade, and only then reads clicks. A click on a category
 * or page starts a fade whose midpoint calls _SelectCategory or _SetPage; a click on a thumbnail
 * goes to _StartReplay, which saves the game in progress before it asks for the replay scene.
 */
#include "screens/play_view_scene.h"

#include "base/debug_trace.h"
#include "base/path_util.h"
#include "base/string_util.h"
#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/change_window_manager.h"
#include "screens/scene_factory.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace {

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
// Marks on config [36] at or above this are a replay under way; below it the
// thumbnail to release once the main game is back.
constexpr int kReplayMark = 100;

void LoadImage(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const std::string& file) {
  // Direct3D keeps a system memory copy of managed textures, so these survive a device reset
  // without being loaded again.
  texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}


}  // namespace

CPlayViewScene::~CPlayViewScene() {
  // m_bLoaded is set once OnAdd has made the talk manager, so a scene that was never added leaves
  // the application's pointer and replay flag untouched. Deleting is harmless if a size change has
  // already taken the manager, since the pointer is then null.
  if (m_owner && m_bLoaded) {
    delete m_owner->m_pPlayViewTalkManager;
    m_owner->m_pPlayViewTalkManager = nullptr;
    m_owner->m_ConfigData.m_GlobalValue[kGlobalReplayRunning] = 0;
  }
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

void CPlayViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  // Remembered on entry so that _RestartMusic brings music back only if there was some to begin
  // with.
  m_bBgmWasPlaying = app.m_BgmSound.IsPlay();
  app.CreatePlayViewTalkManager();
  m_bLoaded = true;
  m_Category = 0;
  m_Page = 0;
  // The list file depends on a global value read here once; a size change reuses m_Lists and does
  // not read it again.
  play_view::LoadList(play_view::ListFileName(app.m_ConfigData.m_GlobalValue[kGlobalSys1]), &m_Lists);
  // The buttons must exist before _SelectCategory, which sets their checks and positions and loads
  // the first page's thumbnails.
  _LoadImages();
  _SelectCategory(kOpeningCategory);
  m_HeaderSlide.Set(kOpeningCategory, screen::GetCategoryHeader(kOpeningCategory).header,
                    screen::CategoryFilterName(kOpeningCategory, m_Parts.GetRandom()));
  // Only the opening category has a page of its own so far.
  for (int i = 0; i < kCategories; ++i)
    if (i != kOpeningCategory) m_CategoryButtons[i].SetDisable();
  // Drops any mark left from an earlier visit, so the first Update does not act on it.
  app.m_ConfigData.m_Config[kConfigGalleryReturn] = -1;
}

void CPlayViewScene::_LoadImages() {
  CApp& app = *m_owner;
  m_MenuBar.OpenForScreen(&app, m_pConfirmationWindow, CMenuBar::kPlayView);
  m_Parts.Load(&app, false);

  LoadImage(m_CategoryButtonImage, kCategoryButtonFile);
  m_CategoryManager.Clear();
  for (int i = 0; i < kCategories; ++i) {
    CButton& button = m_CategoryButtons[i];
    // The picture is a grid of kCategories columns by kLooks rows. The number pairs are column and
    // row for each of the five looks, so button i takes column i from top to bottom.
    button.Create(&m_CategoryButtonImage, kCategories, kLooks, i, 0, i, 1, i, 2, i, 3, i, 4);
    // The buttons of a group share one image member, which _ReleaseImages releases itself, so no
    // single button may release it.
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
    _Place(button, CategoryButtonPosition(i));
    m_CategoryManager.Add(&button, nullptr);
  }
  LoadImage(m_PageButtonImage, kPageButtonFile);
  m_PageManager.Clear();
  for (int i = 0; i < kPages; ++i) {
    CButton& button = m_PageButtons[i];
    // The page picture is cut ten columns wide, and the buttons take the first kPages of them.
    button.Create(&m_PageButtonImage, 10, kLooks, i, 0, i, 1, i, 2, i, 3, i, 4);
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
    _Place(button, PageButtonPosition(i));
    m_PageManager.Add(&button, nullptr);
  }
  LoadImage(m_ThumbnailButtonImage, kThumbnailButtonFile);
  m_ThumbnailManager.Clear();
  for (int i = 0; i < kSlots; ++i) {
    CButton& button = m_ThumbnailButtons[i];
    // Each slot uses column 0, so the frames look alike and differ only in position and state.
    button.Create(&m_ThumbnailButtonImage, 1, kLooks, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
    _Place(button, ThumbnailButtonPosition(i));
    m_ThumbnailManager.Add(&button, nullptr);
  }
  // Cuts the same frame texture for the fade, which draws frames by cell and not through the
  // buttons.
  m_ThumbnailFrames.Set(&m_ThumbnailButtonImage, 1, kLooks);
  LoadImage(m_DigitImage, kDigitFile);
  m_Digits.Set(&m_DigitImage, 10, 1);
  LoadImage(m_ListFrameImage, kListFrameFile);
  ActivateButtonManagers(&app, {&m_CategoryManager, &m_PageManager, &m_ThumbnailManager});
}

// Managers and buttons let go first, then the cutters are detached, and the images they pointed at
// are released after that. The lists, category and page stay, so AfterChangeWindow can rebuild the
// view from them.
void CPlayViewScene::_ReleaseImages() {
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  m_MenuBar.ReleaseImages();
  m_Parts.Release();
  DeactivateButtonManagers({&m_CategoryManager, &m_PageManager, &m_ThumbnailManager});
  for (CButton& button : m_CategoryButtons) button.Release();
  for (CButton& button : m_PageButtons) button.Release();
  for (CButton& button : m_ThumbnailButtons) button.Release();
  m_ThumbnailFrames.Set(nullptr, 1, kLooks);
  m_Digits.Set(nullptr, 10, 1);
  for (CTextureMulti& thumbnail : m_Thumbnails) thumbnail.Release();
  for (CTextureMulti* t :
       {&m_CategoryButtonImage, &m_PageButtonImage, &m_ThumbnailButtonImage, &m_DigitImage, &m_ListFrameImage})
    t->Release();
  m_HeaderSlide.Release();
}

void CPlayViewScene::BeforeChangeWindow() { _ReleaseImages(); }

// The pictures come back at the new size on the same category and page. The
// size change took the replay's talk manager with it: a replay started from
// here must never run in the game's own.
void CPlayViewScene::AfterChangeWindow() {
  if (m_owner == nullptr) return;
  if (m_owner->m_pPlayViewTalkManager == nullptr) m_owner->CreatePlayViewTalkManager();
  // Saved because _SelectCategory ends in _SetPage(0). From page 2, the reload passes through page
  // 0 before _SetPage(page) returns to 2.
  const int page = m_Page;
  _LoadImages();
  _SelectCategory(m_Category);
  _SetPage(page);
  m_HeaderSlide.Set(m_Category, screen::GetCategoryHeader(m_Category).header,
                    screen::CategoryFilterName(m_Category, m_Parts.GetRandom()));
  for (int i = 0; i < kCategories; ++i)
    if (i != kOpeningCategory) m_CategoryButtons[i].SetDisable();
}

void CPlayViewScene::Restore() {
  m_CategoryManager.Restore();
  m_PageManager.Restore();
  m_ThumbnailManager.Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

// Position and hit area are scaled together from design units; changing one alone would put clicks
// beside the picture. It also brings back a button that _Hide moved away.
void CPlayViewScene::_Place(CButton& button, POINT design) {
  const float s = screen::DesignScale(m_owner);
  button.SetPosition(screen::Scaled(design.x, s), screen::Scaled(design.y, s));
  screen::SetScaledHitRect(button, s);
}

// A locked slot is disabled too, so the position is what tells a hidden one apart: _DrawThumbnails
// checks for kHidden before it draws a number.
void CPlayViewScene::_Hide(CButton& button) {
  button.SetDisable();
  button.SetPosition(kHidden, kHidden);
  button.SetHitRect(kHidden, kHidden, kHidden, kHidden);
}

void CPlayViewScene::_SelectCategory(int category) {
  m_Category = category;
  for (int i = 0; i < kCategories; ++i) {
    CButton& button = m_CategoryButtons[i];
    // Disabled categories are passed over so that setting or resetting a check cannot change their
    // state.
    if (button.IsDisable()) continue;
    if (i == category)
      button.SetCheck();
    else
      button.ResetCheck();
  }
  _SetPage(0);
}

void CPlayViewScene::_SetPage(int page) {
  m_Page = page;
  // A category without a list is treated as an empty one, which hides every slot. The empty vector
  // is a local of this method because the reference may bind to it and needs it until the end.
  const bool known = m_Category >= 0 && m_Category < play_view::kCategoryCount;
  const std::vector<PLAY_VIEW_INFO> none;
  const std::vector<PLAY_VIEW_INFO>& list = known ? m_Lists[static_cast<std::size_t>(m_Category)] : none;
  const int count = static_cast<int>(list.size());
  for (int q = 0; q < kPages; ++q) {
    CButton& button = m_PageButtons[q];
    if (play_view::IsPageOffered(q, count)) {
      if (q == page)
        button.SetCheck();
      else
        button.ResetCheck();
      // Placed on each call, since a shorter list may have hidden this button before.
      _Place(button, PageButtonPosition(q));
    } else {
      _Hide(button);
    }
  }
  const VeskGameSDK4th::GameLibrary::CScriptReadChecker& reads = m_owner->m_ConfigData.m_ReadChecker;
  for (int i = 0; i < kSlots; ++i) {
    CButton& button = m_ThumbnailButtons[i];
    // Released before anything is decided, so a slot that turns out empty or locked cannot keep
    // the previous page's picture.
    m_Thumbnails[i].Release();
    m_Unlocked[i] = false;
    // Entries run on across pages: slot 0 of page 1 is entry kSlots. Slots past the end of the
    // list are hidden.
    const int n = page * kSlots + i;
    if (n >= count) {
      _Hide(button);
      continue;
    }
    const PLAY_VIEW_INFO& entry = list[static_cast<std::size_t>(n)];
    _Place(button, ThumbnailButtonPosition(i));
    if (play_view::IsUnlocked(entry, reads)) {
      m_Unlocked[i] = true;
      // An unlocked entry may have no thumbnail; its frame can still be clicked and just shows no
      // picture.
      if (!entry.thumbnail.empty()) LoadImage(m_Thumbnails[i], entry.thumbnail);
      button.ResetCheck();
    } else {
      button.SetDisable();
    }
  }
}

void CPlayViewScene::_StartFade(int target, int kind) {
  // The start value must be of the same kind as the target. m_Category and m_Page keep their old
  // values until _SwapFade applies the target.
  m_Cascade.Start(kind == screen::CCascadeFade::kCategory ? m_Category : m_Page, target, kind);
}

// Loads the new content at the moment the cascade asks for it, then confirms with Swap; done any
// earlier, the old cells would change in plain sight.
void CPlayViewScene::_SwapFade() {
  if (!m_Cascade.IsSwapRequested()) return;
  if (m_Cascade.GetKind() == screen::CCascadeFade::kCategory)
    _SelectCategory(m_Cascade.GetTarget());
  else
    _SetPage(m_Cascade.GetTarget());
  m_Cascade.Swap();
}

void CPlayViewScene::_StartHeaderSlide(int category) {
  m_HeaderSlide.Start(category, screen::GetCategoryHeader(category).header,
                      screen::CategoryFilterName(category, m_Parts.GetRandom()));
}

void CPlayViewScene::_RestartMusic() {
  CApp& app = *m_owner;
  // Update calls this on each frame that gets this far, so the test for playing music keeps it
  // from loading the track again and again.
  if (!m_bBgmWasPlaying || app.m_BgmSound.IsPlay()) return;
  app.m_BgmSound.Load(kTitleMusic);
  app.m_VolumeScale = 500;
  // Multiplying before dividing keeps the whole-number result exact: a setting of 75 gives 375,
  // while 75 / 100 first would give 0.
  app.m_BgmSound.SetVolumeLevel(app.m_ConfigData.m_Config[kConfigMusicVolume] * 500 / 100);
  app.m_BgmSound.FadeIn(0, kFadeMilliseconds, 0.0);
}

// The replay clears the live game: it starts only when both records are
// safely on disk for the main game to put back at its end.
bool CPlayViewScene::_StartReplay(int slot) {
  CApp& app = *m_owner;
  // The slot counts within the page and n within the whole list. m_Category is used as an index
  // without a check, which holds because _SetPage hides all slots of a category that has no list.
  const std::size_t n = static_cast<std::size_t>(m_Page * kSlots + slot);
  const std::vector<PLAY_VIEW_INFO>& list = m_Lists[static_cast<std::size_t>(m_Category)];
  if (n >= list.size()) return false;
  const std::string folder =
      VeskGameSDK4th::Base::CollapseBackslashes(VeskGameSDK4th::Base::GetUserDataDirectory() + "\\save");
  const std::string gamePath = VeskGameSDK4th::Base::FormatString(kReplayFile, folder.c_str());
  const std::string selectionPath = VeskGameSDK4th::Base::FormatString(kReplaySelectionFile, folder.c_str());

  // The order matters: the game data is copied, the running talk manager then writes its current
  // state into that copy, and only then is it saved. Without a talk manager the copied talk data
  // is saved as it stands.
  m_GameData.Copy(app.m_GameData);
  if (app.m_pTalkManager) app.m_pTalkManager->GetTalkManagerData(&m_GameData.GetTalkData());
  m_SelectionGameData.Copy(app.m_SelectionGameData);
  // The second file is not written if the first one fails, and either failure stops the replay
  // before any global value has changed.
  const bool saved = m_GameData.Save(gamePath, true) && m_SelectionGameData.Save(selectionPath, true);
  if (!saved) {
    DebugTrace("CPlayViewScene::_StartReplay() the game in progress could not be saved to %s and %s; no replay",
               gamePath.c_str(), selectionPath.c_str());
    app.PlaySystemSound2();
    // The click has already checked the button, so it is reset here to stop it looking pressed and
    // to let it be clicked again.
    m_ThumbnailButtons[slot].ResetCheck();
    return false;
  }
  // The live talk record now holds the engine's state, as the saved copy does.
  app.m_GameData.GetTalkData().Copy(m_GameData.GetTalkData());
  app.PlaySystemSound1();
  // The flag and start position are set before the scene is requested, so they are in place when
  // it runs.
  app.m_ConfigData.m_GlobalValue[kGlobalReplayRunning] = 1;
  app.m_ConfigData.m_GlobalValue[kGlobalReplayStart] = list[n].startPosition;
  app.RequestCallScene(SceneKind::kJumpToGameMainPlayView, 30);
  // Slot 3 is stored as 103. Update ignores marks from 100 up, so the thumbnail stays checked
  // until the mark comes back below 100.
  app.m_ConfigData.m_Config[kConfigGalleryReturn] = slot + kReplayMark;
  return true;
}

void CPlayViewScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;
  CConfirmationWindow& question = *m_pConfirmationWindow;

  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  int& mark = app.m_ConfigData.m_Config[kConfigGalleryReturn];
  if (mark != -1 && mark < kReplayMark) {
    // Only a mark that names a slot unchecks a button, but any mark below 100 is reset to -1 so
    // that it is handled once.
    if (mark >= 0 && mark < kSlots) m_ThumbnailButtons[mark].ResetCheck();
    mark = -1;
  }
  if (!app.IsSceneChanging()) m_MenuBar.Update();

  m_HeaderSlide.Update();
  _SwapFade();
  // While the grid fades, nothing below runs: the question, the buttons and the right click all
  // wait. The menu bar has already been updated above.
  if (m_Cascade.Update()) return;

  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool decide = app.m_VirtualKey.IsTrigger(0);
  question.SetInput(decide, pointer.x, pointer.y);
  question.Update();

  // Once the bar has asked for another screen nothing else reacts.
  const bool changing = app.IsSceneChanging() || IsLeaving();
  const bool idle = question.GetState() == CConfirmationWindow::kClosed && !changing;
  for (CButtonManager* manager : {&m_CategoryManager, &m_PageManager, &m_ThumbnailManager}) {
    if (idle)
      manager->SetInput(decide, pointer.x, pointer.y);
    else
      manager->SetInput(false, kHidden, kHidden);
    // The managers update even when input is withheld; with the pointer far away no button stays
    // lit behind the question.
    manager->Update();
  }
  // Comes after the managers' update, so the buttons still settle during a scene change although
  // their clicks are no longer acted on.
  if (changing) return;

  _RestartMusic();

  if (app.m_VirtualKey.IsTrigger(1) && question.GetState() == CConfirmationWindow::kClosed) {
    app.PlaySystemSound2();
    app.RequestReturnScene();
    screen::ConvertTitleReturn(&app);
    m_bLeaving = true;
    return;
  }

  for (int i = 0; i < kCategories; ++i) {
    const CButton& button = m_CategoryButtons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (!button.IsCheckOnNow()) continue;
    app.PlaySystemSound1();
    _StartHeaderSlide(i);
    _StartFade(i, screen::CCascadeFade::kCategory);
    // m_Category still names the old category here, because _SelectCategory waits for the swap.
    // Its button is unchecked at once so that two do not look chosen during the fade.
    if (m_Category >= 0 && m_Category < kCategories) m_CategoryButtons[m_Category].ResetCheck();
  }
  for (int i = 0; i < kPages; ++i) {
    const CButton& button = m_PageButtons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (!button.IsCheckOnNow()) continue;
    app.PlaySystemSound1();
    _StartFade(i, screen::CCascadeFade::kPage);
    // As with the categories, m_Page is still the page being left.
    m_PageButtons[m_Page].ResetCheck();
  }
  for (int i = 0; i < kSlots; ++i) {
    const CButton& button = m_ThumbnailButtons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (button.IsCheckOnNow()) {
      _StartReplay(i);
      // One replay at most is started per frame.
      break;
    }
  }
}

void CPlayViewScene::_DrawNumber(int slot, float x, float y, float s, D3DCOLOR colour) {
  // Numbers count from 1 across pages and show two digits, so entry 9 reads 09 and 107 would read
  // 07.
  const int number = m_Page * kSlots + slot + 1;
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  const POINT tens = TensDigitPosition(slot);
  const POINT ones = OnesDigitPosition(slot);
  // The offset is added in design units and the sum scaled by hand, because DrawCellMatrix is
  // given screen positions here; the matrix covers the size of the digit.
  m_Digits.DrawCellMatrix(scale, (static_cast<float>(tens.x) + x) * s, (static_cast<float>(tens.y) + y) * s, colour,
                          number / 10 % 10, 0);
  m_Digits.DrawCellMatrix(scale, (static_cast<float>(ones.x) + x) * s, (static_cast<float>(ones.y) + y) * s, colour,
                          number % 10, 0);
}

void CPlayViewScene::_DrawThumbnails(float s) {
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  const bool cascade = m_Cascade.IsRunning();
  for (int i = 0; i < kSlots; ++i) {
    CButton& button = m_ThumbnailButtons[i];
    const POINT picture = ThumbnailPosition(i);
    const bool shown = button.GetPosition().y != kHidden;
    if (!cascade) {
      const D3DCOLOR tint = screen::CascadeCellColour(255, m_Unlocked[i]);
      button.DrawMatrix(tint, scale);
      // A checked frame looks pressed, so picture and number both move 2 units with it.
      const float pressed = button.IsCheck() ? 2.0f : 0.0f;
      m_Thumbnails[i].DrawTransform(scale, static_cast<float>(picture.x) + pressed,
                                    static_cast<float>(picture.y) + pressed, kWhite);
      if (shown) _DrawNumber(i, pressed, pressed, s, tint);
    } else {
      // The grid is three across, so slot 7 fades with column 1 on a category change and with row
      // 2 on a page change.
      const int element = m_Cascade.GetKind() == screen::CCascadeFade::kCategory ? i % 3 : i / 3;
      const D3DCOLOR colour = screen::CascadeCellColour(m_Cascade.GetAlpha(element), m_Unlocked[i]);
      const POINT at = button.GetPosition();
      // Takes look 0, or 4 when disabled, whatever the button's check, so a frame just clicked
      // does not look pressed while it fades.
      m_ThumbnailFrames.DrawCellMatrix(scale, static_cast<float>(at.x), static_cast<float>(at.y), colour, 0,
                                       button.IsDisable() ? 4 : 0);
      m_Thumbnails[i].DrawTransform(scale, static_cast<float>(picture.x), static_cast<float>(picture.y), colour);
      if (shown) _DrawNumber(i, 0.0f, 0.0f, s, colour);
    }
  }
}

void CPlayViewScene::Draw() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app.m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  app.m_DrawFrame.Clear(0xFF000000);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const float s = screen::DesignScale(&app);
  const D3DMATRIX scale = screen::ScaleMatrix(s);

  m_Parts.DrawBackground(s);
  m_HeaderSlide.DrawFilters(s);
  const int incoming = m_HeaderSlide.GetIncoming();
  // Both headers are drawn because two can be visible during a slide, each with its own category's
  // resting position.
  m_HeaderSlide.DrawHeaders(s, screen::GetCategoryHeader(m_HeaderSlide.GetShown()).position,
                            screen::GetCategoryHeader(incoming).position);
  m_ListFrameImage.DrawTransform(scale, 0.0f, 360.0f, kWhite);
  _DrawThumbnails(s);
  m_CategoryManager.DrawMatrix(scale, kWhite);
  m_PageManager.DrawMatrix(scale, kWhite);
  m_MenuBar.Draw(scale);

  // Linear filtering is set again for the scaled emblem, frame and band, and point sampling is
  // restored once the question has been drawn over everything.
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_Parts.DrawEmblem(CMenuBar::kPlayView, s);
  m_Parts.DrawFrame(s);
  m_Parts.DrawBand(s);
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}
