// Text textures and their pool: rendering, sharing, caching after release,
// the memory trim and the rendering again after a device reset.
#include <gtest/gtest.h>

#include <string>

#include "support/d3d_test_support.h"
#include "graphics/texture_text.h"
#include "graphics/texture_text_pool.h"

namespace d3d_test {
namespace {

class TextureTextTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
  }
  CTextureText* Get(CTextureTextPool& pool, const std::string& text, const CFont& font) {
    return pool.GetTexture(text, font, 1, 0, 0xFFFFFFFF, 0xFF000000, 255, 2, 2);
  }
  // Every texel of the picture, to compare two renderings.
  static std::string Texels(ITexture& t) {
    std::string bytes;
    const SIZE size = t.GetSize();
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) bytes += std::to_string(GetTexturePixel(&t, x, y)) + ",";
    return bytes;
  }
};

TEST_F(TextureTextTest, RendersTheTextWithItsSettingsAndAgainAfterAReset) {
  CTextureText text;
  EXPECT_EQ(text.GetColor(), 0xFFFFFFFFu);
  text.GetFont().m_Height = 16;
  text.SetEdgeColor(0xFF0000FF);
  ASSERT_TRUE(text.CreateText("Text 1", 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  EXPECT_EQ(text.GetText(), "Text 1");
  EXPECT_GT(text.GetSize().cx, 0);
  EXPECT_GT(text.GetMargin().cx, 0);  // the outline widens the picture
  EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountEntries(text.GetRestoreResource()), 1);
  const std::string before = Texels(text);
  const SIZE margin = text.GetMargin();

  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());
  ASSERT_TRUE(text.IsCreated());
  EXPECT_EQ(text.GetFormat(), D3DFMT_A8R8G8B8);
  EXPECT_EQ(text.GetMargin().cx, margin.cx);
  EXPECT_EQ(Texels(text), before);

  text.SaveAndRelease();
  EXPECT_FALSE(text.IsCreated());
  EXPECT_EQ(text.GetText(), "Text 1");
  text.RecreateSaved();
  EXPECT_EQ(Texels(text), before);

  EXPECT_FALSE(text.CreateText("", 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  EXPECT_FALSE(text.IsCreated());
  EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountEntries(text.GetRestoreResource()), 0);
}

TEST_F(TextureTextTest, PoolSharesCachesAndDeletesOnTheLastRelease) {
  CTextureTextPool pool;
  pool.SetKeeping(false);
  CFont font;
  font.m_TextColor = 0xFFFFFFFF;  // as the colour argument, else nothing matches
  CTextureText* first = Get(pool, "Shared", font);
  ASSERT_NE(first, nullptr);
  const SIZE total = first->GetTotalTextureSize();
  EXPECT_EQ(pool.GetTotalSize(), static_cast<long long>(total.cx) * total.cy * 4);
  EXPECT_EQ(Get(pool, "Shared", font), first);
  EXPECT_EQ(pool.GetReferenceCount(first), 2);
  pool.ReleaseTexture(first);
  pool.ReleaseTexture(first);
  EXPECT_EQ(pool.GetReferenceCount(first), 0);  // cached while idle
  EXPECT_EQ(Get(pool, "Shared", font), first);
  EXPECT_EQ(pool.GetReferenceCount(first), 1);

  // Any setting that differs makes another texture.
  CFont other = font;
  other.m_TextColor = 0xFF00FF00;
  CTextureText* second = Get(pool, "Shared", other);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(pool.GetEntryCount(), 2);

  pool.ReleaseTexture(first);
  pool.ReleaseTexture(first);  // one more than requested: gone
  EXPECT_EQ(pool.GetReferenceCount(first), -1);
  EXPECT_EQ(pool.GetEntryCount(), 1);
  const SIZE secondTotal = second->GetTotalTextureSize();
  EXPECT_EQ(pool.GetTotalSize(), static_cast<long long>(secondTotal.cx) * secondTotal.cy * 4);

  CTextureText stranger;
  pool.ReleaseTexture(&stranger);
  EXPECT_EQ(pool.GetEntryCount(), 1);
  EXPECT_EQ(Get(pool, "", font), nullptr);
}

TEST_F(TextureTextTest, PoolKeepsIdleTexturesOnLargeDevicesAndTrimsThemFromTheOldest) {
  CTextureTextPool pool;
  EXPECT_TRUE(pool.IsKeeping());  // 256 MiB of texture memory
  CFont font;
  font.m_TextColor = 0xFFFFFFFF;
  font.m_Height = 120;
  CTextureText* inUse = Get(pool, "busy", font);
  ASSERT_NE(inUse, nullptr);
  pool.ReleaseTexture(inUse);
  pool.ReleaseTexture(inUse);  // kept at 0 on this device
  EXPECT_EQ(pool.GetReferenceCount(inUse), 0);
  ASSERT_EQ(Get(pool, "busy", font), inUse);

  std::vector<CTextureText*> idle;
  for (int i = 0; pool.GetEntryCount() == static_cast<int>(idle.size()) + 1; ++i) {
    ASSERT_LT(i, 200) << "the budget is never reached";
    CTextureText* t = Get(pool, "idle " + std::to_string(i), font);
    ASSERT_NE(t, nullptr);
    idle.push_back(t);
    pool.ReleaseTexture(t);
  }
  // The request that passed the budget deleted the oldest idle textures
  // until the total fell below it; the one in use stays.
  EXPECT_LT(pool.GetTotalSize(), CTextureTextPool::kBudgetBytes);
  EXPECT_EQ(pool.GetReferenceCount(inUse), 1);
  EXPECT_EQ(pool.GetReferenceCount(idle.front()), -1);
  EXPECT_EQ(pool.GetReferenceCount(idle.back()), 0);
}

// The glyphs carry their coverage into the texture's alpha: they are opaque
// where the text is, and a draw shows them and nothing around them.
TEST_F(TextureTextTest, PooledTextIsOpaqueOnItsGlyphsAndDraws) {
  CTextureTextPool pool;
  CFont font;
  font.m_Height = 16;
  font.m_TextColor = 0xFFFFFFFF;
  CTextureText* text = Get(pool, "Text", font);
  ASSERT_NE(text, nullptr);
  POINT glyph{-1, -1}, clear{-1, -1};
  const SIZE size = text->GetSize();
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      const DWORD texel = GetTexturePixel(text, x, y);
      if (texel == 0xFFFFFFFFu && glyph.x < 0) glyph = POINT{x, y};
      if (texel >> 24 == 0 && clear.x < 0) clear = POINT{x, y};
    }
  ASSERT_GE(glyph.x, 0) << "no opaque white glyph texel";
  ASSERT_GE(clear.x, 0);

  ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
  ASSERT_TRUE(Device()->BeginScene());
  EXPECT_TRUE(text->Draw(0, 0, 0xFFFFFFFF));
  ASSERT_TRUE(Device()->EndScene());
  EXPECT_EQ(BackPixel(glyph.x, glyph.y), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(clear.x, clear.y), 0u);
  pool.ReleaseTexture(text);
}

}  // namespace
}  // namespace d3d_test
