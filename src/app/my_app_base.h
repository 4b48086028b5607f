// The game's application: its window information and the close question.
#pragma once

#include "base/app_base.h"

class CMyAppBase : public VeskGameSDK4th::Base::CGameAppBase {
 public:
  CMyAppBase() = default;
  ~CMyAppBase() override = default;

  void Execute() override;
  void OnCreateWindowInfo(VeskGameSDK4th::Base::CWindowInfo& info) override;
  bool QueryClose() override;

  // Client size from the saved configuration: use_window_type 0 forces
  // 800 x 600; otherwise by saved screen mode, 0 taking the settings (or
  // 800 x 600 when they give no size).
  static SIZE ClientSizeFor(int use_window_type, int window_type, int setting_width, int setting_height);
};
