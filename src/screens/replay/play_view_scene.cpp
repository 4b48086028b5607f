/*
 * Runs the replay list on top of the shared thumbnail page scene. OnAdd loads the lists, and
 * Update turns clicks into a category fade, a page fade or a replay. _SelectCategory always ends
 * in _SetPage, which fills the cells from m_Lists and the read records. _StartReplay copies and
 * saves the running game before it asks for the scene change. The scene also holds the
 * application's replay talk manager for as long as it lives, and its destructor deletes it.
 */
#include "screens/replay/play_view_scene.h"

#include "base/debug_trace.h"
#include "base/path_util.h"
#include "base/string_util.h"
#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/system/change_window_manager.h"
#include "sound/sound_group.h"
#include "talk/save_slots.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"

using enum VeskGameSDK4th::Base::GameKey;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace {

constexpr int kReplayMark = CThumbnailPageScene::kReturnMarkOffset;

}  // namespace

// Acts only when OnAdd got as far as making the talk manager, so a scene that was created but not
// added changes nothing in the application. The pointer is cleared because the application still
// holds it after the scene is gone.
CPlayViewScene::~CPlayViewScene() {
  if (m_owner && m_bLoaded) {
    delete m_owner->m_pPlayViewTalkManager;
    m_owner->m_pPlayViewTalkManager = nullptr;
    m_owner->m_ConfigData.m_GlobalValue[kGlobalReplayRunning] = 0;
  }
}

void CPlayViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  _Register();
  // Noted on entry, because _RestartMusic brings music back only if some was playing when the list
  // was opened.
  m_bBgmWasPlaying = app.m_BgmSound.IsPlay();
  app.CreatePlayViewTalkManager();
  // From here on the destructor has a talk manager to delete.
  m_bLoaded = true;
  m_Category = 0;
  m_Page = 0;
  play_view::LoadList(play_view::ListFileName(app.m_ConfigData.m_GlobalValue[kGlobalSys1]), &m_Lists);
  _LoadImages();
  _Open();
  // A freshly opened list has no replay to return from, so a mark left in the slot is wiped.
  app.m_ConfigData.m_Config[kConfigGalleryReturn] = -1;
}

// The pictures come back at the new size on the same category and page. The
// size change took the replay's talk manager with it: a replay started from
// here must never run in the game's own.
void CPlayViewScene::AfterChangeWindow() {
  if (m_owner == nullptr) return;
  if (m_owner->m_pPlayViewTalkManager == nullptr) m_owner->CreatePlayViewTalkManager();
  _LoadImages();
  _ShowAgain();
}

void CPlayViewScene::_SelectCategory(int category) {
  m_Category = category;
  for (int i = 0; i < kCategories; ++i) {
    CButton& button = m_CategoryButtons[i];
    // A disabled button keeps the check state it has.
    if (button.IsDisable()) continue;
    if (i == category)
      button.SetCheck();
    else
      button.ResetCheck();
  }
  // Categories differ in length, so the old page number might not exist in the new one; page 0 is
  // offered even for an empty category.
  _SetPage(0);
}

void CPlayViewScene::_SetPage(int page) {
  m_Page = page;
  // A category outside the table is shown as an empty list instead of being used as an index.
  const bool known = m_Category >= 0 && m_Category < play_view::kCategoryCount;
  const std::vector<PLAY_VIEW_INFO> none;
  const std::vector<PLAY_VIEW_INFO>& list = known ? m_Lists[static_cast<std::size_t>(m_Category)] : none;
  const int count = static_cast<int>(list.size());
  // Counts the offered pages from the front: 24 entries give 2 pages, since 24 > 24 fails for page
  // 2, and 25 entries give 3.
  int offered = 0;
  while (offered < kPages && play_view::IsPageOffered(offered, count)) ++offered;
  _SetTabs(page, offered);
  const VeskGameSDK4th::GameLibrary::CScriptReadChecker& reads = m_owner->m_ConfigData.m_ReadChecker;
  for (int i = 0; i < kSlots; ++i) {
    // Cleared before anything else, so a cell that is hidden or refilled does not keep what the
    // previous page put there.
    _ClearCell(i);
    // Entry index in the whole category: page 1, slot 3 is entry 15.
    const int n = page * kSlots + i;
    if (n >= count) {
      _HideCell(i);
      continue;
    }
    const PLAY_VIEW_INFO& entry = list[static_cast<std::size_t>(n)];
    _ShowCell(i, play_view::IsUnlocked(entry, reads), entry.thumbnail);
  }
}

// Update calls this on each frame that gets past the fades and scene changes, so it must return at
// once while music is playing. Music that was silent on entry stays silent.
void CPlayViewScene::_RestartMusic() {
  CApp& app = *m_owner;
  if (!m_bBgmWasPlaying || app.m_BgmSound.IsPlay()) return;
  app.m_BgmSound.Load(kTitleMusic);
  // The scale has to be set first, as the volume level on the next line is worked out from it.
  app.m_VolumeScale = VeskGameSDK4th::Base::kVolumeScaleMenuMusic;
  app.m_BgmSound.SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(app.m_ConfigData.m_Config[kConfigMusicVolume], app.m_VolumeScale));
  app.m_BgmSound.FadeIn(0, kFadeMilliseconds, 0.0);
}

// The replay clears the live game: it starts only when both records are
// safely on disk for the main game to put back at its end.
bool CPlayViewScene::_StartReplay(int slot) {
  CApp& app = *m_owner;
  const std::size_t n = static_cast<std::size_t>(m_Page * kSlots + slot);
  const std::vector<PLAY_VIEW_INFO>& list = m_Lists[static_cast<std::size_t>(m_Category)];
  // A slot past the end of the category has no entry; nothing has been copied or saved yet.
  if (n >= list.size()) return false;
  namespace save_slots = VeskGameSDK4th::GameLibrary::save_slots;
  const save_slots::PlayViewFiles files = save_slots::PlayViewFileNames(save_slots::SaveFolder());
  const std::string& gamePath = files.record;
  const std::string& selectionPath = files.selection;

  m_GameData.Copy(app.m_GameData);
  // The running talk manager holds the current talk state, so it is written over the copied talk
  // data before saving. Without a manager the copy stands as it is.
  if (app.m_pTalkManager) app.m_pTalkManager->GetTalkManagerData(&m_GameData.GetTalkData());
  m_SelectionGameData.Copy(app.m_SelectionGameData);
  // The second file is not attempted when the first one fails, and either failure calls the replay
  // off.
  const bool saved = m_GameData.Save(gamePath, true) && m_SelectionGameData.Save(selectionPath, true);
  if (!saved) {
    DebugTrace("CPlayViewScene::_StartReplay() the game in progress could not be saved to %s and %s; no replay",
               gamePath.c_str(), selectionPath.c_str());
    app.PlaySystemSound2();
    // No scene change follows, so the clicked frame must not stay checked.
    m_Frames[slot].ResetCheck();
    return false;
  }
  // The live talk record now holds the engine's state, as the saved copy does.
  app.m_GameData.GetTalkData().Copy(m_GameData.GetTalkData());
  app.PlaySystemSound1();
  app.m_ConfigData.m_GlobalValue[kGlobalReplayRunning] = 1;
  // The start position travels to the replay through a global slot, since a scene request carries
  // only the kind and a number.
  app.m_ConfigData.m_GlobalValue[kGlobalReplayStart] = list[n].startPosition;
  app.RequestCallScene(SceneKind::kJumpToGameMainPlayView, 30);
  app.m_ConfigData.m_Config[kConfigGalleryReturn] = slot + kReplayMark;
  return true;
}

void CPlayViewScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;
  CConfirmationWindow& question = *m_pConfirmationWindow;

  // Placed before the early returns below, so the emblem keeps turning during fades and scene
  // changes.
  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  _ConsumeReturnMark();
  if (!app.IsSceneChanging()) m_MenuBar.Update();

  // While an animation runs the frame ends here, so no click can start a second fade or a replay.
  if (_Animate()) return;

  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  question.SetInput(decide, pointer.x, pointer.y);
  question.Update();

  // Once the bar has asked for another screen nothing else reacts.
  const bool changing = app.IsSceneChanging() || IsLeaving();
  // The list reacts only when the question is closed and no change of screen is under way.
  const bool idle = question.GetState() == CConfirmationWindow::kClosed && !changing;
  // Called even when not idle, so the buttons are told to stand still before the return below.
  _FeedButtons(idle, decide, pointer);
  if (changing) return;

  _RestartMusic();
  if (_LeaveOnCancel()) return;

  for (int i = 0; i < kCategories; ++i) {
    const CButton& button = m_CategoryButtons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (!button.IsCheckOnNow()) continue;
    app.PlaySystemSound1();
    _StartHeaderSlide(i);
    _StartFade(i, screen::CCascadeFade::kCategory);
    // _SelectCategory stores any number it is given, hence the range test before it is used as an
    // index.
    if (m_Category >= 0 && m_Category < kCategories) m_CategoryButtons[m_Category].ResetCheck();
  }
  for (int i = 0; i < kPages; ++i) {
    const CButton& button = m_Tabs[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (!button.IsCheckOnNow()) continue;
    app.PlaySystemSound1();
    _StartFade(i, screen::CCascadeFade::kPage);
    m_Tabs[m_Page].ResetCheck();
  }
  for (int i = 0; i < kSlots; ++i) {
    const CButton& button = m_Frames[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (button.IsCheckOnNow()) {
      _StartReplay(i);
      // At most one replay is asked for in a frame.
      break;
    }
  }
}

void CPlayViewScene::_DrawNumber(int slot, float x, float y, float s, D3DCOLOR colour) {
  // Numbers run on across pages, from 1 on page 0 to 2 * 12 + 11 + 1 = 36 on the last, so two
  // digits are enough. Entry 7 is drawn as 07.
  const int number = m_Page * kSlots + slot + 1;
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  const POINT tens = TensDigitPosition(slot);
  const POINT ones = OnesDigitPosition(slot);
  // x and y are design units, added before scaling so that the shift keeps its proportion at any
  // screen size.
  m_Digits.DrawCellMatrix(scale, (static_cast<float>(tens.x) + x) * s, (static_cast<float>(tens.y) + y) * s, colour,
                          number / 10 % 10, 0);
  m_Digits.DrawCellMatrix(scale, (static_cast<float>(ones.x) + x) * s, (static_cast<float>(ones.y) + y) * s, colour,
                          number % 10, 0);
}

void CPlayViewScene::_DrawCells(float s) {
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  for (int i = 0; i < kSlots; ++i) {
    // Filled in by the frame drawing and used as both x and y offset, so the number moves along
    // with a pressed frame.
    float pressed = 0.0f;
    const D3DCOLOR colour = _DrawFrameAndThumbnail(i, scale, &pressed);
    if (m_Frames[i].GetPosition().y != kHidden) _DrawNumber(i, pressed, pressed, s, colour);
  }
}

std::vector<std::string> CPlayViewScene::FixedFiles() {
  std::vector<std::string> files = CThumbnailPageScene::FixedFiles();
  // Added to the base class's files, which this list must keep.
  files.insert(files.end(), {play_view::kListFile, kTitleMusic});
  return files;
}
