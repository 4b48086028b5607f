// Tasks are created by kind number through a factory that belongs to its
// user (the game's scene factories, the script frame's task factory); the
// containers keep the factory to give the task back to it.
#pragma once

#include "gamebase/task.h"

namespace VeskGameSDK4th::GameBase {

class ITaskFactory {
 public:
  // A new task of the kind, or null when there is none or creation failed.
  virtual ITask* Create(int kind) = 0;
  // Deletes a task that this factory created.
  virtual void Destroy(ITask* task) = 0;
  virtual ~ITaskFactory() = default;
};

}  // namespace VeskGameSDK4th::GameBase
