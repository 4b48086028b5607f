// The configuration screen; for now the plain system screen.
#pragma once

#include "screens/plain_system_scene.h"
#include "screens/screen_common.h"

class CConfigScene : public CPlainSystemScene {
 public:
  CConfigScene() : CPlainSystemScene(CMenuBar::kConfig) {}
  // Every screen called from the title marks its return this way.
  static void _ConvertTitleReturn(CApp* app) { screen::ConvertTitleReturn(app); }
};
