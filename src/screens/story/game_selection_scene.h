// The story's choice: the talk screen dims, a frame swings in, one to three
// choice buttons appear on a plate. The story prepared the choice in the game
// data (the button sheet, the number of choices, the sheet's columns and each
// choice's cell column); the chosen index goes back into the game data after
// a snapshot of the game is taken, from which the player can come back to the
// choice later. The talk engine runs underneath: its pictures and message
// window stay, and the window's buttons keep their meaning.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "graphics/texture_multi.h"
#include "screens/story/choice_frame.h"
#include "screens/system/button_manager.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"
#include "talk/game_data.h"
#include "talk/talk_message_manager.h"

class CApp;

namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}

class CGameSelectionScene : public IGameMainTask, public IChangeWindow {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  using enum VeskGameSDK4th::GameLibrary::CTalkMessageManager::ButtonId;
  enum State : int { kOpening = 1, kChoosing = 2, kClosing = 3, kDone = 4 };

  static constexpr const char* kPlateFile = "obj\\a003_003.bmp";
  static constexpr int kMaxChoices = 3;
  static constexpr int kSheetRows = 5;
  static constexpr int kGuardFrames = 30;

  CGameSelectionScene() = default;
  ~CGameSelectionScene() override;
  CGameSelectionScene(const CGameSelectionScene&) = delete;
  CGameSelectionScene& operator=(const CGameSelectionScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}
  void DrawCapture() override;

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;

  // Where choice i of n stands, in the 1280-wide design; w is the cell width.
  static POINT ChoicePosition(int count, int index, int cellWidth);

  int GetState() const { return m_State; }
  int GetChoiceCount() const { return m_ChoiceCount; }
  // False when the game data held a choice that cannot be shown.
  bool IsShown() const { return !m_bSkipped; }
  VeskGameSDK4th::GameBase::CButton& GetButton(int i) { return m_pButtons[static_cast<std::size_t>(i)]; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  const CChoiceFrame& GetFrame() const { return m_Frame; }
  int GetFlash() const { return m_Flash.GetValue(); }
  int GetFade() const { return m_Fade.GetValue(); }

 private:
  CApp* _App() const;
  VeskGameSDK4th::GameLibrary::CTalkManager* _Talk() const;
  int& _System(int index);
  int& _Config(int index);
  bool _IsPlayView() const;
  bool _IsIdle();
  void _StopVoices();
  void _ResetQuestionButtons();
  void _EndReplay();
  // False, traced, when the choice in the game data cannot be shown.
  bool _CheckChoice();
  void _Setup();
  void _ShowMessageWindow();
  void _AnswerQuestion(bool cancel);
  void _StepState();
  // The message window's buttons; false when the update ends there.
  bool _WindowButtons();
  void _DrawChoice();
  float _Scale();

  VeskGameSDK4th::GameLibrary::CGameData m_Buffer1;
  VeskGameSDK4th::GameLibrary::CGameData m_Buffer2;
  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Plate;
  int m_ChoiceCount = 0;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Sheet;
  std::unique_ptr<VeskGameSDK4th::GameBase::CButton[]> m_pButtons;
  CButtonManager m_ChoiceList;
  VeskGameSDK4th::Base::CLinearCounter m_Fade;
  int m_State = kOpening;
  int m_PlateAlpha = 0;
  CChoiceFrame m_Frame;
  VeskGameSDK4th::Base::CQuadraticCounter m_Flash;
  int m_FlashStart = 200;
  int m_OpeningStep = 0;
  bool m_bSkipped = false;
  bool m_bEndReplay = false;
};
