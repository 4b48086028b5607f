// Movie files opened and played through CMovieTexture and the filter graph
// (container, decoders, conversion, sound), without a device: the frames are
// decoded and converted, and the texture copy is refused. Input: the file.
#include "fuzz_target.h"
#include "platform/dshow/dshow_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/com.h"
#include "platform/win32/time.h"
#include "sound/movie_texture.h"
#include "writers/movie_writer.h"

namespace {

using namespace VeskGameSDK4th::Base;

void Run(const std::uint8_t* data, std::size_t size) {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("movie/op.mpg", data, size);
  platform::ManualClockScope clock;
  platform::dsound::AudioManualPumpScope pump;
  CoInitialize(nullptr);
  {
    CMovieTexture movie;
    if (movie.Open("movie\\op.mpg")) {
      movie.Play();
      // A bounded stretch of play time, whichever clock the movie follows.
      for (int i = 0; i < 8; ++i) {
        clock.Advance(100);
        pump.Pump(4410);
        platform::dshow::WaitForDueFrames(movie.m_pMediaPosition);
      }
    }
  }
  CoUninitialize();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  using vesk_test::MovieSpec;
  std::vector<vesk_fuzz::Bytes> seeds;
  MovieSpec raw;
  raw.width = 13;
  raw.height = 7;
  raw.frames = 3;
  seeds.push_back(vesk_test::MovieBytes(raw));
  MovieSpec rawSound = raw;
  rawSound.audio = MovieSpec::Audio::kPcm;
  seeds.push_back(vesk_test::MovieBytes(rawSound));
  MovieSpec mpeg;
  mpeg.container = MovieSpec::Container::kMpegPs;
  mpeg.video = MovieSpec::Video::kMpeg1;
  mpeg.audio = MovieSpec::Audio::kMp2;
  mpeg.pattern = MovieSpec::Pattern::kSolid;
  mpeg.width = 32;
  mpeg.height = 32;
  mpeg.fps = 25;
  mpeg.frames = 4;
  seeds.push_back(vesk_test::MovieBytes(mpeg));
  MovieSpec soundOnly;
  soundOnly.video = MovieSpec::Video::kNone;
  soundOnly.audio = MovieSpec::Audio::kMp2;
  soundOnly.container = MovieSpec::Container::kMpegPs;
  soundOnly.audio_seconds = 0.1;
  seeds.push_back(vesk_test::MovieBytes(soundOnly));
  // A file cut short, and bytes that are no movie.
  vesk_fuzz::Bytes cut = seeds[2];
  cut.resize(cut.size() / 2);
  seeds.push_back(cut);
  seeds.push_back(vesk_fuzz::Bytes(600, 0x47));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(movie, Run, Seeds)
