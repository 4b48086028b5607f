// The scene in which a talk script plays on one of the frame's talk managers
// (the story's, or the replay's): it feeds the manager the player's input,
// answers the message window's sixteen buttons and the right-click shortcut,
// asks the title and exit questions in the frame's own box, fades the screen
// out before the program closes, and returns to its caller once the script
// has ended. One that has no caller and shows no message window (reached by
// a jump before any talk script was started) asks the title question on the
// cancel key.
#pragma once

#include <memory>

#include "base/counter.h"
#include "scriptframe/execute_scene.h"
#include "scriptframe/message_box_task.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteTalkScene : public IExecuteScene, public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  // The screens the buttons and the right click call.
  static constexpr int kCallTransition = 1;
  static constexpr int kCallFrames = 20;
  static constexpr int kExitFadeSteps = 60;
  static constexpr int kSoundFadeMilliseconds = 1000;

  explicit CExecuteTalkScene(bool replay) : m_Replay(replay) {}
  ~CExecuteTalkScene() override;
  CExecuteTalkScene(const CExecuteTalkScene&) = delete;
  CExecuteTalkScene& operator=(const CExecuteTalkScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;
  void DrawCapture() override;

  void OnUpdateConfig(const VeskGameSDK4th::GameLibrary::CConfigData& /*config*/) override {}

  bool IsReplay() const { return m_Replay; }
  bool IsExiting() const { return m_Exiting; }
  bool HasReturned() const { return m_Returned; }
  int GetFadeLevel() const { return m_FadeLevel.GetValue(); }
  // The title and exit questions; null before OnAdd.
  CGameScript_MessageBoxTask* GetMessageBox() const { return m_pMessageBox.get(); }

 private:
  GameLibrary::CTalkManager* _Talk() const;
  void _Clear();
  void _GoToTitle();
  void _StartExit();
  // The box of the kind, or the answer without asking when the player
  // turned the questions off.
  void _Ask(int kind);
  void _StopVoices();
  void _ReleaseAskers();
  void _RightClick(int action);
  // Reached by a jump with nothing to play (no talk script was started on
  // the talk manager): no message window, so none of its buttons, and no
  // scene to go back to.
  bool _IsDeadEnd();
  void _MessageWindowButtons();

  bool m_Replay;
  bool m_Returned = false;
  std::unique_ptr<CGameScript_MessageBoxTask> m_pMessageBox;
  bool m_Exiting = false;
  VeskGameSDK4th::Base::CLinearCounter m_FadeLevel;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
