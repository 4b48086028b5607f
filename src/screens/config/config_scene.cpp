/*
 * Runs the configuration screen, where clicks on buttons and sliders change the owner's live
 * configuration directly. _LoadImages builds the widgets at the current screen scale, on entry and
 * again after a window change, with BeforeChangeWindow releasing them in between. Update moves the
 * voice page, passes input to the button managers and then lets the panels react. A handler writes
 * its values through _Config and usually ends in _ApplyAndShow, which applies the volumes and sets
 * the marks from the configuration again. A copy taken on entry serves the undo command. Draw only
 * reads this state.
 */
#include "screens/config/config_scene.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "graphics/texture_draw.h"
#include "platform/win32/time.h"
#include "screens/app.h"
#include "screens/system/change_window_manager.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameBase::CButton;
using namespace config_layout;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace {

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
// Tint for a character whose button carries no mark; half grey darkens the picture while its alpha
// stays full.
constexpr D3DCOLOR kCharacterOff = 0xFF808080u;
// Alpha gained or lost by the size preview in one frame, so a full fade between 0 and 255 takes 26
// frames.
constexpr int kPreviewFade = 10;
constexpr int kTalkChannels = 10;
constexpr int kSubVoiceChannels = 30;

void LoadImage(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const char* file) {
  texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

// Only a toggle is enabled while checked, which is what lets a second click take its mark off
// again. A radio button gets neither that nor the automatic release; its mark goes when
// _UpdateWidgets sets the marks from the configuration.
void MakeReact(CButton& button, Kind kind) {
  button.SetEnableUnchecked(true);
  button.SetEnableChecked(kind == kToggle);
  button.SetAutoRelease(kind == kPush);
}

void SetChecked(CButton& button, bool on) {
  if (on)
    button.SetCheck();
  else
    button.ResetCheck();
}

}  // namespace

// Seeding from the system's running time gives the decoration's random numbers a different start
// from one visit to the next.
CConfigScene::CConfigScene() {
  m_Parts.GetRandom().SetSeed(timeGetTime());
}

// The flags guard each step, because a scene that was never added has nothing registered, and
// after BeforeChangeWindow the listener is already gone. The test sounds are stopped before they
// are released.
CConfigScene::~CConfigScene() {
  if (m_owner != nullptr && m_bListening) m_owner->m_ConfigData.RemoveNotifyUpdateConfig(this);
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
  for (auto& sound : m_TestSounds) {
    sound.Stop();
    sound.Release();
  }
}

// Returns a reference into the live configuration, so an assignment through it is the change
// itself. There is no range check, and m_owner must be set.
int& CConfigScene::_Config(int i) { return m_owner->m_ConfigData.m_Config[static_cast<std::size_t>(i)]; }

// An index outside the table reads as 0. For the too-large flags that means the size is not
// barred; for the full-screen flags, which are compared with 1, it means the size is not offered.
int CConfigScene::_Global(int i) const {
  const auto& values = m_owner->m_ConfigData.m_GlobalValue;
  return i >= 0 && static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : 0;
}

void CConfigScene::OnAdd() {
  if (m_owner == nullptr) return;
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  // The copy is taken here and not in _LoadImages, because that runs again after a window change.
  // Undo therefore still goes back to the values found on entry, even when the screen size has
  // changed since.
  m_owner->m_ConfigData.CopyTo(m_ConfigOnEntry);
  _LoadImages();
}

// ---- Loading ------------------------------------------------------------------------

CConfigScene::CTextureMulti& CConfigScene::_Sheet(const char* file) {
  // The names are compared as text, since equal literals need not share one address. A name that
  // matches none of the tests gets the command sheet.
  const std::string name = file;
  if (name == kDisplayFile) return m_DisplayImage;
  if (name == kSwitchFile) return m_SwitchImage;
  if (name == kStepFile) return m_StepImage;
  if (name == kStartUpFile) return m_StartUpImage;
  if (name == kControlFile) return m_ControlImage;
  if (name == kPresetFile) return m_PresetImage;
  if (name == kTestFile) return m_TestImage;
  return m_CommandImage;
}

// The position comes in separately from the place, because the step, character and close buttons
// take theirs from other tables and leave x and y of the place at 0.
void CConfigScene::_CreateButton(CButton& button, CTextureMulti& sheet, const ButtonPlace& place, int x, int y,
                                 float s) {
  const int c = place.column;
  // The looks of a button lie below each other in its own column: the pairs are (column, row) for
  // rows 0 to 4. The hit rectangle set below must follow the position and scale given here.
  button.Create(&sheet, place.columns, kLooks, c, 0, c, 1, c, 2, c, 3, c, 4);
  MakeReact(button, place.kind);
  button.SetPosition(screen::Scaled(x, s), screen::Scaled(y, s));
  screen::SetScaledHitRect(button, s);
}

// Used both for the first build and for the rebuild after a window change, so it must leave
// nothing of the previous size behind. Buttons are created before anything disables or marks them,
// and _UpdateWidgets comes near the end because it reads which buttons are disabled.
void CConfigScene::_LoadImages() {
  CApp& app = *m_owner;
  const DWORD started = timeGetTime();
  m_Preview.m_Alpha = 0;
  m_Preview.m_Visible = false;
  // Forgets the screen an earlier undo asked for; otherwise the next undo would ask for it again.
  m_UndoScreenIndex = -1;

  // Update does nothing while there is no confirmation window, so it has to be opened before the
  // first frame.
  m_MenuBar.OpenForScreen(&app, m_pConfirmationWindow, CMenuBar::kConfig);
  m_MenuBar.m_Locked = false;
  // Background, filter, frame, emblem (its turn starts) and, on 4:3, the band.
  m_Parts.Load(&app);

  const char* panels[4] = {kDisplayPanelFile, kTextPanelFile, kControlPanelFile, kSoundPanelFile};
  for (int i = 0; i < 4; ++i) LoadImage(m_PanelImages[i], panels[i]);
  for (auto [texture, file] : {std::pair{&m_CommandImage, kCommandFile}, {&m_DisplayImage, kDisplayFile},
                               {&m_SwitchImage, kSwitchFile}, {&m_StepImage, kStepFile},
                               {&m_StartUpImage, kStartUpFile}, {&m_ControlImage, kControlFile},
                               {&m_PresetImage, kPresetFile}, {&m_TestImage, kTestFile},
                               {&m_CharacterImage, kCharacterFile}, {&m_CloseImage, kCloseFile},
                               {&m_TrackImage, kTrackFile}, {&m_FillImage, kFillFile}, {&m_ScaleImage, kScaleFile},
                               {&m_KnobImage, kKnobFile}, {&m_DigitImage, kDigitFile},
                               {&m_CommandHelpImage, kCommandHelpFile}, {&m_VoicePageImage, kVoicePageFile}})
    LoadImage(*texture, file);
  // The digit sheet is one row of ten cells, so a digit is its own column number.
  m_Digits.Set(&m_DigitImage, 10, 1);
  for (int i = 0; i < 4; ++i) LoadImage(m_HelpSheets[i], kHelpSheets[i].file);

  const float s = screen::DesignScale(&app);
  // The managers are emptied first, as this may be a rebuild and the buttons are added to them
  // again below.
  for (CButtonManager* manager : _Managers())
    manager->Clear();

  const SIZE commandHelp = m_CommandHelpImage.GetSize();
  for (int i = 0; i < kCommandCount; ++i) {
    const ButtonPlace& place = kCommandButtons[i];
    _CreateButton(m_CommandButtons[i], m_CommandImage, place, place.x, place.y, s);
    CHelp& label = m_CommandLabels[i];
    // The label sheet is cut into three equal columns, one for each command. Label 2 lies at
    // design x 696 + 120 * 2 = 936, which is 40 to the left of its button at 976, the same
    // distance as for the other two.
    const int column = commandHelp.cx / kCommandCount;
    label.SetTexture(&m_CommandHelpImage);
    label.SetSourceRect(column * i, 0, column * (i + 1), commandHelp.cy);
    label.SetAlpha(255);
    label.SetMotionTime(kHelpFrames);
    label.SetPosition(screen::Scaled(kCommandHelpX + kCommandHelpPitch * i, s), screen::Scaled(kCommandHelpY, s));
    m_CommandManager.Add(&m_CommandButtons[i], &label);
  }
  // Creates a run of buttons from its table and adds them in table order. The click handlers use
  // the same index, so table order and handler must change together.
  auto group = [&](CButton* buttons, const ButtonPlace* places, int count, CButtonManager& manager) {
    for (int i = 0; i < count; ++i) {
      _CreateButton(buttons[i], _Sheet(places[i].file), places[i], places[i].x, places[i].y, s);
      manager.Add(&buttons[i], nullptr);
    }
  };
  group(m_DisplayButtons, kDisplayButtons, kDisplayCount, m_DisplayManager);
  group(m_ControlButtons, kControlButtons, kControlCount, m_ControlManager);
  group(m_VoiceButtons, kVoiceButtons, kVoiceCount, m_VoiceManager);
  group(m_TestButtons, kTestButtons, kTestCount, m_TestManager);
  // Each slider owns two neighbouring buttons, minus at 2k and plus at 2k + 1. _UpdateStepButtons
  // relies on this: button 7 is the plus of slider 3, the wait speed.
  for (int k = 0; k < kSliderCount; ++k) {
    const ButtonPlace minus{kStepFile, 2, 0, 0, 0, kPush}, plus{kStepFile, 2, 1, 0, 0, kPush};
    _CreateButton(m_StepButtons[2 * k], m_StepImage, minus, kSliders[k].minus.x, kSliders[k].minus.y, s);
    _CreateButton(m_StepButtons[2 * k + 1], m_StepImage, plus, kSliders[k].plus.x, kSliders[k].plus.y, s);
  }
  for (CButton& button : m_StepButtons) m_StepManager.Add(&button, nullptr);
  _CreateButton(m_StartUpButton, m_StartUpImage, kStartUpButton, kStartUpButton.x, kStartUpButton.y, s);
  m_StartUpManager.Add(&m_StartUpButton, nullptr);
  for (int i = 0; i < kCharacterCount; ++i) {
    // Four characters stand in a row. Character 6 is in column 2 of row 1, at x = 115 + 235 * 2 =
    // 585 and y = 143 + 175 = 318.
    const POINT at = CharacterPosition(i);
    _CreateButton(m_CharacterButtons[i], m_CharacterImage, ButtonPlace{kCharacterFile, kCharacterCount, i, 0, 0, kToggle},
                  at.x, at.y, s);
    m_CharacterManager.Add(&m_CharacterButtons[i], nullptr);
  }
  _CreateButton(m_VoicePageCloseButton, m_CloseImage, ButtonPlace{kCloseFile, kCloseColumns, kCloseColumn, 0, 0, kPush},
                kClosePosition.x, kClosePosition.y, s);
  m_VoicePageCloseManager.Add(&m_VoicePageCloseButton, nullptr);

  for (int k = 0; k < kHelpCount; ++k) {
    CHelp& help = m_HelpImages[k];
    // Entry 21 has no place in kHelp, so it gets no texture or position. It still needs the alpha
    // and motion time below, because _UpdateHelpImages plays it like the others.
    if (k < kHelpPictures) {
      const HelpPlace& place = kHelp[k];
      CTextureMulti& sheet = m_HelpSheets[place.sheet];
      const SIZE size = sheet.GetSize();
      const int column = size.cx / kHelpSheets[place.sheet].columns;
      help.SetTexture(&sheet);
      help.SetSourceRect(column * place.column, 0, column * (place.column + 1), size.cy);
      help.SetPosition(screen::Scaled(place.x, s), screen::Scaled(place.y, s));
    }
    help.SetAlpha(255);
    help.SetMotionTime(kHelpFrames);
  }

  // Must come after the buttons are created and before _UpdateWidgets, which leaves disabled
  // screen buttons alone.
  _DisableUnavailableSizes();
  // The box shows the opposite of the value: it is marked unless the value is 1.
  SetChecked(m_StartUpButton, _Config(kConfigStartWithLogo) != 1);
  ActivateButtonManagers(&app, _Managers());
  // A rebuild brings the screen back with the voice page closed, even if it was open before the
  // window changed.
  m_VoicePageState = kPageClosed;
  // Pairs with the removal in BeforeChangeWindow or in the destructor, so that the screen is
  // listed once however often it is rebuilt. m_bListening tells the destructor which of the two
  // applies.
  app.m_ConfigData.AddNotifyUpdateConfig(this);
  m_bListening = true;
  _DisableTestsWhileStoryPlays();

  const SIZE client = screen::ScreenSize(&app);
  m_Preview.Create(client.cx, client.cy);
  // 100 is the page's place one screen below, from where it slides up when opened.
  m_VoicePageCounter.Set(100, 0, kPageFrames);
  _UpdateWidgets();
  ++m_LoadCount;
  m_LoadMilliseconds = timeGetTime() - started;
  DebugTrace("CConfigScene::_LoadImages() %u ms", m_LoadMilliseconds);
}

// The tests never play over the story's music or over a looping voice of the
// second voice group.
void CConfigScene::_DisableTestsWhileStoryPlays() {
  // Checked once for each load, as the buttons are new then. Test 0 plays music and test 3 uses
  // the volume of the second voice group, so these are the two that can be barred.
  CApp& app = *m_owner;
  // The owner's own music counts first, then the channels of the two talk managers; the search
  // ends as soon as one plays.
  bool music = app.m_BgmSound.IsPlay();
  for (VeskGameSDK4th::GameLibrary::CTalkManager* talk : {app.m_pTalkManager, app.m_pPlayViewTalkManager}) {
    if (talk == nullptr) continue;
    for (int channel = 0; channel < kTalkChannels && !music; ++channel)
      if (talk->IsSoundPlaying(VeskGameSDK4th::Base::kSoundGroupMusic, channel)) music = true;
  }
  if (music) m_TestButtons[0].SetDisable();

  // Only the main talk manager is asked for looping voices. Without it or its sound manager the
  // voice test stays enabled.
  if (app.m_pTalkManager == nullptr) return;
  VeskGameSDK4th::GameLibrary::CTalkSoundManager* sounds = app.m_pTalkManager->GetSoundManager();
  if (sounds == nullptr) return;
  for (int channel = 0; channel < kSubVoiceChannels; ++channel) {
    if (!sounds->IsPlaying(VeskGameSDK4th::Base::kSoundGroupSubVoice, channel)) continue;
    // The copy is taken under the sound manager's lock.
    if (sounds->GetSoundData(VeskGameSDK4th::Base::kSoundGroupSubVoice, channel).m_Loop) {
      m_TestButtons[3].SetDisable();
      break;
    }
  }
}

// The one list that clearing, activating, updating, restoring, suspending and resuming go through.
// A new button group has to be added here, and also to one of the two lists in _PassInput, or it
// gets no pointer.
std::array<CButtonManager*, 9> CConfigScene::_Managers() {
  return {&m_CommandManager, &m_DisplayManager, &m_ControlManager,   &m_VoiceManager,         &m_TestManager,
          &m_StepManager,    &m_StartUpManager, &m_CharacterManager, &m_VoicePageCloseManager};
}

// Works from the users down to what they use: managers, then buttons and labels, then the sheets.
// Buttons, labels and the digit drawer were given pointers to the sheets, so they let go before
// the textures are released.
void CConfigScene::_ReleaseImages() {
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  DeactivateButtonManagers(_Managers());
  auto release = [](CButton* buttons, int count) {
    for (int i = 0; i < count; ++i) buttons[i].Release();
  };
  release(m_CommandButtons, kCommandCount);
  release(m_DisplayButtons, kDisplayCount);
  release(m_ControlButtons, kControlCount);
  release(m_VoiceButtons, kVoiceCount);
  release(m_TestButtons, kTestCount);
  release(m_StepButtons, kStepCount);
  release(m_CharacterButtons, kCharacterCount);
  m_StartUpButton.Release();
  m_VoicePageCloseButton.Release();
  for (CHelp& help : m_CommandLabels) help.ReleaseTexture();
  for (CHelp& help : m_HelpImages) help.ReleaseTexture();
  // Takes the digit sheet's address away before that texture is released further down.
  m_Digits.Set(nullptr, 10, 1);
  for (CTextureMulti& t : m_PanelImages) t.Release();
  for (CTextureMulti& t : m_HelpSheets) t.Release();
  for (CTextureMulti* t : {&m_CommandImage, &m_DisplayImage, &m_SwitchImage, &m_StepImage, &m_StartUpImage,
                           &m_ControlImage, &m_PresetImage, &m_TestImage, &m_CharacterImage, &m_CloseImage,
                           &m_TrackImage, &m_FillImage, &m_ScaleImage, &m_KnobImage, &m_DigitImage,
                           &m_CommandHelpImage, &m_VoicePageImage})
    t->Release();
  m_Preview.Release();
  m_Parts.Release();
  m_MenuBar.ReleaseImages();
}

// Only this screen stops listening: the talk managers stay registered (or
// take themselves off as they are rebuilt), and so does anyone else.
void CConfigScene::BeforeChangeWindow() {
  if (m_owner == nullptr) return;
  m_owner->m_ConfigData.RemoveNotifyUpdateConfig(this);
  // Keeps the destructor from removing the listener a second time if the scene ends before it is
  // loaded again.
  m_bListening = false;
  _ReleaseImages();
}

// _LoadImages also puts the screen back on the listener list. The copy made on entry is not
// touched here.
void CConfigScene::AfterChangeWindowDone() {
  if (m_owner == nullptr) return;
  DebugPrint("ConfigSceneリリース");
  _LoadImages();
  DebugPrint("ConfigScene読み込み終了");
}

void CConfigScene::Restore() {
  for (CButtonManager* manager : _Managers())
    manager->Restore();
  for (int k : {5, 8, 9, 10, 14, 15, 16}) m_HelpImages[k].Restore();
  m_MenuBar.GetButtonManager().Restore();
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

void CConfigScene::Suspend() {
  for (CButtonManager* manager : _Managers())
    manager->Suspend();
}

void CConfigScene::Resume() {
  for (CButtonManager* manager : _Managers())
    manager->Resume();
}

void CConfigScene::OnUpdateConfig(const CConfigData& config) {
  // Keeps a test that is already playing at the level of its slider. kTestVolumes pairs them, so
  // test 1 follows the effect volume.
  for (int i = 0; i < kTestCount; ++i)
    m_TestSounds[i].SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(config.m_Config[static_cast<std::size_t>(kTestVolumes[i])]));
  _UpdateWidgets();
}

// ---- Settings shown -----------------------------------------------------------------

void CConfigScene::_UpdateWidgets() {
  if (m_owner == nullptr) return;
  const int mode = _Config(kConfigDisplayMode);
  const int screenMode = _Config(kConfigScreenMode);
  // The entries follow the order of kDisplayButtons. With display mode 16, entries 1 and 2 are
  // true, so both full screen and 16 bits are marked. The six sizes compare with the codes in
  // kModeOfSize.
  const bool display[kDisplayCount] = {
      mode == 0, mode != 0, mode == 16, mode == 32,
      screenMode == 0, screenMode == 1, screenMode == 2, screenMode == 10, screenMode == 11, screenMode == 12,
      _Config(kConfigEffects) != 0, _Config(kConfigEffects) == 0, _Config(kConfigWaits) != 0,
      _Config(kConfigWaits) == 0, _Config(kConfigConfirm) != 0, _Config(kConfigConfirm) == 0,
      _Config(kConfigShowHelp) != 0, _Config(kConfigShowHelp) == 0};
  for (int i = 0; i < kDisplayCount; ++i) {
    // Buttons 0 to 9 choose the screen and may be disabled; setting a mark is skipped for those so
    // that they keep that state.
    if (i < 10 && m_DisplayButtons[i].IsDisable()) continue;
    SetChecked(m_DisplayButtons[i], display[i]);
  }
  const int skip = _Config(kConfigSkipReadOnly), right = _Config(kConfigRightClick);
  // Entries 2 to 6 must name the same actions in the same order as kRightClickActions: 0, 2, 1, 3,
  // 4.
  const bool control[kControlCount] = {skip == 1,  skip != 1,  right == 0, right == 2, right == 1,
                                       right == 3, right == 4, _Config(kConfigSwapDecideKeys) == 0,
                                       _Config(kConfigSwapDecideKeys) != 0};
  for (int i = 0; i < kControlCount; ++i) SetChecked(m_ControlButtons[i], control[i]);
  SetChecked(m_VoiceButtons[kVoicesOn], _Config(kConfigVoices) == 1);
  SetChecked(m_VoiceButtons[kVoicesOff], _Config(kConfigVoices) != 1);
  SetChecked(m_VoiceButtons[kStopOnAdvance], _Config(kConfigStopVoiceOnErase) != 0);
  SetChecked(m_VoiceButtons[kKeepOnAdvance], _Config(kConfigStopVoiceOnErase) == 0);
  // All three presets are cleared first because value 0 stands for a mix that matches none of
  // them. Values 1 to 3 then mark buttons 4 to 6.
  for (int p = 0; p < 3; ++p) m_VoiceButtons[kFirstPreset + p].ResetCheck();
  const int preset = _Config(kConfigVoicePreset);
  if (preset >= 1 && preset <= 3) m_VoiceButtons[kFirstPreset + preset - 1].SetCheck();
  SetChecked(m_StartUpButton, _Config(kConfigStartWithLogo) != 1);
  for (int i = 0; i < kCharacterCount; ++i)
    SetChecked(m_CharacterButtons[i], _Config(kConfigVoiceTypeVolume + i) != 0);
  m_VoicePageCloseButton.ResetCheck();
}

// Disables the sizes flagged as too large, in a window as well as in full screen. The flags are in
// size-index order, the same as buttons 4 to 9.
void CConfigScene::_DisableTooLargeSizes() {
  for (int i = 0; i < 6; ++i)
    if (_Global(kGlobalTooLarge + i) != 0) m_DisplayButtons[kFirstSizeButton + i].SetDisable();
}

// Full screen and window are limited from opposite sides. In full screen the sizes without a
// full-screen mode are disabled; in a window whose size has none, the buttons that lead to full
// screen are. A screen-mode code that names no size adds no limit beyond the too-large ones.
void CConfigScene::_DisableUnavailableSizes() {
  _DisableTooLargeSizes();
  const int mode = _Config(kConfigDisplayMode);
  const int current = SizeIndexOfMode(_Config(kConfigScreenMode));
  if (current < 0) return;
  if (mode == 16 || mode == 32) {
    // The size in use is left enabled even when its flag is not 1.
    for (int i = 0; i < 6; ++i)
      if (i != current && _Global(kGlobalFullScreenSize + i) != 1) m_DisplayButtons[kFirstSizeButton + i].SetDisable();
  } else if (_Global(kGlobalFullScreenSize + current) != 1) {
    for (int b : {1, 2, 3}) m_DisplayButtons[b].SetDisable();
  }
}

// Gets the ten screen buttons ready for a switch to full screen. The marks are cleared first and
// the limits set afterwards, judged by the size now in use, since that is the size the switch
// keeps.
void CConfigScene::_PrepareFullScreen() {
  for (int i = 0; i < 10; ++i) m_DisplayButtons[i].ResetCheck();
  _DisableTooLargeSizes();
  const int current = SizeIndexOfMode(_Config(kConfigScreenMode));
  if (current < 0) return;
  for (int i = 0; i < 6; ++i)
    if (i != current && _Global(kGlobalFullScreenSize + i) != 1) m_DisplayButtons[kFirstSizeButton + i].SetDisable();
}

// The counterpart for a switch to a window. It goes by the chosen size instead of the current one,
// because that is the size the window will be asked for.
void CConfigScene::_PrepareWindowed() {
  for (int i = 0; i < 10; ++i) m_DisplayButtons[i].ResetCheck();
  _DisableTooLargeSizes();
  const int chosen = SizeIndexOfMode(_Config(kConfigChosenScreenMode));
  if (chosen >= 0 && _Global(kGlobalFullScreenSize + chosen) != 1)
    for (int b : {1, 2, 3}) m_DisplayButtons[b].SetDisable();
}

// ---- Explanations and the voice page ---------------------------------------------------

void CConfigScene::_UpdateHelpImages() {
  POINT pointer{};
  m_owner->m_Mouse.GetPos(&pointer);
  // The pointer is in screen pixels, so the hover rectangles are brought to the same scale before
  // the test.
  const float s = screen::DesignScale(m_owner);
  for (int k = 0; k < kHelpCount; ++k) {
    CHelp& help = m_HelpImages[k];
    if (Inside(HelpRect(k, s), pointer.x, pointer.y)) {
      // While the pointer stays inside, Play is called only as long as the picture does not count
      // as moved. Entries 20 and 21 share one rectangle and so react together.
      if (!help.IsMoved()) help.Play();
    } else {
      help.PlayReverse();
    }
  }
}

// Only asks for the page. _UpdateVoicePage has already run in this frame, so the slide is set up
// in the next one.
void CConfigScene::OpenVoicePage() {
  m_VoicePageState = kPageOpenAsked;
  m_VoicePageCloseButton.ResetCheck();
}

// Steps the page through asked, moving and at rest. Returns true while it is being set up or
// moving, which makes Update skip the rest of the frame, so no click reaches a button during the
// slide. Closed and open return false.
bool CConfigScene::_UpdateVoicePage() {
  switch (m_VoicePageState) {
    case kPageOpenAsked:
      m_VoicePageCounter.Set(100, 0, kPageFrames);
      // The menu bar stays locked from here until the closing slide has ended, not only while the
      // page is moving.
      m_MenuBar.m_Locked = true;
      m_VoicePageState = kPageOpening;
      return true;
    case kPageOpening:
      m_VoicePageCounter.Next();
      if (m_VoicePageCounter.IsEnd()) {
        // Holds the counter at 0, so _DrawVoicePage keeps the page in place while it is open.
        m_VoicePageCounter.Set(0, 0, kPageFrames);
        m_VoicePageState = kPageOpen;
      }
      return true;
    case kPageCloseAsked:
      m_VoicePageCounter.Set(0, 100, kPageFrames);
      m_VoicePageState = kPageClosing;
      return true;
    case kPageClosing:
      m_VoicePageCounter.Next();
      if (m_VoicePageCounter.IsEnd()) {
        m_VoicePageCounter.Set(100, 0, kPageFrames);
        m_VoicePageCloseButton.ResetCheck();
        m_MenuBar.m_Locked = false;
        m_VoicePageState = kPageClosed;
      }
      return true;
    default:
      return false;
  }
}

// Must run after a change to the characters' own voices. The first shared voice belongs to members
// 0 and 1, for example: switching off either one makes it 0.
void CConfigScene::_UpdateVoiceGroups() { DeriveSharedVoices(m_owner->m_ConfigData.m_Config); }

// ---- Frame --------------------------------------------------------------------------

void CConfigScene::Update() {
  // Without the confirmation window _PassInput would have nothing to ask, so the frame is left
  // out.
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;
  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  if (!app.IsSceneChanging()) m_MenuBar.Update();
  // The scene change is tested a second time because the menu bar's update just above may have
  // started one. The voice page comes last in the test, so it does not move on once the screen is
  // being left.
  if (app.IsSceneChanging() || IsLeaving() || _UpdateVoicePage()) return;
  if (!_PassInput()) return;
  _UpdateCommands();
  // A command may have left the screen. The cancel key is looked at only after that, and ends the
  // frame if it was used.
  if (IsLeaving() || _UpdateCancel()) return;

  _UpdateHelpImages();
  // Collects whether any panel's button is under the pointer, so that a click on a button is not
  // also taken by a slider. The sliders must therefore come after the panels.
  bool overButton = false;
  _UpdateDisplayPanel(&overButton);
  _UpdateControlPanel(&overButton);
  _UpdateVoicePanel(&overButton);
  _UpdateStepButtons(&overButton);
  _UpdateSoundTests(&overButton);
  _UpdateStartUpBox(&overButton);
  // The voice panel may have asked for the page in this same frame; the state then is no longer
  // closed, and the sliders ignore the click.
  if (m_VoicePageState == kPageClosed) _UpdateSliders(overButton);
  if (m_VoicePageState == kPageOpen && _UpdateCharacterPage()) return;
  _UpdatePreview();
}

bool CConfigScene::_PassInput() {
  CApp& app = *m_owner;
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool clicked = app.m_VirtualKey.IsTrigger(kKeyDecide);
  CConfirmationWindow& question = *m_pConfirmationWindow;
  // The question gets the input first. As long as it is not closed the function returns false, and
  // the buttons below it are neither fed nor updated.
  question.SetInput(clicked, pointer.x, pointer.y);
  question.Update();
  if (question.GetState() != CConfirmationWindow::kClosed) return false;

  const bool pageOpen = m_VoicePageState == kPageOpen;
  for (CButtonManager* manager : {&m_CommandManager, &m_DisplayManager, &m_ControlManager, &m_VoiceManager,
                                  &m_TestManager, &m_StepManager, &m_StartUpManager}) {
    // With the page open, the buttons it covers get a pointer far away and no click, so they see
    // the pointer leave and cannot be pressed through the page. The page's own buttons are treated
    // the same way while it is not open.
    if (pageOpen)
      manager->SetInput(false, kPointerFarAway, kPointerFarAway);
    else
      manager->SetInput(clicked, pointer.x, pointer.y);
  }
  for (CButtonManager* manager : {&m_CharacterManager, &m_VoicePageCloseManager}) {
    if (pageOpen)
      manager->SetInput(clicked, pointer.x, pointer.y);
    else
      manager->SetInput(false, kPointerFarAway, kPointerFarAway);
  }
  // Updating comes after the input of both lists is set; the hover and click edges read by the
  // panels later in the frame belong to this update.
  for (CButtonManager* manager : _Managers())
    manager->Update();
  for (CHelp& help : m_HelpImages) help.Update();
  return true;
}

void CConfigScene::_UpdateCommands() {
  CApp& app = *m_owner;
  for (int i = 0; i < kCommandCount; ++i) {
    // Hover and click are tested separately, so a click that arrives in the frame the pointer
    // enters plays both sounds.
    const CButton& button = m_CommandButtons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (button.IsCheckOnNow()) {
      app.PlaySystemSound1();
      _CommandClicked(i);
      app.m_Mouse.SetGuardFrames(kInputGuardFrames);
      app.m_Keyboard.SetGuardFrames(kInputGuardFrames);
    }
  }
}

bool CConfigScene::_UpdateCancel() {
  CApp& app = *m_owner;
  if (!app.m_VirtualKey.IsTrigger(kKeyCancel)) return false;
  app.PlaySystemSound2();
  // With the page open, cancel closes just the page; a second press is needed to leave the screen.
  if (m_VoicePageState == kPageOpen)
    m_VoicePageState = kPageCloseAsked;
  else
    _Leave();
  return true;
}

// Reports a button that has just been checked and plays the sounds for it. overButton is only ever
// set to true here, never cleared, which lets one flag be passed through several panels.
bool CConfigScene::_Pressed(const CButton& button, bool* overButton) {
  CApp& app = *m_owner;
  if (button.IsMouseOver()) *overButton = true;
  if (button.IsMouseEnter()) app.PlaySystemSound3();
  if (button.IsCheckOnNow()) {
    *overButton = true;
    app.PlaySystemSound1();
    return true;
  }
  return false;
}

void CConfigScene::_UpdateDisplayPanel(bool* overButton) {
  CApp& app = *m_owner;
  for (int i = 0; i < kDisplayCount; ++i) {
    if (!_Pressed(m_DisplayButtons[i], overButton)) continue;
    _DisplayClicked(i);
    app.m_Mouse.SetGuardFrames(kInputGuardFrames);
    app.m_Keyboard.SetGuardFrames(kInputGuardFrames);
    _ApplyAndShow();
  }
}

void CConfigScene::_UpdateControlPanel(bool* overButton) {
  for (int i = 0; i < kControlCount; ++i) {
    if (!_Pressed(m_ControlButtons[i], overButton)) continue;
    _ControlClicked(i);
    _ApplyAndShow();
  }
}

void CConfigScene::_UpdateVoicePanel(bool* overButton) {
  CApp& app = *m_owner;
  for (int i = 0; i < kVoiceCount; ++i) {
    const CButton& button = m_VoiceButtons[i];
    if (_Pressed(button, overButton)) {
      _VoiceClicked(i);
      // The shared voices are derived before the volumes are applied, so that both come from the
      // same settings.
      _UpdateVoiceGroups();
      _ApplyAndShow();
    } else if (i >= kFirstPreset && i < kVoicePageButton && button.IsCheckOffNow()) {
      // A second click on a marked preset takes it off. This is limited to buttons 4 to 6; button
      // 7 is a push button that opens the page, and its release means nothing.
      app.PlaySystemSound2();
      _PresetOff();
      _ApplyAndShow();
    }
  }
}

void CConfigScene::_UpdateStepButtons(bool* overButton) {
  for (int i = 0; i < kStepCount; ++i) {
    if (!_Pressed(m_StepButtons[i], overButton)) continue;
    const int slider = i / 2;
    // A reference to the live value, moved by one per click. At 0 or at the slider's range the
    // click changes nothing; the range is 200 for the wait speed and 100 for the others.
    int& value = _Config(kSliders[slider].value);
    if (i % 2 == 0 && value > 0) --value;
    if (i % 2 == 1 && value < kSliders[slider].range) ++value;
    _ApplyAndShow();
  }
}

void CConfigScene::_UpdateSoundTests(bool* overButton) {
  CApp& app = *m_owner;
  for (int i = 0; i < kTestCount; ++i) {
    const CButton& button = m_TestButtons[i];
    if (_Pressed(button, overButton)) {
      _PlaySoundTest(i);
      _ApplyAndShow();
    } else if (button.IsCheckOffNow()) {
      app.PlaySystemSound2();
      // Switching the test off also releases the sound; _PlaySoundTest loads it again at the next
      // click.
      m_TestSounds[i].Stop();
      m_TestSounds[i].Release();
      _ApplyAndShow();
    }
  }
}

// Marking the box writes 0 and clearing it writes 1, the reverse of what the marks usually mean.
// No volume or other button depends on it, so _ApplyAndShow is not needed.
void CConfigScene::_UpdateStartUpBox(bool* overButton) {
  if (_Pressed(m_StartUpButton, overButton)) {
    _Config(kConfigStartWithLogo) = 0;
  } else if (m_StartUpButton.IsCheckOffNow()) {
    m_owner->PlaySystemSound2();
    _Config(kConfigStartWithLogo) = 1;
  }
}

// Returns true when the page was asked to close, which ends the frame's work. The hover sounds
// have a loop of their own, because the loop for the clicks stops at the first change.
bool CConfigScene::_UpdateCharacterPage() {
  CApp& app = *m_owner;
  for (int i = 0; i < kCharacterCount; ++i) {
    const CButton& button = m_CharacterButtons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
  }
  for (int i = 0; i < kCharacterCount; ++i) {
    const CButton& button = m_CharacterButtons[i];
    const bool on = button.IsCheckOnNow();
    if (!on && !button.IsCheckOffNow()) continue;
    if (on)
      app.PlaySystemSound1();
    else
      app.PlaySystemSound2();
    _Config(kConfigVoiceTypeVolume + i) = on ? 100 : 0;
    _Config(kConfigCharacterVoice + i) = on ? 100 : 0;
    // A choice made by hand no longer matches a preset, so the preset is cleared. Voices are
    // switched on as well, even when the click turned this character off.
    _Config(kConfigVoicePreset) = 0;
    _Config(kConfigVoices) = 1;
    _UpdateVoiceGroups();
    _ApplyAndShow();
    break;
  }
  if (m_VoicePageCloseButton.IsMouseEnter()) app.PlaySystemSound3();
  if (m_VoicePageCloseButton.IsCheckOnNow()) {
    app.PlaySystemSound2();
    m_VoicePageState = kPageCloseAsked;
    return true;
  }
  return false;
}

// For changes already written to the configuration: the volumes are applied first, then the marks
// are set.
void CConfigScene::_ApplyAndShow() {
  m_owner->ApplyConfigVolumes();
  _UpdateWidgets();
}

void CConfigScene::_Leave() {
  CApp& app = *m_owner;
  app.RequestReturnScene();
  _ConvertTitleReturn(&app);
  // Ends tests still running, since their buttons can no longer be reached once the screen is
  // being left.
  _StopSoundTests();
  m_bLeaving = true;
}

void CConfigScene::_UpdatePreview() {
  const float s = screen::DesignScale(m_owner);
  bool visible = false;
  const CButton& last = m_DisplayButtons[kFirstSizeButton + 5];
  // The position was scaled when the button was created but its size was not, so only the height
  // is multiplied by s. The last size button is in the lower row, so the preview starts below both
  // rows.
  const float bottom =
      static_cast<float>(last.GetPosition().y) + static_cast<float>(last.GetSize().cy) * s;
  for (int i = 0; i < 6; ++i) {
    const CButton& button = m_DisplayButtons[kFirstSizeButton + i];
    if (!button.IsMouseOver()) continue;
    // The target is set only while a size button is hovered. During the fade-out the preview thus
    // keeps its last picture and place.
    m_Preview.SetTarget(i, 0.0f, static_cast<float>(button.GetPosition().x), bottom);
    visible = true;
    break;
  }
  m_Preview.m_Visible = visible;
  m_Preview.m_Alpha = std::clamp(m_Preview.m_Alpha + (visible ? kPreviewFade : -kPreviewFade), 0, 255);
}

// ---- Options ------------------------------------------------------------------------

void CConfigScene::_DisplayClicked(int i) {
  CApp& app = *m_owner;
  if (i == 0) {
    const int chosen = _Config(kConfigChosenScreenMode);
    // A chosen size that is not a known code leaves the settings as they were.
    if (!IsModeCode(chosen)) return;
    _Config(kConfigSizeClass) = SizeClassOfMode(chosen);
    app.m_RequestedScreenMode = chosen;
    _Config(kConfigDisplayMode) = 0;
    _PrepareWindowed();
    return;
  }
  if (i >= 1 && i <= 3) {
    const int mode = _Config(kConfigScreenMode);
    if (IsModeCode(mode)) {
      _PrepareFullScreen();
      _Config(kConfigSizeClass) = SizeClassOfMode(mode);
      _Config(kConfigChosenScreenMode) = mode;
      app.m_RequestedScreenMode = mode;
      // Button 2 asks for 16 bits; both button 3 and the plain full-screen button 1 ask for 32.
      _Config(kConfigDisplayMode) = i == 2 ? 16 : 32;
    }
    if (i != 3) _StopSoundTests();
    return;
  }
  if (i >= kFirstSizeButton && i < kFirstSizeButton + 6) {
    const int index = i - kFirstSizeButton;
    const int mode = kModeOfSize[index];
    _DisableUnavailableSizes();
    // Indices 0 to 2 are the first shape and 3 to 5 the 4:3 one, each from large to small. Index 4
    // gives code 11, aspect value 1 and size class 1, the 1024-wide size.
    _Config(kConfigAspect43) = index < 3 ? 0 : 1;
    _Config(kConfigSizeClass) = index % 3;
    _Config(kConfigChosenScreenMode) = mode;
    // In full screen a new size is requested only with a depth of 16 or 32. In a window the
    // display mode is written as 0 along with the request.
    if (app.IsFullScreen()) {
      const int depth = _Config(kConfigDisplayMode);
      if (depth == 16 || depth == 32) app.m_RequestedScreenMode = mode;
    } else {
      _Config(kConfigDisplayMode) = 0;
      app.m_RequestedScreenMode = mode;
    }
    _StopSoundTests();
    return;
  }
  // Effects, waits, confirmations, explanations: on for the even buttons.
  const int slots[4] = {kConfigEffects, kConfigWaits, kConfigConfirm, kConfigShowHelp};
  // Button 13 gives pair (13 - 10) / 2 = 1, the waits, and being odd it writes 0, which is off.
  const int pair = (i - 10) / 2;
  if (pair >= 0 && pair < 4) _Config(slots[pair]) = i % 2 == 0 ? 1 : 0;
}

void CConfigScene::RebindKeys(CApp& app, bool swapped) {
  app.BindDecideKeys(swapped);
}

void CConfigScene::_ControlClicked(int i) {
  if (i <= 1) {
    _Config(kConfigSkipReadOnly) = i == 0 ? 1 : 0;
  } else if (i <= 6) {
    // Buttons 2 to 6 do not stand in the order of the action codes, so the table translates:
    // button 3 writes 2 and button 4 writes 1.
    _Config(kConfigRightClick) = kRightClickActions[i - 2];
  } else {
    const bool swapped = i == 8;
    _Config(kConfigSwapDecideKeys) = swapped ? 1 : 0;
    // The keys are bound at once, as writing the value alone would not change what they do.
    RebindKeys(*m_owner, swapped);
  }
}

void CConfigScene::_VoiceClicked(int i) {
  // Both ends are included: from 100 to 105 writes six slots. The caller derives the shared voices
  // afterwards.
  auto set = [this](int from, int to, int value) {
    for (int k = from; k <= to; ++k) _Config(k) = value;
  };
  switch (i) {
    case kVoicesOn:
      _Config(kConfigVoices) = 1;
      _Config(kConfigVoicePreset) = 0;
      set(100, 105, 100);
      set(150, 155, 100);
      return;
    case kVoicesOff:
      _Config(kConfigVoices) = 0;
      set(150, 155, 0);
      return;
    case kStopOnAdvance:
    case kKeepOnAdvance:
      _Config(kConfigStopVoiceOnErase) = i == kStopOnAdvance ? 1 : 0;
      return;
    case kFirstPreset:
    case kFirstPreset + 1:
    case kFirstPreset + 2: {
      const int preset = i - kFirstPreset + 1;
      _Config(kConfigVoicePreset) = preset;
      _Config(kConfigVoices) = preset == 3 ? 1 : 0;
      // First fills both blocks of twelve, then presets 2 and 3 turn part of them round. Preset 3
      // gives 100 in slots 100 to 104 and 111, and 0 in 105 to 110. Preset 2 gives the exact
      // opposite, and preset 1 stays at 0 throughout. Slots 150 to 161 follow the same pattern.
      const int all = preset == 3 ? 100 : 0;
      set(100, 111, all);
      set(150, 161, all);
      if (preset != 1) {
        set(105, 110, 100 - all);
        set(155, 160, 100 - all);
      }
      return;
    }
    case kVoicePageButton:
      OpenVoicePage();
      return;
    default:
      return;
  }
}

// Taking a preset off does not bring back the mix from before it: both blocks go to 100. The
// shared voices are derived here because the caller's branch for a cleared button does not do it.
void CConfigScene::_PresetOff() {
  _Config(kConfigVoicePreset) = 0;
  _Config(kConfigVoices) = 1;
  for (int k = 100; k <= 111; ++k) _Config(k) = 100;
  for (int k = 150; k <= 161; ++k) _Config(k) = 100;
  _UpdateVoiceGroups();
}

void CConfigScene::_PlaySoundTest(int test) {
  VeskGameSDK4th::Base::CSoundEx& sound = m_TestSounds[test];
  // A sound that cannot be loaded is noted in the trace and nothing is played.
  if (!sound.Load(kTestSounds[test])) {
    DebugTrace("CConfigScene::_PlaySoundTest() \"%s\" could not be loaded", kTestSounds[test]);
    return;
  }
  // The level is set before playing, so the test starts at its slider's volume.
  sound.SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(_Config(kTestVolumes[test])));
  sound.Play(true, 0.0);
}

void CConfigScene::_StopSoundTests() {
  for (int i = 0; i < kTestCount; ++i) {
    m_TestSounds[i].Stop();
    m_TestSounds[i].Release();
    // The marks have to be cleared by hand, because _UpdateWidgets does not look after the test
    // buttons.
    if (m_TestButtons[i].IsCheck()) m_TestButtons[i].ResetCheck();
  }
}

void CConfigScene::_CommandClicked(int i) {
  CApp& app = *m_owner;
  if (i == kDefault) {
    // Looks at the key setting before the defaults are written, since afterwards it could no
    // longer be seen that the keys were swapped.
    if (_Config(kConfigSwapDecideKeys) == 1) RebindKeys(*m_owner, false);
    app.m_ConfigData._SetDefaultConfig();
    const int index = _Global(kGlobalStartUpSize);
    // The defaults go back to the size stored for start-up, in a window. An index outside 0 to 5
    // asks for no change of screen.
    if (index >= 0 && index < 6) {
      const int mode = kModeOfSize[index];
      _Config(kConfigChosenScreenMode) = mode;
      _Config(kConfigAspect43) = index < 3 ? 0 : 1;
      _Config(kConfigSizeClass) = index % 3;
      app.m_RequestedScreenMode = mode;
      _Config(kConfigDisplayMode) = 0;
    }
    _StopSoundTests();
    _ApplyAndShow();
    if (m_VoicePageState != kPageClosed) m_VoicePageCounter.Set(0, 0, 0);
  } else if (i == kUndo) {
    _StopSoundTests();
    const int swapped = m_ConfigOnEntry.m_Config[kConfigSwapDecideKeys];
    // Both comparisons need the live values, so they come before the entry copy is written over
    // them.
    if (swapped != _Config(kConfigSwapDecideKeys)) RebindKeys(*m_owner, swapped != 0);
    const int chosen = m_ConfigOnEntry.m_Config[kConfigChosenScreenMode];
    if (chosen != _Config(kConfigScreenMode)) {
      const int depth = m_ConfigOnEntry.m_Config[kConfigDisplayMode];
      // Size and depth are packed into one number, 6 * depth index + size index. Mode 11 at 32
      // bits is 6 * 2 + 4 = 16; taken apart below, 16 % 6 = 4 gives mode 11 and 16 / 6 = 2 gives
      // 32 bits. -1 means there is no screen to go back to.
      const int depthIndex = depth == 0 ? 0 : depth == 16 ? 1 : depth == 32 ? 2 : -1;
      // An unknown size or depth leaves the index as it is.
      const int size = SizeIndexOfMode(chosen);
      if (depthIndex >= 0 && size >= 0) m_UndoScreenIndex = 6 * depthIndex + size;
    }
    m_ConfigOnEntry.CopyTo(app.m_ConfigData);
    if (m_UndoScreenIndex >= 0) {
      // -1 names no size, so _UpdateWidgets below marks none of the size buttons while the change
      // is still only requested.
      _Config(kConfigScreenMode) = -1;
      app.m_RequestedScreenMode = kModeOfSize[m_UndoScreenIndex % 6];
      const int depths[3] = {0, 16, 32};
      _Config(kConfigDisplayMode) = depths[m_UndoScreenIndex / 6];
    }
    _UpdateWidgets();
    app.ApplyConfigVolumes();
  } else {
    _Leave();
  }
}

void CConfigScene::_UpdateSliders(bool buttonUnderPointer) {
  CApp& app = *m_owner;
  // A drag lasts as long as the key is held, even when the pointer leaves the slider; letting go
  // ends it here.
  if (!app.m_VirtualKey.IsPush(kKeyDecide)) m_Dragging = false;
  const float s = screen::DesignScale(&app);
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const SIZE scale = m_ScaleImage.GetSize(), knob = m_KnobImage.GetSize();
  // Without a scale there is no unit to move by: the sliders stand still.
  if (scale.cx <= 0) {
    m_Dragging = false;
    return;
  }
  // Only the frame of the press can take hold of a slider. Holding the key and moving onto one
  // does nothing, nor does a press on a button.
  if (app.m_VirtualKey.IsTrigger(kKeyDecide) && !buttonUnderPointer && !m_Dragging) {
    for (int k = 0; k < kSliderCount; ++k) {
      int& value = _Config(kSliders[k].value);
      const SliderRects r = SliderGeometry(k, value, scale, knob, s);
      // The knob is tested before the slider because it lies on top of it; the other way round, a
      // press on the knob would jump by a page instead of starting a drag.
      if (Inside(r.knob, pointer.x, pointer.y)) {
        m_Dragging = true;
        m_DragSlider = k;
        break;
      }
      if (Inside(r.slider, pointer.x, pointer.y)) {
        value = PageValue(k, value, pointer.x, r.knob.left);
        _ApplyAndShow();
        break;
      }
    }
  }
  if (!m_Dragging) return;
  int& value = _Config(kSliders[m_DragSlider].value);
  const SliderRects r = SliderGeometry(m_DragSlider, value, scale, knob, s);
  const int dragged = DragValue(m_DragSlider, pointer.x, r.slider.left, scale.cx, s);
  // A negative result means no value could be worked out, so the old one is kept.
  if (dragged < 0) return;
  value = dragged;
  // The marks need no update here, as no button shows a slider's value; the knob and digits are
  // drawn from the configuration.
  app.ApplyConfigVolumes();
}

// ---- Drawing ------------------------------------------------------------------------

void CConfigScene::_DrawSliders(const D3DMATRIX& matrix, float s) {
  const SIZE fill = m_FillImage.GetSize(), scale = m_ScaleImage.GetSize(), knob = m_KnobImage.GetSize();
  for (int k = 0; k < kSliderCount; ++k) {
    const SliderPlace& p = kSliders[k];
    // Clamped for drawing only, so a stored value outside the range cannot push the knob or the
    // fill off the track.
    const int value = std::clamp(_Config(p.value), 0, p.range);
    const float x = static_cast<float>(p.trackX), y = static_cast<float>(p.trackY);
    m_TrackImage.DrawTransform(matrix, x, y, kWhite);
    // Multiplying before dividing keeps the whole-number result from dropping to 0: value 50 of a
    // range of 200 shows a quarter of the fill.
    const int shown = fill.cx * value / p.range;
    if (shown > 0)
      m_FillImage.DrawTransformAt(matrix, x, y, 0.0f, 0.0f, static_cast<float>(shown), static_cast<float>(fill.cy),
                                  kWhite);
    m_ScaleImage.DrawTransform(matrix, x, y, kWhite);
    m_KnobImage.DrawTransform(matrix, KnobX(k, value, scale.cx, knob.cx), static_cast<float>(p.knobY), kWhite);
    const ReadOut readOut = SliderReadOut(k, value);
    for (int place = 0; place < 3; ++place)
      if (readOut.digits[place] >= 0)
        m_Digits.DrawCellMatrix(matrix, static_cast<float>(p.digitX[place]) * s, static_cast<float>(p.digitY) * s,
                                kWhite, readOut.digits[place], 0);
  }
}

void CConfigScene::_DrawVoicePage(float s) {
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = m_owner->m_DrawFrame.GetDevice();
  const int v = m_VoicePageCounter.GetValue();
  // The counter is a percentage of the screen height: at 50, the page of a 720-pixel layout lies
  // 360 design pixels too low.
  const float drop = static_cast<float>(v * screen::kDesignHeight / 100);
  const SIZE screenSize = screen::ScreenSize(m_owner);
  // Black with its alpha in the top byte. Halfway through the slide the alpha is 50 * 128 / 100 =
  // 64, and with the page in place it is 128.
  const D3DCOLOR dimmer = static_cast<D3DCOLOR>(PageDimmerAlpha(v)) << 24;
  VeskGameSDK4th::Base::Graphics::DrawFillRect(device, dimmer, 0.0f, 0.0f, static_cast<float>(screenSize.cx),
                                               static_cast<float>(screenSize.cy));
  const D3DMATRIX moved = screen::PlaceMatrix(s, 0.0f, drop);
  m_VoicePageImage.DrawTransform(moved, static_cast<float>(kVoicePagePosition.x),
                                 static_cast<float>(kVoicePagePosition.y), kWhite);
  // The buttons lie at their scaled places; the matrix only moves them down.
  D3DMATRIX down = screen::ScaleMatrix(s);
  down._41 = 0.0f;
  // The shift is in screen pixels here, so the design distance is multiplied by the scale. Without
  // that the buttons would drift away from the page picture while it slides.
  down._42 = drop * s;
  for (CButton& button : m_CharacterButtons) button.DrawMatrix(button.IsCheck() ? kWhite : kCharacterOff, down);
  m_VoicePageCloseManager.DrawMatrix(down, kWhite);
}

// Draws from back to front, so the order decides what covers what. The frame, the band and the
// question come after the voice page and stay visible above it.
void CConfigScene::Draw() {
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = screen::BeginScreenDraw(m_owner);
  if (device == nullptr) return;
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  const D3DMATRIX matrix = screen::ScaleMatrix(s);

  m_Parts.DrawBackground(s);
  m_Parts.DrawFilter(s);
  for (int i = 0; i < 4; ++i)
    m_PanelImages[i].DrawTransform(matrix, static_cast<float>(kPanelPositions[i].x),
                                   static_cast<float>(kPanelPositions[i].y), kWhite);
  _DrawSliders(matrix, s);
  m_DisplayManager.DrawButtonsMatrix(matrix);
  m_ControlManager.DrawButtonsMatrix(matrix);
  m_VoiceManager.DrawButtonsMatrix(matrix);
  m_TestManager.DrawMatrix(matrix, kWhite);
  m_StepManager.DrawMatrix(matrix, kWhite);
  m_StartUpManager.DrawMatrix(matrix, kWhite);
  m_CommandManager.DrawButtonsMatrix(matrix);
  m_Parts.DrawEmblem(CMenuBar::kConfig, s);
  m_MenuBar.Draw(matrix);
  // Linear filtering holds for the explanations and what is drawn after them; the last line goes
  // back to point filtering for whoever draws next.
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  if (_Config(kConfigShowHelp) != 0) {
    m_CommandManager.DrawExplanationsMatrix(matrix);
    // Explanations of the panels are hidden as soon as the page is asked for. The loop ends before
    // entry 21, which has no picture.
    if (m_VoicePageState == kPageClosed)
      for (int k = 0; k < kHelpPictures; ++k) m_HelpImages[k].DrawMatrix(matrix);
  }
  if (m_Preview.m_Alpha > 0) m_Preview.Draw();
  if (m_VoicePageState != kPageClosed) _DrawVoicePage(s);
  m_Parts.DrawFrame(s);
  m_Parts.DrawBand(s);
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

// Lists the pictures and test sounds this screen loads by fixed names; what the menu bar and the
// shared decoration load is not included. A name added to _LoadImages belongs here too.
std::vector<std::string> CConfigScene::FixedFiles() {
  using namespace config_layout;
  std::vector<std::string> files = {
      kDisplayPanelFile, kTextPanelFile, kControlPanelFile, kSoundPanelFile, kCommandFile, kCommandHelpFile,
      kDisplayFile,      kSwitchFile,    kStepFile,         kStartUpFile,    kControlFile, kPresetFile,
      kTestFile,         kTrackFile,     kFillFile,         kScaleFile,      kKnobFile,    kDigitFile,
      kVoicePageFile,    kCharacterFile, kCloseFile};
  files.insert(files.end(), std::begin(kTestSounds), std::end(kTestSounds));
  for (const HelpSheet& sheet : kHelpSheets) files.emplace_back(sheet.file);
  return files;
}
