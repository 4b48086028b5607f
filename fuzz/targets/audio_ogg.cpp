// Ogg Vorbis sounds decoded through CAudioFileOGG from the game folder.
// Input: the file.
#include "audio_read.h"
#include "fuzz_target.h"
#include "sound/audio_file_ogg.h"
#include "writers/audio_writer.h"

namespace {

using namespace VeskGameSDK4th::Base;

void Run(const std::uint8_t* data, std::size_t size) {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("sound/bgm/a.ogg", data, size);
  CAudioFileOGG ogg;
  vesk_fuzz::ReadAudioThrough(ogg, "sound\\bgm\\A.OGG");
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  using vesk_test::OggVorbisBytes;
  using vesk_test::Tone16;
  std::vector<vesk_fuzz::Bytes> seeds;
  // Short, so that the fuzzer works on the headers and pages.
  seeds.push_back(OggVorbisBytes(1, 22050, Tone16(1, 22050, 1100, 300, 5000), 0.0f));
  seeds.push_back(OggVorbisBytes(2, 44100, Tone16(2, 44100, 2205, 440, 8000), 0.0f));
  seeds.push_back(OggVorbisBytes(2, 8000, {}));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(audio_ogg, Run, Seeds)
