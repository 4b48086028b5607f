/*
 * Builds sound data in memory in two stages: the sample generators make interleaved 16-bit PCM,
 * and the container writers wrap it. For a wave file the samples pass through SampleBytes first,
 * because WaveBytes takes raw bytes and lets the header disagree with them; OggVorbisBytes takes
 * the samples themselves and runs the whole encoder in one call. The functions share no state, and
 * the same arguments to the generators give the same samples.
 */
#include "audio_writer.h"

#include <vorbis/vorbisenc.h>

#include "base/little_endian.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vesk_test {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  VeskGameSDK4th::Base::AppendLE16(&out, static_cast<std::uint16_t>(v));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) { VeskGameSDK4th::Base::AppendLE32(&out, v); }
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void AppendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

// The sum is unsigned, so it wraps without overflow before the sign is applied: frame 5000 of
// channel 1 gives 35000 + 3001 = 38001, stored as -27535.
std::int16_t Pattern16Sample(std::uint32_t frame, int channel) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(frame * 7u + static_cast<std::uint32_t>(channel) * 3001u));
}

std::vector<std::int16_t> Pattern16(int channels, std::uint32_t frames) {
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(frames) * channels);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out.push_back(Pattern16Sample(i, c));
  return out;
}

std::vector<std::int16_t> Tone16(int channels, int rate, std::uint32_t frames, double hz, double amplitude) {
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(frames) * channels);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The phase comes from the frame index, not from a running sum, so rounding errors do not
    // build up. The amplitude is in sample units and has to stay within the int16 range.
    const double v = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<std::int16_t>(std::lrint(v)));
  }
  return out;
}

std::vector<std::uint8_t> SampleBytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  out.reserve(samples.size() * 2);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  return out;
}

std::vector<std::uint8_t> WaveBytes(const WaveSpec& spec, const std::vector<std::uint8_t>& data) {
  // Zero counts as a stated value; only a negative one selects the computed value. Stereo 16-bit
  // at 44100 gives a block of 4 bytes and 176400 bytes per second.
  const std::uint32_t align = spec.stated_block_align >= 0 ? static_cast<std::uint32_t>(spec.stated_block_align)
                                                           : static_cast<std::uint32_t>(spec.channels * spec.bits / 8);
  const std::uint32_t bps = spec.stated_bytes_per_second >= 0
                                ? static_cast<std::uint32_t>(spec.stated_bytes_per_second)
                                : static_cast<std::uint32_t>(spec.channels * spec.bits / 8 * spec.rate);
  // An override changes the size field alone; the data is still written whole.
  const std::uint32_t dataSize = spec.stated_data_size >= 0 ? static_cast<std::uint32_t>(spec.stated_data_size)
                                                            : static_cast<std::uint32_t>(data.size());
  std::vector<std::uint8_t> out;
  out.reserve(64 + data.size() + static_cast<std::size_t>(spec.extra_chunk_bytes));
  PutTag(out, "RIFF");
  const int fmtPadded = spec.fmt_size + (spec.fmt_size & 1);
  // The 20 is 4 bytes of "WAVE" plus two 8-byte chunk headers. With default settings and 100 data
  // bytes the field is 20 + 16 + 100 = 136, in a file of 144 bytes. It follows the real data size
  // even when another is stated.
  Put32(out, static_cast<std::uint32_t>(20 + fmtPadded + (spec.extra_chunk_bytes ? 8 + spec.extra_chunk_bytes : 0) +
                                        data.size()));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, static_cast<std::uint32_t>(spec.fmt_size));
  Put16(out, static_cast<std::uint32_t>(spec.format_tag));
  Put16(out, static_cast<std::uint32_t>(spec.channels));
  Put32(out, static_cast<std::uint32_t>(spec.rate));
  Put32(out, bps);
  Put16(out, align);
  Put16(out, static_cast<std::uint32_t>(spec.bits));
  // The fields above fill 16 bytes. A fmt_size of 17 is padded to 18, so two zeros follow while
  // the chunk still states 17.
  if (fmtPadded > 16) out.insert(out.end(), static_cast<std::size_t>(fmtPadded - 16), 0);
  if (spec.extra_chunk_bytes) {
    PutTag(out, "LIST");
    Put32(out, static_cast<std::uint32_t>(spec.extra_chunk_bytes));
    out.insert(out.end(), static_cast<std::size_t>(spec.extra_chunk_bytes), 'x');
  }
  PutTag(out, "data");
  Put32(out, dataSize);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<std::uint8_t> OggVorbisBytes(int channels, int rate, const std::vector<std::int16_t>& samples,
                                         float quality) {
  std::vector<std::uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Settings the encoder refuses give an empty result, so callers can tell failure by the missing
  // bytes.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing here ends the header pages, since Vorbis audio has to start on a fresh page.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);

  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  std::size_t done = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the following pass has n = 0, which tells the
    // encoder that the input has ended.
    const std::size_t n = std::min<std::size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      // The encoder wants one float array per channel, so the frames are split up and scaled:
      // -32768 becomes -1.0.
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = samples[(done + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          AppendPage(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // Pages still held back after the end of input are forced out. Setting eos afterwards ends the
    // loop even if no page carried the end mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &page) != 0) {
        AppendPage(out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  // The block goes before the encoder state it belongs to, and vi goes last because that state
  // refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace vesk_test
