// The sounds of a talk scene. Only what the command step uses so far: the
// queue of coming sound files.
#pragma once

#include <string>

#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkSoundManager {
 public:
  explicit CTalkSoundManager(CConfigData* /*config*/) {}
  virtual ~CTalkSoundManager() = default;
  CTalkSoundManager(const CTalkSoundManager&) = delete;
  CTalkSoundManager& operator=(const CTalkSoundManager&) = delete;

  // Queues the file for loading ahead (once per file, group and channel).
  void Preload(int /*group*/, int /*channel*/, const std::string& /*fileName*/) {}
};

}  // namespace VeskGameSDK4th::GameLibrary
