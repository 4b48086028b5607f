// The scene replay list; for now it returns to its caller at once.
#pragma once

#include "screens/stand_in_scene.h"

class CPlayViewScene : public CStandInScene {
 protected:
  void _OnIdle() override { _ReturnToCaller(); }
};
