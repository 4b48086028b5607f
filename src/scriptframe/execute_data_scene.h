// The frame's save and load screen.
#pragma once

#include "scriptframe/menu_stand_in.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteDataScene : public CExecuteMenuStandIn {
 public:
  explicit CExecuteDataScene(bool load) : m_Load(load) {}
  bool IsLoad() const { return m_Load; }

 private:
  bool m_Load;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
