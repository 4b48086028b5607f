#include "sound/direct_sound_config.h"

namespace VeskGameSDK4th::Base {

CDirectSoundConfig::_InnerConfig* CDirectSoundConfig::GetInstance() {
  // Built once, thread-safely, on first use; destroyed at exit.
  static _InnerConfig config;
  return &config;
}

}  // namespace VeskGameSDK4th::Base
