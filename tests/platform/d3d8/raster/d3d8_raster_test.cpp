// The rasteriser: coverage rules, clipping, culling, texture stages, filters,
// blending, perspective, the native shader programs and thread-count
// independence, on small targets with values worked by hand.
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>

#include "platform/d3d8/d3d8_pixel_format.h"
#include "platform/d3d8/d3d8_shader_programs.h"
#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/win32/processor.h"

namespace {

using d3d8_test::TL1;
using d3d8_test::TL2;
struct Colored {
  float x, y, z, rhw;
  DWORD color;
};

using d3d8_test::Differ;

class Raster : public d3d8_test::DeviceFixture {
 protected:
  void SetUp() override {
    Make(platform::DefaultCapsProfile(), 16, 16);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  }
  // An A8R8G8B8 render target 16 x 16, made current (the device keeps it
  // alive); alpha stays visible.
  void AlphaTarget() {
    IDirect3DTexture8* rt = Texture(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    dev_->SetRenderTarget(Level0(rt), nullptr);
    rt->Release();
  }
  std::uint32_t TargetPixel(int x, int y) {
    IDirect3DSurface8* t = nullptr;
    dev_->GetRenderTarget(&t);
    std::uint32_t v = Pixel32(t, x, y);
    t->Release();
    return v;
  }
  // The target's top left w x h pixels, row by row.
  std::vector<std::uint32_t> TargetPixels(int w, int h) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(TargetPixel(x, y));
    return out;
  }
  void ClearTarget(std::uint32_t c) { dev_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0); }
  // A scene begun over a cleared target, `under` on stage 0 modulated by the
  // diffuse colour and stage 1 off: the copy a test draws its pictures over.
  void BeginCopyScene(IDirect3DTexture8* under) {
    ClearTarget(0x40A05020u);
    dev_->BeginScene();
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Stage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    dev_->SetTexture(0, under);
  }
  // Pictures of pic blended by their alpha times the diffuse colour, over
  // the back buffer or (alpha_target) an A8R8G8B8 target of w x h.
  void StartBlendedPictures(bool alpha_target, int w, int h, IDirect3DTexture8* pic) {
    if (alpha_target) {
      IDirect3DTexture8* rt = Texture(w, h, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
      dev_->SetRenderTarget(Level0(rt), nullptr);
      rt->Release();
    }
    dev_->SetTexture(0, pic);
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  }
  // A w x h back buffer, both faces of a triangle drawn.
  void Open(UINT w, UINT h) {
    Make(platform::DefaultCapsProfile(), w, h);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  std::vector<std::uint32_t> BackPixels(int w, int h) {
    std::vector<std::uint32_t> out;
    AppendPixels(out, false, w, h);
    return out;
  }
  void AppendPixels(std::vector<std::uint32_t>& out, bool alpha_target, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(alpha_target ? TargetPixel(x, y) : BackPixel(x, y));
  }
  // The pixels frame() returns are the same with the processor's AVX2 kept
  // from the rasteriser (the one-pixel samplers): counts those that differ.
  template <typename Frame>
  std::size_t DifferWithoutAvx2(Frame&& frame) {
    const std::vector<std::uint32_t> span = frame();
    const unsigned previous =
        platform::ForceProcessorFeatures(platform::ProcessorFeatures() & ~platform::kProcessorAVX2);
    const std::vector<std::uint32_t> single = frame();
    platform::ForceProcessorFeatures(previous);
    return Differ(span, single);
  }
  // frame(alpha_target) gives the same pixels with and without AVX2, on the
  // back buffer and on an A8R8G8B8 target.
  template <typename Frame>
  void ExpectAlikeWithoutAvx2OnEitherTarget(Frame&& frame) {
    for (bool alpha_target : {false, true})
      EXPECT_EQ(DifferWithoutAvx2([&] { return frame(alpha_target); }), 0u)
          << (alpha_target ? "A8R8G8B8 target" : "X8R8G8B8 back buffer");
  }
  // The k-th of 28 thin quads, 2 half_length x 3 pixels, turned by k / 28
  // of a turn about a point 9 pixels from (x, y) that way, drawn as a strip
  // (the vertex shader already set). Corners in strip order; a last corner
  // off the parallelogram's planes makes the two triangles map the picture
  // (and colours) differently, so each pixel shows whose it took.
  struct Corner {
    float u, v;
    DWORD color;
  };
  void ThinQuad(int k, float x, float y, float half_length, const std::array<Corner, 4>& corner) {
    const float a = 6.2831853f * static_cast<float>(k) / 28.0f + 0.01f;
    const float c = std::cos(a), s = std::sin(a), cx = x + 9.0f * c, cy = y + 9.0f * s;
    auto at = [&](float px, float py, const Corner& p) {
      return TL1{cx + px * c - py * s, cy + px * s + py * c, 0, 1, p.color, p.u, p.v};
    };
    const float h = half_length;
    TL1 v[4] = {at(-h, -1.5f, corner[0]), at(h, -1.5f, corner[1]), at(-h, 1.5f, corner[2]), at(h, 1.5f, corner[3])};
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
  }
  // frame() with a fast path off (`turn` false) on one raster thread, then
  // on, on one thread and on eight: each run with it on gives the same
  // pixels and, where `taken`, raises every counter of `uses`.
  template <typename Frame>
  void ExpectFastPathAlike(void (*turn)(bool), std::initializer_list<int (*)()> uses, bool taken,
                           const std::string& name, Frame&& frame) {
    turn(false);
    platform::SetD3DRasterThreads(1);
    const std::vector<std::uint32_t> off = frame();
    turn(true);
    for (int threads : {1, 8}) {
      platform::SetD3DRasterThreads(threads);
      std::vector<int> before;
      for (int (*count)() : uses) before.push_back(count());
      const std::vector<std::uint32_t> on = frame();
      if (taken) {
        for (std::size_t i = 0; i < uses.size(); ++i)
          EXPECT_GT(uses.begin()[i](), before[i]) << name << ", counter " << i;
      }
      EXPECT_EQ(Differ(off, on), 0u) << name << ", " << threads << " threads";
    }
    platform::SetD3DRasterThreads(0);
  }
  // A quad of pre-transformed vertices covering (l, t) - (r, b) exactly with
  // texture coordinates 0..umax, 0..vmax.
  void Quad(float l, float t, float r, float b, DWORD color, float umax = 1, float vmax = 1, float rhw = 1) {
    TL1 v[4] = {{l, t, 0, rhw, color, 0, 0},
                {r, t, 0, rhw, color, umax, 0},
                {l, b, 0, rhw, color, 0, vmax},
                {r, b, 0, rhw, color, umax, vmax}};
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1)), D3D_OK);
  }
  void Tri(float x0, float y0, float x1, float y1, float x2, float y2, DWORD color) {
    Colored v[3] = {{x0, y0, 0, 1, color}, {x1, y1, 0, 1, color}, {x2, y2, 0, 1, color}};
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Colored)), D3D_OK);
  }
  void Filter(DWORD s, DWORD f) {
    dev_->SetTextureStageState(s, D3DTSS_MINFILTER, f);
    dev_->SetTextureStageState(s, D3DTSS_MAGFILTER, f);
  }
  void Address(DWORD s, DWORD a) {
    dev_->SetTextureStageState(s, D3DTSS_ADDRESSU, a);
    dev_->SetTextureStageState(s, D3DTSS_ADDRESSV, a);
  }
  void Blend(DWORD src, DWORD dst) {
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, src);
    dev_->SetRenderState(D3DRS_DESTBLEND, dst);
  }
  // One white texel: multiplied in on stage 1 it changes no value but
  // forces the general per-pixel code.
  IDirect3DTexture8* White() {
    return Pattern(1, 1, D3DFMT_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
  }
  // render(general) gives the same pixels with general false and true (the
  // general per-pixel code forced): returns those of the fast paths.
  template <typename Render>
  std::vector<std::uint32_t> ExpectTheGeneralPathsBytes(Render&& render) {
    std::vector<std::uint32_t> fast = render(false);
    EXPECT_EQ(Differ(fast, render(true)), 0u);
    return fast;
  }
  // Stage 1 multiplying by `white` (on), or off with `alpha_off` as its
  // alpha operation.
  void GeneralPath(IDirect3DTexture8* white, bool on, DWORD alpha_off = D3DTOP_MODULATE) {
    dev_->SetTexture(1, on ? white : nullptr);
    Stage(1, on ? D3DTOP_MODULATE : D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, on ? D3DTOP_MODULATE : alpha_off,
          D3DTA_TEXTURE, D3DTA_CURRENT);
  }
  // A texture whose texel (x, y) is f(x, y).
  IDirect3DTexture8* Pattern(UINT w, UINT h, D3DFORMAT f, std::uint32_t (*fn)(int, int)) {
    IDirect3DTexture8* t = Texture(w, h, f, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    t->LockRect(0, &lr, nullptr, 0);
    int bpp = f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 ? 4 : 2;
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        std::uint32_t v = fn(static_cast<int>(x), static_cast<int>(y));
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * bpp, &v, bpp);
      }
    t->UnlockRect(0);
    return t;
  }
};

using d3d8_test::Hash;

TEST_F(Raster, HalfPixelShiftedQuadCopiesTexelsExactlyWithPointAndLinear) {
  IDirect3DTexture8* tex = Pattern(8, 8, D3DFMT_A8R8G8B8, Hash);
  AlphaTarget();
  dev_->SetTexture(0, tex);
  Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Address(0, D3DTADDRESS_CLAMP);
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    for (float ox : {0.0f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " at " << ox);
      Filter(0, filter);
      ClearTarget(0);
      Quad(ox - 0.5f, 2 - 0.5f, ox + 8 - 0.5f, 2 + 8 - 0.5f, 0xFFFFFFFF);
      int wrong = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) wrong += TargetPixel(static_cast<int>(ox) + x, 2 + y) != Hash(x, y);
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(TargetPixel(static_cast<int>(ox) + 8, 2), 0u);
      EXPECT_EQ(TargetPixel(static_cast<int>(ox), 10), 0u);
    }
  }
  // The same copy through a 16-bit texture reads the widened texels.
  IDirect3DTexture8* t565 = Pattern(8, 8, D3DFMT_R5G6B5, [](int x, int y) { return Hash(x, y) & 0xFFFFu; });
  dev_->SetTexture(0, t565);
  ClearTarget(0);
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
  std::uint32_t v = Hash(5, 3) & 0xFFFF;
  std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
  EXPECT_EQ(TargetPixel(5, 3), 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2));
  dev_->SetTexture(0, nullptr);
  tex->Release();
  t565->Release();
}

// Differing minification and magnification filters: a triangle that
// covers more texels than pixels takes the minification one, one that
// covers fewer the magnification one, each giving the bytes of that filter
// set for both.
TEST_F(Raster, MinAndMagFiltersFollowTheTexelsAPixelCovers) {
  IDirect3DTexture8* tex = Pattern(8, 8, D3DFMT_A8R8G8B8, Hash);
  AlphaTarget();
  dev_->SetTexture(0, tex);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Address(0, D3DTADDRESS_CLAMP);
  // A quad 16 x 16 (magnified twice) or 4 x 4 (minified), a little off the
  // texel grid so that the filters differ.
  auto frame = [&](DWORD min, DWORD mag, float size) {
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, min);
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, mag);
    ClearTarget(0);
    Quad(0.3f, 0.2f, 0.3f + size, 0.2f + size, 0xFFFFFFFF);
    return TargetPixels(16, 16);
  };
  for (float size : {16.0f, 4.0f})
    for (DWORD min : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
      const DWORD mag = min == D3DTEXF_POINT ? D3DTEXF_LINEAR : D3DTEXF_POINT;
      const DWORD taken = size > 8.0f ? mag : min;
      SCOPED_TRACE(testing::Message() << "size " << size << ", min " << min << ", mag " << mag);
      EXPECT_NE(frame(D3DTEXF_POINT, D3DTEXF_POINT, size), frame(D3DTEXF_LINEAR, D3DTEXF_LINEAR, size));
      EXPECT_EQ(frame(min, mag, size), frame(taken, taken, size));
    }
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(Raster, LinearFilterAtHalfTexelAveragesNeighbours) {
  IDirect3DTexture8* tex = Pattern(2, 1, D3DFMT_A8R8G8B8, [](int x, int) { return x ? 0xFF6400C8u : 0xFF0000FFu; });
  AlphaTarget();
  dev_->SetTexture(0, tex);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Address(0, D3DTADDRESS_CLAMP);
  Filter(0, D3DTEXF_LINEAR);
  // One pixel whose centre samples u = 0.5: halfway between the two texels.
  Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 1.0f, 1.0f);
  // Channel = (c0 * 128 * 256 + c1 * 128 * 256 + 32768) >> 16.
  EXPECT_EQ(TargetPixel(0, 0), 0xFF3200E4u);
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(Raster, SharedEdgesDrawEveryPixelExactlyOnce) {
  AlphaTarget();
  Blend(D3DBLEND_ONE, D3DBLEND_ONE);
  // A jittered grid of points, each cell split into two triangles, with
  // vertices on pixel centres, half pixels and arbitrary sub-pixel spots.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-1.3f, 1.3f);
  float px[5][5], py[5][5];
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) {
      bool border = i == 0 || j == 0 || i == 4 || j == 4;
      px[j][i] = 1.0f + i * 3.5f + (border ? 0 : jitter(rng));
      py[j][i] = 1.0f + j * 3.5f + (border ? 0 : jitter(rng));
    }
  px[2][2] = 8.0f;  // a vertex exactly on a pixel centre
  py[2][2] = 8.0f;
  ClearTarget(0);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      Tri(px[j][i], py[j][i], px[j][i + 1], py[j][i + 1], px[j + 1][i], py[j + 1][i], 0x01010101);
      Tri(px[j][i + 1], py[j][i + 1], px[j + 1][i + 1], py[j + 1][i + 1], px[j + 1][i], py[j + 1][i], 0x01010101);
    }
  // The square (1, 1) - (15, 15): pixel centres 1..14 inside on both axes.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint32_t want = (x >= 1 && x <= 14 && y >= 1 && y <= 14) ? 0x01010101u : 0u;
      EXPECT_EQ(TargetPixel(x, y), want) << x << "," << y;
    }
}

TEST_F(Raster, TopLeftRuleOnAxisAlignedEdges) {
  AlphaTarget();
  ClearTarget(0);
  // Corners on pixel centres: left and top edges are drawn, right and bottom not.
  Tri(2, 2, 6, 2, 2, 6, 0xFFFFFFFF);
  EXPECT_EQ(TargetPixel(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(TargetPixel(5, 2), 0xFFFFFFFFu);
  EXPECT_EQ(TargetPixel(6, 2), 0u);
  EXPECT_EQ(TargetPixel(2, 5), 0xFFFFFFFFu);
  EXPECT_EQ(TargetPixel(2, 6), 0u);
  EXPECT_EQ(TargetPixel(4, 4), 0u);  // on the diagonal, a right-hand edge
  EXPECT_EQ(TargetPixel(3, 4), 0xFFFFFFFFu);
}

TEST_F(Raster, CornersHalfwayBetweenSubpixelStepsGoAwayFromZero) {
  AlphaTarget();
  ClearTarget(0);
  // Corners are kept in 1/256 pixel: x + 1/512 goes to x + 1/256, past the
  // centre of pixel x. So the left and top edges leave out column 2 and row 1,
  // the right and bottom ones take in column 6 and row 4.
  const float h = 1.0f / 512;
  Tri(2 + h, 1 + h, 6 + h, 1 + h, 2 + h, 4 + h, 0xFFFFFFFF);
  Tri(6 + h, 1 + h, 6 + h, 4 + h, 2 + h, 4 + h, 0xFFFFFFFF);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(TargetPixel(x, y), x >= 3 && x <= 6 && y >= 2 && y <= 4 ? 0xFFFFFFFFu : 0u) << x << ", " << y;
}

// A corner left of and above the target, halfway between subpixel steps,
// goes away from zero too: from (-1 - 1/512, -1/512) to (-257, -1) in
// 1/256 pixel, its edge to (7 + 1/256, 10 + 1/256) runs exactly through the
// centre of pixel (3, 5), which a right-hand edge leaves out. Rounded
// towards zero, the edge would pass just right of that centre.
TEST_F(Raster, NegativeCornersHalfwayBetweenSubpixelStepsGoAwayFromZero) {
  AlphaTarget();
  ClearTarget(0);
  const float h = 1.0f / 512, s = 1.0f / 256;
  Tri(-1 - h, -h, 7 + s, 10 + s, -8, 10, 0xFFFFFFFF);
  EXPECT_EQ(TargetPixel(3, 5), 0u);
  EXPECT_EQ(TargetPixel(2, 5), 0xFFFFFFFFu);
  EXPECT_EQ(TargetPixel(3, 6), 0xFFFFFFFFu);
  EXPECT_EQ(TargetPixel(4, 5), 0u);
}

// A triangle with any coordinate of any corner not finite or beyond 2^20
// pixels from the origin draws nothing; corners exactly 2^20 away are drawn.
TEST_F(Raster, CornersNotFiniteOrOutOfRangeDrawNothing) {
  const float limit = 1048576.0f;
  auto lit = [&] {
    std::size_t n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) n += BackPixel(x, y) == 0xFFFFFFFFu;
    return n;
  };
  for (float value : {std::nanf(""), INFINITY, -INFINITY, limit * 2, -limit - 0.125f})
    for (int at = 0; at < 6; ++at) {
      // A triangle over the whole target, but for the one coordinate.
      float v[6] = {-40, -40, 60, -40, -40, 60};
      v[at] = value;
      ClearTarget(0xFF000000);
      Tri(v[0], v[1], v[2], v[3], v[4], v[5], 0xFFFFFFFF);
      EXPECT_EQ(lit(), 0u) << "coordinate " << at << " at " << value;
    }
  // Over the whole target from a corner 2^20 to the left, or above.
  ClearTarget(0xFF000000);
  Tri(-limit, 8, 20, -20, 20, 36, 0xFFFFFFFF);
  EXPECT_EQ(lit(), 256u);
  ClearTarget(0xFF000000);
  Tri(8, -limit, -20, 20, 36, 20, 0xFFFFFFFF);
  EXPECT_EQ(lit(), 256u);
}

TEST_F(Raster, ViewportClipsDrawing) {
  ClearTarget(0xFF000000);
  D3DVIEWPORT8 vp{3, 2, 5, 4, 0.0f, 1.0f};
  dev_->SetViewport(&vp);
  Quad(-10, -10, 30, 30, 0xFFFFFFFF);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
      EXPECT_EQ(BackPixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  // A viewport entirely outside the target draws nothing.
  D3DVIEWPORT8 away{100, 100, 10, 10, 0.0f, 1.0f};
  dev_->SetViewport(&away);
  ClearTarget(0xFF000000);
  Quad(-10, -10, 30, 30, 0xFFFFFFFF);
  EXPECT_EQ(BackPixel(0, 0), 0xFF000000u);
}

// Quads that reach into the viewport by one pixel centre from each side
// draw it; the device drops only draws wholly beside the viewport.
TEST_F(Raster, DrawsReachingIntoTheViewportByOnePixelDrawIt) {
  const D3DVIEWPORT8 vp{3, 2, 5, 4, 0.0f, 1.0f};  // columns 3..7, rows 2..5
  struct Case {
    float l, t, r, b;
    int x, y;  // the one pixel drawn
  } cases[] = {
      {-20.0f, 3.5f, 3.25f, 4.5f, 3, 4},  // from the left
      {6.75f, 3.5f, 40.0f, 4.5f, 7, 4},   // from the right
      {4.5f, -20.0f, 5.5f, 2.25f, 5, 2},  // from above
      {4.5f, 4.75f, 5.5f, 40.0f, 5, 5},   // from below
  };
  const D3DVIEWPORT8 whole{0, 0, 16, 16, 0.0f, 1.0f};
  for (const Case& c : cases) {
    dev_->SetViewport(&whole);
    ClearTarget(0xFF000000);
    dev_->SetViewport(&vp);
    Quad(c.l, c.t, c.r, c.b, 0xFFFFFFFF);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(BackPixel(x, y), x == c.x && y == c.y ? 0xFFFFFFFFu : 0xFF000000u)
            << c.l << "," << c.t << " at " << x << "," << y;
  }
}

// A draw goes only when all its vertices lie beside the viewport, wherever
// the caller's stride puts them: here the second of two triangles comes in,
// its vertices after the first's, each vertex followed by padding that reads
// as coordinates far away.
TEST_F(Raster, ADrawWithOneTriangleInsideIsDrawnWhateverItsStride) {
  const D3DVIEWPORT8 vp{0, 0, 16, 16, 0.0f, 1.0f};
  for (UINT padding : {0u, 8u, 20u}) {
    SCOPED_TRACE(padding);
    const UINT stride = sizeof(Colored) + padding;
    const float far = -5000.0f;
    const Colored points[6] = {{-40, 2, 0, 1, 0xFFFFFFFF},  {-30, 2, 0, 1, 0xFFFFFFFF},  {-40, 12, 0, 1, 0xFFFFFFFF},
                               {4, 4, 0, 1, 0xFFFFFFFF},    {12, 4, 0, 1, 0xFFFFFFFF},   {4, 12, 0, 1, 0xFFFFFFFF}};
    std::vector<BYTE> bytes(6 * stride);
    for (int i = 0; i < 6; ++i) {
      std::memcpy(bytes.data() + i * stride, &points[i], sizeof(Colored));
      for (UINT k = 0; k + 4 <= padding; k += 4) std::memcpy(bytes.data() + i * stride + sizeof(Colored) + k, &far, 4);
    }
    dev_->SetViewport(&vp);
    ClearTarget(0xFF000000);
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, bytes.data(), stride), D3D_OK);
    EXPECT_EQ(BackPixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(BackPixel(0, 5), 0xFF000000u);
  }
}

TEST_F(Raster, CullModes) {
  struct Case {
    DWORD cull;
    bool clockwise;
    bool drawn;
  };
  const Case cases[] = {{D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true}, {D3DCULL_CCW, true, true},
                        {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},   {D3DCULL_CW, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cull " << c.cull << (c.clockwise ? " clockwise" : " counter-clockwise"));
    dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
    ClearTarget(0xFF000000);
    if (c.clockwise)
      Tri(0, 0, 10, 0, 0, 10, 0xFFFFFFFF);  // on screen, y downwards
    else
      Tri(0, 0, 0, 10, 10, 0, 0xFFFFFFFF);
    EXPECT_EQ(BackPixel(2, 2), c.drawn ? 0xFFFFFFFFu : 0xFF000000u);
  }
}

TEST_F(Raster, StageOperationsAgainstHandValues) {
  IDirect3DTexture8* tex = Pattern(1, 1, D3DFMT_A8R8G8B8, [](int, int) { return 0x80FF4010u; });
  IDirect3DTexture8* opaque = Pattern(1, 1, D3DFMT_X8R8G8B8, [](int, int) { return 0x00336699u; });
  AlphaTarget();
  const DWORD diffuse = 0x40804020;
  struct Case {
    const char* name;
    DWORD cop, c1, c2, aop, a1, a2;
    IDirect3DTexture8* texture;
    std::uint32_t want;
  };
  const Case cases[] = {
      {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, tex, 0x80FF4010u},
      {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, tex, diffuse},
      // round(a * b / 255) per channel: 0x80*0x40=0x20, 0xFF*0x80=0x80, 0x40*0x40=0x10, 0x10*0x20=2.
      {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, tex,
       0x20801002u},
      {"alpha disabled keeps diffuse alpha", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
       D3DTA_TEXTURE, D3DTA_DIFFUSE, tex, 0x40801002u},
      {"format without alpha reads 1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_TEXTURE, D3DTA_DIFFUSE, opaque, 0xFF336699u},
      {"missing texture passes current on", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_TEXTURE, D3DTA_DIFFUSE, nullptr, diffuse},
      {"colour disabled ends the stages", D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_TEXTURE, D3DTA_DIFFUSE, tex, diffuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_->SetTexture(0, c.texture);
    Stage(0, c.cop, c.c1, c.c2, c.aop, c.a1, c.a2);
    ClearTarget(0);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, diffuse);
    EXPECT_EQ(TargetPixel(1, 1), c.want);
  }
  // Two stages: stage 0 selects the diffuse colour, stage 1 multiplies the
  // texture in; the alpha of stage 1 passes stage 0's on.
  dev_->SetTexture(0, tex);
  dev_->SetTexture(1, opaque);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  Stage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT);
  ClearTarget(0);
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, diffuse);
  // 0x33*0x80=0x1A, 0x66*0x40=0x1A, 0x99*0x20=0x13; alpha = texture alpha 0x80.
  EXPECT_EQ(TargetPixel(1, 1), 0x801A1A13u);
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  tex->Release();
  opaque->Release();
}

TEST_F(Raster, BlendFactorsAgainstHandValues) {
  AlphaTarget();
  const std::uint32_t dst = 0x80604020u;
  const DWORD src = 0x40C08010u;  // diffuse colour, no texture
  struct Case {
    DWORD sf, df;
    std::uint32_t want;
  };
  // Each product round(x * f / 255), the two terms added and clamped.
  const Case cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0x40C08010u},
      {D3DBLEND_ZERO, D3DBLEND_ONE, 0x80604020u},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x7078501Cu},
      {D3DBLEND_SRCCOLOR, D3DBLEND_ONE, 0x90F18021u},
      {D3DBLEND_SRCALPHA, D3DBLEND_ZERO, 0x10302004u},
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0x2078600Eu},
      {D3DBLEND_ONE, D3DBLEND_ONE, 0xC0FFC030u},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0x20482002u},
      {D3DBLEND_INVSRCCOLOR, D3DBLEND_ZERO, 0x302F400Fu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sf << "/" << c.df);
    Blend(c.sf, c.df);
    ClearTarget(dst);
    Quad(-0.5f, -0.5f, 9.5f, 0.5f, src);  // ten pixels: the vector width and a scalar tail
    for (int x = 0; x < 10; ++x) EXPECT_EQ(TargetPixel(x, 0), c.want) << x;
    EXPECT_EQ(TargetPixel(10, 0), dst);
  }
  // Opaque and fully transparent sources under source-alpha blending.
  Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  ClearTarget(dst);
  Quad(-0.5f, -0.5f, 9.5f, 0.5f, 0xFFC08010u);
  Quad(-0.5f, 0.5f, 9.5f, 1.5f, 0x00C08010u);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(TargetPixel(x, 0), 0xFFC08010u) << x;
    EXPECT_EQ(TargetPixel(x, 1), dst) << x;
  }
}

TEST_F(Raster, BlendingOnEveryRenderTargetFormat) {
  const D3DFORMAT formats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
                               D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4};
  for (D3DFORMAT f : formats) {
    SCOPED_TRACE(f);
    IDirect3DTexture8* rt = Texture(4, 4, f, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    ASSERT_EQ(dev_->SetRenderTarget(Level0(rt), nullptr), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ClearTarget(0xFFFFFFFF);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0x00000000);  // fully transparent: nothing changes
    Quad(-0.5f, 0.5f, 1.5f, 1.5f, 0xFF000000);   // opaque black
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(Level0(rt), &lr, nullptr);
    const int bpp = platform::D3DFormatBytes(f);
    auto at = [&](int x, int y) {
      return platform::texel::ReadPixel(f, static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * bpp) & 0xFFFFFFu;
    };
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);  // the transparent quad changed nothing
    EXPECT_EQ(at(1, 0), 0xFFFFFFu);
    EXPECT_EQ(at(0, 1), 0u);  // the opaque one wrote black
    EXPECT_EQ(at(1, 1), 0u);
    EXPECT_EQ(at(2, 1), 0xFFFFFFu);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    IDirect3DSurface8* bb = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    dev_->SetRenderTarget(bb, nullptr);
    bb->Release();
    rt->Release();
  }
}

TEST_F(Raster, PerspectiveCorrectCoordinatesOnATiltedQuad) {
  // Texel x holds x: the drawn texel shows which coordinate each pixel got.
  IDirect3DTexture8* tex = Pattern(16, 1, D3DFMT_A8R8G8B8, [](int x, int) { return 0xFF000000u | static_cast<std::uint32_t>(x); });
  dev_->SetTexture(0, tex);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Address(0, D3DTADDRESS_CLAMP);
  Filter(0, D3DTEXF_POINT);
  // Left edge near (rhw 1), right edge four times as far (rhw 0.25).
  const float l = -0.5f, r = 15.5f, q0 = 1.0f, q1 = 0.25f;
  TL1 v[4] = {{l, -0.5f, 0, q0, 0xFFFFFFFF, 0, 0},
              {r, -0.5f, 0, q1, 0xFFFFFFFF, 1, 0},
              {l, 3.5f, 0, q0, 0xFFFFFFFF, 0, 1},
              {r, 3.5f, 0, q1, 0xFFFFFFFF, 1, 1}};
  dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ClearTarget(0);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1)), D3D_OK);
  int checked = 0;
  for (int x = 0; x < 16; ++x) {
    double t = (x - l) / (r - l);
    double u = (t * q1) / ((1 - t) * q0 + t * q1);
    double s = u * 16;
    if (std::fabs(s - std::round(s)) < 0.02) continue;  // too close to a texel edge to call
    ++checked;
    EXPECT_EQ(BackPixel(x, 1) & 0xFF, static_cast<std::uint32_t>(std::floor(s))) << x;
  }
  EXPECT_GT(checked, 12);
  // Affine interpolation would have reached texel 8 at the middle; perspective stays far below.
  EXPECT_LT(BackPixel(8, 1) & 0xFF, 4u);
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(Raster, PreTransformedDepthIsNeverClipped) {
  ClearTarget(0xFF000000);
  Colored v[3] = {{0, 0, 5.0f, 0.2f, 0xFFFFFFFF}, {10, 0, -3.0f, 0.2f, 0xFFFFFFFF}, {0, 10, 2.0f, 0.2f, 0xFFFFFFFF}};
  dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Colored)), D3D_OK);
  EXPECT_EQ(BackPixel(2, 2), 0xFFFFFFFFu);
}

TEST_F(Raster, WrapAndClampAddressing) {
  IDirect3DTexture8* tex = Pattern(2, 1, D3DFMT_A8R8G8B8, [](int x, int) { return x ? 0xFF0000FFu : 0xFFFF0000u; });
  dev_->SetTexture(0, tex);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Filter(0, D3DTEXF_POINT);
  // u runs 0..4 over 8 pixels: texels 0 1 0 1 ... when wrapping.
  Address(0, D3DTADDRESS_WRAP);
  Quad(-0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFF, 4.0f, 1.0f);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(BackPixel(x, 0), (x & 1) ? 0xFF0000FFu : 0xFFFF0000u) << x;
  Address(0, D3DTADDRESS_CLAMP);
  Quad(-0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFF, 4.0f, 1.0f);
  EXPECT_EQ(BackPixel(0, 0), 0xFFFF0000u);
  for (int x = 1; x < 8; ++x) EXPECT_EQ(BackPixel(x, 0), 0xFF0000FFu) << x;
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(Raster, FastPathsAgreeWithTheGeneralPath) {
  // The same draws once alone and once with a white texture multiplied in on
  // stage 1, which changes no value but forces the general per-pixel code.
  IDirect3DTexture8* pic = Pattern(16, 16, D3DFMT_A8R8G8B8, Hash);
  IDirect3DTexture8* white = White();
  AlphaTarget();
  dev_->SetTexture(0, pic);
  Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  auto render = [&](bool general) {
    GeneralPath(white, general);
    std::vector<std::uint32_t> out;
    int draw = 0;
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
      for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP})
        for (DWORD color : {0xFFFFFFFFu, 0x80FF8040u}) {
          Filter(0, filter);
          Address(0, address);
          ClearTarget(0xFF102030u);
          ++draw;
          Quad(-0.5f, -0.5f, 15.5f, 15.5f, color);                         // 1:1
          Quad(2.25f, 1.5f, 13.75f, 14.0f, color, 1.7f, 0.8f);              // stretched
          TL1 v[3] = {{1, 3, 0, 1, color, -0.3f, 0.1f}, {14, 1, 0, 0.5f, color, 1.4f, -0.2f},
                      {6, 15, 0, 0.25f, color, 0.6f, 1.3f}};                // perspective
          dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TL1));
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) out.push_back(TargetPixel(x, y));
        }
    return out;
  };
  ExpectTheGeneralPathsBytes(render);
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  pic->Release();
  white->Release();
}

TEST_F(Raster, PicturesCopiedOneToOneAgreeWithTheGeneralPath) {
  // Rows of 13 pixels (a group of eight and a part group) copied 1:1, once
  // alone and once with a white texture multiplied in on stage 1, which
  // forces the per-pixel code. The picture's rows have groups of alpha 255,
  // of alpha 0 and of mixed alpha; the X8R8G8B8 picture holds stray bytes
  // where alpha would be, which must not reach the target.
  auto texel = [](int x, int y) {
    const std::uint32_t h = Hash(x, y);
    const std::uint32_t alpha = y % 3 == 0 ? 0xFFu : y % 3 == 1 ? 0u : h >> 24;
    return (alpha << 24) | (h & 0x00FFFFFFu);
  };
  IDirect3DTexture8* pictures[2] = {Pattern(16, 16, D3DFMT_A8R8G8B8, texel), Pattern(16, 16, D3DFMT_X8R8G8B8, texel)};
  IDirect3DTexture8* white = White();
  IDirect3DSurface8* back = nullptr;
  dev_->GetRenderTarget(&back);
  Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  Filter(0, D3DTEXF_POINT);
  struct Case {
    bool alpha_target;
    int picture;  // 0: A8R8G8B8, 1: X8R8G8B8
    DWORD color;  // 0xFFFFFFFF copies the texels; others modulate them
    bool blend;
  };
  std::vector<Case> cases;
  for (bool alpha_target : {false, true})
    for (int picture : {0, 1})
      for (DWORD color : {0xFFFFFFFFu, 0x80FF8040u, 0xFF80C0FFu})
        for (bool blend : {false, true}) cases.push_back({alpha_target, picture, color, blend});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha target " << c.alpha_target << ", picture " << c.picture << ", colour "
                                    << std::hex << c.color << ", blend " << c.blend);
    if (c.alpha_target)
      AlphaTarget();
    else
      dev_->SetRenderTarget(back, nullptr);
    dev_->SetTexture(0, pictures[c.picture]);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? TRUE : FALSE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    auto render = [&](bool general) {
      GeneralPath(white, general);
      ClearTarget(0x40A05020u);
      Quad(0.5f, 0.5f, 13.5f, 15.5f, c.color, 13.0f / 16.0f, 15.0f / 16.0f);
      return TargetPixels(16, 16);
    };
    const std::vector<std::uint32_t> fast = ExpectTheGeneralPathsBytes(render);
    // The quad's own pixels changed, and none beside it.
    EXPECT_NE(fast[1 * 16 + 1], 0x40A05020u & (c.alpha_target ? 0xFFFFFFFFu : 0x00FFFFFFu));
    EXPECT_EQ(fast[1 * 16 + 14] & 0x00FFFFFFu, 0x00A05020u);
  }
  dev_->SetRenderTarget(back, nullptr);
  back->Release();
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  for (IDirect3DTexture8* t : pictures) t->Release();
  white->Release();
}

TEST_F(Raster, PicturesBlendedOverAnOpaqueCopyAgreeWithTheGeneralPath) {
  // An opaque X8R8G8B8 picture (stray bytes where alpha would be) copied 1:1,
  // then a picture blended 1:1 over part of it in the same scene: the rows of
  // the two are drawn together. Once alone and once with a white texture
  // multiplied in on stage 1 of the second draw, which forces the per-pixel
  // code for it.
  IDirect3DTexture8* under = Pattern(16, 16, D3DFMT_X8R8G8B8, [](int x, int y) { return Hash(y, x); });
  IDirect3DTexture8* over = Pattern(16, 16, D3DFMT_A8R8G8B8, [](int x, int y) {
    const std::uint32_t h = Hash(x, y);
    const std::uint32_t alpha = y % 3 == 0 ? 0xFFu : y % 3 == 1 ? 0u : h >> 24;
    return (alpha << 24) | (h & 0x00FFFFFFu);
  });
  IDirect3DTexture8* white = White();
  IDirect3DSurface8* back = nullptr;
  dev_->GetRenderTarget(&back);
  Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  Filter(0, D3DTEXF_POINT);
  for (bool alpha_target : {false, true})
    for (DWORD color : {0xFFFFFFFFu, 0x80FF8040u}) {
      SCOPED_TRACE(testing::Message() << "alpha target " << alpha_target << ", colour " << std::hex << color);
      if (alpha_target)
        AlphaTarget();
      else
        dev_->SetRenderTarget(back, nullptr);
      auto render = [&](bool general) {
        BeginCopyScene(under);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFFu);
        // Columns 3..15 of rows 2..14: a group and a part group, inside the copy's row.
        dev_->SetTexture(0, over);
        GeneralPath(white, general);
        Quad(2.5f, 1.5f, 15.5f, 14.5f, color, 13.0f / 16.0f, 13.0f / 16.0f);
        dev_->SetTexture(1, nullptr);
        dev_->EndScene();
        return TargetPixels(16, 16);
      };
      const std::vector<std::uint32_t> fast = ExpectTheGeneralPathsBytes(render);
      // The copy shows beside the picture, opaque.
      EXPECT_EQ(fast[5 * 16 + 1], Hash(5, 1) | 0xFF000000u);
    }
  dev_->SetRenderTarget(back, nullptr);
  back->Release();
  dev_->SetTexture(0, nullptr);
  under->Release();
  over->Release();
  white->Release();
}

// Several pictures blended 1:1 over an opaque copy and over one another,
// in and beside the copy's columns, one faded by its colour, and (in one
// scene) a draw through the per-pixel code among them: each row of the copy
// is written only where no picture covers it, each picture blended over the
// copy's texels where it is the first over them. The bytes equal drawing
// every picture through the per-pixel code, on the back buffer and on an
// A8R8G8B8 target.
TEST_F(Raster, PicturesLayeredOverAnOpaqueCopyAgreeWithTheGeneralPath) {
  Open(64, 8);
  IDirect3DTexture8* under = Pattern(64, 8, D3DFMT_X8R8G8B8, [](int x, int y) { return Hash(y, x); });
  // Runs of four opaque, clear and mixed texels.
  auto texel = [](int x, int y) {
    const std::uint32_t h = Hash(x, y);
    const int kind = (x / 4 + y) % 3;
    const std::uint32_t alpha = kind == 0 ? 0xFFu : kind == 1 ? 0u : h >> 24;
    return (alpha << 24) | (h & 0x00FFFFFFu);
  };
  IDirect3DTexture8* over = Pattern(32, 8, D3DFMT_A8R8G8B8, texel);
  // The same texels in a texture twice as wide: its rows lie a different
  // pitch apart.
  IDirect3DTexture8* wide = Pattern(64, 8, D3DFMT_A8R8G8B8, texel);
  IDirect3DTexture8* white = White();
  IDirect3DTexture8* rt = Texture(64, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DSurface8* back = nullptr;
  dev_->GetRenderTarget(&back);
  Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  Filter(0, D3DTEXF_POINT);
  struct Picture {
    int left, right;
    DWORD color;
    bool general;  // drawn through the per-pixel code in every scene
  };
  // The copy covers columns 4..51. Two apart, one over both and the gap
  // between them, one from left of the copy, one past its right, one faded
  // over the end of one and the copy beside it, then one over most of the
  // row; columns 42..45 of the copy stay uncovered.
  const std::vector<Picture> pictures = {{8, 15, 0xFFFFFFFFu, false},  {30, 37, 0xFFFFFFFFu, false},
                                         {12, 33, 0xFFFFFFFFu, false}, {0, 9, 0xFFFFFFFFu, false},
                                         {46, 63, 0xFFFFFFFFu, false}, {36, 41, 0x80FF8040u, false},
                                         {2, 25, 0xFFFFFFFFu, false}};
  for (bool alpha_target : {false, true})
    for (int between : {-1, 3})
      for (bool mixed : {false, true}) {
        SCOPED_TRACE(testing::Message() << "alpha target " << alpha_target << ", general draw before picture "
                                        << between << ", every other picture from the wide texture " << mixed);
        dev_->SetRenderTarget(alpha_target ? Level0(rt) : back, nullptr);
        auto render = [&](bool general) {
          BeginCopyScene(under);
          Quad(3.5f, -0.5f, 51.5f, 7.5f, 0xFFFFFFFFu, 48.0f / 64.0f, 1.0f);
          for (std::size_t i = 0; i < pictures.size(); ++i) {
            const bool from_wide = mixed && i % 2 == 1;
            dev_->SetTexture(0, from_wide ? wide : over);
            std::vector<Picture> draws = {pictures[i]};
            // A picture through the per-pixel code among the others.
            if (static_cast<int>(i) == between) draws.insert(draws.begin(), Picture{20, 35, 0xFFFFFFFFu, true});
            for (const Picture& p : draws) {
              const bool slow = general || p.general;
              GeneralPath(white, slow, D3DTOP_DISABLE);
              const int w = p.right - p.left + 1;
              Quad(static_cast<float>(p.left) - 0.5f, -0.5f, static_cast<float>(p.right) + 0.5f, 7.5f, p.color,
                   static_cast<float>(w) / (from_wide ? 64.0f : 32.0f), 1.0f);
            }
          }
          dev_->SetTexture(1, nullptr);
          dev_->EndScene();
          return TargetPixels(64, 8);
        };
        const std::vector<std::uint32_t> fast = ExpectTheGeneralPathsBytes(render);
        // The copy shows where no picture lies, opaque.
        EXPECT_EQ(fast[2 * 64 + 43], Hash(2, 39) | 0xFF000000u);
      }
  dev_->SetRenderTarget(back, nullptr);
  back->Release();
  rt->Release();
  dev_->SetTexture(0, nullptr);
  under->Release();
  over->Release();
  wide->Release();
  white->Release();
}

// ---- The native shader programs --------------------------------------------

class Programs : public Raster {
 protected:
  DWORD PixelShader(platform::ShaderProgramId id) {
    const char* text = platform::ShaderProgramText(id);
    LPD3DXBUFFER code = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), 0, nullptr, &code, nullptr), D3D_OK);
    DWORD h = 0;
    EXPECT_EQ(dev_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &h), D3D_OK);
    code->Release();
    return h;
  }
  DWORD VertexShader(platform::ShaderProgramId id, const DWORD* decl) {
    const char* text = platform::ShaderProgramText(id);
    LPD3DXBUFFER code = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), 0, nullptr, &code, nullptr), D3D_OK);
    DWORD h = 0;
    EXPECT_EQ(dev_->CreateVertexShader(decl, static_cast<const DWORD*>(code->GetBufferPointer()), &h, 0), D3D_OK);
    code->Release();
    return h;
  }
  // Draws a clip-space quad over the whole 16 x 16 target, shifted by half a
  // pixel, with coordinates 0..1 in one or two sets.
  void ClipQuad(DWORD vs, bool two_sets) {
    struct V {
      float x, y, z, u0, v0, u1, v1;
    };
    const float d = 1.0f / 16;
    V v[4] = {{-1 - d, -1 + d, 0, 0, 1, 0, 1},
              {-1 - d, 1 + d, 0, 0, 0, 0, 0},
              {1 - d, -1 + d, 0, 1, 1, 1, 1},
              {1 - d, 1 + d, 0, 1, 0, 1, 0}};
    IDirect3DVertexBuffer8* vb = nullptr;
    UINT stride = two_sets ? 28 : 20;
    ASSERT_EQ(dev_->CreateVertexBuffer(4 * stride, D3DUSAGE_DYNAMIC, two_sets ? 0x202u : 0x102u, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, D3DLOCK_DISCARD);
    for (int i = 0; i < 4; ++i) std::memcpy(p + i * stride, &v[i], stride);
    vb->Unlock();
    dev_->SetVertexShader(vs);
    dev_->SetStreamSource(0, vb, stride);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    dev_->SetStreamSource(0, nullptr, 0);
    vb->Release();
  }
  static std::uint32_t Round255(double v) {
    v = std::clamp(v, 0.0, 1.0) * 255.0;
    return static_cast<std::uint32_t>(v + 0.5);
  }
};

const DWORD kDecl1[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
const DWORD kDecl2[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                        D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};

TEST_F(Programs, RuleFadeGivesStageZeroColourAndRuleAlpha) {
  IDirect3DTexture8* pic = Pattern(16, 16, D3DFMT_A8R8G8B8, Hash);
  IDirect3DTexture8* rule = Pattern(16, 16, D3DFMT_A8R8G8B8, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y) << 24; });
  AlphaTarget();
  dev_->SetTexture(0, pic);
  dev_->SetTexture(1, rule);
  Address(0, D3DTADDRESS_CLAMP);
  Address(1, D3DTADDRESS_CLAMP);
  DWORD vs = VertexShader(platform::ShaderProgramId::kRuleFadeVertex, kDecl1);
  dev_->SetPixelShader(PixelShader(platform::ShaderProgramId::kRuleFadePixel));
  for (int level : {0, 300, 512, 1024}) {
    SCOPED_TRACE(level);
    float L = static_cast<float>(level) * (1.0f / 1024);
    float c0[4] = {L, L, L, L};
    dev_->SetPixelShaderConstant(0, c0, 1);
    ClearTarget(0);
    ClipQuad(vs, false);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        double rule_a = (x * 16 + y) / 255.0;
        double a = 1.0 - std::clamp(2.0 * L - rule_a, 0.0, 1.0);
        std::uint32_t want = (Round255(a) << 24) | (Hash(x, y) & 0xFFFFFF);
        std::uint32_t got = TargetPixel(x, y);
        int da = static_cast<int>(got >> 24) - static_cast<int>(want >> 24);
        if ((got & 0xFFFFFF) != (want & 0xFFFFFF) || da < -1 || da > 1) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  dev_->SetPixelShader(0);
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  pic->Release();
  rule->Release();
}

// Two draws of one scene that differ only in the program's constants are
// drawn each with its own: the second, over the whole target, leaves what it
// draws alone.
TEST_F(Programs, DrawsOfOneSceneKeepTheirOwnConstants) {
  IDirect3DTexture8* pic = Pattern(16, 16, D3DFMT_A8R8G8B8, Hash);
  IDirect3DTexture8* rule = Pattern(16, 16, D3DFMT_A8R8G8B8, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y) << 24; });
  AlphaTarget();
  dev_->SetTexture(0, pic);
  dev_->SetTexture(1, rule);
  Address(0, D3DTADDRESS_CLAMP);
  Address(1, D3DTADDRESS_CLAMP);
  DWORD vs = VertexShader(platform::ShaderProgramId::kRuleFadeVertex, kDecl1);
  dev_->SetPixelShader(PixelShader(platform::ShaderProgramId::kRuleFadePixel));
  auto render = [&](std::initializer_list<float> levels) {
    ClearTarget(0);
    dev_->BeginScene();
    for (float level : levels) {
      const float c0[4] = {level, level, level, level};
      dev_->SetPixelShaderConstant(0, c0, 1);
      ClipQuad(vs, false);
    }
    dev_->EndScene();
    return TargetPixels(16, 16);
  };
  const std::vector<std::uint32_t> second = render({0.7f});
  EXPECT_NE(render({0.2f}), second);
  EXPECT_EQ(render({0.2f, 0.7f}), second);
  dev_->SetPixelShader(0);
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  pic->Release();
  rule->Release();
}

TEST_F(Programs, BlurTapsSumFourWeightedSamples) {
  IDirect3DTexture8* pic = Pattern(16, 16, D3DFMT_A8R8G8B8, Hash);
  AlphaTarget();
  for (DWORD s = 0; s < 4; ++s) {
    dev_->SetTexture(s, pic);
    Address(s, D3DTADDRESS_CLAMP);
  }
  DWORD vs = VertexShader(platform::ShaderProgramId::kBlurTapsVertex, kDecl1);
  dev_->SetPixelShader(PixelShader(platform::ShaderProgramId::kBlurTapsPixel));
  const float texel = 1.0f / 16;
  // Taps at -1, 0, +1, +2 texels. The program clamps each vertex's
  // coordinates to [c4, c5]; these bounds leave them alone, so the sampler's
  // clamping decides at the edges.
  float vc[6][4] = {{-texel, 0, 0, 0}, {0, 0, 0, 0}, {texel, 0, 0, 0}, {2 * texel, 0, 0, 0}, {-1, -1, 0, 0}, {2, 2, 0, 0}};
  dev_->SetVertexShaderConstant(0, vc, 6);
  const float w[4] = {0.125f, 0.5f, 0.25f, 0.125f};
  float pc[4][4];
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 4; ++c) pc[k][c] = w[k];
  dev_->SetPixelShaderConstant(0, pc, 4);
  ClearTarget(0);
  ClipQuad(vs, false);
  int wrong = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint32_t got = TargetPixel(x, y);
      for (int sh = 0; sh < 32; sh += 8) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
          int tx = std::clamp(x + k - 1, 0, 15);
          sum += w[k] * ((Hash(tx, y) >> sh) & 255) / 255.0;
        }
        int d = static_cast<int>((got >> sh) & 255) - static_cast<int>(Round255(sum));
        if (d < -1 || d > 1) ++wrong;
      }
    }
  EXPECT_EQ(wrong, 0);
  // One tap of weight 1 is an exact copy (a blur of sigma 0).
  float one[4][4] = {{1, 1, 1, 1}};
  dev_->SetPixelShaderConstant(0, one, 4);
  float zero[4] = {0, 0, 0, 0};
  dev_->SetVertexShaderConstant(0, zero, 1);
  ClearTarget(0);
  ClipQuad(vs, false);
  wrong = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) wrong += TargetPixel(x, y) != Hash(x, y);
  EXPECT_EQ(wrong, 0);
  dev_->SetPixelShader(0);
  for (DWORD s = 0; s < 4; ++s) dev_->SetTexture(s, nullptr);
  pic->Release();
}

// The whole-row taps (an integer sum, float steps only near a rounding step)
// against the program's one-texel float steps, byte for byte: the quads of
// Gaussian kernels of every strength 0..24 and some between, weights that
// differ by channel, reach the clamp at 1, are zero or below the smallest
// normal float; random texels with and without an X8 stage's alpha; every
// row length up to 40 (the tails).
TEST(BlurTapsRow, GivesTheOneTexelStepsBytes) {
  if (!platform::ProcessorHas(platform::kProcessorAVX2)) GTEST_SKIP() << "no AVX2";
  std::vector<std::array<std::array<float, 4>, 4>> sets;
  auto same = [](float a, float b, float c, float d) {
    std::array<std::array<float, 4>, 4> w;
    const float v[4] = {a, b, c, d};
    for (int s = 0; s < 4; ++s) w[static_cast<std::size_t>(s)].fill(v[s]);
    return w;
  };
  for (double sigma : {0.0, 0.3, 0.5, 1.0, 1.7, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0,
                       14.0, 15.0, 16.0, 17.0, 18.0, 19.0, 20.0, 21.0, 22.0, 23.0, 23.4, 24.0}) {
    // As the blur passes make them: exp(-i^2 / (2 s^2)) over the total, four
    // taps a quad.
    const int r = sigma > 0.0 ? static_cast<int>(3.0 * sigma) : 0;
    std::vector<float> w(static_cast<std::size_t>(r) + 1);
    float total = 0.0f;
    for (int i = 0; i <= r; ++i) {
      w[static_cast<std::size_t>(i)] = sigma > 0.0 ? static_cast<float>(std::exp(-double(i) * i / (2 * sigma * sigma))) : 1.0f;
      total += i == 0 ? w[0] : 2.0f * w[static_cast<std::size_t>(i)];
    }
    for (int i0 = -r; i0 <= r; i0 += 4) {
      float q[4];
      for (int k = 0; k < 4; ++k) q[k] = std::abs(i0 + k) <= r ? w[static_cast<std::size_t>(std::abs(i0 + k))] / total : 0.0f;
      sets.push_back(same(q[0], q[1], q[2], q[3]));
    }
  }
  sets.push_back(same(1.0f, 0.0f, 0.0f, 0.0f));
  sets.push_back(same(0.5f, 0.5f, 0.25f, 0.0f));       // sums past 1
  sets.push_back(same(1e-39f, 2e-40f, 0.25f, 1e-30f));  // subnormal products
  sets.push_back(same(0.0f, 0.0f, 0.0f, 0.0f));
  sets.push_back(same(1.0f / 3, 1.0f / 7, 1.0f / 11, 1.0f / 255));
  std::mt19937 rng(52);
  std::uniform_real_distribution<float> any(0.0f, 0.3f);
  for (int i = 0; i < 40; ++i) {
    std::array<std::array<float, 4>, 4> w;
    for (auto& stage : w)
      for (float& c : stage) c = any(rng);
    sets.push_back(w);
  }
  constexpr int kRow = 40;
  std::vector<std::uint32_t> texels(4 * kRow);
  for (std::size_t set = 0; set < sets.size(); ++set) {
    float weights[4][4];
    for (int s = 0; s < 4; ++s)
      for (int c = 0; c < 4; ++c) weights[s][c] = sets[set][static_cast<std::size_t>(s)][static_cast<std::size_t>(c)];
    for (int round = 0; round < 60; ++round) {
      for (std::uint32_t& t : texels) t = static_cast<std::uint32_t>(rng());
      const std::uint32_t alpha_or[4] = {0, round % 3 == 0 ? 0xFF000000u : 0u, 0, 0};
      const std::uint32_t* rows[4] = {&texels[0], &texels[kRow], &texels[2 * kRow], &texels[3 * kRow]};
      const int n = 1 + (round * 7 + static_cast<int>(set)) % kRow;
      std::uint32_t out[kRow];
      platform::raster_simd::BlurTapsRowAvx2(rows, alpha_or, weights, n, out);
      for (int i = 0; i < n; ++i) {
        __m128 acc = _mm_setzero_ps();
        for (int s = 0; s < 4; ++s)
          acc = platform::BlurTapsStep(acc, platform::BlurTapsTexel(rows[s][i] | alpha_or[s]), _mm_loadu_ps(weights[s]),
                                       s == 0);
        ASSERT_EQ(out[i], platform::BlurTapsOutput(acc)) << "set " << set << ", round " << round << ", pixel " << i;
      }
    }
  }
}

TEST_F(Programs, StreakNoiseReadsThePictureAtDisplacedCoordinates) {
  IDirect3DTexture8* pic = Pattern(16, 16, D3DFMT_A8R8G8B8, Hash);
  // Red channel of the noise row: 128 + d, d = (x % 5) - 2 texel steps.
  IDirect3DTexture8* noise = Pattern(16, 16, D3DFMT_A8R8G8B8, [](int x, int) {
    return 0x80008080u | (static_cast<std::uint32_t>(128 + (x % 5) - 2) << 16);
  });
  AlphaTarget();
  dev_->SetTexture(0, pic);
  dev_->SetTexture(1, noise);
  Address(0, D3DTADDRESS_WRAP);
  Address(1, D3DTADDRESS_WRAP);
  DWORD vs = VertexShader(platform::ShaderProgramId::kStreakNoiseVertex, kDecl2);
  dev_->SetPixelShader(PixelShader(platform::ShaderProgramId::kStreakNoisePixel));
  const double k = 2.0;  // c0 scales (2 noise - 1) = d / 127.5 into coordinates
  float c[4][4] = {{static_cast<float>(k * 127.5 / 128.0 / 16), 0, 0, 0},
                   {1, 1, 0, 0},
                   {0, 0, 0, 0},
                   {1.0f / 16, 1.0f / 16, 0, 0}};
  dev_->SetPixelShaderConstant(0, c, 4);
  ClearTarget(0);
  ClipQuad(vs, true);
  int wrong = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      double n = (128 + (x % 5) - 2) / 255.0;
      double u = (x + 0.5) / 16 + c[0][0] * (2 * n - 1);
      if (u > 1) u = 1 - 1.0 / 16;  // beyond c1: c1 - c3
      if (u < 0) u = 0;             // negative: c2
      double s = u * 16;
      if (std::fabs(s - std::round(s)) < 0.01) continue;
      int tx = std::min(static_cast<int>(std::floor(s)), 15);
      wrong += TargetPixel(x, y) != Hash(tx, y);
    }
  EXPECT_EQ(wrong, 0);
  dev_->SetPixelShader(0);
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  pic->Release();
  noise->Release();
}

// The streak program's row kernels (the whole-row one for quads that are not
// turned, with noise read one to one or gathered, and the general one) against
// the per-pixel path, byte for byte: noise that displaces along rows only
// (the transition's rows), along columns only, or both ways at random;
// filters, addressing, picture formats and displacements large enough to
// reach the program's clamps and selects; widths that leave partial groups.
TEST_F(Programs, StreakRowsGiveThePerPixelPathsBytes) {
  struct Restore {
    ~Restore() { platform::SetD3DProgramRowPath(true); }
  } restore;
  // kRamps: the transition's own noise, rows of ramps j, j - 1, ..., -j in
  // red (neighbouring pixels read neighbouring texels, jumps between ramps).
  enum class Noise { kRows, kColumns, kBoth, kRamps };
  struct Case {
    int w, h;          // target and picture
    int nw;            // noise width (rows of 32)
    Noise noise;
    bool pic_linear, noise_linear;
    DWORD pic_address;
    D3DFORMAT pic_format;
    float scale;       // c0
    bool turned;       // noise rows run down the columns
    float c2 = 0.0f;   // what a coordinate below zero becomes
  };
  const Case cases[] = {
      {203, 37, 203, Noise::kRows, false, false, D3DTADDRESS_CLAMP, D3DFMT_X8R8G8B8, 0.3f, false},
      {203, 37, 203, Noise::kRows, false, false, D3DTADDRESS_WRAP, D3DFMT_A8R8G8B8, 0.3f, false},
      {203, 37, 150, Noise::kRows, false, false, D3DTADDRESS_CLAMP, D3DFMT_X8R8G8B8, 0.3f, false},
      {160, 29, 160, Noise::kBoth, false, false, D3DTADDRESS_CLAMP, D3DFMT_A8R8G8B8, 0.8f, false},
      {160, 29, 160, Noise::kColumns, false, false, D3DTADDRESS_WRAP, D3DFMT_X8R8G8B8, 0.5f, false},
      {203, 37, 203, Noise::kRows, true, false, D3DTADDRESS_CLAMP, D3DFMT_X8R8G8B8, 0.3f, false},
      {203, 37, 203, Noise::kRows, false, true, D3DTADDRESS_WRAP, D3DFMT_X8R8G8B8, 0.3f, false},
      {131, 40, 40, Noise::kColumns, false, false, D3DTADDRESS_WRAP, D3DFMT_X8R8G8B8, 0.3f, true},
      {131, 40, 40, Noise::kBoth, true, true, D3DTADDRESS_CLAMP, D3DFMT_A8R8G8B8, 2.0f, true},
      // Ramps over rows longer than a block of pixels, the displacement
      // reaching both edges (clamped and wrapped), an odd width.
      {613, 21, 613, Noise::kRamps, false, false, D3DTADDRESS_CLAMP, D3DFMT_X8R8G8B8, 100.0f / 613, false},
      {613, 21, 613, Noise::kRamps, false, false, D3DTADDRESS_WRAP, D3DFMT_A8R8G8B8, 100.0f / 613, false},
      {517, 19, 517, Noise::kRamps, false, false, D3DTADDRESS_CLAMP, D3DFMT_A8R8G8B8, 0.5f, false},
      // Below zero: a negative coordinate, one far enough to be pinned.
      {517, 19, 517, Noise::kRamps, false, false, D3DTADDRESS_CLAMP, D3DFMT_X8R8G8B8, 0.5f, false, -0.3f},
      {517, 19, 517, Noise::kRamps, false, false, D3DTADDRESS_WRAP, D3DFMT_X8R8G8B8, 0.5f, false, -0.3f},
      {203, 37, 203, Noise::kRows, false, false, D3DTADDRESS_WRAP, D3DFMT_A8R8G8B8, 0.5f, false, 5000.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " noise " << c.nw << " kind "
                                    << static_cast<int>(c.noise) << " linear " << c.pic_linear << c.noise_linear
                                    << " turned " << c.turned << " c2 " << c.c2);
    Make(platform::DefaultCapsProfile(), 16, 16);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    auto fill = [&](IDirect3DTexture8* t, int w, int h, const std::function<std::uint32_t(int, int)>& fn) {
      D3DLOCKED_RECT lr{};
      ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::uint32_t v = fn(x, y);
          std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
        }
      t->UnlockRect(0);
    };
    // Sides rounded up to powers of two, as the engine's textures are.
    auto pow2 = [](int v) {
      int p = 1;
      while (p < v) p *= 2;
      return p;
    };
    const int tw = pow2(c.w), th = pow2(c.h), ntw = pow2(c.nw);
    IDirect3DTexture8* pic = Texture(tw, th, c.pic_format, D3DPOOL_MANAGED);
    fill(pic, tw, th, [](int x, int y) { return Hash(x, y) | 0x01000000u; });
    IDirect3DTexture8* noise = Texture(ntw, 32, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    fill(noise, c.nw, 32, [&](int x, int y) {
      const std::uint32_t h = Hash(x * 7 + 3, y * 5 + 1);
      switch (c.noise) {
        case Noise::kRows: return 0x80008080u | (h & 0xFF0000u);
        case Noise::kColumns: return 0x80800080u | (h & 0xFF00u);
        case Noise::kRamps: {
          // Ramps of height 1 + (row % 90), each row starting part way in.
          const int j = 1 + (y * 37) % 90, period = 2 * j + 1;
          const int d = j - (x + y * 11) % period;
          return 0x80008080u | (static_cast<std::uint32_t>(128 + d) << 16);
        }
        default: return h;
      }
    });
    IDirect3DTexture8* rt = Texture(c.w, c.h, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    dev_->SetRenderTarget(Level0(rt), nullptr);
    rt->Release();  // the device keeps it while it is the target
    D3DVIEWPORT8 viewport{0, 0, static_cast<DWORD>(c.w), static_cast<DWORD>(c.h), 0.0f, 1.0f};
    dev_->SetViewport(&viewport);
    dev_->SetTexture(0, pic);
    dev_->SetTexture(1, noise);
    Address(0, c.pic_address);
    Address(1, D3DTADDRESS_WRAP);
    Filter(0, c.pic_linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    Filter(1, c.noise_linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    const DWORD vs = VertexShader(platform::ShaderProgramId::kStreakNoiseVertex, kDecl2);
    dev_->SetPixelShader(PixelShader(platform::ShaderProgramId::kStreakNoisePixel));
    const float u0 = static_cast<float>(c.w) / tw, v0 = static_cast<float>(c.h) / th;
    const float pc[4][4] = {{c.scale, c.scale, 0, 0}, {u0, v0, 0, 0}, {c.c2, c.c2, 0, 0}, {u0 / c.w, v0 / c.h, 0, 0}};
    dev_->SetPixelShaderConstant(0, pc, 4);
    // The quad as the transition sets it: half a pixel shifted, the noise one
    // texel a pixel along its rows.
    const float nu = static_cast<float>(c.nw) / ntw, rows = static_cast<float>(c.turned ? c.w : c.h) / 32;
    const float dx = -1.0f / c.w, dy = 1.0f / c.h;
    struct V {
      float x, y, z, u0, v0, u1, v1;
    };
    std::vector<std::uint32_t> frames[2];
    for (int pass = 0; pass < 2; ++pass) {
      platform::SetD3DProgramRowPath(pass == 0);
      ClearTarget(0x40302010u);
      V quad[4];
      if (!c.turned) {
        quad[0] = {-1 + dx, -1 + dy, 0, 0, v0, 0, rows};
        quad[1] = {-1 + dx, 1 + dy, 0, 0, 0, 0, 0};
        quad[2] = {1 + dx, -1 + dy, 0, u0, v0, nu, rows};
        quad[3] = {1 + dx, 1 + dy, 0, u0, 0, nu, 0};
      } else {
        quad[0] = {-1 + dx, -1 + dy, 0, 0, v0, nu, 0};
        quad[1] = {-1 + dx, 1 + dy, 0, 0, 0, 0, 0};
        quad[2] = {1 + dx, -1 + dy, 0, u0, v0, nu, rows};
        quad[3] = {1 + dx, 1 + dy, 0, u0, 0, 0, rows};
      }
      IDirect3DVertexBuffer8* vb = nullptr;
      ASSERT_EQ(dev_->CreateVertexBuffer(sizeof(quad), D3DUSAGE_DYNAMIC, 0x202u, D3DPOOL_DEFAULT, &vb), D3D_OK);
      BYTE* p = nullptr;
      vb->Lock(0, 0, &p, D3DLOCK_DISCARD);
      std::memcpy(p, quad, sizeof(quad));
      vb->Unlock();
      dev_->SetVertexShader(vs);
      dev_->SetStreamSource(0, vb, sizeof(V));
      ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
      dev_->SetStreamSource(0, nullptr, 0);
      vb->Release();
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) frames[pass].push_back(TargetPixel(x, y));
    }
    EXPECT_EQ(Differ(frames[0], frames[1]), 0u);
    // Not a plain copy: the noise moved something.
    int moved = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) moved += (frames[0][y * c.w + x] & 0xFFFFFFu) != (Hash(x, y) & 0xFFFFFFu);
    EXPECT_GT(moved, c.w * c.h / 4);
    dev_->SetPixelShader(0);
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    pic->Release();
    noise->Release();
  }
}

// ---- Threads -------------------------------------------------------------------

TEST_F(Raster, FramesAreIdenticalForAnyThreadCount) {
  Open(320, 240);
  IDirect3DTexture8* pic = Pattern(64, 64, D3DFMT_A8R8G8B8, Hash);
  auto draw_frame = [&] {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
    dev_->SetTexture(0, pic);
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-40.0f, 360.0f), q(0.2f, 1.0f), uv(-0.5f, 2.0f);
    for (int i = 0; i < 24; ++i) {
      Filter(0, i % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
      Address(0, i % 3 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
      TL1 v[3];
      for (auto& p : v) p = {pos(rng), pos(rng), 0, q(rng), static_cast<DWORD>(rng()), uv(rng), uv(rng)};
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TL1));
    }
    Quad(9.5f, 19.5f, 9.5f + 64, 19.5f + 64, 0xFFFFFFFF);  // a 1:1 copy
    Blend(D3DBLEND_SRCCOLOR, D3DBLEND_ONE);
    Quad(0, 0, 320, 240, 0x80808080, 3.0f, 2.0f);
    return BackPixels(320, 240);
  };
  platform::SetD3DRasterThreads(1);
  std::vector<std::uint32_t> one = draw_frame();
  for (int threads : {2, 3, 8}) {
    platform::SetD3DRasterThreads(threads);
    EXPECT_TRUE(draw_frame() == one) << threads << " threads";
  }
  dev_->SetTexture(0, nullptr);
  pic->Release();
}

// Translucent quads tall enough to be split over the threads, each blended
// over the last: every draw must have finished all of its rows before the
// next one starts, and the presented frame must hold all of them.
void DiffuseQuads(const std::function<void(float, float, float, float, DWORD)>& quad) {
  static const DWORD kColours[] = {0x80FF0000u, 0x6000FF00u, 0xA00000FFu, 0x40FFFFFFu, 0xC0FF8000u, 0x2000FFFFu};
  for (int i = 0; i < 12; ++i) {
    float l = static_cast<float>(i * 9) - 0.5f, t = static_cast<float>(i % 4) - 0.5f;
    quad(l, t, l + 180.0f, t + 230.0f, kColours[i % 6]);
  }
}

TEST_F(Raster, OverlappingBlendedDrawsPresentAlikeForAnyThreadCount) {
  Open(320, 240);
  std::vector<platform::D3DPresentedFrame> frames;
  platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f); });
  auto frame = [&] {
    ClearTarget(0xFF000000u);
    dev_->BeginScene();
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    DiffuseQuads([&](float l, float t, float r, float b, DWORD c) { Quad(l, t, r, b, c); });
    dev_->EndScene();
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    return frames.back().pixels;
  };
  platform::SetD3DRasterThreads(1);
  std::vector<std::uint32_t> one = frame();
  ASSERT_EQ(one.size(), 320u * 240u);
  // Only the first quad covers (0, 100): red at half strength over black.
  EXPECT_EQ(one[100 * 320] & 0xFFFFFFu, 0x800000u);
  EXPECT_NE(one[100 * 320 + 150], one[100 * 320]);
  // Several frames in a row: the workers are idle, spinning or asleep.
  platform::SetD3DRasterThreads(8);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame() == one) << "frame " << i;
  platform::SetD3DRasterThreads(0);
  platform::SetD3DPresentHook(nullptr);
}

// Pixels read back before the scene ends (a render-target texture peeked and
// then sampled onto the back buffer) hold every draw made before the read.
TEST_F(Raster, ReadsInTheMiddleOfASceneSeeEveryEarlierDraw) {
  Open(320, 240);
  IDirect3DTexture8* rt = Texture(256, 256, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DSurface8* back = nullptr;
  dev_->GetRenderTarget(&back);
  auto frame = [&] {
    dev_->BeginScene();
    dev_->SetRenderTarget(Level0(rt), nullptr);
    ClearTarget(0x00000000u);
    dev_->SetTexture(0, nullptr);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    DiffuseQuads([&](float l, float t, float r, float b, DWORD c) { Quad(l, t, r, b, c); });
    std::vector<std::uint32_t> out;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) out.push_back(Pixel32(Level0(rt), x, y));
    dev_->SetRenderTarget(back, nullptr);
    ClearTarget(0xFF204060u);
    dev_->SetTexture(0, rt);
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Quad(-0.5f, -0.5f, 319.5f, 239.5f, 0xFFFFFFFFu, 1.25f, 0.9375f);
    Quad(20.5f, 10.5f, 300.5f, 230.5f, 0x80FFFFFFu);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    AppendPixels(out, false, 320, 240);
    return out;
  };
  platform::SetD3DRasterThreads(1);
  std::vector<std::uint32_t> one = frame();
  // The first quad alone over transparent black (alpha blends like colour).
  EXPECT_EQ(one[100 * 256], 0x40800000u);
  platform::SetD3DRasterThreads(8);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(frame() == one) << "frame " << i;
  platform::SetD3DRasterThreads(0);
  back->Release();
  rt->Release();
}

// Draws are recorded and drawn when their pixels are needed. A scene that
// locks its target halfway, writes into a texture a recorded draw reads,
// releases another and clears between draws gives the pixels of drawing
// every call at once.
TEST_F(Raster, DeferredScenesMatchDrawingAtOnce) {
  Open(320, 240);
  auto scene = [&](bool deferred) {
    platform::SetD3DDeferredDrawing(deferred);
    IDirect3DTexture8* pic = Pattern(64, 64, D3DFMT_A8R8G8B8, Hash);
    IDirect3DTexture8* gone = Pattern(32, 32, D3DFMT_X8R8G8B8, [](int x, int y) { return Hash(y, x); });
    std::vector<std::uint32_t> out;
    dev_->BeginScene();
    ClearTarget(0xFF102030u);
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    Filter(0, D3DTEXF_LINEAR);
    dev_->SetTexture(0, pic);
    Quad(10.5f, 5.5f, 300.5f, 230.5f, 0xC0FFFFFFu, 1.3f, 0.9f);
    dev_->SetTexture(0, gone);
    Quad(-20.0f, 100.0f, 200.0f, 180.0f, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    gone->Release();  // the recorded draw still reads it
    // The target locked mid-scene holds both draws.
    IDirect3DSurface8* back = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(back->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        out.push_back(v);
      }
    back->UnlockRect();
    back->Release();
    // A texture changed after a draw that reads it: that draw keeps the old texels.
    dev_->SetTexture(0, pic);
    Quad(40.5f, 30.5f, 104.5f, 94.5f, 0xFFFFFFFFu);
    EXPECT_EQ(pic->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0x7F, 64 * 4);
    pic->UnlockRect(0);
    Quad(150.5f, 30.5f, 214.5f, 94.5f, 0xFFFFFFFFu);
    Filter(0, D3DTEXF_POINT);
    Quad(0.0f, 200.0f, 320.0f, 240.0f, 0x80FFFFFFu, 0.5f, 0.25f);
    D3DRECT band{0, 60, 320, 70};
    dev_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    Quad(100.0f, 50.0f, 140.0f, 80.0f, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    pic->Release();
    dev_->EndScene();
    AppendPixels(out, false, 320, 240);
    return out;
  };
  std::vector<std::uint32_t> reference = scene(false);
  ASSERT_EQ(reference.size(), 2u * 320u * 240u);
  // The lock saw the first draws, not the cleared target.
  EXPECT_NE(reference[120 * 320 + 100], 0xFF102030u);
  for (int threads : {1, 8}) {
    platform::SetD3DRasterThreads(threads);
    EXPECT_TRUE(scene(true) == reference) << threads << " threads";
  }
  platform::SetD3DDeferredDrawing(true);
}

// Rotated, scaled and tilted pictures through the eight-pixel span sampler
// and through the one-pixel sampler give the same bytes.
TEST_F(Raster, SpanSamplerMatchesOnePixelSampling) {
  Open(600, 200);
  IDirect3DTexture8* a8 = Pattern(64, 32, D3DFMT_A8R8G8B8, Hash);
  IDirect3DTexture8* x8 = Pattern(64, 32, D3DFMT_X8R8G8B8, Hash);
  auto frame = [&] {
    std::vector<std::uint32_t> out;
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    for (IDirect3DTexture8* tex : {a8, x8})
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
          dev_->SetTexture(0, tex);
          Filter(0, filter);
          Address(0, address);
          ClearTarget(0xFF000000u);
          // Turned and scaled, affine; spans longer than one chunk.
          TL1 turned[4] = {{-40.3f, 10.2f, 0, 1, 0xFFFFFFFFu, -0.4f, -0.3f},
                           {630.1f, -20.7f, 0, 1, 0xFFFFFFFFu, 3.7f, -0.2f},
                           {-10.6f, 190.4f, 0, 1, 0xFFFFFFFFu, -0.5f, 1.6f},
                           {610.9f, 215.3f, 0, 1, 0xFFFFFFFFu, 3.3f, 1.9f}};
          dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
          dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, turned, sizeof(TL1));
          // Tilted: perspective-correct, faded.
          TL1 tilted[4] = {{50.5f, 20.5f, 0, 1.0f, 0xA0FFFFFFu, 0, 0},
                           {420.5f, 40.5f, 0, 0.3f, 0xA0FFFFFFu, 2.0f, 0},
                           {60.5f, 180.5f, 0, 1.0f, 0xA0FFFFFFu, 0, 1.0f},
                           {430.5f, 150.5f, 0, 0.3f, 0xA0FFFFFFu, 2.0f, 1.0f}};
          dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, tilted, sizeof(TL1));
          AppendPixels(out, false, 600, 200);
        }
    dev_->SetTexture(0, nullptr);
    return out;
  };
  EXPECT_EQ(DifferWithoutAvx2(frame), 0u);
  a8->Release();
  x8->Release();
}

// Thin quads turned every way (28 about one point), a picture shrunk onto
// each as a streak of rain: most rows are short, and the two triangles'
// pieces of a row meet (drawn together in one pass on AVX2, each pixel with
// its own triangle's coordinates and diffuse colour). The bytes equal the
// one-pixel sampler's, with every filter, colour and target:
// - quads of one colour, 32 x 3 pixels, drawn outside a scene;
// - quads fading from one end to the other (each corner's own colour and
//   alpha, as sprays of rain fade in from their heads), wrapped or clamped
//   where the streak's rows start at the picture's edge, 32 or 100 pixels
//   long (some rows of a quad turned a little are then all long).
TEST_F(Raster, ThinTurnedQuadsGiveTheOnePixelSamplersBytes) {
  struct Round {
    DWORD address, filter;
    float length;
    DWORD color;  // of every corner, or 0: fading from head to tail
  };
  struct Case {
    const char* name;
    int w;
    float x;  // the point the quads turn about is 9 pixels from (x, 47.6)
    bool in_scene;
    std::vector<Round> rounds;
  };
  std::vector<Round> fading;
  for (DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP})
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
      for (float length : {32.0f, 100.0f}) fading.push_back({address, filter, length, 0});
  const Case cases[] = {
      {"one colour",
       96,
       48.3f,
       false,
       {{D3DTADDRESS_CLAMP, D3DTEXF_POINT, 32.0f, 0xFFFFFFFFu},
        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, 32.0f, 0x80C8C8C8u},
        {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 32.0f, 0xFFFFFFFFu},
        {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 32.0f, 0x80C8C8C8u}}},
      {"fading", 128, 64.3f, true, fading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(static_cast<UINT>(c.w), 96);
    IDirect3DTexture8* pic = Pattern(64, 16, D3DFMT_A8R8G8B8, Hash);
    auto frame = [&](bool alpha_target) {
      std::vector<std::uint32_t> out;
      StartBlendedPictures(alpha_target, c.w, 96, pic);
      for (const Round& r : c.rounds) {
        Address(0, r.address);
        Filter(0, r.filter);
        ClearTarget(0xFF203040u);
        if (c.in_scene) dev_->BeginScene();
        for (int k = 0; k < 28; ++k) {
          if (r.color != 0) {
            ThinQuad(k, c.x, 47.6f, r.length / 2,
                     {{{0, 0, r.color}, {1, 0, r.color}, {0, 1, r.color}, {0.6f, 0.7f, r.color}}});
          } else {
            // Head clear and white, tail tinted and nearly opaque, the last
            // corner's colour off the parallelogram's plane too.
            const DWORD head = static_cast<DWORD>(k * 9) << 24 | 0xFFFFFFu;
            ThinQuad(k, c.x, 47.6f, r.length / 2,
                     {{{0, 0, head}, {1, 0, 0xC8FF8040u}, {0, 0.3f, head}, {0.6f, 0.35f, 0x6040C0FFu}}});
          }
        }
        if (c.in_scene) dev_->EndScene();
        AppendPixels(out, alpha_target, c.w, 96);
      }
      dev_->SetTexture(0, nullptr);
      return out;
    };
    ExpectAlikeWithoutAvx2OnEitherTarget(frame);
    pic->Release();
  }
}

// A spray of thin streaks over an opaque picture: the draws after the last
// one that hides anything are drawn over the rows as they are, the ones up
// to it (and the one right after) with hidden spans skipped. The pixels
// equal those of shading every draw in full, wherever the last hiding draw
// (a picture, a fill) falls among the streaks, at one and eight threads.
TEST_F(Raster, DrawsAfterTheLastHidingDrawGiveTheFullDrawsBytes) {
  Open(160, 120);
  IDirect3DTexture8* solid = Pattern(64, 64, D3DFMT_A8R8G8B8, [](int x, int y) { return Hash(x, y) | 0xFF000000u; });
  IDirect3DTexture8* streak = Pattern(64, 16, D3DFMT_A8R8G8B8, Hash);
  struct Case {
    const char* name;
    int hider;  // the streak before which a hiding draw comes
    bool fill;
  };
  const Case cases[] = {{"background only", -1, false},
                        {"a picture among the first streaks", 10, false},
                        {"a fill among the first streaks", 8, true},
                        {"a picture among the last streaks", 90, false}};
  auto scene = [&](const Case& c) {
    auto opaque = [&](float l, float t, float r, float b) {
      dev_->SetTexture(0, solid);
      Quad(l, t, r, b, 0xFFFFFFFFu);
    };
    dev_->BeginScene();
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    Filter(0, D3DTEXF_LINEAR);
    Address(0, D3DTADDRESS_CLAMP);
    opaque(-0.5f, -0.5f, 159.5f, 119.5f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 100; ++i) {
      if (i == c.hider) {
        if (c.fill) {
          D3DRECT band{30, 20, 120, 70};
          dev_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
        } else {
          opaque(40.3f, 30.6f, 110.2f, 90.7f);
        }
      }
      dev_->SetTexture(0, streak);
      const float a = 6.2831853f * unit(random), cs = std::cos(a), sn = std::sin(a);
      const float cx = 160.0f * unit(random), cy = 120.0f * unit(random), h = 8.0f + 24.0f * unit(random);
      auto at = [&](float x, float y, float u, float v, DWORD color) {
        return TL1{cx + x * cs - y * sn, cy + x * sn + y * cs, 0, 1, color, u, v};
      };
      // Every other streak fades from end to end.
      const DWORD tail = i % 2 == 0 ? 0x80C8C8C8u : 0xC0FF8040u;
      TL1 v[4] = {at(-h, -1.5f, 0, 0, 0x80C8C8C8u), at(h, -1.5f, 1, 0, tail), at(-h, 1.5f, 0, 0.3f, 0x80C8C8C8u),
                  at(h, 1.5f, 1, 0.3f, tail)};
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
    }
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    return BackPixels(160, 120);
  };
  for (const Case& c : cases)
    ExpectFastPathAlike(platform::SetD3DHiddenSpanSkipping, {platform::D3DHiddenSpanBatchCount}, true, c.name,
                        [&] { return scene(c); });
  solid->Release();
  streak->Release();
}

// Draws of a scene under a later opaque draw are partly skipped; the pixels
// equal those of shading every draw in full, whatever the pictures, filters,
// blending, scales, turns and thread count. Pictures with any alpha below
// 255, or faded, hide nothing (the fill in the middle still does).
TEST_F(Raster, SkippedHiddenSpansGiveTheFullDrawsBytes) {
  Open(320, 240);
  IDirect3DTexture8* solid = Pattern(64, 64, D3DFMT_A8R8G8B8, [](int x, int y) { return Hash(x, y) | 0xFF000000u; });
  IDirect3DTexture8* x8 = Pattern(32, 16, D3DFMT_X8R8G8B8, [](int x, int y) { return Hash(y, x) & 0x00FFFFFFu; });
  IDirect3DTexture8* holes = Pattern(64, 64, D3DFMT_A8R8G8B8, [](int x, int y) {
    return (x + y) % 7 == 0 ? Hash(x, y) & 0x00FFFFFFu : Hash(x, y) | 0xFF000000u;
  });
  struct Case {
    const char* name;
    IDirect3DTexture8* picture;
    DWORD filter, address;
    bool blend;
    DWORD color;
    bool hides;  // the pictures hide what lies below
  };
  const Case cases[] = {
      {"opaque linear clamp", solid, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, true, 0xFFFFFFFFu, true},
      {"opaque point wrap", solid, D3DTEXF_POINT, D3DTADDRESS_WRAP, true, 0xFFFFFFFFu, true},
      {"no alpha, tinted", x8, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true, 0xFF80C0FFu, true},
      {"blending off", holes, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, false, 0x80FFFFFFu, true},
      {"holes", holes, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, true, 0xFFFFFFFFu, false},
      {"faded", solid, D3DTEXF_POINT, D3DTADDRESS_CLAMP, true, 0xFEFFFFFFu, false},
  };
  // Scaled from a fraction up to twenty times, turned, partly off the target,
  // between a translucent diffuse quad and a fill of part of the target.
  auto scene = [&](const Case& c) {
    dev_->BeginScene();
    ClearTarget(0xFF102030u);
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? TRUE : FALSE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Filter(0, c.filter);
    Address(0, c.address);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 24; ++i) {
      if (i == 8) {
        D3DRECT band{40, 30, 200, 90};
        dev_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
      }
      if (i == 16) {
        dev_->SetTexture(0, nullptr);
        Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        Quad(30.3f, 20.6f, 290.2f, 210.7f, 0x80FF4000u);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? TRUE : FALSE);
        Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      }
      dev_->SetTexture(0, c.picture);
      const float scale = i % 5 == 0 && i < 10 ? 20.0f * unit(random) : 0.2f + 2.0f * unit(random);
      const float turn = i % 3 == 0 ? 0.0f : 6.2831853f * unit(random);
      const float cx = -40.0f + 400.0f * unit(random), cy = -30.0f + 300.0f * unit(random);
      const float h = 32.0f * scale, cs = std::cos(turn) * h, sn = std::sin(turn) * h;
      TL1 v[4] = {{cx - cs + sn, cy - sn - cs, 0, 1, c.color, 0, 0},
                  {cx + cs + sn, cy + sn - cs, 0, 1, c.color, 1, 0},
                  {cx - cs - sn, cy - sn + cs, 0, 1, c.color, 0, 1},
                  {cx + cs - sn, cy + sn + cs, 0, 1, c.color, 1, 1}};
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1));
    }
    // A 1:1 copy of the picture last.
    Quad(99.5f, 59.5f, 163.5f, 123.5f, c.color);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    return BackPixels(320, 240);
  };
  for (const Case& c : cases)
    ExpectFastPathAlike(platform::SetD3DHiddenSpanSkipping, {platform::D3DHiddenSpanBatchCount}, c.hides, c.name,
                        [&] { return scene(c); });
  solid->Release();
  x8->Release();
  holes->Release();
}

// Pictures drawn to scale (texels 1:1 on pixels), enlarged or shrunk as two
// triangles are taken as one rectangle; the pixels equal those of walking
// each triangle, whatever the rectangle's edges, diagonal and winding, the
// filter, the clip, what lies under and over it and the thread count. Pairs
// that are not such a rectangle (overlapping, reading past the texture,
// halves mapping the picture differently) are walked as before.
TEST_F(Raster, CopyRectanglesGiveTheWalkedTrianglesBytes) {
  Open(320, 240);
  IDirect3DTexture8* x8 = Pattern(512, 256, D3DFMT_X8R8G8B8, Hash);
  IDirect3DTexture8* a8 = Pattern(128, 64, D3DFMT_A8R8G8B8, [](int x, int y) { return Hash(y, x); });
  IDirect3DTexture8* solid = Pattern(64, 64, D3DFMT_A8R8G8B8, [](int x, int y) { return Hash(x, y) | 0xFF000000u; });
  enum Shape { kStrip, kList, kListTurned, kOverlapping };
  // Texel (x - ox, y - oy) on pixel (x, y), over (l, t) - (r, b).
  // A quad of corners tl, tr, bl, br as a strip or as one of the lists.
  auto quad = [&](IDirect3DTexture8* tex, const TL1& tl, const TL1& tr, const TL1& bl, const TL1& br, Shape shape) {
    const TL1 strip[4] = {tl, tr, bl, br};
    const TL1 lists[3][6] = {{tl, tr, br, tl, br, bl}, {tl, bl, br, br, tr, tl}, {tl, tr, br, tl, tr, bl}};
    dev_->SetTexture(0, tex);
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    if (shape == kStrip)
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TL1));
    else
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, lists[shape - 1], sizeof(TL1));
  };
  auto picture = [&](IDirect3DTexture8* tex, float l, float t, float r, float b, float ox, float oy, DWORD color,
                     Shape shape) {
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    const float w = static_cast<float>(desc.Width), h = static_cast<float>(desc.Height);
    auto at = [&](float x, float y) { return TL1{x, y, 0, 1, color, (x - ox + 0.5f) / w, (y - oy + 0.5f) / h}; };
    quad(tex, at(l, t), at(r, t), at(l, b), at(r, b), shape);
  };
  // Texture corners (u0, v0) - (u1, v1) over (l, t) - (r, b); bent moves the
  // top right corner's, so that the two halves map the picture differently.
  auto scaled = [&](IDirect3DTexture8* tex, float l, float t, float r, float b, float u0, float v0, float u1, float v1,
                    DWORD color, Shape shape, float bent = 0.0f) {
    quad(tex, TL1{l, t, 0, 1, color, u0, v0}, TL1{r, t, 0, 1, color, u1 + bent, v0 - bent},
         TL1{l, b, 0, 1, color, u0, v1}, TL1{r, b, 0, 1, color, u1, v1}, shape);
  };
  auto fill = [&](LONG l, LONG t, LONG r, LONG b, D3DCOLOR color) {
    D3DRECT rect{l, t, r, b};
    dev_->Clear(1, &rect, D3DCLEAR_TARGET, color, 1.0f, 0);
  };
  struct Case {
    const char* name;
    std::function<void()> draw;
    bool rects;  // some pair is taken as a rectangle
  };
  const Case cases[] = {
      {"opaque and translucent, over and under",
       [&] {
         picture(x8, 19.5f, 9.5f, 219.5f, 109.5f, 20, 10, 0xFFFFFFFFu, kStrip);
         picture(a8, 100.5f, 50.5f, 227.5f, 113.5f, 101, 51, 0xC0FFFFFFu, kList);
         fill(150, 60, 300, 70, 0xFF00FF00u);
         picture(solid, 120.5f, 40.5f, 184.5f, 104.5f, 121, 41, 0xFFFFFFFFu, kListTurned);
         picture(a8, 60.5f, 80.5f, 188.5f, 144.5f, 61, 81, 0xFF80C0FFu, kStrip);
         picture(x8, 0.5f, 150.5f, 300.5f, 200.5f, 1, 151, 0xFFFFFFFFu, kList);
         picture(a8, 10.5f, 140.5f, 138.5f, 204.5f, 11, 141, 0x80FF8040u, kStrip);
       },
       true},
      {"edges between pixel centres and on them",
       [&] {
         picture(x8, 10.2f, 7.8f, 130.7f, 90.25f, 10, 7, 0xFFFFFFFFu, kStrip);
         picture(solid, 30.0f, 20.0f, 80.0f, 70.0f, 30, 20, 0xFFFFFFFFu, kList);
         picture(a8, 50.75f, 40.25f, 170.25f, 100.0f, 50, 40, 0xFFFFFFFFu, kListTurned);
         picture(solid, 200.5f, 120.0f, 200.9f, 180.0f, 200, 120, 0xFFFFFFFFu, kStrip);  // no pixel wide
         picture(x8, 140.1f, 130.6f, 260.4f, 131.4f, 140, 130, 0xFFFFFFFFu, kList);       // one row
       },
       true},
      {"partly off the target",
       [&] {
         picture(x8, -40.5f, -20.5f, 360.5f, 80.5f, -41, -21, 0xFFFFFFFFu, kStrip);
         picture(a8, 250.5f, 190.5f, 378.5f, 254.5f, 251, 191, 0xE0FFFFFFu, kList);
         picture(solid, -30.5f, 200.5f, 33.5f, 264.5f, -30, 201, 0xFFFFFFFFu, kListTurned);
       },
       true},
      {"not rectangles of the texture",
       [&] {
         picture(solid, 20.5f, 20.5f, 84.5f, 84.5f, 21, 21, 0xFFFFFFFFu, kStrip);
         picture(a8, 40.5f, 30.5f, 168.5f, 94.5f, 41, 31, 0xA0FFFFFFu, kOverlapping);
         Address(0, D3DTADDRESS_CLAMP);
         picture(a8, 100.5f, 100.5f, 300.5f, 200.5f, 101, 101, 0xFFFFFFFFu, kStrip);  // reads past it
         picture(a8, 10.5f, 150.5f, 138.5f, 230.5f, 11, 151, 0xFFFFFFFFu, kList);     // and below it
         Address(0, D3DTADDRESS_WRAP);
         picture(solid, 150.5f, 10.5f, 250.5f, 60.5f, 120, 11, 0xFFFFFFFFu, kList);
       },
       false},
      {"enlarged and shrunk",
       [&] {
         for (DWORD filter : {D3DTEXF_LINEAR, D3DTEXF_POINT}) {
           Filter(0, filter);
           const float dy = filter == D3DTEXF_POINT ? 120.0f : 0.0f;
           scaled(x8, -20.0f, 0.0f + dy, 300.0f, 64.0f + dy, 0.0f, 0.0f, 0.5f, 0.25f, 0xFFFFFFFFu, kStrip);
           scaled(a8, 10.5f, 8.0f + dy, 290.25f, 100.5f + dy, 0.1f, 0.2f, 0.9f, 0.8f, 0xFFFFFFFFu, kList);
           scaled(solid, 40.0f, 30.0f + dy, 71.0f, 47.0f + dy, 0.0f, 0.0f, 1.0f, 1.0f, 0xC080FF40u, kListTurned);
           scaled(a8, 100.0f, 20.0f + dy, 160.0f, 60.0f + dy, -0.5f, 0.25f, 1.5f, 2.25f, 0xFFFFFFFFu, kStrip);
           scaled(x8, 180.0f, 50.0f + dy, 250.0f, 110.0f + dy, 0.0f, 0.0f, 0.4f, 0.3f, 0x90FFFFFFu, kStrip, 0.05f);
           scaled(solid, 5.0f, 70.0f + dy, 95.0f, 118.0f + dy, 0.2f, 0.1f, 0.8f, 0.7f, 0xFFFFFFFFu, kList, 0.1f);
           scaled(x8, 60.0f, 66.0f + dy, 260.0f, 106.0f + dy, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, kList);
           scaled(a8, 200.0f, 5.0f + dy, 230.0f, 25.0f + dy, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, kStrip);
         }
         Filter(0, D3DTEXF_POINT);
       },
       true},
  };
  D3DVIEWPORT8 whole{0, 0, 320, 240, 0.0f, 1.0f}, part{13, 17, 250, 180, 0.0f, 1.0f};
  auto scene = [&](const Case& c, const D3DVIEWPORT8& viewport) {
    ClearTarget(0xFF102030u);
    dev_->BeginScene();
    dev_->SetViewport(&viewport);
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    Filter(0, D3DTEXF_POINT);
    Address(0, D3DTADDRESS_WRAP);
    fill(0, 0, 320, 240, 0xFF405060u);
    c.draw();
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    dev_->SetViewport(&whole);
    return BackPixels(320, 240);
  };
  for (const Case& c : cases)
    for (const D3DVIEWPORT8& viewport : {whole, part}) {
      const std::string name = std::string(c.name) + (viewport.Width == 320 ? "" : ", clipped");
      platform::SetD3DRasterThreads(1);
      platform::SetD3DCopyRectRows(false);
      const int hidden_before = platform::D3DHiddenSpanBatchCount();
      const std::vector<std::uint32_t> walked = scene(c, viewport);
      EXPECT_GT(platform::D3DHiddenSpanBatchCount(), hidden_before) << name;
      platform::SetD3DCopyRectRows(true);
      for (int threads : {1, 8}) {
        platform::SetD3DRasterThreads(threads);
        const int before = platform::D3DCopyRectEntryCount();
        const std::vector<std::uint32_t> rects = scene(c, viewport);
        if (c.rects) {
          EXPECT_GT(platform::D3DCopyRectEntryCount(), before) << name;
        }
        EXPECT_EQ(Differ(walked, rects), 0u) << name << ", " << threads << " threads";
      }
    }
  platform::SetD3DRasterThreads(0);
  x8->Release();
  a8->Release();
  solid->Release();
}

// Pictures shaded with an interpolated diffuse colour (a streak fading from
// head to tail) through the row path and through the per-pixel stages give
// the same bytes, for each way stage 0 combines the texel and the colour.
TEST_F(Raster, DiffuseRowsGiveThePerPixelStagesBytes) {
  Open(300, 200);
  IDirect3DTexture8* a8 = Pattern(64, 32, D3DFMT_A8R8G8B8, Hash);
  IDirect3DTexture8* x8 = Pattern(32, 64, D3DFMT_X8R8G8B8, Hash);
  IDirect3DTexture8* a4 = Pattern(16, 16, D3DFMT_A4R4G4B4, Hash);
  struct Case {
    const char* name;
    DWORD cop, c1, c2, aop, a1, a2;
  };
  const Case cases[] = {
      {"both modulated", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {"current first", D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE},
      {"texel colour", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {"diffuse colour", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {"alpha off", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
  };
  auto frame = [&](const Case& c) {
    std::vector<std::uint32_t> out;
    Stage(0, c.cop, c.c1, c.c2, c.aop, c.a1, c.a2);
    for (IDirect3DTexture8* tex : {a8, x8, a4})
      for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        for (DWORD blend : {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE}) {
          dev_->SetTexture(0, tex);
          Filter(0, filter);
          Address(0, filter == D3DTEXF_POINT ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
          Blend(D3DBLEND_SRCALPHA, blend);
          ClearTarget(0xFF203040u);
          dev_->BeginScene();
          // Turned and stretched, colours and alphas from head to tail,
          // partly off the target.
          TL1 turned[4] = {{-30.3f, 20.2f, 0, 1, 0x00FFFFFFu, -0.2f, 0.1f},
                           {320.1f, -10.7f, 0, 1, 0xC8FF8040u, 2.7f, -0.2f},
                           {-10.6f, 190.4f, 0, 1, 0x10FFFFFFu, -0.5f, 1.6f},
                           {290.9f, 215.3f, 0, 1, 0xFF4080FFu, 2.3f, 1.9f}};
          dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
          dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, turned, sizeof(TL1));
          // Tilted: perspective-correct colours too.
          TL1 tilted[4] = {{50.5f, 20.5f, 0, 1.0f, 0xFFFF0000u, 0, 0},
                           {260.5f, 40.5f, 0, 0.3f, 0x4000FF00u, 2.0f, 0},
                           {60.5f, 180.5f, 0, 1.0f, 0x800000FFu, 0, 1.0f},
                           {250.5f, 150.5f, 0, 0.3f, 0x00FFFFFFu, 2.0f, 1.0f}};
          dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, tilted, sizeof(TL1));
          dev_->EndScene();
          AppendPixels(out, false, 300, 200);
        }
    dev_->SetTexture(0, nullptr);
    return out;
  };
  for (const Case& c : cases)
    ExpectFastPathAlike(platform::SetD3DDiffuseRowPath, {platform::D3DDiffuseRowPlanCount}, true, c.name,
                        [&] { return frame(c); });
  a8->Release();
  x8->Release();
  a4->Release();
}

// Two stages that select or multiply (a mask's alpha over a picture's colour,
// as the rule fade's mask draws it, and others) through whole rows and
// through the per-pixel stages give the same bytes; a stage without its
// texture passes the colour on either way.
TEST_F(Raster, StageRowsGiveThePerPixelStagesBytes) {
  Open(300, 200);
  IDirect3DTexture8* mask = Pattern(32, 16, D3DFMT_A8R8G8B8, Hash);
  IDirect3DTexture8* picture = Pattern(64, 64, D3DFMT_X8R8G8B8, Hash);
  struct Case {
    const char* name;
    DWORD c0, c0a1, c0a2, a0, a0a1, a0a2, c1, c1a1, c1a2, a1, a1a1, a1a2;
    bool second_texture;
  };
  const Case cases[] = {
      {"mask alpha, picture colour", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE,
       true},
      {"both modulated", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, true},
      {"second alpha off", D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT,
       true},
      {"second stage untextured", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT,
       false},
  };
  auto frame = [&](const Case& c) {
    std::vector<std::uint32_t> out;
    Stage(0, c.c0, c.c0a1, c.c0a2, c.a0, c.a0a1, c.a0a2);
    Stage(1, c.c1, c.c1a1, c.c1a2, c.a1, c.a1a1, c.a1a2);
    dev_->SetTexture(0, mask);
    dev_->SetTexture(1, c.second_texture ? picture : nullptr);
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
      for (DWORD s : {0u, 1u}) {
        Filter(s, filter);
        Address(s, filter == D3DTEXF_POINT ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
      }
      Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
      ClearTarget(0xFF203040u);
      dev_->BeginScene();
      // Stretched, turned and partly off the target; each stage its own
      // coordinates.
      TL2 quad[4] = {{-30.3f, 20.2f, 0, 1, 0xC8FF8040u, -0.2f, 0.1f, 0.0f, 0.0f},
                     {320.1f, -10.7f, 0, 1, 0xC8FF8040u, 2.7f, -0.2f, 1.3f, 0.1f},
                     {-10.6f, 190.4f, 0, 1, 0xC8FF8040u, -0.5f, 1.6f, -0.1f, 1.2f},
                     {290.9f, 215.3f, 0, 1, 0xC8FF8040u, 2.3f, 1.9f, 1.1f, 1.4f}};
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TL2));
      // Upright on texel centres, read as rows: both stages 1:1 inside their
      // textures (24 x 12 pixels), then the mask stretched twice over a
      // picture read 1:1 past its edges, as the rule fade's mask draws it.
      auto upright = [&](float x, float y, float w, float h, float s0, float t0, float k0, float s1, float t1) {
        const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
        const float u0 = s0 / 32.0f, v0 = t0 / 16.0f, du0 = w / (32.0f * k0), dv0 = h / (16.0f * k0);
        const float u1 = s1 / 64.0f, v1 = t1 / 64.0f, du1 = w / 64.0f, dv1 = h / 64.0f;
        TL2 q[4] = {{l, t, 0, 1, 0xC8FF8040u, u0, v0, u1, v1},
                    {r, t, 0, 1, 0xC8FF8040u, u0 + du0, v0, u1 + du1, v1},
                    {l, b, 0, 1, 0xC8FF8040u, u0, v0 + dv0, u1, v1 + dv1},
                    {r, b, 0, 1, 0xC8FF8040u, u0 + du0, v0 + dv0, u1 + du1, v1 + dv1}};
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TL2));
      };
      upright(20, 10, 24, 12, 4, 2, 1, 7, 9);
      upright(150, 100, 100, 90, 0, 0, 2, -10, 20);
      dev_->EndScene();
      AppendPixels(out, false, 300, 200);
    }
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    Stage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    return out;
  };
  for (const Case& c : cases)
    ExpectFastPathAlike(platform::SetD3DStageRowPath, {platform::D3DStageRowPlanCount, platform::D3DStageCopyPlanCount},
                        true, c.name, [&] { return frame(c); });
  mask->Release();
  picture->Release();
}

}  // namespace

namespace {

TEST_F(Programs, ProgramFramesAreIdenticalForAnyThreadCount) {
  Open(320, 240);
  IDirect3DTexture8* pic = Pattern(64, 64, D3DFMT_A8R8G8B8, Hash);
  for (DWORD s = 0; s < 4; ++s) {
    dev_->SetTexture(s, pic);
    Address(s, D3DTADDRESS_WRAP);
    Filter(s, D3DTEXF_LINEAR);
  }
  DWORD vs = VertexShader(platform::ShaderProgramId::kBlurTapsVertex, kDecl1);
  dev_->SetPixelShader(PixelShader(platform::ShaderProgramId::kBlurTapsPixel));
  float vc[6][4] = {{-0.01f, 0, 0, 0}, {0.003f, 0, 0, 0}, {0.02f, 0.01f, 0, 0}, {0.05f, 0, 0, 0}, {-2, -2, 0, 0}, {2, 2, 0, 0}};
  dev_->SetVertexShaderConstant(0, vc, 6);
  float pc[4][4] = {{0.3f, 0.3f, 0.3f, 0.3f}, {0.2f, 0.2f, 0.2f, 0.2f}, {0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 0.25f}};
  dev_->SetPixelShaderConstant(0, pc, 4);
  Blend(D3DBLEND_ONE, D3DBLEND_ONE);
  auto frame = [&] {
    ClearTarget(0xFF101010u);
    ClipQuad(vs, false);
    ClipQuad(vs, false);
    return BackPixels(320, 240);
  };
  platform::SetD3DRasterThreads(1);
  std::vector<std::uint32_t> one = frame();
  platform::SetD3DRasterThreads(8);
  EXPECT_TRUE(frame() == one);
  dev_->SetPixelShader(0);
  for (DWORD s = 0; s < 4; ++s) dev_->SetTexture(s, nullptr);
  pic->Release();
}

}  // namespace

// The AVX2 alpha-blend row over rows of opaque and clear pixels only (block
// dissolves), mixed with partial ones, gives each pixel's rounded products:
// src * a / 255 + dst * (255 - a) / 255 per channel, with the target's or-ed bits.
TEST(RasterRows, AlphaBlendRowOfOpaqueAndClearPixels) {
  if (!platform::ProcessorHas(platform::kProcessorAVX2)) GTEST_SKIP() << "no AVX2";
  namespace rs = platform::raster_simd;
  const rs::BlendRowFn row = rs::BlendRowAvx2(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  std::mt19937 rng(86);
  constexpr int kRow = 45;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint32_t> src(kRow), dst(kRow);
    for (int i = 0; i < kRow; ++i) {
      // Blocks of four opaque or clear pixels; one round in four has partial ones too.
      std::uint32_t a = ((i / 4 + round) * 2654435761u >> 7) & 1 ? 255u : 0u;
      if (round % 4 == 3 && i % 9 == 5) a = static_cast<std::uint32_t>(rng()) & 255;
      src[i] = (static_cast<std::uint32_t>(rng()) & 0xFFFFFFu) | a << 24;
      dst[i] = static_cast<std::uint32_t>(rng());
    }
    const std::uint32_t dst_or = round % 2 ? 0xFF000000u : 0u;
    const int n = 1 + round % kRow;
    std::vector<std::uint32_t> expected = dst;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t s = src[i], d = dst[i] | dst_or, a = s >> 24;
      std::uint32_t out = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t v = rs::Mul255(rs::Ch(s, sh), a) + rs::Mul255(rs::Ch(d, sh), 255 - a);
        out |= (v > 255 ? 255 : v) << sh;
      }
      expected[i] = out | dst_or;
    }
    row(dst.data(), src.data(), n, dst_or, 0u);
    ASSERT_EQ(dst, expected) << "round " << round;
  }
}
