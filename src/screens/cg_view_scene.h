// The CG gallery; for now the plain system screen.
#pragma once

#include "screens/plain_system_scene.h"

class CCgViewScene : public CPlainSystemScene {
 public:
  CCgViewScene() : CPlainSystemScene(CMenuBar::kCgView) {}
};
