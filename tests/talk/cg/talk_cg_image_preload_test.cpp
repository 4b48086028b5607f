// Effect, animation and eye layers prepared ahead by the loader thread and
// taken by the load that asks for the same layer.
#include <gtest/gtest.h>

#include <functional>

#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::ParticleInitializeInfo;

class CgPreloadTest : public CgDeviceTest {};

// Each row runs the same cycle on one shared manager: request twice, wait for the loader thread,
// note the address of the built object, load, then compare that address with the layer now in
// place. A row has to leave the list empty, because the next one expects exactly one entry.
TEST_F(CgPreloadTest, EachTypeIsBuiltAheadAndTakenByItsLoad) {
  WriteSolid("s.bmp", 16, 8, 0xFFFF0000u);
  WriteSolid("sys/noise2_small.bmp", 16, 16, 0xFF808080u);
  WriteSolid("chr/a.bmp", 16, 16, 0xFF00FF00u);
  WriteSolid("eye/base.bmp", 8, 8, 0xFF808080u);
  WriteSolid("eye/eye.bmp", 8, 8, 0xFFFFFF00u);
  WriteSolid("p0.bmp", 8, 8, 0xFFFFFFFFu);
  folder_.Write("a.txt", "#anime_text\n#init s.bmp 2 1\n#frame 0 0 0 0 0 255 1\n");
  folder_.Write("eye/a.txt", "#eye_anime_sc\n#base eye\\base.bmp\n#eye eye\\eye.bmp 2 2 0 0\n#anime\n0 0 1\n");
  // The particle lambdas capture this by reference, so it must outlive the table and stay
  // unchanged between the request and the load, which have to carry equal values.
  ParticleInitializeInfo info;
  info.m_ImageName[0] = "p0.bmp";
  info.m_Amount = 40;
  info.m_Speed = 1.0f;

  // Pairs a request with the load meant to take it. Both lambdas of a row must pass the same
  // inputs, since one differing value makes the load build its own layer.
  struct Case {
    const char* name;
    int type;
    int layer;  // -1: the slash layer, added at the next update
    std::function<bool(CTalkCgImageManager&)> preload;
    std::function<bool(CTalkCgImageManager&, int)> load;
  };
  // Layer numbers 1 to 11 are used once each, so no row loads over the layer of an earlier one.
  const Case cases[] = {
      {"anime text", 2, 1, [](auto& m) { return m.PreLoadAnime2("a.txt", 500, true); },
       [](auto& m, int n) { return m.LoadAnime2(n, true, "a.txt", 500, true); }},
      {"noise", 4, 2, [](auto& m) { return m.PreLoadNoise(64, 48); },
       [](auto& m, int n) { return m.LoadNoise(n, true, 64, 48); }},
      {"named noise", 5, 3, [](auto& m) { return m.PreLoadNoiseEx("s.bmp", 64, 48); },
       [](auto& m, int n) { return m.LoadNoiseEx(n, true, "s.bmp", 64, 48); }},
      {"scroll x", 6, 4, [](auto& m) { return m.PreLoadScrollX("s.bmp", 1.5f); },
       [](auto& m, int n) { return m.LoadScrollX(n, true, "s.bmp", 1.5f); }},
      {"scroll y", 7, 5, [](auto& m) { return m.PreLoadScrollY("s.bmp", -0.5f); },
       [](auto& m, int n) { return m.LoadScrollY(n, true, "s.bmp", -0.5f); }},
      {"sand", 8, 6, [](auto& m) { return m.PreLoadSand(64, 3, 20); },
       [](auto& m, int n) { return m.LoadSand(n, true, 64, 3, 20); }},
      {"rain", 9, 7, [](auto& m) { return m.PreLoadRain(64, 0, 30); },
       [](auto& m, int n) { return m.LoadRain(n, true, 64, 0, 30); }},
      {"spray", 10, 8, [](auto& m) { return m.PreLoadRainEx(64, 0, 30, 640, 360); },
       [](auto& m, int n) { return m.LoadRainEx(n, true, 64, 0, 30, 640, 360); }},
      {"aura", 11, 9, [](auto& m) { return m.PreLoadAura("chr\\a.bmp", 1); },
       [](auto& m, int n) { return m.LoadAura(n, true, "chr\\a.bmp", 1); }},
      {"slash", 12, -1, [](auto& m) { return m.PreLoadZangeki(1, 0, 0); },
       [](auto& m, int) { return m.LoadZangeki(1, 0, 0); }},
      {"particles", 15, 10, [&](auto& m) { return m.PreLoadParticle1(4, info); },
       [&](auto& m, int n) { return m.LoadParticle1(n, true, 4, info); }},
      {"eye", 16, 11, [](auto& m) { return m.PreLoadEye("eye\\a.txt"); },
       [](auto& m, int n) { return m.LoadEye(n, "eye\\a.txt"); }},
  };
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.HasLoader());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.preload(m));
    ASSERT_TRUE(c.preload(m));  // an equal request waits already: one entry
    // The objects are built on another thread, so the list is read only after the wait succeeds.
    ASSERT_TRUE(m.WaitPreLoadForTest(10000));
    // A copy, so the entry can still be read here after the load has removed it from the manager's
    // list.
    const auto list = m.GetPreLoadList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().type, c.type);
    ITalkCgImageTaskBase* built = list.front().object;
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(c.load(m, c.layer));
    EXPECT_TRUE(m.GetPreLoadList().empty());
    if (c.layer >= 0) {
      // The same address shows that the prepared object itself became the layer; a second build
      // would also load successfully but be another object.
      EXPECT_EQ(m.GetLayer(c.layer), built);
    }
  }
  // A request that differs in one input is not taken: the load builds its own.
  ASSERT_TRUE(m.PreLoadAnime2("a.txt", 500, true));
  // With the build finished, the only reason left for the load to pass the entry over is the
  // differing input.
  ASSERT_TRUE(m.WaitPreLoadForTest(10000));
  // Only the last flag differs, false against the requested true, so the entry stays in the list
  // and the count remains 1.
  ASSERT_TRUE(m.LoadAnime2(20, true, "a.txt", 500, false));
  EXPECT_EQ(m.GetPreLoadList().size(), 1u);
  m.ClearPreLoad();
  EXPECT_TRUE(m.GetPreLoadList().empty());
}

}  // namespace
}  // namespace cg_test
