// Short-lived scenes that tidy up (music, talk sounds, the scene stack), show
// black until the change into them is over, and then request the real
// target: the exit, the title or the main game in one of its modes.
#pragma once

#include "screens/system/game_task.h"

class CJumpSceneBase : public IGameTask {
 public:
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

 protected:
  // Runs once the scene change into the task has ended.
  virtual void _OnIdle() = 0;
  // The clean-ups of OnAdd.
  void _FadeOutMusic();
  void _StopTalkSounds(bool withPlayView);
  void _ResetTalkManagers();
  void _Jump(int sceneKind, int transitionType, int frames);
};

// Music only.
class CJumpMusicOnlyScene : public CJumpSceneBase {
 public:
  void OnAdd() override { _FadeOutMusic(); }
};

// Scene stack, both talk managers' sounds and the music.
class CJumpFullCleanScene : public CJumpSceneBase {
 public:
  void OnAdd() override;
};

class CJumpToExitScene : public CJumpMusicOnlyScene {
 protected:
  void _OnIdle() override;
};

class CJumpToTitleScene : public CJumpFullCleanScene {
 protected:
  void _OnIdle() override;
};

class CJumpToGameMainScene : public CJumpMusicOnlyScene {
 protected:
  void _OnIdle() override;
};

// The replay's clean-up leaves the scene stack and the replay's talk manager
// alone.
class CJumpToGameMainPlayViewScene : public CJumpSceneBase {
 public:
  void OnAdd() override;

 protected:
  void _OnIdle() override;
};

class CJumpToGameMainSkipTitleScene : public CJumpMusicOnlyScene {
 protected:
  void _OnIdle() override;
};

class CJumpToGameMainRestoreScene : public CJumpFullCleanScene {
 protected:
  void _OnIdle() override;
};

class CJumpToGameMainRestoreSelectionScene : public CJumpFullCleanScene {
 protected:
  void _OnIdle() override;
};

class CJumpToGameMainTrial : public CJumpMusicOnlyScene {
 protected:
  void _OnIdle() override;
};
