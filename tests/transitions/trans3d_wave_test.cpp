// Waves: amplitudes, colours, strips that cover the whole picture, and the
// black the combined variants leave where strips moved away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/sin_table.h"
#include "support/recording_texture.h"
#include "support/transition_driver.h"
#include "transitions/trans3d_wave.h"

namespace transition_test {
namespace {

using vesk_test::RecordingTexture;
using VeskGameSDK4th::Base::CSinTable;

using WaveTest = TransitionTest;

// Fixes the picture at 640 by 480, because the pixel test computes frame indices with a row length
// of 640.
class WavePixelsTest : public TransitionTest {
 protected:
  WavePixelsTest() {
    width_ = 640;
    height_ = 480;
  }
};

// The largest shift of the strips drawn.
float MaxShift(const RecordingTexture& picture, bool vertical) {
  // An unshifted strip starts at 0 along the direction of movement, so the start of its
  // destination is the shift itself. The result is 0 when nothing was drawn.
  float m = 0.0f;
  for (const auto& c : picture.Calls("DrawStretch"))
    m = std::max(m, std::abs(vertical ? (*c.dst)[1] : (*c.dst)[0]));
  return m;
}

TEST_F(WaveTest, AmplitudeAndColourFollowTheLevel) {
  MakeDevice();
  CTrans3DWave1 wave1;
  RecordingTexture a(640, 480);
  // Level 4 gives an amplitude of one pixel and an alpha of 0xFE, which is 255 - 4 / 4.
  EXPECT_TRUE(wave1.DrawOld(Device(), &a, 4));
  EXPECT_EQ(MaxShift(a, false), 1.0f);
  for (const auto& c : a.Calls("DrawStretch")) EXPECT_EQ(c.color, 0xFEFFFFFFu);

  CTrans3DWave3 wave3;
  CTrans3DWave6 wave6;
  const struct {
    ITrans3DBase* trans;
    bool vertical;
    int level;
    float amplitude;
  } cases[] = {{&wave3, false, 511, 255}, {&wave3, false, 512, 256}, {&wave6, true, 512, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    RecordingTexture o(640, 480), n(640, 480);
    EXPECT_TRUE(c.trans->DrawBoth(Device(), &o, &n, c.level));
    // Strip k = 0 has index level; its shift is exact.
    const std::int32_t sine = CSinTable::Get(static_cast<unsigned>(c.level));
    const auto first = o.Calls("DrawStretch")[0];
    // The sine is fixed-point with 16 fraction bits, so the product is shifted down by 16. This
    // rounds towards minus infinity, not towards zero, for negative values.
    EXPECT_EQ(c.vertical ? (*first.dst)[1] : (*first.dst)[0],
              static_cast<float>((static_cast<std::int32_t>(c.amplitude) * sine) >> 16));
    EXPECT_LE(MaxShift(o, c.vertical), c.amplitude);
    // The strips sample the sine at separate points and the shift is cut to whole pixels, so the
    // largest one may fall a pixel short of the amplitude.
    EXPECT_GE(MaxShift(o, c.vertical), c.amplitude - 1);
    EXPECT_EQ(o.Calls("DrawStretch").size(), n.Calls("DrawStretch").size());
    // The new picture's alpha is level / 4: 127 at 511 and 128 at 512.
    EXPECT_EQ(n.Calls("DrawStretch")[0].color, (static_cast<DWORD>(c.level >> 2) << 24) | 0xFFFFFFu);
    EXPECT_EQ(o.Calls("DrawStretch")[0].dst, n.Calls("DrawStretch")[0].dst);
  }
}

// The last strip of a length that is not a multiple of 4 is cut to the
// picture and drawn.
TEST_F(WaveTest, EveryRowAndColumnIsDrawn) {
  MakeDevice();
  CTrans3DWave2 rows;
  CTrans3DWave4 columns;
  // 600 and 4 divide evenly into strips of 4; 601, 602, 603 and 5 leave a last strip of 1, 2, 3
  // and 1.
  for (int length : {600, 601, 602, 603, 4, 5}) {
    SCOPED_TRACE(length);
    RecordingTexture r(100, length), c(length, 100);
    EXPECT_TRUE(rows.DrawNew(Device(), &r, 300));
    EXPECT_TRUE(columns.DrawOld(Device(), &c, 300));
    for (const auto* calls : {&r, &c}) {
      // Here vertical means column strips, so the x coordinates are measured for the picture whose
      // width varies and the y coordinates for the other.
      const bool vertical = calls == &c;
      std::set<int> covered;
      for (const auto& call : calls->Calls("DrawStretch")) {
        const auto& src = *call.src;
        const float from = vertical ? src[0] : src[1], to = vertical ? src[2] : src[3];
        EXPECT_LE(to, static_cast<float>(length));
        // Across its thickness a strip is moved but not scaled, also when the last one is cut
        // short.
        EXPECT_EQ(vertical ? (*call.dst)[2] - (*call.dst)[0] : (*call.dst)[3] - (*call.dst)[1], to - from);
        for (int i = static_cast<int>(from); i < static_cast<int>(to); ++i) covered.insert(i);
      }
      // The set keeps each row or column once, so this finds gaps but not overlaps.
      EXPECT_EQ(static_cast<int>(covered.size()), length);
    }
  }
  // Less than one full strip is no failure: the call answers true and draws nothing.
  RecordingTexture tiny(100, 3);
  EXPECT_TRUE(rows.DrawNew(Device(), &tiny, 300));
  EXPECT_TRUE(tiny.Calls().empty());
}

// Where strips moved right, the left edge is opaque black under both
// pictures.
TEST_F(WavePixelsTest, CombinedVariantsLeaveBlackBehindTheStrips) {
  MakeDevice();
  int w = 0, h = 0;
  Device()->GetBackBufferSize(&w, &h);
  // Stops the test on another width, since the frame indices below would then point at the wrong
  // pixels.
  ASSERT_EQ(w, 640);
  CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
  TransitionDriver driver(Device(), &runner);
  for (int number : {14, 17}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(runner.Create(number));
    const int level = 256;
    const Frame frame = driver.RunFrame(level);
    // Level 256 gives amplitude 128, in line with 255 at 511 and 256 at 512.
    const int amplitude = level >> 1;
    int checked = 0;
    // 100 strips of 4 pixels reach to 400, inside both the height of 480 and the width of 640.
    for (int k = 0; k < 100; ++k) {
      // Repeats the strip's shift: each strip moves the sine index on by 8, starting from the
      // level at k = 0.
      const int d = (amplitude * CSinTable::Get(static_cast<unsigned>(8 * k + level))) >> 16;
      // A negative shift uncovers the opposite edge, and a shift of 0 or 1 leaves too little room
      // for a sure reading at pixel 0.
      if (d < 2) continue;
      // Row or column 4k, pixel 0 of it: uncovered.
      const int x = number == 14 ? 0 : 4 * k, y = number == 14 ? 4 * k : 0;
      ASSERT_LT(static_cast<std::size_t>(y) * 640 + x, frame.size());
      EXPECT_EQ(frame[static_cast<std::size_t>(y) * 640 + x], 0u) << k;
      ++checked;
    }
    // Keeps the test from passing because nearly every strip was skipped.
    EXPECT_GT(checked, 10);
  }
  runner.ReleaseTrans();
}

}  // namespace
}  // namespace transition_test
