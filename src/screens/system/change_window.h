// Listeners told before and after a change of the screen size.
#pragma once

class IChangeWindow {
 public:
  virtual void BeforeChangeWindow() = 0;
  virtual void AfterChangeWindow() = 0;
  // Called once every listener has had AfterChangeWindow.
  virtual void AfterChangeWindowDone() {}
  virtual ~IChangeWindow() = default;
};
