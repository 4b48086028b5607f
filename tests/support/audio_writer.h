// Sound fixtures: known PCM patterns, as RIFF WAVE bytes or encoded as Ogg
// Vorbis (through libvorbisenc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk_test {

// Interleaved 16-bit frames where sample (frame, channel) is a distinct value
// that changes every frame: (frame * 7 + channel * 3001) wrapped to int16.
std::vector<std::int16_t> Pattern16(int channels, std::uint32_t frames);
std::int16_t Pattern16Sample(std::uint32_t frame, int channel);
// A sine tone, interleaved, the same on every channel.
std::vector<std::int16_t> Tone16(int channels, int rate, std::uint32_t frames, double hz, double amplitude);
// Little-endian bytes of 16-bit samples.
std::vector<std::uint8_t> SampleBytes(const std::vector<std::int16_t>& samples);

struct WaveSpec {
  int channels = 2;
  int rate = 44100;
  int bits = 16;
  // Overrides of what the header states (negative: the true value).
  std::int64_t stated_data_size = -1;
  std::int64_t stated_block_align = -1;
  std::int64_t stated_bytes_per_second = -1;
  int format_tag = 1;
  // Extra chunk ("LIST" with this many bytes) between "fmt " and "data".
  int extra_chunk_bytes = 0;
  // The "fmt " body's size: bytes past 16 are zero (an odd size is padded).
  int fmt_size = 16;
};
// A RIFF WAVE file: "fmt " at 12 with its body at 20, then "data".
std::vector<std::uint8_t> WaveBytes(const WaveSpec& spec, const std::vector<std::uint8_t>& data);

// An Ogg Vorbis file of the interleaved samples (quality -0.1 .. 1.0).
std::vector<std::uint8_t> OggVorbisBytes(int channels, int rate, const std::vector<std::int16_t>& samples,
                                         float quality = 0.3f);

}  // namespace vesk_test
