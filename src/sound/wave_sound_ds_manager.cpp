#include "sound/wave_sound_ds_manager.h"

namespace VeskGameSDK4th::Base {

CWaveSoundDSManager* CWaveSoundDSManager::GetInstance() {
  static CWaveSoundDSManager manager;
  return &manager;
}

void CWaveSoundDSManager::ReleaseDirectSound(CDirectSound*) {
  // No wave sound registers here yet: nothing holds a buffer to release.
}

}  // namespace VeskGameSDK4th::Base
