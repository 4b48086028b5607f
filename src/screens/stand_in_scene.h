// The least form of a screen that this game does not show yet: it waits for
// the change into it to end, then moves on once (to the logo, the story, or back
// to its caller), drawing black meanwhile.
#pragma once

#include "screens/game_task.h"

class CStandInScene : public IGameTask {
 public:
  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

 protected:
  virtual void _OnIdle() = 0;
  // Clears the leaving flag, as the title's set-up does.
  void _ClearLeavingFlag();
  void _JumpToLogo();
  void _JumpToStory();
  // Back to the caller as a called screen leaves: the title's return mark
  // turns into its returned form.
  void _ReturnToCaller();

 private:
  bool m_bDone = false;
};
