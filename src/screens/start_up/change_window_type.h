// The saved configuration as the window needs it before the game exists:
// whether the saved size is used at all, and the saved screen mode.
#pragma once

#include "talk/config_data.h"

class CChangeWindowType {
 public:
  // Builds a configuration record and reads the saved one; its defaults
  // stay when there is none.
  CChangeWindowType();
  virtual ~CChangeWindowType() = default;

  // A value of the configuration record; 0 for an index outside it.
  int GetConfig(int index) const;

  int m_WindowType = 0;
  VeskGameSDK4th::GameLibrary::CConfigData m_ConfigData;
};
