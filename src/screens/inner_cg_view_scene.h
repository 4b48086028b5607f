// The gallery's full-size viewer; for now it returns to its caller at once.
#pragma once

#include "screens/stand_in_scene.h"

class CInnerCgViewScene : public CStandInScene {
 protected:
  void _OnIdle() override { _ReturnToCaller(); }
};
