// The start-up screen; for now it goes on to the logo.
#pragma once

#include "screens/stand_in_scene.h"

class CStartUpScene : public CStandInScene {
 public:
  void OnAdd() override { _ClearLeavingFlag(); }

 protected:
  void _OnIdle() override { _JumpToLogo(); }
};
