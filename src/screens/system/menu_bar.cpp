/*
 * Runs the menu column of the system screens and turns a chosen item into a scene request or a
 * question. _LoadImages builds the buttons and explanations and hands them to the button manager,
 * which Update feeds with the pointer before looking for a choice. _Choose queues a jump or return
 * directly, while title and exit open the confirmation window, whose answer _UpdateQuestion
 * handles in later updates. m_Leaving is set with each request and stops further choices until the
 * images are loaded again.
 */
#include "screens/system/menu_bar.h"

#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/screen_common.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameBase::CButton;

namespace {

constexpr int kFirstItemY = 61;
constexpr int kItemPitch = 70;
constexpr int kBackY = 639;
constexpr int kBackExplanationY = 552;
constexpr int kExplanationAbove = 46;
constexpr int kJumpFrames = 30;
constexpr int kQuestionFrames = 60;
constexpr int kTransitionFade = 1;

}  // namespace

POINT CMenuBar::ItemPosition(int item) {
  // Item 3 lies at 61 + 3 * 70 = 271; the back item stands apart from the row at 639.
  return POINT{kItemX, item == kBack ? kBackY : kFirstItemY + kItemPitch * item};
}

POINT CMenuBar::ExplanationPosition(int item) {
  // Item 3's explanation is at 271 - 46 = 225. The back item has its own height, since the common
  // distance would give 593 instead of 552.
  return POINT{kExplanationX, item == kBack ? kBackExplanationY : ItemPosition(item).y - kExplanationAbove};
}

void CMenuBar::_LoadImages() {
  // Cleared before the owner test, so even a load without an owner ends the waiting for an earlier
  // request.
  m_Leaving = false;
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  m_BarImage.CreateFromFile(kBarFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  m_ButtonImage.CreateFromFile(kItemFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  m_ExplanationImage.CreateFromFile(kExplanationFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);

  for (int i = 0; i < kItems; ++i) {
    CButton& button = m_Buttons[i];
    screen::MakeButton(button, &m_ButtonImage, kItems, i);
  }
  // There is nothing to save unless a main game scene exists.
  if (app.m_GameMainSceneCount == 0) m_Buttons[kSave].SetDisable();
  // A scene replay runs below: nothing that would leave it for good.
  if (app.m_PlayViewSceneCount != 0)
    for (int item : {kSave, kCgView, kPlayView, kSoundView}) m_Buttons[item].SetDisable();

  const SIZE sheet = m_ExplanationImage.GetSize();
  const int column = sheet.cx / kItems;
  const float s = screen::DesignScale(&app);
  for (int i = 0; i < kItems; ++i) {
    VeskGameSDK4th::GameBase::CRotateFade2MotionTexture& explanation = m_Explanations[i];
    explanation.SetTexture(&m_ExplanationImage);
    explanation.SetSourceRect(column * i, 0, column * (i + 1), sheet.cy);
    explanation.SetAlpha(255);
    explanation.SetMotionTime(15);
  }
  for (int i = 0; i < kItems; ++i) {
    const POINT at = ItemPosition(i);
    // The explanation's height is derived from this already truncated y, so it follows the
    // button's real pixel position.
    const int y = screen::Scaled(at.y, s);
    m_Buttons[i].SetPosition(screen::Scaled(at.x, s), y);
    const int explanationY = i == kBack ? screen::Scaled(kBackExplanationY, s)
                                        : static_cast<int>(static_cast<float>(y) - kExplanationAbove * s);
    m_Explanations[i].SetPosition(screen::Scaled(kExplanationX, s), explanationY);
  }
  // The manager keeps pointers to this object's buttons and explanations; clearing it first
  // prevents a reload from listing them twice.
  m_ButtonManager.Clear();
  for (int i = 0; i < kItems; ++i) m_ButtonManager.Add(&m_Buttons[i], &m_Explanations[i]);
  m_ButtonManager.SetOwner(&app);
  m_ButtonManager.m_Mode = CButtonManager::kModeActive;
  // An item reacts anywhere right of its left edge.
  const int right = screen::Scaled(screen::kDesignWidth, s);
  for (CButton& button : m_Buttons) {
    const POINT at = button.GetPosition();
    const SIZE cell = button.GetSize();
    button.SetHitRect(at.x, at.y, right, at.y + static_cast<int>(static_cast<float>(cell.cy) * s));
  }
  m_Selected = -1;
  m_Locked = false;
}

void CMenuBar::ReleaseImages() {
  // The manager is stopped and emptied before its entries are released, and the buttons and
  // explanations let go of the sheets before the sheets are released.
  m_ButtonManager.m_Mode = CButtonManager::kModeInactive;
  m_ButtonManager.Clear();
  for (CButton& button : m_Buttons) button.Release();
  for (auto& explanation : m_Explanations) explanation.ReleaseTexture();
  m_BarImage.Release();
  m_ButtonImage.Release();
  m_ExplanationImage.Release();
}

void CMenuBar::OpenForScreen(CApp* app, std::unique_ptr<CConfirmationWindow>& question, int item) {
  question = std::make_unique<CConfirmationWindow>(app);
  // The owner must be set before OnAdd, which loads nothing without one. The check comes last
  // because the loading sets the buttons up anew.
  SetOwner(app);
  OnAdd();
  SetConfirmationWindow(question.get());
  GetButton(item).SetCheck();
}

void CMenuBar::CloseQuestion(std::unique_ptr<CConfirmationWindow>& question) {
  // The bar's pointer is cleared before the window is destroyed, so Update cannot follow it
  // afterwards.
  SetConfirmationWindow(nullptr);
  question.reset();
}

void CMenuBar::Select(int item) {
  for (CButton& button : m_Buttons) button.ResetCheck();
  if (m_owner && m_owner->m_GameMainSceneCount == 0) m_Buttons[kSave].SetDisable();
  // An item outside the range, such as -1, leaves every button unchecked.
  if (item >= 0 && item < kItems) m_Buttons[item].SetCheck();
}

void CMenuBar::_UncheckQuestions() {
  m_Buttons[kTitle].ResetCheck();
  m_Buttons[kExit].ResetCheck();
}

void CMenuBar::Update() {
  if (m_owner == nullptr || m_owner->IsSceneChanging()) return;
  CApp& app = *m_owner;
  // A question that is opening or closing also counts as busy, so the items take clicks only when
  // it is fully closed.
  const bool questionIdle =
      m_pConfirmationWindow == nullptr || m_pConfirmationWindow->GetState() == CConfirmationWindow::kClosed;
  // Once a request is queued the bar only waits for the change to begin.
  if (questionIdle && !m_Locked && !m_Leaving) {
    POINT pointer{};
    app.m_Mouse.GetPos(&pointer);
    m_ButtonManager.SetInput(app.m_Mouse.IsTriggerL(), pointer.x, pointer.y);
  } else {
    // The manager still gets its update, with the pointer moved out of reach, so the buttons keep
    // running without reacting.
    m_ButtonManager.SetInput(false, kPointerFarAway, kPointerFarAway);
  }
  m_ButtonManager.Update();
  if (m_Leaving) return;

  // With confirmations turned off the window reports kOpen and kYes right after Open, so the next
  // update passes straight through here and requests the jump.
  if (m_pConfirmationWindow && m_pConfirmationWindow->GetState() == CConfirmationWindow::kOpen) {
    _UpdateQuestion();
    return;
  }
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  for (int i = 0; i < kItems; ++i) {
    const CButton& button = m_Buttons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    // An item is chosen by a click that checks it, or by the decide key while the pointer rests on
    // it. Returning after the first hit allows one choice per update.
    if (button.IsCheckOnNow() || (button.IsMouseOver() && decide)) {
      app.PlaySystemSound1();
      _Choose(i);
      return;
    }
  }
}

void CMenuBar::_UpdateQuestion() {
  CApp& app = *m_owner;
  CConfirmationWindow& window = *m_pConfirmationWindow;
  // Cancel is tested before the answer, so it wins when both arrive in the same update.
  if (app.m_VirtualKey.IsTrigger(kKeyCancel)) {
    app.PlaySystemSound2();
    window.Close();
    _UncheckQuestions();
    return;
  }
  if (window.GetAnswer() == CConfirmationWindow::kYes) {
    // Any question other than kQuitGame leads to the title. The window is not closed on yes, so it
    // stays over the screen until the scene changes.
    const bool exit = window.GetQuestion() == CConfirmationWindow::kQuitGame;
    app.RequestJumpScene(exit ? SceneKind::kJumpToExit : SceneKind::kJumpToTitle, kTransitionFade, kQuestionFrames);
    m_Leaving = true;
  } else if (window.GetAnswer() == CConfirmationWindow::kNo) {
    window.Close();
    // Without this, title or exit would stay checked after the refusal and could not be freshly
    // chosen.
    _UncheckQuestions();
  }
}

void CMenuBar::_Choose(int item) {
  CApp& app = *m_owner;
  // Indexed by the item number, so the order must match items kSave to kConfig; the three later
  // items are handled by their own cases and never reach the table.
  static constexpr int kJumps[] = {SceneKind::kSave,     SceneKind::kLoad,      SceneKind::kCgView,
                                   SceneKind::kPlayView, SceneKind::kSoundView, SceneKind::kConfig};
  switch (item) {
    case kTitle:
    case kExit:
      // Without a confirmation window nothing is asked and nobody leaves; only m_Selected changes.
      if (m_pConfirmationWindow)
        m_pConfirmationWindow->Open(item == kTitle ? CConfirmationWindow::kBackToTitle
                                                   : CConfirmationWindow::kQuitGame);
      m_Selected = item;
      return;
    case kBack:
      app.RequestReturnScene();
      // Turns a pending title return mark into its returned form, so the title can tell that the
      // player has come back.
      screen::ConvertTitleReturn(&app);
      m_Leaving = true;
      m_Selected = kBack;
      return;
    default:
      app.RequestJumpScene(kJumps[item], kTransitionFade, kJumpFrames);
      m_Leaving = true;
      m_Selected = item;
      // Moves the check from the current screen's item to the chosen one while the change is
      // pending.
      Select(item);
      return;
  }
}

void CMenuBar::Draw(const D3DMATRIX& matrix) {
  if (m_owner == nullptr) return;
  if (VeskGameSDK4th::Base::Graphics::CD3DDevice* device = m_owner->m_DrawFrame.GetDevice())
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const float s = screen::DesignScale(m_owner);
  // The bar takes its own scale from the window, while the items are drawn with the caller's
  // matrix because their positions are already in screen pixels.
  m_BarImage.DrawTransform(screen::ScaleMatrix(s), static_cast<float>(kBarX), 0.0f, 0xFFFFFFFFu);
  m_ButtonManager.DrawMatrix(matrix, 0xFFFFFFFFu);
}

std::vector<std::string> CMenuBar::FixedFiles() { return {kBarFile, kItemFile, kExplanationFile}; }
