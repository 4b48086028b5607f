// Mask draws (a mask's alpha over a picture read 1:1, as the rule fade draws
// it) through the mask rows and through the per-pixel stages give the same
// bytes, whichever way the mask is stretched, filtered and addressed.
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/raster/programs/d3d8_mask_rows.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"

namespace {

using d3d8_test::Hash;
using d3d8_test::TL2;

// Alpha in runs of 0 and 255 (whole groups of eight pixels take no
// arithmetic) between mixed ones.
std::uint32_t MaskTexel(int x, int y) {
  const std::uint32_t h = Hash(x, y);
  // Bands shift every five texels across and every three down: on row 0, texels 0-4 get alpha 0,
  // 5-9 get 255 and 10-14 a hashed alpha. Drawn at two pixels a texel, a band is ten pixels wide,
  // long enough to hold a whole group of eight.
  const int band = (x / 5 + y / 3) % 3;
  const std::uint32_t alpha = band == 0 ? 0u : band == 1 ? 255u : h >> 24;
  return (alpha << 24) | (h & 0x00FFFFFFu);
}

// Compares the two ways of drawing. The row switches take no device, so they would outlast the
// test's own; TearDown turns them back on for the tests that follow.
class MaskRows : public d3d8_test::DeviceFixture {
 protected:
  void TearDown() override {
    platform::SetD3DStageRowPath(true);
    platform::SetD3DMaskRowPath(true);
    d3d8_test::DeviceFixture::TearDown();
  }
  // Fills a lockable texture from fn(x, y). Each texel is written as four bytes, so f must be a
  // 32-bit format. The caller releases the result.
  IDirect3DTexture8* Pattern(UINT w, UINT h, D3DFORMAT f, std::uint32_t (*fn)(int, int)) {
    IDirect3DTexture8* t = Texture(w, h, f, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    t->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        const std::uint32_t v = fn(static_cast<int>(x), static_cast<int>(y));
        // Rows are stepped by the locked pitch, which may be longer than w * 4.
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    t->UnlockRect(0);
    return t;
  }
};

// The frame drawn by the per-pixel stages is the reference for each case and set of stages; the
// row path must repeat it with one thread and with eight. Equal bytes alone would also come from a
// row path that never ran, so the counters are checked as well.
TEST_F(MaskRows, GiveThePerPixelStagesBytes) {
  constexpr int kW = 300, kH = 200;
  Make(platform::DefaultCapsProfile(), kW, kH);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The 37 x 23 mask is drawn clamped only; the wrapped cases use the 64 x 32 one, whose sides are
  // powers of two.
  IDirect3DTexture8* odd = Pattern(37, 23, D3DFMT_A8R8G8B8, MaskTexel);
  IDirect3DTexture8* square = Pattern(64, 32, D3DFMT_A8R8G8B8, MaskTexel);
  IDirect3DTexture8* opaque = Pattern(16, 16, D3DFMT_X8R8G8B8, MaskTexel);
  // The quad lambda divides by this 256 x 160 size to read the picture 1:1, so the two must change
  // together.
  IDirect3DTexture8* picture = Pattern(256, 160, D3DFMT_X8R8G8B8, Hash);
  // As large as the back buffer, so the same quads and read-back loops serve both; its format
  // stores the alpha that a draw writes.
  IDirect3DTexture8* alpha_target = Texture(kW, kH, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DSurface8* back = nullptr;
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  IDirect3DSurface8* targets[2] = {back, Level0(alpha_target)};

  struct Case {
    const char* name;
    IDirect3DTexture8* mask;
    int mw, mh;        // the mask's texture size
    DWORD filter, address;
    float k;           // pixels a mask texel covers across and down
    float s0, t0;      // the mask texel at the quad's corner
    bool doubled;      // the mask rows read it by the row form
  };
  // Addressing matters in each case: at two pixels a texel the 181 pixel wide quad spans 90.5 mask
  // texels, past the edge of even the 64 wide mask.
  const Case cases[] = {
      {"twice, as the fade draws it", odd, 37, 23, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 2.0f, 0.0f, 0.0f, true},
      {"twice, point", odd, 37, 23, D3DTEXF_POINT, D3DTADDRESS_CLAMP, 2.0f, 0.0f, 0.0f, true},
      {"twice off the texel grid", odd, 37, 23, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 2.0f, 0.3f, -0.7f, true},
      {"twice off the grid, point", odd, 37, 23, D3DTEXF_POINT, D3DTADDRESS_CLAMP, 2.0f, 0.75f, 0.6f, true},
      {"twice, wrapped", square, 64, 32, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 2.0f, -5.25f, 29.0f, true},
      {"twice, wrapped, point", square, 64, 32, D3DTEXF_POINT, D3DTADDRESS_WRAP, 2.0f, 50.5f, -3.0f, true},
      {"twice, opaque mask", opaque, 16, 16, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 2.0f, 0.0f, 0.0f, true},
      {"one to one", odd, 37, 23, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 1.0f, 0.5f, 0.25f, false},
      {"stretched otherwise", square, 64, 32, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 1.7f, 0.0f, 0.0f, false},
  };
  // Operation, first and second argument, for colour and then alpha, stage 0 before stage 1: the
  // order in which frame hands them to Stage.
  struct Ops {
    const char* name;
    DWORD c0, c0a1, c0a2, a0, a0a1, a0a2, c1, c1a1, c1a2, a1, a1a1, a1a2;
    DWORD diffuse;
    bool planned;
  };
  // The first two rows both end as the picture's colour with the mask's alpha. The fade multiplies
  // the picture by a white diffuse, and the selects never let their coloured diffuse through. The
  // last row's diffuse is not white, so its product changes the picture and no plan is expected.
  const Ops ops[] = {
      {"the fade's stages", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE,
       0x80FFFFFFu, true},
      {"selects", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, 0x20C08040u,
       true},
      // The picture's colour tinted: not a mask draw.
      {"tinted", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, 0xFFFF8040u,
       false},
  };
  // An upright quad of w x h pixels at (x, y) on pixel centres: the mask
  // from (s0, t0), k pixels a texel; the picture 1:1 from (px, py).
  auto quad = [&](const Case& c, DWORD diffuse, float x, float y, float w, float h, float px, float py) {
    // Pixel centres lie on whole coordinates, so x = 3 and w = 181 give edges 2.5 and 183.5,
    // covering pixels 3 to 183.
    const float l = x - 0.5f, t = y - 0.5f, r = l + w, b = t + h;
    const float u0 = c.s0 / static_cast<float>(c.mw), v0 = c.t0 / static_cast<float>(c.mh);
    // For w = 181, k = 2 and a mask 37 wide, du is 181 / 74, about 2.45 mask widths.
    const float du = w / (c.k * static_cast<float>(c.mw)), dv = h / (c.k * static_cast<float>(c.mh));
    const float p0 = px / 256.0f, q0 = py / 160.0f, dp = w / 256.0f, dq = h / 160.0f;
    TL2 v[4] = {{l, t, 0, 1, diffuse, u0, v0, p0, q0},
                {r, t, 0, 1, diffuse, u0 + du, v0, p0 + dp, q0},
                {l, b, 0, 1, diffuse, u0, v0 + dv, p0, q0 + dq},
                {r, b, 0, 1, diffuse, u0 + du, v0 + dv, p0 + dp, q0 + dq}};
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL2));
  };
  // Returns the pixels of both targets, each blended and then unblended, 4 x 300 x 200 in a fixed
  // order, so that two results compare index by index.
  auto frame = [&](const Case& c, const Ops& o) {
    std::vector<std::uint32_t> out;
    Stage(0, o.c0, o.c0a1, o.c0a2, o.a0, o.a0a1, o.a0a2);
    Stage(1, o.c1, o.c1a1, o.c1a2, o.a1, o.a1a1, o.a1a2);
    dev_->SetTexture(0, c.mask);
    dev_->SetTexture(1, picture);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, c.filter);
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, c.filter);
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSV, c.address);
    dev_->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev_->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    for (IDirect3DSurface8* target : targets)
      for (bool blend : {true, false}) {
        dev_->SetRenderTarget(target, nullptr);
        // Blending reads these bytes and uncovered pixels are compared too, so each pass must
        // start from the same fill.
        Fill32(target, [](int x, int y) { return Hash(y, x) | (x % 7 == 0 ? 0xFF000000u : 0u); });
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->BeginScene();
        // Odd sizes, one partly off the target's left and top, one reading
        // past the picture's right edge (those rows take the stages' rows).
        quad(c, o.diffuse, 3, 2, 181, 117, 17, 9);
        // Its first visible pixel is 13 across and 7 down inside the quad, so clipping must start
        // the picture at texel (53, 37), not (40, 30).
        quad(c, o.diffuse, -13, -7, 75, 61, 40, 30);
        // From pixel column 246 on, the picture coordinate is 256 or more and clamps to the last
        // column.
        quad(c, o.diffuse, 190, 120, 107, 77, 200, 50);
        dev_->EndScene();
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) out.push_back(Pixel32(target, x, y));
      }
    dev_->SetRenderTarget(back, nullptr);
    return out;
  };
  for (const Case& c : cases)
    for (const Ops& o : ops) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << o.name);
      platform::SetD3DStageRowPath(false);
      platform::SetD3DRasterThreads(1);
      const std::vector<std::uint32_t> stages = frame(c, o);
      platform::SetD3DStageRowPath(true);
      for (int threads : {1, 8}) {
        platform::SetD3DRasterThreads(threads);
        // The counts run on from earlier frames, so only their growth across this one frame tells
        // which path drew it.
        const int plans = platform::D3DMaskRowPlanCount(), doubles = platform::D3DMaskRowDoubleCount();
        const std::vector<std::uint32_t> rows = frame(c, o);
        EXPECT_EQ(platform::D3DMaskRowPlanCount() > plans, o.planned);
        EXPECT_EQ(platform::D3DMaskRowDoubleCount() > doubles, o.planned && c.doubled);
        // Differences are counted first, so a mismatch reports one number instead of up to 240,000
        // failures.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < stages.size(); ++i) differ += stages[i] != rows[i];
        EXPECT_EQ(differ, 0u) << threads << " threads";
      }
    }
  for (DWORD s : {0u, 1u}) dev_->SetTexture(s, nullptr);
  back->Release();
  for (IDirect3DTexture8* t : {odd, square, opaque, picture, alpha_target}) t->Release();
}

}  // namespace
