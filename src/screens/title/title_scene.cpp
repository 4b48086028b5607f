/*
 * Runs the title: a logo that waits for a key, then a main menu with two sub-menus whose buttons
 * turn over one after another. _Setup builds everything for the current window size and runs again
 * after a size change. In a frame, Update feeds input to the confirmation window and the three
 * lists, advances the flip and then, once no flip or scene change is under way, lets _UpdateState
 * act on the clicks. m_State says where the player is, while m_FlipState (-1 when idle) overrides
 * it: during a flip the lists are inactive and Draw turns the buttons itself.
 */
#include "screens/title/title_scene.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

#include "base/debug_trace.h"
#include "base/initializer_script.h"
#include "base/matrix.h"
#include "base/system_util.h"
#include "graphics/d3d_device.h"
#include "graphics/texture_draw.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/system/change_window_manager.h"
#include "screens/system/screen_common.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameBase::CButton;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace {

constexpr int kFlipAngle = 9000;  // hundredths of a degree
constexpr int kFlipSteps = 10;
constexpr const char* kMusic = "bgm\\bgm09.ogg";
constexpr float kPi = screen::CEmblemSpin::kPi;

D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

float Radians(float degrees) { return degrees * kPi / 180.0f; }

}  // namespace

std::string MakeWebAddress(const std::string& value) { return "http://" + value; }

// Splits the value into host, port and rest without a lookup, and leaves the first reason for a
// refusal in why, which may be null and is not touched on success.
bool IsWebAddressValue(const std::string& value, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (value.empty()) return fail("no address is set");
  const std::size_t hostEnd = value.find_first_of("/?#");
  const std::string host = value.substr(0, hostEnd);
  const std::size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  if (name.empty()) return fail("the address has no host");
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
      return fail("the host holds a character a host cannot have (a scheme such as https:// is not given)");
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return fail("the port is not a number");
  }
  for (char c : value)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return fail("the address holds a blank or control byte");
  return true;
}

// The manager was given a pointer to this scene, so it must be taken out before the scene is gone;
// the flag skips that for a scene that was not added.
CTitleScene::~CTitleScene() {
  m_pConfirmationWindow.reset();
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

// Registration belongs here and not in _Setup, which AfterChangeWindow calls again for a scene
// that is already registered.
void CTitleScene::OnAdd() {
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  _Setup();
}

int CTitleScene::_MenuCount(int menu) {
  switch (menu) {
    case kMain: return kMainButtons;
    case kStart: return 2;
    case kExtra: return 3;
    default: return 0;
  }
}

// Also the restart after a size change: positions and hit rectangles are computed from the scale
// at this moment, and m_State goes back to kPause, so the logo comes in again. The music is loaded
// and started again as well.
void CTitleScene::_Setup() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  m_pConfirmationWindow = std::make_unique<CConfirmationWindow>(&app);

  app.m_BgmSound.Load(kMusic);
  app.m_VolumeScale = VeskGameSDK4th::Base::kVolumeScaleMenuMusic;
  app.m_BgmSound.SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(app.m_ConfigData.m_Config[kConfigMusicVolume], app.m_VolumeScale));
  app.m_BgmSound.Play(true, 0.0);
  app.m_ConfigData.SetSoundViewPlayed(kMusic);

  auto load = [](CTextureMulti& texture, const char* file) {
    texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  };
  load(m_Background, "obj\\d000_000.bmp");
  load(m_FrameOverlay, "obj\\a002_001.bmp");
  load(m_LowerBand, screen::kBandFile);
  load(m_TopOverlay, "obj\\d000_001.bmp");
  load(m_FrontOverlay, "obj\\d000_002.bmp");
  load(m_Logo, "obj\\d000_003.bmp");
  load(m_MainSheet, "obj\\d000_004.bmp");
  load(m_SubSheet, "obj\\d000_005.bmp");
  load(m_ExplanationSheets[0], "obj\\d000_006.bmp");
  load(m_ExplanationSheets[1], "obj\\d000_007.bmp");
  load(m_Discs[0], "obj\\d001_000.bmp");
  load(m_Discs[1], "obj\\d001_001.bmp");
  load(m_Discs[2], "obj\\d001_002.bmp");
  m_MainCells.Set(&m_MainSheet, kMainButtons, 5);
  m_SubCells.Set(&m_SubSheet, kSubButtons, 5);
  const SIZE mainExplanations = m_ExplanationSheets[0].GetSize();
  const SIZE subExplanations = m_ExplanationSheets[1].GetSize();
  // The explanation sheets hold one column per button and a single row, so a cell is the sheet's
  // width over the button count and its full height.
  const int mainColumn = mainExplanations.cx / kMainButtons;
  const int subColumn = subExplanations.cx / kSubButtons;

  m_MainList.SetOwner(&app);
  m_StartList.SetOwner(&app);
  m_ExtraList.SetOwner(&app);

  const float s = screen::DesignScale(&app);
  auto makeButton = [&](CButton& button, CTextureMulti& sheet, int columns, int i, int x, int y) {
    // Column i of the sheet, with rows 0 to 4 as the five looks. With the settings below a clicked
    // button stays checked and takes no further click until something resets it.
    button.Create(&sheet, columns, 5, i, 0, i, 1, i, 2, i, 3, i, 4);
    button.SetAutoRelease(false);
    button.SetEnableUnchecked(true);
    button.SetEnableChecked(false);
    button.SetPosition(screen::Scaled(x, s), screen::Scaled(y, s));
  };
  auto makeExplanation = [&](VeskGameSDK4th::GameBase::CMotionTextureBase& explanation, CTextureMulti& sheet,
                             int column, int width, int height, int x, int y) {
    explanation.SetTexture(&sheet);
    explanation.SetSourceRect(column * width, 0, (column + 1) * width, height);
    explanation.SetAlpha(255);
    explanation.SetMotionTime(15);
    explanation.SetPosition(screen::Scaled(x, s), screen::Scaled(y, s));
  };
  for (int i = 0; i < kMainButtons; ++i) {
    makeButton(m_MainButtons[i], m_MainSheet, kMainButtons, i, kMainButtonX, kMenuTop + kRowPitch * i);
    makeExplanation(m_MainExplanations[i], m_ExplanationSheets[0], i, mainColumn, mainExplanations.cy, 356,
                    220 + kRowPitch * i);
    m_MainList.Add(&m_MainButtons[i], &m_MainExplanations[i]);
  }
  // The extra menu and the web page uncheck themselves.
  m_MainButtons[2].SetAutoRelease(true);
  m_MainButtons[4].SetAutoRelease(true);
  for (int i = 0; i < kSubButtons; ++i) {
    // The sub sheet and its array hold the start menu's two buttons first and then the extra
    // menu's, so index 3 is the extra menu's second row, at kExtraTop + kRowPitch.
    const int buttonY = i < 2 ? kMenuTop + kRowPitch * i : kExtraTop + kRowPitch * (i - 2);
    const int explanationY = i < 2 ? 220 + kRowPitch * i : 312 + kRowPitch * (i - 2);
    makeButton(m_SubButtons[i], m_SubSheet, kSubButtons, i, kSubButtonX, buttonY);
    makeExplanation(m_SubExplanations[i], m_ExplanationSheets[1], i, subColumn, subExplanations.cy, 356,
                    explanationY);
    (i < 2 ? m_StartList : m_ExtraList).Add(&m_SubButtons[i], &m_SubExplanations[i]);
  }
  // After the positions are set, as the hit rectangle is built from the button's position.
  for (CButton& b : m_MainButtons) screen::SetScaledHitRect(b, s);
  for (CButton& b : m_SubButtons) screen::SetScaledHitRect(b, s);

  _SetListsMode(kNoMenu);
  app.m_ConfigData.m_Config[kConfigLeaving] = 0;
  for (float& angle : m_DiscAngles) angle = 0.0f;
  m_State = kPause;
  m_FlipState = -1;
  m_FlipSource = kMain;
  m_FlipTarget = kMain;
  m_SourceCount = kMainButtons;
  m_TargetCount = 0;
  m_FadeFlag = 1;
  m_Fade.Set(255, 0, 30);
  m_LogoHover = 0;
  m_PreviousHover = 0;
  // Any value but 1 turns off the self-start, so the bounce waits for the pointer. The amplitude
  // shrinks from 1.5 to 1.5 - 0.5 * 9/9 = 1.0 on the last bounce, which no longer changes the
  // size.
  m_LogoBounce.m_AutoMode = 2;
  m_LogoBounce.m_FirstPhase = 1;
  m_LogoBounce.m_Phase = 1;
  m_LogoBounce.m_AmplitudeX = 1.5f;
  m_LogoBounce.m_AmplitudeY = 1.5f;
  m_LogoBounce.m_DecayX = 0.5f;
  m_LogoBounce.m_DecayY = 0.5f;
  m_LogoBounce.m_Period = 120;
  m_LogoBounce.m_Bounces = 9;
}

// Users go before what they use: the lists point at the buttons and the buttons at the sheets.
// While the window is null Update returns at once, so the scene does not step between the release
// and the next _Setup.
void CTitleScene::_ReleaseAll() {
  m_pConfirmationWindow.reset();
  m_MainList.Clear();
  m_StartList.Clear();
  m_ExtraList.Clear();
  for (CButton& b : m_MainButtons) b.Release();
  for (CButton& b : m_SubButtons) b.Release();
  for (CTextureMulti* t : {&m_Background, &m_FrameOverlay, &m_LowerBand, &m_TopOverlay, &m_FrontOverlay, &m_Logo,
                           &m_MainSheet, &m_SubSheet, &m_ExplanationSheets[0], &m_ExplanationSheets[1], &m_Discs[0],
                           &m_Discs[1], &m_Discs[2]})
    t->Release();
}

void CTitleScene::BeforeChangeWindow() { _ReleaseAll(); }

void CTitleScene::AfterChangeWindow() { _Setup(); }

void CTitleScene::Restore() {
  m_MainList.Restore();
  m_StartList.Restore();
  m_ExtraList.Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

void CTitleScene::Suspend() {
  m_MainList.Suspend();
  m_StartList.Suspend();
  m_ExtraList.Suspend();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Suspend();
}

void CTitleScene::Resume() {
  m_MainList.Resume();
  m_StartList.Resume();
  m_ExtraList.Resume();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Resume();
}

bool CTitleScene::_IsIdle() { return !m_owner->IsSceneChanging(); }

void CTitleScene::_SetListsMode(int active) {
  m_MainList.m_Mode = active == kMain ? CButtonManager::kModeActive : CButtonManager::kModeInactive;
  m_StartList.m_Mode = active == kStart ? CButtonManager::kModeActive : CButtonManager::kModeInactive;
  m_ExtraList.m_Mode = active == kExtra ? CButtonManager::kModeActive : CButtonManager::kModeInactive;
}

void CTitleScene::_UncheckList(int menu, bool skipDisabled) {
  CButtonManager& list = GetList(menu);
  for (int i = 0; i < list.GetCount(); ++i) {
    VeskGameSDK4th::GameBase::CButton* b = list.GetEntry(i).button;
    if (skipDisabled && b->IsDisable()) continue;
    b->ResetCheck();
  }
}

void CTitleScene::_ResetReturnedButtons() {
  // A reference into the configuration, so clearing it here stops the reset from repeating on
  // later frames.
  int& mark = m_owner->m_ConfigData.m_Config[kConfigTitleReturn];
  if (mark == screen::kTitleReturnedMainMenu) {
    // The load and configuration buttons: the two that set this mark, and which do not uncheck
    // themselves.
    m_MainList.ResetCheck(1);
    m_MainList.ResetCheck(3);
    mark = 0;
  } else if (mark == screen::kTitleReturnedExtraMenu) {
    for (int i = 0; i < m_ExtraList.GetCount(); ++i) m_ExtraList.ResetCheck(i);
    mark = 0;
  }
}

// Starts a change of menus and takes the lists out of use until it ends. With a source, its
// buttons turn away first (state 0) and the target follows; without one the target turns in at
// once (state 20).
void CTitleScene::_StartMenuFlip(int source, int target) {
  m_FlipSource = source;
  m_FlipTarget = target;
  std::fill(std::begin(m_Started), std::end(m_Started), 0);
  _SetListsMode(kNoMenu);
  if (source == kNoMenu) {
    m_SourceCount = 0;
    m_TargetCount = _MenuCount(target);
    // From nothing the buttons turn in from +90 degrees; after another menu they come from -90
    // (state 10), which carries on the turn that took the old ones from 0 to 90.
    for (int i = 0; i < m_TargetCount; ++i) m_FlipCounters[i].Set(kFlipAngle, 0, kFlipSteps);
    m_Started[0] = 1;
    m_FlipState = 20;
    return;
  }
  m_SourceCount = _MenuCount(source);
  m_TargetCount = _MenuCount(target);
  for (int i = 0; i < m_SourceCount; ++i) m_FlipCounters[i].Set(0, kFlipAngle, kFlipSteps);
  m_Started[0] = 1;
  m_FlipState = 0;
}

// States 0 and 20 last for frames; 10, 30 and 40 are passed through within one call, since
// continue goes round the loop again. So no frame is drawn with the old menu gone and the new one
// not yet set up.
void CTitleScene::_UpdateMenuFlip() {
  // Each button starts when the one above it is half way.
  auto stepStarted = [this](int count) {
    for (int i = 0; i < count; ++i) {
      if (!m_Started[i]) continue;
      VeskGameSDK4th::Base::CQuadraticCounter& counter = m_FlipCounters[i];
      counter.Next();
      // The loop goes on to the button just started, which takes its first step in this same pass:
      // with 10 steps, it trails the one above by 4 frames, not 5.
      if (i < count - 1 && counter.GetPosition() >= counter.GetSteps() / 2) m_Started[i + 1] = 1;
    }
  };
  for (;;) {
    switch (m_FlipState) {
      case 0:
        // The last button starts last, so its end is the end of the whole row; a count of 0 has no
        // counter to ask.
        if (m_SourceCount == 0 || m_FlipCounters[m_SourceCount - 1].IsEnd()) {
          m_FlipState = m_FlipTarget == kNoMenu ? 40 : 10;
          continue;
        }
        stepStarted(m_SourceCount);
        return;
      case 10:
        for (int i = 0; i < m_TargetCount; ++i) m_FlipCounters[i].Set(-kFlipAngle, 0, kFlipSteps);
        std::fill(std::begin(m_Started), std::end(m_Started), 0);
        m_Started[0] = 1;
        m_FlipState = 20;
        continue;
      case 20:
        if (m_TargetCount == 0 || m_FlipCounters[m_TargetCount - 1].IsEnd()) {
          m_FlipState = 30;
          continue;
        }
        stepStarted(m_TargetCount);
        return;
      case 30:
        std::fill(std::begin(m_Started), std::end(m_Started), 0);
        // Unchecked before the list becomes active, so the button that led away from this menu can
        // be clicked again. The start menu also resets its disabled buttons.
        _UncheckList(m_FlipTarget, m_FlipTarget != kStart);
        _SetListsMode(m_FlipTarget);
        m_FlipState = -1;
        return;
      case 40:
        _SetListsMode(kNoMenu);
        m_FlipState = -1;
        return;
      default:
        return;
    }
  }
}

void CTitleScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  const bool idle = _IsIdle();
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  const bool cancel = app.m_VirtualKey.IsTrigger(kKeyCancel);
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);

  if (idle) {
    m_pConfirmationWindow->SetInput(decide, pointer.x, pointer.y);
  } else {
    m_pConfirmationWindow->SetInput(false, kPointerFarAway, kPointerFarAway);
  }
  m_pConfirmationWindow->Update();
  _ResetReturnedButtons();

  // Worked out before the flip advances, so on the frame a flip ends the lists have still been
  // given no input and the new menu cannot take that frame's click.
  const bool blocked =
      !idle || m_pConfirmationWindow->GetState() != CConfirmationWindow::kClosed || m_FlipState != -1;
  auto input = [&](CButtonManager& list, int state) {
    if (!blocked && m_State == state) {
      list.SetInput(decide, pointer.x, pointer.y);
    } else {
      list.SetInput(false, kPointerFarAway, kPointerFarAway);
    }
  };
  input(m_MainList, kMainMenu);
  input(m_StartList, kStartMenu);
  input(m_ExtraList, kExtraMenu);

  // Degrees per frame: 0.2 makes a full turn in 1800 frames. The wrap keeps the angles within 0 to
  // 360, also for the second disc, which runs backwards and goes from 0 to 359.9.
  m_DiscAngles[0] += 0.2f;
  if (m_DiscAngles[0] >= 360.0f) m_DiscAngles[0] -= 360.0f;
  m_DiscAngles[1] -= 0.1f;
  if (m_DiscAngles[1] <= 0.0f) m_DiscAngles[1] += 360.0f;
  m_DiscAngles[2] += 0.1f;
  if (m_DiscAngles[2] >= 360.0f) m_DiscAngles[2] -= 360.0f;

  _UpdateMenuFlip();
  m_MainList.Update();
  m_StartList.Update();
  m_ExtraList.Update();

  // States and the opening fade stand still during a flip or a scene change. So a new state can be
  // set in the same frame as a flip starts, and it first runs when the flip is over.
  if (m_FlipState != -1 || !idle) return;
  if (_UpdateConfirmation(cancel)) return;
  _UpdateState(decide, cancel, s);

  if (m_FadeFlag == 1) {
    m_Fade.Next();
    if (m_Fade.IsEnd()) m_FadeFlag = 0;
  }
}

// True when the question's answer ends the frame.
bool CTitleScene::_UpdateConfirmation(bool cancel) {
  CConfirmationWindow& window = *m_pConfirmationWindow;
  if (window.GetState() != CConfirmationWindow::kOpen) return false;
  if (cancel) {
    m_owner->PlaySystemSound2();
    window.Close();
    // The quit button stays checked while the question is open; without this it could not be
    // clicked again.
    m_MainList.ResetCheck(5);
    return true;
  }
  if (window.GetAnswer() == CConfirmationWindow::kYes) {
    m_owner->RequestJumpScene(SceneKind::kJumpToExit, 1, 60);
    return true;
  }
  if (window.GetAnswer() == CConfirmationWindow::kNo) {
    window.Close();
    m_MainList.ResetCheck(5);
    return true;
  }
  return false;
}

void CTitleScene::_UpdateLogoHover(float s) {
  m_LogoBounce.Update();
  m_PreviousHover = m_LogoHover;
  m_LogoHover = 0;
  const SIZE logo = m_Logo.GetSize();
  const int left = screen::Scaled(kLogoX, s), top = screen::Scaled(kLogoY, s);
  const RECT rect{left, top, left + static_cast<int>(static_cast<float>(logo.cx) * s),
                  top + static_cast<int>(static_cast<float>(logo.cy) * s)};
  POINT pointer{};
  m_owner->m_Mouse.GetPos(&pointer);
  if (VeskGameSDK4th::Base::IsPointInRect(rect, pointer)) m_LogoHover = 1;
  // Starts as the pointer enters, not while it rests there; a new entry during a bounce is ignored
  // by Start.
  if (m_LogoHover && !m_PreviousHover) m_LogoBounce.Start();
}

void CTitleScene::_UpdateState(bool decide, bool cancel, float s) {
  switch (m_State) {
    case kPause:
      m_Pause.Set(0, 0, 30);
      m_State = kPauseWait;
      break;
    case kPauseWait:
      m_Pause.Next();
      if (m_Pause.IsEnd()) {
        m_LogoSplit.Set(0, 0, 0);
        m_LogoAlpha.Set(0, 255, 30);
        m_State = kLogoIn;
      }
      break;
    case kLogoIn:
      m_LogoAlpha.Next();
      if (m_LogoAlpha.IsEnd()) {
        m_LogoAlpha.Set(255, 255, 255);
        m_State = kLogoWait;
      }
      break;
    case kLogoWait:
      _UpdateLogoHover(s);
      if (decide || cancel) {
        m_owner->PlaySystemSound1();
        // Both counters take 30 steps: two copies of the logo fade out while each moves 64 design
        // units to its side.
        m_LogoAlpha.Set(255, 0, -30);
        m_LogoSplit.Set(0, 64, -30);
        m_State = kLogoSplit;
      }
      break;
    case kLogoSplit:
      m_LogoAlpha.Next();
      m_LogoSplit.Next();
      if (m_LogoAlpha.IsEnd() && m_LogoSplit.IsEnd()) {
        _StartMenuFlip(kNoMenu, kMain);
        m_State = kMainMenu;
      }
      break;
    case kMainMenu:
      _UpdateMainMenu(cancel);
      break;
    case kMainMenuLeaving:
      // Reached after the flip away has ended, when the list is already inactive, so this passes
      // on the first frame.
      if (m_MainList.m_Mode == CButtonManager::kModeInactive) m_State = kLogoBack;
      break;
    case kLogoBack:
      // The split left the alpha at 0, so it is set back to a constant 255 before the logo is
      // drawn again.
      m_LogoAlpha.Set(255, 255, 255);
      m_State = kLogoWait;
      break;
    case kStartMenuDelay:
    case kExtraMenuDelay:
      m_MenuDelay.Next();
      if (m_MenuDelay.IsEnd()) {
        m_MenuDelay.Set(0, 0, 0);
        m_State = m_State == kStartMenuDelay ? kStartMenu : kExtraMenu;
      }
      break;
    case kStartMenu:
      _UpdateSubMenu(kStart, cancel);
      break;
    case kExtraMenu:
      _UpdateSubMenu(kExtra, cancel);
      break;
    default:
      break;
  }
}

void CTitleScene::_UpdateMainMenu(bool cancel) {
  CApp& app = *m_owner;
  // An open question has already taken cancel in _UpdateConfirmation; the test for kClosed covers
  // the frames in which the window is neither open nor closed.
  if (cancel && _IsIdle() && m_pConfirmationWindow->GetState() == CConfirmationWindow::kClosed) {
    app.PlaySystemSound2();
    _StartMenuFlip(kMain, kNoMenu);
    m_State = kMainMenuLeaving;
    return;
  }
  for (int i = 0; i < kMainButtons; ++i) {
    // True on the frame the button becomes checked. The return below lets one button act per
    // frame, the topmost if several changed.
    if (!screen::PlayButtonSounds(&app, m_MainList, i)) continue;
    switch (i) {
      case 0:
        if (app.m_ConfigData.m_GlobalValue[kGlobalStartMenu] == 0) {
          app.RequestJumpScene(SceneKind::kJumpToGameMain, 1, 60);
        } else {
          _StartMenuFlip(kMain, kStart);
          _UncheckList(kStart, false);
          m_State = kStartMenuDelay;
        }
        break;
      case 1:
        app.RequestCallScene(SceneKind::kLoad, 60);
        // Left for the called screen, which turns it into the returned mark; _ResetReturnedButtons
        // then unchecks this button.
        app.m_ConfigData.m_Config[kConfigTitleReturn] = screen::kTitleReturnMainMenu;
        break;
      case 2:
        _StartMenuFlip(kMain, kExtra);
        m_State = kExtraMenuDelay;
        break;
      case 3:
        app.RequestCallScene(SceneKind::kConfig, 30);
        app.m_ConfigData.m_Config[kConfigTitleReturn] = screen::kTitleReturnMainMenu;
        break;
      case 4:
        _OpenWebPage();
        break;
      case 5:
        m_pConfirmationWindow->Open(CConfirmationWindow::kQuitGame);
        break;
    }
    return;
  }
}

void CTitleScene::_UpdateSubMenu(int menu, bool cancel) {
  CApp& app = *m_owner;
  if (cancel && _IsIdle() && m_pConfirmationWindow->GetState() == CConfirmationWindow::kClosed) {
    app.PlaySystemSound2();
    _StartMenuFlip(menu, kMain);
    m_State = kMainMenu;
    return;
  }
  CButtonManager& list = GetList(menu);
  for (int i = 0; i < list.GetCount(); ++i) {
    if (!screen::PlayButtonSounds(&app, list, i)) continue;
    if (menu == kStart) {
      app.RequestJumpScene(i == 0 ? SceneKind::kJumpToGameMain : SceneKind::kJumpToGameMainSkipTitle, 1, 60);
    } else {
      app.m_ConfigData.m_Config[kConfigTitleReturn] = screen::kTitleReturnExtraMenu;
      const int kinds[] = {SceneKind::kCgView, SceneKind::kPlayView, SceneKind::kSoundView};
      app.RequestCallScene(kinds[i], 30);
    }
    return;
  }
}

void CTitleScene::_OpenWebPage() {
  const std::string value = VeskGameSDK4th::Base::CInitializerScript::GetString("DownLoadURL");
  std::string why;
  if (!IsWebAddressValue(value, &why)) {
    DebugTrace("CTitleScene::_OpenWebPage() the web page is not opened: DownLoadURL \"%s\": %s", value.c_str(), why.c_str());
    return;
  }
  const std::string address = MakeWebAddress(value);
  // ShellExecuteA reports success with a value above 32; 32 and below are error codes packed into
  // the handle.
  const HINSTANCE result = ShellExecuteA(m_owner->GetHWnd(), "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // The player clicked and nothing opens (no program for links on this
  // machine): said where a player running from a terminal sees it.
  if (reinterpret_cast<std::intptr_t>(result) <= 32)
    MakerTrace("vesk: the web page %s could not be opened (no program opens links here, error %d)", address.c_str(),
               static_cast<int>(reinterpret_cast<std::intptr_t>(result)));
}

void CTitleScene::_DrawMenuFlip(float s) {
  const bool out = m_FlipState == 0;
  if (!out && m_FlipState != 20) return;
  const int menu = out ? m_FlipSource : m_FlipTarget;
  const int count = out ? m_SourceCount : m_TargetCount;
  if (menu == kNoMenu) return;
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  VeskGameSDK4th::GameBase::CDivideTexture& cells = menu == kMain ? m_MainCells : m_SubCells;
  const SIZE cell = cells.GetCellSize();
  // The button that opened the sub-menu keeps its checked look while it turns.
  const int opener = m_FlipTarget == kStart ? 0 : m_FlipTarget == kExtra ? 2 : -1;
  for (int i = 0; i < count; ++i) {
    CButton& button = menu == kMain ? m_MainButtons[i] : m_SubButtons[menu == kExtra ? i + 2 : i];
    // The extra menu's cells start at column 2 of the sub sheet: its button 1 is column 3.
    const int column = menu == kExtra ? i + 2 : i;
    int row = button.IsDisable() ? 4 : 0;
    if (menu == kStart) row = 0;
    if (menu == kMain && out && i == opener) row = 2;
    D3DMATRIX turn, used;
    // A turn about the horizontal axis through the cell's middle, so at 90 degrees the button is
    // edge-on and vanishes. The counter is in hundredths: 4500 is 45 degrees. The scale comes
    // after it, as the centre is given in unscaled cell units.
    VeskGameSDK4th::Base::MatrixRotationCentered(
        &turn, Radians(static_cast<float>(m_FlipCounters[i].GetValue()) / 100.0f), 0.0f, 0.0f, cell.cx, cell.cy);
    VeskGameSDK4th::Base::MatrixMultiply(&used, &turn, &scale);
    const POINT at = button.GetPosition();
    cells.DrawCellMatrix(used, static_cast<float>(at.x), static_cast<float>(at.y), 0xFFFFFFFFu, column, row);
  }
}

void CTitleScene::Draw() {
  if (m_owner == nullptr) return;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = m_owner->m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  m_owner->m_DrawFrame.Clear(0xFF000000);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const float s = screen::DesignScale(m_owner);
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  m_Background.DrawTransform(scale, 0.0f, 0.0f, 0xFFFFFFFFu);

  const float discPositions[3][2] = {{-164.0f, 277.0f}, {671.0f, -610.0f}, {829.0f, 442.0f}};
  for (int i = 0; i < 3; ++i) {
    const SIZE size = m_Discs[i].GetSize();
    D3DMATRIX turn, used;
    VeskGameSDK4th::Base::MatrixRotationCentered(&turn, 0.0f, 0.0f, Radians(m_DiscAngles[i]), size.cx, size.cy);
    // The disc turns about its own centre and is moved afterwards; the other order would swing it
    // round the screen's corner.
    const D3DMATRIX place = screen::PlaceMatrix(s, discPositions[i][0], discPositions[i][1]);
    VeskGameSDK4th::Base::MatrixMultiply(&used, &turn, &place);
    m_Discs[i].DrawTransform(used, 0.0f, 0.0f, 0xFFFFFFFFu);
  }
  m_TopOverlay.DrawTransform(scale, 334.0f, 11.0f, 0xFFFFFFFFu);

  const D3DCOLOR logoColor = White(m_LogoAlpha.GetValue());
  // In the other states the logo is not drawn: it has not come in yet, or a menu has taken its
  // place.
  switch (m_State) {
    case kLogoIn:
      m_Logo.DrawTransform(scale, kLogoX, kLogoY, logoColor);
      break;
    case kLogoWait: {
      const SIZE size = m_Logo.GetSize();
      D3DMATRIX bounce, used;
      // Scaled about the middle of its bottom edge, so the logo keeps its footing while it
      // squashes and stretches.
      VeskGameSDK4th::Base::MatrixScalingBottomCentered(&bounce, static_cast<float>(m_LogoBounce.GetScaleX()) / 1000.0f,
                                                        static_cast<float>(m_LogoBounce.GetScaleY()) / 1000.0f, 1.0f,
                                                        size.cx, size.cy);
      const D3DMATRIX place = screen::PlaceMatrix(s, kLogoX, kLogoY);
      VeskGameSDK4th::Base::MatrixMultiply(&used, &bounce, &place);
      m_Logo.DrawTransform(used, 0.0f, 0.0f, logoColor);
      break;
    }
    case kLogoSplit: {
      const float split = static_cast<float>(m_LogoSplit.GetValue());
      m_Logo.DrawTransform(scale, kLogoX + split, kLogoY, logoColor);
      m_Logo.DrawTransform(scale, kLogoX - split, kLogoY, logoColor);
      break;
    }
    default:
      break;
  }

  if (m_FlipState == -1) {
    m_MainList.DrawMatrix(scale, 0xFFFFFFFFu);
    m_StartList.DrawMatrix(scale, 0xFFFFFFFFu);
    m_ExtraList.DrawMatrix(scale, 0xFFFFFFFFu);
  } else {
    _DrawMenuFlip(s);
  }

  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_FrontOverlay.DrawTransform(scale, 473.0f, 647.0f, 0xFFFFFFFFu);
  m_FrameOverlay.DrawTransform(scale, 0.0f, 0.0f, 0xFFFFFFFFu);
  // Covers what is drawn so far; the band and the confirmation window come after it and are not
  // darkened.
  if (m_FadeFlag) {
    const SIZE size = screen::ScreenSize(m_owner);
    VeskGameSDK4th::Base::Graphics::DrawFillRect(device, static_cast<D3DCOLOR>(std::clamp(m_Fade.GetValue(), 0, 255))
                                                             << 24,
                                                 0.0f, 0.0f, static_cast<float>(size.cx),
                                                 static_cast<float>(size.cy));
  }
  m_LowerBand.DrawTransform(scale, 0.0f, static_cast<float>(screen::kDesignHeight), 0xFFFFFFFFu);
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

// Names the same files that _Setup loads, so a file added there must be added here too.
std::vector<std::string> CTitleScene::FixedFiles() {
  return {kMusic,
          "obj\\d000_000.bmp",
          "obj\\a002_001.bmp",
          "obj\\d000_001.bmp",
          "obj\\d000_002.bmp",
          "obj\\d000_003.bmp",
          "obj\\d000_004.bmp",
          "obj\\d000_005.bmp",
          "obj\\d000_006.bmp",
          "obj\\d000_007.bmp",
          "obj\\d001_000.bmp",
          "obj\\d001_001.bmp",
          "obj\\d001_002.bmp",
          screen::kBandFile};
}
