// The two scenes that end a game inside the frame: black while the talk
// sounds fade, then both talk managers reset, the history and game data
// cleared, and the story's entry script (or the title script) started anew.
#pragma once

#include <cstdint>

#include "scriptframe/execute_scene.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteClearAndJumpScene : public IExecuteScene {
 public:
  // The update on which the jump is made.
  static constexpr std::int32_t kJumpFrame = 70;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

 protected:
  virtual void _Jump() = 0;

 private:
  std::int32_t m_Frame = 0;
};

class CExecuteClearAndJumpInitScene : public CExecuteClearAndJumpScene {
 protected:
  void _Jump() override;
};

class CExecuteClearAndJumpTitleScene : public CExecuteClearAndJumpScene {
 protected:
  void _Jump() override;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
