// The save and load screen; for now the plain system screen.
#pragma once

#include "screens/plain_system_scene.h"

class CDataScene : public CPlainSystemScene {
 public:
  explicit CDataScene(bool loadMode)
      : CPlainSystemScene(loadMode ? CMenuBar::kLoad : CMenuBar::kSave), m_bLoadMode(loadMode) {}
  bool IsLoadMode() const { return m_bLoadMode; }

 private:
  bool m_bLoadMode;
};
