// Shared by the sound readers' targets: open a file of the game folder through
// the reader and read it to the end, once straight and once looping after a
// seek, with a bound on the work a single input may cause.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "sound/audio_file.h"

namespace vesk_fuzz {

inline void ReadAudioThrough(VeskGameSDK4th::Base::IAudioFile& reader, const std::string& name) {
  constexpr std::uint32_t kChunk = 4096;
  constexpr int kMaxReads = 256;      // 1 MiB of PCM straight through at most
  constexpr int kMaxLoopReads = 16;   // a short sound loops many times per read
  if (!reader.Open(name)) return;
  volatile double sink = reader.GetLength() + reader.GetCurrentPos();
  sink = sink + reader.GetFileSize();
  std::vector<std::uint8_t> buffer(kChunk);
  for (int i = 0; i < kMaxReads; ++i) {
    bool end = false;
    const std::uint32_t got = reader.Read(buffer.data(), kChunk, false, &end);
    if (got > kChunk) __builtin_trap();
    if (got == 0 || end) break;
  }
  reader.SetCurrentPos(reader.GetLength() / 2);
  for (int i = 0; i < kMaxLoopReads; ++i) {
    bool end = false;
    const std::uint32_t got = reader.Read(buffer.data(), kChunk, true, &end);
    if (got > kChunk) __builtin_trap();
    if (got == 0) break;
  }
  sink = sink + reader.GetCurrentPos();
  reader.SetCurrentPos(-1.0);
  reader.SetCurrentPos(1e12);
  reader.Read(buffer.data(), kChunk, false, nullptr);
  reader.Close();
}

}  // namespace vesk_fuzz
