/*
 * Pins the byte layout and the list rules of the records that hold a saved talk scene. Stored
 * turns a record into bytes and LoadFrom reads bytes back into one, so most checks compare whole
 * images, some of them written by hand in file order. Numbers are little-endian, and strings and
 * lists start with a 32-bit count. Changing the order or width of a field makes data stored
 * earlier read wrongly, which is what the fixed sizes and images here guard against.
 */
#include "talk/talk_manager_data.h"

#include <gtest/gtest.h>

#include "talk/talk_test_support.h"

using namespace VeskGameSDK4th::GameLibrary;
using talk_test::ByteImage;
using talk_test::Bytes;
using talk_test::LoadFrom;
using talk_test::Stored;

TEST(TalkManagerData, DefaultRecordHasTheFixedSize) {
  TalkManagerData d;
  // Empty lists write their counts; the 120 sound channels their empty names.
  EXPECT_EQ(Stored(d).size(), 3619u);
  EXPECT_EQ(d.m_MessageData.m_LogCapacity, 60);

  TalkCgImageManagerData::GraphicsData g;
  // The smallest record is one whose strings are all empty. Loading judges a list count by this
  // size, so a field added to the layout must also raise kMinSize.
  EXPECT_EQ(Stored(g).size(), TalkCgImageManagerData::GraphicsData::kMinSize);
  MSG_INFO m;
  EXPECT_EQ(Stored(m).size(), MSG_INFO::kMinSize);
}

TEST(TalkManagerData, FreshLayerRecordIsIdentityAtFullAlpha) {
  TalkCgImageManagerData::GraphicsData g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g.m_Matrix.m[r][c], r == c ? 1.0f : 0.0f);
  EXPECT_EQ(g.m_Scale.x, 1.0f);
  EXPECT_EQ(g.m_Scale.y, 1.0f);
  // Full alpha is 256, one more than a byte can hold, so the field is stored as a 32-bit number.
  EXPECT_EQ(g.m_Alpha, 256);
  EXPECT_EQ(g.m_MotionEnd.scaleX, 0.0f);
  EXPECT_FALSE(g.m_Use);
}

TEST(TalkManagerData, MessageLayoutIsPinned) {
  MSG_INFO m;
  m.m_VoiceType = 3;
  m.m_Name = "A";
  m.m_Text = "hi";
  m.m_VoiceVolume = 100;
  m.m_VoicePan = -5;
  // A string is its length and its bytes with no terminator, so the empty voice name between "hi"
  // and the volume is just four zero bytes. The pan of -5 is stored in two's complement as FB FF
  // FF FF.
  EXPECT_EQ(Stored(m), (Bytes{3, 0, 0, 0, 1, 0, 0, 0, 'A', 2, 0, 0, 0, 'h', 'i', 0, 0, 0, 0,
                              100, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}));
}

TEST(TalkManagerData, SoundLayoutKeepsThePositionAsADouble) {
  TalkSoundManagerData::SOUND_DATA s;
  s.m_Loop = true;
  s.m_FileName = "b.ogg";
  s.m_Volume = 70;
  s.m_Position = 1.5;
  s.m_Silenced = true;
  // 1.5 as a double is 0x3FF8000000000000, hence six zero bytes, then F8 3F. The two flags take
  // one byte each.
  EXPECT_EQ(Stored(s), (Bytes{1, 5, 0, 0, 0, 'b', '.', 'o', 'g', 'g', 70, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 1}));
}

// Every field gets its own value, so a field out of place or of the wrong
// width shows as a difference against the image written in file order.
TEST(TalkManagerData, LayerLayoutIsPinned) {
  TalkCgImageManagerData::GraphicsData g;
  int n = 1;
  for (auto& v : g.m_Spare) v = n++;
  g.m_MotionWithZ = n;
  g.m_Use = true;
  g.m_Show = false;
  g.m_Id = 200;
  g.m_Type = 15;
  g.m_FileName = "ev\\e01.bmp";
  g.m_Param1 = 11, g.m_Param2 = 12, g.m_Param3 = true;
  g.m_DrawMode = 2;
  g.m_Param4 = 0x80FF0000u;
  g.m_Param5 = 640, g.m_Param6 = 480;
  g.m_Param7 = 0x11223344u;
  g.m_Param8 = 18, g.m_Param9 = 19;
  g.m_SparePair = POINT{-1, -2};
  g.m_Param10 = 110;
  g.m_Param14 = 0.5f, g.m_Param15 = -2.0f;
  g.m_Param16 = 116;
  auto& p = g.m_ParticleInfo;
  for (int i = 0; i < 5; ++i) p.m_ImageName[i] = std::string(1, static_cast<char>('a' + i));
  p.m_Speed = 1.25f, p.m_Sway = 0.75f, p.m_Direction = 128, p.m_Spread = 64, p.m_Amount = 300;
  p.m_CenterX = 640.0f, p.m_CenterY = 360.0f;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g.m_Matrix.m[r][c] = static_cast<float>(r * 4 + c) + 0.5f;
  g.m_Param17 = 117, g.m_Param18 = 118, g.m_Param19 = 119, g.m_Param20 = 120, g.m_Param21 = 121;
  g.m_Param22 = 122, g.m_Param23 = 123, g.m_Param24 = 124, g.m_Param25 = 125;
  g.m_Param26 = 126, g.m_Param27 = 127;
  g.m_Position = POINT{30, 40};
  g.m_Rotate.angle = 256, g.m_Rotate.center = POINT{5, 6};
  g.m_Scale.x = 2.0f, g.m_Scale.y = 3.0f;
  g.m_ScaleCenter = POINT{7, 8};
  g.m_Alpha = 200;
  g.m_IsBlur = true, g.m_Blur = 9;
  g.m_FadeInMotion = {21, 22}, g.m_FadeOutMotion = {23, 24};
  g.m_IsWave = true, g.m_WaveSpeed = 31, g.m_WaveFrequency = 32, g.m_WaveAmplitude = 33;
  g.m_IsMotion = true, g.m_IsMotionLoop = false, g.m_MotionFrame = 77;
  g.m_MotionFileName = "move 0 0 100 200 60";
  auto& e = g.m_MotionEnd;
  e.position = POINT{100, 200}, e.alpha = 128, e.blur = 4, e.scaleX = 1.5f, e.scaleY = 0.5f;
  e.scaleCenter = POINT{41, 42}, e.angle = 43, e.rotateCenter = POINT{44, 45};
  // The numbers in the names do not follow the file order: these three are stored after the
  // motion's end values, far behind m_Param10 and m_Param14.
  g.m_Param11 = 211, g.m_Param12 = 212, g.m_Param13 = 213;
  g.m_BasePosition = POINT{51, 52};
  g.m_PositionZ = 99;
  g.m_MotionEndZ = -300;

  ByteImage x;
  // The spare values take 1 to 9 and m_MotionWithZ takes 10.
  for (int i = 1; i <= 10; ++i) x.I32(i);
  x.Byte(1).Byte(0).I32(200).I32(15).Str("ev\\e01.bmp");
  x.I32(11).I32(12).Byte(1).I32(2).U32(0x80FF0000u).I32(640).I32(480).U32(0x11223344u);
  x.I32(18).I32(19).I32(-1).I32(-2).I32(110).F32(0.5f).F32(-2.0f).I32(116);
  x.Str("a").Str("b").Str("c").Str("d").Str("e").F32(1.25f).F32(0.75f).I32(128).I32(64).I32(300);
  x.F32(640.0f).F32(360.0f);
  // The matrix is stored row by row. Element [r][c] holds r * 4 + c + 0.5, so the floats run from
  // 0.5 to 15.5, and a transposed write would break the sequence.
  for (int i = 0; i < 16; ++i) x.F32(static_cast<float>(i) + 0.5f);
  for (int i = 117; i <= 127; ++i) x.I32(i);
  x.I32(30).I32(40).I32(256).I32(5).I32(6).F32(2.0f).F32(3.0f).I32(7).I32(8).I32(200);
  x.Byte(1).I32(9).I32(21).I32(22).I32(23).I32(24);
  x.Byte(1).I32(31).I32(32).I32(33);
  x.Byte(1).Byte(0).I32(77).Str("move 0 0 100 200 60");
  x.I32(100).I32(200).I32(128).I32(4).F32(1.5f).F32(0.5f).I32(41).I32(42).I32(43).I32(44).I32(45);
  x.I32(211).I32(212).I32(213).I32(51).I32(52).I32(99).I32(-300);
  EXPECT_EQ(Stored(g), x.Get());

  TalkCgImageManagerData::GraphicsData back;
  ASSERT_TRUE(LoadFrom(x.Get(), back));
  // Storing the loaded record again checks every stored field at once: one that was read into the
  // wrong place would change the bytes.
  EXPECT_EQ(Stored(back), x.Get());
  EXPECT_EQ(back.m_MotionFileName, "move 0 0 100 200 60");
}

TEST(TalkManagerData, FilledRecordSurvivesStoreAndLoad) {
  TalkManagerData filled;
  talk_test::Fill(filled);
  const Bytes bytes = Stored(filled);
  ASSERT_GT(bytes.size(), 3619u);

  // A loaded list replaces what was there.
  TalkManagerData other;
  // The target starts with more layers and log lines than the stored record has (5 against 2, 7
  // against 3), so leftover or appended entries would show.
  for (int i = 0; i < 5; ++i) other.m_CgData.m_GraphicsData.emplace_back();
  for (int i = 0; i < 7; ++i) other.m_MessageData.m_Log.push_back(talk_test::Message(40 + i));
  ASSERT_TRUE(LoadFrom(bytes, other));
  EXPECT_EQ(Stored(other), bytes);
  EXPECT_EQ(other.m_CgData.m_GraphicsData.size(), 2u);
  ASSERT_EQ(other.m_MessageData.m_Log.size(), 3u);
  EXPECT_EQ(other.m_MessageData.m_Log.front().m_Text, "text2");  // newest first
  EXPECT_EQ(other.m_SoundData.m_Sound[119].m_Position, 2.75);
  EXPECT_EQ(other.m_CurrentId, 0xFFFFFFFEu);
  EXPECT_TRUE(other.m_SkipMode);
  EXPECT_EQ(other.m_AutoMode(), 1);
}

TEST(TalkManagerData, CopyTakesEverythingAndClearGoesBackToDefaults) {
  TalkManagerData filled;
  talk_test::Fill(filled);
  TalkManagerData copy;
  copy.Copy(filled);
  EXPECT_EQ(Stored(copy), Stored(filled));

  copy.Clear();
  TalkManagerData fresh;
  EXPECT_EQ(Stored(copy), Stored(fresh));
  EXPECT_EQ(copy.m_MessageData.m_LogCapacity, 60);
}

TEST(TalkManagerData, LogKeepsTheNewestUpToItsCapacity) {
  TalkMessageManagerData m;
  m.m_LogCapacity = 2;
  // New messages go to the front and the oldest falls off the back: after 0, 1 and 2 with room for
  // two, the log holds 2, then 1.
  for (int i = 0; i < 3; ++i) m.PushLog(talk_test::Message(i));
  ASSERT_EQ(m.m_Log.size(), 2u);
  EXPECT_EQ(m.m_Log[0].m_VoiceType, 2);
  EXPECT_EQ(m.m_Log[1].m_VoiceType, 1);
  m.m_LogCapacity = -1;  // from a damaged record: nothing is kept
  // The push has to drop the two older messages as well as the new one. Comparing the size with -1
  // as an unsigned number would keep them all.
  m.PushLog(talk_test::Message(3));
  EXPECT_TRUE(m.m_Log.empty());
}

TEST(TalkManagerData, ShortDataReadsAsZerosButHugeCountsFail) {
  TalkManagerData d;
  talk_test::Fill(d);
  // Less than one count: every value reads as 0, the lists empty, no failure.
  ASSERT_TRUE(LoadFrom(Bytes(3, 0), d));
  EXPECT_TRUE(d.m_CgData.m_GraphicsData.empty());
  // Missing bytes overwrite the default capacity of 60 with 0 instead of leaving it in place.
  EXPECT_EQ(d.m_MessageData.m_LogCapacity, 0);

  // A count is trusted as far as the bytes after it can hold that many
  // records at their smallest size (427 bytes a layer, 24 a message).
  struct Case {
    const char* what;
    std::size_t offset;  // of the count in a default record
    std::int32_t count;
    bool loads;
  };
  // The default image has 3619 bytes. After the layer count at offset 0, 3615 remain: 8 x 427 =
  // 3416 fits, 9 x 427 = 3843 does not. After the log count at offset 72, 3543 remain: 147 x 24 =
  // 3528 fits, 148 x 24 = 3552 does not. A change to either record's smallest size or to the
  // default image moves these limits.
  const Case cases[] = {
      {"layers", 0, 8, true},           {"layers", 0, 9, false},
      {"layers", 0, 0x7FFFFFFF, false}, {"layers", 0, -1, false},
      {"log", 18 + 54, 147, true},      {"log", 18 + 54, 148, false},
      {"log", 18 + 54, 0x7FFFFFFF, false},
  };
  TalkManagerData fresh;
  const Bytes image = Stored(fresh);
  for (const Case& c : cases) {
    // Each row patches its own copy, so one bad count does not carry over into the next.
    Bytes bytes = image;
    talk_test::PutI32(bytes, c.offset, c.count);
    TalkManagerData back;
    EXPECT_EQ(LoadFrom(bytes, back), c.loads) << c.what << " " << c.count;
  }
}
