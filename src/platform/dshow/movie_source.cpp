/*
 * Decodes one movie file on demand, handing out pictures and sound separately although both come
 * from a single read position. Open has to succeed first; OpenVideo and OpenAudio then pick the
 * streams, and NextVideoFrame and NextAudio each ask their decoder for a frame, feeding it packets
 * until it has one. Both take their packets through ReadPacket, which puts each wanted packet in
 * the queue of its own stream, whichever side asked. Library functions are reached through Ff(),
 * which Open readies with LoadFfmpeg, and no lock guards the shared state.
 */
#include "platform/dshow/movie_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "platform/dshow/ffmpeg_api.h"

namespace platform::dshow::detail {
namespace {

// Pictures larger than this are refused before anything is allocated for them
// (twice the largest texture side of any device profile).
constexpr int kMaxSide = 4096;
// Packets read ahead for one stream while the other is wanted; a file that
// interleaves worse than this loses the oldest.
constexpr std::size_t kMaxQueued = 2048;
constexpr int kOutputRate = 44100;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Ff().av_strerror(code, text, sizeof text);
  return text;
}

// The library's own log would print every complaint about a bad file to
// stderr; failures reach the engine's trace through the graph instead.
void QuietLibraries() {
  // The log level is one setting for the whole process, so the first source sets it for all later
  // ones.
  static std::once_flag once;
  std::call_once(once, [] { Ff().av_log_set_level(AV_LOG_QUIET); });
}

// State for the open callback, reached through the context's opaque pointer. The library does not
// own it, so it is deleted by hand once the context is gone.
struct OpenGuard {
  std::string url;
  bool main_opened = false;
  int (*default_open)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
};

// Only the movie file itself is opened: playlists, references and segments
// that a container names are refused.
int OpenOnlyTheFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
  auto* guard = static_cast<OpenGuard*>(s->opaque);
  // The name must match the string given to avformat_open_input exactly, and it is accepted once:
  // even a second request for the same file gets EPERM, as does any request to write.
  if (guard == nullptr || guard->main_opened || url == nullptr || guard->url != url || (flags & AVIO_FLAG_WRITE))
    return AVERROR(EPERM);
  guard->main_opened = true;
  return guard->default_open(s, pb, url, flags, options);
}

void FreeQueue(std::deque<AVPacket*>& queue) {
  // av_packet_free clears only the loop's copy of the pointer, so the queue holds stale pointers
  // until the clear below.
  for (AVPacket* p : queue) Ff().av_packet_free(&p);
  queue.clear();
}

}  // namespace

// Also cleans up after an Open that stopped halfway: the free functions accept members that are
// still null. Only the function table must exist, which loaded_ records.
MovieSource::~MovieSource() {
  if (!loaded_) return;  // nothing was made
  FreeQueue(video_queue_);
  FreeQueue(audio_queue_);
  Ff().av_packet_free(&packet_);
  Ff().av_frame_free(&audio_frame_);
  Ff().sws_freeContext(sws_);
  Ff().swr_free(&swr_);
  Ff().avcodec_free_context(&video_ctx_);
  Ff().avcodec_free_context(&audio_ctx_);
  if (format_) {
    OpenGuard* guard = static_cast<OpenGuard*>(format_->opaque);
    // The guard is read out before this call frees the context, and deleted after it, because the
    // context refers to it until then.
    Ff().avformat_close_input(&format_);
    delete guard;
  }
}

// Sets format_ only once the file is open. On failure, whatever already sits in members stays
// there for the destructor, while the local context and guard are released on the spot.
bool MovieSource::Open(const std::string& path, std::string* error) {
  if (LoadFfmpeg(error) == nullptr) return false;
  loaded_ = true;
  QuietLibraries();
  struct stat info {};
  // stat follows links, so a link to a plain file passes, while directories, pipes and devices are
  // turned away before the library sees them.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "not a plain file: " + path;
    return false;
  }
  packet_ = Ff().av_packet_alloc();
  audio_frame_ = Ff().av_frame_alloc();
  AVFormatContext* format = Ff().avformat_alloc_context();
  if (packet_ == nullptr || audio_frame_ == nullptr || format == nullptr) {
    Ff().avformat_free_context(format);
    *error = "out of memory";
    return false;
  }
  auto* guard = new OpenGuard;
  // The "file:" prefix keeps a path that contains a colon from being read as a protocol name. The
  // callback compares against this very string, so the same one must go to avformat_open_input.
  guard->url = "file:" + path;
  guard->default_open = format->io_open;
  format->opaque = guard;
  format->io_open = OpenOnlyTheFile;
  AVDictionary* options = nullptr;
  // A second barrier below the callback: the library itself is limited to the file protocol.
  Ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
  int r = Ff().avformat_open_input(&format, guard->url.c_str(), nullptr, &options);
  // The library leaves unused entries in the dictionary, so it is freed on success and failure
  // alike.
  Ff().av_dict_free(&options);
  if (r < 0) {
    // avformat_open_input frees the context on failure.
    delete guard;
    *error = "unknown or unreadable movie file (" + AvError(r) + ")";
    return false;
  }
  format_ = format;
  r = Ff().avformat_find_stream_info(format_, nullptr);
  if (r < 0) {
    *error = "no stream information (" + AvError(r) + ")";
    return false;
  }
  path_ = path;
  // Seconds subtracts this from every timestamp, so a file whose clock starts late still begins
  // near 0.
  start_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
  if (format_->duration > 0 && format_->duration != AV_NOPTS_VALUE)
    duration_ = static_cast<double>(format_->duration) / AV_TIME_BASE;
  return true;
}

// Keeps the context local until every check has passed, so a non-null video_ctx_ means that the
// stream index and picture size are valid too. A repeated call returns true without reopening.
bool MovieSource::OpenVideo(std::string* error) {
  if (format_ == nullptr) return false;
  if (video_ctx_) return true;
  const AVCodec* decoder = nullptr;
  const int index = Ff().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || decoder == nullptr) {
    *error = "no decodable video stream";
    return false;
  }
  AVStream* stream = format_->streams[index];
  AVCodecContext* ctx = Ff().avcodec_alloc_context3(decoder);
  if (ctx == nullptr || Ff().avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
    Ff().avcodec_free_context(&ctx);
    *error = "no decodable video stream";
    return false;
  }
  const int r = Ff().avcodec_open2(ctx, decoder, nullptr);
  if (r < 0) {
    Ff().avcodec_free_context(&ctx);
    *error = "video decoder does not open (" + AvError(r) + ")";
    return false;
  }
  if (ctx->width < 1 || ctx->height < 1 || ctx->width > kMaxSide || ctx->height > kMaxSide) {
    *error = "bad picture size " + std::to_string(ctx->width) + "x" + std::to_string(ctx->height);
    Ff().avcodec_free_context(&ctx);
    return false;
  }
  video_ctx_ = ctx;
  video_stream_ = index;
  // This size fixes the output for good; Convert scales any later frame of another size to it.
  width_ = ctx->width;
  height_ = ctx->height;
  const AVRational rate = Ff().av_guess_frame_rate(format_, stream, nullptr);
  // The rate is inverted into seconds: 30000/1001 frames per second gives 1001/30000, about
  // 0.0334.
  if (rate.num > 0 && rate.den > 0) frame_duration_ = av_q2d(av_inv_q(rate));
  // A rate below one frame in ten seconds is taken as unknown: 1/20 would give 20 s and becomes 0.
  if (frame_duration_ > 10.0) frame_duration_ = 0.0;
  // Falls back on the stream's own length when the container gave none: 2700000 ticks of 1/90000 s
  // make 30 s.
  if (duration_ <= 0.0 && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
    duration_ = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  return true;
}

bool MovieSource::OpenAudio() {
  if (format_ == nullptr) return false;
  if (audio_ctx_) return true;
  const AVCodec* decoder = nullptr;
  // Passing the video stream prefers sound that belongs with it, so OpenVideo should run first;
  // with -1 there is no such preference.
  const int index = Ff().av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, video_stream_, &decoder, 0);
  if (index < 0 || decoder == nullptr) return false;
  AVCodecContext* ctx = Ff().avcodec_alloc_context3(decoder);
  if (ctx == nullptr || Ff().avcodec_parameters_to_context(ctx, format_->streams[index]->codecpar) < 0 ||
      Ff().avcodec_open2(ctx, decoder, nullptr) < 0) {
    Ff().avcodec_free_context(&ctx);
    return false;
  }
  audio_ctx_ = ctx;
  audio_stream_ = index;
  return true;
}

// Brings two clocks together: ts counts the stream's ticks, start_ counts AV_TIME_BASE units. With
// a time base of 1/90000, ts 180000 is 2.0 s; a start_ of 500000 takes off 0.5 s and leaves 1.5.
double MovieSource::Seconds(std::int64_t ts, int stream) const {
  return static_cast<double>(ts) * av_q2d(format_->streams[stream]->time_base) -
         static_cast<double>(start_) / AV_TIME_BASE;
}

// Takes one packet from the file. kPacket says only that the file moved on, not that anything was
// queued, so callers look at their queue again and loop.
MovieSource::Read MovieSource::ReadPacket() {
  if (demux_end_) return Read::kEnd;
  const int r = Ff().av_read_frame(format_, packet_);
  if (r < 0) {
    // A read error counts as the end as well, and the flag keeps later calls from reading again.
    demux_end_ = true;
    return Read::kEnd;
  }
  std::deque<AVPacket*>* queue = nullptr;
  // A stream without an open decoder gets no queue, since nothing would ever empty it.
  if (packet_->stream_index == video_stream_ && video_ctx_) queue = &video_queue_;
  if (packet_->stream_index == audio_stream_ && audio_ctx_) queue = &audio_queue_;
  if (queue == nullptr) {
    Ff().av_packet_unref(packet_);
    return Read::kPacket;
  }
  if (queue->size() >= kMaxQueued) {
    Ff().av_packet_free(&queue->front());
    queue->pop_front();
  }
  AVPacket* kept = Ff().av_packet_alloc();
  if (kept == nullptr) {
    Ff().av_packet_unref(packet_);
    return Read::kPacket;
  }
  // The data moves without a copy and packet_ is left blank, ready for the next read.
  Ff().av_packet_move_ref(kept, packet_);
  queue->push_back(kept);
  return Read::kPacket;
}

// Loops until the decoder yields a frame. It needs input first, so each round sends one queued
// packet, or reads one from the file when the queue is empty; a sound packet read on the way just
// leads to another round.
bool MovieSource::NextVideoFrame(AVFrame* frame, double* time, double* duration) {
  if (video_ctx_ == nullptr) return false;
  for (;;) {
    int r = Ff().avcodec_receive_frame(video_ctx_, frame);
    if (r == 0) {
      const AVRational tb = format_->streams[video_stream_]->time_base;
      // Used when a frame has no timestamp: the first frame is at 0, later ones follow the
      // previous by one frame duration, such as 2.0 + 0.04 = 2.04.
      double t = last_video_time_ < 0.0 ? 0.0 : last_video_time_ + frame_duration_;
      if (frame->best_effort_timestamp != AV_NOPTS_VALUE) t = Seconds(frame->best_effort_timestamp, video_stream_);
      double d = frame->pkt_duration > 0 ? static_cast<double>(frame->pkt_duration) * av_q2d(tb) : frame_duration_;
      // Implausible lengths give way to the nominal one, which may itself be 0 when the rate is
      // unknown.
      if (!(d > 0.0 && d < 10.0)) d = frame_duration_;
      last_video_time_ = t;
      *time = t;
      *duration = d;
      return true;
    }
    // EAGAIN asks for more input; any other code, including the end after draining, finishes the
    // stream.
    if (r != AVERROR(EAGAIN) || video_flushed_) return false;
    if (!video_queue_.empty()) {
      AVPacket* p = video_queue_.front();
      video_queue_.pop_front();
      // A packet the decoder refuses is skipped; the next may decode.
      Ff().avcodec_send_packet(video_ctx_, p);
      Ff().av_packet_free(&p);
      continue;
    }
    if (ReadPacket() == Read::kEnd && video_queue_.empty()) {
      // A null packet starts draining, which brings out the frames the decoder held back for
      // reordering. The flag makes sure it is sent once.
      Ff().avcodec_send_packet(video_ctx_, nullptr);
      video_flushed_ = true;
    }
  }
}

// The caller supplies Height() * Pitch() bytes in `out`. The frame is checked again here because
// its size may differ from the one seen when the stream was opened.
bool MovieSource::Convert(const AVFrame* frame, std::uint8_t* out) {
  if (frame->width < 1 || frame->height < 1 || frame->width > kMaxSide || frame->height > kMaxSide ||
      frame->format < 0)
    return false;
  // Keeps the scaler while the frame's size and format stay the same and replaces it when they
  // change.
  sws_ = Ff().sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width_,
                              height_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws_ == nullptr) return false;
  // Bottom-up rows: the first row of the picture is the last in memory.
  std::uint8_t* dst[4] = {out + static_cast<std::ptrdiff_t>(height_ - 1) * Pitch(), nullptr, nullptr, nullptr};
  // A negative stride walks upwards in memory. For a picture 5 wide and 3 high the pitch is 16, so
  // the rows go to offsets 32, 16 and 0.
  int stride[4] = {-Pitch(), 0, 0, 0};
  return Ff().sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, stride) > 0;
}

// Makes swr_ fit this frame, rebuilding it only when rate, sample format or channels differ from
// the last setup. On failure swr_ is null, so the next frame tries afresh.
bool MovieSource::ConfigureResampler(const AVFrame* frame) {
  AVChannelLayout in{};
  if (frame->ch_layout.nb_channels > 0) {
    if (Ff().av_channel_layout_copy(&in, &frame->ch_layout) < 0) return false;
  } else if (audio_ctx_->ch_layout.nb_channels > 0) {
    if (Ff().av_channel_layout_copy(&in, &audio_ctx_->ch_layout) < 0) return false;
  } else {
    return false;
  }
  // Other orders may not say which speaker each channel is, so the usual layout for that channel
  // count takes their place; six channels become 5.1, for instance.
  if (in.order != AV_CHANNEL_ORDER_NATIVE) {
    const int channels = in.nb_channels;
    Ff().av_channel_layout_uninit(&in);
    Ff().av_channel_layout_default(&in, channels);
  }
  // The mask has meaning only in native order; otherwise 0 is stored and the channel count alone
  // tells layouts apart.
  const std::uint64_t mask = in.order == AV_CHANNEL_ORDER_NATIVE ? in.u.mask : 0;
  if (swr_ && swr_rate_ == frame->sample_rate && swr_format_ == frame->format && swr_layout_ == mask &&
      swr_channels_ == in.nb_channels) {
    Ff().av_channel_layout_uninit(&in);
    return true;
  }
  Ff().swr_free(&swr_);
  bool ok = frame->sample_rate > 0 && frame->sample_rate <= 1000000 && in.nb_channels <= 64;
  if (ok) {
    AVChannelLayout stereo{};
    Ff().av_channel_layout_default(&stereo, 2);
    ok = Ff().swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &in,
                             static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) >= 0 &&
         Ff().swr_init(swr_) >= 0;
    Ff().av_channel_layout_uninit(&stereo);
  }
  Ff().av_channel_layout_uninit(&in);
  if (!ok) {
    Ff().swr_free(&swr_);
    return false;
  }
  swr_rate_ = frame->sample_rate;
  swr_format_ = frame->format;
  swr_layout_ = mask;
  // The count is read from its source again because uninitialising `in` above has cleared it.
  swr_channels_ = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : audio_ctx_->ch_layout.nb_channels;
  return true;
}

// Appends one chunk per call and leaves earlier contents of `out` alone. A time of -1 means that
// the chunk has no known timestamp.
bool MovieSource::NextAudio(std::vector<std::int16_t>* out, double* time) {
  if (audio_ctx_ == nullptr) return false;
  while (!audio_drained_) {
    int r = Ff().avcodec_receive_frame(audio_ctx_, audio_frame_);
    if (r == 0) {
      const int samples = audio_frame_->nb_samples;
      if (samples <= 0 || samples > (1 << 20) || !ConfigureResampler(audio_frame_)) {
        Ff().av_frame_unref(audio_frame_);
        continue;
      }
      double t = -1.0;
      if (audio_frame_->best_effort_timestamp != AV_NOPTS_VALUE)
        t = Seconds(audio_frame_->best_effort_timestamp, audio_stream_);
      // An upper bound that includes samples held from earlier calls, so the output is sized for
      // it and trimmed afterwards. With room for 1000 stereo frames `out` grows by 2000 values; if
      // 941 come back, 1882 remain.
      const int room = Ff().swr_get_out_samples(swr_, samples);
      if (room <= 0) {
        Ff().av_frame_unref(audio_frame_);
        continue;
      }
      const std::size_t at = out->size();
      out->resize(at + static_cast<std::size_t>(room) * 2);
      std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out->data() + at);
      const int n = Ff().swr_convert(swr_, &dst, room, const_cast<const std::uint8_t**>(audio_frame_->extended_data),
                                samples);
      Ff().av_frame_unref(audio_frame_);
      out->resize(at + static_cast<std::size_t>(std::max(n, 0)) * 2);
      // The resampler may swallow a short input whole; then `out` is back at its old size and the
      // next frame is tried.
      if (n <= 0) continue;
      *time = t;
      return true;
    }
    // A decoder error takes the same way out as a normal end: it skips this branch and drains the
    // resampler.
    if (r == AVERROR(EAGAIN) && !audio_flushed_) {
      if (!audio_queue_.empty()) {
        AVPacket* p = audio_queue_.front();
        audio_queue_.pop_front();
        Ff().avcodec_send_packet(audio_ctx_, p);
        Ff().av_packet_free(&p);
      } else if (ReadPacket() == Read::kEnd && audio_queue_.empty()) {
        Ff().avcodec_send_packet(audio_ctx_, nullptr);
        audio_flushed_ = true;
      }
      continue;
    }
    // The end: what the resampler still holds comes last.
    audio_drained_ = true;
    if (swr_) {
      const int room = Ff().swr_get_out_samples(swr_, 0);
      if (room > 0) {
        const std::size_t at = out->size();
        out->resize(at + static_cast<std::size_t>(room) * 2);
        std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out->data() + at);
        // Null input makes the resampler give up the samples it was keeping for its filter.
        const int n = Ff().swr_convert(swr_, &dst, room, nullptr, 0);
        out->resize(at + static_cast<std::size_t>(std::max(n, 0)) * 2);
        if (n > 0) {
          *time = -1.0;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace platform::dshow::detail
