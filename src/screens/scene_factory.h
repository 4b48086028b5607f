// The game's table of scene kinds: the factory that turns a kind into a new
// scene for the application's scene control.
#pragma once

#include "base/mediator.h"
#include "gamebase/task_factory.h"

class CApp;

namespace SceneKind {
using Kind = int;
constexpr Kind kBegin = 0;
constexpr Kind kBeginScript = 1;
constexpr Kind kStartUp = 4;
constexpr Kind kLogo = 5;
constexpr Kind kTitle = 6;
constexpr Kind kLoad = 7;
constexpr Kind kSave = 8;
constexpr Kind kCgView = 9;
constexpr Kind kInnerCgView = 10;
constexpr Kind kPlayView = 11;
constexpr Kind kSoundView = 12;
constexpr Kind kConfig = 13;
constexpr Kind kGameMain = 14;
constexpr Kind kGameMainPlayView = 15;
constexpr Kind kGameMainSkipTitle = 16;
constexpr Kind kGameMainRestore = 17;
constexpr Kind kGameMainRestoreSelection = 18;
constexpr Kind kGameMainTrial = 19;
constexpr Kind kJumpToExit = 20;
constexpr Kind kJumpToTitle = 21;
constexpr Kind kJumpToGameMain = 22;
constexpr Kind kJumpToGameMainPlayView = 23;
constexpr Kind kJumpToGameMainSkipTitle = 24;
constexpr Kind kJumpToGameMainRestore = 25;
constexpr Kind kJumpToGameMainRestoreSelection = 26;
constexpr Kind kJumpToGameMainTrial = 27;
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
