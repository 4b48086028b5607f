// The base of every scene of the script frame's own scene control. Scenes
// reach the frame through their back-pointer, set by the frame's factory.
// Nothing of a running scene is saved: after a load the frame re-creates its
// scenes from the saved scene history.
#pragma once

#include "base/file/archive.h"
#include "base/mediator.h"
#include "gamebase/task.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CGameFrameWithScript;

class IExecuteScene : public VeskGameSDK4th::GameBase::ITask,
                      public VeskGameSDK4th::Base::mediator<CGameFrameWithScript>,
                      public VeskGameSDK4th::Base::File::ISerialize {
 public:
  void DrawCapture() override { Draw(); }
  void Serialize(VeskGameSDK4th::Base::File::IArchive& archive) override;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
