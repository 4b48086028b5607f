// The scene in which a talk script plays on one of the frame's talk managers
// (the story's, or the replay's): it feeds the manager the player's input,
// answers the message window's buttons and returns to its caller when the
// script has ended.
#pragma once

#include "scriptframe/execute_scene.h"

namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteTalkScene : public IExecuteScene {
 public:
  explicit CExecuteTalkScene(bool replay) : m_Replay(replay) {}

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}
  void DrawCapture() override;

  bool IsReplay() const { return m_Replay; }

 private:
  GameLibrary::CTalkManager* _Talk() const;
  void _Clear();

  bool m_Replay;
  bool m_Returned = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
