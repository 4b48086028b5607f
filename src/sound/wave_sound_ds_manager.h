// The registry of every wave sound's device-side part, so that all buffers of
// a DirectSound object can be released before that object goes away.
#pragma once

namespace VeskGameSDK4th::Base {

class CDirectSound;

class CWaveSoundDSManager {
 public:
  static CWaveSoundDSManager* GetInstance();
  // Lets every wave sound on the device release its buffers; the sounds
  // themselves stay and simply fail to play afterwards.
  void ReleaseDirectSound(CDirectSound* directSound);
};

}  // namespace VeskGameSDK4th::Base
