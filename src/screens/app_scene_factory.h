// The scene factory the application runs its scenes with.
#pragma once

#include <memory>

#include "gamebase/task_factory.h"

class CApp;

std::unique_ptr<VeskGameSDK4th::GameBase::ITaskFactory> MakeAppSceneFactory(CApp* app);
