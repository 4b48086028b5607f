// The frame's configuration screen.
#pragma once

#include "scriptframe/menu_stand_in.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteConfigScene : public CExecuteMenuStandIn {};

}  // namespace VeskGameSDK4th::GameFrameWithScript
