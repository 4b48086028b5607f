/*
 * Makes small test movies: the spec picks the container and encoders, the pictures and the tone
 * are computed from formulas, and libav encodes and muxes them. WriteMovie opens the encoders and
 * adds their streams first, then writes the header, feeds frames in time order, flushes both
 * encoders and writes the trailer; libav needs that order. Output holds the shared libav state,
 * and every frame passes through its Send and Drain. MovieBytes runs the same path into a
 * temporary folder and reads the result back.
 */
#include "writers/movie_writer.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "writers/read_file.h"
#include "writers/temp_folder.h"

namespace vesk_test {
namespace {

constexpr int kRate = 44100;

// Owns the libav objects of one movie, so WriteMovie can return early during setup without freeing
// anything by hand. The two streams belong to format and are freed with it.
struct Output {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVPacket* packet = nullptr;
  std::string error;

  ~Output() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_packet_free(&packet);
    if (format) {
      // Freeing the format context does not close its file, so the file is closed first.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Moves every packet the encoder has ready into the muxer. EAGAIN (the encoder wants more input)
  // and EOF (it is fully flushed) are the normal ends of the loop and count as success.
  bool Drain(AVCodecContext* ctx, AVStream* stream) {
    for (;;) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("encode");
      // The muxer may have replaced the stream's time base when the header was written, so
      // timestamps are converted here. With an encoder base of 1/25 and a stream base of 1/90000,
      // frame 5 becomes 18000.
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The call takes over the packet's data and leaves the packet blank, so the same packet
      // serves the next round.
      if (av_interleaved_write_frame(format, packet) < 0) return Fail("write");
    }
  }
  // A null frame starts the flush, after which the encoder takes no more frames. Draining after
  // each send leaves the encoder room for the next frame.
  bool Send(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(ctx, frame) < 0) return Fail("send frame");
    return Drain(ctx, stream);
  }
  bool Fail(const char* what) {
    error = what;
    return false;
  }
};

}  // namespace

void MoviePixel(int frame, int x, int y, std::uint8_t bgr[3]) {
  // The sums wrap modulo 256 in the cast: frame 1 at x 20 gives 260 + 29 + 7 = 296, stored as 40.
  bgr[0] = static_cast<std::uint8_t>(x * 13 + frame * 29 + 7);
  bgr[1] = static_cast<std::uint8_t>(y * 31 + frame * 3 + 50);
  bgr[2] = static_cast<std::uint8_t>(x * y + frame * 71 + x * 5);
}

void MovieSolidColor(int frame, std::uint8_t bgr[3]) {
  // The remainders keep blue in 40..209, green in 51..200 and red in 60..219, so nothing wraps for
  // frame numbers from 0 up. Frame 5 gives 55, 85, 165.
  bgr[0] = static_cast<std::uint8_t>(40 + (frame * 37) % 170);
  bgr[1] = static_cast<std::uint8_t>(200 - (frame * 23) % 150);
  bgr[2] = static_cast<std::uint8_t>(60 + (frame * 53) % 160);
}

bool WriteMovie(const std::string& path, const MovieSpec& spec, std::string* error) {
  // The encoders' and muxers' advice on stream compliance (buffer sizes,
  // mux rates) is of no use to a fixture; a failure is returned instead.
  av_log_set_level(AV_LOG_QUIET);
  Output out;
  // Joins the failed stage with the detail left by Output::Fail, for example "encoding (send
  // frame)". The caller may pass no error string.
  auto fail = [&](const std::string& what) {
    if (error) *error = what + (out.error.empty() ? "" : " (" + out.error + ")");
    return false;
  };
  const bool mpeg = spec.container == MovieSpec::Container::kMpegPs;
  // The muxer is named outright, so the path needs no file extension; MovieBytes relies on this.
  if (avformat_alloc_output_context2(&out.format, nullptr, mpeg ? "mpeg" : "nut", path.c_str()) < 0)
    return fail("muxer");
  out.packet = av_packet_alloc();
  const bool hasVideo = spec.video != MovieSpec::Video::kNone;
  const bool hasAudio = spec.audio != MovieSpec::Audio::kNone;

  if (hasVideo) {
    const bool raw = spec.video == MovieSpec::Video::kRawBgr24;
    const AVCodec* codec = avcodec_find_encoder(raw ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_MPEG1VIDEO);
    if (codec == nullptr) return fail("no video encoder");
    out.video = avcodec_alloc_context3(codec);
    out.video->width = spec.width;
    out.video->height = spec.height;
    // One tick is one frame, which lets the frame number serve as the pts.
    out.video->time_base = AVRational{1, spec.fps};
    out.video->framerate = AVRational{spec.fps, 1};
    out.video->pix_fmt = raw ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
    if (!raw) {
      out.video->gop_size = 12;
      // Without B-frames, pictures are coded in the order they are shown.
      out.video->max_b_frames = 0;
      // Constant quality instead of a bit rate: the quantiser is held at 2, given in libav's
      // lambda units.
      out.video->flags |= AV_CODEC_FLAG_QSCALE;
      out.video->global_quality = FF_QP2LAMBDA * 2;
    }
    // Must be set before the encoder is opened, because opening it is what puts the stream headers
    // into extradata for muxers that want them there.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(out.video, codec, nullptr) < 0) return fail("video encoder open");
    out.video_stream = avformat_new_stream(out.format, nullptr);
    // Copied only after the open, so that what the encoder filled in, such as extradata, reaches
    // the stream.
    avcodec_parameters_from_context(out.video_stream->codecpar, out.video);
    out.video_stream->time_base = out.video->time_base;
  }
  if (hasAudio) {
    const AVCodec* codec =
        avcodec_find_encoder(spec.audio == MovieSpec::Audio::kPcm ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP2);
    if (codec == nullptr) return fail("no audio encoder");
    out.audio = avcodec_alloc_context3(codec);
    // Interleaved 16-bit samples suit both encoders, so one fill loop serves PCM and MP2.
    out.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    out.audio->sample_rate = kRate;
    av_channel_layout_default(&out.audio->ch_layout, 2);
    out.audio->time_base = AVRational{1, kRate};
    if (spec.audio == MovieSpec::Audio::kMp2) out.audio->bit_rate = 192000;
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(out.audio, codec, nullptr) < 0) return fail("audio encoder open");
    out.audio_stream = avformat_new_stream(out.format, nullptr);
    avcodec_parameters_from_context(out.audio_stream->codecpar, out.audio);
    out.audio_stream->time_base = out.audio->time_base;
  }
  if (avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("open output");
  if (avformat_write_header(out.format, nullptr) < 0) return fail("header");

  // From here to the frees below, errors travel through ok instead of an early return, since
  // Output does not own these frames or the scaler.
  AVFrame* picture = nullptr;
  AVFrame* bgr = nullptr;
  SwsContext* sws = nullptr;
  if (hasVideo) {
    picture = av_frame_alloc();
    picture->format = out.video->pix_fmt;
    picture->width = spec.width;
    picture->height = spec.height;
    av_frame_get_buffer(picture, 0);
    bgr = av_frame_alloc();
    bgr->format = AV_PIX_FMT_BGR24;
    bgr->width = spec.width;
    bgr->height = spec.height;
    av_frame_get_buffer(bgr, 0);
    // For raw video sws stays null and the BGR frame is sent as it is, which keeps its pixels
    // exact.
    if (out.video->pix_fmt != AV_PIX_FMT_BGR24)
      sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR24, spec.width, spec.height, out.video->pix_fmt,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
  }
  AVFrame* sound = nullptr;
  int soundFrameSize = 0;
  std::int64_t soundTotal = 0;
  if (hasAudio) {
    // PCM reports a frame size of 0, meaning any length will do, so 1024 is used. MP2 dictates its
    // own size, 1152 samples.
    soundFrameSize = out.audio->frame_size > 0 ? out.audio->frame_size : 1024;
    const double seconds = hasVideo ? static_cast<double>(spec.frames) / spec.fps : spec.audio_seconds;
    // Five frames at 10 fps last 0.5 s, which is 22050 samples per channel.
    soundTotal = static_cast<std::int64_t>(std::llround(seconds * kRate));
    sound = av_frame_alloc();
    sound->format = AV_SAMPLE_FMT_S16;
    sound->sample_rate = kRate;
    av_channel_layout_default(&sound->ch_layout, 2);
    sound->nb_samples = soundFrameSize;
    av_frame_get_buffer(sound, 0);
  }

  bool ok = true;
  // A missing stream starts at its end, so the loop never picks it.
  int videoNext = hasVideo ? 0 : spec.frames;
  std::int64_t soundNext = hasAudio ? 0 : soundTotal;
  while (ok && (videoNext < (hasVideo ? spec.frames : 0) || soundNext < soundTotal)) {
    // The stream that is further behind in time goes next.
    const double vt = hasVideo && videoNext < spec.frames ? static_cast<double>(videoNext) / spec.fps : 1e30;
    // A finished stream gets a time far beyond any real one, so the other runs on alone.
    const double at = soundNext < soundTotal ? static_cast<double>(soundNext) / kRate : 1e30;
    // Video wins ties. At 10 fps with PCM, frame 0 is followed by the sound chunks at samples 0 to
    // 4096, then by frame 1, because 5120 / 44100 is already past 0.1 s.
    if (vt <= at) {
      // The encoder may still hold a reference to the previous picture; this gives the frame its
      // own buffer before it is overwritten.
      av_frame_make_writable(bgr);
      for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
          // Rows are linesize bytes apart, which can be more than width * 3 because of padding.
          std::uint8_t* p = bgr->data[0] + y * bgr->linesize[0] + x * 3;
          if (spec.pattern == MovieSpec::Pattern::kDetail)
            MoviePixel(videoNext, x, y, p);
          else
            MovieSolidColor(videoNext, p);
        }
      }
      AVFrame* frame = bgr;
      if (sws) {
        av_frame_make_writable(picture);
        sws_scale(sws, bgr->data, bgr->linesize, 0, spec.height, picture->data, picture->linesize);
        frame = picture;
      }
      frame->pts = videoNext;
      ok = out.Send(out.video, out.video_stream, frame);
      ++videoNext;
    } else {
      av_frame_make_writable(sound);
      // Real samples in this chunk. Of 22050 samples in chunks of 1152, the last has 162, and the
      // other 990 are silence.
      const int n = static_cast<int>(std::min<std::int64_t>(soundFrameSize, soundTotal - soundNext));
      auto* samples = reinterpret_cast<std::int16_t*>(sound->data[0]);
      for (int i = 0; i < soundFrameSize; ++i) {
        // Time runs from the start of the movie, not of the chunk, so the sine has no jump between
        // chunks.
        const double t = static_cast<double>(soundNext + i) / kRate;
        const auto v = i < n ? static_cast<std::int16_t>(std::lround(spec.tone_amplitude *
                                                                     std::sin(2.0 * M_PI * spec.tone_hz * t)))
                             : std::int16_t{0};
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
      }
      // PCM takes short last frames; MP2 pads with the silence above.
      sound->nb_samples = out.audio->frame_size > 0 ? soundFrameSize : n;
      // The audio time base is 1/44100, so the pts is the index of the chunk's first sample.
      sound->pts = soundNext;
      ok = out.Send(out.audio, out.audio_stream, sound);
      soundNext += n;
    }
  }
  // Null frames flush packets the encoders still hold; this must come before the trailer, which
  // ends the file.
  if (ok && hasVideo) ok = out.Send(out.video, out.video_stream, nullptr);
  if (ok && hasAudio) ok = out.Send(out.audio, out.audio_stream, nullptr);
  if (ok && av_write_trailer(out.format) < 0) ok = out.Fail("trailer");
  // These frees accept null, so movies without video or sound need no checks.
  av_frame_free(&picture);
  av_frame_free(&bgr);
  av_frame_free(&sound);
  sws_freeContext(sws);
  if (!ok) return fail("encoding");
  return true;
}

// The folder lives until the return, so the file is read before the destructor deletes it. Any
// failure gives an empty vector, and the reason is dropped.
std::vector<std::uint8_t> MovieBytes(const MovieSpec& spec) {
  TempFolder folder;
  const std::string path = folder.File("movie");
  if (folder.path().empty() || !WriteMovie(path, spec)) return {};
  return ReadBytes(path);
}

}  // namespace vesk_test
