// The story's sub-scene in which a talk script plays. The talk engine belongs
// to the application; this scene feeds it the player's input each frame,
// answers its message window's buttons, asks before leaving, and moves the
// story on when the script has run out. In replay mode it plays one episode
// on the application's replay talk engine.
#pragma once

#include <memory>

#include "base/win_msg_hook.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"
#include "talk/game_data.h"
#include "talk/talk_message_manager.h"

class CApp;

namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}

class CGameTalkScene : public IGameMainTask, public VeskGameSDK4th::Base::IWinMsgHook, public IChangeWindow {
 public:
  // Message-window button roles: the message window's button ids.
  using enum VeskGameSDK4th::GameLibrary::CTalkMessageManager::ButtonId;
  static constexpr int kRoleCount = kReturnSystem + 1;

  explicit CGameTalkScene(bool playView);
  ~CGameTalkScene() override;
  CGameTalkScene(const CGameTalkScene&) = delete;
  CGameTalkScene& operator=(const CGameTalkScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}
  void DrawCapture() override;

  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;
  // Writes the game data and the choice snapshot aside before the device
  // goes, and takes them back after (the story's sub-scenes share these).
  static void SaveWindowChangeState(CApp* app);
  static void LoadWindowChangeState(CApp* app, VeskGameSDK4th::GameLibrary::CGameData& buffer1,
                                    VeskGameSDK4th::GameLibrary::CGameData& buffer2);

  bool IsPlayView() const { return m_bPlayView; }
  bool IsEnded() const { return m_bEnded; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }

  static constexpr const char* kStateFile = "%s\\save00.sav";
  static constexpr const char* kSnapshotFile = "%s\\save00s.sav";

 private:
  CApp* _App() const;
  VeskGameSDK4th::GameLibrary::CTalkManager* _Talk() const;
  int& _Config(int index);
  bool _IsIdle();
  void _StopVoices();
  void _ResetQuestionButtons();
  void _EndReplay();
  void _AnswerQuestion();
  // The two button chains; false when the update ends there.
  bool _FirstButtonChain();
  void _SecondButtonChain();
  void _EndOfScript();

  VeskGameSDK4th::GameLibrary::CGameData m_Buffer1;
  VeskGameSDK4th::GameLibrary::CGameData m_Buffer2;
  bool m_bSoundPaused = false;
  bool m_bPlayView;
  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  bool m_bEnded = false;
  bool m_bEndReplay = false;
};
