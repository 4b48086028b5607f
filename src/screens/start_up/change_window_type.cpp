#include "screens/start_up/change_window_type.h"

// The game reads the settings again as it starts, and recovers the save
// folder then, once.
CChangeWindowType::CChangeWindowType() { m_ConfigData.LoadSettings(); }

int CChangeWindowType::GetConfig(int index) const {
  if (index < 0 || index >= VeskGameSDK4th::GameLibrary::kConfigCount) return 0;
  return m_ConfigData.m_Config[static_cast<std::size_t>(index)];
}
