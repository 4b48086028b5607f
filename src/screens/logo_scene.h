// The logo; for now it opens the game on the story.
#pragma once

#include "screens/stand_in_scene.h"

class CLogoScene : public CStandInScene {
 public:
  void OnAdd() override { _ClearLeavingFlag(); }

 protected:
  void _OnIdle() override { _JumpToStory(); }
};
