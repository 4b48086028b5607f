// The entry chains of the five families on a surface that records its locks,
// and the per-kernel random generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pixel/blend_table.h"
#include "pixel/transitions/transition_blit.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// A memory surface that logs Lock and Unlock, can refuse a second lock (as the
// Direct3D surfaces do) or every lock, and records the blit notification.
class RecordingSurface : public ISurface {
 public:
  RecordingSurface(std::string name, std::vector<std::string>* log, D3DFORMAT format, int w, int h)
      : m_Name(std::move(name)), m_Log(log), m_Format(format), m_W(w), m_H(h),
        m_Pixels(size_t(w) * h * 4 + 16, 0) {}

  bool created = true, refuseSecondLock = true, failLock = false, keyEnabled = false, nullBits = false;
  int depth = 0, blts = 0, bltLevel = -1, bltOpacity = -1;
  RECT affected{-1, -1, -1, -1};

  BYTE* Pixel(int x, int y) { return m_Pixels.data() + size_t(y) * GetPitch() + size_t(x) * Bytes(); }
  int Bytes() const { return PixelFormatBytes(m_Format) ? PixelFormatBytes(m_Format) : 1; }

  void Release() override {}
  bool IsCreated() const override { return created; }
  bool IsColorKeyEnabled() const override { return keyEnabled; }
  bool HasAlphaPlane() const override { return false; }
  SIZE GetSize() const override { return created ? SIZE{m_W, m_H} : SIZE{0, 0}; }
  D3DFORMAT GetFormat() const override { return m_Format; }
  HBITMAP GetHandle() const override { return nullptr; }
  int GetSurfaceType() const override { return kSurfaceTypeD3DSurface; }
  HDC GetDC() override { return nullptr; }
  void ReleaseDC() override {}
  bool Lock() override {
    m_Log->push_back("lock " + m_Name);
    if (!created || failLock || (depth > 0 && refuseSecondLock)) return false;
    ++depth;
    return true;
  }
  void Unlock() override {
    m_Log->push_back("unlock " + m_Name);
    --depth;
  }
  void* GetBits() override { return depth > 0 && !nullBits ? m_Pixels.data() : nullptr; }
  BYTE* GetAlphaBits() override { return nullptr; }
  int GetPitch() const override { return m_W * (PixelFormatBytes(m_Format) ? PixelFormatBytes(m_Format) : 1); }
  int GetAlphaPitch() const override { return 0; }
  bool Recreate() override { return true; }
  void OnBlt(ISurface*, int, int, const RECT&, const RECT&, int opacity, int flag, const RECT& a) override {
    ++blts;
    bltLevel = flag;
    bltOpacity = opacity;
    affected = a;
  }

 private:
  std::string m_Name;
  std::vector<std::string>* m_Log;
  D3DFORMAT m_Format;
  int m_W, m_H;
  std::vector<BYTE> m_Pixels;
};

struct Chain {
  const char* name;
  bool (*surface)(ISurface*, ISurface*, int, int, int);
  bool (*rect)(ISurface*, ISurface*, int, int, int, const RECT&);
  bool (*lockAnd)(ISurface*, ISurface*, int, int, int, const RECT&, const RECT&);
};
const Chain kChains[] = {
    {"Bit1", Bit1BlitSurface, Bit1BlitSurfaceRect, _LockAndBit1Blit},
    {"Bit2", Bit2BlitSurface, Bit2BlitSurfaceRect, _LockAndBit2Blit},
    {"Bit3", Bit3BlitSurface, Bit3BlitSurfaceRect, _LockAndBit3Blit},
    {"ZyamiZyami1", ZyamiZyami1BlitSurface, ZyamiZyami1BlitSurfaceRect, _LockAndZyamiZyami1Blit},
    {"ZyamiZyami2", ZyamiZyami2BlitSurface, ZyamiZyami2BlitSurfaceRect, _LockAndZyamiZyami2Blit},
};

class TransitionEntries : public ::testing::Test {
 protected:
  std::vector<std::string> log;
};

TEST_F(TransitionEntries, DrawLockingDestinationFirstAndNotify) {
  for (const Chain& chain : kChains) {
    log.clear();
    RecordingSurface dst("dst", &log, D3DFMT_A8R8G8B8, 8, 6), src("src", &log, D3DFMT_X8R8G8B8, 4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) src.Pixel(x, y)[2] = 0xFF;  // red
    // Level 1024: the dithers and the block dissolve copy every pixel, the
    // streaks cover the rectangle in two-pixel runs.
    EXPECT_TRUE(chain.surface(&dst, &src, 1024, 5, 3)) << chain.name;
    EXPECT_EQ(log, (std::vector<std::string>{"lock dst", "lock src", "unlock src", "unlock dst"})) << chain.name;
    EXPECT_EQ(dst.Pixel(5, 3)[2], 0xFF) << chain.name;
    EXPECT_EQ(dst.Pixel(4, 3)[2], 0) << chain.name;
    EXPECT_EQ(dst.blts, 1);
    EXPECT_EQ(dst.bltLevel, 1024);
    EXPECT_EQ(dst.bltOpacity, 255);
    // The clipped rectangle, from the sizes already read: no second lock.
    EXPECT_EQ((std::vector<LONG>{dst.affected.left, dst.affected.top, dst.affected.right, dst.affected.bottom}),
              (std::vector<LONG>{5, 3, 8, 6}))
        << chain.name;

    // A point far outside: true, nothing written, an empty rectangle.
    RecordingSurface far("dst", &log, D3DFMT_A8R8G8B8, 8, 6);
    EXPECT_TRUE(chain.rect(&far, &src, 512, 4000, -4000, RECT{0, 0, 4, 4})) << chain.name;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(far.Pixel(x, y)[2], 0);
    EXPECT_EQ(far.affected.right, 0);
    EXPECT_EQ(far.depth, 0);
  }
}

TEST_F(TransitionEntries, RefusalsLeaveBothSurfacesUnlocked) {
  const RECT r{0, 0, 4, 4}, empty{2, 0, 2, 4};
  struct Case {
    const char* what;
    void (*prepare)(RecordingSurface& dst, RecordingSurface& src);
    int layer;  // 0 whole surface, 1 rectangle, 2 lock and dispatch
    RECT srcRect, clipRect;
  };
  const Case cases[] = {
      {"uncreated destination", [](RecordingSurface& d, RecordingSurface&) { d.created = false; }, 0, r, r},
      {"uncreated source", [](RecordingSurface&, RecordingSurface& s) { s.created = false; }, 2, r, r},
      {"empty source rectangle", [](RecordingSurface&, RecordingSurface&) {}, 1, empty, r},
      {"empty clip rectangle", [](RecordingSurface&, RecordingSurface&) {}, 2, r, empty},
      {"destination lock fails", [](RecordingSurface& d, RecordingSurface&) { d.failLock = true; }, 0, r, r},
      {"source lock fails", [](RecordingSurface&, RecordingSurface& s) { s.failLock = true; }, 2, r, r},
      {"null pixels", [](RecordingSurface&, RecordingSurface& s) { s.nullBits = true; }, 2, r, r},
  };
  for (const Chain& chain : kChains)
    for (const Case& c : cases) {
      RecordingSurface dst("dst", &log, D3DFMT_X8R8G8B8, 4, 4), src("src", &log, D3DFMT_X8R8G8B8, 4, 4);
      c.prepare(dst, src);
      bool result = true;
      switch (c.layer) {
        case 0: result = chain.surface(&dst, &src, 512, 0, 0); break;
        case 1: result = chain.rect(&dst, &src, 512, 0, 0, c.srcRect); break;
        default: result = chain.lockAnd(&dst, &src, 512, 0, 0, c.srcRect, c.clipRect); break;
      }
      EXPECT_FALSE(result) << chain.name << ": " << c.what;
      EXPECT_EQ(dst.depth, 0) << chain.name << ": " << c.what;
      EXPECT_EQ(src.depth, 0) << chain.name << ": " << c.what;
    }

  for (const Chain& chain : kChains) {
    log.clear();
    RecordingSurface one("one", &log, D3DFMT_X8R8G8B8, 4, 4);
    one.refuseSecondLock = false;  // a memory surface would accept the second lock
    RecordingSurface a8("a8", &log, static_cast<D3DFORMAT>(28), 4, 4);
    // Null on either side, in every layer, before any lock.
    EXPECT_FALSE(chain.surface(nullptr, &one, 512, 0, 0));
    EXPECT_FALSE(chain.surface(&one, nullptr, 512, 0, 0));
    EXPECT_FALSE(chain.rect(nullptr, &one, 512, 0, 0, r));
    EXPECT_FALSE(chain.rect(&one, nullptr, 512, 0, 0, r));
    EXPECT_FALSE(chain.lockAnd(nullptr, &one, 512, 0, 0, r, r));
    EXPECT_FALSE(chain.lockAnd(&one, nullptr, 512, 0, 0, r, r));
    EXPECT_TRUE(log.empty()) << chain.name;
    // One surface on both sides.
    const std::vector<BYTE> before(one.Pixel(0, 0), one.Pixel(0, 0) + 64);
    EXPECT_FALSE(chain.surface(&one, &one, 1024, 1, 0)) << chain.name;
    EXPECT_EQ(std::vector<BYTE>(one.Pixel(0, 0), one.Pixel(0, 0) + 64), before);
    // A format without kernels, on either side.
    EXPECT_FALSE(chain.surface(&a8, &one, 512, 0, 0)) << chain.name;
    EXPECT_FALSE(chain.surface(&one, &a8, 512, 0, 0)) << chain.name;
    EXPECT_EQ(one.depth, 0);
    EXPECT_EQ(a8.depth, 0);
  }
}

TEST_F(TransitionEntries, KeyedSourcePixelsAreSkipped) {
  // The key handed on must match the source's own pixels: an R5G6B5 source
  // keyed on green keeps those destination pixels.
  for (const Chain& chain : kChains) {
    RecordingSurface dst("dst", &log, D3DFMT_X8R8G8B8, 4, 4), src("src", &log, D3DFMT_R5G6B5, 4, 4);
    src.keyEnabled = true;
    src.SetColorKey(0xFF00FF00u);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const WORD v = x < 2 ? 0x07E0 : 0xF800;  // green (the key), red
        std::memcpy(src.Pixel(x, y), &v, 2);
      }
    ASSERT_TRUE(chain.surface(&dst, &src, 1024, 0, 0)) << chain.name;
    EXPECT_EQ(dst.Pixel(1, 0)[1], 0) << chain.name;  // keyed: kept black
    EXPECT_EQ(dst.Pixel(3, 0)[2], 0xF8) << chain.name;
  }
}

// Dissolving onto cleared rows gives what clearing the rows and then the
// rectangle entry give, on a destination full of old pixels: in one pass for
// the block transition's own pair over whole rows (narrow blocks right and
// below, a band inside the picture, every density), and through the two steps
// for anything else; the kernel draws the same numbers.
TEST_F(TransitionEntries, Bit3OntoClearedRowsIsClearThenDissolve) {
  struct Case {
    D3DFORMAT df, sf;
    int dw, dh, sw, sh, x, y;
    RECT src;
    bool key;
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 13, 16, 13, 12, 0, 3, {0, 2, 13, 11}, false},   // one pass
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 40, 40, 40, 32, 0, 8, {0, 0, 40, 32}, false},   // one pass
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 40, 40, 44, 32, 0, 8, {4, 0, 44, 32}, false},   // one pass
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 13, 16, 13, 12, 2, 3, {0, 2, 13, 11}, false},   // not whole rows
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 13, 16, 13, 12, 0, 3, {1, 2, 13, 11}, false},   // narrower
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 13, 16, 13, 12, 0, 10, {0, 2, 13, 11}, false},  // past the bottom
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 13, 16, 13, 12, 0, 3, {0, 2, 13, 11}, true},    // keyed source
      {D3DFMT_A4R4G4B4, D3DFMT_X8R8G8B8, 13, 16, 13, 12, 0, 3, {0, 2, 13, 11}, false},   // another pair
  };
  InitBlendTables();
  for (size_t i = 0; i < std::size(cases); ++i)
    for (int level : {0, 100, 512, 900, 1024}) {
      const Case& k = cases[i];
      auto run = [&](bool onePass, std::vector<BYTE>* out) {
        RecordingSurface dst("dst", &log, k.df, k.dw, k.dh), src("src", &log, k.sf, k.sw, k.sh);
        const int db = dst.Bytes(), sb = src.Bytes();
        for (int y = 0; y < k.dh; ++y)
          for (int x = 0; x < k.dw * db; ++x) dst.Pixel(0, y)[x] = BYTE(x * 7 + y * 13 + 1);
        for (int y = 0; y < k.sh; ++y)
          for (int x = 0; x < k.sw * sb; ++x) src.Pixel(0, y)[x] = BYTE(x * 5 + y * 11 + 3);
        src.keyEnabled = k.key;
        src.SetColorKey(0xFF000000u | DWORD(src.Pixel(2, 2)[2]) << 16 | DWORD(src.Pixel(2, 2)[1]) << 8 |
                        src.Pixel(2, 2)[0]);
        MakeTransitionRandomForTest(TransitionRandomFamily::kBit3, k.df, k.sf)->SetSeed(uint32_t(i * 1000 + level));
        bool result;
        if (onePass) {
          result = Bit3BlitSurfaceRectOntoClearedRows(&dst, &src, level, k.x, k.y, k.src);
        } else {
          for (int y = k.y; y < std::min(k.dh, k.y + int(k.src.bottom - k.src.top)); ++y)
            std::memset(dst.Pixel(0, y), 0, size_t(k.dw) * db);
          result = Bit3BlitSurfaceRect(&dst, &src, level, k.x, k.y, k.src);
        }
        out->assign(dst.Pixel(0, 0), dst.Pixel(0, k.dh));
        EXPECT_EQ(dst.depth, 0);
        return result && dst.blts == 1;
      };
      std::vector<BYTE> onePass, twoSteps;
      ASSERT_TRUE(run(true, &onePass)) << "case " << i;
      const DWORD next = GetTransitionRandomForTest(TransitionRandomFamily::kBit3, k.df, k.sf)->Next();
      ASSERT_TRUE(run(false, &twoSteps)) << "case " << i;
      EXPECT_EQ(onePass, twoSteps) << "case " << i << " level " << level;
      EXPECT_EQ(next, GetTransitionRandomForTest(TransitionRandomFamily::kBit3, k.df, k.sf)->Next())
          << "case " << i << " level " << level;
    }
}

// ---- generators ----------------------------------------------------------------

using Kernel = bool (*)(VESK_TRANSITION_BLIT_PARAMS);
struct RandomKernel {
  TransitionRandomFamily family;
  TransitionDispatcher dispatch;
};
const RandomKernel kRandomKernels[] = {{TransitionRandomFamily::kBit3, DispatchBit3Blit},
                                       {TransitionRandomFamily::kZyamiZyami1, DispatchZyamiZyami1Blit},
                                       {TransitionRandomFamily::kZyamiZyami2, DispatchZyamiZyami2Blit}};

// A 16x16 blit of random-looking pixels at a level that draws many numbers.
std::vector<DWORD> Draw(TransitionDispatcher d, D3DFORMAT df, int x = 0) {
  std::vector<DWORD> dst(256, 0), src(256);
  for (size_t i = 0; i < src.size(); ++i) src[i] = DWORD(0x9E3779B9u * (i + 1)) | 0xFF000000u;
  const RECT all{0, 0, 16, 16};
  EXPECT_TRUE(d(dst.data(), src.data(), df, D3DFMT_A8R8G8B8, nullptr, nullptr, false, 0, 64, 64, 0, 0, 700, 16, 16,
                16, 16, x, 0, all, all));
  return dst;
}

// How the generators of the X8R8G8B8-from-A8R8G8B8 kernels come to be: none
// before a draw, none after a refused or clipped-away call, one after a draw,
// and none for another pair. Returns the number of departures.
int GeneratorFaults() {
  int faults = 0;
  for (const RandomKernel& k : kRandomKernels) {
    if (GetTransitionRandomForTest(k.family, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)) ++faults;
    std::vector<DWORD> pixels(256, 0);
    const RECT all{0, 0, 16, 16};
    if (k.dispatch(nullptr, pixels.data(), D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, nullptr, nullptr, false, 0, 64, 64, 0,
                   0, 0, 16, 16, 16, 16, 0, 0, all, all))
      ++faults;
    if (!k.dispatch(pixels.data(), pixels.data() + 128, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, nullptr, nullptr, false, 0,
                    64, 64, 0, 0, 0, 16, 16, 16, 16, 16, 0, all, all))
      ++faults;
    if (GetTransitionRandomForTest(k.family, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)) ++faults;
    Draw(k.dispatch, D3DFMT_X8R8G8B8);
    if (!GetTransitionRandomForTest(k.family, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)) ++faults;
    if (GetTransitionRandomForTest(k.family, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8)) ++faults;
  }
  return faults;
}

// Run in a fresh process, where no kernel has drawn yet.
TEST(TransitionRandomDeathTest, NoGeneratorUntilAKernelGetsPastClipping) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(GeneratorFaults()), ::testing::ExitedWithCode(0), "");
}

TEST(TransitionRandom, EachPairDrawsFromItsOwnAndCallsDrawOn) {
  for (const RandomKernel& k : kRandomKernels) {
    Draw(k.dispatch, D3DFMT_X8R8G8B8);  // build both generators
    Draw(k.dispatch, D3DFMT_A8R8G8B8);
    Base::CRandom* mine = GetTransitionRandomForTest(k.family, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8);
    Base::CRandom* other = GetTransitionRandomForTest(k.family, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(mine, other);

    mine->SetSeed(5);
    const std::vector<DWORD> first = Draw(k.dispatch, D3DFMT_X8R8G8B8);
    const std::vector<DWORD> second = Draw(k.dispatch, D3DFMT_X8R8G8B8);
    EXPECT_NE(first, second);  // an equal second call draws on

    mine->SetSeed(5);
    Draw(k.dispatch, D3DFMT_A8R8G8B8);  // another pair's calls shift nothing
    Draw(k.dispatch, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Draw(k.dispatch, D3DFMT_X8R8G8B8), first);
    EXPECT_EQ(Draw(k.dispatch, D3DFMT_X8R8G8B8), second);
  }
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
