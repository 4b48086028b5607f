/*
 * Shows a page of save slots, which the player loads from or saves to depending on the mode given
 * at construction. OnAdd loads the pictures and opens the page of the slot written last; from then
 * on _SetPage is the one way a page is shown, and it reads each of its slots from disk again.
 * Update works in a fixed order: the answer to an open question, the menu bar, a page turn in
 * progress, the name buttons, then tabs and slots. Slot and name writes end in _SetPage, so
 * records, thumbnails, names and button states follow the files. A window size change releases the
 * pictures, loads them again and sets the same page.
 */
#include "screens/data/data_scene.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/matrix.h"
#include "gamebase/scene_task_control.h"
#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/story/game_main_scene.h"
#include "screens/system/change_window_manager.h"
#include "screens/system/screen_common.h"
#include "talk/config_slots.h"
#include "talk/user_file_report.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameLibrary::CGameData;
using VeskGameSDK4th::GameLibrary::ReportDamagedUserFile;
using VeskGameSDK4th::GameLibrary::kSystemStamp;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using VeskGameSDK4th::GameLibrary::kGlobalLastSaveSlot;
namespace save_slots = VeskGameSDK4th::GameLibrary::save_slots;

namespace {

constexpr int kSlotPitchX = 510;
constexpr int kSlotPitchY = 119;
constexpr int kLoadFrames = 60;
constexpr int kTransitionFade = 1;
constexpr int kGuardMilliseconds = 1000;
// The dark field behind the name being typed, in design units.
constexpr int kEditBackWidth = 170;
constexpr int kEditBackHeight = 22;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// Names are placed and drawn in screen pixels, not through the scale matrix, so the font height
// has to be chosen for each size class.
int NameFontHeight(int sizeClass) {
  switch (sizeClass) {
    case 1: return 12;
    case 2: return 9;
    default: return 16;
  }
}

// The scale, then a move by (x, y) screen pixels.
D3DMATRIX ShiftedScale(float s, float x, float y) {
  D3DMATRIX scale = screen::ScaleMatrix(s), move, out;
  VeskGameSDK4th::Base::MatrixTranslation(&move, x, y, 0.0f);
  VeskGameSDK4th::Base::MatrixMultiply(&out, &scale, &move);
  return out;
}

// White at the given opacity, used to fade a picture without tinting it: 128 gives 0x80FFFFFF.
// Clamping keeps a value outside 0 to 255 from wrapping into another opacity when it is shifted.
D3DCOLOR WithAlpha(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

// A folder of the same name does not count as the file.
bool FileExists(const std::string& path) {
  std::string native;
  bool isFolder = false;
  return VeskGameSDK4th::Base::File::ResolveExistingName(path, &native, &isFolder) && !isFolder;
}

}  // namespace

// Slots fill two columns from left to right, then down: position 3 lies at 510 * 1, 119 * 1, so
// (510, 119). The result is an offset in design units to which the slot's parts add their own
// place.
POINT CDataScene::SlotOrigin(int position) {
  return POINT{kSlotPitchX * (position % 2), kSlotPitchY * (position / 2)};
}
POINT CDataScene::TabPosition(int tab) { return POINT{408 + 62 * tab, 31}; }
// Position 3 gives (510 + 60, 119 + 99), so (570, 218).
POINT CDataScene::SlotFramePosition(int position) {
  const POINT o = SlotOrigin(position);
  return POINT{o.x + 60, o.y + 99};
}
POINT CDataScene::NameButtonPosition(int position) {
  const POINT o = SlotOrigin(position);
  return POINT{o.x + 429, o.y + 149};
}

// Splits a number into digits, lowest last. A two-place value from 0 to 9 fills only digit[1] and
// leaves digit[0] as Digits starts it; _DrawField skips a cell below zero. Other fields are padded
// with zeros: 7 in three places gives 0, 0, 7. A negative value counts as 0, and a value too long
// keeps its low digits: 1234 in three places gives 2, 3, 4.
CDataScene::Digits CDataScene::FieldDigits(int value, int places) {
  Digits out;
  out.count = places;
  if (places == 2 && value >= 0 && value <= 9) {
    out.digit[1] = value;
    return out;
  }
  int v = value < 0 ? 0 : value;
  for (int i = places - 1; i >= 0; --i) {
    out.digit[i] = v % 10;
    v /= 10;
  }
  return out;
}

CDataScene::CDataScene(bool loadMode) : m_bLoadMode(loadMode) {}

CDataScene::~CDataScene() {
  // Leaving while a name is typed gives the window's input method back.
  if (m_owner && m_owner->m_EditTextTexture.IsEditing()) m_owner->m_EditTextTexture._CloseIME();
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  // Only a scene that went through OnAdd with an owner is registered, so only that one is taken
  // off the list.
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

// _LoadImages has to run before _SetPage, which checks the tabs and reads the button managers'
// entries that _LoadImages fills.
void CDataScene::OnAdd() {
  if (m_owner == nullptr) return;
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  _LoadImages();
  // The stored value is a slot index over all pages, so dividing by kSlots gives its page. A value
  // outside the slots, such as a negative one, opens the first page.
  const int last = m_owner->m_ConfigData.m_GlobalValue[kGlobalLastSaveSlot];
  _SetPage(last >= 0 && last < save_slots::kSlotCount ? last / kSlots : 0);
  m_Direction = kNoTurn;
  m_Slide.Set(0, 0, 0);
  m_Phase = kSlidingOut;
  m_TargetPage = 0;
}

// Runs on entry and again after each size change, so whatever depends on the scale or the size
// class is set here: button places and the names' font height.
void CDataScene::_LoadImages() {
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  m_MenuBar.OpenForScreen(&app, m_pConfirmationWindow, m_bLoadMode ? CMenuBar::kLoad : CMenuBar::kSave);
  // The background, filter, frame, emblem (spin started) and the 4:3 band.
  m_Parts.Load(&app);

  screen::LoadPicture(m_MarkerImage, kMarkerFile);
  screen::LoadPicture(m_TabImage, kTabFile);
  screen::LoadPicture(m_SlotFrameImage, kSlotFrameFile);
  screen::LoadPicture(m_DigitImage, kDigitFile);
  // Ten cells in one row, so a digit is its own column number when _DrawField draws it.
  m_Digits.Set(&m_DigitImage, 10, 1);
  screen::LoadPicture(m_NameButtonImage, kNameButtonFile);
  m_EditBack.Release();
  if (m_EditBack.Create(kEditBackWidth, kEditBackHeight, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    m_EditBack.Fill(kEditBackColor);

  for (int t = 0; t < kPages; ++t) {
    screen::MakeButton(m_Tabs[t], &m_TabImage, kPages, t);
    screen::PlaceButton(m_Tabs[t], TabPosition(t), s);
  }
  for (int i = 0; i < kSlots; ++i) {
    screen::MakeButton(m_SlotFrames[i], &m_SlotFrameImage, 1, 0);
    screen::PlaceButton(m_SlotFrames[i], SlotFramePosition(i), s);
    screen::MakeButton(m_NameButtons[i], &m_NameButtonImage, 1, 0, true);
    screen::PlaceButton(m_NameButtons[i], NameButtonPosition(i), s);
  }
  const int fontHeight = NameFontHeight(app.m_ConfigData.m_Config[kConfigSizeClass]);
  for (auto& text : m_Names) {
    text.SetMaxLineNum(1);
    text.SetMaxCharNum(34);
    text.GetFont().m_Width = 0;
    text.GetFont().m_Height = fontHeight;
    text.SetQuality(2);
    text.SetType(2);
    text.SetColor(0xFFFFFF);
  }
  // The lists are emptied first because a reload adds the same buttons again. They are filled in
  // index order, and _UpdateSlotButtons and _DrawSlot rely on entry i belonging to button i.
  m_TabManager.Clear();
  m_SlotFrameManager.Clear();
  m_NameManager.Clear();
  for (int i = 0; i < kPages; ++i) m_TabManager.Add(&m_Tabs[i], nullptr);
  for (int i = 0; i < kSlots; ++i) m_SlotFrameManager.Add(&m_SlotFrames[i], nullptr);
  for (int i = 0; i < kSlots; ++i) m_NameManager.Add(&m_NameButtons[i], nullptr);
  ActivateButtonManagers(&app, {&m_TabManager, &m_SlotFrameManager, &m_NameManager});
}

// Undoes _LoadImages from the users down to what they use: the managers let go of the buttons,
// then the buttons and the digit cells let go of their sheets, and only then are the textures
// released. The slot records and states stay.
void CDataScene::_ReleaseImages() {
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  m_MenuBar.ReleaseImages();
  m_Parts.Release();
  DeactivateButtonManagers({&m_TabManager, &m_SlotFrameManager, &m_NameManager});
  for (CButton& b : m_Tabs) b.Release();
  for (CButton& b : m_SlotFrames) b.Release();
  for (CButton& b : m_NameButtons) b.Release();
  for (auto& text : m_Names) text.ClearAll();
  m_Digits.Set(nullptr, 10, 1);
  for (CTextureMulti* t : {&m_MarkerImage, &m_TabImage, &m_SlotFrameImage, &m_DigitImage, &m_NameButtonImage, &m_EditBack})
    t->Release();
  for (CTextureMulti& t : m_Thumbnails) t.Release();
}

// A size change takes every picture away and brings it back at the new
// scale; a name being typed is dropped, the page stays.
void CDataScene::BeforeChangeWindow() {
  if (m_owner && m_owner->m_EditTextTexture.IsEditing()) m_owner->m_EditTextTexture._CloseIME();
  m_SelectedName = -1;
  m_bNameSelected = false;
  _ReleaseImages();
}

// A page turn cut off by the size change is dropped. m_Page changes only once the old page is
// fully out, so a turn in its first half stays on the old page and one in its second half stays on
// the new page. _SetPage then brings back the thumbnails and names that _ReleaseImages cleared.
void CDataScene::AfterChangeWindow() {
  if (m_owner == nullptr) return;
  _LoadImages();
  m_Direction = kNoTurn;
  m_Slide.Set(0, 0, 0);
  m_Phase = kSlidingOut;
  _SetPage(m_Page);
}

void CDataScene::Restore() {
  m_TabManager.Restore();
  m_SlotFrameManager.Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

// False while a scene change runs or a request still waits in the queue, so that no further click
// or cancel can add a second request.
bool CDataScene::_IsIdle() {
  CApp& app = *m_owner;
  return !app.IsSceneChanging() && (app.m_pSceneTaskControl == nullptr || app.m_pSceneTaskControl->GetRequestQueue().empty());
}

// Checks exactly one tab and reads all slots of the page again. The buttons come last because
// their state depends on what _ReadSlot found.
void CDataScene::_SetPage(int page) {
  m_Page = std::clamp(page, 0, kPages - 1);
  for (int t = 0; t < kPages; ++t) {
    if (t == m_Page)
      m_Tabs[t].SetCheck();
    else
      m_Tabs[t].ResetCheck();
  }
  for (int i = 0; i < kSlots; ++i) _ReadSlot(m_Page, i);
  _UpdateSlotButtons();
}

// Fills one position of the page from its files. The index counts over all pages, while the member
// arrays hold only the page shown.
void CDataScene::_ReadSlot(int page, int position) {
  const int index = page * kSlots + position;
  const std::string folder = CGameMainScene::SaveFolder();
  // The old picture and name go first, so that an empty or broken slot does not keep those of the
  // page shown before.
  m_Thumbnails[position].Release();
  m_States[position] = save_slots::ReadSlot(folder, index, &m_Records[position], &m_Selections[position]);
  m_Names[position].ClearAll();
  if (m_States[position] != SlotState::kSaved) return;
  // As the slot reads: a save that could not be finished shows as saved.
  const std::string thumbnail = save_slots::SlotFileToRead(save_slots::FileNames(folder, index).thumbnail);
  // A missing thumbnail is passed over silently; one that exists but cannot be loaded is reported.
  // Either way the slot remains saved and can be loaded.
  if (!thumbnail.empty() && FileExists(thumbnail) &&
      !m_Thumbnails[position].CreateFromFile(thumbnail, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    m_Thumbnails[position].Release();
    ReportDamagedUserFile("thumbnail", thumbnail, "its slot shows without a picture");
  }
  if (!m_Records[position].m_Name.empty()) {
    m_Names[position].SetString(m_Records[position].m_Name);
    m_Names[position].ShowAll();
  }
}

// Writes the running story into a slot. Without a story the record stays null and the thumbnail
// writer empty, and WriteSlot is called with them like that.
void CDataScene::_WriteSlot(int page, int position) {
  CApp& app = *m_owner;
  const int index = page * kSlots + position;
  CGameMainScene* story = app.m_pGameMainScene;
  CGameData* record = nullptr;
  save_slots::ThumbnailWriter thumbnail;
  if (story != nullptr) {
    // The story has to put its talk data in place before the record is handed on for writing.
    story->StoreTalkData();
    // Overwriting keeps the slot's name; a new or broken slot starts unnamed.
    app.m_GameData.m_Name = m_States[position] == SlotState::kSaved ? m_Records[position].m_Name : std::string();
    record = &app.m_GameData;
    thumbnail = [story](const std::string& path) { return story->CaptureThumbnail(path); };
  }
  const save_slots::WriteResult written =
      save_slots::WriteSlot(CGameMainScene::SaveFolder(), index, record, app.m_SelectionGameData, thumbnail);
  // Only a slot that really holds the game becomes the last written one.
  if (written.record) app.m_ConfigData.m_GlobalValue[kGlobalLastSaveSlot] = index;
  // Reads the page back from disk, so the slot shows what the files hold now, even when the write
  // did not succeed.
  _SetPage(page);
}

// Takes the text from the application's shared edit box. The slot's record goes along because the
// name is part of it, which is why only a saved slot qualifies.
void CDataScene::_WriteSlotName(int page, int position) {
  if (m_States[position] != SlotState::kSaved) return;
  std::string text;
  m_owner->m_EditTextTexture.GetText(text);
  save_slots::WriteSlotName(CGameMainScene::SaveFolder(), page * kSlots + position, m_Records[position], text);
  _SetPage(page);
}

// Loads from the records _SetPage has already read, without going back to the files. Both records
// must be in the application before the jump is requested, since the restored story starts from
// them.
void CDataScene::_LoadSlot(int position) {
  if (position < 0 || position >= kSlots || m_States[position] != SlotState::kSaved) return;
  CApp& app = *m_owner;
  app.m_GameData.Copy(m_Records[position]);
  app.m_SelectionGameData.Copy(m_Selections[position]);
  app.RequestJumpScene(SceneKind::kJumpToGameMainRestore, kTransitionFade, kLoadFrames);
}

// In save mode every slot can be clicked, in load mode only a saved one; a name can be edited only
// on a saved slot. ResetCheck also releases a frame that a click left pressed, so this is called
// again whenever a question ends without leaving the screen.
void CDataScene::_UpdateSlotButtons() {
  for (int i = 0; i < kSlots; ++i) {
    const bool saved = m_States[i] == SlotState::kSaved;
    BUTTON_INFO& frame = m_SlotFrameManager.GetEntry(i);
    BUTTON_INFO& name = m_NameManager.GetEntry(i);
    const bool frameOn = !m_bLoadMode || saved;
    if (frameOn)
      m_SlotFrames[i].ResetCheck();
    else
      m_SlotFrames[i].SetDisable();
    frame.alpha = frameOn ? 255 : kDisabledAlpha;
    if (saved)
      m_NameButtons[i].ResetCheck();
    else
      m_NameButtons[i].SetDisable();
    name.alpha = saved ? 255 : kDisabledAlpha;
  }
}

void CDataScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;
  CConfirmationWindow& question = *m_pConfirmationWindow;
  const float s = screen::DesignScale(&app);
  auto& edit = app.m_EditTextTexture;
  // question.Update() comes further down, so an answer seen here was given in an earlier frame.
  // The slot it concerns was put in m_PendingSlot by _SlotAction.
  if (question.GetState() == CConfirmationWindow::kOpen) {
    if (app.m_VirtualKey.IsTrigger(kKeyCancel)) _UpdateSlotButtons();
    const int kind = question.GetQuestion();
    if (question.GetAnswer() == CConfirmationWindow::kYes) {
      if (kind == CConfirmationWindow::kLoadSave) {
        _LoadSlot(m_PendingSlot);
        question.Close();
      } else if (kind == CConfirmationWindow::kSaveNew || kind == CConfirmationWindow::kOverwrite) {
        _WriteSlot(m_Page, m_PendingSlot);
        question.Close();
        _UpdateSlotButtons();
      }
    } else if (question.GetAnswer() == CConfirmationWindow::kNo) {
      _UpdateSlotButtons();
    }
  }
  // m_SelectedName still holds last frame's value here; it is worked out anew below. The menu
  // therefore rests while a name is pointed at or being typed, and during a page turn.
  if (m_SelectedName < 0 && m_Direction == kNoTurn && _IsIdle()) m_MenuBar.Update();

  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  question.SetInput(decide, pointer.x, pointer.y);
  question.Update();
  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  if (!_IsIdle() || IsLeaving()) return;

  // A turn has two halves, and the page is swapped between them while nothing of it is visible.
  // Towards a lower page the old slots move from 0 to the screen width, then the new ones from
  // minus the width to 0, so both travel right. No button is updated until the turn is over.
  if (m_Direction != kNoTurn) {
    m_Slide.Next();
    if (!m_Slide.IsEnd()) return;
    if (m_Phase == kSlidingOut) {
      _SetPage(m_TargetPage);
      const int from = static_cast<int>(static_cast<float>(screen::kDesignWidth) * s);
      m_Slide.Set(m_Direction == kToLower ? -from : from, 0, kSlideInFrames);
      m_Phase = kSlidingIn;
    } else {
      m_Slide.Set(0, 0, 0);
      m_Direction = kNoTurn;
      m_TargetPage = 0;
      m_Phase = kSlidingOut;
    }
    return;
  }

  m_SelectedName = -1;
  m_bNameSelected = false;
  const bool questionClosed = question.GetState() == CConfirmationWindow::kClosed;
  if (questionClosed && !app.IsSceneChanging())
    m_NameManager.SetInput(decide, pointer.x, pointer.y);
  else
    m_NameManager.SetInput(false, kPointerFarAway, kPointerFarAway);
  m_NameManager.Update();
  // The first name button in slot order that is pointed at or checked is selected. A name being
  // typed keeps its button checked, which blocks the tabs and slot frames below.
  for (int i = 0; i < kSlots; ++i) {
    const CButton& name = m_NameButtons[i];
    if (name.IsMouseOver() || name.IsCheck()) {
      m_SelectedName = i;
      m_bNameSelected = true;
      break;
    }
  }

  for (int i = 0; i < kSlots; ++i) {
    const CButton& name = m_NameButtons[i];
    if (name.IsMouseEnter()) app.PlaySystemSound3();
    if (!name.IsCheckOnNow()) continue;
    app.PlaySystemSound1();
    _StartEditing(i);
  }

  if (edit.IsEditing()) {
    app.m_Keyboard.SetGuardTime(0);
    // Clicking the checked name button a second time finishes typing and stores the name.
    if (m_SelectedName >= 0 && m_NameButtons[m_SelectedName].IsCheckOffNow()) {
      edit._CloseIME();
      app.PlaySystemSound2();
      _WriteSlotName(m_Page, m_SelectedName);
      _UpdateSlotButtons();
      m_SelectedName = -1;
      m_bNameSelected = false;
      return;
    }
    app.m_Keyboard.SetGuardTime(kGuardMilliseconds);
  }

  // Blocked buttons are still updated, but with a pointer far away, so they lose their highlight
  // instead of freezing in it.
  for (CButtonManager* manager : {&m_TabManager, &m_SlotFrameManager}) {
    if (m_SelectedName < 0 && questionClosed)
      manager->SetInput(decide, pointer.x, pointer.y);
    else
      manager->SetInput(false, kPointerFarAway, kPointerFarAway);
    manager->Update();
  }

  // While a name is being typed, cancel does not leave the screen.
  if (app.m_VirtualKey.IsTrigger(kKeyCancel) && questionClosed && !edit.IsEditing() && _IsIdle()) {
    app.PlaySystemSound2();
    app.RequestReturnScene();
    screen::ConvertTitleReturn(&app);
    _UpdateSlotButtons();
    m_bLeaving = true;
    return;
  }

  for (int t = 0; t < kPages; ++t) {
    if (m_Tabs[t].IsMouseEnter()) app.PlaySystemSound3();
    if (!m_Tabs[t].IsCheckOnNow()) continue;
    app.PlaySystemSound1();
    _StartPageTurn(t);
    break;
  }
  // A tab clicked in this same frame has already started a turn, so a slot click no longer counts:
  // the page it belongs to is on its way out.
  for (int i = 0; i < kSlots && m_Direction == kNoTurn; ++i) {
    if (m_SlotFrames[i].IsMouseEnter()) app.PlaySystemSound3();
    if (!m_SlotFrames[i].IsCheckOnNow()) continue;
    app.PlaySystemSound1();
    _SlotAction(i);
    break;
  }
}

// Typing starts over the slot's name; another slot's unsaved text is dropped.
void CDataScene::_StartEditing(int position) {
  CApp& app = *m_owner;
  auto& edit = app.m_EditTextTexture;
  const float s = screen::DesignScale(&app);
  // Only one name button may stay checked, because the checked one marks the slot being edited.
  // Disabled ones are skipped, as ResetCheck would make them clickable again.
  for (CButton& name : m_NameButtons)
    if (!name.IsDisable()) name.ResetCheck();
  if (edit.IsEditing()) edit._CloseIME();
  edit.SetText(m_Records[position].m_Name);
  const POINT o = SlotOrigin(position);
  // The edit box draws in screen pixels, so the design position is scaled here; the caret is then
  // moved to the new place before the input method opens.
  edit.SetPosition(screen::Scaled(o.x + kNameAt.x, s), screen::Scaled(o.y + kNameAt.y, s));
  edit._UpdateCaretPos();
  edit._OpenIME();
  m_NameButtons[position].SetCheck();
  m_SelectedName = position;
  m_bNameSelected = true;
}

// Starts the first half of the turn; Update does the rest. From page 3 to tab 1 the slots leave to
// the right, from 1 to 3 to the left. m_Page stays the old page until they are out.
void CDataScene::_StartPageTurn(int tab) {
  const float s = screen::DesignScale(m_owner);
  const int travel = static_cast<int>(static_cast<float>(screen::kDesignWidth) * s);
  if (m_Page > tab) {
    m_Direction = kToLower;
    m_Slide.Set(0, travel, kSlideOutFrames);
  } else {
    m_Direction = kToHigher;
    m_Slide.Set(0, -travel, kSlideOutFrames);
  }
  m_TargetPage = tab;
  m_Phase = kSlidingOut;
  m_Tabs[m_Page].ResetCheck();
}

// Saving over a slot that holds anything asks first, whatever the confirmation setting says;
// loading and saving to an empty slot ask only when it is on. Where a question opens, nothing is
// done yet: Update acts on the answer using m_PendingSlot.
void CDataScene::_SlotAction(int position) {
  CConfirmationWindow& question = *m_pConfirmationWindow;
  const bool confirm = m_owner->m_ConfigData.m_Config[kConfigConfirm] != 0;
  if (m_bLoadMode) {
    if (confirm) {
      question.Open(CConfirmationWindow::kLoadSave);
      m_PendingSlot = position;
    } else {
      _LoadSlot(position);
    }
    return;
  }
  // A broken slot holds a file: saving over it is an overwrite.
  if (m_States[position] != SlotState::kEmpty) {
    question.Open(CConfirmationWindow::kOverwrite);
    m_PendingSlot = position;
  } else if (confirm) {
    question.Open(CConfirmationWindow::kSaveNew);
    m_PendingSlot = position;
  } else {
    _WriteSlot(m_Page, position);
    _UpdateSlotButtons();
  }
}

// Takes x and y in design units and scales them here. A skipped cell still takes up its width, so
// a single digit stays aligned to the right of its field.
void CDataScene::_DrawField(int value, int places, float x, float y, float s, D3DCOLOR color) {
  const Digits digits = FieldDigits(value, places);
  const D3DMATRIX matrix = screen::ScaleMatrix(s);
  for (int i = 0; i < digits.count; ++i) {
    if (digits.digit[i] < 0) continue;
    m_Digits.DrawCellMatrix(matrix, (x + static_cast<float>(kDigitPitch * i)) * s, y * s, color, digits.digit[i], 0);
  }
}

// The slide comes in screen pixels and is divided by s to join the design units: at s = 0.5, a
// shift of 100 becomes 200 units, which are drawn 100 pixels away. A pressed slot moves 2 units
// right and down with all its parts.
void CDataScene::_DrawSlot(int position, float s, float shiftX) {
  CApp& app = *m_owner;
  const int index = m_Page * kSlots + position;
  const bool pressed = m_SlotFrames[position].IsCheck();
  const float dx = shiftX / s + (pressed ? 2.0f : 0.0f);
  const float dy = pressed ? 2.0f : 0.0f;
  const POINT o = SlotOrigin(position);
  const float ox = static_cast<float>(o.x) + dx;
  const float oy = static_cast<float>(o.y) + dy;
  const int alpha = m_SlotFrameManager.GetEntry(position).alpha;
  const D3DCOLOR color = WithAlpha(alpha);
  const bool saved = m_States[position] == SlotState::kSaved;
  if (saved) {
    const CGameData& record = m_Records[position];
    // The stamp's first five values are drawn in turn as year, month, day, hour and minute.
    auto stamp = [&record](int i) { return record.m_SystemValue[static_cast<std::size_t>(kSystemStamp + i)]; };
    _DrawField(stamp(0), 4, ox + kYearX, oy + kDateY, s, color);
    _DrawField(stamp(1), 2, ox + kMonthX, oy + kDateY, s, color);
    _DrawField(stamp(2), 2, ox + kDayX, oy + kDateY, s, color);
    _DrawField(stamp(3), 2, ox + kHourX, oy + kTimeY, s, color);
    _DrawField(stamp(4), 2, ox + kMinuteX, oy + kTimeY, s, color);
    if (m_Thumbnails[position].IsCreated()) {
      // Small shifts for two size classes. Dividing by s makes them a fixed part of a screen
      // pixel: 0.2 to the right in class 1, one whole pixel up in class 2.
      const int sizeClass = app.m_ConfigData.m_Config[kConfigSizeClass];
      const float tx = sizeClass == 1 ? 0.2f / s : 0.0f;
      const float ty = sizeClass == 2 ? -1.0f / s : 0.0f;
      m_Thumbnails[position].DrawTransform(screen::ScaleMatrix(s), ox + kThumbnailAt.x + tx, oy + kThumbnailAt.y + ty,
                                           color);
    }
    // While typing, the live edit box replaces the stored name. It keeps the place _StartEditing
    // gave it and does not follow the slide, which is no matter as the tabs are blocked until
    // typing ends.
    if (m_NameButtons[position].IsCheck() && app.m_EditTextTexture.IsEditing()) {
      if (m_EditBack.IsCreated())
        m_EditBack.DrawTransform(screen::ScaleMatrix(s), ox + kNameAt.x - 2.0f, oy + kNameAt.y - 2.0f, kWhite);
      app.m_EditTextTexture.Draw();
    } else if (!m_Records[position].m_Name.empty()) {
      m_Names[position].SetPosition(static_cast<int>((ox + kNameAt.x) * s), static_cast<int>((oy + kNameAt.y) * s));
      m_Names[position].SetAlpha(alpha);
      m_Names[position].Draw();
    }
    _DrawField(index + 1, 3, ox + kNumberAt.x, oy + kNumberAt.y, s, color);
  } else {
    // An empty or broken slot shows just its number, dimmed in load mode where it cannot be
    // chosen.
    _DrawField(index + 1, 3, ox + kNumberAt.x, oy + kNumberAt.y, s, m_bLoadMode ? WithAlpha(kEmptyLoadAlpha) : kWhite);
  }
  if (saved && index == app.m_ConfigData.m_GlobalValue[kGlobalLastSaveSlot])
    m_MarkerImage.DrawTransform(screen::ScaleMatrix(s), ox + kMarkerAt.x, oy + kMarkerAt.y, kWhite);
  m_NameButtons[position].DrawMatrix(kWhite, ShiftedScale(s, dx * s, dy * s));
}

// Draws from back to front, so the frame, the question and the band cover the sliding slots. Tabs
// and menu bar do not take part in the slide.
void CDataScene::Draw() {
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = screen::BeginScreenDraw(m_owner);
  if (device == nullptr) return;
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  const D3DMATRIX matrix = screen::ScaleMatrix(s);
  const float slide = static_cast<float>(m_Slide.GetValue());

  m_Parts.DrawBackground(s);
  m_Parts.DrawFilter(s);
  m_TabManager.DrawMatrix(matrix, kWhite);
  m_Parts.DrawEmblem(m_bLoadMode ? CMenuBar::kLoad : CMenuBar::kSave, s);
  if (m_SlotFrameManager.IsShowing())
    for (int i = 0; i < kSlots; ++i)
      m_SlotFrames[i].DrawMatrix(WithAlpha(m_SlotFrameManager.GetEntry(i).alpha), ShiftedScale(s, slide, 0.0f));
  // _DrawSlot reads manager entries, which exist only once the lists are filled.
  if (m_NameManager.GetCount() == kSlots)
    for (int i = 0; i < kSlots; ++i) _DrawSlot(i, s, slide);

  m_MenuBar.Draw(matrix);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_Parts.DrawFrame(s);
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  m_Parts.DrawBand(s);
  // Point sampling is set again for whatever is drawn next; linear was only for the frame, the
  // question and the band.
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

// Has to name each picture that _LoadImages loads by a fixed name itself; a picture added there
// belongs here too.
std::vector<std::string> CDataScene::FixedFiles() {
  return {kMarkerFile, kSlotFrameFile, kNameButtonFile, kTabFile, kDigitFile};
}
