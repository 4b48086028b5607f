// The title; for now it ends the program, so "Title" and the story's end close the game.
#pragma once

#include "screens/stand_in_scene.h"

class CTitleScene : public CStandInScene {
 public:
  void OnAdd() override { _ClearLeavingFlag(); }

 protected:
  void _OnIdle() override { _EndProgram(); }
};
