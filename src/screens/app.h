// The game's application frame, built on the application thread.
#pragma once

#include "base/app_frame.h"

class CApp : public VeskGameSDK4th::Base::CAppFrame {
 public:
  CApp();
  ~CApp() override;

  // The frame loop: messages once per pass, then the pacing wait.
  void Run() override;
};
