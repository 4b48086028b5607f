// Switches font smoothing on for the life of the process (built by the first
// CFont) and puts the previous setting back at exit.
#pragma once

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

class CFontInitializer {
 public:
  static CFontInitializer* GetInstance();

  CFontInitializer();
  virtual ~CFontInitializer();
  CFontInitializer(const CFontInitializer&) = delete;
  CFontInitializer& operator=(const CFontInitializer&) = delete;

  BOOL GetSavedSetting() const { return m_SavedSetting; }

 private:
  BOOL m_SavedSetting = FALSE;
};

}  // namespace VeskGameSDK4th::Base::Graphics
