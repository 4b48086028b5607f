// The frame's sound view.
#pragma once

#include "scriptframe/menu_stand_in.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteSoundViewScene : public CExecuteMenuStandIn {};

}  // namespace VeskGameSDK4th::GameFrameWithScript
