// The animated families drawn onto a recording texture: the world matrix and
// colour of the play draw at chosen counter positions.
#include "gamebase/motion_texture_families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "base/matrix.h"
#include "base/sin_table.h"
#include "support/recording_texture.h"

namespace {

using namespace VeskGameSDK4th::GameBase;
using VeskGameSDK4th::Base::CSinTable;
using vesk_test::RecordingTexture;
using vesk_test::TextureCall;

struct Point {
  float x, y;
};

// Row-vector product for a point with z = 0: the offset sits in _41 and _42, and there is no
// division by w, so it suits affine matrices such as the ones checked below.
Point Apply(const D3DMATRIX& m, float x, float y) {
  return {x * m._11 + y * m._21 + m._41, x * m._12 + y * m._22 + m._42};
}

// A 40 x 20 picture at (100, 50), played over `frames` and updated `updates`
// times, drawn through `matrix` (identity when null).
class Fixture {
 public:
  // Takes ownership of m, so callers pass a fresh object. Play and the updates run in this
  // constructor, so anything that must be set before the motion starts has to be set on the object
  // beforehand, as the slide test does with SetSlide. The default height of 20 puts the centre at
  // (20, 10).
  explicit Fixture(CMotionTextureBase* m, int frames, int updates, int height = 20) : m_(m), picture_(40, height) {
    m_->SetTexture(&picture_);
    m_->SetPosition(100, 50);
    m_->SetMotionTime(frames);
    m_->Play();
    for (int i = 0; i < updates; ++i) m_->Update();
  }
  // Clearing the recording first makes the count of one apply to this draw alone. The count check
  // is not fatal, so a draw that recorded nothing hands back an empty TextureCall instead of
  // indexing an empty list.
  TextureCall Draw(const D3DMATRIX* matrix = nullptr) {
    picture_.ClearCalls();
    D3DMATRIX identity;
    VeskGameSDK4th::Base::MatrixIdentity(&identity);
    m_->DrawMatrix(matrix != nullptr ? *matrix : identity);
    EXPECT_EQ(picture_.Calls().size(), 1u);
    return picture_.Calls().empty() ? TextureCall{} : picture_.Calls()[0];
  }
  std::unique_ptr<CMotionTextureBase> m_;
  RecordingTexture picture_;
};

// The position along the curve is updates / frames: one update of two puts Zoom1 at half its size,
// and no updates shows the pose right after Play. The 0.7071 of Zoom9 to Zoom12 is the sine of 45
// degrees, the halfway value of a quarter sine wave.
TEST(ZoomMotionTexture, ScalesAboutItsPivotAlongItsCurve) {
  struct Case {
    const char* name;
    // A maker instead of an object, so that each case's motion is created when its turn comes and
    // can be handed to the Fixture that deletes it.
    std::function<CMotionTextureBase*()> make;
    int frames, updates;
    float sx, sy;
    Point fixed;  // a point of the picture that stays in place
  };
  const Case cases[] = {
      {"Zoom1 half", [] { return new CZoom1MotionTexture; }, 2, 1, 0.5f, 0.5f, {20, 10}},
      {"Zoom2 at play", [] { return new CZoom2MotionTexture; }, 4, 0, 2.0f, 2.0f, {20, 10}},
      {"Zoom3 256 of 384", [] { return new CZoom3MotionTexture; }, 384, 256, 0.3f, 0.3f, {20, 10}},
      {"Zoom4 starts at 256", [] { return new CZoom4MotionTexture; }, 384, 0, 0.3f, 0.3f, {20, 10}},
      {"Zoom5 quarter", [] { return new CZoom5MotionTexture; }, 4, 1, 1.6f, 0.4f, {20, 10}},
      {"Zoom7 at play", [] { return new CZoom7MotionTexture; }, 4, 0, 2.0f, 0.0f, {20, 10}},
      {"Zoom8 at play", [] { return new CZoom8MotionTexture; }, 4, 0, 0.0f, 2.0f, {20, 10}},
      {"Zoom9 top edge", [] { return new CZoom9MotionTexture; }, 2, 1, 1.0f, 0.7071f, {0, 0}},
      {"Zoom10 bottom edge", [] { return new CZoom10MotionTexture; }, 2, 1, 1.0f, 0.7071f, {0, 20}},
      {"Zoom11 left edge", [] { return new CZoom11MotionTexture; }, 2, 1, 0.7071f, 1.0f, {0, 0}},
      {"Zoom12 right edge", [] { return new CZoom12MotionTexture; }, 2, 1, 0.7071f, 1.0f, {40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.make(), c.frames, c.updates);
    const TextureCall call = f.Draw();
    ASSERT_TRUE(call.matrix.has_value());
    EXPECT_NEAR(call.matrix->_11, c.sx, 1e-3);
    EXPECT_NEAR(call.matrix->_22, c.sy, 1e-3);
    // Checks the pivot and not just the size. For Zoom1 at one half, (20, 10) must land on (120,
    // 60); scaling about the top-left corner would give (110, 55) with the same _11 and _22.
    const Point p = Apply(*call.matrix, c.fixed.x, c.fixed.y);
    EXPECT_NEAR(p.x, 100 + c.fixed.x, 1e-3);
    EXPECT_NEAR(p.y, 50 + c.fixed.y, 1e-3);
    EXPECT_EQ(call.color, 0xFFFFFFFFu);
    // The destination stays the unscaled picture at the origin. Size and position are carried by
    // the matrix alone, so neither is applied twice.
    EXPECT_EQ(*call.dst, (std::array<float, 4>{0, 0, 40, 20}));
  }
}

TEST(ZoomMotionTexture, TwinFadesAndCallersMatrixAppliesAboutTheTopLeft) {
  // Halfway the alpha is 255 * 128 / 256 = 127.5, cut to 127.
  Fixture fade(new CZoomFade1MotionTexture, 2, 1);
  EXPECT_EQ(fade.Draw().color >> 24, 127u);  // alpha counter 128, alpha 255

  // Zoom2 at 1.5 about the centre, then the caller's x2, then the position.
  Fixture f(new CZoom2MotionTexture, 2, 1);
  D3DMATRIX twice;
  VeskGameSDK4th::Base::MatrixScaling(&twice, 2, 2, 1);
  // Traced for the corner (0, 0): the zoom moves it to (-10, -5), the caller's doubling to (-20,
  // -10), and the position to (80, 40). Were the position applied before the doubling, x would
  // come out as (100 - 10) * 2 = 180.
  const Point p = Apply(*f.Draw(&twice).matrix, 0, 0);
  EXPECT_NEAR(p.x, 100 + 2 * (20 - 1.5f * 20), 1e-3);
  EXPECT_NEAR(p.y, 50 + 2 * (10 - 1.5f * 10), 1e-3);
}

// Three updates of three complete the motion, and from then on the drawn matrix is a plain
// translation to (100, 50) with scale 1, whatever the zoom curve did on the way.
TEST(ZoomMotionTexture, EndPoseIsThePlainPicture) {
  Fixture f(new CZoom3MotionTexture, 3, 3);
  EXPECT_FALSE(f.m_->IsPlay());
  const TextureCall call = f.Draw();
  EXPECT_FLOAT_EQ(call.matrix->_11, 1.0f);
  EXPECT_FLOAT_EQ(call.matrix->_41, 100.0f);
}

// Four updates of eight give scale 0.5 and the angle for 512, which is 724. The cosine is read 128
// entries after the sine, so a quarter turn is 128 entries and a full turn 512; 724 is one full
// turn and 212 entries more. Table values are divided by 65536 to bring 1.0 out of fixed point.
TEST(RotateMotionTexture, TurnsAndScalesAboutTheCentre) {
  EXPECT_EQ(RotateAngle(512), 724);
  Fixture f(new CRotate1MotionTexture, 8, 4);
  const TextureCall call = f.Draw();
  const float cs = CSinTable::Get(724 + 128) / 65536.0f, sn = CSinTable::Get(724) / 65536.0f;
  EXPECT_NEAR(call.matrix->_11, 0.5f * cs, 1e-5);
  EXPECT_NEAR(call.matrix->_12, 0.5f * sn, 1e-5);
  const Point centre = Apply(*call.matrix, 20, 10);
  EXPECT_NEAR(centre.x, 120, 1e-3);
  EXPECT_NEAR(centre.y, 60, 1e-3);

  Fixture whole(new CRotateFade2MotionTexture, 8, 3);
  const D3DMATRIX m = *whole.Draw().matrix;
  // The first row holds scale * cos and scale * sin, so its length is the scale whatever the angle
  // is. This lets the size be checked without working out the angle.
  EXPECT_NEAR(std::hypot(m._11, m._12), 1.0f, 1e-4);

  Fixture twice(new CRotate2MotionTexture, 8, 0);
  // _11 is the scale times the cosine, so it reads 2 when the picture is at double size and not
  // turned.
  EXPECT_NEAR(twice.Draw().matrix->_11, 2.0f, 1e-5);

  Fixture fading(new CRotateFade1MotionTexture, 8, 0);
  fading.m_->SetAlpha(200);
  EXPECT_EQ(fading.Draw().color >> 24, 0u);
}

TEST(SlideFadeMotionTexture, SlidesAlongItsCurvesAndReversesFromTheReverseStart) {
  auto* slide = new CSlideFadeMotionTexture;
  // Set before the Fixture is built, because the Fixture's constructor already calls Play. The
  // first offset of -100 puts the picture at x = 100 - 100 = 0 when play begins.
  slide->SetSlide(-100, 0, 1, 0, 50, 1);
  Fixture f(slide, 10, 0);
  EXPECT_FLOAT_EQ(f.Draw().matrix->_41, 0.0f);  // 100 left of the position
  std::vector<float> x;
  // Nine updates and not ten: the tenth completes the motion, so these are the positions that
  // still lie on the curve.
  for (int i = 0; i < 9; ++i) {
    f.m_->Update();
    x.push_back(f.Draw().matrix->_41);
  }
  // Compares the first step with the ninth, which tells an accelerating curve from a straight one,
  // where both would be 10.
  EXPECT_LT(x[0] - 0.0f, x[8] - x[7]);  // slow at first, fast at the end
  f.m_->Update();
  EXPECT_FALSE(f.m_->IsPlay());
  f.m_->PlayReverse();
  // Drawn before any update of the reverse, so it shows the reverse's starting pose: no horizontal
  // offset and full alpha.
  const TextureCall call = f.Draw();
  EXPECT_FLOAT_EQ(call.matrix->_41, 100.0f);
  EXPECT_EQ(call.color >> 24, 255u);
}

TEST(SlideFadeMotionTexture, WithoutASlideItOnlyFades) {
  Fixture f(new CSlideFadeMotionTexture, 4, 2);
  const TextureCall call = f.Draw();
  EXPECT_FLOAT_EQ(call.matrix->_41, 100.0f);
  EXPECT_EQ(call.color >> 24, 127u);
}

// The height of 101 is odd on purpose of the rounding: half of it is 50.5, and the expected offset
// is the whole number 50. MoveFade2 at three updates of four stands at 135 degrees of a half wave,
// so 50 * 0.7071 = 35.4 becomes 35, and its alpha is 255 * 192 / 256 = 191.25, cut to 191.
TEST(MoveMotionTexture, BobsByHalfTheHeight) {
  struct Case {
    const char* name;
    std::function<CMotionTextureBase*()> make;
    int frames, updates;
    float dy;
    unsigned alpha;
  };
  const Case cases[] = {
      {"Move1 top of the hop", [] { return new CMove1MotionTexture; }, 2, 1, -50, 255},
      {"Move2 bottom of the dip", [] { return new CMove2MotionTexture; }, 2, 1, 50, 255},
      {"Move3 lowest point", [] { return new CMove3MotionTexture; }, 4, 3, 50, 255},
      {"Move5 at play", [] { return new CMove5MotionTexture; }, 4, 0, 50, 255},
      {"Move6 at play", [] { return new CMove6MotionTexture; }, 4, 0, -50, 255},
      {"MoveFade2 first frame", [] { return new CMoveFade2MotionTexture; }, 4, 0, 0, 0},
      {"MoveFade2 last frame", [] { return new CMoveFade2MotionTexture; }, 4, 3, 35, 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.make(), c.frames, c.updates, 101);
    const TextureCall call = f.Draw();
    EXPECT_FLOAT_EQ(call.matrix->_42, 50 + c.dy);
    // The moves shift the picture without scaling it, even where the offset is largest.
    EXPECT_FLOAT_EQ(call.matrix->_22, 1.0f);
    EXPECT_EQ(call.color >> 24, c.alpha);
  }
}

}  // namespace
