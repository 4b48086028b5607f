// The sound room; for now the plain system screen.
#pragma once

#include "screens/plain_system_scene.h"

class CSoundViewScene : public CPlainSystemScene {
 public:
  CSoundViewScene() : CPlainSystemScene(CMenuBar::kSoundView) {}
};
