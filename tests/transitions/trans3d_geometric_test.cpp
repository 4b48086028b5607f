// Every geometric transition through the frame driver: halfway it shows
// neither picture alone, at the end exactly the new one; null arguments
// are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/recording_texture.h"
#include "support/transition_driver.h"

namespace transition_test {
namespace {

// Sends each listed number through factory, runner and frame driver and compares whole frames with
// the two pictures. The pixel tests share Check and differ in the device profile and the numbers
// they pass. The null test skips the runner, asks each object for its kind and calls the matching
// draw operation on a recording picture, which must stay untouched.
const int kGeometricNumbers[] = {
    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 53,  // zoom and rotate-zoom
    30, 31, 32, 33, 34, 35, 36, 37,                      // triangle break
    6, 7, 8, 9, 10, 11,                                  // mosaic
    12, 13, 14, 15, 16, 17,                              // wave
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,      // blinds
};

class GeometricTest : public TransitionTest {
 protected:
  // The size has to be in place before MakeDevice, which builds the back buffer from it.
  GeometricTest() {
    width_ = 640;
    height_ = 480;
  }
  // Needs a device from MakeDevice. The factory is declared before the runner, so it's still there
  // when the runner is destroyed.
  void Check(const std::vector<int>& numbers) {
    CTrans3DFactory factory;
  CTransiter3D runner;
  runner.SetFactory(&factory);
    TransitionDriver driver(Device(), &runner);
    const Frame oldPicture = driver.OldPicture();
    const Frame newPicture = driver.NewPicture();
    for (int number : numbers) {
      SCOPED_TRACE(number);
      ASSERT_TRUE(runner.Create(number));
      // Levels run to 1024, so 512 is halfway. The checks there ask only for some difference from
      // each picture, while the frame at 1024 must match the new one pixel for pixel.
      const Frame half = driver.RunFrame(512);
      EXPECT_GT(CountDiffering(half, oldPicture), 0);
      EXPECT_GT(CountDiffering(half, newPicture), 0);
      EXPECT_EQ(driver.RunFrame(1024), newPicture);
    }
    runner.ReleaseTrans();
  }
};

TEST_F(GeometricTest, HalfwayShowsNeitherPictureAndTheEndShowsTheNewOne) {
  MakeDevice();
  Check(std::vector<int>(std::begin(kGeometricNumbers), std::end(kGeometricNumbers)));
}

// 512-pixel textures: the captures tile.
TEST_F(GeometricTest, TiledCapturesToo) {
  // A width of 640 doesn't fit into 512 pixels, so each capture needs more than one texture
  // across; 480 fits in height.
  MakeDevice(Profile(512));
  // At least one number from each family: 22 and 53 zoom, 45 blinds, 14 wave, 10 mosaic, 30
  // triangles.
  Check({22, 53, 45, 14, 10, 30});
}

TEST_F(GeometricTest, NullDeviceOrPictureIsRefused) {
  MakeDevice();
  CTrans3DFactory factory;
  vesk_test::RecordingTexture picture(640, 480);
  for (int number : kGeometricNumbers) {
    SCOPED_TRACE(number);
    ITrans3DBase* trans = factory.Create(number);
    ASSERT_NE(trans, nullptr);
    switch (trans->GetKind()) {
      case kTrans3DKindOld:
        EXPECT_FALSE(trans->DrawOld(nullptr, &picture, 512));
        EXPECT_FALSE(trans->DrawOld(Device(), nullptr, 512));
        break;
      case kTrans3DKindNew:
        EXPECT_FALSE(trans->DrawNew(nullptr, &picture, 512));
        EXPECT_FALSE(trans->DrawNew(Device(), nullptr, 512));
        break;
      // The remaining kind takes both pictures, so each of the three pointers is null in turn
      // while the other two are valid.
      default:
        EXPECT_FALSE(trans->DrawBoth(nullptr, &picture, &picture, 512));
        EXPECT_FALSE(trans->DrawBoth(Device(), nullptr, &picture, 512));
        EXPECT_FALSE(trans->DrawBoth(Device(), &picture, nullptr, 512));
    }
    // The refusal must come before the picture is used at all, so a half-finished draw would show
    // up here.
    EXPECT_TRUE(picture.Calls().empty());
    factory.Destroy(trans);
  }
}

}  // namespace
}  // namespace transition_test
