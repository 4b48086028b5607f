// The sprite task on the software device: loading, alpha, placement with the
// owner's offset, and suspending and resuming its texture.
#include "gamebase/sprite_texture.h"

#include <gtest/gtest.h>

#include "gamebase_test_support.h"

namespace gamebase_test {
namespace {

using VeskGameSDK4th::GameBase::CSpriteTexture;
using VeskGameSDK4th::Base::Graphics::GetTexturePixel;

class SpriteTextureTest : public GameBaseDeviceTest {};

// A picture is loaded first so that the failed load has something to take away. Afterwards alpha,
// both rectangles and the texture must be empty again, not still describe the 4 by 3 picture.
TEST_F(SpriteTextureTest, AMissingFileLeavesTheSpriteEmpty) {
  WriteSolid("pic.bmp", 4, 3, 0xFFFFFFFFu);
  CSpriteTexture sprite;
  ASSERT_TRUE(sprite.Load("pic.bmp"));
  EXPECT_FALSE(sprite.Load("missing.bmp"));
  EXPECT_EQ(sprite.GetAlpha(), 0);
  EXPECT_EQ(sprite.GetDestRect().right, 0);
  EXPECT_EQ(sprite.GetSourceRect().bottom, 0);
  EXPECT_FALSE(sprite.GetTexture()->IsCreated());
  // Drawing is still allowed with no texture created and must leave the back buffer black.
  InScene([&] { sprite.Draw(); });
  EXPECT_EQ(BackPixel(0, 0), 0u);
}

TEST(SpriteTexture, AlphaIsClampedToAByte) {
  CSpriteTexture sprite;
  // Each pair is the value set and the value read back.
  const int cases[][2] = {{300, 255}, {-5, 0}, {0, 0}, {128, 128}, {255, 255}};
  for (const auto& c : cases) {
    sprite.SetAlpha(c[0]);
    EXPECT_EQ(sprite.GetAlpha(), c[1]) << c[0];
  }
}

TEST_F(SpriteTextureTest, DrawsAtThePositionPlusTheOffsetWithItsAlpha) {
  WriteSolid("pic.bmp", 4, 3, 0xFFFFFFFFu);
  CSpriteTexture sprite;
  ASSERT_TRUE(sprite.Load("pic.bmp"));
  EXPECT_EQ(sprite.GetAlpha(), 255);
  sprite.SetPosition(10, 5);
  sprite.SetOffset(3, 2);
  sprite.SetAlpha(0x80);
  // The alpha is the top byte over plain white, so it fades the picture without tinting it.
  EXPECT_EQ(sprite.GetColor(), 0x80FFFFFFu);
  InScene([&] { sprite.Draw(); });
  // White at half alpha over black, from (13, 7) to (16, 9).
  const std::uint32_t grey = BackPixel(13, 7);
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 0x80, 1);
  // Multiplying the lowest byte by 0x010101 repeats it in all three channels, so equality means a
  // neutral grey.
  EXPECT_EQ(grey, (grey & 0xFF) * 0x010101u);
  // The last covered pixel is 13 + 4 - 1 = 16 across and 7 + 3 - 1 = 9 down. The four probes after
  // it lie one pixel outside each edge.
  EXPECT_EQ(BackPixel(16, 9), grey);
  EXPECT_EQ(BackPixel(12, 7), 0u);
  EXPECT_EQ(BackPixel(17, 7), 0u);
  EXPECT_EQ(BackPixel(13, 6), 0u);
  EXPECT_EQ(BackPixel(13, 10), 0u);
}

TEST_F(SpriteTextureTest, SuspendDropsThePictureAndResumeBringsItBack) {
  // Two different pixels, one with partial alpha, show that both the order and the alpha channel
  // come back.
  WritePicture("pic.bmp", 2, 1, {0xFF123456u, 0x80ABCDEFu});
  CSpriteTexture sprite;
  ASSERT_TRUE(sprite.Load("pic.bmp"));
  sprite.Suspend();
  EXPECT_FALSE(sprite.GetTexture()->IsCreated());
  sprite.Resume();
  ASSERT_TRUE(sprite.GetTexture()->IsCreated());
  EXPECT_EQ(GetTexturePixel(sprite.GetTexture(), 0, 0), 0xFF123456u);
  EXPECT_EQ(GetTexturePixel(sprite.GetTexture(), 1, 0), 0x80ABCDEFu);
  // The position and alpha are the sprite's own and survive.
  EXPECT_EQ(sprite.GetAlpha(), 255);
  EXPECT_EQ(sprite.GetDestRect().right, 2);
}

}  // namespace
}  // namespace gamebase_test
