// Tiled and single textures on the software device: the tile-side rule, the
// tile layouts, the repeated edges, draws, fills and copies across tile
// boundaries, the colour key and the rebuild after a device reset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/d3d_test_support.h"
#include "graphics/device_caps.h"
#include "graphics/surface.h"
#include "graphics/texture_multi.h"
#include "graphics/texture_single.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"
#include "writers/temp_folder.h"

namespace d3d_test {
namespace {

TEST(TextureTileSides, SplitsWhereAPowerOfTwoWastesMuch) {
  // One picture side, the largest texture side allowed, and the tile sides expected in order.
  // Their sum is at least the picture side, and no tile exceeds the limit.
  struct Case {
    int side;
    int limit;
    std::vector<int> sides;
  };
  // A single larger tile is taken while little is wasted: 1000 becomes 1024. Otherwise the side is
  // split: 300 gives 256 and leaves 44, which go into a 64. A small rest gets a tile of 32, as the
  // last 2 of 130 do. With limit 256, 497 is filled up to 496 by 256, 128, 64, 32 and 16, and the
  // last pixel takes another 32.
  const Case cases[] = {
      {1, 2048, {1}},
      {10, 2048, {16}},
      {100, 2048, {128}},
      {128, 2048, {128}},
      {130, 2048, {128, 32}},
      {300, 2048, {256, 64}},
      {480, 2048, {256, 128, 64, 32}},
      {600, 2048, {512, 128}},
      {640, 2048, {512, 128}},
      {700, 2048, {512, 256}},
      {720, 2048, {512, 256}},
      {800, 2048, {512, 256, 32}},
      {900, 2048, {512, 256, 128, 32}},
      {1000, 2048, {1024}},
      {1280, 2048, {1024, 256}},
      {2049, 2048, {2048, 32}},
      {3000, 2048, {2048, 1024}},
      {4000, 2048, {2048, 1024, 512, 256, 128, 32}},
      {497, 256, {256, 128, 64, 32, 16, 32}},
      {48, 32, {32, 32}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTextureMulti::GetTileSides(c.side, c.limit), c.sides) << c.side << " under " << c.limit;
}

class TiledTextureTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
  }
  // Rebuilds the device with a lower texture-size limit, for split pictures
  // that fit the small back buffer.
  void UseMaxTextureSide(DWORD side) {
    // The old frame goes before the profile is changed and a new one is made afterwards, so the
    // device under test is one that was created with the lower limit.
    frame_.reset();
    platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
    profile.max_texture_width = profile.max_texture_height = side;
    platform::InstallCapsProfile(profile);
    ASSERT_TRUE(MakeFrame());
  }
  // Reads the first row alone, which is enough because the tiles form a grid in which a column has
  // one width throughout.
  static std::vector<int> TileWidths(const ITexture& t) {
    std::vector<int> widths;
    for (int c = 0; c < t.GetTileCount().cx; ++c) widths.push_back(t.GetTileSize(c, 0).cx);
    return widths;
  }
  static std::vector<int> TileHeights(const ITexture& t) {
    std::vector<int> heights;
    for (int r = 0; r < t.GetTileCount().cy; ++r) heights.push_back(t.GetTileSize(0, r).cy);
    return heights;
  }
  // A 24-bit picture whose every pixel tells its position.
  static std::uint32_t Px(int x, int y) { return static_cast<std::uint32_t>((x << 8) | y) & 0xFFFFFFu; }
  // Writes the picture as a 24-bit bitmap and returns its path. Column and row are packed as x <<
  // 8 | y, so pixel (299, 129) is 0x012B81. Values stay distinct while the height is at most 256.
  std::string WritePicture(int width, int height) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(Px(x, y));
    const std::string path = folder_.File("picture.bmp");
    EXPECT_TRUE(vesk_test::WriteBytes(path, vesk_test::MakeBmp(width, height, 24, pixels)));
    return path;
  }

  vesk_test::TempFolder folder_;
};

TEST_F(TiledTextureTest, LayoutsBySize) {
  struct Case {
    int width, height;
    std::vector<int> widths, heights;
    SIZE total;
  };
  // The total is the sum of the tile sides, not the picture size: 800 x 600 needs 512 + 256 + 32 =
  // 800 by 512 + 128 = 640. GetSize must still report the size asked for.
  const Case cases[] = {
      {640, 480, {512, 128}, {256, 128, 64, 32}, {640, 480}},
      {800, 600, {512, 256, 32}, {512, 128}, {800, 640}},
      {1000, 1000, {1024}, {1024}, {1024, 1024}},
      {100, 100, {128}, {128}, {128, 128}},
      {10, 10, {16}, {16}, {16, 16}},
      {3000, 100, {2048, 1024}, {128}, {3072, 128}},
  };
  for (const Case& c : cases) {
    CTextureMulti t;
    ASSERT_TRUE(t.Create(c.width, c.height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) << c.width;
    EXPECT_EQ(TileWidths(t), c.widths) << c.width;
    EXPECT_EQ(TileHeights(t), c.heights) << c.height;
    EXPECT_EQ(t.GetTotalTextureSize().cx, c.total.cx);
    EXPECT_EQ(t.GetTotalTextureSize().cy, c.total.cy);
    EXPECT_EQ(t.GetSize().cx, c.width);
    EXPECT_EQ(t.GetSize().cy, c.height);
    const SIZE count = t.GetTileCount();
    // The last index in both directions is valid, while one step outside the grid gives null and
    // not a neighbouring tile.
    EXPECT_NE(t.GetTile(count.cx - 1, count.cy - 1), nullptr);
    EXPECT_EQ(t.GetTile(-1, 0), nullptr);
    EXPECT_EQ(t.GetTile(count.cx, 0), nullptr);
    EXPECT_EQ(t.GetTile(0, count.cy), nullptr);
  }
  CTextureMulti none;
  EXPECT_FALSE(none.Create(0, 10, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_FALSE(none.IsCreated());
  EXPECT_EQ(none.GetFormat(), D3DFMT_UNKNOWN);
}

TEST_F(TiledTextureTest, SquareOnlyDevicesLayEqualSquares) {
  frame_.reset();
  platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
  profile.square_only = true;
  profile.max_texture_width = profile.max_texture_height = 256;
  platform::InstallCapsProfile(profile);
  ASSERT_TRUE(MakeFrame());
  CTextureMulti t;
  // With square textures limited to 256, 600 columns take three equal tiles, 768 in all. The 100
  // rows take one full tile of 256, as a smaller height would not be square.
  ASSERT_TRUE(t.Create(600, 100, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(TileWidths(t), (std::vector<int>{256, 256, 256}));
  EXPECT_EQ(TileHeights(t), (std::vector<int>{256}));
  EXPECT_EQ(t.GetTotalTextureSize().cx, 768);
}

TEST_F(TiledTextureTest, PictureTilesRepeatTheirLastColumnAndRow) {
  const std::string path = WritePicture(300, 130);
  CTextureMulti t;
  ASSERT_TRUE(t.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(TileWidths(t), (std::vector<int>{256, 64}));
  EXPECT_EQ(TileHeights(t), (std::vector<int>{128, 32}));
  // The right tile holds 300 - 256 = 44 picture columns, 0 to 43, and the lower tile 130 - 128 = 2
  // rows. The next texel out repeats the edge, so a filtered draw does not mix in empty texels
  // there.
  CD3DTexture* right = t.GetTile(1, 0);
  CD3DTexture* below = t.GetTile(0, 1);
  CD3DTexture* corner = t.GetTile(1, 1);
  ASSERT_TRUE(right && below && corner);
  auto rgb = [](DWORD c) { return c & 0xFFFFFFu; };
  EXPECT_EQ(rgb(right->GetPixel(0, 5)), Px(256, 5));
  EXPECT_EQ(rgb(right->GetPixel(43, 5)), Px(299, 5));
  EXPECT_EQ(rgb(right->GetPixel(44, 5)), Px(299, 5));  // repeated column
  EXPECT_EQ(right->GetPixel(45, 5), 0u);
  EXPECT_EQ(right->GetPixel(63, 5), 0u);
  EXPECT_EQ(rgb(below->GetPixel(3, 1)), Px(3, 129));
  EXPECT_EQ(rgb(below->GetPixel(3, 2)), Px(3, 129));  // repeated row
  EXPECT_EQ(below->GetPixel(3, 3), 0u);
  EXPECT_EQ(rgb(corner->GetPixel(43, 2)), Px(299, 129));
  EXPECT_EQ(corner->GetPixel(44, 2), 0u);  // the corner texel stays empty

  // Reading through the picture crosses the tiles.
  EXPECT_EQ(rgb(GetTexturePixel(&t, 255, 0)), Px(255, 0));
  EXPECT_EQ(rgb(GetTexturePixel(&t, 256, 0)), Px(256, 0));
  EXPECT_EQ(rgb(GetTexturePixel(&t, 299, 129)), Px(299, 129));
  EXPECT_EQ(rgb(GetTexturePixel(&t, 300, 0)), Px(299, 0));  // the tile's repeated column
  // The two columns of tiles end at 256 + 64 = 320, so from there on no tile answers and the
  // result is 0, as it is for a negative coordinate.
  EXPECT_EQ(GetTexturePixel(&t, 320, 0), 0u);
  EXPECT_EQ(GetTexturePixel(&t, -1, 0), 0u);

  // A file that cannot be loaded leaves the former picture.
  EXPECT_FALSE(t.CreateFromFile(folder_.File("missing.bmp"), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(t.IsCreated());
  // Size and pixels are checked as well, since a failed load could otherwise leave the picture
  // half replaced.
  EXPECT_EQ(t.GetSize().cx, 300);
  EXPECT_EQ(rgb(GetTexturePixel(&t, 299, 129)), Px(299, 129));
}

TEST_F(TiledTextureTest, DrawAcrossATileBoundaryPlacesEveryTexel) {
  UseMaxTextureSide(32);
  const std::string path = WritePicture(48, 8);
  CTextureMulti t;
  ASSERT_TRUE(t.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // With sides limited to 32, even a 48-pixel picture is split, and the seam falls at picture
  // column 32. Drawn at x = 5, that is screen column 37.
  ASSERT_EQ(TileWidths(t), (std::vector<int>{32, 32}));
  frame_->Clear(0xFF000000);
  ASSERT_TRUE(frame_->BeginScene());
  EXPECT_TRUE(t.Draw(5, 10, 0xFFFFFFFF));
  // Stretched to twice its height, a part that starts inside the first tile.
  EXPECT_TRUE(t.DrawStretch(0, 20, 40, 36, 8, 0, 48, 8, 0xFFFFFFFF));
  frame_->EndScene();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(BackPixel(5 + x, 10 + y), Px(x, y)) << x << "," << y;
  EXPECT_EQ(BackPixel(4, 10), 0u);
  EXPECT_EQ(BackPixel(53, 10), 0u);
  // The stretched part starts at picture column 8 and keeps its width, so screen column x shows
  // picture column 8 + x and crosses to the second tile at x = 24. The height is doubled, so
  // screen row 21 still shows picture row 0.
  for (int x = 0; x < 40; ++x) ASSERT_EQ(BackPixel(x, 21), Px(8 + x, 0)) << x;

  // A source that meets no tile draws nothing and succeeds; a texture that
  // is not created draws nothing.
  EXPECT_TRUE(t.DrawRect(0, 0, 100, 0, 120, 8, 0xFFFFFFFF));
  CTextureMulti empty;
  EXPECT_FALSE(empty.Draw(0, 0, 0xFFFFFFFF));
  EXPECT_FALSE(empty.Fill(0));
}

TEST_F(TiledTextureTest, ClippedDrawKeepsTheViewport) {
  UseMaxTextureSide(32);
  CTextureMulti t;
  ASSERT_TRUE(t.Create(48, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(t.Fill(0xFFFFFFFF));
  const D3DVIEWPORT8 before = Device()->GetViewport().Get();
  frame_->Clear(0xFF000000);
  ASSERT_TRUE(frame_->BeginScene());
  // The clip from 30 to 40 spans the seam at column 32, so both tiles have to be cut, one on its
  // left and one on its right, and the viewport must be back afterwards.
  EXPECT_TRUE(t.DrawClip(0, 0, 30, 0, 40, 8, 0xFFFFFFFF));
  frame_->EndScene();
  const D3DVIEWPORT8 after = Device()->GetViewport().Get();
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Width, before.Width);
  EXPECT_EQ(after.Height, before.Height);
  EXPECT_EQ(BackPixel(29, 2), 0u);
  EXPECT_EQ(BackPixel(30, 2), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(39, 2), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(40, 2), 0u);
}

TEST_F(TiledTextureTest, FillsAndCopiesCrossTileBoundaries) {
  UseMaxTextureSide(32);
  CTextureMulti t;
  ASSERT_TRUE(t.Create(48, 40, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_EQ(t.GetTileCount().cx, 2);
  ASSERT_EQ(t.GetTileCount().cy, 2);
  ASSERT_TRUE(t.Clear());
  // The square from 30 up to but not including 34 takes a 2 x 2 corner from each of the four
  // tiles. The four points checked below lie in different tiles.
  ASSERT_TRUE(t.FillRect(0xFF112233, 30, 30, 34, 34));
  EXPECT_EQ(GetTexturePixel(&t, 29, 30), 0u);
  for (POINT p : {POINT{30, 30}, POINT{33, 30}, POINT{30, 33}, POINT{33, 33}})
    EXPECT_EQ(GetTexturePixel(&t, p.x, p.y), 0xFF112233u) << p.x << "," << p.y;
  EXPECT_EQ(GetTexturePixel(&t, 34, 33), 0u);

  // A CPU picture copied across the column boundary: its columns 4..23 land
  // on picture columns 20..39, which the two tiles share.
  CSurface source;
  ASSERT_TRUE(source.Create(24, 4, false, false, D3DFMT_A8R8G8B8, 0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 24; ++x) source.SetPixel(x, y, 0xFF000000u | Px(x, y));
  // Destination (20, 1), source (4, 0), size 20 x 3. Picture column x therefore comes from source
  // column x - 16 and row y from source row y - 1.
  ASSERT_TRUE(t.CopyFromSurface(&source, 20, 1, 4, 0, 20, 3));
  EXPECT_EQ(GetTexturePixel(&t, 19, 1), 0u);
  for (int x = 20; x < 40; ++x) ASSERT_EQ(GetTexturePixel(&t, x, 1) & 0xFFFFFFu, Px(x - 16, 0)) << x;
  // Column 31 of the first tile is source column 15, and column 0 of the second is picture column
  // 32, source column 16, so nothing is lost or doubled at the seam.
  EXPECT_EQ(t.GetTile(0, 0)->GetPixel(31, 3) & 0xFFFFFFu, Px(15, 2));
  EXPECT_EQ(t.GetTile(1, 0)->GetPixel(0, 3) & 0xFFFFFFu, Px(16, 2));

  // Between two tiled textures, and back onto a CPU surface.
  CTextureMulti copy;
  ASSERT_TRUE(copy.Create(48, 40, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(copy.Clear());
  // The source columns 20 to 39 cross a column seam and the destination rows 30 to 32 a row seam.
  // Row 31 of the copy is row 2 of t, which in turn is row 1 of the CPU picture.
  ASSERT_TRUE(copy.CopyFromTexture(&t, 2, 30, 20, 1, 20, 3));
  for (int x = 0; x < 20; ++x) ASSERT_EQ(GetTexturePixel(&copy, 2 + x, 31) & 0xFFFFFFu, Px(4 + x, 1)) << x;
  EXPECT_EQ(GetTexturePixel(&copy, 22, 31), 0u);

  CSurface back;
  ASSERT_TRUE(back.Create(48, 4, false, false, D3DFMT_A8R8G8B8, 0));
  // Starts at picture row 1, so row 0 of the surface shows row 0 of the first CPU picture again.
  ASSERT_TRUE(CopyTextureToSurface(&t, &back, 0, 0, 0, 1, 48, 3));
  for (int x = 20; x < 40; ++x) ASSERT_EQ(back.GetPixel(x, 0) & 0xFFFFFFu, Px(x - 16, 0)) << x;
  EXPECT_FALSE(CopyTextureToSurface(&t, nullptr, 0, 0, 0, 0, 4, 4));
}

TEST_F(TiledTextureTest, ColorKeyAtTheFormatsPrecision) {
  CTextureMulti t;
  EXPECT_EQ(t.GetColorKey(), 0xFF00FF00u);
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_R5G6B5, D3DPOOL_MANAGED, false));
  // Green has six bits here, so 0xFF becomes 0xFC, and alpha is dropped. The next Create gives the
  // full key again, which shows that the rounding starts from the key that was set and not from
  // the last rounded one.
  EXPECT_EQ(t.GetColorKey(), 0x0000FC00u);
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(t.GetColorKey(), 0xFF00FF00u);
  t.SetColorKey(0xFF123456);
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, false));
  // Four bits a channel keep the upper digit: 0x12, 0x34 and 0x56 become 0x10, 0x30 and 0x50.
  EXPECT_EQ(t.GetColorKey(), 0x00103050u);
}

TEST_F(TiledTextureTest, ResetReloadsFilesAndKeepsTheLayoutOfTexturesBySize) {
  const std::string path = WritePicture(300, 130);
  CTextureMulti fromFile, bySize, unmanaged;
  // Textures in the default pool do not survive a device reset, so this picture can come back only
  // by being read from its file again.
  ASSERT_TRUE(fromFile.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  ASSERT_TRUE(bySize.Create(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false));
  unmanaged.SetManaged(false);
  ASSERT_TRUE(unmanaged.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // Taken before the loss and compared after the reset, so that textures released and made again
  // are neither counted twice nor forgotten.
  const long long used = Device()->GetDeviceCaps()->GetUsedTextureMemory();

  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());

  ASSERT_TRUE(fromFile.IsCreated());
  EXPECT_EQ(fromFile.GetSourceFileName(), path);
  EXPECT_EQ(TileWidths(fromFile), (std::vector<int>{256, 64}));
  CSurface back;
  ASSERT_TRUE(back.Create(300, 130, false, false, D3DFMT_A8R8G8B8, 0));
  ASSERT_TRUE(CopyTextureToSurface(&fromFile, &back, 0, 0, 0, 0, 300, 130));
  EXPECT_EQ(back.GetPixel(299, 129) & 0xFFFFFFu, Px(299, 129));
  EXPECT_EQ(back.GetPixel(17, 3) & 0xFFFFFFu, Px(17, 3));
  ASSERT_TRUE(bySize.IsCreated());
  EXPECT_EQ(TileHeights(bySize), (std::vector<int>{256, 128, 64, 32}));
  EXPECT_EQ(bySize.GetFormat(), D3DFMT_X8R8G8B8);
  EXPECT_TRUE(unmanaged.IsCreated());  // not registered: left to its pool
  EXPECT_EQ(Device()->GetDeviceCaps()->GetUsedTextureMemory(), used);

  // An explicit save sits out resets until it is made again.
  bySize.SaveAndRelease();
  EXPECT_FALSE(bySize.IsCreated());
  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());
  EXPECT_FALSE(bySize.IsCreated());
  bySize.RecreateSaved();
  EXPECT_TRUE(bySize.IsCreated());
  EXPECT_EQ(bySize.GetSize().cy, 480);
}

// A picture made while the device is lost, before the frame has noticed or
// after a reset that failed, is made by the reset that brings the device
// back; it tells its size meanwhile. What cannot come back from its file
// is not kept waiting.
TEST_F(TiledTextureTest, APictureMadeWhileTheDeviceIsLostIsMadeByTheResetThatBringsItBack) {
  const std::string path = WritePicture(300, 130);
  CTextureMulti before, after, dropped, missing, bySize, unmanaged;
  unmanaged.SetManaged(false);
  platform::D3DSimulateDeviceLoss();
  EXPECT_FALSE(before.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(before.IsWaitingForDevice());
  EXPECT_FALSE(before.IsCreated());
  EXPECT_EQ(before.GetSize().cx, 300);
  EXPECT_EQ(before.GetSize().cy, 130);
  // The reset has not been allowed yet, so this attempt fails. It puts the frame into the second
  // situation, in which the loss is already known, and the picture that was waiting must go on
  // waiting.
  EXPECT_FALSE(frame_->RestoreDevice());
  EXPECT_TRUE(before.IsWaitingForDevice());
  EXPECT_FALSE(after.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, true));
  EXPECT_TRUE(after.IsWaitingForDevice());
  EXPECT_FALSE(dropped.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // Release on a waiting picture withdraws the request, so the later reset must not make it.
  dropped.Release();
  EXPECT_FALSE(missing.CreateFromFile(folder_.File("missing.bmp"), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_FALSE(bySize.Create(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_FALSE(unmanaged.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // None of these waits: one was released, one has no file, one was made by size and so has
  // nothing to load, and one is not managed.
  for (const CTextureMulti* t : {&dropped, &missing, &bySize, &unmanaged}) EXPECT_FALSE(t->IsWaitingForDevice());

  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());
  for (CTextureMulti* t : {&before, &after}) {
    ASSERT_TRUE(t->IsCreated());
    // The waiting state ends once the picture is made, and the tiles and pixels are those of an
    // ordinary load.
    EXPECT_FALSE(t->IsWaitingForDevice());
    EXPECT_EQ(TileWidths(*t), (std::vector<int>{256, 64}));
    EXPECT_EQ(GetTexturePixel(t, 299, 129) & 0xFFFFFFu, Px(299, 129));
    EXPECT_EQ(t->GetFormat(), D3DFMT_A8R8G8B8);
  }
  EXPECT_EQ(after.GetSourceFileName(), path);
  for (const CTextureMulti* t : {&dropped, &missing, &bySize, &unmanaged}) EXPECT_FALSE(t->IsCreated());
  // Once made, it follows resets as any texture does.
  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());
  EXPECT_EQ(GetTexturePixel(&before, 17, 3) & 0xFFFFFFu, Px(17, 3));
}

// The first resource a reset calls back: it counts the resets that have
// begun releasing, and lets each go on once the loader starts its releases.
class ResetProbe : public IRestore3DResource {
 public:
  // Runs on the thread that resets the device. It announces the round first and then holds the
  // reset until the loader has answered. In round 0 begun becomes 1, the loader raises releasing
  // to 1, and the reset goes on.
  void Release() override {
    ++begun;
    while (releasing < begun) std::this_thread::yield();
  }
  void Restore() override {}
  void Discard() override {}
  // Raised by the resetting thread and read by the loader, the other way round from releasing.
  // Both are atomic because the threads wait on them without a lock.
  std::atomic<int> begun{0};
  std::atomic<int> releasing{0};
};

// A loader thread gives back textures while a reset is calling the
// textures back, one round at a time: the loader starts its releases as the
// reset begins, with a hundred textures for the reset to go through before
// it reaches them. The device's lock comes before the restore manager's, and
// both before any texture's own, so neither waits for the other for good.
TEST_F(TiledTextureTest, AnotherThreadReleasesTexturesWhileTheDeviceIsReset) {
  constexpr int kRounds = 20;
  auto* manager = CRestore3DResourceManager::GetInstance();
  ResetProbe probe;
  // Registered before any of the textures, since the reset must call it first for the two threads
  // to start together.
  manager->Register(&probe);
  std::vector<CTextureMulti> others(100);
  for (CTextureMulti& t : others) ASSERT_TRUE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  std::vector<CTextureMulti> released(8);
  const std::string path = WritePicture(40, 20);
  const DWORD owner = GetCurrentThreadId();
  std::atomic<int> roundsReleased{0};
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    // Attaches the loader to the main thread's id before it touches a texture. The matching detach
    // is the last thing the thread does.
    CAppManager::AttachThread(owner);
    for (int round = 0; round < kRounds; ++round) {
      while (probe.begun <= round && !stop) std::this_thread::yield();
      // Reached with the round not begun only when stop was set, for example after a failed reset.
      // A round that has begun is still carried out.
      if (probe.begun <= round) break;
      // Lets the reset go on before the first release here, so that both threads work on the
      // textures at the same time.
      ++probe.releasing;
      // Goes from the last texture to the first, while the reset starts with the ones registered
      // earlier.
      for (auto t = released.rbegin(); t != released.rend(); ++t) t->Release();
      ++roundsReleased;
    }
    CAppManager::GetInstance()->DetachThread(GetCurrentThreadId());
  });
  for (int round = 0; round < kRounds; ++round) {
    // The main thread may touch these again because it waited at the end of the previous round
    // until the loader had finished its releases.
    for (CTextureMulti& t : released) EXPECT_TRUE(t.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    platform::D3DSimulateDeviceLoss();
    platform::D3DAllowDeviceReset();
    if (!frame_->RestoreDevice()) {
      ADD_FAILURE() << "the reset failed";
      break;
    }
    while (roundsReleased <= round) std::this_thread::yield();
  }
  // Stop and join come before the probe is unregistered and before the locals go away, as the
  // loader uses both the probe and the vector.
  stop = true;
  loader.join();
  manager->Unregister(&probe);
  for (CTextureMulti& t : released) {
    // A texture released during a reset must stay released. It must not be made again by that
    // reset, and no entry of it may remain with the manager.
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(manager->CountEntries(t.GetRestoreResource()), 0);
  }
  EXPECT_TRUE(others.back().IsCreated());
}

TEST_F(TiledTextureTest, SingleTextureIsOneTileRegisteredOnlyWhenMadeBySize) {
  CTextureSingle single;
  ASSERT_TRUE(single.Create(300, 200, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(single.GetSize().cx, 300);
  EXPECT_EQ(single.GetSize().cy, 200);
  // One tile has to hold the whole picture, so both sides go up to a power of two: 300 to 512 and
  // 200 to 256.
  EXPECT_EQ(single.GetTotalTextureSize().cx, 512);
  EXPECT_EQ(single.GetTotalTextureSize().cy, 256);
  // Indices are ignored, as there is just one tile to give.
  EXPECT_EQ(single.GetTile(5, 7), single.GetTile(0, 0));
  auto* manager = CRestore3DResourceManager::GetInstance();
  EXPECT_EQ(manager->CountEntries(single.GetRestoreResource()), 1);
  // The tile inside is not registered separately, so a reset reaches this texture through a single
  // entry.
  EXPECT_EQ(manager->CountEntries(single.GetTile(0, 0)->GetRestoreResource()), 0);

  const std::string path = WritePicture(20, 10);
  ASSERT_TRUE(single.CreateFromFile(path, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // Loading from a file drops the entry that the earlier creation by size had made.
  EXPECT_EQ(manager->CountEntries(single.GetRestoreResource()), 0);
  EXPECT_EQ(GetTexturePixel(&single, 19, 9) & 0xFFFFFFu, Px(19, 9));
  single.Release();
  EXPECT_FALSE(single.IsCreated());
}

TEST_F(TiledTextureTest, WrapperDrawsAnotherTexturesPictureAndLeavesIt) {
  CD3DTexture owned;
  ASSERT_TRUE(owned.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(owned.Fill(0xFFFFFFFF));
  {
    // A wrapper around nothing refuses to draw and reports size 0.
    CTextureSingleInD3DWrapperNonOwner none;
    EXPECT_FALSE(none.Draw(0, 0, 0xFFFFFFFF));
    EXPECT_EQ(none.GetSize().cx, 0);
    EXPECT_EQ(none.GetTotalTextureSize().cx, 0);

    CTextureSingleInD3DWrapperNonOwner wrapper(&owned);
    frame_->Clear(0xFF000000);
    ASSERT_TRUE(frame_->BeginScene());
    EXPECT_TRUE(wrapper.Draw(3, 4, 0xFFFFFFFF));
    frame_->EndScene();
    EXPECT_EQ(BackPixel(3, 4), 0xFFFFFFu);
    // The 8-pixel picture starts at column 3 and ends with column 10, so column 11 still shows the
    // cleared target.
    EXPECT_EQ(BackPixel(11, 4), 0u);
    // Lets go of the wrapped texture without destroying it. The checks after the block cover the
    // wrapper's destructor too: the owner's texture still exists and is registered exactly once.
    wrapper.Release();
  }
  EXPECT_TRUE(owned.IsCreated());
  EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountEntries(owned.GetRestoreResource()), 1);
}

}  // namespace
}  // namespace d3d_test
