// Game actions (decide, cancel, page up, page down, skip, ...) bound to keys
// of one or more devices.
#pragma once

#include <vector>

#include "base/keyboard.h"

namespace VeskGameSDK4th::Base {

// The game's virtual keys, as the application binds them.
enum GameKey : BYTE {
  kKeyDecide = 0,    // left button, Space (Return when the configuration swaps them)
  kKeyCancel = 1,    // right button, Return (or Space), Escape
  kKeyPageUp = 2,    // Page Up
  kKeyPageDown = 3,  // Page Down
  kKeySkip = 4,      // Ctrl
};

class CVirtualKey {
 public:
  CVirtualKey() = default;
  virtual ~CVirtualKey();

  // A key may take several codes of one device (cancel: Return and Escape);
  // only a repeat of the same device and code is ignored.
  void Add(BYTE key, IKeyBase* device, int code);
  // Removes that one binding; the device's other codes stay bound.
  void Remove(BYTE key, IKeyBase* device, int code);
  // The first binding that answers true decides.
  bool IsPush(BYTE key);
  bool IsTrigger(BYTE key);
  bool IsRelease(BYTE key);

 private:
  struct Binding {
    IKeyBase* device;
    int code;
  };
  static constexpr int kKeys = 255;
  std::vector<Binding> m_Bindings[kKeys];
};

}  // namespace VeskGameSDK4th::Base
