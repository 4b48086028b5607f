#include "screens/app_scene_factory.h"

namespace {

// Until the game's scenes exist every kind has none.
class CNoSceneFactory : public VeskGameSDK4th::GameBase::ITaskFactory {
 public:
  VeskGameSDK4th::GameBase::ITask* Create(int) override { return nullptr; }
  void Destroy(VeskGameSDK4th::GameBase::ITask* task) override { delete task; }
};

}  // namespace

std::unique_ptr<VeskGameSDK4th::GameBase::ITaskFactory> MakeAppSceneFactory(CApp*) {
  return std::make_unique<CNoSceneFactory>();
}
