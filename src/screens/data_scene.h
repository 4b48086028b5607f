// The save and load screen; for now it returns to its caller at once.
#pragma once

#include "screens/stand_in_scene.h"

class CDataScene : public CStandInScene {
 public:
  explicit CDataScene(bool loadMode) : m_bLoadMode(loadMode) {}
  bool IsLoadMode() const { return m_bLoadMode; }

 protected:
  void _OnIdle() override { _ReturnToCaller(); }

 private:
  bool m_bLoadMode;
};
