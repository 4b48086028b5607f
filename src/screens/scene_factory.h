// The game's table of scene kinds: the factory that turns a kind into a new
// scene for the application's scene control.
#pragma once

#include "base/mediator.h"
#include "gamebase/task_factory.h"

class CApp;

namespace SceneKind {
constexpr int kBegin = 0;
constexpr int kBeginScript = 1;
constexpr int kStartUp = 4;
constexpr int kLogo = 5;
constexpr int kTitle = 6;
constexpr int kLoad = 7;
constexpr int kSave = 8;
constexpr int kCgView = 9;
constexpr int kInnerCgView = 10;
constexpr int kPlayView = 11;
constexpr int kSoundView = 12;
constexpr int kConfig = 13;
constexpr int kGameMain = 14;
constexpr int kGameMainPlayView = 15;
constexpr int kGameMainSkipTitle = 16;
constexpr int kGameMainRestore = 17;
constexpr int kGameMainRestoreSelection = 18;
constexpr int kGameMainTrial = 19;
constexpr int kJumpToExit = 20;
constexpr int kJumpToTitle = 21;
constexpr int kJumpToGameMain = 22;
constexpr int kJumpToGameMainPlayView = 23;
constexpr int kJumpToGameMainSkipTitle = 24;
constexpr int kJumpToGameMainRestore = 25;
constexpr int kJumpToGameMainRestoreSelection = 26;
constexpr int kJumpToGameMainTrial = 27;
}  // namespace SceneKind

class CSceneFactory : public VeskGameSDK4th::GameBase::ITaskFactory, public VeskGameSDK4th::Base::mediator<CApp> {
 public:
  explicit CSceneFactory(CApp* app = nullptr) { SetOwner(app); }

  // A new scene with its back-pointer set, or null for a kind without one.
  VeskGameSDK4th::GameBase::ITask* Create(int kind) override;
  void Destroy(VeskGameSDK4th::GameBase::ITask* task) override { DestroyScene(task); }

  // Shared with the main game's own factory.
  static void DestroyScene(VeskGameSDK4th::GameBase::ITask* task) { delete task; }
};
