// Motion textures: the state machine through a probe that logs its hooks,
// the factory's kinds, the divided-texture copy on the software device, and
// per family the recorded draws (matrix, colour) at chosen counter positions.
#include "gamebase/motion_texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/matrix.h"
#include "gamebase/motion_texture_families.h"
#include "gamebase_test_support.h"
#include "graphics/texture_multi.h"
#include "support/recording_texture.h"

namespace gamebase_test {
namespace {

using namespace VeskGameSDK4th::GameBase;
using VeskGameSDK4th::Base::Graphics::CTextureMulti;
using vesk_test::RecordingTexture;
using vesk_test::TextureCall;

// A fade that logs every hook it is given.
class Probe : public CFadeMotionTexture {
 public:
  std::vector<std::string> log;
  // Each hook logs before it forwards, so a hook that the base class might call in turn would
  // appear after its caller. The two stop hooks log without forwarding to the base class.
  void _OnPlay() override { log.push_back("OnPlay"), CFadeMotionTexture::_OnPlay(); }
  void _OnStopPlay() override { log.push_back("OnStopPlay"); }
  void _OnPlayReverse() override { log.push_back("OnPlayReverse"), CFadeMotionTexture::_OnPlayReverse(); }
  void _OnStopPlayReverse() override { log.push_back("OnStopPlayReverse"); }
  void _OnSetEnd() override { log.push_back("OnSetEnd"), CFadeMotionTexture::_OnSetEnd(); }
  void _OnReset() override { log.push_back("OnReset"), CFadeMotionTexture::_OnReset(); }
  // Exposes the fade's counter, which runs from 0 at the start to 256 at the end, so tests can see
  // how far a motion has come without drawing.
  int Alpha() const { return m_AlphaCounter.GetValue(); }
};

// Play acts from the start side and PlayReverse from the other side; a call that does not fit the
// current state is ignored and triggers no hook. With a time of 4 the fourth update finishes the
// play, and OnStopPlay comes before OnSetEnd.
TEST(MotionTexture, PlayAndReverseOnlyMoveFromTheOtherSide) {
  RecordingTexture picture(10, 10);
  Probe p;
  p.SetTexture(&picture);
  EXPECT_TRUE(p.log.empty());  // a fresh object at rest is not reset again
  p.PlayReverse();             // at the start: nothing
  EXPECT_TRUE(p.log.empty());
  EXPECT_FALSE(p.IsMoved());

  p.SetMotionTime(4);
  p.Play();
  // A second Play during a running play must neither restart it nor log another OnPlay.
  p.Play();
  EXPECT_EQ(p.log, (std::vector<std::string>{"OnPlay"}));
  for (int i = 0; i < 3; ++i) {
    p.Update();
    EXPECT_TRUE(p.IsPlay());
  }
  p.Update();  // the fourth completes
  EXPECT_FALSE(p.IsPlay());
  EXPECT_EQ(p.GetState(), CMotionTextureBase::kEnd);
  EXPECT_EQ(p.log, (std::vector<std::string>{"OnPlay", "OnStopPlay", "OnSetEnd"}));
  p.Play();  // at the end: nothing
  EXPECT_EQ(p.log.size(), 3u);
  EXPECT_EQ(p.Alpha(), 256);
}

// A time of zero must not stall the motion: one update is enough in either direction. IsMoved
// tells the two resting states apart, true at the end and false once the reverse has brought the
// motion back to the start.
TEST(MotionTexture, MotionTimeZeroCompletesInOneUpdate) {
  Probe p;
  p.SetMotionTime(0);
  p.Play();
  p.Update();
  EXPECT_FALSE(p.IsPlay());
  EXPECT_TRUE(p.IsMoved());
  p.PlayReverse();
  p.Update();
  EXPECT_FALSE(p.IsPlayReverse());
  EXPECT_FALSE(p.IsMoved());
}

// With 8 frames the counter gains 32 per update, so three updates reach 96. The reverse starts
// from 96 and loses 32 per update: 64, 32, 0. It therefore takes three updates and not eight.
TEST(MotionTexture, AReverseHalfWayRunsBackInAsManyUpdates) {
  Probe p;
  p.SetMotionTime(8);
  p.Play();
  for (int i = 0; i < 3; ++i) p.Update();
  EXPECT_EQ(p.Alpha(), 96);
  p.PlayReverse();
  EXPECT_EQ(p.Alpha(), 96);  // turns round where it stood
  p.Update();
  p.Update();
  EXPECT_TRUE(p.IsPlayReverse());
  p.Update();
  EXPECT_FALSE(p.IsPlayReverse());
  EXPECT_EQ(p.GetState(), CMotionTextureBase::kStart);
  // OnStopPlay is missing from the log because the play was turned round and never completed.
  // Reaching the start again gives OnStopPlayReverse and then OnReset.
  EXPECT_EQ(p.log, (std::vector<std::string>{"OnPlay", "OnPlayReverse", "OnStopPlayReverse", "OnReset"}));
}

// Alpha is held to 0..255: 300 is stored as 255 and -5 as 0. The user value reads -1 until its
// owner sets one.
TEST(MotionTexture, StoresClampedAlphaAndOwnersValues) {
  CNullMotionTexture m;
  EXPECT_EQ(m.GetAlpha(), 255);
  EXPECT_EQ(m.GetUserValue(), -1);
  m.SetAlpha(300);
  EXPECT_EQ(m.GetAlpha(), 255);
  m.SetAlpha(-5);
  EXPECT_EQ(m.GetAlpha(), 0);
  m.SetUserPoint(3, 4);
  m.SetUserValue(7);
  EXPECT_EQ(m.GetUserPoint().x, 3);
  EXPECT_EQ(m.GetUserValue(), 7);
}

// At the start a draw makes no call on the texture at all, while SetEnd jumps to the finished pose
// without Play or Update. The source is 25 - 5 = 20 wide, so the destination is 20 x 30 at the
// origin and the position goes into the matrix. Alpha 200 is the 0xC8 in the colour.
TEST(MotionTexture, EndPoseDrawsThePlainPictureAndTheStartNothing) {
  RecordingTexture picture(40, 30);
  CFadeMotionTexture m;
  m.SetTexture(&picture);
  m.SetSourceRect(5, 0, 25, 30);
  m.SetPosition(100, 50);
  m.SetAlpha(200);
  m.Draw();
  EXPECT_TRUE(picture.Calls().empty());
  m.SetEnd();
  m.Draw();
  ASSERT_EQ(picture.Calls().size(), 1u);
  const TextureCall& c = picture.Calls()[0];
  EXPECT_EQ(c.form, "DrawTransformCenter");
  EXPECT_EQ(c.color, 0xC8FFFFFFu);
  EXPECT_EQ(*c.dst, (std::array<float, 4>{0, 0, 20, 30}));
  EXPECT_EQ(*c.src, (std::array<float, 4>{5, 0, 25, 30}));
  EXPECT_FLOAT_EQ(c.matrix->_41, 100.0f);
  EXPECT_FLOAT_EQ(c.matrix->_42, 50.0f);
}

TEST(MotionTextureFactory, KindsMakeTheirClassesAndOthersTheNullKind) {
  CMotionTextureFactory factory;
  struct Case {
    int kind;
    // A reference is enough here, since type_info objects live until the program ends.
    const std::type_info& type;
  };
  // Kinds without a class of their own, here -1, 0 and 44, give the null kind and not a null
  // pointer. The sampled numbers fit pairs of a plain and a fading class: Zoom1 is 2, so
  // ZoomFade12 is 2 + 2 * 11 + 1 = 25, and likewise MoveFade6 is 26 + 2 * 5 + 1 = 37.
  const Case cases[] = {
      {0, typeid(CNullMotionTexture)},         {44, typeid(CNullMotionTexture)},
      {-1, typeid(CNullMotionTexture)},        {1, typeid(CFadeMotionTexture)},
      {2, typeid(CZoom1MotionTexture)},        {3, typeid(CZoomFade1MotionTexture)},
      {25, typeid(CZoomFade12MotionTexture)},  {26, typeid(CMove1MotionTexture)},
      {37, typeid(CMoveFade6MotionTexture)},   {38, typeid(CRotate1MotionTexture)},
      {41, typeid(CRotateFade2MotionTexture)},
  };
  for (const Case& c : cases) {
    CMotionTextureBase* m = factory.Create(c.kind);
    ASSERT_NE(m, nullptr);
    // Dereferencing makes typeid report the class of the created object; on the pointer itself it
    // would name the base pointer type in each case.
    EXPECT_EQ(typeid(*m), c.type) << c.kind;
    factory.Destroy(m);
  }
  // Destroy accepts null, so a caller need not check first.
  factory.Destroy(nullptr);
}

// No update runs between Play and Draw, so the null kind has to be visible from the moment it is
// played. The recording is not cleared in between: a count still at 1 after the reverse means the
// second draw added nothing.
TEST(MotionTextureFactory, NullKindShowsAsSoonAsPlayedAndHidesInReverse) {
  RecordingTexture picture(8, 8);
  CMotionTextureFactory factory;
  std::unique_ptr<CMotionTextureBase> m(factory.Create(-1));
  m->SetTexture(&picture);
  m->Play();
  m->Draw();
  EXPECT_EQ(picture.Calls().size(), 1u);
  m->PlayReverse();
  m->Draw();
  EXPECT_EQ(picture.Calls().size(), 1u);
}

// ---- The divided-texture copy on the device --------------------------------------

class MotionTexturePixels : public GameBaseDeviceTest {
 protected:
  // Two 4 x 4 cells side by side: red, green.
  void SetUp() override {
    // The base class must run first, because it makes the device that CreateFromFile needs.
    GameBaseDeviceTest::SetUp();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? 0xFFFF0000u : 0xFF00FF00u);
    WritePicture("cells.bmp", 8, 4, pixels);
    ASSERT_TRUE(texture_.CreateFromFile("cells.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  }
  // The target is cleared to black before each draw, so a pixel that reads 0 was not touched by
  // this draw or was drawn black. A failed assertion in here leaves this helper but does not end
  // the calling test.
  void DrawAt(CMotionTextureBase& m) {
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
    InScene([&] { m.Draw(); });
  }
  CTextureMulti texture_;
};

TEST_F(MotionTexturePixels, TheNearestCellIsCopiedAndComesBackAfterALostDevice) {
  CNullMotionTexture m;
  // The indices are clamped to the grid: column 5 of 2 becomes 1 and row -3 becomes 0, which is
  // the green cell.
  m.SetDivideTexture(&texture_, 2, 1, 5, -3);  // outside: column 1, row 0
  // The source rectangle belongs to the copied cell and not to the sheet. Measured in the sheet,
  // the right edge of the green cell would be 8.
  EXPECT_EQ(m.GetSourceRect().right, 4);
  EXPECT_EQ(m.GetSourceRect().bottom, 4);
  m.SetPosition(10, 10);
  m.SetEnd();
  DrawAt(m);
  EXPECT_EQ(BackPixel(11, 11), 0x00FF00u);
  EXPECT_EQ(BackPixel(14, 11), 0u);  // one cell wide

  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->IsDeviceLost());
  ASSERT_TRUE(frame_->RestoreDevice());
  // Comes after RestoreDevice, since the cell can be copied again once the device works. The sheet
  // itself is in the managed pool, which Direct3D preserves across a reset, so it is not loaded
  // again here.
  m.Restore();
  DrawAt(m);
  EXPECT_EQ(BackPixel(11, 11), 0x00FF00u);
}

TEST_F(MotionTexturePixels, AGridOfNoCellsCountsAsOne) {
  CNullMotionTexture m;
  // Counts below 1 are raised to 1, which also keeps the 8 x 4 size from being divided by zero.
  // The one cell is then the whole sheet, hence red at x = 1 and green at x = 6.
  m.SetDivideTexture(&texture_, 0, -2, 0, 0);
  EXPECT_EQ(m.GetSourceRect().right, 8);
  EXPECT_EQ(m.GetSourceRect().bottom, 4);
  m.SetEnd();
  DrawAt(m);
  EXPECT_EQ(BackPixel(1, 1), 0xFF0000u);
  EXPECT_EQ(BackPixel(6, 1), 0x00FF00u);
}

TEST_F(MotionTexturePixels, FamiliesLeaveTheirFilterOnStageZero) {
  RecordingTexture picture(8, 8);
  struct Case {
    std::unique_ptr<CMotionTextureBase> m;
    // The filter is not put back after a draw, so whatever is drawn next on stage 0 inherits it
    // unless it sets its own.
    DWORD filter;  // min and mag after the draw
  };
  Case cases[5];
  cases[0] = {std::make_unique<CZoom1MotionTexture>(), D3DTEXF_POINT};
  cases[1] = {std::make_unique<CRotate1MotionTexture>(), D3DTEXF_POINT};
  cases[2] = {std::make_unique<CFadeMotionTexture>(), D3DTEXF_LINEAR};
  cases[3] = {std::make_unique<CSlideFadeMotionTexture>(), D3DTEXF_LINEAR};
  cases[4] = {std::make_unique<CMove1MotionTexture>(), D3DTEXF_ANISOTROPIC};  // left alone
  for (Case& c : cases) {
    c.m->SetTexture(&picture);
    c.m->SetMotionTime(4);
    c.m->Play();
    // Set again for each case, since the previous draw may have changed it. Anisotropic differs
    // from both point and linear, so a family that leaves the stage alone can be recognised.
    ASSERT_TRUE(Device()->SetTextureFilter(0, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC));
    c.m->Draw();
    DWORD min = 0, mag = 0;
    Device()->GetD3DDevice8()->GetTextureStageState(0, D3DTSS_MINFILTER, &min);
    Device()->GetD3DDevice8()->GetTextureStageState(0, D3DTSS_MAGFILTER, &mag);
    const auto& texture = *c.m;
    EXPECT_EQ(min, c.filter) << typeid(texture).name();
    EXPECT_EQ(mag, c.filter) << typeid(texture).name();
  }
}

}  // namespace
}  // namespace gamebase_test
