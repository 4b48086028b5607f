/*
 * Lets the player pick one of up to three choices the story has laid down in the game data, while
 * the talk engine keeps running beneath. OnAdd builds the buttons through _Setup, Update feeds
 * input to the question window, the talk engine and the choices in that order, and _StepState then
 * moves the scene from opening to choosing, closing and done. One game data slot, kSystemChoice,
 * holds the sheet's column count until a choice is made and the chosen index afterwards, so the
 * snapshot has to be taken before the index is written. A choice that fails its checks is skipped
 * and the story moves on. A change of screen size tears the pictures down and builds them up
 * again, unless the choice is already made.
 */
#include "screens/story/game_selection_scene.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "graphics/texture_draw.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/game_talk_scene.h"
#include "screens/story/story_input.h"
#include "screens/system/change_window_manager.h"
#include "screens/system/screen_common.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk/talk_msg_win_task.h"
#include "talk/talk_selection_manager.h"

using enum VeskGameSDK4th::Base::GameKey;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::SystemSlot;
using enum VeskGameSDK4th::GameLibrary::SystemStringSlot;

using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameLibrary::CTalkManager;
using VeskGameSDK4th::GameLibrary::CTalkMessageManager;

namespace {

constexpr float kPlateX = 392.0f;
constexpr float kPlateY = 51.0f;
// Alpha 0xDC is 220, the same value the fading dimmer reaches in _DrawChoice (255 * 220 / 255), so
// the dimming does not jump when opening passes into choosing. Change both together.
constexpr D3DCOLOR kDimmer = 0xDC000000u;

// The clamp keeps the shift from losing bits: an alpha of 300 gives 255 here, while 300 shifted
// unclamped would keep only its low byte, 44.
D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }
D3DCOLOR Black(int alpha) { return static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24; }

}  // namespace

// The list was given the addresses of the buttons in m_pButtons, so it is emptied before the array
// is freed. Leaving the change window manager matches the Add in OnAdd; otherwise the manager
// would hold a dead pointer.
CGameSelectionScene::~CGameSelectionScene() {
  m_ChoiceList.m_Mode = CButtonManager::kModeInactive;
  m_ChoiceList.Clear();
  m_pConfirmationWindow.reset();
  m_pButtons.reset();
  CChangeWindowManager::GetInstance()->Remove(this);
}

CApp* CGameSelectionScene::_App() const { return m_owner ? m_owner->GetOwner() : nullptr; }

bool CGameSelectionScene::_IsPlayView() const { return m_owner && m_owner->IsPlayView(); }

// Looks the engine up anew on each call, because a replay has its own engine and a screen-size
// change can take it away. The result can be null even when the app is there.
CTalkManager* CGameSelectionScene::_Talk() const {
  CApp* app = _App();
  if (app == nullptr) return nullptr;
  return _IsPlayView() ? app->m_pPlayViewTalkManager : app->m_pTalkManager;
}

// Returns a reference into the live game data, so assigning to the result changes the record
// itself. It checks neither the app nor the index; callers must have made sure of both.
int& CGameSelectionScene::_System(int index) {
  return _App()->m_GameData.m_SystemValue[static_cast<std::size_t>(index)];
}

int& CGameSelectionScene::_Config(int index) { return _App()->m_ConfigData.m_Config[static_cast<std::size_t>(index)]; }

// Needs an owner. Update gets here only after _App() gave a non-null app, which implies one.
bool CGameSelectionScene::_IsIdle() { return !m_owner->IsSceneChangingFor(this); }

float CGameSelectionScene::_Scale() { return screen::DesignScale(_App()); }

void CGameSelectionScene::_StopVoices() { story_input::StopVoices(_Talk()); }

void CGameSelectionScene::_ResetQuestionButtons() { story_input::ResetQuestionButtons(_Talk()); }

// With cells 300 wide, centred is 640 - 150 = 490, so three choices stand at x 490 and y 168, 248
// and 328. Two choices use fixed x positions whatever the cell width. The default case is not
// reached from _Setup, since _CheckChoice lets through only counts of 1 to 3.
POINT CGameSelectionScene::ChoicePosition(int count, int index, int cellWidth) {
  const int centred = 640 - cellWidth / 2;
  switch (count) {
    case 1: return POINT{centred, 288};
    case 2: return index == 0 ? POINT{306, 288} : POINT{650, 288};
    case 3: return POINT{centred, 168 + 80 * index};
    default: return POINT{0, 0};
  }
}

// The game data may come from a save: a choice that cannot be laid out or
// would show cells from outside its sheet is not shown at all.
bool CGameSelectionScene::_CheckChoice() {
  CApp* app = _App();
  const int count = _System(kSystemChoiceCount);
  const int columns = _System(kSystemChoice);
  const std::string& sheet = app->m_GameData.m_SystemString[kSystemStringChoiceSheet];
  const int position = _System(kSystemStoryPosition);
  auto fail = [&](const char* why, int value) {
    DebugTrace("CGameSelectionScene: the choice before story position %d cannot be shown (%s: %d); the story goes on",
               position, why, value);
    return false;
  };
  // The count is checked before the loop below uses it to index the cell slots, and the column
  // count before it serves as a divisor.
  if (count < 1 || count > kMaxChoices) return fail("number of choices, 1 to 3", count);
  // The slot holds a column count only until the choice is made; _StepState and the skip in Update
  // write their result into the same place.
  if (columns < 1) return fail("columns of the sheet", columns);
  for (int i = 0; i < count; ++i) {
    const int cell = _System(kSystemChoiceCell + i);
    // Columns count from zero: with 4 columns, 0 to 3 pass and 4 is refused.
    if (cell < 0 || cell >= columns) return fail("cell column", cell);
  }
  if (!m_Sheet.CreateFromFile(sheet, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    DebugTrace("CGameSelectionScene: the choice sheet \"%s\" cannot be loaded; the story goes on", sheet.c_str());
    return false;
  }
  const SIZE size = m_Sheet.GetSize();
  // Integer division finds cells without any area: a sheet 3 pixels wide with 4 columns gives 3 /
  // 4 = 0. The sheet is released again, so a skipped choice keeps no picture loaded.
  if (size.cx / columns < 1 || size.cy / kSheetRows < 1) {
    m_Sheet.Release();
    return fail("columns of a sheet too small for them", columns);
  }
  return true;
}

void CGameSelectionScene::_ShowMessageWindow() {
  if (CTalkManager* talk = _Talk()) talk->ShowMsgWindow();
}

// Runs from OnAdd and again after a screen-size change, so it sets every counter and step back to
// the start of the opening. A refused choice leaves early, with no buttons and a count of 0.
void CGameSelectionScene::_Setup() {
  CApp* app = _App();
  // Made before the choice is checked, because Update returns early without a confirmation window.
  // If a skipped choice had none, Update would never reach the step that moves the story on.
  m_pConfirmationWindow = std::make_unique<CConfirmationWindow>(app);
  m_Plate.CreateFromFile(kPlateFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  m_bSkipped = !_CheckChoice();
  if (m_bSkipped) {
    m_ChoiceCount = 0;
    return;
  }
  m_ChoiceCount = _System(kSystemChoiceCount);
  const int columns = _System(kSystemChoice);
  m_pButtons = std::make_unique<VeskGameSDK4th::GameBase::CButton[]>(static_cast<std::size_t>(m_ChoiceCount));
  m_ChoiceList.Clear();
  const float s = _Scale();
  for (int i = 0; i < m_ChoiceCount; ++i) {
    VeskGameSDK4th::GameBase::CButton& b = m_pButtons[static_cast<std::size_t>(i)];
    const int c = _System(kSystemChoiceCell + i);
    // One column per choice, with rows 0 to 4 as its five pictures, which is why the sheet is cut
    // into kSheetRows rows. A choice in column 2 takes the cells (2,0) to (2,4).
    b.Create(&m_Sheet, columns, kSheetRows, c, 0, c, 1, c, 2, c, 3, c, 4);
    b.SetAutoRelease(false);
    b.SetEnableUnchecked(true);
    b.SetEnableChecked(false);
    m_ChoiceList.Add(&b, nullptr);
  }
  // Button 0 exists because the count is at least 1 here, and its width stands for all of them
  // since they are cut from one sheet in equal cells.
  const int width = m_pButtons[0].GetSize().cx;
  for (int i = 0; i < m_ChoiceCount; ++i) {
    VeskGameSDK4th::GameBase::CButton& b = m_pButtons[static_cast<std::size_t>(i)];
    const POINT p = ChoicePosition(m_ChoiceCount, i, width);
    b.SetPosition(screen::Scaled(p.x, s), screen::Scaled(p.y, s));
    screen::SetScaledHitRect(b, s);
  }
  m_ChoiceList.SetOwner(app);
  m_ChoiceList.m_Mode = CButtonManager::kModeActive;
  _ShowMessageWindow();
  m_Frame.Open(m_ChoiceCount, &app->m_ConfigData);
  // The closing uses the mirrored arguments 255, 0, 15, so a single dimmer formula in _DrawChoice
  // serves both directions.
  m_Fade.Set(0, 255, -15);
  m_State = kOpening;
  // The flash is drawn on each opening frame, even while the frame is still moving, so it has to
  // be set to nothing here until _StepState starts it.
  m_Flash.Set(0, 0, 0);
  m_PlateAlpha = 0;
  m_OpeningStep = 0;
  m_FlashStart = 200;
}

// Registers first, so that even a skipped choice is told of a screen-size change. A skipped choice
// leaves the engine's message alone, and Update moves the story on. The sound and the clearing of
// the script stay out of _Setup so that a size change does not repeat them.
void CGameSelectionScene::OnAdd() {
  CChangeWindowManager::GetInstance()->Add(this);
  _Setup();
  if (m_bSkipped) return;
  m_Frame.PlayOpenSound();
  _ShowMessageWindow();
  // The script has run out: its last line does not stay under the choice,
  // and a save or snapshot taken during it does not play that line again.
  if (CTalkManager* talk = _Talk()) {
    CTalkMessageManager& messages = *talk->GetMessageManager();
    messages.GetMsgTask()->Clear();
    messages.GetDataRef().m_Message = VeskGameSDK4th::GameLibrary::MSG_INFO();
    messages.GetDataRef().m_TextShown = false;
    talk->ForgetScript();
  }
}

// A replay also ends when a screen-size change has taken its talk engine.
void CGameSelectionScene::_EndReplay() {
  m_bEndReplay = false;
  m_owner->EndPlayView();
  // _StopVoices calls _Talk() again, so it works on the engine that is current after EndPlayView
  // and not on one looked up before.
  _StopVoices();
  _Config(kConfigLeaving) = 0;
}

// Cancel is handled first and returns, so it wins over an answer given in the same frame. Update
// calls this only while the question is open and no scene change is under way.
void CGameSelectionScene::_AnswerQuestion(bool cancel) {
  CApp* app = _App();
  CConfirmationWindow& window = *m_pConfirmationWindow;
  if (cancel) {
    app->PlaySystemSound2();
    window.Close();
    _ResetQuestionButtons();
    return;
  }
  if (window.GetAnswer() == CConfirmationWindow::kYes) {
    switch (window.GetQuestion()) {
      case CConfirmationWindow::kBackToTitle: app->RequestJumpScene(SceneKind::kJumpToTitle, 1, 60); break;
      case CConfirmationWindow::kQuitGame: app->RequestJumpScene(SceneKind::kJumpToExit, 1, 60); break;
      case CConfirmationWindow::kBackToChoice:
        app->RequestJumpScene(SceneKind::kJumpToGameMainRestoreSelection, 1, 60);
        break;
      default: break;
    }
    // After a Yes the window is not closed: Update reads it as answeredYes and stops updating the
    // talk engine while the requested jump comes.
    _ResetQuestionButtons();
  } else if (window.GetAnswer() == CConfirmationWindow::kNo) {
    window.Close();
    _ResetQuestionButtons();
  }
}

void CGameSelectionScene::Update() {
  CApp* app = _App();
  if (app == nullptr) return;
  CTalkManager* talk = _Talk();
  if (m_bEndReplay || (_IsPlayView() && talk == nullptr)) {
    _EndReplay();
    return;
  }
  // Going out, it leaves the talk engine to the scene coming in.
  if (!m_owner->IsCurrentSubScene(this)) return;
  if (talk == nullptr || !m_pConfirmationWindow) return;
  if (m_bSkipped) {
    // Setting kDone first makes NextStory run once, however many updates follow. The -1 cannot be
    // mistaken for a choice, whose index is 0 to 2.
    if (m_State != kDone) {
      m_State = kDone;
      _System(kSystemChoice) = -1;
      m_owner->NextStory();
    }
    return;
  }
  CConfirmationWindow& window = *m_pConfirmationWindow;
  const bool idle = _IsIdle();
  const bool decide = app->m_VirtualKey.IsTrigger(kKeyDecide);
  const bool cancel = app->m_VirtualKey.IsTrigger(kKeyCancel);
  POINT pointer{};
  app->m_Mouse.GetPos(&pointer);
  story_input::FeedQuestion(window, *talk, idle, decide, pointer);
  if (window.GetState() == CConfirmationWindow::kOpen && idle) _AnswerQuestion(cancel);
  // Read after _AnswerQuestion, which may just have closed the window. A closed window does not
  // count, whatever answer it still holds.
  const bool answeredYes =
      window.GetState() != CConfirmationWindow::kClosed && window.GetAnswer() == CConfirmationWindow::kYes;

  // Taken before _WindowButtons, which can open a question at the end of this update; that
  // question holds back the choices from the next update on.
  const bool questionClosed = window.GetState() == CConfirmationWindow::kClosed;
  // The engine gets its input call on every update that reaches this point. While a question is up
  // or the scene is changing, it is told of no clicks and of a pointer far away, so nothing under
  // the real pointer reacts. The result tells whether the engine used the click, which keeps one
  // click from also picking a choice below.
  const bool took = questionClosed && idle ? talk->InputMouse(decide, cancel, pointer.x, pointer.y)
                                           : talk->InputMouse(false, false, kPointerFarAway, kPointerFarAway);
  if (!answeredYes) {
    talk->Update();
    talk->UpdateMsgWinButtons();
  }

  // The choices take input only while the overlay shows and nothing else
  // is asked.
  if (idle && talk->m_WindowShown && questionClosed && m_State == kChoosing) {
    m_ChoiceList.SetInput(decide && !took, pointer.x, pointer.y);
  } else {
    m_ChoiceList.SetInput(false, kPointerFarAway, kPointerFarAway);
  }
  // Must come before _StepState, which asks the list what was entered or checked in this update.
  m_ChoiceList.Update();

  _StepState();

  if (!took && idle && talk->GetMessageManager()->IsWindowActive() && questionClosed && cancel && !_IsPlayView()) {
    story_input::CallRightClickScene(*app, talk);
  }

  if (!_IsPlayView()) {
    story_input::OfferBackToChoice(*app, *talk);
  }

  for (int role = 0; role <= kReturnSystem; ++role)
    if (talk->IsMouseEnterMsgWinButton(role)) app->PlaySystemSound3();

  // Stays last: it can end a replay, after which the engine pointer held here must not be used.
  // That is also why its result needs no test.
  _WindowButtons();
}

// Each stage tests its counters before advancing them, so a final value is drawn once before the
// next stage begins. The opening has two steps: 0 while the frame moves, 10 while the flash dies
// away.
void CGameSelectionScene::_StepState() {
  CApp* app = _App();
  switch (m_State) {
    case kOpening:
      if (m_OpeningStep == 0) {
        if (!m_Frame.IsRunning() && m_Frame.IsDone()) {
          m_Flash.Set(m_FlashStart, 0, 20);
          m_OpeningStep = 10;
          // The plate goes from invisible to full in one step. The white flash, which is drawn
          // over it and set to start at 200, covers the jump.
          m_PlateAlpha = 255;
        }
        m_Frame.Update();
        m_Fade.Next();
      } else if (m_OpeningStep == 10) {
        if (m_Flash.IsEnd()) m_State = kChoosing;
        m_Flash.Next();
      }
      break;
    case kChoosing: {
      for (int i = 0; i < m_ChoiceCount; ++i) {
        if (m_ChoiceList.IsMouseEnter(i)) app->PlaySystemSound3();
        if (!m_ChoiceList.IsCheckOnNow(i)) continue;
        app->PlaySystemSound1();
        app->m_Keyboard.SetGuardFrames(kGuardFrames);
        app->m_Mouse.SetGuardFrames(kGuardFrames);
        // The snapshot still holds the sheet's columns, so going back to it
        // shows this choice again.
        m_owner->TakeSelectionSnapshot();
        // Overwrites the column count: on a sheet of 4 columns, picking the second button turns 4
        // into 1. From here on _CheckChoice would misread the slot, so AfterChangeWindow does not
        // run _Setup again once the scene is closing.
        _System(kSystemChoice) = i;
        m_Fade.Set(255, 0, 15);
        m_Frame.Close();
        m_State = kClosing;
        // Leaves after the first checked button, so one choice at most is taken, the lowest index
        // if two are checked together.
        return;
      }
      const float s = _Scale();
      for (int i = 0; i < m_ChoiceCount; ++i) screen::SetScaledHitRect(m_pButtons[static_cast<std::size_t>(i)], s);
      break;
    }
    case kClosing:
      // Both the frame and the fade must have finished. The move to kDone keeps NextStory from
      // being called again.
      if (!m_Frame.IsRunning() && m_Frame.IsDone() && m_Fade.IsEnd()) {
        m_owner->NextStory();
        m_State = kDone;
      }
      m_Frame.Update();
      m_Fade.Next();
      break;
    default:
      break;
  }
}

// A single else-if chain, so at most one button is handled per update and the earlier test wins.
// It returns false after the title and exit buttons.
bool CGameSelectionScene::_WindowButtons() {
  CApp* app = _App();
  CTalkManager* talk = _Talk();
  CConfirmationWindow& window = *m_pConfirmationWindow;
  auto on = [&](int role) { return talk->IsCheckOnNowMsgWinButton(role); };
  auto off = [&](int role) { return talk->IsCheckOffNowMsgWinButton(role); };
  if (on(kSave)) {
    app->PlaySystemSound1();
    _StopVoices();
    app->RequestCallScene(SceneKind::kSave, 30);
  } else if (on(kLoad)) {
    app->PlaySystemSound1();
    _StopVoices();
    app->RequestCallScene(SceneKind::kLoad, 30);
  } else if (on(kBackSelection)) {
    app->PlaySystemSound1();
    _StopVoices();
    window.Open(CConfirmationWindow::kBackToChoice);
  } else if (on(kSkip)) {
    app->PlaySystemSound1();
    talk->SetSkipMode(true);
  } else if (off(kSkip)) {
    app->PlaySystemSound2();
    talk->SetSkipMode(false);
  } else if (on(kAuto)) {
    app->PlaySystemSound1();
    talk->SetAutoMode(true);
  } else if (off(kAuto)) {
    app->PlaySystemSound2();
    talk->SetAutoMode(false);
  } else if (on(kHideWin)) {
    app->PlaySystemSound1();
  } else if (off(kHideWin)) {
    talk->m_WindowShown = true;
    talk->CheckHideFlag();
  } else if (on(kConfig)) {
    app->PlaySystemSound1();
    _StopVoices();
    app->RequestCallScene(SceneKind::kConfig, 30);
  } else if (on(kTitle)) {
    app->PlaySystemSound1();
    _StopVoices();
    window.Open(CConfirmationWindow::kBackToTitle);
    return false;
  } else if (on(kExit)) {
    app->PlaySystemSound1();
    // A replay ends at once and without a question, while the normal game asks first.
    if (_IsPlayView()) {
      _EndReplay();
    } else {
      _StopVoices();
      window.Open(CConfirmationWindow::kQuitGame);
    }
    return false;
  } else if (on(kBackText)) {
    app->PlaySystemSound1();
    _StopVoices();
    // The log names its directions the other way round from the buttons: back calls MessageLogNext
    // and forward calls MessageLogPrev.
    talk->MessageLogNext();
  } else if (on(kNextText)) {
    app->PlaySystemSound1();
    _StopVoices();
    talk->MessageLogPrev();
  } else if (on(kVoice)) {
    // Stopping comes first; the other way round it would cut off the voice just started.
    _StopVoices();
    talk->ReplayVoice();
  }
  return true;
}

// Paints from back to front: pictures, the engine's selection plate, the dimmed choice, the
// message window, then the question over everything. The message window is thus not dimmed.
void CGameSelectionScene::Draw() {
  CApp* app = _App();
  if (app == nullptr) return;
  app->m_DrawFrame.Clear(0xFF000000);
  if (VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice())
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  CTalkManager* talk = _Talk();
  if (talk) {
    CTalkMessageManager& messages = *talk->GetMessageManager();
    // Drawing changes state here: a message window that is not active is brought back at once and
    // marked as shown, which also lets _DrawChoice paint.
    if (!messages.IsWindowActive()) {
      messages.ShowWindowNow();
      talk->m_WindowShown = true;
    }
    talk->GetCgImageManager()->Draw();
    if (talk->m_WindowShown) talk->GetSelectionManager()->Draw();
  }
  _DrawChoice();
  if (talk) {
    CTalkMessageManager& messages = *talk->GetMessageManager();
    messages.GetWinTask()->DrawSquare();
    if (talk->m_WindowShown) messages.Draw();
  }
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
}

// Leaves out the question window, and paints the choice over all that the engine draws, whereas
// Draw puts the message window on top.
void CGameSelectionScene::DrawCapture() {
  CApp* app = _App();
  if (app == nullptr) return;
  app->m_DrawFrame.Clear(0xFF000000);
  if (CTalkManager* talk = _Talk()) talk->DrawCapture();
  _DrawChoice();
}

void CGameSelectionScene::_DrawChoice() {
  CApp* app = _App();
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  CTalkManager* talk = _Talk();
  // Hiding the message window hides the choice too; Update tests the same flag, so unseen buttons
  // cannot be clicked.
  if (talk == nullptr || !talk->m_WindowShown || m_bSkipped) return;
  const float s = _Scale();
  const D3DMATRIX scaling = screen::ScaleMatrix(s);
  const SIZE screenSize = screen::ScreenSize(app);
  const float w = static_cast<float>(screenSize.cx), h = static_cast<float>(screenSize.cy);
  const SIZE plate = m_Plate.GetSize();
  auto drawPlateAndButtons = [&](int alpha) {
    m_Plate.DrawTransformAt(scaling, kPlateX, kPlateY, 0.0f, 0.0f, static_cast<float>(plate.cx),
                            static_cast<float>(plate.cy), White(alpha));
    m_ChoiceList.DrawMatrix(scaling, White(alpha));
  };
  // Multiplies before dividing, since 220 / 255 alone would be 0 in integers. A fade of 120 gives
  // 26400 / 255 = 103.
  const int fadingDimmer = m_Fade.GetValue() * 220 / 255;
  switch (m_State) {
    case kOpening:
      VeskGameSDK4th::Base::Graphics::DrawFillRect(device, Black(fadingDimmer), 0.0f, 0.0f, w, h);
      m_Frame.Draw(s);
      drawPlateAndButtons(m_PlateAlpha);
      VeskGameSDK4th::Base::Graphics::DrawFillRect(device, White(m_Flash.GetValue()), 0.0f, 0.0f, w, h);
      break;
    case kChoosing:
      VeskGameSDK4th::Base::Graphics::DrawFillRect(device, kDimmer, 0.0f, 0.0f, w, h);
      m_Frame.Draw(s);
      drawPlateAndButtons(255);
      break;
    case kClosing:
      VeskGameSDK4th::Base::Graphics::DrawFillRect(device, Black(fadingDimmer), 0.0f, 0.0f, w, h);
      m_Frame.Draw(s);
      drawPlateAndButtons(m_Fade.GetValue());
      break;
    // In kDone nothing of the choice is drawn, so the plain talk screen shows until the next scene
    // takes over.
    default:
      break;
  }
}

// The plate and the sheet are not handled here: they are created in D3DPOOL_MANAGED, whose
// textures Direct3D 9 brings back by itself after a device reset.
void CGameSelectionScene::Restore() {
  if (CTalkManager* talk = _Talk()) talk->Restore();
  m_ChoiceList.Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

void CGameSelectionScene::Suspend() {
  if (CTalkManager* talk = _Talk()) talk->Suspend();
  m_ChoiceList.Suspend();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Suspend();
}

void CGameSelectionScene::Resume() {
  if (CTalkManager* talk = _Talk()) talk->Resume();
  m_ChoiceList.Resume();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Resume();
}

// A replay keeps nothing aside: its talk engine is not made again, and the
// next update ends the replay.
void CGameSelectionScene::BeforeChangeWindow() {
  m_pConfirmationWindow.reset();
  if (!_IsPlayView()) CGameTalkScene::SaveWindowChangeState(_App());
  m_ChoiceList.m_Mode = CButtonManager::kModeInactive;
  // Emptied before the buttons go, as in the destructor. The pictures are released too and come
  // back through _Setup if the choice is still open.
  m_ChoiceList.Clear();
  m_pButtons.reset();
  m_Plate.Release();
  m_Sheet.Release();
  m_Frame.ReleasePicture();
}

void CGameSelectionScene::AfterChangeWindow() {
  CApp* app = _App();
  // Once the choice is made its index is in the game data: the choice is
  // not shown again, the story goes on.
  const bool chosen = m_State == kClosing || m_State == kDone;
  if (chosen) {
    // Needed even though no question is pending, because Update does nothing without this window.
    m_pConfirmationWindow = std::make_unique<CConfirmationWindow>(app);
  } else {
    _Setup();
  }
  _ShowMessageWindow();
  // Returns before the load, because BeforeChangeWindow wrote no files for a replay.
  if (_IsPlayView()) {
    m_bEndReplay = true;
    return;
  }
  CGameTalkScene::LoadWindowChangeState(app, m_Buffer1, m_Buffer2);
  if (!chosen) {
    if (app->m_pGameMainScene) app->m_pGameMainScene->RestoreGame();
    return;
  }
  // With the choice made, only the engine's talk data is put back; a full RestoreGame is for a
  // choice still open.
  if (CTalkManager* talk = _Talk()) talk->SetTalkManagerData(app->m_GameData.GetTalkData());
  // The rest of the closing animation is dropped and the story moves on now. In kDone NextStory
  // has already been called, so it is not called twice.
  if (m_State == kClosing) {
    m_State = kDone;
    m_owner->NextStory();
  }
}

// Lists the plate alone, because the choice sheet's name comes from the game data and is not
// fixed.
std::vector<std::string> CGameSelectionScene::FixedFiles() { return {kPlateFile}; }
