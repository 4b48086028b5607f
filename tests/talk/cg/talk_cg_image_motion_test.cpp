// Motion scripts of the layer base, run on a plain layer that only stores
// what it is told, and compared with a straight-line model of the tracks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "talk/cg/talk_cg_image_task_base.h"

namespace {

using VeskGameSDK4th::Base::CLinearCounter;
using VeskGameSDK4th::Base::CQuadraticCounter;
using VeskGameSDK4th::GameLibrary::CG_MOTION_TRACK;
using VeskGameSDK4th::GameLibrary::ITalkCgImageTaskBase;

class PlainLayer : public ITalkCgImageTaskBase {
 public:
  void SetPosition(int nx, int ny) override {
    x = nx;
    y = ny;
  }
  void SetPositionZ(int nz) override { z = nz; }
  void SetScale(float nsx, float nsy, int cx, int cy) override {
    sx = nsx;
    sy = nsy;
    scx = cx;
    scy = cy;
  }
  void SetRotate(int a, int cx, int cy) override {
    angle = a;
    rcx = cx;
    rcy = cy;
  }
  void SetAlpha(int a) override { alpha = a; }
  void SetBlur(int b) override { blur = b; }
  POINT GetPosition() override { return {x, y}; }
  int GetPositionZ() override { return z; }
  void GetScale(float* osx, float* osy, POINT* c) override {
    *osx = sx;
    *osy = sy;
    *c = {scx, scy};
  }
  void GetRotate(int* a, POINT* c) override {
    *a = angle;
    *c = {rcx, rcy};
  }
  int GetAlpha() override { return alpha; }
  int GetBlur() override { return blur; }
  SIZE GetSize() override { return {200, 101}; }
  void Update() override { _StepMotion(); }

  int x = 0, y = 0, z = 0, alpha = 255, blur = 0, angle = 0, rcx = 0, rcy = 0, scx = 0, scy = 0;
  float sx = 1.0f, sy = 1.0f;
};

// The value a straight track from a to b over n frames shows at frame f.
int Line(int a, int b, int n, int f) { return a + (b - a) * f / n; }

TEST(CgMotionScript, PositionTracksFollowTheStraightLineFrameByFrame) {
  struct Case {
    const char* name;
    std::string script;
    int startX;
    // x expected at each frame 0..frames-1 of the run
    std::vector<int> expected;
  };
  std::vector<int> chained, relative, late;
  for (int f = 0; f <= 60; ++f) chained.push_back(f <= 30 ? Line(0, 100, 30, f) : Line(100, 300, 30, f - 30));
  for (int f = 0; f <= 10; ++f) relative.push_back(Line(50, 100, 10, f));  // the later line wins each frame
  for (int f = 0; f <= 20; ++f) late.push_back(f < 10 ? 7 : Line(7, 100, 10, f - 10));
  const Case cases[] = {
      {"chained", "pos_x 100 0 30\npos_x 300 30 30\n", 0, chained},
      {"relative", "relative_pos_x 50 0 10\nrelative_pos_x 50 0 10\n", 0, relative},
      {"late start", "// begins at frame 10\npos_x 100 10 10\n", 7, late},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainLayer layer;
    layer.x = c.startX;
    layer.LoadMotion(c.script);
    layer.PlayMotion(false);
    for (std::size_t f = 0; f < c.expected.size(); ++f) {
      layer.Update();
      ASSERT_EQ(layer.x, c.expected[f]) << "frame " << f;
      ASSERT_TRUE(layer.IsPlayMotion()) << "frame " << f;
    }
    layer.Update();  // the first frame after the last track
    EXPECT_FALSE(layer.IsPlayMotion());
    EXPECT_EQ(layer.x, c.expected.back());
  }
}

TEST(CgMotionScript, ReadingGivesTracksAndTheEndPose) {
  PlainLayer layer;
  POINT pos{}, sc{}, rc{};
  int alpha = 0, blur = 0, angle = 0;
  float sx = 0, sy = 0;
  layer.LoadMotion("relative_pos_x 50 0 10\nrelative_pos_x 50 0 10\nscale 2.0 center center 0 20 quadratic\n"
                   "blur 128 0 5\nblur 0 5 5 bezier\nunknown 1 2 3\nrotate 128 3 4 0 8\nbright -20 0 0\n",
                   &pos, &alpha, &blur, &sx, &sy, &sc, &angle, &rc);
  const auto& t = layer.GetMotionTracks();
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0]->counter->GetStart(), 0);
  EXPECT_EQ(t[0]->counter->GetEnd(), 50);
  EXPECT_EQ(t[1]->counter->GetStart(), 50);
  EXPECT_EQ(t[1]->counter->GetEnd(), 100);
  EXPECT_EQ(t[2]->kind, CG_MOTION_TRACK::kScale);
  EXPECT_NE(dynamic_cast<CQuadraticCounter*>(t[2]->counter.get()), nullptr);
  EXPECT_EQ(t[2]->counter->GetStart(), 65535);
  EXPECT_EQ(t[2]->counter->GetEnd(), 131070);
  EXPECT_EQ(t[2]->centerX, 100);
  EXPECT_EQ(t[2]->centerY, 50);
  EXPECT_EQ(t[4]->counter->GetStart(), 128);  // the second blur starts where the first ends
  EXPECT_NE(dynamic_cast<CLinearCounter*>(t[4]->counter.get()), nullptr);  // "bezier" runs straight
  EXPECT_EQ(t[4]->startFrame, 5);
  EXPECT_EQ(pos.x, 100);
  EXPECT_EQ(sx, 2.0f);
  EXPECT_EQ(sy, 2.0f);
  EXPECT_EQ(sc.x, 100);
  EXPECT_EQ(sc.y, 50);
  EXPECT_EQ(blur, 0);
  EXPECT_EQ(angle, 128);
  EXPECT_EQ(rc.x, 3);
  EXPECT_EQ(rc.y, 4);
  EXPECT_EQ(alpha, -20);
  // Loading never starts the motion, and leaves the layer where it was.
  EXPECT_FALSE(layer.IsPlayMotion());
  EXPECT_EQ(layer.x, 0);

  // A quadratic scale arrives at the factor about the centre.
  layer.PlayMotion(false);
  for (int f = 0; f <= 20; ++f) layer.Update();
  EXPECT_FLOAT_EQ(layer.sx, 2.0f);
  EXPECT_EQ(layer.scx, 100);
}

TEST(CgMotionScript, OutOfRangeFieldsSaturateAndMissingFieldsReadAsZero) {
  PlainLayer layer;
  layer.LoadMotion("scale 1e30 0 0 0 10\nscale_y -1e30 7\npos_y\npos_x 99999999999 0 1\n");
  const auto& t = layer.GetMotionTracks();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0]->counter->GetEnd(), INT_MAX);
  EXPECT_EQ(t[1]->counter->GetEnd(), INT_MIN);
  EXPECT_EQ(t[1]->centerY, 7);
  EXPECT_EQ(t[2]->counter->GetEnd(), 0);
  EXPECT_EQ(t[2]->counter->GetSteps(), 1);  // 0 frames count as 1
  EXPECT_EQ(t[3]->counter->GetEnd(), INT_MAX);
}

TEST(CgMotionScript, LoopsRestartInTheFrameTheirLastTrackEnded) {
  PlainLayer layer;
  layer.LoadMotion("pos_x 100 0 2");
  layer.PlayMotion(true);
  const int expected[] = {0, 50, 100, 0, 50, 100, 0};
  for (int x : expected) {
    layer.Update();
    EXPECT_EQ(layer.x, x);
  }
  EXPECT_TRUE(layer.IsPlayMotion());

  // Without tracks a loop applies nothing and restarts once per frame.
  PlainLayer empty;
  empty.x = 5;
  POINT pos{};
  empty.LoadMotion("", &pos, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(pos.x, 5);
  empty.PlayMotion(true);
  for (int i = 0; i < 3; ++i) {
    empty.Update();
    EXPECT_TRUE(empty.IsPlayMotion());
    EXPECT_EQ(empty.GetMotionFrame(), 0);
  }
  // Not looping, it ends on its first step.
  empty.PlayMotion(false);
  empty.Update();
  EXPECT_FALSE(empty.IsPlayMotion());
}

TEST(CgMotionScript, FinishMotionLeavesTheEndPoseEvenForLongMotions) {
  PlainLayer layer;
  layer.LoadMotion("pos_x 100 0 30\nbright 10 5 2000000000\nrotate 64 1 2 2147483000 10\n");
  layer.PlayMotion(false);
  layer.Update();
  layer.FinishMotion();
  EXPECT_FALSE(layer.IsPlayMotion());
  EXPECT_EQ(layer.x, 100);
  EXPECT_EQ(layer.alpha, 10);
  EXPECT_EQ(layer.angle, 64);

  // A looping motion just stops where it is.
  PlainLayer loop;
  loop.LoadMotion("pos_x 100 0 10");
  loop.PlayMotion(true);
  loop.Update();
  loop.Update();
  loop.FinishMotion();
  EXPECT_FALSE(loop.IsPlayMotion());
  EXPECT_EQ(loop.x, 10);
}

TEST(CgMotionScript, ZKeysOnlyInTheThreeDimensionalReading) {
  PlainLayer layer;
  layer.z = 3;
  layer.LoadMotion("pos_z 40 0 1");
  EXPECT_TRUE(layer.GetMotionTracks().empty());
  int z = 0;
  layer.LoadMotion3D("pos_z 40 0 1\nrelative_pos_z 10 1 1", nullptr, &z, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
  EXPECT_EQ(z, 50);  // no configuration: the design width
  layer.PlayMotion(false);
  layer.FinishMotion();
  EXPECT_EQ(layer.z, 50);
}

}  // namespace
