// The format block of plain PCM sound.
#pragma once

#include "platform/dsound/dsound.h"

namespace vesk_test {

// Derives block size and byte rate from the three arguments: 2 channels at 44100 Hz and 16 bits
// give 4 and 176400 bytes.
inline WAVEFORMATEX Pcm(int channels, int rate, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  return f;
}

}  // namespace vesk_test
