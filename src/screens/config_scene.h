// The configuration screen; for now it returns to its caller at once.
#pragma once

#include "screens/screen_common.h"
#include "screens/stand_in_scene.h"

class CConfigScene : public CStandInScene {
 public:
  // Every screen called from the title marks its return this way.
  static void _ConvertTitleReturn(CApp* app) { screen::ConvertTitleReturn(app); }

 protected:
  void _OnIdle() override { _ReturnToCaller(); }
};
