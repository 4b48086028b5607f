// The least form of a menu screen of the frame that is not built yet: it
// shows black and goes back to its caller once no transition runs.
#pragma once

#include "scriptframe/execute_scene.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteMenuStandIn : public IExecuteScene {
 public:
  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

 private:
  bool m_Returned = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
