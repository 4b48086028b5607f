// The game's scenes are tasks with a back-pointer to their owner: the
// application for the scenes of the application's scene control, the main
// game for the sub-scenes of the story.
#pragma once

#include "base/mediator.h"
#include "gamebase/task.h"

class CApp;
class CGameMainScene;

class IGameTask : public VeskGameSDK4th::GameBase::ITask, public VeskGameSDK4th::Base::mediator<CApp> {};

class IGameMainTask : public VeskGameSDK4th::GameBase::ITask,
                      public VeskGameSDK4th::Base::mediator<CGameMainScene> {};
