// Every layout file of the frame's screens with the key table its screen
// reads it by: one list, so that the grammar check and the fuzzing of the
// layout files cannot miss a screen. A new screen adds its row here.
#pragma once

#include <vector>

#include "scriptframe/layout_reader.h"

namespace VeskGameSDK4th::GameFrameWithScript {

struct LayoutFile {
  const char* name;                   // "cfg\\...ini"
  std::vector<LayoutKey> (*keys)();   // the keys, storing nothing
};

const std::vector<LayoutFile>& LayoutFiles();

}  // namespace VeskGameSDK4th::GameFrameWithScript
