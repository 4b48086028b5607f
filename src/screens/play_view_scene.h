// The scene replay list; for now the plain system screen.
#pragma once

#include "screens/plain_system_scene.h"

class CPlayViewScene : public CPlainSystemScene {
 public:
  CPlayViewScene() : CPlainSystemScene(CMenuBar::kPlayView) {}
};
