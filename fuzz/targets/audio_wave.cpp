// RIFF WAVE sounds read through CAudioFileWAVE from the game folder. Input:
// the file.
#include "audio_read.h"
#include "fuzz_target.h"
#include "sound/audio_file_wave.h"
#include "writers/audio_writer.h"

namespace {

using namespace VeskGameSDK4th::Base;

// Stores the input as a sound in the emptied game folder and drives the reader over it with
// ReadAudioThrough, which limits the reads and traps on an oversized result. The name is opened
// with a backslash and other letter case than it was written with, so the file lookup is exercised
// too. The seeds mix well-formed files with headers that contradict their data.
void Run(const std::uint8_t* data, std::size_t size) {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("se/a.wav", data, size);
  CAudioFileWAVE wave;
  vesk_fuzz::ReadAudioThrough(wave, "se\\A.WAV");
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  using vesk_test::WaveSpec;
  auto pcm = [](int channels, std::uint32_t frames) {
    return vesk_test::SampleBytes(vesk_test::Pattern16(channels, frames));
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  seeds.push_back(vesk_test::WaveBytes(WaveSpec{}, pcm(2, 64)));
  WaveSpec mono;
  mono.channels = 1;
  mono.rate = 22050;
  seeds.push_back(vesk_test::WaveBytes(mono, pcm(1, 50)));
  WaveSpec eight;
  eight.channels = 1;
  eight.bits = 8;
  // 0x80 is silence in unsigned 8-bit samples.
  seeds.push_back(vesk_test::WaveBytes(eight, vesk_fuzz::Bytes(37, 0x80)));
  WaveSpec listChunk;
  listChunk.extra_chunk_bytes = 10;
  seeds.push_back(vesk_test::WaveBytes(listChunk, pcm(2, 16)));
  // Headers that overstate or misstate what follows.
  WaveSpec longer;
  longer.stated_data_size = 0x7FFFFFFF;
  seeds.push_back(vesk_test::WaveBytes(longer, pcm(2, 16)));
  WaveSpec badAlign;
  badAlign.stated_block_align = 0;
  badAlign.stated_bytes_per_second = 0;
  seeds.push_back(vesk_test::WaveBytes(badAlign, pcm(2, 16)));
  WaveSpec odd;
  // Sixteen stereo 16-bit frames take 64 bytes, so 63 ends inside a sample.
  odd.stated_data_size = 63;
  seeds.push_back(vesk_test::WaveBytes(odd, pcm(2, 16)));
  seeds.push_back(vesk_test::WaveBytes(WaveSpec{}, {}));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(audio_wave, Run, Seeds)
