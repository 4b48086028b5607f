// A movie file opened with libavformat: its best video stream decoded and
// converted to bottom-up BGR24 rows, its best sound stream decoded and
// resampled to the mixer's 44100 Hz stereo 16-bit. Used by one thread at a
// time (the graph's caller while it connects, then its streaming thread).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace platform::dshow::detail {

class MovieSource {
 public:
  MovieSource() = default;
  ~MovieSource();
  MovieSource(const MovieSource&) = delete;
  MovieSource& operator=(const MovieSource&) = delete;

  // Opens a plain file (UTF-8 path) through the file protocol only; nothing
  // the file names (other files, addresses) is opened.
  bool Open(const std::string& path, std::string* error);
  // Finds the best video stream with a decoder and opens it.
  bool OpenVideo(std::string* error);
  // Finds the best sound stream that goes with the video; false when there is
  // none that decodes (the movie then plays silent).
  bool OpenAudio();

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes per converted row: a multiple of 4.
  int Pitch() const { return (width_ * 3 + 3) & ~3; }
  // Seconds per frame by the stream's nominal rate (0 when unknown).
  double FrameDuration() const { return frame_duration_; }
  // Seconds, 0 when the file does not say.
  double Duration() const { return duration_; }
  bool HasAudio() const { return audio_ctx_ != nullptr; }

  // The next decoded video frame and its start time in seconds from the
  // movie's start; false at the end (or at an error that ends decoding).
  bool NextVideoFrame(AVFrame* frame, double* time, double* duration);
  // Converts a decoded frame into Height() bottom-up rows at Pitch().
  bool Convert(const AVFrame* frame, std::uint8_t* out);

  // The next resampled sound: interleaved stereo samples appended to `out`,
  // with the start time of the chunk; false at the end.
  bool NextAudio(std::vector<std::int16_t>* out, double* time);

 private:
  enum class Read { kPacket, kEnd };
  Read ReadPacket();
  bool ConfigureResampler(const AVFrame* frame);
  double Seconds(std::int64_t ts, int stream) const;

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ctx_ = nullptr;
  AVCodecContext* audio_ctx_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* audio_frame_ = nullptr;
  std::deque<AVPacket*> video_queue_;
  std::deque<AVPacket*> audio_queue_;
  std::string path_;
  int video_stream_ = -1;
  int audio_stream_ = -1;
  int width_ = 0;
  int height_ = 0;
  double frame_duration_ = 0.0;
  double duration_ = 0.0;
  bool loaded_ = false;  // the libraries were loaded for this source
  std::int64_t start_ = 0;  // AV_TIME_BASE units
  bool demux_end_ = false;
  bool video_flushed_ = false;
  bool audio_flushed_ = false;
  bool audio_drained_ = false;
  double last_video_time_ = -1.0;
  // The resampler's input as last configured.
  int swr_rate_ = 0;
  int swr_format_ = -1;
  std::uint64_t swr_layout_ = 0;
  int swr_channels_ = 0;
};

}  // namespace platform::dshow::detail
