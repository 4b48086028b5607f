// The sand layer: golden runs against the plain grain model, the spawn and
// cull rules, the draw and the creation through the manager.
#include "talk/cg/talk_cg_image_sand.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/win32/time.h"
#include "talk_cg_grain_model.h"
#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CTalkCgImageSand;
namespace CgGrain = VeskGameSDK4th::GameLibrary::CgGrain;

class CgSandTest : public CgDeviceTest {
 protected:
  void WriteGrains() {
    for (int i = 0; i < 3; ++i) WriteSolid("parts/0_000_00" + std::to_string(i) + ".bmp", 64, 64, 0xFFFFFFFFu);
  }
  std::unique_ptr<CTalkCgImageSand> Sand(std::uint32_t seed, int speed, int turn, int limit, int preRun) {
    auto layer = std::make_unique<CTalkCgImageSand>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    layer->GetRandom().SetSeed(seed);
    EXPECT_TRUE(layer->Create(speed, turn, limit, preRun));
    return layer;
  }
};

TEST_F(CgSandTest, GrainListsFollowThePlainModel) {
  const struct {
    std::uint32_t seed;
    int speed, limit;
  } cases[] = {{4357, 64, 300}, {99, 200, 200}, {7, 16, 1000}, {5, 1, 0}, {11, 3000, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seed << " " << c.speed << " " << c.limit);
    auto layer = Sand(c.seed, c.speed, 0, c.limit, 0);
    GrainModel model;
    model.speedBase = c.speed;
    model.limit = c.limit;
    model.random.SetSeed(c.seed);
    int done = 0;
    for (int after : {1, 100, 1000}) {
      for (; done < after; ++done) {
        layer->Update();
        model.Update();
      }
      SCOPED_TRACE(after);
      ExpectSameGrains(layer->GetGrains(), model.grains);
    }
  }
}

TEST_F(CgSandTest, TheFirstGrainOfSeed4357IsTheHandWorkedOne) {
  // Numbers of seed 4357: 0xAAE64AC3 (count: below 2 is 1, so 5 grains),
  // 0x5E7C47DA (image 0), 0xB98E8121 (deviation 1 - 20: 501), 0xB010F327
  // (scale 8999 / 1024), 0x92DA86B4 (left side), 0xCF8F28C4 (y 196),
  // 0x4565C353 (speed 19 + 64 - 16), 0xD6781B71 (sway step 1).
  auto layer = Sand(4357, 64, 0, 300, 0);
  layer->Update();
  ASSERT_FALSE(layer->GetGrains().empty());
  const auto& g = layer->GetGrains().front();
  EXPECT_EQ(g.image, 0u);
  EXPECT_EQ(g.direction, 501);
  EXPECT_EQ(g.scale, 8999.0f / 1024.0f);
  EXPECT_EQ(g.speed, 67);
  EXPECT_EQ(g.swayStep, 1);
  EXPECT_EQ(g.swayPhase, 1);
  // One step from (-1124, 196) * 16 along 501: sine entries 8819 and -64939.
  EXPECT_EQ(g.x, -17917);
  EXPECT_EQ(g.y, 3145);
  EXPECT_EQ(g.drawX, -1119);
  EXPECT_EQ(g.drawY, 196);
}

TEST_F(CgSandTest, SpawnRuleEdges) {
  // Limit 0 spawns 5 grains whenever the list is empty (some may leave in
  // the same update), and none while it holds any.
  auto zero = Sand(3, 64, 0, 0, 0);
  zero->Update();
  CRandom afterFive;
  afterFive.SetSeed(3);
  for (int i = 0; i < 5 * 7; ++i) afterFive.Next();  // 7 numbers a grain
  EXPECT_EQ(zero->GetRandom().Next(), afterFive.Next());
  std::size_t most = 0;
  for (int i = 0; i < 300; ++i) {
    zero->Update();
    most = std::max(most, zero->GetGrains().size());
  }
  EXPECT_LE(most, 5u);
  EXPECT_GT(most, 0u);
  // A speed base below 2 makes grains of speed 0, gone on their first move.
  for (int speed : {0, 1}) {
    auto slow = Sand(5, speed, 0, 100, 0);
    for (int i = 0; i < 50; ++i) {
      slow->Update();
      for (const auto& g : slow->GetGrains()) EXPECT_NE(g.speed, 0);
    }
    if (speed == 0) {
      EXPECT_TRUE(slow->GetGrains().empty());
    }
  }
}

TEST(CgGrain, CullingByTheQuarterOfTheDirection) {
  // The box of a grain of margin 0: the 800 x 600 field.
  const struct {
    int direction, x, y;
    bool outside;
  } cases[] = {
      {0, 800, 300, false},   {0, 801, 300, true},   {0, -50, 300, false},   {0, 400, -1, true},
      {127, 400, 601, false}, {128, -1, 300, true},  {200, 801, 300, false}, {255, 400, -1, true},
      {256, -1, 300, true},   {300, 400, 601, true}, {383, 400, -1, false},  {384, 801, 300, true},
      {511, 400, 601, true},  {511, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.x << "," << c.y);
    VeskGameSDK4th::GameLibrary::CG_GRAIN g;
    g.direction = c.direction;
    g.drawX = c.x;
    g.drawY = c.y;
    EXPECT_EQ(CgGrain::IsOutside(g, 0, 0, 800, 600), c.outside);
  }
}

TEST(CgGrain, LargeSpeedsMoveWithoutOverflow) {
  // 46340 * 2^31 overflows 32 bits; the step is taken in 64 bits.
  VeskGameSDK4th::GameLibrary::CG_GRAIN g;
  g.direction = 64;
  g.speed = INT_MAX;
  g.x = g.y = 0;
  CgGrain::Move(g);
  // Both entries read are -46340; the results fit 32 bits.
  const long long step = (-46340LL * INT_MAX) >> 16;
  EXPECT_EQ(g.y, step);
  EXPECT_EQ(g.x, -step);
  EXPECT_EQ(g.drawX, -step / 16);
  EXPECT_EQ(g.drawY, step / 16);
}

TEST_F(CgSandTest, GrainsFlyWithEffectsOffButAreDrawnOnlyWithThemOn) {
  WriteGrains();
  auto layer = Sand(21, 64, 0, 400, 1000);
  InScene([&] { layer->Draw(); });
  EXPECT_NE(LitBox().right, 0);
  SetEffects(false);
  const std::size_t count = layer->GetGrains().size();
  const auto first = layer->GetGrains().front();
  layer->Update();
  EXPECT_TRUE(layer->GetGrains().size() != count || layer->GetGrains().front().x != first.x);
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
}

TEST_F(CgSandTest, CreationIgnoresMissingPicturesButRefusesHugeLimits) {
  auto layer = Sand(1, 64, 0, 50, 1000);
  EXPECT_TRUE(layer->IsActive());
  EXPECT_FALSE(layer->GetGrains().empty());
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitBox().right, 0);

  for (int limit : {100001, INT_MAX}) {
    vesk_test::TraceCapture trace;
    CTalkCgImageSand huge;
    EXPECT_FALSE(huge.Create(64, 0, limit));
    EXPECT_FALSE(trace.Lines().empty());
    EXPECT_TRUE(huge.GetGrains().empty());
    EXPECT_FALSE(Manager().LoadSand(9998, true, 64, 0, limit));
    EXPECT_EQ(Manager().GetLayer(9998), nullptr);
  }
}

TEST_F(CgSandTest, SaveAndRestoreBuildAFreshPreRunField) {
  platform::ManualClockScope clock(5000);
  ASSERT_TRUE(Manager().LoadSand(9998, true, 64, 3, 200));
  TalkCgImageManagerData saved;
  Manager().GetSaveData(&saved);
  CTalkCgImageManager other(&config_, &pool_);
  other.RestoreSaveData(saved);
  auto* layer = dynamic_cast<CTalkCgImageSand*>(other.GetLayer(9998));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetKind(), 11);
  GrainModel model;
  model.speedBase = 64;
  model.limit = 200;
  model.random.SetSeed(5000);
  for (int i = 0; i < 1000; ++i) model.Update();
  ExpectSameGrains(layer->GetGrains(), model.grains);
}

}  // namespace
}  // namespace cg_test
