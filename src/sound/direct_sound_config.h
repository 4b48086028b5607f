// Process-wide choices for how secondary sound buffers are created. Written at
// start-up (the program entry, device initialisation), read afterwards.
#pragma once

namespace VeskGameSDK4th::Base {

class CDirectSoundConfig {
 public:
  struct _InnerConfig {
    // Buffers get pan control; restores save and set the pan.
    bool m_PanControl = true;
    // Buffers get frequency control; restores save and set the frequency.
    bool m_FrequencyControl = false;
    // Buffers keep sounding while another window has the focus.
    bool m_GlobalFocus = true;
    // From the device's capabilities; clear places buffers in software.
    bool m_HardwareMixing = false;
  };

  static _InnerConfig* GetInstance();
};

}  // namespace VeskGameSDK4th::Base
