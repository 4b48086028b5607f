#include "screens/change_window_type.h"

// The saved configuration record is not read yet; its defaults stand.
CChangeWindowType::CChangeWindowType() = default;

int CChangeWindowType::GetConfig(int index) const {
  switch (index) {
    case kConfigUseWindowType: return 1;
    case kConfigWindowType: return -1;
    default: return 0;
  }
}
