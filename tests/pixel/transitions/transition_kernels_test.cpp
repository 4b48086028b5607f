// The five kernel families against the plain model over every format pair,
// mode and a spread of sizes, points, clips and levels, on padded buffers with
// guard bytes; and the worked examples of each walk.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>

#include "base/random.h"
#include "pixel/blend_table.h"
#include "pixel/transitions/transition_blit.h"
#include "pixel/pixel_reference.h"
#include "transition_reference.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

using pixel_ref::Buffer;
using pixel_ref::kFormats;
using transition_ref::Write;

enum Family { kBit1, kBit2, kBit3, kZyamiZyami1, kZyamiZyami2, kFamilies };
const char* const kFamilyNames[] = {"Bit1", "Bit2", "Bit3", "ZyamiZyami1", "ZyamiZyami2"};
const TransitionDispatcher kDispatchers[] = {DispatchBit1Blit, DispatchBit2Blit, DispatchBit3Blit,
                                             DispatchZyamiZyami1Blit, DispatchZyamiZyami2Blit};

bool IsRandom(Family f) { return f == kBit3 || f == kZyamiZyami1 || f == kZyamiZyami2; }
TransitionRandomFamily RandomFamily(Family f) {
  return f == kBit3 ? TransitionRandomFamily::kBit3
                    : (f == kZyamiZyami1 ? TransitionRandomFamily::kZyamiZyami1 : TransitionRandomFamily::kZyamiZyami2);
}

std::vector<Write> ModelWrites(Family f, const transition_ref::Blit& b, const transition_ref::Numbers& next) {
  switch (f) {
    case kBit1: return transition_ref::Bit1(b);
    case kBit2: return transition_ref::Bit2(b);
    case kBit3: return transition_ref::Bit3(b, next);
    case kZyamiZyami1: return transition_ref::ZyamiZyami1(b, next);
    default: return transition_ref::ZyamiZyami2(b, next);
  }
}

// The pixel engine's one-pixel write of a pair, at opacity 255 through the
// context's mode, with the cursors on the two pixels.
template <D3DFORMAT D, D3DFORMAT S>
struct ModelPixel {
  static void Run(PixelBlitContext* c) { BlendPixelByModeT<D, S>(c, 0, 0, 255); }
};
const auto kModelPixel = MakePixelPairTable<ModelPixel>();

// One blit's buffers: destination, source and the optional planes.
struct Scene {
  D3DFORMAT df, sf;
  Buffer dst, src, plane, mask;
  bool withPlane = false, withMask = false, keyFlag = false;
  DWORD key = 0;

  int Mode() const { return withPlane ? (withMask ? 4 : 3) : (withMask ? 2 : (keyFlag ? 1 : 0)); }

  bool Run(TransitionDispatcher dispatch, const transition_ref::Blit& b) {
    return dispatch(dst.base(), src.base(), df, sf, withPlane ? plane.base() : nullptr,
                    withMask ? mask.base() : nullptr, keyFlag, key, dst.pitch, src.pitch,
                    withPlane ? plane.pitch : 0, withMask ? mask.pitch : 0, b.level, b.dw, b.dh, b.sw, b.sh, b.x, b.y,
                    b.src, b.clip);
  }

  void Apply(const std::vector<Write>& writes) {
    const int di = PixelFormatIndex(df), si = PixelFormatIndex(sf);
    for (const Write& w : writes) {
      PixelBlitContext c{};
      c.mode = Mode();
      c.colorKey = key;
      c.destCursor = dst.px(w.dx, w.dy);
      c.sourceCursor = src.px(w.sx, w.sy);
      c.alphaCursor = withPlane ? plane.at(w.dx, w.dy, 1) : nullptr;
      c.maskCursor = withMask ? mask.at(w.sx, w.sy, 1) : nullptr;
      kModelPixel[di][si](&c);
    }
  }
};

class TransitionKernels : public ::testing::Test {
 protected:
  std::mt19937 rng{2024};
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Random pixels, with destination pixels that already show a source
  // colour (unused bits random) and sources that are opaque or transparent,
  // so that every branch of the one-pixel write is reached.
  Scene MakeScene(D3DFORMAT df, D3DFORMAT sf, int dw, int dh, int sw, int sh, int mode) {
    Scene s{df, sf, Buffer(df, dw, dh, pixel_ref::Bytes(df), rng), Buffer(sf, sw, sh, pixel_ref::Bytes(sf), rng),
            Buffer(D3DFMT_UNKNOWN, dw, dh, 1, rng, 3), Buffer(D3DFMT_UNKNOWN, sw, sh, 1, rng, 3)};
    // Few source colours, so that destinations often show one already.
    uint32_t palette[5];
    for (uint32_t& v : palette) v = uint32_t(rng());
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        uint32_t v = palette[Rand(0, 4)];
        if (pixel_ref::HasAlpha(sf) && Rand(0, 1) == 0) v = pixel_ref::WriteAlphaKeep(sf, v, Rand(0, 1) ? 255 : 0);
        s.src.set(x, y, v);
      }
    const uint32_t unused = df == D3DFMT_X8R8G8B8   ? 0xFF000000u
                            : df == D3DFMT_X1R5G5B5 ? 0x8000u
                            : df == D3DFMT_X4R4G4B4 ? 0xF000u
                                                    : 0u;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        if (Rand(0, 1) == 0) {
          const uint32_t sv = s.src.get(Rand(0, sw - 1), Rand(0, sh - 1));
          const uint32_t v = df == sf ? sv : pixel_ref::Write(df, pixel_ref::Read(sf, sv));
          s.dst.set(x, y, (v & ~unused) | (uint32_t(rng()) & unused));
        }
    for (int y = 0; y < sh; ++y)  // masks of 0, 255 and between
      for (int x = 0; x < sw; ++x) {
        const int pick = Rand(0, 3);
        if (pick < 2) s.mask.at(x, y, 1)[0] = pick == 0 ? 0 : 255;
      }
    s.withPlane = mode >= 3;
    s.withMask = mode == 2 || mode == 4;
    s.keyFlag = mode == 1;
    const pixel_ref::Color k = pixel_ref::Read(sf, s.src.get(Rand(0, sw - 1), Rand(0, sh - 1)));
    s.key = DWORD(k.b) | DWORD(k.g) << 8 | DWORD(k.r) << 16 | DWORD(k.a) << 24;
    return s;
  }

  transition_ref::Blit MakeBlit(int dw, int dh, int sw, int sh, int level) {
    transition_ref::Blit b;
    b.level = level;
    b.dw = dw;
    b.dh = dh;
    b.sw = sw;
    b.sh = sh;
    const int l = Rand(-3, sw), t = Rand(-3, sh);
    b.src = RECT{l, t, l + Rand(0, sw + 4), t + Rand(0, sh + 4)};
    b.x = Rand(-8, dw + 1);
    b.y = Rand(-8, dh + 1);
    if (Rand(0, 2) == 0) {
      b.clip = RECT{0, 0, dw, dh};
    } else {
      const int cl = Rand(-2, dw), ct = Rand(-2, dh);
      b.clip = RECT{cl, ct, Rand(cl, dw + 2), Rand(ct, dh + 2)};
    }
    return b;
  }
};

const int kLevels[] = {-5, 0, 63, 64, 512, 960, 1023, 5000};

TEST_F(TransitionKernels, EveryFamilyPairAndModeMatchesTheModel) {
  for (int f = 0; f < kFamilies; ++f)
    for (int di = 0; di < 10; ++di)
      for (int si = 0; si < 10; ++si)
        for (int iter = 0; iter < 8; ++iter) {
          const Family family = Family(f);
          const D3DFORMAT df = kFormats[di], sf = kFormats[si];
          // Streak runs reach up to amp columns past the rectangle: a few
          // wide sources let the low levels show.
          const bool wide = iter == 7;
          const int dw = Rand(1, wide ? 70 : 13), dh = Rand(1, 11), sw = Rand(1, wide ? 70 : 13), sh = Rand(1, 11);
          const int mode = (iter + di + si + f) % 5;
          const int level = kLevels[(iter + 3 * di + si) % 8];
          Scene s = MakeScene(df, sf, dw, dh, sw, sh, mode);
          const transition_ref::Blit b = MakeBlit(dw, dh, sw, sh, level);
          Scene expected = s;

          Base::CRandom reference;
          if (IsRandom(family)) {
            // Build the kernel's generator with a blit that passes clipping, then seed both alike.
            Scene warm = MakeScene(df, sf, 1, 1, 1, 1, 0);
            transition_ref::Blit one;
            one.dw = one.dh = one.sw = one.sh = 1;
            one.src = one.clip = RECT{0, 0, 1, 1};
            ASSERT_TRUE(warm.Run(kDispatchers[f], one));
            Base::CRandom* kernelRandom = GetTransitionRandomForTest(RandomFamily(family), df, sf);
            ASSERT_NE(kernelRandom, nullptr);
            const uint32_t seed = uint32_t(iter * 1000 + di * 10 + si);
            kernelRandom->SetSeed(seed);
            reference.SetSeed(seed);
          }
          const std::vector<Write> writes = ModelWrites(family, b, [&] { return reference.Next(); });
          std::set<std::pair<int, int>> targets;
          for (const Write& w : writes) ASSERT_TRUE(targets.insert({w.dx, w.dy}).second) << "pixel written twice";
          expected.Apply(writes);

          ASSERT_TRUE(s.Run(kDispatchers[f], b));
          const std::string where = std::string(kFamilyNames[f]) + " dst " + std::to_string(df) + " src " +
                                    std::to_string(sf) + " mode " + std::to_string(mode) + " level " +
                                    std::to_string(level) + " iter " + std::to_string(iter);
          ASSERT_EQ(s.dst.bytes, expected.dst.bytes) << where;
          ASSERT_EQ(s.plane.bytes, expected.plane.bytes) << where;
          ASSERT_EQ(s.src.bytes, expected.src.bytes) << where;
          ASSERT_EQ(s.mask.bytes, expected.mask.bytes) << where;
          if (IsRandom(family)) {  // the kernel drew exactly the model's numbers
            ASSERT_EQ(GetTransitionRandomForTest(RandomFamily(family), df, sf)->Next(), reference.Next()) << where;
          }
        }
}

TEST_F(TransitionKernels, LongStreakRowsAndTallColumnsMatchTheModel) {
  // More runs than a row (or a strip of columns) holds at once.
  struct Case {
    Family family;
    int w, h;
  };
  for (const Case& k : {Case{kZyamiZyami1, 1100, 3}, Case{kZyamiZyami2, 40, 300}})
    for (int level : {1024, 1023, 900})
      for (auto [df, sf] : {std::pair{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}, std::pair{D3DFMT_R5G6B5, D3DFMT_A8R8G8B8}}) {
        Scene s = MakeScene(df, sf, k.w, k.h, k.w, k.h, 0);
        transition_ref::Blit b;
        b.level = level;
        b.dw = b.sw = k.w;
        b.dh = b.sh = k.h;
        b.src = RECT{1, 1, k.w - 1, k.h - 1};
        b.clip = RECT{0, 0, k.w, k.h};
        b.x = 1;
        b.y = 1;
        Scene expected = s;
        Base::CRandom reference;
        Scene warm = MakeScene(df, sf, 1, 1, 1, 1, 0);
        transition_ref::Blit one;
        one.dw = one.dh = one.sw = one.sh = 1;
        one.src = one.clip = RECT{0, 0, 1, 1};
        ASSERT_TRUE(warm.Run(kDispatchers[k.family], one));
        GetTransitionRandomForTest(RandomFamily(k.family), df, sf)->SetSeed(77);
        reference.SetSeed(77);
        expected.Apply(ModelWrites(k.family, b, [&] { return reference.Next(); }));
        ASSERT_TRUE(s.Run(kDispatchers[k.family], b));
        EXPECT_EQ(s.dst.bytes, expected.dst.bytes) << kFamilyNames[k.family] << " level " << level;
      }
}

// 32-bit pictures onto their own format in the plain mode, where the streaks
// are laid down as words first and a strip of columns is written a row at a
// time: strips and rows not whole, clips and points that cut runs at every
// side, short runs (amp up to 25) and long ones, sources with clear and
// partly clear pixels.
TEST_F(TransitionKernels, StreakWordRunsMatchTheModel) {
  struct Case {
    int dw, dh, sw, sh;
    RECT src;
    int x, y;
    RECT clip;
  };
  const Case cases[] = {
      {37, 53, 37, 53, {0, 0, 37, 53}, 0, 0, {0, 0, 37, 53}},           // a strip of five columns last
      {64, 40, 70, 48, {3, 2, 70, 48}, -5, -3, {0, 0, 64, 40}},          // runs cut at the surface's sides
      {50, 61, 45, 60, {1, 4, 44, 59}, 4, 2, {6, 9, 41, 50}},            // a clip inside
      {24, 31, 24, 31, {0, 0, 24, 31}, 2, 3, {-4, -4, 40, 40}},          // a clip past the surface
      {16, 9, 16, 9, {0, 0, 16, 9}, 0, 0, {0, 0, 16, 9}},                // shorter than the runs
      {33, 45, 33, 45, {0, 10, 33, 12}, 0, 20, {0, 0, 33, 45}},          // two rows (columns) of source
  };
  const int levels[] = {1000, 999, 998, 768, 1023, 0};
  for (Family f : {kZyamiZyami1, kZyamiZyami2})
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
      for (int level : levels)
        for (size_t i = 0; i < std::size(cases); ++i) {
          const Case& k = cases[i];
          // The rows take the cases turned a quarter.
          const bool turn = f == kZyamiZyami1;
          transition_ref::Blit b;
          b.level = level;
          b.dw = turn ? k.dh : k.dw;
          b.dh = turn ? k.dw : k.dh;
          b.sw = turn ? k.sh : k.sw;
          b.sh = turn ? k.sw : k.sh;
          b.src = turn ? RECT{k.src.top, k.src.left, k.src.bottom, k.src.right} : k.src;
          b.x = turn ? k.y : k.x;
          b.y = turn ? k.x : k.y;
          b.clip = turn ? RECT{k.clip.top, k.clip.left, k.clip.bottom, k.clip.right} : k.clip;
          Scene s = MakeScene(format, format, b.dw, b.dh, b.sw, b.sh, 0);
          Scene expected = s;
          Scene warm = MakeScene(format, format, 1, 1, 1, 1, 0);
          transition_ref::Blit one;
          one.dw = one.dh = one.sw = one.sh = 1;
          one.src = one.clip = RECT{0, 0, 1, 1};
          ASSERT_TRUE(warm.Run(kDispatchers[f], one));
          Base::CRandom* kernelRandom = GetTransitionRandomForTest(RandomFamily(f), format, format);
          Base::CRandom reference;
          const uint32_t seed = uint32_t(level * 16 + int(i));
          kernelRandom->SetSeed(seed);
          reference.SetSeed(seed);
          expected.Apply(ModelWrites(f, b, [&] { return reference.Next(); }));
          ASSERT_TRUE(s.Run(kDispatchers[f], b));
          const std::string where = std::string(kFamilyNames[f]) + " format " + std::to_string(format) +
                                    " level " + std::to_string(level) + " case " + std::to_string(i);
          EXPECT_EQ(s.dst.bytes, expected.dst.bytes) << where;
          EXPECT_EQ(kernelRandom->Next(), reference.Next()) << where;
        }
}

TEST_F(TransitionKernels, NullBasesAreRefusedAndNamedKernelsArePairs) {
  BYTE pixels[64] = {};
  const RECT r{0, 0, 2, 2};
  for (TransitionDispatcher d : kDispatchers) {
    EXPECT_FALSE(d(nullptr, pixels, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0, 8, 8, 0, 0, -5,
                   2, 2, 2, 2, 50, 50, r, r));
    EXPECT_FALSE(d(pixels, nullptr, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0, 8, 8, 0, 0, 512,
                   2, 2, 2, 2, 0, 0, r, r));
    EXPECT_FALSE(d(pixels, pixels + 32, static_cast<D3DFORMAT>(28), D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0, 8,
                   8, 0, 0, 512, 2, 2, 2, 2, 0, 0, r, r));
    EXPECT_FALSE(d(pixels, pixels + 32, D3DFMT_R5G6B5, static_cast<D3DFORMAT>(31), nullptr, nullptr, false, 0, 8, 8,
                   0, 0, 512, 2, 2, 2, 2, 0, 0, r, r));
  }
  // A named kernel is its pair: an R5G6B5 destination from an A8R8G8B8 source.
  WORD dst = 0;
  const DWORD src = 0xFFFF0000u;  // opaque red
  const RECT one{0, 0, 1, 1};
  EXPECT_TRUE(Bit1Blit_R5G6B5_A8R8G8B8(&dst, &src, nullptr, nullptr, false, 0, 2, 4, 0, 0, 1024, 1, 1, 1, 1, 0, 0,
                                       one, one));
  EXPECT_EQ(dst, 0xF800);
}

// ---- the worked examples -------------------------------------------------------

// Which destination pixels a blit changes: 'X' changed, '.' kept. The source is
// white, the destination black, both X8R8G8B8.
std::vector<std::string> Changed(TransitionDispatcher d, int level, RECT src, int x, int y, int dw, int dh) {
  std::vector<DWORD> dst(size_t(dw) * dh, 0), source(64 * 64, 0x00FFFFFFu);
  EXPECT_TRUE(d(dst.data(), source.data(), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0, dw * 4,
                64 * 4, 0, 0, level, dw, dh, 64, 64, x, y, src, RECT{0, 0, dw, dh}));
  std::vector<std::string> rows(dh, std::string(dw, '.'));
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i)
      if (dst[size_t(j) * dw + i]) rows[j][i] = 'X';
  return rows;
}

TEST_F(TransitionKernels, DitherCellsByLevel) {
  struct Case {
    Family family;
    std::vector<int> levels;
    std::vector<std::string> cells;  // a 4x4 tile from the destination point
  };
  const Case cases[] = {
      {kBit1, {-5, 0, 63}, {"....", "....", "....", "...."}},
      {kBit1, {64, 191}, {"..X.", "....", "X...", "...."}},
      {kBit1, {192}, {"X.X.", "....", "X.X.", "...."}},
      {kBit1, {448, 575}, {"X.X.", ".X.X", "X.X.", ".X.X"}},
      {kBit1, {959}, {"XXXX", "XX.X", "XXXX", ".XXX"}},
      {kBit1, {960, 1024, 5000}, {"XXXX", "XXXX", "XXXX", "XXXX"}},
      {kBit2, {-5, 0, 63}, {"X...", "....", "....", "...."}},
      {kBit2, {64}, {"XX..", "....", "....", "...."}},
      {kBit2, {255}, {"XXXX", "....", "....", "...."}},
      {kBit2, {511}, {"XXXX", "...X", "...X", "..XX"}},
      {kBit2, {512}, {"XXXX", "...X", "...X", ".XXX"}},
      {kBit2, {959}, {"XXXX", "XXXX", "X.XX", "XXXX"}},
      {kBit2, {960, 1024, 5000}, {"XXXX", "XXXX", "XXXX", "XXXX"}},
  };
  for (const Case& c : cases)
    for (int level : c.levels) {
      // An 8x8 region at (1, 2) on a 10x10 destination: two tiles each way.
      std::vector<std::string> expected(10, std::string(10, '.'));
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) expected[2 + j][1 + i] = c.cells[j % 4][i % 4];
      EXPECT_EQ(Changed(kDispatchers[c.family], level, RECT{0, 0, 8, 8}, 1, 2, 10, 10), expected)
          << kFamilyNames[c.family] << " level " << level;
    }
}

TEST_F(TransitionKernels, DitherRowsRunOnAndClippedPointsKeepTheirPhase) {
  struct Case {
    Family family;
    int level;
    RECT src;
    int x, y;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Five columns: each row starts one column phase further on.
      {kBit1, 500, {0, 0, 5, 6}, 0, 0, {"X.X.X...", "X.X.X...", "X.X.X...", "X.X.X...", "X.X.X...", "X.X.X..."}},
      {kBit2, 256, {0, 0, 5, 4}, 0, 0, {"XXXXX...", "..X.....", "........", "........"}},
      // (0, 0, 9, 10) at (-1, -2): the walk starts at column phase 1, row phase 2.
      {kBit1, 64, {0, 0, 9, 10}, -1, -2,
       {"...X...X", "........", ".X...X..", "........", "...X...X", "........", ".X...X..", "........"}},
      {kBit2, 0, {0, 0, 9, 10}, -1, -2,
       {"........", "........", "...X...X", "........", "........", "........", "...X...X", "........"}},
      {kBit2, 64, {0, 0, 9, 10}, -1, -2,
       {"........", "........", "X..XX..X", "........", "........", "........", "X..XX..X", "........"}},
  };
  for (const Case& c : cases) {
    const int dh = int(c.expected.size());
    EXPECT_EQ(Changed(kDispatchers[c.family], c.level, c.src, c.x, c.y, 8, dh), c.expected)
        << kFamilyNames[c.family] << " level " << c.level;
  }
}

TEST_F(TransitionKernels, Bit3BlockOrderAndDraws) {
  struct Case {
    int w, h;
    std::vector<transition_ref::Block> blocks;
  };
  const Case cases[] = {
      {6, 7, {{0, 0, 4, 4, true}, {4, 0, 2, 4, true}, {0, 4, 4, 3, true}, {4, 4, 2, 3, true}}},
      {3, 2, {{0, 0, 3, 2, true}}},
      {4, 4, {{0, 0, 4, 4, true}}},
      {8, 1, {{0, 0, 4, 1, true}, {4, 0, 4, 1, true}}},
  };
  for (const Case& c : cases) {
    transition_ref::Blit b;
    b.level = 1024;
    b.dw = b.sw = 20;
    b.dh = b.sh = 20;
    b.src = RECT{5, 3, 5 + c.w, 3 + c.h};
    b.x = 2;
    b.y = 1;
    b.clip = RECT{0, 0, 20, 20};
    std::vector<transition_ref::Block> blocks;
    transition_ref::Bit3(b, transition_ref::Scripted({}), &blocks);
    EXPECT_EQ(blocks, c.blocks) << c.w << "x" << c.h;

    // The kernel draws one number per block.
    std::vector<DWORD> dst(400, 0), src(400, 1);
    const RECT all{0, 0, 20, 20};
    ASSERT_TRUE(DispatchBit3Blit(dst.data(), src.data(), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0,
                                 80, 80, 0, 0, 512, 20, 20, 20, 20, 0, 0, all, all));
    Base::CRandom* random = GetTransitionRandomForTest(TransitionRandomFamily::kBit3, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    ASSERT_NE(random, nullptr);
    random->SetSeed(99);
    Base::CRandom reference;
    reference.SetSeed(99);
    for (size_t i = 0; i < c.blocks.size(); ++i) reference.Next();
    ASSERT_TRUE(DispatchBit3Blit(dst.data(), src.data(), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false, 0,
                                 80, 80, 0, 0, 512, 20, 20, 20, 20, b.x, b.y, b.src, all));
    EXPECT_EQ(random->Next(), reference.Next()) << c.w << "x" << c.h;
  }

  // The level is inclusive: a block is copied when its number is at most the
  // level, for a full block and for a narrow one alike.
  for (int w : {4, 3}) {
    Base::CRandom* random = GetTransitionRandomForTest(TransitionRandomFamily::kBit3, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    Base::CRandom reference;
    reference.SetSeed(7);
    const int n = int(reference.Next() & 1023);
    for (int level : {n, n - 1}) {
      std::vector<DWORD> dst(16, 0), src(16, 1);
      const RECT rect{0, 0, w, 4};
      random->SetSeed(7);
      ASSERT_TRUE(DispatchBit3Blit(dst.data(), src.data(), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false,
                                   0, 16, 16, 0, 0, level, 4, 4, 4, 4, 0, 0, rect, rect));
      EXPECT_EQ(dst[0], level == n ? 1u : 0u) << "width " << w << " level " << level;
    }
  }

  // Level 10 with the numbers 1023, 0, 1023, 0: the right-hand blocks of an 8x8.
  transition_ref::Blit b;
  b.level = 10;
  b.dw = b.dh = b.sw = b.sh = 8;
  b.src = b.clip = RECT{0, 0, 8, 8};
  std::vector<transition_ref::Block> blocks;
  const auto writes = transition_ref::Bit3(b, transition_ref::Scripted({1023, 0, 0xFFFFFC00u | 1023, 1024}), &blocks);
  const std::vector<transition_ref::Block> expected = {
      {0, 0, 4, 4, false}, {4, 0, 4, 4, true}, {0, 4, 4, 4, false}, {4, 4, 4, 4, true}};
  EXPECT_EQ(blocks, expected);
  EXPECT_EQ(writes.size(), 32u);
}

// The block transition's own pair (its read-back picture, A8R8G8B8 from the
// display format, opacity 255) on rows of many blocks, with narrow blocks on
// the right and below and a destination shown at an offset, from almost no
// blocks copied to almost all: the model's bytes and numbers.
TEST_F(TransitionKernels, Bit3ReadBackPairAtEveryDensityMatchesTheModel) {
  const D3DFORMAT df = D3DFMT_A8R8G8B8, sf = D3DFMT_X8R8G8B8;
  for (int level : {0, 60, 200, 300, 512, 900, 1023})
    for (int wide : {0, 1}) {
      const int dw = wide ? 150 : 41, dh = wide ? 23 : 10, sw = dw + 3, sh = dh + 2;
      Scene s = MakeScene(df, sf, dw, dh, sw, sh, 0);
      transition_ref::Blit b;
      b.level = level;
      b.dw = dw;
      b.dh = dh;
      b.sw = sw;
      b.sh = sh;
      b.src = RECT{2, 1, sw, sh};
      b.x = wide ? 0 : 1;
      b.y = 0;
      b.clip = RECT{0, 0, dw, dh};
      Scene expected = s;
      Scene warm = MakeScene(df, sf, 1, 1, 1, 1, 0);
      transition_ref::Blit one;
      one.dw = one.dh = one.sw = one.sh = 1;
      one.src = one.clip = RECT{0, 0, 1, 1};
      ASSERT_TRUE(warm.Run(DispatchBit3Blit, one));
      Base::CRandom* kernelRandom = GetTransitionRandomForTest(TransitionRandomFamily::kBit3, df, sf);
      ASSERT_NE(kernelRandom, nullptr);
      Base::CRandom reference;
      kernelRandom->SetSeed(uint32_t(level * 2 + wide));
      reference.SetSeed(uint32_t(level * 2 + wide));
      expected.Apply(transition_ref::Bit3(b, [&] { return reference.Next(); }));
      ASSERT_TRUE(s.Run(DispatchBit3Blit, b));
      const std::string where = "level " + std::to_string(level) + (wide ? " wide" : " narrow");
      EXPECT_EQ(s.dst.bytes, expected.dst.bytes) << where;
      EXPECT_EQ(kernelRandom->Next(), reference.Next()) << where;
    }
}

TEST_F(TransitionKernels, StreakWorkedRow) {
  // amp 8 (level 1016), W 6, left 10, px 20; the numbers 5, 3, 6, 1, 7.
  transition_ref::Blit b;
  b.level = 1016;
  b.dw = 50;
  b.dh = 1;
  b.sw = 40;
  b.sh = 1;
  b.src = RECT{10, 0, 16, 1};
  b.x = 20;
  b.y = 0;
  b.clip = RECT{0, 0, 50, 1};
  std::vector<Write> expected;
  auto run = [&](int sc, int from, int to) {
    for (int d = from; d <= to; ++d) expected.push_back({sc, 0, d, 0});
  };
  run(12, 21, 23);
  run(17, 24, 29);
  run(21, 30, 31);
  run(25, 32, 38);
  EXPECT_EQ(transition_ref::ZyamiZyami1(b, transition_ref::Scripted({5, 3, 6, 1, 7})), expected);
  // The column twin.
  std::swap(b.dw, b.dh);
  std::swap(b.sw, b.sh);
  b.src = RECT{0, 10, 1, 16};
  b.x = 0;
  b.y = 20;
  b.clip = RECT{0, 0, 1, 50};
  for (Write& w : expected) {
    std::swap(w.sx, w.sy);
    std::swap(w.dx, w.dy);
  }
  EXPECT_EQ(transition_ref::ZyamiZyami2(b, transition_ref::Scripted({5, 3, 6, 1, 7})), expected);
}

TEST_F(TransitionKernels, StreakRowsAtAmplitudesZeroAndOne) {
  // One row of a source whose pixel at column c holds c + 1, onto a 12-pixel
  // destination at column 3: which source column each destination column shows
  // (-1 kept). The column twin runs the same case transposed.
  struct Case {
    int level, left, width, srcWidth;
    std::array<int, 12> shows;
  };
  const Case cases[] = {
      {1024, 2, 6, 12, {-1, -1, -1, 3, 3, 5, 5, 7, 7, -1, -1, -1}},
      {5000, 2, 5, 12, {-1, -1, -1, 3, 3, 5, 5, 7, 7, -1, -1, -1}},  // odd: the last run reads past the rectangle
      {1024, 2, 5, 7, {-1, -1, -1, 3, 3, 5, 5, -1, -1, -1, -1, -1}},  // ... unless the source ends there
      {1023, 2, 5, 12, {-1, -1, -1, 3, 3, 5, 5, 7, 7, -1, -1, -1}},
      {1023, 2, 6, 12, {-1, -1, -1, 3, 3, 5, 5, 7, 7, 9, 9, -1}},  // even: one more run starts at W
  };
  for (const Case& c : cases)
    for (Family f : {kZyamiZyami1, kZyamiZyami2}) {
      const bool rows = f == kZyamiZyami1;
      std::vector<DWORD> dst(12 * 2, 0), src(size_t(c.srcWidth) * 2);
      for (int i = 0; i < c.srcWidth; ++i) src[i] = src[c.srcWidth + i] = DWORD(i + 1);
      const RECT srcRect = rows ? RECT{c.left, 0, c.left + c.width, 1} : RECT{0, c.left, 1, c.left + c.width};
      // Rows: 12 x 2 and srcWidth x 2, pitch by width; columns: 2 x 12 and 2 x srcWidth.
      const int dw = rows ? 12 : 2, dh = rows ? 2 : 12, sw = rows ? c.srcWidth : 2, sh = rows ? 2 : c.srcWidth;
      if (!rows)
        for (int i = 0; i < c.srcWidth; ++i) src[size_t(i) * 2] = src[size_t(i) * 2 + 1] = DWORD(i + 1);
      ASSERT_TRUE(kDispatchers[f](dst.data(), src.data(), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, nullptr, nullptr, false,
                                  0, dw * 4, sw * 4, 0, 0, c.level, dw, dh, sw, sh, rows ? 3 : 0, rows ? 0 : 3,
                                  srcRect, RECT{0, 0, dw, dh}));
      std::array<int, 12> shows;
      for (int i = 0; i < 12; ++i) shows[i] = int(rows ? dst[i] : dst[size_t(i) * 2]) - 1;
      EXPECT_EQ(shows, c.shows) << kFamilyNames[f] << " level " << c.level << " width " << c.width;
      // The second row (column) is untouched: the rectangle is one high (wide).
      for (int i = 0; i < 12; ++i) EXPECT_EQ(rows ? dst[12 + i] : dst[size_t(i) * 2 + 1], 0u);
    }
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
