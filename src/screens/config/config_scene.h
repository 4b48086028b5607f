// The configuration screen: four panels of options over a random background.
// Every change goes straight into the application's configuration and is
// applied at once; a copy taken on entry lets the player undo it all. A page
// of per-character voice switches slides in over the panels, and a miniature
// of the desktop shows what a window size would look like.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motion_texture_families.h"
#include "graphics/texture_multi.h"
#include "screens/config/config_layout.h"
#include "screens/start_up/screen_size_preview.h"
#include "screens/system/button_manager.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"
#include "screens/system/menu_bar.h"
#include "screens/system/screen_common.h"
#include "screens/system/system_screen_parts.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"

class CConfigScene : public IGameTask,
                     public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig,
                     public IChangeWindow {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  using CButton = VeskGameSDK4th::GameBase::CButton;
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;
  enum Group { kDisplayGroup, kControlGroup, kVoiceGroup, kTestGroup, kStepGroup, kStartUpGroup };
  static constexpr int kInputGuardFrames = 30;

  CConfigScene();
  ~CConfigScene() override;
  CConfigScene(const CConfigScene&) = delete;
  CConfigScene& operator=(const CConfigScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  void OnUpdateConfig(const CConfigData& config) override;

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override {}
  void AfterChangeWindowDone() override;

  // The keyboard's Space and Return on decide and cancel for the swap
  // setting, as the key buttons, default and undo leave them.
  static void RebindKeys(CApp& app, bool swapped);

  // Every screen called from the title marks its return this way.
  static void _ConvertTitleReturn(CApp* app) { screen::ConvertTitleReturn(app); }

  // What the player sees and tests read.
  CMenuBar& GetMenuBar() { return m_MenuBar; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  CSystemScreenParts& GetParts() { return m_Parts; }
  CButton& GetCommandButton(int i) { return m_CommandButtons[i]; }
  CButton& GetDisplayButton(int i) { return m_DisplayButtons[i]; }
  CButton& GetControlButton(int i) { return m_ControlButtons[i]; }
  CButton& GetVoiceButton(int i) { return m_VoiceButtons[i]; }
  CButton& GetTestButton(int i) { return m_TestButtons[i]; }
  CButton& GetStepButton(int i) { return m_StepButtons[i]; }
  CButton& GetStartUpButton() { return m_StartUpButton; }
  CButton& GetCharacterButton(int i) { return m_CharacterButtons[i]; }
  CButton& GetVoicePageCloseButton() { return m_VoicePageCloseButton; }
  VeskGameSDK4th::Base::CSoundEx& GetTestSound(int i) { return m_TestSounds[i]; }
  VeskGameSDK4th::GameBase::CRotateFade2MotionTexture& GetHelpImage(int k) { return m_HelpImages[k]; }
  const CConfigData& GetConfigOnEntry() const { return m_ConfigOnEntry; }
  CScreenSizePreview& GetPreview() { return m_Preview; }
  int GetVoicePageState() const { return m_VoicePageState; }
  // Asks for the voice page as its button does.
  void OpenVoicePage();
  int GetVoicePageSlide() const { return m_VoicePageCounter.GetValue(); }
  int GetUndoScreenIndex() const { return m_UndoScreenIndex; }
  bool IsDragging() const { return m_Dragging; }
  int GetDragSlider() const { return m_DragSlider; }
  bool IsLeaving() const { return m_bLeaving || m_MenuBar.m_Leaving; }
  // Milliseconds the last load of the pictures took.
  unsigned GetLoadMilliseconds() const { return m_LoadMilliseconds; }
  // How many times the pictures were loaded (on entry and after each size change).
  int GetLoadCount() const { return m_LoadCount; }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  using CHelp = VeskGameSDK4th::GameBase::CRotateFade2MotionTexture;

  void _LoadImages();
  void _ReleaseImages();
  // Every button list of the screen, in update order.
  std::array<CButtonManager*, 9> _Managers();
  void _CreateButton(CButton& button, CTextureMulti& sheet, const config_layout::ButtonPlace& place, int x, int y,
                     float s);
  CTextureMulti& _Sheet(const char* file);
  void _DisableTestsWhileStoryPlays();
  void _UpdateWidgets();
  void _DisableUnavailableSizes();
  void _PrepareFullScreen();
  void _PrepareWindowed();
  void _DisableTooLargeSizes();
  void _UpdateHelpImages();
  bool _UpdateVoicePage();
  void _UpdateVoiceGroups();
  void _PlaySoundTest(int test);
  void _StopSoundTests();
  void _UpdateSliders(bool buttonUnderPointer);
  void _UpdatePreview();
  void _Leave();

  // Update's steps, one a panel, in the order it runs them.
  // The pointer to the open question, or to the buttons of the page that
  // shows; false while a question is open.
  bool _PassInput();
  void _UpdateCommands();
  // Cancel closes the voice page or leaves the screen; true when pressed.
  bool _UpdateCancel();
  // A button's pointer sounds; true when it was checked this frame.
  bool _Pressed(const CButton& button, bool* overButton);
  void _UpdateDisplayPanel(bool* overButton);
  void _UpdateControlPanel(bool* overButton);
  void _UpdateVoicePanel(bool* overButton);
  void _UpdateStepButtons(bool* overButton);
  void _UpdateSoundTests(bool* overButton);
  void _UpdateStartUpBox(bool* overButton);
  // True when the voice page's close button asked to close it.
  bool _UpdateCharacterPage();

  // The groups' actions; each answers whether anything ran.
  void _DisplayClicked(int i);
  void _ControlClicked(int i);
  void _VoiceClicked(int i);
  void _PresetOff();
  void _CommandClicked(int i);
  void _ApplyAndShow();

  int& _Config(int i);
  int _Global(int i) const;

  void _DrawSliders(const D3DMATRIX& matrix, float s);
  void _DrawVoicePage(float s);

  CConfigData m_ConfigOnEntry;
  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CMenuBar m_MenuBar;
  // Background, filter, frame, the turning emblem and the 4:3 band.
  CSystemScreenParts m_Parts;
  CTextureMulti m_PanelImages[4];
  // Button sheets by file, loaded once each.
  CTextureMulti m_CommandImage, m_DisplayImage, m_SwitchImage, m_StepImage, m_StartUpImage, m_ControlImage,
      m_PresetImage, m_TestImage, m_CharacterImage, m_CloseImage;
  CTextureMulti m_TrackImage, m_FillImage, m_ScaleImage, m_KnobImage, m_DigitImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Digits;
  CTextureMulti m_CommandHelpImage;
  CTextureMulti m_HelpSheets[4];
  CTextureMulti m_VoicePageImage;

  CButton m_CommandButtons[config_layout::kCommandCount];
  CButtonManager m_CommandManager;
  CHelp m_CommandLabels[config_layout::kCommandCount];
  CButton m_DisplayButtons[config_layout::kDisplayCount];
  CButtonManager m_DisplayManager;
  CButton m_ControlButtons[config_layout::kControlCount];
  CButtonManager m_ControlManager;
  CButton m_VoiceButtons[config_layout::kVoiceCount];
  CButtonManager m_VoiceManager;
  CButton m_TestButtons[config_layout::kTestCount];
  CButtonManager m_TestManager;
  VeskGameSDK4th::Base::CSoundEx m_TestSounds[config_layout::kTestCount];
  CButton m_StepButtons[config_layout::kStepCount];
  CButtonManager m_StepManager;
  CButton m_StartUpButton;
  CButtonManager m_StartUpManager;
  CHelp m_HelpImages[config_layout::kHelpCount];
  CButton m_CharacterButtons[config_layout::kCharacterCount];
  CButtonManager m_CharacterManager;
  CButton m_VoicePageCloseButton;
  CButtonManager m_VoicePageCloseManager;
  int m_VoicePageState = config_layout::kPageClosed;
  VeskGameSDK4th::Base::CQuadraticCounter m_VoicePageCounter;
  int m_UndoScreenIndex = -1;
  CScreenSizePreview m_Preview;
  bool m_Dragging = false;
  int m_DragSlider = 0;

  bool m_bLeaving = false;
  bool m_bRegistered = false;
  bool m_bListening = false;
  unsigned m_LoadMilliseconds = 0;
  int m_LoadCount = 0;
};
