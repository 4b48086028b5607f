// The registry of every wave sound's device-side part, so that all buffers of
// a DirectSound object can be released before that object goes away.
#pragma once

#include <vector>

#include "base/critical_section.h"

namespace VeskGameSDK4th::Base {

class CDirectSound;
class CWaveSoundDS;

class CWaveSoundDSManager {
 public:
  static CWaveSoundDSManager* GetInstance();
  void Add(CWaveSoundDS* sound);
  void Remove(CWaveSoundDS* sound);
  // Lets every wave sound on the device release its buffers; the sounds
  // themselves stay and simply fail to play afterwards.
  void ReleaseDirectSound(CDirectSound* directSound);

 private:
  struct Entry {
    CDirectSound* directSound;
    CWaveSoundDS* sound;
    bool alive;
  };
  std::vector<Entry> m_List;
  // Sounds made while a broadcast runs; merged when it ends.
  std::vector<Entry> m_Pending;
  bool m_Broadcasting = false;
  CWaveSoundDS* m_pCurrent = nullptr;
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base
