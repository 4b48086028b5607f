// The movie decoder's libraries, loaded on the first movie rather than with
// the program: they and the libraries they need (well over a hundred) cost
// every game start-up time and memory, and most games never play a movie.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::dshow::detail {

// The functions the decoder calls, each with its library.
#define VESK_FFMPEG_FUNCTIONS(X)                                                                     \
  X(avutil, av_strerror)                                                                             \
  X(avutil, av_log_set_level)                                                                        \
  X(avutil, av_dict_set)                                                                             \
  X(avutil, av_dict_free)                                                                            \
  X(avutil, av_frame_alloc)                                                                          \
  X(avutil, av_frame_free)                                                                           \
  X(avutil, av_frame_unref)                                                                          \
  X(avutil, av_channel_layout_default)                                                               \
  X(avutil, av_channel_layout_copy)                                                                  \
  X(avutil, av_channel_layout_uninit)                                                                \
  X(avcodec, av_packet_alloc)                                                                        \
  X(avcodec, av_packet_free)                                                                         \
  X(avcodec, av_packet_unref)                                                                        \
  X(avcodec, av_packet_move_ref)                                                                     \
  X(avcodec, avcodec_alloc_context3)                                                                 \
  X(avcodec, avcodec_free_context)                                                                   \
  X(avcodec, avcodec_parameters_to_context)                                                          \
  X(avcodec, avcodec_open2)                                                                          \
  X(avcodec, avcodec_send_packet)                                                                    \
  X(avcodec, avcodec_receive_frame)                                                                  \
  X(avformat, avformat_alloc_context)                                                                \
  X(avformat, avformat_free_context)                                                                 \
  X(avformat, avformat_open_input)                                                                   \
  X(avformat, avformat_close_input)                                                                  \
  X(avformat, avformat_find_stream_info)                                                             \
  X(avformat, av_find_best_stream)                                                                   \
  X(avformat, av_read_frame)                                                                         \
  X(avformat, av_guess_frame_rate)                                                                   \
  X(swscale, sws_getCachedContext)                                                                   \
  X(swscale, sws_scale)                                                                              \
  X(swscale, sws_freeContext)                                                                        \
  X(swresample, swr_alloc_set_opts2)                                                                 \
  X(swresample, swr_init)                                                                            \
  X(swresample, swr_free)                                                                            \
  X(swresample, swr_convert)                                                                         \
  X(swresample, swr_get_out_samples)

struct FfmpegApi {
#define VESK_FFMPEG_MEMBER(lib, name) decltype(&::name) name = nullptr;
  VESK_FFMPEG_FUNCTIONS(VESK_FFMPEG_MEMBER)
#undef VESK_FFMPEG_MEMBER
};

// Loads the libraries once (later calls give the first result): the
// functions, or null when a library or a function is missing, with why in
// *error when error is not null.
const FfmpegApi* LoadFfmpeg(std::string* error);

// The loaded functions; only after LoadFfmpeg succeeded.
const FfmpegApi& Ff();

}  // namespace platform::dshow::detail
