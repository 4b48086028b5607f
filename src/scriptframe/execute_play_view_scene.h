// The frame's play view (the unlocked replay rooms).
#pragma once

#include "scriptframe/menu_stand_in.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecutePlayViewScene : public CExecuteMenuStandIn {};

}  // namespace VeskGameSDK4th::GameFrameWithScript
