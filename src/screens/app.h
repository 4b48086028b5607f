// The game's application frame, built on the application thread.
#pragma once

#include "base/app_frame.h"
#include "graphics/draw_frame.h"

class CApp : public VeskGameSDK4th::Base::CAppFrame {
 public:
  CApp();
  ~CApp() override;

  // The frame loop: messages once per pass, a cleared and presented frame,
  // then the pacing wait.
  void Run() override;

 private:
  // The window's Direct3D device, built with the frame.
  VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame m_DrawFrame;
};
