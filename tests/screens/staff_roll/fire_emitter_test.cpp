// Flame emitters and lines: spawning, fading, the lighting and putting-out
// patterns, and the batched draw against one transformed draw a particle.
#include "screens/staff_roll/fire_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/app_manager.h"
#include "base/matrix.h"
#include "graphics/restore_manager.h"
#include "support/d3d_test_support.h"
#include "support/recording_texture.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"
#include "writers/bmp_writer.h"

namespace {

using VeskGameSDK4th::Base::MatrixMultiply;
using VeskGameSDK4th::Base::MatrixScalingCentered;
using VeskGameSDK4th::Base::MatrixTranslation;
using VeskGameSDK4th::Base::Graphics::CD3DDevice;
using VeskGameSDK4th::Base::Graphics::CTextureMulti;

FIRE_EMITTER_INFO Settings(int count, int interval, int burst) {
  FIRE_EMITTER_INFO info;
  info.x = 100.0f;
  info.y = 50.0f;
  info.count = count;
  info.halfWidth = 10.0f;
  info.halfHeight = 8.0f;
  info.alphaStepSpread = 0.1f;
  info.xSpeedSpread = 0.5f;
  info.ySpeedSpread = 0.5f;
  info.baseAlphaStep = -10.0f;
  info.baseYSpeed = -1.5f;
  info.sizeScale = 1.0f;
  info.interval = interval;
  info.burst = burst;
  info.shape = 0;
  return info;
}

int Active(const CFireEmitter& e) {
  int n = 0;
  for (int i = 0; i < e.GetCount(); ++i) n += e.GetParticle(i).active;
  return n;
}

TEST(FireEmitter, SpawnsOnEveryIntervalFrameOfItsOwnCountWhileEmitting) {
  CFireEmitter e;
  FIRE_EMITTER_INFO info = Settings(30, 3, 1);
  ASSERT_TRUE(e.Create(&info));
  e.GetRandom().SetSeed(1);
  // Not emitting: nothing starts and the frame count stands still.
  for (int i = 0; i < 5; ++i) e.Update();
  EXPECT_EQ(Active(e), 0);
  EXPECT_EQ(e.GetFrame(), 0);
  e.SetEmitting(true);
  std::vector<int> spawnUpdates;
  for (int update = 0; update < 9; ++update) {
    const int before = Active(e);
    e.Update();
    if (Active(e) > before) spawnUpdates.push_back(update);
  }
  EXPECT_EQ(spawnUpdates, (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(e.GetFrame(), 9);
}

TEST(FireEmitter, AFullPoolCarriesTheBurstOverToTheNextSpawnFrame) {
  CFireEmitter e;
  FIRE_EMITTER_INFO info = Settings(2, 1, 3);
  info.baseAlphaStep = -100.0f;  // 155, 55, -45: cleared in the fourth update
  info.alphaStepSpread = 0.0f;
  ASSERT_TRUE(e.Create(&info));
  e.SetEmitting(true);
  e.Update();
  // Two slots for a burst of three: one particle is still owed.
  EXPECT_EQ(Active(e), 2);
  EXPECT_EQ(e.GetSpawned(), 2);
  EXPECT_EQ(e.GetFrame(), 1);
  e.Update();
  e.Update();
  EXPECT_EQ(e.GetSpawned(), 2);  // full: nothing started, the count kept
  e.Update();                    // the spawn step comes before the clearing
  EXPECT_EQ(Active(e), 0);
  e.Update();  // the owed particle completes the burst
  EXPECT_EQ(Active(e), 1);
  EXPECT_EQ(e.GetSpawned(), 0);
  e.Update();  // a new burst: one started, the pool full again
  EXPECT_EQ(Active(e), 2);
  EXPECT_EQ(e.GetSpawned(), 1);
}

TEST(FireEmitter, ANewParticleIsDrawnMovedOneStepAndFadedOnce) {
  vesk_test::RecordingTexture picture(32, 16);
  CFireEmitter e;
  e.SetPictureForTest(&picture);
  FIRE_EMITTER_INFO info = Settings(4, 3, 1);
  info.sizeScale = 2.0f;
  ASSERT_TRUE(e.Create(&info));
  EXPECT_FLOAT_EQ(e.GetStartX(), 100.0f - 16.0f);  // centred on x by the picture's half width
  e.GetRandom().SetSeed(7);
  e.SetEmitting(true);
  e.Update();
  ASSERT_EQ(Active(e), 1);
  const FIRE_PARTICLE& p = e.GetParticle(0);
  EXPECT_FLOAT_EQ(p.x, p.startX + p.xSpeed);
  EXPECT_FLOAT_EQ(p.y, p.startY + p.ySpeed);
  EXPECT_FLOAT_EQ(p.alpha, 255.0f + p.alphaStep);
  EXPECT_GE(p.startX, e.GetStartX() - 10.0f);
  EXPECT_LT(p.startX, e.GetStartX() + 10.0f);
  EXPECT_NEAR(p.ySpeed, -1.5f, 0.5f);
  EXPECT_NEAR(p.alphaStep, -10.0f, 0.1f);

  EXPECT_TRUE(e.Draw());
  const auto calls = picture.Calls("DrawTransformAdd");
  ASSERT_EQ(calls.size(), 1u);
  const float k = p.opacity * 2.0f;
  D3DMATRIX scaling, move, expected;
  MatrixScalingCentered(&scaling, k, k, 1.0f, 32, 16);
  MatrixTranslation(&move, p.x, p.y, 0.0f);
  MatrixMultiply(&expected, &scaling, &move);
  EXPECT_EQ(std::memcmp(&*calls[0].matrix, &expected, sizeof expected), 0);
  EXPECT_EQ(calls[0].color, static_cast<D3DCOLOR>(static_cast<int>(p.alpha)) << 24 | 0xFFFFFFu);

  // DrawMatrix puts the given matrix between the particle's scaling and its move.
  picture.ClearCalls();
  D3DMATRIX m, inner, withM;
  MatrixScalingCentered(&m, 1.5f, 1.5f, 1.0f, 32, 16);
  MatrixMultiply(&inner, &scaling, &m);
  MatrixMultiply(&withM, &inner, &move);
  e.DrawMatrix(m);
  ASSERT_EQ(picture.Calls("DrawTransformAdd").size(), 1u);
  EXPECT_EQ(std::memcmp(&*picture.Calls("DrawTransformAdd")[0].matrix, &withM, sizeof withM), 0);
}

TEST(FireEmitter, AParticleLivesUntilTheUpdateAfterItsAlphaReachesZero) {
  vesk_test::RecordingTexture picture(8, 8);
  CFireEmitter e;
  e.SetPictureForTest(&picture);
  FIRE_EMITTER_INFO info = Settings(1, 1000, 1);
  info.alphaStepSpread = 0.0f;
  info.baseAlphaStep = -51.0f;  // 255 -> 0 in five moves
  ASSERT_TRUE(e.Create(&info));
  e.SetEmitting(true);
  for (int i = 0; i < 5; ++i) e.Update();
  ASSERT_EQ(Active(e), 1);
  EXPECT_FLOAT_EQ(e.GetParticle(0).opacity, 0.0f);
  e.Draw();  // still drawn, at zero size and alpha 0
  ASSERT_EQ(picture.Calls().size(), 1u);
  EXPECT_EQ(picture.Calls()[0].matrix->_11, 0.0f);
  EXPECT_EQ(picture.Calls()[0].color, 0x00FFFFFFu);
  e.Update();
  EXPECT_EQ(Active(e), 0);
  EXPECT_FLOAT_EQ(e.GetParticle(0).alpha, 255.0f);  // a cleared slot reads 255, opacity 1
  EXPECT_FLOAT_EQ(e.GetParticle(0).opacity, 1.0f);
}

TEST(FireEmitter, RandomSymmetricAndRandomInDisc) {
  CFireEmitter e;
  e.GetRandom().SetSeed(3);
  EXPECT_EQ(e._RandomSymmetric(0.0f), 0.0f);
  bool sawLow = false, sawHigh = false;
  for (float r : {0.2f, -0.2f}) {
    for (int i = 0; i < 2000; ++i) {
      const float v = e._RandomSymmetric(r);
      ASSERT_GE(v, -0.2f);
      ASSERT_LT(v, 0.2f);
      // Steps of 0.001 from -0.2.
      const float steps = (v + 0.2f) * 1000.0f;
      ASSERT_NEAR(steps, std::round(steps), 1e-3f);
      sawLow |= v < -0.19f;
      sawHigh |= v > 0.19f;
    }
  }
  EXPECT_TRUE(sawLow && sawHigh);
  float dx = 1, dy = 1;
  e._RandomInDisc(0.0f, &dx, &dy);
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);
  for (int i = 0; i < 500; ++i) {
    e._RandomInDisc(32.0f, &dx, &dy);
    ASSERT_LE(dx * dx + dy * dy, 32.0f * 32.0f);
  }
}

TEST(FireEmitter, CreateRefusesMissingOrUnrunnableSettings) {
  CFireEmitter e;
  EXPECT_FALSE(e.Create(nullptr));
  FIRE_EMITTER_INFO info = Settings(4, 0, 1);
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(e.Create(&info));
  EXPECT_TRUE(trace.Contains("interval 0"));
  EXPECT_EQ(e.GetCount(), 0);
}

// --- Lines ---

FIRE_LINE_INFO LineInfo(int n, int total) {
  FIRE_LINE_INFO line;
  line.left = 100;
  line.top = 50;
  line.right = 500;
  line.bottom = 50;
  line.n = n;
  line.totalFrames = total;
  line.scale = 1.0f;
  return line;
}

// The emitters in the order the line switched them on, with the update
// (counted from 0) at which each came on.
std::vector<std::pair<int, int>> LightingOrder(CFireEmitterLine& line, int updates) {
  std::vector<std::pair<int, int>> order;
  for (int u = 0; u < updates; ++u) {
    std::vector<bool> before;
    for (int i = 0; i < line.GetEmitterCount(); ++i) before.push_back(line.GetEmitter(i).IsEmitting());
    line.Update();
    for (int i = 0; i < line.GetEmitterCount(); ++i)
      if (!before[i] && line.GetEmitter(i).IsEmitting()) order.emplace_back(i, u);
  }
  return order;
}

std::vector<int> Emitters(const std::vector<std::pair<int, int>>& order) {
  std::vector<int> out;
  for (auto& [i, u] : order) out.push_back(i);
  return out;
}

TEST(FireEmitterLine, LightingPatterns) {
  const struct {
    int mode, n, total;
    std::vector<int> order;
  } cases[] = {
      {2, 5, 10, {0, 1, 2, 3, 4}},
      {3, 5, 10, {4, 3, 2, 1, 0}},
      {4, 5, 5, {2, 1, 3, 0, 4}},
      {4, 20, 20, {10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19, 0}},
      {5, 20, 20, {0, 19, 1, 18, 2, 17, 3, 16, 4, 15, 5, 14, 6, 13, 7, 12, 8, 11, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", n " << c.n);
    CFireEmitterLine line;
    ASSERT_TRUE(line.Create(LineInfo(c.n, c.total)));
    ASSERT_TRUE(line.Light(c.mode));
    const auto order = LightingOrder(line, c.total + 5);
    EXPECT_EQ(Emitters(order), c.order);
    // One emitter every step frames from the first update.
    const int step = c.total / c.n;
    for (std::size_t j = 0; j < order.size(); ++j) EXPECT_EQ(order[j].second, static_cast<int>(j) * step);
  }
  // Mode 1 lights every emitter in the first update.
  CFireEmitterLine all;
  ASSERT_TRUE(all.Create(LineInfo(4, 8)));
  all.Light(1);
  all.Update();
  EXPECT_TRUE(all.IsAllEmitting());
}

TEST(FireEmitterLine, FirstToLastOverNinetyFramesIsAllEmittingAtFrame76) {
  CFireEmitterLine line;
  ASSERT_TRUE(line.Create(LineInfo(20, 90)));
  EXPECT_EQ(line.GetLineInfo().step, 4);
  line.Light(2);
  int allAt = -1;
  for (int u = 0; u < 90 && allAt < 0; ++u) {
    line.Update();
    if (line.IsAllEmitting()) allAt = u;
  }
  EXPECT_EQ(allAt, 76);
  // Evenly spaced from (left, top) to (right, bottom); no picture: x itself.
  EXPECT_FLOAT_EQ(line.GetEmitter(0).GetStartX(), 100.0f);
  EXPECT_FLOAT_EQ(line.GetEmitter(19).GetStartX(), 500.0f);
}

TEST(FireEmitterLine, LightAndPutOutOnRunningAndIdleLines) {
  CFireEmitterLine line;
  EXPECT_FALSE(line.Light(2));  // no emitters
  EXPECT_FALSE(line.Update());
  EXPECT_FALSE(line.Draw());
  EXPECT_TRUE(line.IsAllEmitting());
  ASSERT_TRUE(line.Create(LineInfo(4, 8)));
  EXPECT_FALSE(line.PutOut(7));  // idle
  ASSERT_TRUE(line.Light(2));
  line.Update();
  line.Update();
  EXPECT_TRUE(line.Light(4));  // already running: nothing changes
  EXPECT_EQ(line.GetMode(), 2);
  line.Update();
  EXPECT_TRUE(line.GetEmitter(1).IsEmitting());  // mode 2 went on: frame 2 lit emitter 1
}

TEST(FireEmitterLine, PutOutBeforeAnyParticleEndsTheLineInTheNextUpdate) {
  CFireEmitterLine line;
  ASSERT_TRUE(line.Create(LineInfo(4, 8)));
  line.Light(1);
  ASSERT_TRUE(line.PutOut(7));
  EXPECT_TRUE(line.IsRunning());
  EXPECT_TRUE(line.Update());
  EXPECT_FALSE(line.IsRunning());
  EXPECT_EQ(line.GetMode(), 0);
  EXPECT_FALSE(line.Draw());
}

TEST(FireEmitterLine, PutOutRunsUntilTheLastParticleHasDied) {
  CFireEmitterLine line;
  FIRE_EMITTER_INFO info = Settings(30, 3, 1);
  ASSERT_TRUE(line.Create(LineInfo(4, 8), &info));
  line.SeedForTest(5);
  line.Light(1);
  for (int i = 0; i < 20; ++i) line.Update();
  ASSERT_TRUE(line.PutOut(6));
  int updates = 0;
  while (line.IsRunning() && updates < 100) {
    line.Update();
    ++updates;
  }
  // The youngest particle was two moves old; at -10 a frame it is gone 26 updates later.
  EXPECT_FALSE(line.IsRunning());
  EXPECT_EQ(updates, 26);
  for (int i = 0; i < line.GetEmitterCount(); ++i) EXPECT_FALSE(line.GetEmitter(i).IsEmitting());
}

TEST(FireEmitterLine, CreateChecksTheLimitsAndScales) {
  vesk_test::TraceCapture trace;
  CFireEmitterLine line;
  EXPECT_FALSE(line.Create(LineInfo(1, 10)));
  EXPECT_FALSE(line.Create(LineInfo(5, 4)));
  FIRE_EMITTER_INFO bad = Settings(4, 0, 1);
  EXPECT_FALSE(line.Create(LineInfo(4, 8), &bad));
  EXPECT_EQ(line.GetEmitterCount(), 0);
  EXPECT_TRUE(trace.Contains("cannot run"));

  FIRE_LINE_INFO scaled = LineInfo(3, 9);
  scaled.scale = 0.625f;
  ASSERT_TRUE(line.Create(scaled));
  // The defaults: a disc start area, scaled with the segment.
  EXPECT_EQ(line.GetEmitterInfo().shape, 1);
  EXPECT_FLOAT_EQ(line.GetEmitterInfo().radius, 32.0f * 0.625f);
  EXPECT_EQ(line.GetEmitterInfo().count, 50);
  EXPECT_FLOAT_EQ(line.GetEmitter(1).GetStartX(), 300.0f * 0.625f);
  EXPECT_FLOAT_EQ(line.GetEmitter(1).GetStartY(), 50.0f * 0.625f);
}

// --- The batched draw on the device ---

class FireEmitterDraw : public d3d_test::DeviceTest {};

TEST_F(FireEmitterDraw, OneBatchPutsThePixelsOfOneTransformedDrawAParticle) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* device = Device();
  CFireEmitter e;
  FIRE_EMITTER_INFO info = Settings(30, 1, 2);
  info.x = 32.0f;
  info.y = 40.0f;
  info.sizeScale = 0.8f;
  info.baseAlphaStep = -12.0f;
  ASSERT_TRUE(e.Create(&info));
  // A soft picture of 12 x 10 in one tile of 16 x 16.
  auto& picture = static_cast<CTextureMulti&>(e);
  ASSERT_TRUE(picture.Create(12, 10, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(picture.Fill(0x80C06030u));
  e.GetRandom().SetSeed(11);
  e.SetEmitting(true);
  for (int i = 0; i < 12; ++i) e.Update();
  ASSERT_GT(Active(e), 10);

  auto frame = [&](const std::function<void()>& draw) {
    device->BeginScene();
    device->ClearTarget(0xFF102030u);
    draw();
    device->EndScene();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(BackPixel(x, y));
    return pixels;
  };
  D3DMATRIX m;
  MatrixScalingCentered(&m, 1.5f, 1.5f, 1.0f, 12, 10);
  platform::D3DStartRecording();
  const auto batched = frame([&] { e.DrawMatrix(m); });
  platform::D3DStopRecording();
  EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 1u);
  platform::D3DClearRecording();
  const auto perQuad = frame([&] {
    for (int i = 0; i < e.GetCount(); ++i) {
      const FIRE_PARTICLE& p = e.GetParticle(i);
      if (!p.active) continue;
      const float k = p.opacity * 0.8f;
      D3DMATRIX scaling, move, a, b;
      MatrixScalingCentered(&scaling, k, k, 1.0f, 12, 10);
      MatrixTranslation(&move, p.x, p.y, 0.0f);
      MatrixMultiply(&a, &scaling, &m);
      MatrixMultiply(&b, &a, &move);
      picture.DrawTransformAdd(b, 0.0f, 0.0f, static_cast<D3DCOLOR>(static_cast<int>(p.alpha)) << 24 | 0xFFFFFF);
    }
  });
  ASSERT_EQ(batched.size(), perQuad.size());
  int differ = 0;
  for (std::size_t i = 0; i < batched.size(); ++i)
    if (batched[i] != perQuad[i] && differ++ < 5)
      ADD_FAILURE() << "pixel " << i % kWidth << ", " << i / kWidth << ": " << std::hex << batched[i] << " vs "
                    << perQuad[i];
  EXPECT_EQ(differ, 0);
  int lit = 0;
  for (std::uint32_t p : batched) lit += p != 0x102030u;
  EXPECT_GT(lit, 50);
}

// Without a matrix of the caller's, the batch works each particle's corners
// out without building its matrices: the vertices, bit for bit, of the same
// particles under the identity matrix (which takes the matrices' way), for
// pictures of even and odd sides, particles fading to nothing, left of the
// target's origin and at fractions of a pixel, and scales that shrink,
// enlarge or mirror.
TEST_F(FireEmitterDraw, BatchVerticesWithoutAMatrixAreThoseOfTheMatrices) {
  ASSERT_TRUE(MakeFrame());
  using VeskGameSDK4th::Base::Graphics::TexturedVertex;
  struct Case {
    int w, h;
    float x, scale;
  };
  const Case cases[] = {{12, 10, 32.3f, 0.8f}, {33, 17, -7.7f, 0.625f}, {32, 32, 411.9f, 1.7f}, {9, 14, 5.1f, -0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    CFireEmitter e;
    FIRE_EMITTER_INFO info = Settings(40, 1, 2);
    info.x = c.x;
    info.y = 40.37f;
    info.sizeScale = c.scale;
    info.baseAlphaStep = -9.0f;
    ASSERT_TRUE(e.Create(&info));
    ASSERT_TRUE(static_cast<CTextureMulti&>(e).Create(c.w, c.h, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    e.GetRandom().SetSeed(7);
    e.SetEmitting(true);
    D3DMATRIX identity;
    VeskGameSDK4th::Base::MatrixIdentity(&identity);
    std::vector<TexturedVertex> plain(40 * 6), matrices(40 * 6);
    int compared = 0;
    for (int frame = 0; frame < 40; ++frame) {
      e.Update();
      VeskGameSDK4th::Base::Graphics::CD3DTexture* tile = nullptr;
      const int n = e.BatchVertices(nullptr, plain.data(), &tile);
      ASSERT_EQ(e.BatchVertices(&identity, matrices.data(), &tile), n);
      EXPECT_EQ(std::memcmp(plain.data(), matrices.data(), sizeof(TexturedVertex) * 6 * static_cast<std::size_t>(n)), 0)
          << "frame " << frame;
      compared += n;
    }
    EXPECT_GT(compared, 200);
  }
}

// A line's emitters all load its one picture: the line puts every particle of
// every emitter in one draw, with the pixels of the emitters' own draws one
// after another (a picture that is not one colour, so that texels read from
// the wrong place show).
TEST_F(FireEmitterDraw, ALineDrawsAllItsEmittersAsOneDrawWithTheirPixels) {
  ASSERT_TRUE(MakeFrame());
  CD3DDevice* device = Device();
  vesk_test::TempGameFolder folder;
  std::vector<std::uint32_t> argb;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      argb.push_back(static_cast<std::uint32_t>(40 + 15 * x) << 24 | static_cast<std::uint32_t>(20 * y) << 16 |
                     static_cast<std::uint32_t>(200 - 12 * x) << 8 | 0x30u);
  std::vector<std::uint32_t> rgb;
  for (std::uint32_t p : argb) rgb.push_back(p & 0xFFFFFFu);
  folder.WriteBytes("effect/flame.bmp", vesk_test::MakeBmp(12, 10, 24, rgb));
  folder.WriteBytes(vesk_test::AlpName("effect/flame.bmp"), vesk_test::MakeAlp(argb));

  FIRE_LINE_INFO info;
  info.left = 8.0f;
  info.right = 52.0f;
  info.top = 40.0f;
  info.bottom = 30.0f;
  info.n = 4;
  info.totalFrames = 8;
  info.scale = 0.9f;
  info.picture = "effect\\flame.bmp";
  FIRE_EMITTER_INFO settings = Settings(12, 1, 2);
  settings.baseAlphaStep = -20.0f;
  CFireEmitterLine line;
  ASSERT_TRUE(line.Create(info, &settings));
  ASSERT_EQ(line.GetEmitter(2).GetSize().cx, 12);
  line.SeedForTest(5);
  ASSERT_TRUE(line.Light(1));
  for (int i = 0; i < 9; ++i) line.Update();
  for (int i = 0; i < 4; ++i) ASSERT_GT(Active(line.GetEmitter(i)), 3);

  auto frame = [&](const std::function<void()>& draw) {
    device->BeginScene();
    device->ClearTarget(0xFF102030u);
    draw();
    device->EndScene();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(BackPixel(x, y));
    return pixels;
  };
  D3DMATRIX m;
  MatrixScalingCentered(&m, 1.5f, 1.5f, 1.0f, 12, 10);
  for (const bool matrix : {false, true}) {
    SCOPED_TRACE(matrix ? "DrawMatrix" : "Draw");
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    const auto whole = frame([&] { matrix ? line.DrawMatrix(m) : line.Draw(); });
    platform::D3DStopRecording();
    EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 1u);
    const auto apart = frame([&] {
      for (int i = 0; i < line.GetEmitterCount(); ++i) matrix ? line.GetEmitter(i).DrawMatrix(m) : line.GetEmitter(i).Draw();
    });
    ASSERT_EQ(whole.size(), apart.size());
    int differ = 0, lit = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      lit += whole[i] != 0x102030u;
      if (whole[i] != apart[i] && differ++ < 5)
        ADD_FAILURE() << "pixel " << i % kWidth << ", " << i / kWidth << ": " << std::hex << whole[i] << " vs "
                      << apart[i];
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 100);
  }
}

// A line makes its picture once: the first emitter holds it and the others
// show it (no copies of their own, none registered for a device reset), also
// after a reset has made it again; a picture file that does not load leaves
// every emitter to try it and say so.
TEST_F(FireEmitterDraw, ALinesEmittersShowTheFirstEmittersOnePicture) {
  using VeskGameSDK4th::Base::CAppManager;
  using VeskGameSDK4th::Base::Graphics::CRestore3DResourceManager;
  ASSERT_TRUE(MakeFrame());
  vesk_test::TempGameFolder folder;
  std::vector<std::uint32_t> argb(12 * 10, 0x80C06030u);
  std::vector<std::uint32_t> rgb(argb.size(), 0xC06030u);
  folder.WriteBytes("effect/flame.bmp", vesk_test::MakeBmp(12, 10, 24, rgb));
  folder.WriteBytes(vesk_test::AlpName("effect/flame.bmp"), vesk_test::MakeAlp(argb));
  FIRE_LINE_INFO info;
  info.left = 8.0f;
  info.right = 52.0f;
  info.top = info.bottom = 40.0f;
  info.n = 4;
  info.totalFrames = 8;
  info.picture = "effect\\flame.bmp";
  FIRE_EMITTER_INFO settings = Settings(12, 1, 2);
  CRestore3DResourceManager* restore = CRestore3DResourceManager::GetInstance();
  {
    CFireEmitterLine line;
    ASSERT_TRUE(line.Create(info, &settings));
    CFireEmitter& first = line.GetEmitter(0);
    ASSERT_NE(first.GetTile(0, 0), nullptr);
    EXPECT_EQ(first.GetSharedPicture(), nullptr);
    EXPECT_EQ(restore->CountEntries(first.GetRestoreResource()), 1);
    for (int i = 1; i < 4; ++i) {
      CFireEmitter& e = line.GetEmitter(i);
      EXPECT_EQ(e.GetSharedPicture(), &first) << i;
      EXPECT_EQ(e.GetTile(0, 0), first.GetTile(0, 0)) << i;
      EXPECT_EQ(e.GetSize().cx, 12) << i;
      EXPECT_EQ(restore->CountEntries(e.GetRestoreResource()), 0) << i;
    }
    restore->ReleaseAll(CAppManager::GetHWnd());
    restore->RestoreAll(CAppManager::GetHWnd());
    ASSERT_TRUE(first.IsCreated());
    EXPECT_TRUE(line.GetEmitter(3).IsCreated());
    EXPECT_EQ(line.GetEmitter(3).GetTile(0, 0), first.GetTile(0, 0));
    // An emitter made again on its own holds its own picture.
    FIRE_EMITTER_INFO one = settings;
    one.picture = info.picture;
    ASSERT_TRUE(line.GetEmitter(2).Create(&one));
    EXPECT_EQ(line.GetEmitter(2).GetSharedPicture(), nullptr);
    EXPECT_NE(line.GetEmitter(2).GetTile(0, 0), first.GetTile(0, 0));
    EXPECT_EQ(line.GetEmitter(2).GetSize().cx, 12);
  }

  vesk_test::TraceCapture trace;
  info.picture = "effect\\none.bmp";
  CFireEmitterLine missing;
  ASSERT_TRUE(missing.Create(info, &settings));
  int said = 0;
  for (const std::string& l : trace.Lines()) said += l.find("\"effect\\none.bmp\" could not be loaded") != std::string::npos;
  EXPECT_EQ(said, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(missing.GetEmitter(i).GetSharedPicture(), nullptr) << i;
    EXPECT_FALSE(missing.GetEmitter(i).IsCreated()) << i;
  }
}

}  // namespace
