// The set of fast-path switches turns every path on or off together and puts
// back what it found.
#include <gtest/gtest.h>

#include "platform/d3d8/d3d8_fast_path_hooks.h"

namespace {

using platform::D3DFastPaths;

TEST(FastPaths, TheSetTurnsEverySwitchAndPutsThemBack) {
  ASSERT_EQ(platform::D3DCurrentFastPaths(), D3DFastPaths::All(true));
  {
    platform::D3DFastPathsScope off(D3DFastPaths::All(false));
    EXPECT_EQ(platform::D3DCurrentFastPaths(), D3DFastPaths::All(false));
    EXPECT_FALSE(platform::D3DDeferredDrawing() || platform::D3DHiddenSpanSkipping() ||
                 platform::D3DCopyRectRows() || platform::D3DLentBackBuffer() || platform::D3DDiffuseRowPath() ||
                 platform::D3DStageRowPath() || platform::D3DProgramRowPath() || platform::D3DMaskRowPath() ||
                 platform::D3DBlurTargetRows() || platform::D3DBlurPassRows() || platform::D3DFrameReuse() ||
                 platform::D3DMovedPictureDamage() || platform::D3DUnderLayer());
    // One switch at a time: each field reaches its own switch.
    D3DFastPaths one = D3DFastPaths::All(false);
    one.moved_picture_damage = true;
    platform::SetD3DFastPaths(one);
    EXPECT_TRUE(platform::D3DMovedPictureDamage());
    EXPECT_FALSE(platform::D3DFrameReuse());
    EXPECT_EQ(platform::D3DCurrentFastPaths(), one);
  }
  EXPECT_EQ(platform::D3DCurrentFastPaths(), D3DFastPaths::All(true));
}

}  // namespace
