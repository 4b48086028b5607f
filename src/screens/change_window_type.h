// The saved configuration as the window needs it before the game exists:
// whether the saved size is used at all, and the saved screen mode.
#pragma once

#include "talk/config_data.h"

class CChangeWindowType {
 public:
  // Index of "use the saved window size" (0: always 800 x 600).
  static constexpr int kConfigUseWindowType = 30;
  // Index of the saved screen mode (0, 1, 2, 10, 11; -1 when none).
  static constexpr int kConfigWindowType = 50;

  // Builds a configuration record and reads the saved one; its defaults
  // stay when there is none.
  CChangeWindowType();
  virtual ~CChangeWindowType() = default;

  // A value of the configuration record; 0 for an index outside it.
  int GetConfig(int index) const;

  int m_WindowType = 0;
  VeskGameSDK4th::GameLibrary::CConfigData m_ConfigData;
};
