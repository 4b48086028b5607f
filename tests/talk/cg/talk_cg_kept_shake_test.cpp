// A shaking scene drawn by moving its kept picture gives the bytes of its
// layers drawn one by one at the shake's offset, frame for frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

constexpr int kBackdrop = -999999;
constexpr int kBg = 100;
constexpr int kChara = 200;

// A gradient with a framed block (rows and columns all differ), alpha given
// by the function.
std::vector<std::uint32_t> Picture(int width, int height, std::uint32_t base, int (*alpha)(int x, int y)) {
  std::vector<std::uint32_t> p(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = (base + static_cast<std::uint32_t>(x * 3 + (y * 5 << 8) + ((x ^ y) << 16))) & 0xFFFFFFu;
      if (x > width / 4 && x < width * 3 / 4 && y > height / 4 && y < height / 3) c ^= 0xF0F0F0u;
      p[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint32_t>(alpha(x, y)) << 24 | c;
    }
  return p;
}

class KeptShakeTest : public CgDeviceTest {
 protected:
  void SetUp() override {
    CgDeviceTest::SetUp();
    Write("bg.bmp", Picture(220, 170, 0x203040u, [](int, int) { return 255; }));
    Write("chara.bmp", Picture(48, 64, 0x806040u, [](int x, int y) { return (x * 5 + y * 3) % 256; }));
  }
  void Write(const std::string& name, const std::vector<std::uint32_t>& argb) {
    const int width = name == "bg.bmp" ? 220 : 48;
    const int height = static_cast<int>(argb.size()) / width;
    folder_.WriteBytes(name, vesk_test::MakeBmp(width, height, 24, argb));
    folder_.WriteBytes(vesk_test::AlpName(name), vesk_test::MakeAlp(argb));
  }
  // The demo's talk scene: the black backdrop, a background larger than the
  // screen and a standing picture with soft edges.
  void Build(CTalkCgImageManager& m) {
    ASSERT_TRUE(m.LoadColor(kBackdrop, true, 0xFF000000u, config_.m_ScreenWidth, config_.m_ScreenHeight));
    m.FinishFadeIn(kBackdrop);
    ASSERT_TRUE(m.LoadImage(kBg, true, "bg.bmp"));
    m.SetPosition(kBg, -24, -16);
    m.FinishFadeIn(kBg);
    ASSERT_TRUE(m.LoadImage(kChara, true, "chara.bmp"));
    m.SetPosition(kChara, 56, 40);
    m.FinishFadeIn(kChara);
  }
  std::vector<std::uint32_t> Frame(CTalkCgImageManager& m) {
    std::vector<std::uint32_t> out;
    InScene([&] { m.Draw(); });
    IDirect3DSurface8* bb = Device()->GetBackBuffer();
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(bb, &lr, nullptr);
    for (int y = 0; y < height_; ++y) {
      const auto* row = static_cast<const std::uint32_t*>(static_cast<const void*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch));
      out.insert(out.end(), row, row + width_);
    }
    bb->Release();
    return out;
  }
};

struct ShakeCase {
  const char* name;
  int screenWidth, screenHeight;  // the configuration's (the scale of the layers)
  int kind, amplitude;
  // By frame: 'k' the kept picture moved, 'd' the layers drawn.
  std::string frames;
  // Changes to the scene before the frame of the index.
  std::function<void(CTalkCgImageManager&, int frame)> change;
  int composes;
};

TEST_F(KeptShakeTest, MovingTheKeptPictureGivesTheLayersBytes) {
  auto none = [](CTalkCgImageManager&, int) {};
  auto changing = [](CTalkCgImageManager& m, int frame) {
    if (frame == 2) m.SetAlpha(kChara, 150);
    if (frame == 3) m.SetPosition(kChara, 70, 30);
    if (frame == 5) m.SetDrawMode(kChara, 1);
    if (frame == 6) m.SetBlur(kBg, 60);
  };
  const std::vector<ShakeCase> cases = {
      {"whole pixels, layers changing", 1280, 720, 1, 8, "kkkkkkkk", changing, 5},
      {"a sine in x", 1280, 720, 2, 9, "kkkkkkkkkkkkkkkkk", none, 1},
      {"random in both", 1280, 720, 7, 5, "kkkkkkkk", none, 1},
      {"scaled, whole pixels", 800, 600, 1, 8, "kkkkkkkk", changing, 5},
      // 0.625 x 2 is no whole pixel: +2 and -2 make a picture each.
      {"scaled, part pixels", 800, 600, 0, 2, "kkkkkk", none, 2},
      // Offsets of more phases than kept pictures: the others are drawn.
      {"scaled, a sine", 800, 600, 3, 9, "kkdkdkdkkddddddd", none, 2},
  };
  for (const ShakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    config_.m_ScreenWidth = c.screenWidth;
    config_.m_ScreenHeight = c.screenHeight;
    CTalkCgImageManager kept(&config_, &pool_), drawn(&config_, &pool_);
    drawn.SetKeptShakeForTest(false);
    for (CTalkCgImageManager* m : {&kept, &drawn}) {
      Build(*m);
      m->GetRandom().SetSeed(77);
      m->BeginShake(c.kind, c.amplitude);
    }
    for (int frame = 0; frame < static_cast<int>(c.frames.size()); ++frame) {
      SCOPED_TRACE(frame);
      for (CTalkCgImageManager* m : {&kept, &drawn}) {
        c.change(*m, frame);
        m->Update();
      }
      const std::vector<std::uint32_t> moved = Frame(kept);
      EXPECT_EQ(kept.DrewKeptShakeForTest(), c.frames[static_cast<std::size_t>(frame)] == 'k');
      const std::vector<std::uint32_t> layers = Frame(drawn);
      EXPECT_FALSE(drawn.DrewKeptShakeForTest());
      ASSERT_EQ(moved, layers);
    }
    EXPECT_EQ(kept.KeptShakeComposesForTest(), c.composes);
    // The shake over, the layers are drawn again.
    kept.EndShake(false);
    kept.Update();
    Frame(kept);
    EXPECT_FALSE(kept.DrewKeptShakeForTest());
  }
}

TEST_F(KeptShakeTest, LayersThatDoMoreThanMoveAreDrawn) {
  struct Case {
    const char* name;
    std::function<void(CTalkCgImageManager&)> make;
  };
  const std::vector<Case> cases = {
      {"a fill over the picture", [](CTalkCgImageManager& m) { ASSERT_TRUE(m.LoadColor(300, true, 0x80FF0000u, 1280, 720)); }},
      {"a fill short of the screen",
       [](CTalkCgImageManager& m) {
         m.DeleteLayer(kBackdrop, true);
         ASSERT_TRUE(m.LoadColor(kBackdrop, true, 0xFF000000u, 100, 720));
       }},
      {"a waving picture", [](CTalkCgImageManager& m) { m.SetWave(kChara, true); }},
      {"a picture fading in",
       [](CTalkCgImageManager& m) {
         m.SetFadeInMotion(kChara, 1, 30);
         m.PlayFadeIn(kChara);
       }},
      {"a subtracted picture", [](CTalkCgImageManager& m) { m.SetDrawMode(kChara, 2); }},
      {"a motion", [](CTalkCgImageManager& m) {
         m.LoadMotion(kChara, "pos_x 0 40 30");
         m.PlayMotion(kChara, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTalkCgImageManager m(&config_, &pool_);
    Build(m);
    c.make(m);
    m.BeginShake(1, 8);
    m.Update();
    Frame(m);
    EXPECT_FALSE(m.DrewKeptShakeForTest());
  }
  // Nor is anything kept at rest.
  CTalkCgImageManager m(&config_, &pool_);
  Build(m);
  m.Update();
  Frame(m);
  EXPECT_FALSE(m.DrewKeptShakeForTest());
}

}  // namespace
}  // namespace cg_test
