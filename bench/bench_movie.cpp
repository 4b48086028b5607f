// Movies: converting one 800 x 600 frame into a locked A8R8G8B8 texture
// against copying the same destination bytes, and decoding, converting and
// delivering 60 frames of an MPEG-1 movie through the graph against plain
// libavcodec decoding of the same packets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/dshow/base_video_renderer.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_hooks.h"
#include "platform/win32/com.h"
#include "platform/win32/time.h"
#include "sound/texture_renderer.h"
#include "writers/movie_writer.h"

namespace {

// Two pairs of benchmarks. The conversion pair works on plain memory buffers and reports
// throughput over equal destination sizes. The decoding pair reads the file made by Fixture, and
// both sides open it, decode it and tear everything down inside the timed loop, so set-up is part
// of both figures. The graph side also converts and delivers its frames, paced by a manual clock
// instead of real time. Both report the frame count of their last pass, which shows whether they
// did the same work.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFrames = 60;

void BM_MovieFrameToTexture(benchmark::State& state) {
  // Rows of 24-bit pixels are padded to a multiple of four bytes. 800 pixels take 2400 bytes and
  // need no padding; 801 would take 2403 and be rounded up to 2404.
  const int srcPitch = (kWidth * 3 + 3) & ~3;
  std::vector<BYTE> src(static_cast<std::size_t>(srcPitch) * kHeight);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i * 7);
  std::vector<BYTE> dst(static_cast<std::size_t>(kWidth) * 4 * kHeight);
  for (auto _ : state) {
    // The destination pointer is the start of the last row, 599 * 3200 = 1916800 bytes into a
    // buffer of 1920000. Only one row lies from there to the end, so the rows have to be written
    // upwards to stay inside dst.
    VeskGameSDK4th::Base::CTextureRenderer::CopyFrame(src.data(), srcPitch, dst.data() + (kHeight - 1) * kWidth * 4,
                                                       kWidth * 4, kWidth, kHeight, D3DFMT_A8R8G8B8);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dst.size()));
}
BENCHMARK(BM_MovieFrameToTexture);

void BM_MovieFrameToTexture_Reference(benchmark::State& state) {
  std::vector<BYTE> src(static_cast<std::size_t>(kWidth) * 4 * kHeight, 1);
  std::vector<BYTE> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dst.size()));
}
BENCHMARK(BM_MovieFrameToTexture_Reference);

// The 800 x 600 MPEG-1 fixture, written once.
const std::string& Fixture() {
  static const std::string path = [] {
    // The process id keeps benchmark runs going on at the same time from sharing a file.
    std::string p = "/tmp/vesk_bench_movie_" + std::to_string(::getpid()) + ".mpg";
    vesk_test::MovieSpec spec;
    spec.container = vesk_test::MovieSpec::Container::kMpegPs;
    spec.video = vesk_test::MovieSpec::Video::kMpeg1;
    spec.pattern = vesk_test::MovieSpec::Pattern::kDetail;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.fps = 25;
    spec.frames = kFrames;
    vesk_test::WriteMovie(p, spec);
    std::atexit([] { ::unlink(Fixture().c_str()); });
    return p;
  }();
  return path;
}

// The end of the graph: it takes whatever media type is offered and only touches the first byte of
// each sample, so that no drawing is measured. It keeps no count itself; the figure comes from
// DeliveredFrames.
class CountingRenderer : public CBaseVideoRenderer {
 public:
  explicit CountingRenderer(HRESULT* hr) : CBaseVideoRenderer(GUID_NULL, nullptr, nullptr, hr) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    benchmark::DoNotOptimize(p[0]);
    return S_OK;
  }
};

void BM_MovieDecode(benchmark::State& state) {
  const std::u16string file = platform::dshow::Utf8ToUtf16(Fixture());
  CoInitialize(nullptr);
  platform::ManualClockScope clock;
  int delivered = 0;
  for (auto _ : state) {
    void* object = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object);
    auto* graph = static_cast<IGraphBuilder*>(object);
    HRESULT hr = S_OK;
    // Not released here: by the DirectShow base classes' convention a new filter starts without
    // references, and the one the graph takes in AddFilter keeps it alive.
    auto* renderer = new CountingRenderer(&hr);
    graph->AddFilter(renderer, u"R");
    if (FAILED(graph->RenderFile(file.c_str(), nullptr))) {
      state.SkipWithError("the fixture does not render");
      // The break skips the releases at the end of the loop body, so the graph has to be let go
      // here.
      graph->Release();
      break;
    }
    graph->QueryInterface(IID_IMediaControl, &object);
    auto* control = static_cast<IMediaControl*>(object);
    control->Run();
    // One frame period at a time, so that every frame is due in turn.
    for (int i = 0; i < kFrames; ++i) {
      // Wait first, then advance: the first frame is due at time 0 and the last at 59 * 40 = 2360
      // ms. The 40 ms step is one period of the fixture's 25 frames a second.
      platform::dshow::WaitForDueFrames(graph);
      clock.Advance(40);
    }
    // Has to be read while the graph still exists.
    delivered = platform::dshow::DeliveredFrames(graph);
    control->Release();
    graph->Release();
  }
  state.counters["frames"] = delivered;
  CoUninitialize();
}
BENCHMARK(BM_MovieDecode)->Unit(benchmark::kMillisecond);

void BM_MovieDecode_Reference(benchmark::State& state) {
  const std::string& path = Fixture();
  int decoded = 0;
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
      state.SkipWithError("the fixture does not open");
      break;
    }
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, format->streams[index]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Reset on each pass, so that the counter shows one pass and not the sum of all.
    decoded = 0;
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) {
        // One packet may yield no frame or several, so the decoder is emptied after each send;
        // that also leaves it ready to take the next packet.
        avcodec_send_packet(ctx, packet);
        while (avcodec_receive_frame(ctx, frame) == 0) ++decoded;
      }
      av_packet_unref(packet);
    }
    // A null packet marks the end of the stream and makes the decoder hand out the frames it still
    // holds back for reordering. Without it the count could fall short.
    avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, frame) == 0) ++decoded;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
  }
  state.counters["frames"] = decoded;
}
BENCHMARK(BM_MovieDecode_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
