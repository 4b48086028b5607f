// The aura layer: description files, the flame step against a plain model,
// the shared toggle, the shown rows and the outline pulse.
#include "talk/cg/talk_cg_image_aura.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "base/cpuid.h"
#include "base/random.h"
#include "base/sin_table.h"
#include "platform/win32/time.h"
#include "talk/cg/talk_cg_image_aura_rows.h"
#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::Base::CRandom;
using VeskGameSDK4th::Base::CSinTable;
using VeskGameSDK4th::Base::Graphics::CD3DTexture;
using VeskGameSDK4th::GameLibrary::AURA_STRIP;
using VeskGameSDK4th::GameLibrary::CAura;
using VeskGameSDK4th::GameLibrary::CTalkCgImageAura;

// Channels 0 red, 1 green, 2 blue.
struct KindModel {
  // Channel numbers. The plain channel is averaged as it is, the cooled one loses some low bits on
  // the way up, and the remaining one comes out as 0 in every risen row.
  int plain, cooled, zero;
  // Full colours for the seed row: the band is the solid stretch, the sparks are the scattered
  // pixels beside it.
  int band[3], spark[3];
};
// Indexed by the kind passed to FlameStep. In kind 0 red is plain and green cooled, so yellow
// sparks lose green faster than red and turn redder as they rise.
const KindModel kModels[3] = {
    {0, 1, 2, {128, 128, 0}, {255, 255, 0}},
    {2, 1, 0, {0, 128, 128}, {0, 128, 255}},
    {1, 2, 0, {0, 128, 128}, {0, 255, 255}},
};

// Channel 0 is shifted down by 16 bits, channel 1 by 8 and channel 2 by 0.
int Channel(std::uint32_t p, int c) { return static_cast<int>((p >> (16 - 8 * c)) & 0xFF); }
std::uint32_t Pixel(const int rgb[3], int alpha) {
  return (static_cast<std::uint32_t>(alpha) << 24) | (static_cast<std::uint32_t>(rgb[0]) << 16) |
         (static_cast<std::uint32_t>(rgb[1]) << 8) | static_cast<std::uint32_t>(rgb[2]);
}

// The flame step written out the long way: seed row h - 2, then each row
// j - 1 from rows j and j + 1.
void ModelStep(std::vector<std::uint32_t>& px, int w, int h, int phase, int heat, const KindModel& m,
               std::uint32_t seed) {
  // The generator must be used exactly as in the tested step: same seed, pixels from left to
  // right, and no number drawn for pixels inside the band. One extra call would shift every spark
  // after it.
  CRandom random;
  random.SetSeed(seed);
  // The band starts at s, which swings around a quarter of the width with the sine of the phase,
  // and is b wide. For w = 37, q is 9 and the middle part 37 - 18 = 19; heat 40 gives 40 x 19 >> 7
  // = 5 pixels, heat 128 all 19, and heat 1 none.
  const int q = w >> 2;
  const int s = q + static_cast<int>((static_cast<long long>(q) * CSinTable::Get((phase + 128) & 511)) >> 16);
  const int b = heat * (w - 2 * q) >> 7;
  for (int i = 0; i < w; ++i) {
    // The seed goes into the last row but one. The bottom row is read as the row below it but
    // never written.
    std::uint32_t& p = px[static_cast<std::size_t>((h - 2) * w + i)];
    if (i >= s && i < s + b)
      p = Pixel(m.band, 255);
    else
      p = random.Next() % 3 != 0 ? 0u : Pixel(m.spark, 255);
  }
  // Going down the rows lets the step work in place: row j - 1 is written from rows j and j + 1,
  // which this pass has not yet replaced. Going up would carry one seed through many rows in a
  // single step. The first and last columns keep their old pixels.
  for (int j = 1; j <= h - 2; ++j)
    for (int k = 1; k <= w - 2; ++k) {
      auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; };
      int out[3] = {0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        const int l = Channel(at(k - 1, j), c), cc = Channel(at(k, j), c), r = Channel(at(k + 1, j), c),
                  d = Channel(at(k, j + 1), c);
        if (c == m.plain) out[c] = (l + cc + r + d) / 4;
        // The masks clear up to 6 from the centre pixel and up to 13 from the one below. With all
        // four at 255 the sum is 249 + 242 + 255 + 255 = 1001, so the cooled channel drops to 250
        // where the plain one stays at 255.
        if (c == m.cooled) out[c] = ((cc & 0xF9) + (d & 0xF2) + l + r) / 4;
      }
      // Alpha is set to 255 whatever the source pixels had, so the transparent gaps between sparks
      // become opaque black once they rise.
      px[static_cast<std::size_t>((j - 1) * w + k)] = Pixel(out, 255);
    }
}

// Returns the pixels tightly packed. Rows are copied one at a time because the pitch of a locked
// texture may be larger than its width in bytes. The lock is checked with EXPECT, as ASSERT cannot
// be used in a function that returns a value.
std::vector<std::uint32_t> ReadTexture(CD3DTexture& t) {
  const SIZE size = t.GetSize();
  std::vector<std::uint32_t> px(static_cast<std::size_t>(size.cx * size.cy));
  EXPECT_TRUE(t.Lock());
  for (int y = 0; y < size.cy; ++y)
    std::memcpy(&px[static_cast<std::size_t>(y * size.cx)], static_cast<std::uint8_t*>(t.GetBits()) + y * t.GetPitch(),
                static_cast<std::size_t>(size.cx) * 4);
  t.Unlock();
  return px;
}

void WriteTexture(CD3DTexture& t, const std::vector<std::uint32_t>& px) {
  const SIZE size = t.GetSize();
  ASSERT_TRUE(t.Lock());
  for (int y = 0; y < size.cy; ++y)
    std::memcpy(static_cast<std::uint8_t*>(t.GetBits()) + y * t.GetPitch(), &px[static_cast<std::size_t>(y * size.cx)],
                static_cast<std::size_t>(size.cx) * 4);
  t.Unlock();
}

// The same seed gives the same pixels on each run. The alpha bytes are random too, so a step that
// let old alpha through would be noticed.
std::vector<std::uint32_t> Noise(std::size_t n, std::uint32_t seed) {
  CRandom r;
  r.SetSeed(seed);
  std::vector<std::uint32_t> v(n);
  for (auto& p : v) p = r.Next();
  return v;
}

class CgAuraTest : public CgDeviceTest {
 protected:
  // The toggle is shared by all auras and outlives a test. Without the reset, the frame on which
  // flames regenerate would depend on the tests run before.
  void SetUp() override {
    CgDeviceTest::SetUp();
    CAura::SetSharedToggle(false);
  }
  // A transparent picture and a black outline: only the flames show.
  void WriteCharacter(const std::string& description, bool outline = true) {
    // The outline and description names follow from the picture name: a.bmp goes with a_ol.bmp and
    // a.txt in the same folder.
    WriteSolid("chr/a.bmp", 8, 8, 0x00000000u);
    if (outline) WriteSolid("chr/a_ol.bmp", 8, 8, 0xFF000000u);
    folder_.Write("chr/a.txt", description);
  }
  std::unique_ptr<CTalkCgImageAura> Layer(int kind = 0) {
    auto layer = std::make_unique<CTalkCgImageAura>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_TRUE(layer->Load("chr\\a.bmp", kind));
    layer->FinishFadeIn();
    return layer;
  }
  // Time moves only when a test advances it, so the random seed that the flame step takes from the
  // clock can be repeated.
  platform::ManualClockScope clock_{5000};
};

// A strip line gives height, left and right. Lines count only after the marker, and a marker on
// the very first line is not recognised. An empty or reversed width (30 30, 9 3) and a height of 0
// or below drop just that line, while ## ends the list. Without an outline picture no strips are
// built at all.
TEST_F(CgAuraTest, DescriptionFilesBuildTheirStrips) {
  const struct {
    const char* name;
    std::string text;
    bool outline;
    std::vector<std::array<int, 3>> strips;  // height, x, right
  } cases[] = {
      {"two strips", "aura\n#aura_pos\n40 10 30\n20 -5 5\n", true, {{40, 10, 30}, {20, -5, 5}}},
      {"no marker", "aura\n40 10 30\n", true, {}},
      {"marker on the first line", "#aura_pos\n40 10 30\n", true, {}},
      {"bad lines skipped", "t\n#aura_pos\n40 30 30\n0 0 8\n-3 0 8\n12 9 3\n6 0 4\n", true, {{6, 0, 4}}},
      {"early end", "t\n#aura_pos\n6 0 4\n##\n8 0 4\n", true, {{6, 0, 4}}},
      {"no outline, no aura", "t\n#aura_pos\n6 0 4\n", false, {}},
      {"preheat capped", "t\n#aura_pos\n100 0 4\n", true, {{100, 0, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCharacter(c.text, c.outline);
    // The cases share one folder, so the outline written by an earlier case has to be deleted
    // here.
    if (!c.outline) std::filesystem::remove(folder_.Native("chr/a_ol.bmp"));
    auto layer = Layer();
    EXPECT_EQ(layer->HasOutline(), c.outline);
    const auto& strips = layer->GetAura().GetStrips();
    ASSERT_EQ(strips.size(), c.strips.size());
    int i = 0;
    for (const AURA_STRIP& s : strips) {
      EXPECT_EQ(s.height, c.strips[static_cast<std::size_t>(i)][0]);
      EXPECT_EQ(s.x, c.strips[static_cast<std::size_t>(i)][1]);
      EXPECT_EQ(s.right, c.strips[static_cast<std::size_t>(i)][2]);
      const SIZE size = layer->GetAura().GetTexture(s.texture)->GetSize();
      EXPECT_EQ(size.cx, s.right - s.x);
      EXPECT_EQ(size.cy, s.height);
      // Preheated half its height, capped at 40.
      EXPECT_EQ(s.heat, std::min(1 + s.height / 2, 40));
      ++i;
    }
  }
}

// One strip holds 2 x 2048 = 4096 pixels, and 1024 of them make 4194304, the same as a 2048 x 2048
// texture.
TEST_F(CgAuraTest, StripsStopAtOneLargestTexturesWorthOfPixels) {
  // 1024 strips of 2 x 2048 fill the allowance exactly; the next is skipped,
  // and so is a one-pixel strip after it.
  std::string text = "t\n#aura_pos\n";
  for (int i = 0; i < 1025; ++i) text += "2 0 2048\n";
  text += "1 0 1\n";
  WriteCharacter(text);
  vesk_test::TraceCapture trace;
  auto layer = Layer();
  const auto& strips = layer->GetAura().GetStrips();
  EXPECT_EQ(strips.size(), 1024u);
  long long pixels = 0;
  for (const AURA_STRIP& s : strips) pixels += static_cast<long long>(s.srcRight) * s.height;
  EXPECT_EQ(pixels, CAura::kMaxStripPixels);
  EXPECT_TRUE(trace.Contains("大きすぎます"));
}

// The test folder has no a.txt here, so the layer loads with its outline but without flames.
TEST_F(CgAuraTest, AMissingPictureFailsButAMissingDescriptionDoesNot) {
  auto layer = std::make_unique<CTalkCgImageAura>();
  layer->SetManager(&Manager());
  EXPECT_FALSE(layer->Load("chr\\none.bmp", 0));
  WriteSolid("chr/a.bmp", 8, 8, 0xFFFFFFFFu);
  WriteSolid("chr/a_ol.bmp", 8, 8, 0xFFFFFFFFu);
  EXPECT_TRUE(layer->Load("chr\\a.bmp", 0));
  EXPECT_TRUE(layer->HasOutline());
  EXPECT_TRUE(layer->GetAura().GetStrips().empty());
}

TEST_F(CgAuraTest, TheFlameStepMatchesThePlainModelForEachColourKind) {
  for (int kind = 0; kind < 3; ++kind) {
    for (int heat : {1, 40, 128}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " heat " << heat);
      // Odd sizes exercise the rounding of the quarter width. The three heats give a band of 0, 5
      // and 19 pixels.
      const int w = 37, h = 23, phase = 300;
      CD3DTexture texture;
      ASSERT_TRUE(texture.Create(w, h, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
      auto model = Noise(static_cast<std::size_t>(w * h), 77u + static_cast<std::uint32_t>(kind));
      WriteTexture(texture, model);
      ASSERT_TRUE(CAura::FlameStep(&texture, phase, heat, kind));
      // The clock stands still between the two calls, so the model gets the same seed as the real
      // step. The comparison covers the whole texture, including the edge columns and the bottom
      // row that must stay as they were.
      ModelStep(model, w, h, phase, heat, kModels[kind], timeGetTime());
      EXPECT_EQ(ReadTexture(texture), model);
    }
  }
}

// The edge pixels are left out, so a row has w - 2 pixels to compute. The widths put that number
// at none, at one, and at or just below 4, 8 and 16, where a vector loop hands over to its
// remainder.
TEST_F(CgAuraTest, SimdRiseRowsEqualTheScalarRows) {
  using namespace VeskGameSDK4th::GameLibrary;
  for (int kind = 0; kind < 3; ++kind)
    for (int w : {1, 2, 3, 5, 6, 9, 10, 17, 18, 64, 131}) {
      const auto center = Noise(static_cast<std::size_t>(w), 1u + static_cast<std::uint32_t>(w));
      const auto below = Noise(static_cast<std::size_t>(w), 2u + static_cast<std::uint32_t>(w));
      // All outputs start with the same filler, so a version that writes an edge pixel the scalar
      // one leaves alone shows up as a difference.
      std::vector<std::uint32_t> a(static_cast<std::size_t>(w), 0x12345678u), b = a, c = a, d = a;
      AuraRiseRow8888Scalar(a.data(), center.data(), below.data(), w, GetAuraColorKind(kind));
      AuraRiseRow8888Simd(b.data(), center.data(), below.data(), w, GetAuraColorKind(kind));
      AuraRiseRow8888Sse2(c.data(), center.data(), below.data(), w, GetAuraColorKind(kind));
      EXPECT_EQ(a, b) << "kind " << kind << " width " << w;
      EXPECT_EQ(a, c) << "kind " << kind << " width " << w;
      // The AVX2 row may run only on a processor that has it, and its result is compared only when
      // the function reports that it did the work.
      if (VeskGameSDK4th::Base::Auxiliary::CCPUID::GetInstance()->m_Flags &
          VeskGameSDK4th::Base::Auxiliary::CCPUID::kFlagAVX2) {
        if (AuraRiseRow8888Avx2(d.data(), center.data(), below.data(), w, GetAuraColorKind(kind))) {
          EXPECT_EQ(a, d) << "kind " << kind << " width " << w;
        }
      }
    }
}

TEST_F(CgAuraTest, A4R4G4B4FlamesRiseWithPlainAveragesAndOtherFormatsStayUntouched) {
  const int w = 6, h = 4;
  CD3DTexture texture;
  ASSERT_TRUE(texture.Create(w, h, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(texture.Lock());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(texture.GetBits()) + y * texture.GetPitch())[x] =
          0x0C84;
  // The texture is unlocked for the step and locked again to read the result. The pointers from
  // row() are valid only during that second lock.
  texture.Unlock();
  // Heat 128 makes the whole middle half band; kind 2 keeps green and blue.
  ASSERT_TRUE(CAura::FlameStep(&texture, 0, 128, 2));
  ASSERT_TRUE(texture.Lock());
  auto row = [&](int y) {
    return reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(texture.GetBits()) + y * texture.GetPitch());
  };
  // Row 1 from row 2 (the seed) and row 3 (untouched).
  for (int k = 1; k < w - 1; ++k) {
    // This format has no cooling: both channels are plain averages of 4-bit values. For k = 3 all
    // three seed pixels are band with 8 and 8, and the pixel below is 0x0C84, so green is 32 / 4 =
    // 8 and blue (24 + 4) / 4 = 7.
    const std::uint16_t* c = row(2);
    const std::uint16_t* d = row(3);
    int expect = 0xF000;
    for (int shift : {0, 4}) {
      const int sum = ((c[k - 1] >> shift) & 15) + ((c[k] >> shift) & 15) + ((c[k + 1] >> shift) & 15) +
                      ((d[k] >> shift) & 15);
      expect |= (sum / 4) << shift;
    }
    EXPECT_EQ(row(1)[k], expect) << k;
  }
  EXPECT_EQ(row(2)[2], 0xF088);  // band: green 8, blue 8
  texture.Unlock();

  CD3DTexture other;
  ASSERT_TRUE(other.Create(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false));
  other.Fill(0xFF123456u);
  // An unsupported format is refused before any pixel is written. Alpha is left out of the check
  // because this format does not define it.
  EXPECT_FALSE(CAura::FlameStep(&other, 0, 128, 0));
  const auto px = ReadTexture(other);
  for (std::uint32_t p : px) EXPECT_EQ(p & 0xFFFFFFu, 0x123456u);
}

// The seed row h - 2 does not exist at height 1 and is row 0 at height 2, so a step without a
// height check would write outside the texture. The preheat gives 1 + 1 / 2 = 1 and 1 + 2 / 2 = 2.
TEST_F(CgAuraTest, StripsOfHeightOneAndTwoStayInsideTheirTextures) {
  WriteCharacter("t\n#aura_pos\n1 0 8\n2 0 8\n");
  auto layer = Layer();
  const auto& strips = layer->GetAura().GetStrips();
  ASSERT_EQ(strips.size(), 2u);
  EXPECT_EQ(strips.front().heat, 1);  // no preheat
  EXPECT_EQ(strips.back().heat, 2);
  CD3DTexture* one = layer->GetAura().GetTexture(strips.front().texture);
  for (int frame = 0; frame < 4; ++frame) {
    layer->Update();
    InScene([&] { layer->Draw(); });
    for (std::uint32_t p : ReadTexture(*one)) EXPECT_EQ(p, 0xFF000000u);
    // Neither strip shows a row.
    EXPECT_EQ(LitBox().right, 0);
  }
}

// The shared toggle starts off and flips once per frame, so the pixels change on frames 1, 3 and
// 5. The heat grows on every frame all the same. The strip is 12 rows high, of which 10 can show.
TEST_F(CgAuraTest, OneAuraRegeneratesEveryOtherFrameAndDrawsEveryFrame) {
  WriteCharacter("t\n#aura_pos\n12 0 40\n");
  auto layer = Layer();
  layer->SetPosition(20, 30);
  CD3DTexture* texture = layer->GetAura().GetTexture(0);
  for (int frame = 1; frame <= 6; ++frame) {
    SCOPED_TRACE(frame);
    // Moving the clock gives each regeneration a new seed.
    clock_.Advance(16);
    const auto before = ReadTexture(*texture);
    const int heat = layer->GetAura().GetStrips().front().heat;
    layer->Update();
    InScene([&] {
      layer->Draw();
      layer->Draw();  // a second draw in the frame does not advance
    });
    EXPECT_EQ(layer->GetAura().GetStrips().front().heat, heat + 1);
    EXPECT_EQ(ReadTexture(*texture) != before, frame % 2 == 1);
    const RECT box = LitBox();
    EXPECT_GE(box.left, 20);
    EXPECT_GE(box.top, 30);
    EXPECT_LE(box.bottom, 30 + 10);  // the bottom two rows never show
    EXPECT_LT(box.left, box.right);
  }
}

TEST_F(CgAuraTest, TheShownRowsAreAddedFourTimesAndTheBottomTwoNever) {
  WriteCharacter("t\n#aura_pos\n6 0 4\n");
  auto layer = Layer();
  CD3DTexture* texture = layer->GetAura().GetTexture(0);
  std::vector<std::uint32_t> px(24);
  // Each channel runs through its own range so that both faint and saturated sums occur.
  for (std::uint32_t i = 0; i < 24; ++i) px[i] = 0xFF000000u | (40 + i * 8) << 16 | (100 + i * 4) << 8 | (200 - i * 5);
  WriteTexture(*texture, px);
  layer->Update();
  CAura::SetSharedToggle(true);  // this frame's flip turns it off: no regeneration
  InScene([&] { layer->Draw(); });
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint32_t p = px[static_cast<std::size_t>(y * 4 + x)];
      std::uint32_t expect = 0;
      // The additive group weighs the source by its own colour.
      if (y < 4)
        for (int s = 0; s < 24; s += 8) {
          const std::uint32_t c = (p >> s) & 0xFF;
          // A channel of 40 adds 40 x 40 / 255 = 6 each time and ends at 24, 100 ends at 4 x 39 =
          // 156, and 200 would reach 624 and stops at 255. The tolerance below allows for rounding
          // in each of the four passes.
          expect |= std::min<std::uint32_t>(4 * (c * c / 255), 255) << s;
        }
      EXPECT_TRUE(Near(BackPixel(x, y), expect, 4)) << x << "," << y << " " << std::hex << BackPixel(x, y);
    }
}

// With effects off, Draw leaves both the heat and the screen alone and does not use up the frame's
// advance. The DrawSmall that follows, without another Update, can still take it.
TEST_F(CgAuraTest, DrawSmallAdvancesEvenWithEffectsOffAndDrawDoesNot) {
  WriteCharacter("t\n#aura_pos\n12 0 40\n");
  auto layer = Layer();
  SetEffects(false);
  const int heat = layer->GetAura().GetStrips().front().heat;
  layer->Update();
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(layer->GetAura().GetStrips().front().heat, heat);
  EXPECT_EQ(LitBox().right, 0);
  InScene([&] { EXPECT_TRUE(layer->DrawSmall()); });
  EXPECT_EQ(layer->GetAura().GetStrips().front().heat, heat + 1);
  EXPECT_GT(LitBox().right, 0);
}

// The sine table has 512 entries and the phase moves 4 per frame, so one swing takes 512 / 4 = 128
// frames and the loop covers two. The table value shifted by 10 lies between -64 and 63, which
// around 192 gives 128 to 255.
TEST_F(CgAuraTest, TheOutlineAlphaSwingsFrom128To255Over128Frames) {
  WriteCharacter("t\n#aura_pos\n");
  auto layer = Layer();
  int low = 1000, high = -1;
  std::vector<int> alphas;
  for (int frame = 0; frame < 256; ++frame) {
    layer->Update();
    alphas.push_back(layer->GetOutlineAlpha());
    low = std::min(low, alphas.back());
    high = std::max(high, alphas.back());
  }
  EXPECT_EQ(low, 128);
  EXPECT_EQ(high, 255);
  for (std::size_t i = 128; i < alphas.size(); ++i) EXPECT_EQ(alphas[i], alphas[i - 128]);
  EXPECT_EQ(alphas[0], 192 + (CSinTable::Get(4) >> 10));
}

// The outline is added in the colour whose four bytes are the outline alpha:
// grey 0x80 at alpha 195 is 0x80 x 195 / 255 = 97.9, added as its own
// square over 255, 37.6.
TEST_F(CgAuraTest, TheOutlineIsAddedInItsAlphaGrey) {
  // The marker without any strip line leaves the aura empty, so only the outline reaches the
  // screen.
  WriteCharacter("t\n#aura_pos\n");
  WriteSolid("chr/a_ol.bmp", 8, 8, 0xFF808080u);
  auto layer = Layer();
  // The loop is bounded by two full swings, so an alpha that never hits 195 ends in the failed
  // check below and not in an endless loop.
  for (int frame = 0; frame < 256 && layer->GetOutlineAlpha() != 195; ++frame) layer->Update();
  ASSERT_EQ(layer->GetOutlineAlpha(), 195);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(BackPixel(4, 4), 0x262626u) << std::hex << BackPixel(4, 4);
}

TEST_F(CgAuraTest, RestoreReloadsTheAuraAndTheManagerCreatesType11) {
  WriteCharacter("t\n#aura_pos\n12 0 40\n");
  auto layer = Layer(1);
  // The heat rises once for each update followed by a draw. The strip starts at 1 + 12 / 2 = 7, so
  // falling back to 7 after Restore shows that the description was loaded afresh.
  for (int i = 0; i < 5; ++i) {
    layer->Update();
    layer->Draw();
  }
  EXPECT_GT(layer->GetAura().GetStrips().front().heat, 7);
  layer->Restore();
  EXPECT_EQ(layer->GetAura().GetStrips().front().heat, 7);
  EXPECT_EQ(layer->GetAura().GetFileName(), "chr\\a.txt");

  ASSERT_TRUE(Manager().LoadAura(5, true, "chr\\a.bmp", 2));
  ITalkCgImageTaskBase* made = Manager().GetLayer(5);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetKind(), 4);
  // A failed load leaves the layer slot empty.
  EXPECT_FALSE(Manager().LoadAura(6, true, "chr\\none.bmp", 0));
  EXPECT_EQ(Manager().GetLayer(6), nullptr);
}

}  // namespace
}  // namespace cg_test
