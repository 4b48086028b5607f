/*
 * Asks a yes/no question over the current screen and holds the answer until the owner reads it.
 * Open loads the pictures and starts the animation, Update moves the state from kOpening to kOpen
 * and from kClosing to kClosed, and SetInput lets the buttons react only while it is open.
 * CAnswerFrame supplies the sliding decoration, and the opening and closing states wait for it to
 * finish. Draw derives the whole picture from the state and the counters that Update advances.
 */
#include "screens/system/confirmation_window.h"

#include <algorithm>
#include <iterator>

#include "base/app_base.h"
#include "base/matrix.h"
#include "base/window.h"
#include "gamebase/design_size.h"
#include "graphics/d3d_device.h"
#include "graphics/texture_draw.h"
#include "screens/app.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

using VeskGameSDK4th::GameBase::kDesignHeight;
using VeskGameSDK4th::GameBase::kDesignWidth;
using VeskGameSDK4th::GameBase::kPointerFarAway;

namespace {

// The panels stand side by side in one picture, and Draw cuts out one of these equal columns.
constexpr int kPanelCount = 7;
// Panel column of each question.
constexpr int kPanelColumns[] = {4, 5, 2, 1, 3, 6, 0};
// Design positions indexed by answer, 0 for yes and 1 for no; Open scales them to screen pixels.
constexpr int kButtonPositions[2][2] = {{306, 312}, {650, 312}};
constexpr float kPanelX = 392.0f;
constexpr float kPanelY = 51.0f;
// The alpha 0xDC is 220, the value the fading dimmer reaches at full fade, so the darkness does
// not jump when kOpening becomes kOpen.
constexpr D3DCOLOR kOpenDimmer = 0xDC000000u;

// Clamping keeps an alpha outside 0 to 255 from wrapping when it is shifted into the top byte.
D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

D3DMATRIX Scaling(float s) {
  D3DMATRIX m;
  VeskGameSDK4th::Base::MatrixScaling(&m, s, s, 1.0f);
  return m;
}

}  // namespace

// --- CAnswerFrame ---

void CAnswerFrame::Open(const std::string& picture, VeskGameSDK4th::GameLibrary::CConfigData* config) {
  _Open(picture, config, kFirstSound, kSecondSound, false);
  for (int i = 0; i < 2; ++i) {
    // Both halves get the same course, but Update holds the second one back until the first is
    // under way.
    m_Offset[i].Set(117, 0, 10);
    m_Alpha[i].Set(0, 255, 10);
  }
  m_FirstSound.Play(false, 0.0);
}

void CAnswerFrame::Close() {
  _StartClosing();
  for (int i = 0; i < 2; ++i) {
    // Closing leaves the halves in place, with a constant offset of 0, and only fades them out.
    m_Offset[i].Set(0, 0, 0);
    m_Alpha[i].Set(255, 0, 10);
  }
}

void CAnswerFrame::Update() {
  if (!_BeginStep(m_Offset[0].IsEnd() && m_Offset[1].IsEnd() && m_Alpha[0].IsEnd() && m_Alpha[1].IsEnd())) return;
  for (int i = 0; i < 2; ++i) {
    if (!m_Active[i]) continue;
    m_Offset[i].Next();
    m_Alpha[i].Next();
  }
  // The second half follows once the first has travelled five steps.
  if (!m_Active[1] && m_Offset[0].GetPosition() > 4) {
    m_Active[1] = 1;
    // The sound is repeated for the second half's entrance and left out while closing.
    if (m_Closing == 0) m_FirstSound.Play(false, 0.0);
  }
}

void CAnswerFrame::Draw(float scale) {
  if (!m_Picture.IsCreated()) return;
  const D3DMATRIX s = Scaling(scale);
  const int d0 = m_Offset[0].GetValue(), d1 = m_Offset[1].GetValue();
  // Both cells are drawn at the answer's position, each holding its own side
  // of the decoration.
  for (const auto& p : kPositions) {
    // Cell 0 comes in from the upper left and cell 1 from the upper right. At an offset of 117 the
    // first answer's cells are at (234, 111) and (468, 111); at 0 both meet at (351, 228).
    m_Divide.DrawCellMatrix(s, (p[0] - d0) * scale, (p[1] - d0) * scale, White(m_Alpha[0].GetValue()), 0, 0);
    m_Divide.DrawCellMatrix(s, (p[0] + d1) * scale, (p[1] - d1) * scale, White(m_Alpha[1].GetValue()), 1, 0);
  }
}

// --- CConfirmationWindow ---

CConfirmationWindow::CConfirmationWindow(CApp* app) { SetOwner(app); }

CConfirmationWindow::~CConfirmationWindow() { Close(); }

// Without an owner there is no setting to read, so questions count as turned on.
bool CConfirmationWindow::_ConfirmationsOn() const {
  return m_owner == nullptr || m_owner->m_ConfigData.m_Config[kConfigConfirm] != 0;
}

// Prefers the real window's client size, then the configured screen size, and falls back to the
// design size when there is no owner.
SIZE CConfirmationWindow::_ClientSize() const {
  if (m_owner) {
    VeskGameSDK4th::Base::IAppBase* app = m_owner->GetApp();
    if (app && app->GetWindow()) return app->GetWindow()->GetClientSize();
    return SIZE{m_owner->m_ConfigData.m_ScreenWidth, m_owner->m_ConfigData.m_ScreenHeight};
  }
  return SIZE{kDesignWidth, kDesignHeight};
}

float CConfirmationWindow::_Scale() const {
  // Only the width decides the scale: a client 960 wide gives 0.75 against the 1280-wide design,
  // and heights use the same factor.
  return static_cast<float>(_ClientSize().cx) / static_cast<float>(kDesignWidth);
}

void CConfirmationWindow::Open(int question) {
  // A second call during opening or while open is ignored, but one during closing starts the
  // question afresh.
  if (m_State == kOpening || m_State == kOpen) return;
  m_State = kOpening;
  m_Answer = kNone;
  m_Question = question;
  m_Fade.Set(0, 255, -15);
  // With confirmations off no picture is loaded. The state and the answer are set at once, so an
  // owner polling for kOpen and kYes goes on as if the player had agreed, and Update plays no
  // choice sound because the answer is no longer kNone.
  if (!_ConfirmationsOn()) {
    m_Buttons[0].SetCheck();
    m_Buttons[1].SetDisable();
    m_State = kOpen;
    m_Answer = kYes;
    return;
  }
  m_Panel.CreateFromFile(kPanelFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  m_AnswerSheet.CreateFromFile(kAnswerFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  // Question 0 takes column 4 and question 2 column 2; a number outside the table falls back to
  // column 0.
  m_PanelColumn = question >= 0 && question < static_cast<int>(std::size(kPanelColumns)) ? kPanelColumns[question] : 0;
  m_Frame.Open(kFrameFile, m_owner ? &m_owner->m_ConfigData : nullptr);
  const float s = _Scale();
  for (int i = 0; i < 2; ++i) {
    VeskGameSDK4th::GameBase::CButton& b = m_Buttons[i];
    // The sheet has a column for each answer and five rows of looks, so button i uses column i
    // throughout.
    b.Create(&m_AnswerSheet, 2, 5, i, 0, i, 1, i, 2, i, 3, i, 4);
    b.SetAutoRelease(false);
    b.SetEnableChecked(false);
    // Truncated to whole pixels: at a scale of 0.75 the second button's (650, 312) becomes (487,
    // 234).
    b.SetPosition(static_cast<int>(kButtonPositions[i][0] * s), static_cast<int>(kButtonPositions[i][1] * s));
  }
  m_OpeningStep = 0;
  // Keeps the panel and buttons invisible until the frame has arrived.
  m_PanelAlpha = 0;
  m_FlashStart = 200;
}

void CConfirmationWindow::Close() {
  if (m_State == kClosed || m_State == kClosing) return;
  m_State = kClosing;
  m_Fade.Set(255, 0, 15);
  m_Frame.Close();
  if (!_ConfirmationsOn()) m_State = kClosed;
}

void CConfirmationWindow::SetInput(bool clicked, int x, int y) {
  if (m_State != kOpen) return;
  for (VeskGameSDK4th::GameBase::CButton& b : m_Buttons) {
    if (m_Answer == kNone) {
      b.Update(x, y, clicked);
    } else {
      // Once answered, the buttons are still updated, but with a pointer that cannot touch them,
      // so the choice stays as it is.
      b.Update(kPointerFarAway, kPointerFarAway, false);
    }
  }
}

void CConfirmationWindow::Update() {
  for (int i = 0; i < 2; ++i) {
    VeskGameSDK4th::GameBase::CButton& b = m_Buttons[i];
    b.UpdateAutoRelease();
    if (m_State != kOpen || m_owner == nullptr) continue;
    if (b.IsMouseEnter()) m_owner->PlaySystemSound3();
    if (b.IsCheckOnNow() && m_Answer == kNone) {
      m_owner->PlaySystemSound1();
      // The button's index is the answer itself, matching kYes and kNo, and the kNone test lets
      // only the first choice count.
      m_Answer = i;
    }
  }
  if (m_State == kOpening) {
    if (m_OpeningStep == 0) {
      // The flash starts and the panel appears at full alpha in the same update, so the white
      // covers the panel's sudden appearance.
      if (!m_Frame.IsRunning() && m_Frame.IsDone()) {
        m_Flash.Set(m_FlashStart, 0, 20);
        m_OpeningStep = 10;
        m_PanelAlpha = 255;
      }
      m_Frame.Update();
      m_Fade.Next();
    } else if (m_OpeningStep == 10) {
      // The end is tested before the step, so the last flash value stands for one update before
      // input is accepted.
      if (m_Flash.IsEnd()) m_State = kOpen;
      m_Flash.Next();
    }
  } else if (m_State == kClosing) {
    // Both the frame and the dimmer must have finished before the pictures go, because Draw uses
    // them throughout kClosing. m_Answer is kept and stays readable until the next Open.
    if (!m_Frame.IsRunning() && m_Frame.IsDone() && m_Fade.IsEnd()) {
      for (VeskGameSDK4th::GameBase::CButton& b : m_Buttons) b.Release();
      m_Panel.Release();
      m_AnswerSheet.Release();
      m_Frame.ReleasePicture();
      m_State = kClosed;
      m_PanelAlpha = 0;
      m_OpeningStep = -1;
      for (VeskGameSDK4th::GameBase::CButton& b : m_Buttons) b.ResetCheck();
    }
    m_Frame.Update();
    m_Fade.Next();
  }
  const float s = _Scale();
  for (VeskGameSDK4th::GameBase::CButton& b : m_Buttons) {
    const POINT p = b.GetPosition();
    const SIZE size = b.GetSize();
    // The position is already in screen pixels, so only the picture's size is multiplied by the
    // scale.
    b.SetHitRect(p.x, p.y, p.x + static_cast<int>(size.cx * s), p.y + static_cast<int>(size.cy * s));
  }
}

void CConfirmationWindow::Draw() {
  if (!_ConfirmationsOn() || m_owner == nullptr || m_State == kClosed) return;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = m_owner->m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const float s = _Scale();
  const D3DMATRIX scaling = Scaling(s);
  const SIZE client = _ClientSize();
  const float w = static_cast<float>(client.cx), h = static_cast<float>(client.cy);
  const int fade = m_Fade.GetValue();
  const SIZE panel = m_Panel.GetSize();
  // Multiplying before dividing keeps the edges exact: in a sheet 700 wide, column 4 runs from 400
  // to 500.
  const float left = static_cast<float>(m_PanelColumn * panel.cx / kPanelCount);
  const float right = static_cast<float>((m_PanelColumn + 1) * panel.cx / kPanelCount);
  auto drawPanelAndButtons = [&](int alpha) {
    m_Panel.DrawTransformAt(scaling, kPanelX, kPanelY, left, 0.0f, right, static_cast<float>(panel.cy), White(alpha));
    for (VeskGameSDK4th::GameBase::CButton& b : m_Buttons) b.DrawMatrix(White(alpha), scaling);
  };
  // Scales the fade to the dimmer's maximum: 255 gives 220 and 128 gives 110.
  const D3DCOLOR fadingDimmer = static_cast<D3DCOLOR>(fade * 220 / 255) << 24;
  switch (m_State) {
    case kOpening:
      VeskGameSDK4th::Base::Graphics::DrawFillRect(device, fadingDimmer, 0.0f, 0.0f, w, h);
      m_Frame.Draw(s);
      drawPanelAndButtons(m_PanelAlpha);
      // Drawn last so that the flash covers the frame, panel and buttons.
      if (m_OpeningStep == 10)
        VeskGameSDK4th::Base::Graphics::DrawFillRect(device, White(m_Flash.GetValue()), 0.0f, 0.0f, w, h);
      break;
    case kOpen:
      VeskGameSDK4th::Base::Graphics::DrawFillRect(device, kOpenDimmer, 0.0f, 0.0f, w, h);
      m_Frame.Draw(s);
      drawPanelAndButtons(255);
      break;
    case kClosing:
      VeskGameSDK4th::Base::Graphics::DrawFillRect(device, fadingDimmer, 0.0f, 0.0f, w, h);
      m_Frame.Draw(s);
      drawPanelAndButtons(fade);
      break;
    default:
      break;
  }
  // The linear filter is wanted only for the scaled pictures here, so point sampling is set again
  // for later drawing.
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

void CConfirmationWindow::Restore() {
  if (m_owner == nullptr) return;
  for (VeskGameSDK4th::GameBase::CButton& b : m_Buttons) b.Recreate();
}

std::vector<std::string> CConfirmationWindow::FixedFiles() {
  return {CAnswerFrame::kFirstSound, CAnswerFrame::kSecondSound, kPanelFile, kFrameFile, kAnswerFile};
}
