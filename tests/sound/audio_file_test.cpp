/*
 * Runs CAudioFile over WAVE and Ogg Vorbis data made in memory, stored in a temporary game folder
 * and opened by name through the engine's file layer. WAVE tests build the same sample pattern
 * twice, once for the file and once for the expected bytes, so reads are compared exactly. Ogg
 * Vorbis is lossy, so its tests compare byte counts, ranges and an average error instead. Both
 * readers must agree on the contract of Read: it returns the bytes delivered, and the end flag
 * tells whether the data ran out. Seek failures are injected through a counter that lives outside
 * the file objects, so it has to be cleared between uses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file/pack_writer.h"
#include "sound/audio_file.h"
#include "support/audio_writer.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

namespace VeskGameSDK4th::Base {
namespace {

using vesk_test::OggVorbisBytes;
using vesk_test::Pattern16;
using vesk_test::SampleBytes;
using vesk_test::Tone16;
using vesk_test::WaveBytes;
using vesk_test::WaveSpec;

// Only the channel count of the spec shapes the samples; the other fields change the header, so a
// test can make the header disagree with the data behind it. The default spec gives 16-bit stereo
// at 44100 Hz, 4 bytes a frame.
std::vector<std::uint8_t> PatternWave(std::uint32_t frames, WaveSpec spec = {}) {
  return WaveBytes(spec, SampleBytes(Pattern16(spec.channels, frames)));
}

// The buffer is cut to the count Read returns, so comparing the result checks length and content
// together. The 0xAA fill exposes bytes that were counted but not written.
std::vector<std::uint8_t> ReadAll(IAudioFile& file, std::uint32_t bytes, bool loop, bool* end) {
  std::vector<std::uint8_t> out(bytes, 0xAA);
  out.resize(file.Read(out.data(), bytes, loop, end));
  return out;
}

class AudioFileTest : public ::testing::Test {
 protected:
  // The counter outlasts a test, and gtest runs TearDown even after a failed ASSERT, so injected
  // failures can't leak into the next test.
  void TearDown() override { FailNextAudioFileSeeks(0); }
  vesk_test::TempGameFolder game_;
};

// The extension is matched whole and without regard to case: "X.OGG" and "y.Ogg" get the Ogg
// reader, while "x.oggz" and a name with no extension fall to the WAVE reader.
TEST_F(AudioFileTest, TheExtensionPicksTheReader) {
  const auto wave = PatternWave(100);
  const auto ogg = OggVorbisBytes(2, 44100, Tone16(2, 44100, 4410, 440, 8000));
  struct Case {
    const char* name;
    bool ogg;
  };
  const Case cases[] = {{"X.OGG", true}, {"y.Ogg", true}, {"x.oggz", false}, {"a.wav", false}, {"none", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game_.WriteBytes(c.name, c.ogg ? ogg : wave);
    CAudioFile file;
    ASSERT_TRUE(file.Open(c.name));
    // Type 1 is WAVE and 2 is Ogg; 0, checked below, is what a file that failed to open reports.
    EXPECT_EQ(file.GetType(), c.ogg ? 2 : 1);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetFileSize(), (c.ogg ? ogg : wave).size());
    // Ogg data under a WAVE name is refused, and the other way round.
    game_.WriteBytes(c.name, c.ogg ? wave : ogg);
    CAudioFile other;
    EXPECT_FALSE(other.Open(c.name));
    EXPECT_EQ(other.GetType(), 0);
    EXPECT_EQ(other.GetWaveFormat(), nullptr);
  }
}

// The 88200 frames of 4 bytes make 352800 bytes, which at 176400 bytes a second is exactly 2
// seconds, so the times can be compared without a tolerance.
TEST_F(AudioFileTest, WaveReadsItsFormatLengthAndSamples) {
  // 2 s of 16-bit stereo 44100 Hz, behind an extra chunk.
  WaveSpec spec;
  spec.extra_chunk_bytes = 12;
  game_.WriteBytes("se/two.wav", PatternWave(88200, spec));
  CAudioFile file;
  // The file was written with a forward slash and is opened with a backslash; both must name the
  // same file.
  ASSERT_TRUE(file.Open("se\\two.wav"));
  const WAVEFORMATEX* f = file.GetWaveFormat();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->nChannels, 2);
  EXPECT_EQ(f->nSamplesPerSec, 44100u);
  EXPECT_EQ(f->nAvgBytesPerSec, 176400u);
  EXPECT_EQ(f->nBlockAlign, 4);
  EXPECT_EQ(f->wBitsPerSample, 16);
  EXPECT_DOUBLE_EQ(file.GetLength(), 2.0);
  EXPECT_DOUBLE_EQ(file.GetCurrentPos(), 0.0);
  // Starts as true so that the check proves Read clears the flag when data remains, rather than
  // leaving it alone.
  bool end = true;
  const auto head = ReadAll(file, 400, false, &end);
  EXPECT_FALSE(end);
  EXPECT_EQ(head, SampleBytes(Pattern16(2, 100)));
  ASSERT_TRUE(file.SetCurrentPos(1.5));
  EXPECT_DOUBLE_EQ(file.GetCurrentPos(), 1.5);
}

// Writers often give PCM an 18-byte "fmt " body (an empty extension), or a
// larger one; the format is its first 16 bytes, the samples follow it.
TEST_F(AudioFileTest, WaveTakesAFormatBodyOf16BytesOrMore) {
  for (const int size : {16, 17, 18, 22, 40}) {
    SCOPED_TRACE(size);
    WaveSpec spec;
    spec.channels = 1;
    spec.fmt_size = size;
    game_.WriteBytes("f.wav", PatternWave(300, spec));
    CAudioFile file;
    ASSERT_TRUE(file.Open("f.wav"));
    EXPECT_EQ(file.GetWaveFormat()->nChannels, 1);
    bool end = false;
    // The 300 mono frames are 600 bytes. Had the reader taken the samples' start from a fixed
    // 16-byte format body, the larger sizes would shift the data and the comparison would fail.
    EXPECT_EQ(ReadAll(file, 600, false, &end), SampleBytes(Pattern16(1, 300)));
  }
}

// The file holds 1000 frames, 4000 bytes, so the first 3000-byte read fits and the second finds
// only 1000 bytes.
TEST_F(AudioFileTest, WaveReadsAtTheEndAndAcrossIt) {
  game_.WriteBytes("s.wav", PatternWave(1000));
  const auto all = SampleBytes(Pattern16(2, 1000));
  CAudioFile file;
  ASSERT_TRUE(file.Open("s.wav"));
  bool end = false;
  // A non-looping read that meets the end gives what is left, the end flag and
  // the data start.
  ASSERT_EQ(ReadAll(file, 3000, false, &end).size(), 3000u);
  EXPECT_FALSE(end);
  EXPECT_EQ(ReadAll(file, 3000, false, &end).size(), 1000u);
  EXPECT_TRUE(end);
  EXPECT_DOUBLE_EQ(file.GetCurrentPos(), 0.0);
  ASSERT_TRUE(file.SetCurrentPos(1.0));  // past the end: stays at the end
  EXPECT_EQ(ReadAll(file, 16, false, &end).size(), 0u);
  EXPECT_TRUE(end);
  EXPECT_DOUBLE_EQ(file.GetCurrentPos(), 0.0);

  // A looping read goes round as often as it must and fills the buffer.
  ASSERT_TRUE(file.SetCurrentPos(0.02));  // 882 frames in
  // Frame 882 is byte 3528, so the read takes the last 472 bytes, two whole passes of 4000 and
  // then 1528 bytes more. The modulo below follows the same path, and the end flag stays false
  // because looping data doesn't run out.
  const auto looped = ReadAll(file, 10000, true, &end);
  ASSERT_EQ(looped.size(), 10000u);
  EXPECT_FALSE(end);
  for (std::size_t i = 0; i < looped.size(); ++i) ASSERT_EQ(looped[i], all[(882 * 4 + i) % all.size()]) << i;
}

TEST_F(AudioFileTest, WaveSeeksAlignToWholeFrames) {
  // 8-bit mono at 11025 Hz has one-byte frames; 16-bit stereo at 1001 Hz has
  // an odd byte rate whose offsets must be aligned down to four.
  WaveSpec spec;
  spec.rate = 1001;
  game_.WriteBytes("odd.wav", PatternWave(2002, spec));
  CAudioFile file;
  ASSERT_TRUE(file.Open("odd.wav"));
  // The rate is 1001 * 4 = 4004 bytes a second. Stopping inside a frame would swap the channels or
  // split a sample, so the offset must land on frame 1, whose left and right samples are checked.
  ASSERT_TRUE(file.SetCurrentPos(0.001));  // 4.004 bytes -> 4
  std::int16_t frame[2];
  // The end flag is optional; a null pointer is accepted.
  ASSERT_EQ(file.Read(frame, 4, false, nullptr), 4u);
  EXPECT_EQ(frame[0], vesk_test::Pattern16Sample(1, 0));
  EXPECT_EQ(frame[1], vesk_test::Pattern16Sample(1, 1));
  ASSERT_TRUE(file.SetCurrentPos(0.0015));  // 6.006 bytes -> 4, not 6
  ASSERT_EQ(file.Read(frame, 4, false, nullptr), 4u);
  EXPECT_EQ(frame[0], vesk_test::Pattern16Sample(1, 0));
}

TEST_F(AudioFileTest, WaveDataSizePastTheEndPlaysOnlyWhatIsThere) {
  WaveSpec spec;
  spec.stated_data_size = 1000000;
  game_.WriteBytes("short.wav", PatternWave(100, spec));
  CAudioFile file;
  ASSERT_TRUE(file.Open("short.wav"));
  // The length comes from the 400 bytes present, not from the stated 1000000, and is cut to whole
  // milliseconds: 400 * 1000 / 176400 is 2 in integer division, giving 0.002 seconds.
  EXPECT_DOUBLE_EQ(file.GetLength(), 400 * 1000 / 176400 / 1000.0);
  bool end = false;
  const auto data = ReadAll(file, 4096, false, &end);
  EXPECT_EQ(data, SampleBytes(Pattern16(2, 100)));
  EXPECT_TRUE(end);
  // The loop must also wrap at the real end: 1000 bytes take two and a half passes over the 400
  // there are.
  const auto looped = ReadAll(file, 1000, true, &end);
  EXPECT_EQ(looped.size(), 1000u);
  EXPECT_FALSE(end);
}

// Each case spoils one thing in otherwise usable data, so a refusal points to the check for that
// thing. After it the object must behave as closed: no length, and no bytes even from a looping
// read.
TEST_F(AudioFileTest, BadFilesAreRefused) {
  const auto good = PatternWave(100);
  auto noRiff = good;
  std::memcpy(noRiff.data(), "RIFX", 4);
  WaveSpec sixChannels;
  sixChannels.channels = 6;
  WaveSpec adpcm;
  adpcm.format_tag = 2;
  WaveSpec badAlign;
  badAlign.stated_block_align = 3;
  WaveSpec noBytesPerSecond;
  noBytesPerSecond.stated_bytes_per_second = 0;
  auto dataTagOnly = WaveBytes({}, {});  // 44 bytes: no sample data
  auto renamedData = good;
  // With a 16-byte format body the "data" tag sits at byte 36, after the 12-byte RIFF header and
  // the 24-byte format chunk.
  std::memcpy(renamedData.data() + 36, "dat4", 4);
  auto shortFormat = good;
  // Byte 16 is the low byte of the format chunk's size, so 16 becomes 14; the memset below fills
  // all four size bytes, giving 4294967295.
  shortFormat[16] = 14;
  auto hugeFormat = good;
  std::memset(hugeFormat.data() + 16, 0xFF, 4);
  auto oggGarbage = OggVorbisBytes(1, 22050, Tone16(1, 22050, 2205, 300, 5000));
  // The first 40 bytes stay as they were, so the file still begins like an Ogg stream and the
  // refusal has to come from what follows.
  for (std::size_t i = 40; i < oggGarbage.size(); ++i) oggGarbage[i] = static_cast<std::uint8_t>(i * 31);
  const auto ogg3 = OggVorbisBytes(3, 22050, Tone16(3, 22050, 2205, 300, 5000));
  const auto oggGood = OggVorbisBytes(1, 22050, Tone16(1, 22050, 2205, 300, 5000));

  struct Case {
    const char* what;
    const char* name;
    std::vector<std::uint8_t> bytes;
    int failSeeks = 0;
  };
  const std::vector<Case> cases = {
      {"no RIFF", "a.wav", noRiff},
      {"40 bytes", "a.wav", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
      {"44 bytes", "a.wav", dataTagOnly},
      {"header cut short", "a.wav", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
      {"empty", "a.wav", {}},
      {"no data tag", "a.wav", renamedData},
      {"format body under 16 bytes", "a.wav", shortFormat},
      {"format body of 4 GB", "a.wav", hugeFormat},
      {"six channels", "a.wav", PatternWave(100, sixChannels)},
      {"not PCM", "a.wav", PatternWave(100, adpcm)},
      {"block align", "a.wav", PatternWave(100, badAlign)},
      {"no byte rate", "a.wav", PatternWave(100, noBytesPerSecond)},
      {"failing seek", "a.wav", good, 1},
      {"Ogg garbage", "a.ogg", oggGarbage},
      {"Ogg of a WAVE", "a.ogg", good},
      {"Ogg three channels", "a.ogg", ogg3},
      {"Ogg failing seeks", "a.ogg", oggGood, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game_.WriteBytes(c.name, c.bytes);
    FailNextAudioFileSeeks(c.failSeeks);
    CAudioFile file;
    EXPECT_FALSE(file.Open(c.name));
    // Cleared before the checks, because a refused Open may leave failures unused, as the count of
    // 1000 allows for, and these would carry over to later seeks.
    FailNextAudioFileSeeks(0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_DOUBLE_EQ(file.GetLength(), 0.0);
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof(buffer), true, nullptr), 0u);
  }
  CAudioFile missing;
  EXPECT_FALSE(missing.Open("missing.wav"));
}

// The pack holds "bgm\tone.ogg" and is stored as sound.pak, so the path's first folder selects the
// archive and the rest names the entry. No loose file exists that could satisfy the Open instead.
TEST_F(AudioFileTest, OggDecodesFromAnArchive) {
  const auto tone = Tone16(2, 44100, 44100, 440, 12000);
  File::CFolderPackWriter writer;
  const auto ogg = OggVorbisBytes(2, 44100, tone);
  ASSERT_TRUE(writer.Add("bgm\\tone.ogg", ogg.data(), static_cast<std::uint32_t>(ogg.size())));
  std::vector<std::uint8_t> pack;
  ASSERT_TRUE(writer.Build(&pack));
  game_.WriteBytes("sound.pak", pack);

  CAudioFile file;
  ASSERT_TRUE(file.Open("sound\\bgm\\tone.ogg"));
  EXPECT_EQ(file.GetType(), 2);
  const WAVEFORMATEX* f = file.GetWaveFormat();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f->nChannels, 2);
  EXPECT_EQ(f->nSamplesPerSec, 44100u);
  EXPECT_EQ(f->nBlockAlign, 4);
  EXPECT_EQ(f->nAvgBytesPerSec, 176400u);
  EXPECT_EQ(f->wBitsPerSample, 16);
  // The decoder must describe its output as plain 16-bit PCM, and 44100 frames at 44100 Hz last
  // one second.
  EXPECT_NEAR(file.GetLength(), 1.0, 0.001);

  // The decoded tone follows the encoded one closely.
  std::vector<std::int16_t> decoded(2 * 4410);
  bool end = true;
  ASSERT_EQ(file.Read(decoded.data(), static_cast<std::uint32_t>(decoded.size() * 2), false, &end),
            decoded.size() * 2);
  EXPECT_FALSE(end);
  double error = 0.0;
  // The first 1000 values, 500 stereo frames, are left out of the average so that the codec's
  // start doesn't count.
  for (std::size_t i = 1000; i < decoded.size(); ++i) error += std::abs(decoded[i] - tone[i]);
  EXPECT_LT(error / (decoded.size() - 1000), 300.0);
  // The 4410 frames just read are 0.1 seconds, so the position follows decoded frames rather than
  // compressed bytes.
  EXPECT_NEAR(file.GetCurrentPos(), 0.1, 0.001);
  ASSERT_TRUE(file.SetCurrentPos(0.5));
  EXPECT_NEAR(file.GetCurrentPos(), 0.5, 0.001);
}

TEST_F(AudioFileTest, OggReadsToTheEndAndLoops) {
  const std::uint32_t frames = 22050;
  game_.WriteBytes("m.ogg", OggVorbisBytes(1, 22050, Tone16(1, 22050, frames, 300, 8000)));
  CAudioFile file;
  ASSERT_TRUE(file.Open("m.ogg"));
  bool end = false;
  std::vector<std::uint8_t> buffer(200000);
  EXPECT_EQ(file.Read(buffer.data(), 200000, false, &end), frames * 2);
  EXPECT_TRUE(end);
  // Unlike the WAVE reader, which goes back to the data start at the end, the Ogg reader stays
  // there: another read gives nothing until the position is set.
  EXPECT_EQ(file.Read(buffer.data(), 100, false, &end), 0u);
  EXPECT_TRUE(end);
  // Looping reads go round inside one call and fill the buffer.
  ASSERT_TRUE(file.SetCurrentPos(0.0));
  // One pass is 44100 bytes, so this single call needs four whole passes and 23600 bytes of a
  // fifth.
  EXPECT_EQ(file.Read(buffer.data(), 200000, true, &end), 200000u);
  EXPECT_FALSE(end);
}

TEST_F(AudioFileTest, OggWithoutAudioOrWithADamagedPageEnds) {
  // No samples at all: a looping read ends instead of spinning.
  game_.WriteBytes("empty.ogg", OggVorbisBytes(2, 44100, {}));
  CAudioFile empty;
  // A stream without samples still opens, whereas a WAVE file with none is refused, so the looping
  // read itself must notice that a pass brought nothing.
  ASSERT_TRUE(empty.Open("empty.ogg"));
  {
    bool end = false;
    char buffer[64];
    EXPECT_EQ(empty.Read(buffer, sizeof(buffer), true, &end), 0u);
    EXPECT_TRUE(end);
  }

  // A damaged page in the middle: the read skips the hole and ends.
  // Ten seconds of a rough pattern make many pages.
  auto bytes = OggVorbisBytes(1, 44100, Pattern16(1, 441000));
  ASSERT_GT(bytes.size(), 20000u);
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5A;
  game_.WriteBytes("hole.ogg", bytes);
  CAudioFile file;
  ASSERT_TRUE(file.Open("hole.ogg"));
  std::vector<std::uint8_t> buffer(1000000);
  bool end = false;
  const std::uint32_t got = file.Read(buffer.data(), 1000000, false, &end);
  EXPECT_TRUE(end);
  // The whole sound is 882000 bytes, less than the buffer, so one call reaches the end. More than
  // half must arrive but not all of it, and the even count shows that no sample is split.
  EXPECT_GT(got, 441000u);
  EXPECT_LT(got, 441000u * 2);
  EXPECT_EQ(got % 2, 0u);
}

// A file cut short (a broken copy, a download stopped) plays the part that
// decodes, and the trace says which file is damaged and where.
TEST_F(AudioFileTest, ATruncatedOggPlaysWhatDecodesAndTracesTheDamage) {
  // Ten seconds of a rough pattern make many pages.
  const auto bytes = OggVorbisBytes(1, 44100, Pattern16(1, 441000));
  ASSERT_GT(bytes.size(), 20000u);
  // The two cuts lose about 40 percent of the file and just its last 7 bytes; the second hurts
  // only the tail, hence the higher minimum below.
  for (const std::size_t keep : {bytes.size() * 6 / 10, bytes.size() - 7}) {
    SCOPED_TRACE(keep);
    game_.WriteBytes("se/cut.ogg", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + keep));
    // Capturing starts before Open, so the damage may be reported while opening or while reading.
    vesk_test::TraceCapture trace;
    CAudioFile file;
    ASSERT_TRUE(file.Open("se\\cut.ogg"));
    EXPECT_GT(file.GetLength(), 0.0);
    std::vector<std::uint8_t> buffer(1000000);
    bool end = false;
    const std::uint32_t got = file.Read(buffer.data(), 1000000, false, &end);
    EXPECT_TRUE(end);
    EXPECT_GT(got, keep == bytes.size() - 7 ? 700000u : 400000u);
    EXPECT_TRUE(trace.Contains("cut.ogg")) << keep;
  }
}

}  // namespace
}  // namespace VeskGameSDK4th::Base
