// Movie fixtures encoded with libavcodec's own encoders: raw BGR24 frames in
// NUT (exact pixels, any width), MPEG-1 video with MP2 sound in an MPEG
// program stream, PCM or MP2 sound tracks, and sound-only files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk_test {

struct MovieSpec {
  enum class Container { kNut, kMpegPs };
  enum class Video { kNone, kRawBgr24, kMpeg1 };
  enum class Audio { kNone, kPcm, kMp2 };
  // kDetail: every pixel differs (MoviePixel); kSolid: one colour per frame
  // (MovieSolidColor), for lossy video.
  enum class Pattern { kDetail, kSolid };

  Container container = Container::kNut;
  Video video = Video::kRawBgr24;
  Audio audio = Audio::kNone;
  Pattern pattern = Pattern::kDetail;
  int width = 16;
  int height = 8;
  int frames = 5;
  int fps = 10;
  // The sound: a sine tone at 44100 Hz stereo for the video's length (or
  // this many seconds when there is no video).
  double tone_hz = 1000.0;
  double tone_amplitude = 12000.0;
  double audio_seconds = 1.0;
};

// Writes the movie; false (with the reason) when an encoder or muxer fails.
bool WriteMovie(const std::string& path, const MovieSpec& spec, std::string* error = nullptr);
// The same movie as bytes (written through a temporary file).
std::vector<std::uint8_t> MovieBytes(const MovieSpec& spec);

// Blue, green and red of the detail pattern at (x, y) of a frame.
void MoviePixel(int frame, int x, int y, std::uint8_t bgr[3]);
// Blue, green and red of the solid pattern's frame.
void MovieSolidColor(int frame, std::uint8_t bgr[3]);

}  // namespace vesk_test
