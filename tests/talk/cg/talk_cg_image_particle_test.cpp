// The particle layer: golden runs of the six classes against a plain model
// on the same generator sequence, the direction filter, the edges of the
// burst and drift classes, creation failures and the draw.
#include "talk/cg/talk_cg_image_particle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/win32/time.h"
#include "talk_cg_grain_model.h"
#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CG_PARTICLE;
using VeskGameSDK4th::GameLibrary::CParticleBase;
using VeskGameSDK4th::GameLibrary::CTalkCgImageParticle1;
using VeskGameSDK4th::GameLibrary::ParticleInitializeInfo;

// The six classes written from their formulas, one generator for all.
struct ParticleModel {
  // New particles are skipped while the list holds this many.
  static constexpr std::size_t kCeiling = 100000;
  // 0 is an outward burst and 1 an inward one, 2 and 3 are the same as steady streams, 4 is the
  // drift across the screen, and 5 is the drift already run for 1000 steps.
  int kind = 0;  // 0 to 5
  ParticleInitializeInfo info;
  bool loaded[5] = {};
  // The layer is compared number for number, so every draw below must keep its place in the
  // sequence, including draws whose particle is then dropped.
  CRandom random;
  std::vector<CG_PARTICLE> list;

  // A full turn is 512 units, so adding 128, a quarter turn, makes a cosine of the sine. The table
  // value is fixed point with 65536 as 1.
  static float Cos(std::int64_t a) { return static_cast<float>(Sine(a + 128)) / 65536.0f; }
  static float Sin(std::int64_t a) { return static_cast<float>(Sine(a)) / 65536.0f; }
  bool AnyLoaded() const { return loaded[0] || loaded[1] || loaded[2] || loaded[3] || loaded[4]; }
  // Draws again until a loaded slot comes up, and each rejected draw uses a number. With no
  // picture loaded it would never end, so callers check AnyLoaded first.
  int Image() {
    for (;;) {
      const int i = static_cast<int>(random.Next() % 5);
      if (loaded[i]) return i;
    }
  }
  bool InSpread(int e) const {
    const int half = info.m_Spread / 2;
    // Direction 500 with spread 40 gives 480 and 520 % 512 = 8, a window across zero that takes
    // 480 to 511 and 0 to 8. The remainder keeps its sign, so direction 10 gives -10 to 30, which
    // takes 0 but not 500. Spreads 0 and 1 make both ends equal and let every angle through.
    const int t = (info.m_Direction - half) % 512, u = (info.m_Direction + half) % 512;
    return t == u || (t < u && t <= e && e <= u) || (t > u && (e >= t || e <= u));
  }
  void Radial(int image, int e, bool inward, float alphaStep) {
    // The caller has already drawn image and angle, so a particle refused here has still used its
    // numbers.
    if (!InSpread(e) || list.size() >= kCeiling) return;
    const float s = info.m_Speed;
    const float f = inward ? -(8.0f * s) : 8.0f * s;
    CG_PARTICLE p;
    p.image = image;
    p.x = info.m_CenterX;
    p.y = info.m_CenterY;
    if (inward) {
      // Inward particles start one step inside radius 512, with the offset cut to whole pixels. At
      // speed 1 that is radius 504, and 64 steps of 8 bring alpha from 0 past 255 just as the
      // centre is reached.
      const float r0 = 512.0f - 8.0f * s;
      p.x += std::trunc(r0 * Cos(e));
      p.y += std::trunc(r0 * Sin(e));
    }
    p.vx = Cos(e) * f;
    p.vy = Sin(e) * f;
    p.alpha = inward ? 0.0f : 255.0f;
    p.alphaStep = alphaStep;
    p.swayAmount = info.m_Sway * 30.0f;
    // The sway step takes its sign from f, so inward particles sway with a negative step.
    p.swayStep = 0.6f * f;
    list.push_back(p);
  }
  void Start() {
    const float s = info.m_Speed;
    if ((kind == 0 || kind == 1) && AnyLoaded()) {
      // Integer division: 1000 gives 30 particles, 33 gives none, and then the loop never divides
      // by n.
      const int n = info.m_Amount * 30 / 1000;
      for (int i = 0; i < n; ++i) {
        const int image = Image();
        // The angles are spread evenly in integer steps: with n = 30, particle 1 sits at 512 / 30
        // = 17.
        Radial(image, 512 * i / n, kind == 1, kind == 1 ? 4.0f * s : -3.0f * s);
      }
    }
    if (kind == 5)
      for (int i = 0; i < 1000; ++i) Step();
  }
  // New particles are added first and then moved with the rest, so they are already one step from
  // their start when the call returns.
  void Step() {
    const float s = info.m_Speed;
    if ((kind == 2 || kind == 3) && AnyLoaded()) {
      // The count is drawn first, then image and angle for each particle. An amount of 1000 gives
      // 0 to 5 new ones a step.
      const std::uint32_t n = random.NextBelow(info.m_Amount * 6 / 1000);
      for (std::uint32_t i = 0; i < n; ++i) {
        const int image = Image();
        const int e = static_cast<int>(random.Next() & 511);
        Radial(image, e, kind == 3, kind == 3 ? 4.0f * s : -4.0f * s);
      }
    }
    if (kind >= 4 && AnyLoaded()) {
      const std::uint32_t tries = random.NextBelow(info.m_Amount * 60 / 1000);
      for (std::uint32_t i = 0; i < tries; ++i) {
        // One try in ten makes a particle; a failed try uses just this one number. An amount of
        // 1000 means up to 59 tries, about three particles a step.
        if (random.Next() % 10 != 0) continue;
        const int d = static_cast<int>(random.Next() % 200) - 100;
        CG_PARTICLE p;
        p.image = Image();
        const std::uint32_t k = random.Next();
        // One number sets the angle for both coordinates, so the start lies on an ellipse about
        // (640, 300) with radii 768 and 512. Its extremes, -128 to 1408 and -212 to 812, are the
        // limits used for removal below.
        p.x = 640.0f + 768.0f * Cos(k & 511);
        p.y = 300.0f + 512.0f * Sin(k & 511);
        // d runs from -100 to 99, so the speed lies between 6 and just under 10 times s.
        const float v = 8.0f * s + 2.0f * s * static_cast<float>(d) / 100.0f;
        p.vx = Cos(info.m_Direction) * v;
        p.vy = Sin(info.m_Direction) * v;
        p.swayPhase = static_cast<float>(random.Next() & 1023);
        p.swayAmount = info.m_Sway * 30.0f;
        p.swayStep = v * 0.6f;
        p.alpha = 255.0f;
        // The ceiling is tested only after all draws, so a full list does not shift the sequence.
        if (list.size() < kCeiling) list.push_back(p);
      }
    }
    // Survivors are packed in place: lists at the ceiling are large.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      CG_PARTICLE p = list[i];
      p.x += p.vx;
      p.y += p.vy;
      p.alpha += p.alphaStep;
      p.swayPhase += p.swayStep;
      bool gone = false;
      if (kind == 0 || kind == 2) gone = p.alpha <= 0.0f;
      if (kind == 1 || kind == 3) gone = p.alpha >= 255.0f;
      if (kind >= 4) {
        // Only the side a particle is heading for counts, so one that starts outside on the far
        // side is kept. An axis without movement counts as out, leaving the other to decide; at
        // direction 128 that is y alone.
        const bool xOut = (p.vx > 0 && p.x > 1408) || (p.vx < 0 && p.x < -128) || p.vx == 0;
        const bool yOut = (p.vy > 0 && p.y > 812) || (p.vy < 0 && p.y < -212) || p.vy == 0;
        gone = xOut && yOut;
      }
      // Packing keeps the order, which the comparison by index relies on.
      if (!gone) list[kept++] = p;
    }
    list.resize(kept);
  }
};

void ExpectSameParticles(const std::vector<CG_PARTICLE>& actual, const std::vector<CG_PARTICLE>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    const CG_PARTICLE &a = actual[i], &e = expected[i];
    EXPECT_EQ(a.image, e.image);
    EXPECT_FLOAT_EQ(a.x, e.x);
    EXPECT_FLOAT_EQ(a.y, e.y);
    EXPECT_FLOAT_EQ(a.alpha, e.alpha);
    EXPECT_FLOAT_EQ(a.vx, e.vx);
    EXPECT_FLOAT_EQ(a.vy, e.vy);
    EXPECT_FLOAT_EQ(a.alphaStep, e.alphaStep);
    EXPECT_FLOAT_EQ(a.swayAmount, e.swayAmount);
    EXPECT_FLOAT_EQ(a.swayPhase, e.swayPhase);
    EXPECT_FLOAT_EQ(a.swayStep, e.swayStep);
    // Stops at the first particle that differs, because lists can hold 100000 entries. Any earlier
    // failure in the same test stops it as well.
    if (::testing::Test::HasFailure()) return;
  }
}

class CgParticleTest : public CgDeviceTest {
 protected:
  void WritePictures() {
    for (int i = 0; i < 5; ++i) WriteSolid("p" + std::to_string(i) + ".bmp", 64, 64, 0xFF404040u);
  }
  static ParticleInitializeInfo Info(int amount, float speed, unsigned mask = 0x1F) {
    ParticleInitializeInfo info;
    // Bit i of the mask names picture i: 0x05 names p0 and p2 and leaves the other names empty.
    for (int i = 0; i < 5; ++i)
      if (mask & (1u << i)) info.m_ImageName[i] = "p" + std::to_string(i) + ".bmp";
    info.m_Amount = amount;
    info.m_Speed = speed;
    info.m_Sway = 0.5f;
    info.m_CenterX = 640.0f;
    info.m_CenterY = 360.0f;
    return info;
  }
  std::unique_ptr<CTalkCgImageParticle1> Layer(int kind, const ParticleInitializeInfo& info, std::uint32_t seed,
                                               bool expected = true) {
    auto layer = std::make_unique<CTalkCgImageParticle1>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    // The generator is shared by all systems, and Create already draws from it for the bursts and
    // the pre-run drift, so the seed must be set before Create.
    CParticleBase::ReseedRandomForTest(seed);
    EXPECT_EQ(layer->Create(kind, info), expected);
    return layer;
  }
  static ParticleModel Model(int kind, const ParticleInitializeInfo& info, std::uint32_t seed, unsigned mask = 0x1F) {
    ParticleModel m;
    m.kind = kind;
    m.info = info;
    // The model does not look at the names in info, so the mask must be the one Info was given.
    for (int i = 0; i < 5; ++i) m.loaded[i] = (mask & (1u << i)) != 0;
    m.random.SetSeed(seed);
    m.Start();
    return m;
  }
};

TEST_F(CgParticleTest, EveryClassFollowsThePlainModel) {
  WritePictures();
  const struct {
    int kind, amount;
    float speed;
    int direction, spread;
    unsigned mask;
  } cases[] = {
      {0, 1000, 1.5f, 0, 0, 0x1F},    {0, 500, 0.7f, 10, 100, 0x05}, {1, 1000, 2.0f, 128, 300, 0x1F},
      {1, 2000, 0.3f, 500, 64, 0x10}, {2, 1000, 1.0f, 0, 0, 0x1F},   {2, 3000, 0.5f, 384, 200, 0x0A},
      {3, 1000, 1.2f, 200, 90, 0x1F}, {3, 800, 0.25f, 0, 1, 0x11},   {4, 1000, 0.8f, 128, 0, 0x1F},
      {4, 1500, 1.5f, 300, 0, 0x03},  {5, 1000, 0.5f, 64, 0, 0x1F},  {5, 600, 2.5f, 400, 0, 0x08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " amount " << c.amount << " mask " << c.mask);
    ParticleInitializeInfo info = Info(c.amount, c.speed, c.mask);
    info.m_Direction = c.direction;
    info.m_Spread = c.spread;
    auto layer = Layer(c.kind, info, 31 + c.kind);
    ParticleModel model = Model(c.kind, info, 31 + c.kind, c.mask);
    // Compared before any update: the bursts are complete at creation, and kind 5 has its 1000
    // steps behind it.
    ExpectSameParticles(layer->GetSystem()->GetParticles(), model.list);
    int done = 0;
    // The checkpoints are totals, since done carries over: 1, then 99 more, then 900 more.
    for (int after : {1, 100, 1000}) {
      for (; done < after; ++done) {
        layer->Update();
        model.Step();
      }
      SCOPED_TRACE(after);
      ExpectSameParticles(layer->GetSystem()->GetParticles(), model.list);
    }
    // The continuous classes are still full; the bursts have emptied.
    EXPECT_EQ(model.list.empty(), c.kind < 2);
  }
}

TEST_F(CgParticleTest, TheFirstParticlesOfSeed4357AreTheHandWorkedOnes) {
  WritePictures();
  // A burst: particle 0 at angle 0 takes image 0xAAE64AC3 mod 5 = 4,
  // particle 1 image 0x5E7C47DA mod 5 = 2.
  auto burst = Layer(0, Info(1000, 1.0f), 4357);
  // With all five pictures loaded no draw is rejected, so each burst particle uses exactly one
  // number.
  const auto& made = burst->GetSystem()->GetParticles();
  ASSERT_EQ(made.size(), 30u);
  EXPECT_EQ(made[0].image, 4);
  EXPECT_EQ(made[1].image, 2);
  EXPECT_FLOAT_EQ(made[0].vx, 8.0f);
  EXPECT_FLOAT_EQ(made[0].vy, 0.0f);
  EXPECT_FLOAT_EQ(made[0].alphaStep, -3.0f);
  EXPECT_FLOAT_EQ(made[0].swayAmount, 15.0f);

  // A stream: 0xAAE64AC3 below 6 is 3 particles; the first takes image
  // 0x5E7C47DA mod 5 = 2 and angle 0xB98E8121 AND 511 = 289.
  auto stream = Layer(2, Info(1000, 1.0f), 4357);
  stream->Update();
  const auto& flow = stream->GetSystem()->GetParticles();
  ASSERT_EQ(flow.size(), 3u);
  EXPECT_EQ(flow[0].image, 2);
  const float c = static_cast<float>(Sine(289 + 128)) / 65536.0f, s = static_cast<float>(Sine(289)) / 65536.0f;
  EXPECT_FLOAT_EQ(flow[0].vx, c * 8.0f);
  EXPECT_FLOAT_EQ(flow[0].vy, s * 8.0f);
  // The update that makes a particle also moves it, so it stands one step from the centre and
  // alpha is 255 - 4 = 251.
  EXPECT_FLOAT_EQ(flow[0].x, 640.0f + c * 8.0f);
  EXPECT_FLOAT_EQ(flow[0].alpha, 251.0f);
}

TEST_F(CgParticleTest, BurstsNeedAnAmountOfAtLeast34) {
  WritePictures();
  for (int kind : {0, 1}) {
    // 33 * 30 / 1000 is 0 and 34 * 30 / 1000 is 1 in integers.
    for (int amount : {33, 34}) {
      SCOPED_TRACE(testing::Message() << kind << " " << amount);
      auto layer = Layer(kind, Info(amount, 1.0f), 1);
      EXPECT_EQ(layer->GetSystem()->GetParticles().size(), amount == 33 ? 0u : 1u);
    }
  }
}

TEST(CgParticleSpread, TheWindowAboutTheDirection) {
  // With INT_MAX the upper end passes the int range and must still come out as 4: the window runs
  // from 506 across zero to 4, so 0 is in and 5 is out.
  const struct {
    int direction, spread, angle;
    bool in;
  } cases[] = {
      {0, 0, 300, true},       {0, 1, 17, true},      {100, 40, 80, true},  {100, 40, 120, true},
      {100, 40, 121, false},   {100, 40, 79, false},  {10, 40, 0, true},    {10, 40, 30, true},
      {10, 40, 500, false},    {10, 40, 31, false},   {500, 40, 480, true}, {500, 40, 8, true},
      {500, 40, 9, false},     {500, 40, 479, false}, {300, 1024, 5, true}, {INT_MAX, 10, 0, true},
      {INT_MAX, 10, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.spread << " " << c.angle);
    EXPECT_EQ(CParticleBase::IsInSpread(c.direction, c.spread, c.angle), c.in);
  }
}

TEST_F(CgParticleTest, TheDriftStartsOnTheEllipseAndLivesWhileACoordinateIsInside) {
  WritePictures();
  ParticleInitializeInfo info = Info(3000, 1.0f);
  info.m_Direction = 100;
  auto layer = Layer(4, info, 9);
  int seen = 0;
  for (int i = 0; i < 300; ++i) {
    const std::size_t before = layer->GetSystem()->GetParticles().size();
    layer->Update();
    const auto& list = layer->GetSystem()->GetParticles();
    // The new ones, one step from their start on the ellipse.
    for (std::size_t k = std::min(before, list.size()); k < list.size(); ++k) {
      // Taking the velocity off undoes the first step, and dividing by the radii turns the ellipse
      // into a unit circle.
      const float sx = (list[k].x - list[k].vx - 640.0f) / 768.0f, sy = (list[k].y - list[k].vy - 300.0f) / 512.0f;
      EXPECT_NEAR(sx * sx + sy * sy, 1.0f, 0.001f);
      ++seen;
    }
    for (const auto& p : list) {
      const bool xOut = (p.vx > 0 && p.x > 1408) || (p.vx < 0 && p.x < -128) || p.vx == 0;
      const bool yOut = (p.vy > 0 && p.y > 812) || (p.vy < 0 && p.y < -212) || p.vy == 0;
      EXPECT_FALSE(xOut && yOut);
    }
  }
  EXPECT_GT(seen, 0);
}

TEST_F(CgParticleTest, CreationFailures) {
  WritePictures();
  // A named picture that is missing; kinds outside 0 to 5; amounts outside
  // 0 to the ceiling.
  ParticleInitializeInfo missing = Info(1000, 1.0f);
  missing.m_ImageName[3] = "none.bmp";
  Layer(2, missing, 1, false);
  EXPECT_FALSE(Manager().LoadParticle1(3, true, 2, missing));
  EXPECT_EQ(Manager().GetLayer(3), nullptr);
  for (int kind : {-1, 6}) Layer(kind, Info(1000, 1.0f), 1, false);
  // 100001 is one above the ceiling. Each amount gets its own trace capture, so every refusal must
  // write a line of its own.
  for (int amount : {-1, 100001, INT_MAX}) {
    vesk_test::TraceCapture trace;
    Layer(4, Info(amount, 1.0f), 1, false);
    EXPECT_FALSE(trace.Lines().empty());
  }
}

TEST_F(CgParticleTest, NoPictureAtAllMakesNoParticlesAndDoesNotHang) {
  for (int kind = 0; kind < 6; ++kind) {
    SCOPED_TRACE(kind);
    // Mask 0 names no picture. Creation still succeeds, and the updates must not enter the search
    // for a loaded picture, which could not end.
    auto layer = Layer(kind, Info(5000, 1.0f, 0), 2);
    EXPECT_FALSE(layer->GetSystem()->IsLoaded());
    for (int i = 0; i < 100; ++i) layer->Update();
    EXPECT_TRUE(layer->GetSystem()->GetParticles().empty());
  }
}

TEST_F(CgParticleTest, ParticlesWhoseNumbersStopBeingFiniteAreRemoved) {
  WritePictures();
  // 8 * 1e38 exceeds the float range and becomes infinite. A NaN alpha is neither below 0 nor
  // above 255, so the ordinary removal tests miss it. The plain model has no rule for this and is
  // not used here.
  for (float speed : {std::nanf(""), 1.0e38f, -INFINITY}) {
    for (int kind = 0; kind < 6; ++kind) {
      SCOPED_TRACE(testing::Message() << speed << " kind " << kind);
      ParticleInitializeInfo info = Info(100000, speed);
      info.m_Direction = 128;  // cos 0 times an infinite speed
      auto layer = Layer(kind, info, 8);
      for (int i = 0; i < 3; ++i) layer->Update();
      for (const auto& p : layer->GetSystem()->GetParticles()) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.alpha));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST_F(CgParticleTest, StreamsThatNeverFadeStopGrowingAtTheCeiling) {
  WritePictures();
  // Speed 0 streams never remove a particle; a crawling drift hardly does.
  const struct {
    int kind;
    float speed;
  } cases[] = {{2, 0.0f}, {3, 0.0f}, {4, 1.0e-4f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const ParticleInitializeInfo info = Info(100000, c.speed);
    auto layer = Layer(c.kind, info, 77);
    ParticleModel model = Model(c.kind, info, 77);
    // The streams add 0 to 599 particles a step, about 300 on average, and the drift about as
    // many, so 360 steps come to roughly 108000 and pass the ceiling.
    for (int i = 0; i < 360; ++i) {
      layer->Update();
      model.Step();
    }
    const auto& list = layer->GetSystem()->GetParticles();
    if (c.speed == 0.0f) {
      EXPECT_EQ(list.size(), ParticleModel::kCeiling);
    }
    // The drift can lose a few particles just before the end, so it only has to come close to the
    // ceiling.
    EXPECT_GT(list.size(), ParticleModel::kCeiling - 100);
    ExpectSameParticles(list, model.list);

    // The capped system kept drawing its numbers: another system of the
    // class goes on from where the uncapped sequence would be.
    auto next = std::make_unique<CTalkCgImageParticle1>();
    next->SetConfig(&config_);
    next->SetManager(&Manager());
    const ParticleInitializeInfo small = Info(1000, 1.0f);
    ASSERT_TRUE(next->Create(c.kind, small));
    // Start is not called, as it does nothing for kinds 2 to 4.
    ParticleModel nextModel;
    nextModel.kind = c.kind;
    nextModel.info = small;
    for (bool& loaded : nextModel.loaded) loaded = true;
    // The model's generator drew for the refused particles too. A system that stopped drawing at
    // the ceiling would leave the two sequences apart here.
    nextModel.random = model.random;
    for (int i = 0; i < 5; ++i) {
      next->Update();
      nextModel.Step();
    }
    EXPECT_FALSE(nextModel.list.empty());
    ExpectSameParticles(next->GetSystem()->GetParticles(), nextModel.list);
  }
}

TEST_F(CgParticleTest, DrawnAdditivelyOnScreenOnlyWithEffectsOn) {
  WritePictures();
  ParticleInitializeInfo info = Info(1000, 0.5f);
  info.m_CenterX = 80.0f;
  info.m_CenterY = 60.0f;
  info.m_Sway = 0.0f;
  auto layer = Layer(0, info, 3);
  layer->Update();
  InScene([&] { layer->Draw(); });
  // Many grey pictures add up at the centre.
  EXPECT_GT(BackPixel(80, 60) & 0xFF, 0x40u);
  layer->SetAlpha(0);
  EXPECT_EQ(layer->GetSystem()->GetAlpha(), 0);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
  // Alpha is put back, so the empty screen that follows can only come from the effects setting.
  layer->SetAlpha(255);
  SetEffects(false);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
  // The system keeps running.
  const float x = layer->GetSystem()->GetParticles()[0].x;
  layer->Update();
  EXPECT_FLOAT_EQ(layer->GetSystem()->GetParticles()[0].x, x + 4.0f);
}

TEST_F(CgParticleTest, ParticlesOffTheScreenAreNotDrawn) {
  WritePictures();
  for (float centre : {-300.0f, 300.0f}) {
    SCOPED_TRACE(centre);
    ParticleInitializeInfo info = Info(1000, 0.5f);
    info.m_CenterX = info.m_CenterY = centre;
    info.m_Sway = 0.0f;
    auto layer = Layer(0, info, 3);
    // Draw calls are recorded because a picture at (300, 300) would leave no pixel to read on the
    // small back buffer.
    platform::D3DStartRecording();
    InScene([&] { layer->Draw(); });
    platform::D3DStopRecording();
    // The 64 x 64 pictures centred at (300, 300) lie on the 1280 x 720
    // screen (beyond this small back buffer); at (-300, -300) they do not.
    EXPECT_EQ(Calls("DrawPrimitiveUP").empty(), centre < 0);
    // Cleared in each round, or the calls of one centre would count for the next.
    platform::D3DClearRecording();
  }
}

TEST_F(CgParticleTest, TheManagerPreRunsAndRestoresAFreshSystem) {
  WritePictures();
  ParticleInitializeInfo info = Info(1000, 1.0f);
  CParticleBase::ReseedRandomForTest(40);
  ASSERT_TRUE(Manager().LoadParticle1(50, true, 2, info));
  ParticleModel model = Model(2, info, 40);
  // Loading through the manager runs the system 1000 steps ahead, so the model has to do the same
  // before it is compared.
  for (int i = 0; i < 1000; ++i) model.Step();
  auto* layer = dynamic_cast<CTalkCgImageParticle1*>(Manager().GetLayer(50));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetKind(), 15);
  ExpectSameParticles(layer->GetSystem()->GetParticles(), model.list);

  TalkCgImageManagerData saved;
  Manager().GetSaveData(&saved);
  CTalkCgImageManager other(&config_, &pool_);
  // Puts the shared generator back where the first load began, so a system created and run ahead
  // anew arrives at the same particles.
  CParticleBase::ReseedRandomForTest(40);
  other.RestoreSaveData(saved);
  auto* restored = dynamic_cast<CTalkCgImageParticle1*>(other.GetLayer(50));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetParticleKind(), 2);
  ExpectSameParticles(restored->GetSystem()->GetParticles(), model.list);
}

}  // namespace
}  // namespace cg_test
