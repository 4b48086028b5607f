// The scene in which a talk script plays on one of the frame's talk managers
// (the story's, or the replay's): it feeds the manager the player's input,
// answers the message window's buttons and returns to its caller when the
// script has ended.
#pragma once

#include <memory>

#include "scriptframe/execute_scene.h"
#include "scriptframe/message_box_task.h"

namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteTalkScene : public IExecuteScene {
 public:
  explicit CExecuteTalkScene(bool replay) : m_Replay(replay) {}
  ~CExecuteTalkScene() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;
  void DrawCapture() override;

  bool IsReplay() const { return m_Replay; }
  // The exit question; null before OnAdd.
  CGameScript_MessageBoxTask* GetMessageBox() const { return m_pMessageBox.get(); }

 private:
  GameLibrary::CTalkManager* _Talk() const;
  void _Clear();
  // The box's own input and answers; true while it holds the input.
  bool _UpdateMessageBox(bool open);
  void _AskExit();

  bool m_Replay;
  bool m_Returned = false;
  std::unique_ptr<CGameScript_MessageBoxTask> m_pMessageBox;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
