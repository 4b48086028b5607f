// The frame's CG view: the gallery pages and the full-size view inside them.
#pragma once

#include "scriptframe/menu_stand_in.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteCgViewScene : public CExecuteMenuStandIn {};
class CExecuteCgViewInnerScene : public CExecuteMenuStandIn {};

}  // namespace VeskGameSDK4th::GameFrameWithScript
