/*
 * Runs the message window: it loads the pictures, moves and fades the window and its button plate,
 * routes the pointer to the buttons and their help pictures, and animates the wait mark. Show,
 * Hide and their plate counterparts set up counters and a state; Update steps the counters into
 * offsets and alphas, which the draw methods turn into matrices and colours. UpdateInput first
 * opens or closes the plate by hover, then offers the pointer to the buttons in slot order. Hiding
 * the window hides the plate as well. Button and help textures come from one pool and go back to
 * it after their users let go.
 */
#include "talk/talk_msg_win_task.h"

#include <algorithm>
#include <cmath>

#include "base/debug_trace.h"
#include "base/matrix.h"
#include "gamebase/design_size.h"
#include "gamebase/motion_texture_families.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using GameBase::CMotionTextureBase;

D3DMATRIX Scaling(float s) {
  D3DMATRIX m;
  Base::MatrixScaling(&m, s, s, 1.0f);
  return m;
}

// Scaling first, then the move.
D3DMATRIX ScaledAt(float s, float x, float y) {
  // The order matters: with s 0.5 and x 100, a point at 40 lands on 40 * 0.5 + 100 = 120. Moving
  // first would scale the position too and give 70.
  D3DMATRIX scale, move, world;
  Base::MatrixScaling(&scale, s, s, 1.0f);
  Base::MatrixTranslation(&move, x, y, 0.0f);
  Base::MatrixMultiply(&world, &scale, &move);
  return world;
}

// The scale of a save thumbnail's capture by its size setting; 0 for none.
float CaptureScale(int size) {
  // The 0 of an unknown size is an exact literal, so callers can compare with 0.0f and skip
  // drawing.
  switch (size) {
    case 0:
      return 1.0f;
    case 1:
      return 0.8f;
    case 2:
      return 0.625f;
    default:
      return 0.0f;
  }
}

std::unique_ptr<CMotionTextureBase> MakeHelpMotion(int kind) {
  // Returns an object for any kind, so AddButton uses the result without a null check.
  switch (kind) {
    case 1:
      return std::make_unique<GameBase::CFadeMotionTexture>();
    case 2:
      return std::make_unique<GameBase::CZoomFade10MotionTexture>();
    case 3:
      return std::make_unique<GameBase::CZoomFade9MotionTexture>();
    case 4:
      return std::make_unique<GameBase::CZoomFade12MotionTexture>();
    case 5:
      return std::make_unique<GameBase::CZoomFade11MotionTexture>();
    case 6:
      return std::make_unique<GameBase::CRotateFade2MotionTexture>();
    default:  // unknown kinds stand still like kind 0
      return std::make_unique<GameBase::CNullMotionTexture>();
  }
}

bool LoadPicture(Base::Graphics::CTextureMulti& picture, const std::string& file) {
  // The old picture goes first, so an empty name or a failed load leaves the picture empty instead
  // of showing the previous one. An empty name is a way to clear it and is not reported.
  picture.Release();
  if (file.empty()) return false;
  if (picture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, true)) return true;
  // Both talk managers' windows load the same pictures: each is named once.
  if (FirstReportOf("message-window picture\n" + file))
    MakerTrace("vesk: cannot load the message-window picture %s", file.c_str());
  return false;
}

}  // namespace

// ---- CTalkMsgWinTask -----------------------------------------------------------

CTalkMsgWinTask::CTalkMsgWinTask(CTalkMessageManager* owner, CConfigData* config) : m_pConfig(config) {
  SetOwner(owner);
  // -1 means a slot has no link and uses its own help picture. The array has no initializer of its
  // own, so it must be filled before UpdateInput reads it.
  m_HelpLink.fill(-1);
  // Without a config or with a zero width the scale stays 1. A screen half as wide as the design
  // gives 0.5.
  if (_ScreenWidth() > 0) m_Scale = static_cast<float>(_ScreenWidth()) / static_cast<float>(GameBase::kDesignWidth);
}

CTalkMsgWinTask::~CTalkMsgWinTask() {
  for (int i = 0; i < kButtonCount; ++i) {
    const auto n = static_cast<std::size_t>(i);
    // The help picture and the button let go of their textures before the pool takes them back.
    // Members are destroyed in reverse order, the pool ahead of the buttons, so this can't be left
    // to the member destructors.
    m_Help[n].reset();
    m_Buttons[n].Release();
    if (m_ButtonTexture[n] != nullptr) m_Pool.ReleaseTexture(m_ButtonTexture[n]);
    if (m_HelpTexture[n] != nullptr) m_Pool.ReleaseTexture(m_HelpTexture[n]);
  }
}

int CTalkMsgWinTask::_Config(int index) const {
  // A missing config, a negative index or one past the end reads as 0, so callers need no check of
  // their own.
  if (m_pConfig == nullptr || index < 0 || index >= static_cast<int>(m_pConfig->m_Config.size())) return 0;
  return m_pConfig->m_Config[static_cast<std::size_t>(index)];
}

int CTalkMsgWinTask::_ScreenWidth() const { return m_pConfig ? m_pConfig->m_ScreenWidth : 0; }
int CTalkMsgWinTask::_ScreenHeight() const { return m_pConfig ? m_pConfig->m_ScreenHeight : 0; }

D3DCOLOR CTalkMsgWinTask::_Color(int alpha) {
  // White with the alpha in the top byte: 128 gives 0x80FFFFFF. The clamp keeps 300 at 255 and -5
  // at 0, so no bits spill over.
  return 0x00FFFFFFu | (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24);
}

void CTalkMsgWinTask::SetWindowFile(const std::string& file) {
  m_WindowFile = file;
  LoadPicture(m_Window, file);
}

// If the load fails, the plate counts as having no picture, and _PlateHover and _PlateRect fall
// back to an area reaching to the screen's edges.
void CTalkMsgWinTask::SetPlateFile(const std::string& file) { LoadPicture(m_Plate, file); }

void CTalkMsgWinTask::SetSquareFile(const std::string& file) {
  m_SquareFile = file;
  LoadPicture(m_Square, file);
}

void CTalkMsgWinTask::SetOverlay(const std::string& file, int x, int y) {
  m_OverlayFile = file;
  LoadPicture(m_Overlay, file);
  m_OverlayPos = {x, y};
}

void CTalkMsgWinTask::AddButton(int slot, const std::string& file, const std::string& helpFile, int helpMotion,
                                int x, int y, int columns, int rows, const ButtonCells& cells, int helpX,
                                int helpY, int helpColumns, int helpRows, int helpColumn, int helpRow) {
  if (slot < 0 || slot >= kButtonCount) {
    ::DebugTrace("CTalkMsgWinTask::AddButton() button slot %d out of range\n", slot);
    return;
  }
  // A slot can be filled again: the button is released before its old texture returns to the pool,
  // and an empty file name leaves it with a null texture.
  const auto n = static_cast<std::size_t>(slot);
  GameBase::CButton& button = m_Buttons[n];
  button.Release();
  if (m_ButtonTexture[n] != nullptr) m_Pool.ReleaseTexture(m_ButtonTexture[n]);
  m_ButtonTexture[n] = file.empty() ? nullptr : m_Pool.GetTexture(file, 1);
  const int* c = cells.cells;
  button.Create(m_ButtonTexture[n], columns, rows, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
  button.SetPosition(x, y);
  const SIZE cell = button.GetSize();
  // The hit area starts at the given position and takes the cell size times the screen scale. A
  // cell of 100 by 40 at scale 0.5 reacts over 50 by 20 pixels.
  button.SetHitRect(x, y, x + static_cast<int>(static_cast<float>(cell.cx) * m_Scale),
                    y + static_cast<int>(static_cast<float>(cell.cy) * m_Scale));

  // The old help picture goes with its texture, so it never draws a released one.
  m_Help[n].reset();
  if (m_HelpTexture[n] != nullptr) m_Pool.ReleaseTexture(m_HelpTexture[n]);
  m_HelpTexture[n] = nullptr;
  m_HelpFile[n].clear();
  m_HelpLink[n] = -1;
  // Looks for a help picture in another slot with the same file, the same position and this slot
  // as its user value; the last match wins. This slot's own help was reset above, so it can't link
  // to itself, and an empty file name matches nothing because help pictures exist only for named
  // files.
  for (int j = 0; j < kButtonCount; ++j) {
    const auto k = static_cast<std::size_t>(j);
    CMotionTextureBase* help = m_Help[k].get();
    if (help == nullptr || m_HelpFile[k] != helpFile) continue;
    const POINT at = help->GetPosition();
    if (at.x == helpX && at.y == helpY && help->GetUserValue() == slot) m_HelpLink[n] = j;
  }

  if (helpFile.empty()) return;
  m_HelpTexture[n] = m_Pool.GetTexture(helpFile, 0);
  m_HelpFile[n] = helpFile;
  // Without a texture the slot keeps a null help pointer, which the loops over m_Help skip.
  if (m_HelpTexture[n] == nullptr) return;
  m_Help[n] = MakeHelpMotion(helpMotion);
  m_Help[n]->SetDivideTexture(m_HelpTexture[n], helpColumns, helpRows, helpColumn, helpRow);
  m_Help[n]->SetPosition(helpX, helpY);
  m_Help[n]->SetAlpha(255);
  m_Help[n]->SetMotionTime(kMotionFrames);
  m_Help[n]->Reset();
}

// ---- Window motion ---------------------------------------------------------------

void CTalkMsgWinTask::Show() {
  // Starts from the hidden state, so the alpha is 0 and the plate is hidden even if the window was
  // already visible. Calling this on a shown window therefore plays the motion again.
  HideNow();
  const int height = m_Window.GetSize().cy;
  switch (m_WindowShowType) {
    case 1:
      m_WindowFadeAlpha.Set(m_WindowAlpha, 255, kMotionFrames);
      // The first counter value is taken over at once, so a draw before the next Update already
      // matches the motion.
      m_WindowAlpha = m_WindowFadeAlpha.GetValue();
      break;
    case 2:
      // The window starts one picture height below its place and moves up to offset 0 while its
      // alpha rises.
      m_WindowSlideY.Set(height, 0, -kMotionFrames);
      m_WindowSlideAlpha.Set(m_WindowAlpha, 255, kMotionFrames);
      m_WindowOffset.y = m_WindowSlideY.GetValue();
      m_WindowAlpha = m_WindowSlideAlpha.GetValue();
      break;
    default:
      ShowNow();
      return;
  }
  m_WindowState = kShowing;
}

void CTalkMsgWinTask::ShowNow() {
  m_WindowOffset = {0, 0};
  m_WindowAlpha = 255;
  m_WindowState = kShown;
}

void CTalkMsgWinTask::Hide() {
  const int height = m_Window.GetSize().cy;
  switch (m_WindowShowType) {
    case 1:
      // Starts from the current alpha, so hiding in the middle of a show carries on from there
      // without a jump to full opacity.
      m_WindowFadeAlpha.Set(m_WindowAlpha, 0, kMotionFrames);
      break;
    case 2:
      m_WindowSlideY.Set(m_WindowOffset.y, height, kMotionFrames);
      m_WindowSlideAlpha.Set(m_WindowAlpha, 0, kMotionFrames);
      break;
    default:
      HideNow();
      return;
  }
  m_WindowState = kHiding;
  // The plate runs its own closing motion alongside the window's. With type 0 this line isn't
  // reached, because HideNow already hides the plate.
  HideButtonPlate();
}

void CTalkMsgWinTask::HideNow() {
  m_WindowOffset = {0, 0};
  m_WindowAlpha = 0;
  m_WindowState = kHidden;
  HideButtonPlateNow();
}

void CTalkMsgWinTask::_StepWindow() {
  // Type 0 changes state at once and starts no motion, so a moving window normally has type 1 or
  // 2. The type should change only at rest: the branch below goes by the current type, not by the
  // one the motion began with.
  if (!IsMoving()) return;
  bool ended = true;
  if (m_WindowShowType == 1) {
    m_WindowFadeAlpha.Next();
    m_WindowAlpha = m_WindowFadeAlpha.GetValue();
    ended = m_WindowFadeAlpha.IsEnd();
  } else {
    m_WindowSlideY.Next();
    m_WindowSlideAlpha.Next();
    m_WindowOffset.y = m_WindowSlideY.GetValue();
    m_WindowAlpha = m_WindowSlideAlpha.GetValue();
    // Both counters must finish, or the final snap would cut off the longer motion.
    ended = m_WindowSlideY.IsEnd() && m_WindowSlideAlpha.IsEnd();
  }
  if (!ended) return;
  // ShowNow or HideNow sets the exact resting offset and alpha, whatever value the counters
  // stopped at.
  if (m_WindowState == kShowing)
    ShowNow();
  else
    HideNow();
}

// ---- Plate motion ----------------------------------------------------------------

int CTalkMsgWinTask::_PlateHeight() const { return m_PlateEnabled ? m_Plate.GetSize().cy : 30; }

void CTalkMsgWinTask::ShowButtonPlate() {
  // Resets the plate to its hidden resting place, which is where each motion below begins. For
  // type 3 that is the bottom position at full alpha.
  HideButtonPlateNow();
  switch (m_PlateShowType) {
    case 1:
      m_PlateFadeAlpha.Set(m_PlateAlpha, 255, kMotionFrames);
      m_PlateAlpha = m_PlateFadeAlpha.GetValue();
      break;
    case 2:
      m_PlateSlideY.Set(_PlateHeight(), 0, -kMotionFrames);
      m_PlateSlideAlpha.Set(m_PlateAlpha, 255, kMotionFrames);
      m_PlateOffset.y = m_PlateSlideY.GetValue();
      m_PlateAlpha = m_PlateSlideAlpha.GetValue();
      break;
    case 3:
      // Offsets are relative to the plate's shown position. With the bottom at y 700 and the plate
      // at y 600, the offset runs from 100 to 0.
      m_PlateBottomX.Set(m_PlateBottomPos.x - m_PlatePos.x, 0, -kMotionFrames);
      m_PlateBottomY.Set(m_PlateBottomPos.y - m_PlatePos.y, 0, -kMotionFrames);
      m_PlateBottomAlpha.Set(255, 255, kMotionFrames);
      m_PlateOffset = {m_PlateBottomX.GetValue(), m_PlateBottomY.GetValue()};
      break;
    default:
      ShowButtonPlateNow();
      return;
  }
  m_PlateState = kShowing;
}

void CTalkMsgWinTask::ShowButtonPlateNow() {
  m_PlateOffset = {0, 0};
  m_PlateAlpha = 255;
  m_PlateState = kShown;
}

void CTalkMsgWinTask::HideButtonPlate() {
  // As with the window, the motions begin at the current offset or alpha, so a half-open plate
  // closes from where it stands.
  switch (m_PlateShowType) {
    case 1:
      m_PlateFadeAlpha.Set(m_PlateAlpha, 0, kMotionFrames);
      break;
    case 2:
      m_PlateSlideY.Set(m_PlateOffset.y, _PlateHeight(), kMotionFrames);
      m_PlateSlideAlpha.Set(m_PlateAlpha, 0, kMotionFrames);
      break;
    case 3:
      m_PlateBottomX.Set(m_PlateOffset.x, m_PlateBottomPos.x - m_PlatePos.x, -kMotionFrames);
      m_PlateBottomY.Set(m_PlateOffset.y, m_PlateBottomPos.y - m_PlatePos.y, -kMotionFrames);
      // A type-3 plate moves without fading, so its alpha counter runs from 255 to 255.
      m_PlateBottomAlpha.Set(255, 255, kMotionFrames);
      break;
    default:
      HideButtonPlateNow();
      return;
  }
  m_PlateState = kHiding;
}

void CTalkMsgWinTask::HideButtonPlateNow() {
  m_PlateState = kHidden;
  if (m_PlateShowType == 3) {
    // A type-3 plate rests, visible, at its bottom position.
    m_PlateAlpha = 255;
    // The offset leads from the shown position to the bottom one, and ShowButtonPlate relies on
    // finding the plate here.
    m_PlateOffset = {m_PlateBottomPos.x - m_PlatePos.x, m_PlateBottomPos.y - m_PlatePos.y};
    return;
  }
  m_PlateOffset = {0, 0};
  m_PlateAlpha = 0;
}

void CTalkMsgWinTask::_StepPlate() {
  if (!IsButtonPlateMoving()) return;
  bool ended = true;
  switch (m_PlateShowType) {
    case 1:
      m_PlateFadeAlpha.Next();
      m_PlateAlpha = m_PlateFadeAlpha.GetValue();
      ended = m_PlateFadeAlpha.IsEnd();
      break;
    case 2:
      m_PlateSlideY.Next();
      m_PlateSlideAlpha.Next();
      m_PlateOffset.y = m_PlateSlideY.GetValue();
      m_PlateAlpha = m_PlateSlideAlpha.GetValue();
      ended = m_PlateSlideY.IsEnd() && m_PlateSlideAlpha.IsEnd();
      break;
    // Type 3 lands here. All three counters must end before the plate snaps to its resting state.
    default:
      m_PlateBottomX.Next();
      m_PlateBottomY.Next();
      m_PlateBottomAlpha.Next();
      m_PlateOffset = {m_PlateBottomX.GetValue(), m_PlateBottomY.GetValue()};
      m_PlateAlpha = m_PlateBottomAlpha.GetValue();
      ended = m_PlateBottomX.IsEnd() && m_PlateBottomY.IsEnd() && m_PlateBottomAlpha.IsEnd();
      break;
  }
  if (!ended) return;
  if (m_PlateState == kShowing)
    ShowButtonPlateNow();
  else
    HideButtonPlateNow();
}

// ---- Input -----------------------------------------------------------------------

void CTalkMsgWinTask::_PlateHover(int x, int y) {
  const bool picture = m_PlateEnabled && m_Plate.IsCreated();
  const int pictureRight = m_PlatePos.x + static_cast<int>(static_cast<float>(m_Plate.GetSize().cx) * m_Scale);
  Rect hover;
  // The hover area reaches down to the bottom of the screen. For type 3 it follows the plate's
  // current offset, and with a picture it starts 20 design pixels lower, which is 10 screen pixels
  // at scale 0.5. Without a picture it also runs to the right edge of the screen.
  if (m_PlateShowType == 3) {
    const int left = m_PlatePos.x + m_PlateOffset.x;
    const int top = m_PlatePos.y + m_PlateOffset.y;
    hover = picture ? Rect{left, top + static_cast<int>(20.0f * m_Scale), pictureRight, _ScreenHeight()}
                    : Rect{left, top, _ScreenWidth(), _ScreenHeight()};
  } else {
    hover = picture ? Rect{m_PlatePos.x, m_PlatePos.y, pictureRight, _ScreenHeight()}
                    : Rect{m_PlatePos.x, m_PlatePos.y, _ScreenWidth(), _ScreenHeight()};
  }
  // The plate reacts only while the window is fully shown. A moving plate isn't turned round
  // either: the pointer is judged again once it rests.
  if (m_WindowState == kHidden || IsMoving()) return;
  const bool inside = hover.Contains(x, y);
  if (m_PlateState == kHidden && inside)
    ShowButtonPlate();
  else if (m_PlateState != kHidden && !IsButtonPlateMoving() && !inside)
    HideButtonPlate();
}

CTalkMsgWinTask::Rect CTalkMsgWinTask::_PlateRect() const {
  // Without a usable picture, everything right of and below the plate's corner counts as plate.
  if (m_PlateEnabled && m_Plate.IsCreated()) {
    const SIZE size = m_Plate.GetSize();
    return {m_PlatePos.x, m_PlatePos.y, m_PlatePos.x + size.cx, m_PlatePos.y + size.cy};
  }
  return {m_PlatePos.x, m_PlatePos.y, _ScreenWidth(), _ScreenHeight()};
}

bool CTalkMsgWinTask::_IsPlateSlot(int slot) const {
  // Set 0 owns slots 0 to 19 and any other set owns 40 to 59. Slots 20 to 39 belong to the window
  // itself and give false in both cases.
  return m_PlateSet == 0 ? slot < kSectionSize : slot >= 2 * kSectionSize;
}

bool CTalkMsgWinTask::UpdateInput(int x, int y, bool click) {
  // Runs before the states are read, so a plate opened without motion can take input in the same
  // call, while one that starts to slide or fade can't.
  _PlateHover(x, y);
  const Rect plate = _PlateRect();
  const bool plateResting = m_PlateState != kHidden && !IsButtonPlateMoving();
  const bool windowShown = m_WindowState == kShown;
  bool taken = false;
  bool over = false;
  for (int i = 0; i < kButtonCount; ++i) {
    GameBase::CButton& button = m_Buttons[static_cast<std::size_t>(i)];
    // Slots 0 to 19 and 40 to 59 are the two plate sets and need a resting plate. Slots 20 to 39
    // are the inner buttons, which give way where the resting plate covers them. Once a button has
    // taken the pointer, later slots get none, so the lowest slot wins an overlap.
    bool reacts = false;
    if (i < kSectionSize)
      reacts = windowShown && plateResting && !taken && m_PlateSet == 0;
    else if (i < 2 * kSectionSize)
      reacts = windowShown && !taken && !(plateResting && plate.Contains(x, y));
    else
      reacts = windowShown && plateResting && !taken && m_PlateSet == 1;
    if (!reacts) {
      // A pointer far outside any button clears the hover of one that may not react; skipping the
      // call would leave its old state standing.
      button.Update(GameBase::kPointerFarAway, GameBase::kPointerFarAway, false);
      continue;
    }
    button.Update(x, y, click);
    // A disabled button doesn't take the pointer, nor does a checked one that neither releases
    // itself nor accepts input while checked, so a button beneath can still get it.
    if (button.IsHit(x, y) && !button.IsDisable() &&
        !(button.IsCheck() && !button.IsAutoRelease() && !button.IsEnableChecked()))
      taken = true;
    if (button.IsMouseOver()) over = true;
    // The help pictures are started on entry alone, not on each call while the pointer stays on
    // the button.
    if (!button.IsMouseEnter()) continue;

    // Entering a button plays its help forward and sends the others back.
    std::array<int, kButtonCount> mark{};
    for (int j = 0; j < kButtonCount; ++j) {
      const int link = m_HelpLink[static_cast<std::size_t>(j)];
      // A linked slot marks the help picture it points to, an unlinked one its own. Mark 1 stands
      // for the entered button and isn't overwritten by a 2 from another slot.
      const int k = link == -1 ? j : link;
      if (k >= 0 && k < kButtonCount && m_Help[static_cast<std::size_t>(k)]) {
        int& m = mark[static_cast<std::size_t>(k)];
        if (j == i)
          m = 1;
        else if (m != 1)
          m = 2;
      }
      CMotionTextureBase* help = m_Help[static_cast<std::size_t>(j)].get();
      if (help == nullptr) continue;
      const int m = mark[static_cast<std::size_t>(j)];
      if ((m == 1 && help->GetState() == CMotionTextureBase::kStart) || help->IsPlayReverse()) help->Play();
      // A picture still at its start has nothing to play back, and one already running backwards
      // is left alone.
      if (m == 2 && help->GetState() != CMotionTextureBase::kStart && !help->IsPlayReverse()) help->PlayReverse();
    }
  }
  // With no button taking the pointer, all help pictures are sent back.
  if (!taken) {
    for (auto& help : m_Help)
      if (help) help->PlayReverse();
  }

  // The result tells whether the pointer is on the window's controls, with or without a click.
  // Valid buttons count below even when they didn't react, for example disabled ones.
  if (over) return true;
  if (m_PlateState == kShown && plate.Contains(x, y)) return true;
  const bool windowStill = m_WindowState != kHidden && !IsMoving();
  if (windowStill && plateResting) {
    for (int i = 0; i < kButtonCount; ++i) {
      const GameBase::CButton& button = m_Buttons[static_cast<std::size_t>(i)];
      if ((i < kSectionSize || i >= 2 * kSectionSize) && _IsPlateSlot(i) && button.IsValid() && button.IsHit(x, y))
        return true;
    }
  }
  if (windowStill) {
    for (int i = kSectionSize; i < 2 * kSectionSize; ++i) {
      const GameBase::CButton& button = m_Buttons[static_cast<std::size_t>(i)];
      if (button.IsValid() && button.IsHit(x, y)) return true;
    }
  }
  return false;
}

void CTalkMsgWinTask::ForgetButtonInput() {
  for (auto& button : m_Buttons) button.Update(GameBase::kPointerFarAway, GameBase::kPointerFarAway, false);
}

// ---- Frame -----------------------------------------------------------------------

void CTalkMsgWinTask::Update() {
  for (auto& help : m_Help)
    if (help) help->Update();
  // The window steps before the plate: when its hide ends, HideNow also puts the plate to rest,
  // and _StepPlate then has nothing to do.
  _StepWindow();
  _StepPlate();
  for (auto& button : m_Buttons) button.UpdateAutoRelease();
}

void CTalkMsgWinTask::_DrawPicture(Base::Graphics::CTextureMulti& picture, float scale, int x, int y,
                                   D3DCOLOR color) {
  // Pictures that were not loaded are skipped, so optional ones need no check by the caller.
  if (!picture.IsCreated()) return;
  picture.DrawTransform(ScaledAt(scale, static_cast<float>(x), static_cast<float>(y)), 0.0f, 0.0f, color);
}

// The window setting is a percentage on top of the motion's alpha: 50 at full alpha gives 50 * 255
// / 100 = 127. The inner buttons take the motion's alpha alone and stay solid on a faint window.
void CTalkMsgWinTask::Draw() {
  if (m_WindowState == kHidden) return;
  GameBase::SetTextureFilterLinear();
  // A window setting above 100 would spill out of the colour's alpha byte.
  const D3DCOLOR color = _Color(static_cast<int>(std::int64_t{_Config(kConfigWindowAlpha)} * m_WindowAlpha / 100));
  const int ox = m_WindowOffset.x, oy = m_WindowOffset.y;
  _DrawPicture(m_Window, m_Scale, m_WindowPos.x + ox, m_WindowPos.y + oy, color);
  _DrawPicture(m_Overlay, m_Scale, m_WindowPos.x + ox, m_OverlayPos.y + oy, color);
  const D3DMATRIX matrix = ScaledAt(m_Scale, static_cast<float>(ox), static_cast<float>(oy));
  for (int i = kSectionSize; i < 2 * kSectionSize; ++i)
    m_Buttons[static_cast<std::size_t>(i)].DrawMatrix(_Color(m_WindowAlpha), matrix);
}

void CTalkMsgWinTask::DrawButtonPlate() {
  // Both alphas multiply, so the plate fades with the window: 255 on a window at 128 gives 128,
  // and a hidden window gives 0.
  const D3DCOLOR color = _Color(m_PlateAlpha * m_WindowAlpha / 255);
  const int ox = m_PlateOffset.x + m_WindowOffset.x, oy = m_PlateOffset.y + m_WindowOffset.y;
  // A type-3 plate is drawn while hidden too, since it rests in view at its bottom position.
  if (m_PlateState != kHidden || m_PlateShowType == 3) {
    if (m_PlateEnabled) _DrawPicture(m_Plate, m_Scale, m_PlatePos.x + ox, m_PlatePos.y + oy, color);
    const D3DMATRIX matrix = ScaledAt(m_Scale, static_cast<float>(ox), static_cast<float>(oy));
    for (int i = 0; i < kButtonCount; ++i) {
      GameBase::CButton& button = m_Buttons[static_cast<std::size_t>(i)];
      if ((i < kSectionSize || i >= 2 * kSectionSize) && _IsPlateSlot(i) && button.IsValid())
        button.DrawMatrix(color, matrix);
    }
  }
  // Help pictures depend on this setting and not on the plate's state, because inner buttons have
  // them as well.
  if (_Config(kConfigShowHelp) == 0) return;
  const D3DMATRIX scale = Scaling(m_Scale);
  for (auto& help : m_Help)
    if (help) help->DrawMatrix(scale);
}

void CTalkMsgWinTask::DrawSquare() { _DrawPicture(m_Square, m_Scale, m_SquarePos.x, m_SquarePos.y, _Color(255)); }

void CTalkMsgWinTask::DrawCapture() {
  if (m_WindowState == kHidden) return;
  // The size setting picks the scale here in place of the screen scale, and an unknown size draws
  // nothing. The plate and the help pictures are left out of the capture.
  const float scale = CaptureScale(_Config(kConfigSizeClass));
  if (scale == 0.0f) return;
  const D3DCOLOR color = _Color(static_cast<int>(std::int64_t{_Config(kConfigWindowAlpha)} * m_WindowAlpha / 100));
  _DrawPicture(m_Window, scale, m_WindowPos.x, m_WindowPos.y, color);
  _DrawPicture(m_Overlay, scale, m_OverlayPos.x, m_OverlayPos.y, color);
  const D3DMATRIX matrix =
      ScaledAt(scale, static_cast<float>(m_WindowOffset.x), static_cast<float>(m_WindowOffset.y));
  for (int i = kSectionSize; i < 2 * kSectionSize; ++i)
    m_Buttons[static_cast<std::size_t>(i)].DrawMatrix(_Color(m_WindowAlpha), matrix);
}

void CTalkMsgWinTask::Restore() {
  for (auto& button : m_Buttons) button.Recreate();
  for (auto& help : m_Help)
    if (help) help->Restore();
}

void CTalkMsgWinTask::Suspend() {
  m_Window.SaveAndRelease();
  m_Overlay.SaveAndRelease();
  m_Plate.SaveAndRelease();
  // Button and help textures belong to the pool and are unloaded through it, not one by one.
  // Resume goes through the pictures, the pool and the help pictures in the same order.
  m_Pool.UnloadAllTexture();
  for (auto& help : m_Help)
    if (help) help->Suspend();
}

void CTalkMsgWinTask::Resume() {
  m_Window.RecreateSaved();
  m_Overlay.RecreateSaved();
  m_Plate.RecreateSaved();
  m_Pool.ReloadAllTexture();
  for (auto& help : m_Help)
    if (help) help->Resume();
}

// ---- CTalkMsgWaitMarkTask --------------------------------------------------------

bool CTalkMsgWaitMarkTask::Create(const std::string& file, int pattern, float speed) {
  // Detaches the old strip first; after a failed load the mark has no texture, and Draw returns
  // early.
  ReleasePicture();
  if (!LoadPicture(m_Picture, file)) return false;
  // At least one cell, so the strip is never divided into nothing.
  m_FrameCount = std::max(pattern, 1);
  m_Divide.Set(&m_Picture, m_FrameCount, 1);
  // An infinite or NaN speed would spoil m_Cell for good, as no wrap in Update could bring it back
  // into range.
  m_Speed = std::isfinite(speed) ? speed : 0.0f;
  return true;
}

void CTalkMsgWaitMarkTask::ReleasePicture() {
  // The divider refers to m_Picture, so it is detached before the picture goes. HasPicture and
  // Draw go by this pointer.
  m_Divide.Set(nullptr, 0, 0);
  m_Picture.Release();
}

void CTalkMsgWaitMarkTask::Disable() { ReleasePicture(); }

void CTalkMsgWaitMarkTask::Update() {
  if (!m_On || m_FrameCount < 1) return;
  const float count = static_cast<float>(m_FrameCount);
  // The position is fractional: at speed 0.25 each cell stays for four updates. In a strip of 8,
  // 7.9 + 0.25 = 8.15 wraps to 0.15, and a negative speed wraps the other way.
  m_Cell += m_Speed;
  if (m_Cell >= count) m_Cell -= count;
  if (m_Cell < 0.0f) m_Cell += count;
  // A speed beyond one strip per frame still lands inside the strip.
  if (m_Cell < 0.0f || m_Cell >= count) {
    // At speed 20 in a strip of 8, 0 becomes 20, then 12 after one wrap, and the remainder gives
    // 4. The last check is for a tiny negative value, where adding the count can round up to the
    // count itself.
    m_Cell = std::fmod(m_Cell, count);
    if (m_Cell < 0.0f) m_Cell += count;
    if (m_Cell >= count) m_Cell = 0.0f;
  }
}

void CTalkMsgWaitMarkTask::Draw() {
  GameBase::SetTextureFilterLinear();
  if (!m_On || m_Divide.GetTexture() == nullptr) return;
  // A missing or short config counts as size 0, which draws at full scale.
  const int size = (m_pConfig && m_pConfig->m_Config.size() > kConfigSizeClass)
                       ? m_pConfig->m_Config[kConfigSizeClass]
                       : 0;
  const float scale = CaptureScale(size);
  if (scale == 0.0f) return;
  // The clamp covers a strip replaced by a shorter one before the next Update. Its upper limit is
  // at least 0, because a texture is attached only after Create has set a count of 1 or more.
  const int cell = std::clamp(static_cast<int>(m_Cell), 0, m_FrameCount - 1);
  m_Divide.DrawCellMatrix(Scaling(scale), static_cast<float>(m_Pos.x), static_cast<float>(m_Pos.y), 0xFFFFFFFFu,
                          cell, 0);
}

void CTalkMsgWaitMarkTask::Suspend() { m_Picture.SaveAndRelease(); }

void CTalkMsgWaitMarkTask::Resume() { m_Picture.RecreateSaved(); }

}  // namespace VeskGameSDK4th::GameLibrary
