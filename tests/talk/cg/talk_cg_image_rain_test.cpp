// The rain and spray layers: golden runs against the plain grain model, the
// drop matrix, the spray's end alphas and what shows on the back buffer.
#include "talk/cg/talk_cg_image_rain.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "base/matrix.h"
#include "gamebase/motion_texture.h"
#include "graphics/viewport.h"
#include "platform/win32/time.h"
#include "talk/config_slots.h"
#include "talk_cg_grain_model.h"
#include "talk_cg_test_support.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace cg_test {
namespace {

using VeskGameSDK4th::GameLibrary::CTalkCgImageRain;
using VeskGameSDK4th::GameLibrary::CTalkCgImageRainBase;
using VeskGameSDK4th::GameLibrary::CTalkCgImageRainEx;

// A rain whose drops the test places.
class PlacedRain : public CTalkCgImageRain {
 public:
  void Place(const VeskGameSDK4th::GameLibrary::CG_GRAIN& drop) { m_Drops.assign(1, drop); }
};

class CgRainTest : public CgDeviceTest {
 protected:
  // A white streak picture: its top 20 rows are what shows.
  void WriteRain(int width = 64, int height = 32) { WriteSolid("sys/rain.bmp", width, height, 0xFFFFFFFFu); }
  template <class Layer>
  std::unique_ptr<Layer> Make(std::uint32_t seed) {
    auto layer = std::make_unique<Layer>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    layer->GetRandom().SetSeed(seed);
    return layer;
  }
  static GrainModel Model(GrainModel::Kind kind, std::uint32_t seed, int speed, int limit) {
    GrainModel m;
    m.kind = kind;
    m.speedBase = speed;
    m.limit = limit;
    m.random.SetSeed(seed);
    return m;
  }
  template <class Layer>
  static void RunAgainst(Layer* layer, GrainModel& model) {
    int done = 0;
    for (int after : {1, 100, 1000}) {
      for (; done < after; ++done) {
        layer->Update();
        model.Update();
      }
      SCOPED_TRACE(after);
      ExpectSameGrains(layer->GetDrops(), model.grains);
    }
  }
};

TEST_F(CgRainTest, DropListsFollowThePlainModel) {
  const struct {
    std::uint32_t seed;
    int speed, limit;
  } cases[] = {{4357, 64, 600}, {8, 300, 600}, {12, 20, 100}, {3, 0, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seed << " " << c.speed << " " << c.limit);
    auto rain = Make<CTalkCgImageRain>(c.seed);
    ASSERT_TRUE(rain->Create(c.speed, 5, c.limit, 0));
    GrainModel rainModel = Model(GrainModel::kRain, c.seed, c.speed, c.limit);
    RunAgainst(rain.get(), rainModel);

    for (int screenClass : {0, 1, 2}) {
      SCOPED_TRACE(screenClass);
      config_.m_Config[kConfigSizeClass] = screenClass;
      auto spray = Make<CTalkCgImageRainEx>(c.seed);
      ASSERT_TRUE(spray->Create(c.speed, c.limit, 640, 360, 0));
      GrainModel sprayModel = Model(GrainModel::kSpray, c.seed, c.speed, c.limit);
      sprayModel.centerX = 640;
      sprayModel.centerY = 360;
      sprayModel.centerScale = screenClass == 0 ? 1.0 : screenClass == 1 ? 0.8 : 0.625;
      RunAgainst(spray.get(), sprayModel);
    }
  }
}

TEST_F(CgRainTest, TheFirstDropOfSeed4357IsTheHandWorkedOne) {
  // 0xAAE64AC3: count (below 4 is 3, so 5 drops); 0x5E7C47DA: image 0;
  // 0xB98E8121: deviation 3 - 10 = 507; 0xB010F327: scale; 0x92DA86B4:
  // left side; 0xCF8F28C4: y 196 - 108; 0x4565C353: speed 19 + 64 - 16.
  auto rain = Make<CTalkCgImageRain>(4357);
  ASSERT_TRUE(rain->Create(64, 0, 600, 0));
  rain->Update();
  ASSERT_FALSE(rain->GetDrops().empty());
  const auto& d = rain->GetDrops().front();
  EXPECT_EQ(d.image, 0u);
  EXPECT_EQ(d.direction, 507);
  EXPECT_EQ(d.speed, 67);
  EXPECT_EQ(d.swayStep, 0);
  EXPECT_EQ(d.scale, 8999.0f / 1024.0f);
  // One step of 67 along 507 from (-888, 88) * 16.
  EXPECT_EQ(d.x, -888 * 16 - ((Sine(507 + 384) * 67) >> 16));
  EXPECT_EQ(d.y, 88 * 16 + ((Sine(507 + 256) * 67) >> 16));
}

TEST_F(CgRainTest, SprayEndsFadeInFromTheHeadAndStayAtMost200) {
  WriteRain();
  auto spray = Make<CTalkCgImageRainEx>(17);
  ASSERT_TRUE(spray->Create(100, 200, 80, 60, 0));
  spray->Update();
  for (const auto& d : spray->GetDrops()) {
    EXPECT_LT(d.headAlpha, 0);  // -128 plus one step of at most 150 / 50
    EXPECT_GE(d.tailAlpha, 0);
  }
  for (int i = 0; i < 200; ++i) spray->Update();
  platform::D3DStartRecording();
  InScene([&] { spray->Draw(); });
  platform::D3DStopRecording();
  int drawn = 0;
  bool headBelowTail = false;
  for (const auto& call : platform::D3DRecordedCalls()) {
    if (call.call != "DrawPrimitiveUP") continue;
    ASSERT_EQ(call.vertices.size(), 4u * 28u);
    std::uint32_t colors[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&colors[i], call.vertices.data() + i * 28 + 16, 4);
    for (std::uint32_t c : colors) {
      EXPECT_LE(c >> 24, 200u);
      EXPECT_EQ(c & 0xFFFFFFu, 0xFFFFFFu);
    }
    // The two left points carry the head, the two right ones the tail.
    EXPECT_EQ(colors[0], colors[2]);
    EXPECT_EQ(colors[1], colors[3]);
    headBelowTail = headBelowTail || (colors[0] >> 24) < (colors[1] >> 24);
    ++drawn;
  }
  EXPECT_EQ(drawn, static_cast<int>(spray->GetDrops().size()));
  EXPECT_TRUE(headBelowTail);
}

TEST_F(CgRainTest, ASpeedOf0DiesOnTheFirstMove) {
  auto rain = Make<CTalkCgImageRain>(2);
  ASSERT_TRUE(rain->Create(0, 0, 300, 0));
  auto spray = Make<CTalkCgImageRainEx>(2);
  ASSERT_TRUE(spray->Create(0, 300, 640, 360, 0));
  for (int i = 0; i < 20; ++i) {
    rain->Update();
    spray->Update();
    EXPECT_TRUE(rain->GetDrops().empty());
    EXPECT_TRUE(spray->GetDrops().empty());
  }
}

// A point (z 0) through a row-vector matrix.
void TransformPoint(const D3DMATRIX& m, float x, float y, float* ox, float* oy) {
  *ox = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
  *oy = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
}

TEST_F(CgRainTest, TheTurnRotatesTheFieldAbout400300) {
  VeskGameSDK4th::GameLibrary::CG_GRAIN d;
  d.direction = 37;
  d.drawX = 250;
  d.drawY = 410;
  const struct { float x, y; } points[] = {{0, 0}, {202, 3}, {404, 20}, {13, 7}};
  for (const auto& p : points) {
    float plain[2], still[2], half[2];
    // Without the turn: shrink by (0.5, 0.3) about (202, 3), lay along
    // minus the direction, place at the drop.
    const double a = -37 * 2 * M_PI / 512, sx = (p.x - 202) * 0.5, sy = (p.y - 3) * 0.3;
    plain[0] = static_cast<float>(sx * std::cos(a) - sy * std::sin(a) + 250 + 202);
    plain[1] = static_cast<float>(sx * std::sin(a) + sy * std::cos(a) + 410 + 3);
    TransformPoint(CTalkCgImageRainBase::DropMatrix(d, 0), p.x, p.y, &still[0], &still[1]);
    EXPECT_NEAR(still[0], plain[0], 0.01);
    EXPECT_NEAR(still[1], plain[1], 0.01);
    // Turn 128 is twice a quarter: half a turn about (400, 300).
    TransformPoint(CTalkCgImageRainBase::DropMatrix(d, 128), p.x, p.y, &half[0], &half[1]);
    EXPECT_NEAR(half[0], 800 - plain[0], 0.01);
    EXPECT_NEAR(half[1], 600 - plain[1], 0.01);
  }
}

// Each spray quad lies where its drop's matrix puts the streak's corners,
// frame after frame, drops spawned since (in new directions) too: the
// slant a direction takes is kept from one drop and frame to the next.
TEST_F(CgRainTest, SprayQuadsLieWhereTheDropMatrixPutsThem) {
  WriteRain();
  auto spray = Make<CTalkCgImageRainEx>(29);
  ASSERT_TRUE(spray->Create(100, 300, 640, 360, 0));
  for (int frame = 0; frame < 3; ++frame) {
    for (int i = 0; i < 40; ++i) spray->Update();
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    InScene([&] { spray->Draw(); });
    platform::D3DStopRecording();
    const auto& drops = spray->GetDrops();
    std::size_t k = 0;
    for (const auto& call : platform::D3DRecordedCalls()) {
      if (call.call != "DrawPrimitiveUP") continue;
      ASSERT_LT(k, drops.size());
      const D3DMATRIX m = CTalkCgImageRainBase::DropMatrix(drops[k], 0);
      const float corners[4][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {-0.5f, 19.5f}, {63.5f, 19.5f}};
      for (int i = 0; i < 4; ++i) {
        float at[2], want[2];
        std::memcpy(at, call.vertices.data() + i * 28, sizeof(at));
        TransformPoint(m, corners[i][0], corners[i][1], &want[0], &want[1]);
        EXPECT_EQ(at[0], want[0]) << "frame " << frame << ", drop " << k << ", corner " << i;
        EXPECT_EQ(at[1], want[1]) << "frame " << frame << ", drop " << k << ", corner " << i;
      }
      ++k;
    }
    EXPECT_EQ(k, drops.size());
  }
}

TEST_F(CgRainTest, TheSprayCentreFollowsTheScreenSize) {
  for (int screenClass : {0, 2}) {
    config_.m_Config[kConfigSizeClass] = screenClass;
    // A small speed keeps the drops near their spawn point.
    auto moving = Make<CTalkCgImageRainEx>(6);
    ASSERT_TRUE(moving->Create(2, 10, 800, 400, 0));
    moving->Update();
    ASSERT_FALSE(moving->GetDrops().empty());
    const double s = screenClass == 0 ? 1.0 : 0.625;
    for (const auto& d : moving->GetDrops()) {
      const int x = d.x / 16, y = d.y / 16;
      EXPECT_GE(x, static_cast<int>(800 * s) - 212 - 1);
      EXPECT_LE(x, static_cast<int>(800 * s) - 193 + 1);
      EXPECT_GE(y, static_cast<int>(400 * s) - 10 - 1);
      EXPECT_LE(y, static_cast<int>(400 * s) + 9 + 1);
    }
  }
}

TEST_F(CgRainTest, StreaksShowOnlyWithThePictureAndWithEffectsOn) {
  // Without the picture: created, running, nothing visible.
  auto bare = Make<CTalkCgImageRain>(4);
  ASSERT_TRUE(bare->Create(300, 0, 600));
  EXPECT_FALSE(bare->GetDrops().empty());
  EXPECT_FALSE(bare->GetStreak(0)->IsCreated());
  InScene([&] { bare->Draw(); });
  EXPECT_EQ(LitBox().right, 0);

  WriteRain();
  auto rain = Make<CTalkCgImageRain>(4);
  ASSERT_TRUE(rain->Create(300, 0, 600));
  EXPECT_EQ(rain->GetStreak(0)->GetSize().cy, 20);
  InScene([&] { rain->Draw(); });
  EXPECT_NE(LitBox().right, 0);
  SetEffects(false);
  InScene([&] { rain->Draw(); });
  EXPECT_EQ(LitBox().right, 0);
}

TEST_F(CgRainTest, RestoreRebuildsTheStreaksWhileActive) {
  WriteRain();
  auto rain = Make<CTalkCgImageRainEx>(4);
  ASSERT_TRUE(rain->Create(300, 600, 640, 360));
  rain->GetStreak(1)->Release();
  rain->Restore();
  ASSERT_TRUE(rain->GetStreak(1)->IsCreated());
  EXPECT_EQ(VeskGameSDK4th::Base::Graphics::GetTexturePixel(rain->GetStreak(1), 3, 3), 0xFFFFFFFFu);
}

TEST_F(CgRainTest, DropsBesideTheViewportLeaveTheSamePixels) {
  using VeskGameSDK4th::GameBase::SetTextureFilterCurrent;
  using VeskGameSDK4th::GameLibrary::CG_GRAIN;
  // The full-width picture: the streak is centred on its drop.
  WriteRain(404, 32);
  // The viewport [16, 136) x [12, 102) inside the 160 x 120 target.
  VeskGameSDK4th::Base::Graphics::CD3DViewport view;
  view.Set(16, 12, 120, 90, 0.0f, 1.0f);
  ASSERT_TRUE(Device()->SetViewport(&view));
  // Each sweep moves a streak's box across one edge of the viewport a pixel
  // at a time, a streak at a time, straight and laid at either slant, in a
  // still field and a turned one.
  const struct {
    const char* edge;
    int side;  // of the streak brought to the edge: 0 left, 1 right, 2 top, 3 bottom
    float at;  // the edge
  } sweeps[] = {{"left", 1, 16}, {"right", 0, 136}, {"top", 3, 12}, {"bottom", 2, 102}};
  auto pixels = [&] {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) out.push_back(BackPixel(x, y));
    return out;
  };
  // The corners of a drop's streak on the target, less its centre's place.
  auto corners = [](const CG_GRAIN& d, int turn, float out[4][2]) {
    const D3DMATRIX m = CTalkCgImageRainBase::DropMatrix(d, turn);
    float cx, cy;
    TransformPoint(m, 202.0f, 3.0f, &cx, &cy);
    const float local[4][2] = {{0, 0}, {404, 0}, {0, 20}, {404, 20}};
    for (int i = 0; i < 4; ++i) {
      TransformPoint(m, local[i][0], local[i][1], &out[i][0], &out[i][1]);
      out[i][0] -= cx;
      out[i][1] -= cy;
    }
  };
  for (int turn : {0, 6}) {
    auto rain = Make<PlacedRain>(4);
    ASSERT_TRUE(rain->Create(64, turn, 600, 0));
    const double back = -2.0 * turn * 2.0 * M_PI / 512.0;
    for (const auto& sweep : sweeps) {
      int lit = 0, dark = 0;
      for (int direction : {0, 5, 507}) {
        CG_GRAIN d;
        d.direction = direction;
        d.drawX = d.drawY = 0;
        float k[4][2];
        corners(d, turn, k);
        // The corner that leads across the edge: brought to it, in the
        // middle of the viewport along the edge.
        const bool across = sweep.side < 2;
        const int axis = across ? 0 : 1;
        const bool high = sweep.side == 1 || sweep.side == 3;
        int lead = 0;
        for (int i = 1; i < 4; ++i)
          if (high ? k[i][axis] > k[lead][axis] : k[i][axis] < k[lead][axis]) lead = i;
        for (int step = -4; step <= 4; ++step) {
          // Where the centre goes on the target, then the drop placing it
          // there (through the turn taken back, to the pixel).
          const double want = sweep.at + step - k[lead][axis], along = (across ? 57.0 : 76.0) - k[lead][1 - axis];
          const double px = (across ? want : along) - 400.0, py = (across ? along : want) - 300.0;
          d.image = static_cast<std::uint32_t>((step + 4) % 3);
          d.drawX = static_cast<int>(std::lround(px * std::cos(back) - py * std::sin(back) + 400.0 - 202.0));
          d.drawY = static_cast<int>(std::lround(px * std::sin(back) + py * std::cos(back) + 300.0 - 3.0));
          SCOPED_TRACE(testing::Message() << sweep.edge << " turn " << turn << " direction " << direction << " at "
                                          << d.drawX << "," << d.drawY);
          rain->Place(d);
          InScene([&] { rain->Draw(); });
          const std::vector<std::uint32_t> drawn = pixels();
          // The streak handed to the device as the layer always drew it.
          InScene([&] {
            SetTextureFilterCurrent(2, 2);
            rain->GetStreak(static_cast<int>(d.image))
                ->DrawTransform(CTalkCgImageRainBase::DropMatrix(d, turn), 0.0f, 0.0f, 0x80C8C8C8u);
            SetTextureFilterCurrent(1, 1);
          });
          EXPECT_EQ(drawn, pixels());
          ++(LitBox().right != 0 ? lit : dark);
        }
      }
      // Each sweep crosses its edge: some streaks show, some do not.
      EXPECT_GT(lit, 0) << sweep.edge << " turn " << turn;
      EXPECT_GT(dark, 0) << sweep.edge << " turn " << turn;
    }
  }
}

// A field of the size the rain flies over.
class CgRainFieldTest : public CgRainTest {
 protected:
  CgRainFieldTest() {
    width_ = 800;
    height_ = 600;
  }
};

// The rain hands the device, to the bit, the vertices of its drops' streaks
// drawn one by one through their drop matrices, in the drops' order: a full
// field of drops in all the rain's directions, in a still and turned field,
// less only the drops it finds beside the viewport.
TEST_F(CgRainFieldTest, TheRainDrawsItsDropsAsTheirDropMatricesDrawThem) {
  WriteRain(404, 32);
  auto quads = [](const std::vector<platform::D3DCallRecord>& calls) {
    std::vector<std::vector<BYTE>> out;
    for (const auto& call : calls)
      if (call.call == "DrawPrimitiveUP") out.push_back(call.vertices);
    return out;
  };
  for (int turn : {0, 6, 131}) {
    SCOPED_TRACE(turn);
    auto rain = Make<CTalkCgImageRain>(11 + turn);
    ASSERT_TRUE(rain->Create(64, turn, 600, 300));
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    InScene([&] { rain->Draw(); });
    const auto drawn = quads(platform::D3DRecordedCalls());
    platform::D3DClearRecording();
    InScene([&] {
      for (const auto& d : rain->GetDrops())
        rain->GetStreak(static_cast<int>(d.image % 3))
            ->DrawTransform(CTalkCgImageRainBase::DropMatrix(d, turn), 0.0f, 0.0f, 0x80C8C8C8u);
    });
    const auto each = quads(platform::D3DRecordedCalls());
    platform::D3DStopRecording();
    platform::D3DClearRecording();
    // Three tiles a streak, many streaks on the screen.
    EXPECT_GT(drawn.size(), 3u * 40u);
    EXPECT_LT(drawn.size(), each.size());
    std::size_t k = 0;
    for (const auto& q : drawn) {
      while (k < each.size() && each[k] != q) ++k;
      ASSERT_LT(k, each.size()) << "a quad not among the drops' own";
      ++k;
    }
  }
}

TEST_F(CgRainTest, HugeLimitsAreRefused) {
  for (int limit : {100001, INT_MAX}) {
    vesk_test::TraceCapture trace;
    EXPECT_FALSE(Make<CTalkCgImageRain>(1)->Create(64, 0, limit));
    EXPECT_FALSE(Make<CTalkCgImageRainEx>(1)->Create(64, limit, 0, 0));
    EXPECT_EQ(trace.Lines().size(), 2u);
    EXPECT_FALSE(Manager().LoadRain(9997, true, 64, 0, limit));
    EXPECT_FALSE(Manager().LoadRainEx(9996, true, 64, 0, limit, 0, 0));
  }
}

TEST_F(CgRainTest, TheManagerBuildsBothAndRestoresThemFresh) {
  platform::ManualClockScope clock(777);
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadRain(9997, true, 64, 0, 300));
  // The second number is kept but not used.
  ASSERT_TRUE(m.LoadRainEx(9996, true, 64, 12345, 300, 640, 360));
  EXPECT_EQ(m.GetLayer(9997)->GetKind(), 7);
  EXPECT_EQ(m.GetLayer(9996)->GetKind(), 8);
  TalkCgImageManagerData saved;
  m.GetSaveData(&saved);
  CTalkCgImageManager other(&config_, &pool_);
  other.RestoreSaveData(saved);
  auto* rain = dynamic_cast<CTalkCgImageRain*>(other.GetLayer(9997));
  auto* spray = dynamic_cast<CTalkCgImageRainEx*>(other.GetLayer(9996));
  ASSERT_NE(rain, nullptr);
  ASSERT_NE(spray, nullptr);
  GrainModel rainModel = Model(GrainModel::kRain, 777, 64, 300);
  GrainModel sprayModel = Model(GrainModel::kSpray, 777, 64, 300);
  sprayModel.centerX = 640;
  sprayModel.centerY = 360;
  for (int i = 0; i < 1000; ++i) {
    rainModel.Update();
    sprayModel.Update();
  }
  ExpectSameGrains(rain->GetDrops(), rainModel.grains);
  ExpectSameGrains(spray->GetDrops(), sprayModel.grains);
}

}  // namespace
}  // namespace cg_test
