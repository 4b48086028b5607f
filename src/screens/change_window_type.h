// The saved configuration as the window needs it before the game exists:
// whether the saved size is used at all, and the saved screen mode.
#pragma once

class CChangeWindowType {
 public:
  // Index of "use the saved window size" (0: always 800 x 600).
  static constexpr int kConfigUseWindowType = 30;
  // Index of the saved screen mode (0, 1, 2, 10, 11; -1 when none).
  static constexpr int kConfigWindowType = 50;

  CChangeWindowType();
  virtual ~CChangeWindowType() = default;

  // A value of the configuration record: its default until a saved record
  // is read.
  int GetConfig(int index) const;

  int m_WindowType = 0;
};
