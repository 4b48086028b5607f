// Game actions (decide, cancel, page up, page down, skip, ...) bound to keys
// of one or more devices.
#pragma once

#include <vector>

#include "base/keyboard.h"

namespace VeskGameSDK4th::Base {

class CVirtualKey {
 public:
  CVirtualKey() = default;
  virtual ~CVirtualKey();

  // A device is bound at most once to a key: a second code of the same
  // device is ignored.
  void Add(BYTE key, IKeyBase* device, int code);
  // Removes the device's binding of the key.
  void Remove(BYTE key, IKeyBase* device);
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
