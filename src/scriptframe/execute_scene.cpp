/*
 * The base Serialize neither reads from nor writes to the archive.
 */
#include "scriptframe/execute_scene.h"

namespace VeskGameSDK4th::GameFrameWithScript {

void IExecuteScene::Serialize(VeskGameSDK4th::Base::File::IArchive&) {}

}  // namespace VeskGameSDK4th::GameFrameWithScript
