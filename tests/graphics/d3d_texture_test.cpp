// Device textures: sizes and format fallbacks, pools, locks and fills,
// pictures with colour key and alpha file, rebuilding after a reset.
#include "support/d3d_test_support.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/dib.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"
#include "writers/temp_folder.h"

namespace d3d_test {
namespace {

using vesk_test::TraceCapture;

class TextureTest : public DeviceTest {
 protected:
  // Drops the frame that SetUp made, because the profile has to be in place before a device is
  // created.
  void Make(const platform::D3DCapsProfile& profile) {
    frame_.reset();
    platform::InstallCapsProfile(profile);
    ASSERT_TRUE(MakeFrame());
  }
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
  }
  // Level 0 pixel (32-bit formats) or 16-bit value, read past the lock rules.
  static std::uint32_t Texel(CD3DTexture& t, int x, int y) {
    // GetSurface() hands out a reference, which is given back by the Release() below.
    IDirect3DSurface8* s = t.GetSurface();
    D3DLOCKED_RECT lr{};
    D3DSURFACE_DESC d{};
    platform::D3DPeekSurface(s, &lr, &d);
    const BYTE* p = static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch;
    // Starts from zero because a 16-bit format fills just the low two bytes.
    std::uint32_t v = 0;
    if (d.Format == D3DFMT_A4R4G4B4)
      std::memcpy(&v, p + x * 2, 2);
    else
      std::memcpy(&v, p + x * 4, 4);
    s->Release();
    return v;
  }
  // Writes a 24-bit picture from 0xRRGGBB values and returns its full path, which tests also
  // compare with GetFileName().
  std::string WriteBmp(const std::string& name, int w, int h, const std::vector<std::uint32_t>& pixels) {
    const std::string path = dir_.File(name);
    vesk_test::WriteBytes(path, vesk_test::MakeBmp(w, h, 24, pixels));
    return path;
  }
  vesk_test::TempFolder dir_;
};

TEST_F(TextureTest, SidesRoundUpToPowersOfTwo) {
  struct Case {
    int w, h;
    bool square;
    LONG tw, th;
  };
  // A side that is already a power of two stays, so 64 remains 64 while 65 becomes 128. On a
  // device limited to square textures both sides take the larger result: 300 x 200 gives 512 x 512
  // instead of 512 x 256.
  const Case cases[] = {{1, 1, false, 1, 1}, {300, 200, false, 512, 256}, {300, 200, true, 512, 512},
                        {64, 65, false, 64, 128}, {2048, 3, false, 2048, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.square ? " square" : ""));
    platform::D3DCapsProfile profile;
    profile.square_only = c.square;
    Make(profile);
    CD3DTexture t;
    ASSERT_TRUE(t.Create(c.w, c.h, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    EXPECT_EQ(t.GetSize().cx, c.w);
    EXPECT_EQ(t.GetSize().cy, c.h);
    EXPECT_EQ(t.GetTextureSize().cx, c.tw);
    EXPECT_EQ(t.GetTextureSize().cy, c.th);
    EXPECT_EQ(t.GetFormat(), D3DFMT_A8R8G8B8);
    // Memory is counted by the rounded size, not the requested one: 512 x 256 x 4 is 524288 bytes
    // for a 300 x 200 picture. Release must take off the same amount, or the total would drift.
    EXPECT_EQ(CD3DDeviceReference::GetDeviceCaps()->GetUsedTextureMemory(), c.tw * c.th * 4LL);
    t.Release();
    EXPECT_EQ(CD3DDeviceReference::GetDeviceCaps()->GetUsedTextureMemory(), 0);
    EXPECT_FALSE(t.IsCreated());
  }
}

TEST_F(TextureTest, RefusedSizesAndFormats) {
  platform::D3DCapsProfile profile;
  // The device would allow 4096, but the class stops at 2048, as the size in the message shows.
  profile.max_texture_width = profile.max_texture_height = 4096;
  profile.refused_texture_formats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  Make(profile);
  TraceCapture trace;
  CD3DTexture t;
  EXPECT_FALSE(t.Create(0, 10, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, false));
  EXPECT_FALSE(t.Create(10, -1, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, false));
  // Sizes of zero or below are refused without a word; an oversized one is reported.
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_FALSE(t.Create(2049, 10, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, false));
  EXPECT_TRUE(trace.Contains("CD3DTexture::Create() テクスチャサイズオーバー [作成サイズ:2049,10][最大サイズ:2048,2048]"));
  // A refused A8R8G8B8 falls back to A4R4G4B4, so callers must read the format from the texture.
  // The display format has no such fallback and fails below.
  ASSERT_TRUE(t.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(t.GetFormat(), D3DFMT_A4R4G4B4);
  trace.Clear();
  EXPECT_FALSE(t.Create(16, 16, kD3DFormatDisplay, D3DPOOL_MANAGED, false));
  EXPECT_TRUE(trace.Contains("CD3DTexture::Create() 対応しないテクスチャフォーマット[103]"));
}

TEST_F(TextureTest, RefusedDefaultPoolIsRetriedManagedOnce) {
  CD3DTexture t;
  // The one failure is spent on the default pool, and the managed retry succeeds.
  platform::D3DFailNextCalls("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_TRUE(t.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  EXPECT_EQ(t.GetPool(), D3DPOOL_MANAGED);
  // Two failures use up both the first attempt and the retry. The texture from the earlier Create
  // is gone as well.
  platform::D3DFailNextCalls("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
  EXPECT_FALSE(t.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  EXPECT_FALSE(t.IsCreated());
}

TEST_F(TextureTest, LocksDoNotNestAndDefaultFillsReachTheWholeLevel) {
  CD3DTexture managed;
  ASSERT_TRUE(managed.Create(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(managed.GetBits(), nullptr);
  ASSERT_TRUE(managed.Lock());
  EXPECT_NE(managed.GetBits(), nullptr);
  EXPECT_FALSE(managed.Lock());
  managed.Unlock();
  EXPECT_EQ(managed.GetBits(), nullptr);
  // The right and bottom edges are outside the rectangle, so it covers columns and rows 1 and 2.
  ASSERT_TRUE(managed.FillRect(0xFF112233, RECT{1, 1, 3, 3}));
  EXPECT_EQ(Texel(managed, 1, 1), 0xFF112233u);
  EXPECT_EQ(Texel(managed, 0, 0), 0u);

  CD3DTexture target;
  ASSERT_TRUE(target.Create(300, 200, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true));
  // A default-pool render target cannot be locked, so Fill and Clear have to work without a lock.
  EXPECT_FALSE(target.Lock());
  ASSERT_TRUE(target.Fill(0x80402010));
  EXPECT_EQ(Texel(target, 0, 0), 0x80402010u);
  // The last texel of the 512 x 256 level, well outside the 300 x 200 picture: the fill covers the
  // padding too.
  EXPECT_EQ(Texel(target, 511, 255), 0x80402010u);
  ASSERT_TRUE(target.Clear());
  EXPECT_EQ(Texel(target, 511, 255), 0u);
}

TEST_F(TextureTest, ReleaseUnbindsTheTextureFromItsStage) {
  CD3DTexture t;
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // The device keeps a pointer to the texture for the stage; if Release left it there, it would
  // outlive the texture's contents.
  ASSERT_TRUE(Device()->SetTexture(&t, 3));
  EXPECT_EQ(Device()->GetTexture(3), &t);
  t.Release();
  EXPECT_EQ(Device()->GetTexture(3), nullptr);
}

TEST_F(TextureTest, ColourKeyStillMatchesAfterTheFallbackFormat) {
  platform::D3DCapsProfile profile;
  profile.refused_texture_formats = {D3DFMT_A8R8G8B8};
  Make(profile);
  // Top row: key green, red; bottom row: near-green, blue.
  const std::string path = WriteBmp("key.bmp", 2, 2, {0x00FF00, 0xFF0000, 0x00E000, 0x0000FF});
  CD3DTexture t;
  ASSERT_TRUE(t.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, true));
  ASSERT_EQ(t.GetFormat(), D3DFMT_A4R4G4B4);
  // In four bits the key's green 0xFF becomes 0xF and the near-green 0xE0 becomes 0xE, so the two
  // stay apart after the fallback. The top four bits of the 16-bit texel are its alpha.
  EXPECT_EQ(Texel(t, 0, 0) >> 12, 0u);   // the key: transparent
  EXPECT_EQ(Texel(t, 1, 0), 0xFF00u);    // opaque red
  EXPECT_EQ(Texel(t, 0, 1) >> 12, 0xFu);  // not the key
  EXPECT_EQ(t.GetFileName(), path);
}

TEST_F(TextureTest, AlphaComesFromTheAlphaFileOrTheBlueChannel) {
  const std::string path = WriteBmp("pic.bmp", 2, 1, {0x112233, 0x445566});
  // One alpha byte for each pixel, in a file with the picture's base name. The loader finds it by
  // itself, since the call below names just the bitmap.
  vesk_test::WriteBytes(dir_.File("pic.alp"), {0x80, 0xFF});
  CD3DTexture t;
  ASSERT_TRUE(t.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(Texel(t, 0, 0), 0x80112233u);
  EXPECT_EQ(Texel(t, 1, 0), 0xFF445566u);
  CD3DTexture alpha;
  ASSERT_TRUE(alpha.CreateAlphaFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  // The blue of 0x112233. The alpha file beside the picture, which would give 0x80, is not used
  // here.
  EXPECT_EQ(Texel(alpha, 0, 0) >> 24, 0x33u);
  EXPECT_TRUE(alpha.IsAlphaImage());
  EXPECT_FALSE(t.CreateFromFile(dir_.File("missing.bmp"), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
}

TEST_F(TextureTest, ResetBringsBackFilesAndSizesButNotContents) {
  const std::string path = WriteBmp("pic.bmp", 3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112});
  CD3DTexture picture, empty, saved;
  ASSERT_TRUE(picture.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  ASSERT_TRUE(empty.Create(30, 20, kD3DFormatDisplay, D3DPOOL_DEFAULT, true));
  // Painted white so that the zero read after the reset proves a fresh texture and not one whose
  // contents were carried over.
  ASSERT_TRUE(empty.Fill(0xFFFFFFFF));
  ASSERT_TRUE(saved.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  saved.SaveAndRelease();
  // Taken after SaveAndRelease(), so the saved texture is not part of the sum and the figure must
  // be the same once the other two are rebuilt.
  const long long used = CD3DDeviceReference::GetDeviceCaps()->GetUsedTextureMemory();

  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());

  ASSERT_TRUE(picture.IsCreated());
  EXPECT_EQ(picture.GetPool(), D3DPOOL_DEFAULT);
  EXPECT_EQ(picture.GetSize().cx, 3);
  // Pixel (2, 1) is the sixth of the picture, read from the file again, with full alpha because
  // there is no alpha file.
  EXPECT_EQ(Texel(picture, 2, 1), 0xFF101112u);
  EXPECT_EQ(picture.GetFileName(), path);
  ASSERT_TRUE(empty.IsCreated());
  EXPECT_TRUE(empty.IsDisplayFormat());
  EXPECT_TRUE(empty.IsRenderTarget());
  EXPECT_EQ(empty.GetSize().cx, 30);
  EXPECT_EQ(Texel(empty, 0, 0), 0u);
  EXPECT_FALSE(saved.IsCreated());  // waits for its own call
  EXPECT_EQ(CD3DDeviceReference::GetDeviceCaps()->GetUsedTextureMemory(), used);
  // The reset passes over a saved texture; its size and format were remembered, and this call
  // creates it from them.
  saved.RecreateSaved();
  EXPECT_TRUE(saved.IsCreated());
  EXPECT_EQ(saved.GetTextureSize().cx, 8);
}

TEST_F(TextureTest, CopiesBetweenSurfacesTexturesAndCpuSurfaces) {
  CDIB source;
  ASSERT_TRUE(source.Create(4, 4, false, false, D3DFMT_A8R8G8B8, 0));
  ASSERT_TRUE(source.FillRect(0xFF00FF00, RECT{1, 1, 3, 3}));
  CD3DTexture t, copy;
  ASSERT_TRUE(t.Create(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  ASSERT_TRUE(t.CopyFromSurface(&source, 0, 0, 0, 0, 4, 4));
  EXPECT_EQ(Texel(t, 1, 1), 0xFF00FF00u);
  ASSERT_TRUE(copy.Create(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  // Destination corner first, then source corner, then size: the green block at (1, 1) lands at
  // (2, 2), so (3, 3) is green and (1, 1) is untouched.
  ASSERT_TRUE(copy.CopyFromD3DTexture(&t, 2, 2, 1, 1, 2, 2));
  EXPECT_EQ(Texel(copy, 3, 3), 0xFF00FF00u);
  EXPECT_EQ(Texel(copy, 1, 1), 0u);
  CDIB dest;
  ASSERT_TRUE(dest.Create(4, 4, false, false, D3DFMT_X8R8G8B8, 0));
  // Here the source object is named before the destination, but the corners still go destination
  // first. Pixel (1, 1) of dest therefore comes from (3, 3) of copy.
  ASSERT_TRUE(CopyTextureRectToSurface(&copy, &dest, 0, 0, 2, 2, 2, 2));
  EXPECT_EQ(dest.GetPixel(1, 1) & 0xFFFFFF, 0x00FF00u);
  CD3DTexture none;
  EXPECT_FALSE(CopyTextureRectToSurface(&none, &dest, 0, 0, 0, 0, 1, 1));
  EXPECT_FALSE(copy.CopyFromSurface(nullptr, 0, 0, 0, 0, 1, 1));
}

}  // namespace
}  // namespace d3d_test
