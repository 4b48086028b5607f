// Textured quads read back from the device's back buffer: placement, the
// four blend families, transforms, clipping and the untextured rectangles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "support/d3d_test_support.h"
#include "graphics/d3d_texture.h"
#include "graphics/texture_draw.h"
#include "graphics/texture_multi.h"
#include "graphics/textured_quad_batch.h"
#include "platform/d3dx/d3dx8.h"

namespace d3d_test {
namespace {

// Sets the back buffer size in the constructor, ahead of SetUp, which makes the frame. Each test
// starts from a black target, so an untouched pixel reads 0 through BackPixel, while tests that
// need another ground clear again.
class TextureDrawTest : public DeviceTest {
 protected:
  TextureDrawTest() {
    width_ = 320;
    height_ = 240;
  }
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeFrame());
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
  }
  // A managed texture whose texels come from f(x, y).
  void Fill(CD3DTexture& t, int w, int h, std::uint32_t (*f)(int, int)) {
    // A failed ASSERT here leaves this helper and not the calling test, which then goes on with an
    // unfilled texture.
    ASSERT_TRUE(t.Create(w, h, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(t.Lock());
    // The pitch is in bytes, hence the division by 4 to step through 32-bit texels. Rows must be
    // found by pitch, since it may exceed the width.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        static_cast<std::uint32_t*>(t.GetBits())[y * t.GetPitch() / 4 + x] = f(x, y);
    t.Unlock();
  }
  // Opaque texels that tell their position: red is 7x, green 5y and blue x + y, each modulo 256.
  // Texel (10, 3) is 0xFF460F0D; at x = 37 red has wrapped to 3. Full alpha lets a normal draw
  // reproduce the texel exactly.
  static std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>((x * 7) & 0xFF) << 16 |
           static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 | static_cast<std::uint32_t>((x + y) & 0xFF);
  }
  static std::uint32_t Grey20(int, int) { return 0xFF202020u; }
  // Row by row from the top, so pixel (x, y) is at index y * width_ + x.
  std::vector<std::uint32_t> Frame() {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) out.push_back(BackPixel(x, y));
    return out;
  }
  // Hands back the draw's own answer. The scene is ended whether the draw succeeded or not, so
  // tests that expect a refusal can still open another scene afterwards.
  template <class F>
  bool InScene(F draw) {
    EXPECT_TRUE(Device()->BeginScene());
    const bool r = draw();
    EXPECT_TRUE(Device()->EndScene());
    return r;
  }
  static D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
  }
};

TEST_F(TextureDrawTest, DrawCoversExactlyThePictureAndReproducesItsTexels) {
  CD3DTexture t;
  Fill(t, 300, 200, &Pattern);
  ASSERT_TRUE(InScene([&] { return t.Draw(10, 20, 0xFFFFFFFF); }));
  // The picture covers columns 10 to 309 and rows 20 to 219. These four probes lie one pixel
  // outside its left, right, top and bottom edges, where an error of one in placement would show.
  EXPECT_EQ(BackPixel(9, 20), 0u);
  EXPECT_EQ(BackPixel(310, 20), 0u);
  EXPECT_EQ(BackPixel(10, 19), 0u);
  EXPECT_EQ(BackPixel(10, 220), 0u);
  for (int y = 20; y < 220; y += 7)
    for (int x = 10; x < 310; x += 3) ASSERT_EQ(BackPixel(x, y), Pattern(x - 10, y - 20) & 0xFFFFFF) << x << "," << y;
  // The sampling steps of 3 and 7 never land on the last pixel, so it is checked separately.
  EXPECT_EQ(BackPixel(309, 219), Pattern(299, 199) & 0xFFFFFF);
}

TEST_F(TextureDrawTest, IdentityTransformEqualsTheStretch) {
  CD3DTexture t;
  Fill(t, 64, 32, &Pattern);
  // 64 x 32 texels onto 128 x 64 pixels doubles both sides. With an identity matrix the pivot must
  // not matter, so the second draw has to give the same frame.
  ASSERT_TRUE(InScene([&] { return t.DrawStretch(5, 7, 133, 71, 0, 0, 64, 32, 0xFFFFFFFF); }));
  const auto stretched = Frame();
  ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
  ASSERT_TRUE(InScene([&] { return t.DrawTransformPivot(Identity(), 5, 7, 133, 71, 0, 0, 64, 32, 0xFFFFFFFF, 32, 16); }));
  EXPECT_EQ(Frame(), stretched);
  // At twice the size, texel (10, 3) starts at pixel (25, 13).
  EXPECT_EQ(BackPixel(5 + 2 * 10, 7 + 2 * 3), Pattern(10, 3) & 0xFFFFFF);
}

// The corners a transformed draw sends, bit for bit: each corner and the
// pivot through the matrix as D3DXVec3TransformCoord takes them (divided by
// w unless w is 0 or 1), then seen from 7 times the pivot's larger
// coordinate. Matrices: a turn with a scale, a shift in depth, and two whose
// fourth column makes w differ from 1.
TEST_F(TextureDrawTest, TransformedCornersAreTheMatrixsPointsSeenFromThePivot) {
  CD3DTexture t;
  Fill(t, 64, 32, &Pattern);
  // The corners go in with z = 0, so the third row of the matrix adds nothing to the results. The
  // last three parameters fill the fourth column, from which w is computed.
  auto matrix = [](float a, float b, float c, float d, float dx, float dy, float dz, float w0, float w1, float w3) {
    D3DMATRIX m{};
    m._11 = a, m._12 = b, m._21 = c, m._22 = d, m._33 = 1.0f;
    m._41 = dx, m._42 = dy, m._43 = dz;
    m._14 = w0, m._24 = w1, m._44 = w3;
    return m;
  };
  const D3DMATRIX cases[] = {
      matrix(0.8f, 0.3f, -0.3f, 0.8f, 12.5f, -7.25f, 0.0f, 0.0f, 0.0f, 1.0f),
      matrix(1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 4.0f, 37.0f, 0.0f, 0.0f, 1.0f),
      matrix(1.1f, 0.0f, 0.1f, 0.9f, 5.0f, 2.0f, 0.0f, 0.0007f, -0.0011f, 1.25f),
      matrix(0.7f, -0.2f, 0.2f, 0.7f, 40.0f, 30.0f, 9.0f, 0.0013f, 0.0009f, 0.5f),
  };
  const float l = 20, top = 30, r = 150, b = 95, px = 80, py = 60;
  for (const D3DMATRIX& m : cases) {
    // The recording is emptied for each matrix, so the vertices picked out below come from this
    // draw and not from an earlier one.
    platform::D3DClearRecording();
    platform::D3DStartRecording();
    ASSERT_TRUE(InScene([&] { return t.DrawTransformPivot(m, l, top, r, b, 0, 0, 64, 32, ~0u, px, py); }));
    platform::D3DStopRecording();
    std::vector<BYTE> sent;
    for (const auto& c : platform::D3DRecordedCalls())
      if (c.call == "DrawPrimitiveUP") sent = c.vertices;
    ASSERT_EQ(sent.size(), 4 * sizeof(TexturedVertex));
    auto through = [&](float x, float y) {
      const D3DXVECTOR3 in(x, y, 0.0f);
      D3DXVECTOR3 out;
      const D3DXMATRIX dm(m);
      D3DXVec3TransformCoord(&out, &in, &dm);
      return out;
    };
    const D3DXVECTOR3 p = through(px, py);
    // The larger pivot coordinate is 80, so the viewer stands 560 away. In the second case,
    // shifted 37 in depth, k is 560 / 597, about 0.938. Corner (20, 30) moves to (23, 34) and the
    // pivot to (83, 64), which gives x = (23 - 83) * 0.938 + 83 - 0.5, about 26.22.
    const float distance = 7.0f * std::max(px, py);
    const float corners[4][2] = {{l, top}, {r, top}, {l, b}, {r, b}};
    for (int i = 0; i < 4; ++i) {
      const D3DXVECTOR3 c = through(corners[i][0], corners[i][1]);
      const float k = distance / (distance + c.z);
      // Position, depth and reciprocal w as the vertex carries them. The half pixel is taken off
      // because Direct3D 8 puts pixel centres at whole coordinates. The comparison is by bits, so
      // even a reordering of these sums can make it fail.
      const float want[4] = {(c.x - p.x) * k + p.x - 0.5f, (c.y - p.y) * k + p.y - 0.5f, 1.0f / k, k};
      float got[4];
      // Copies just the first 16 bytes of the vertex, so x, y, z and reciprocal w must stay at the
      // front of TexturedVertex.
      std::memcpy(got, sent.data() + i * sizeof(TexturedVertex), sizeof got);
      EXPECT_EQ(std::memcmp(got, want, sizeof got), 0)
          << "corner " << i << ": " << got[0] << "," << got[1] << "," << got[2] << "," << got[3] << " want "
          << want[0] << "," << want[1] << "," << want[2] << "," << want[3];
    }
  }
}

TEST_F(TextureDrawTest, TransformWithoutADepthAnswersFalseAndDrawsNothing) {
  CD3DTexture t;
  Fill(t, 16, 16, &Pattern);
  const auto before = Frame();
  D3DMATRIX push = Identity();
  push._43 = -200.0f;  // every corner behind the viewer (distance 7 x 16)
  // A pivot at the origin makes the viewing distance 7 x 0 = 0, so there is no perspective to
  // compute. In the next call the distance is 112 and the depth -200, which leaves 112 - 200 =
  // -88.
  EXPECT_FALSE(InScene([&] { return t.DrawTransformPivot(Identity(), 0, 0, 16, 16, 0, 0, 16, 16, ~0u, 0, 0); }));
  EXPECT_FALSE(InScene([&] { return t.DrawTransformPivot(push, 0, 0, 16, 16, 0, 0, 16, 16, ~0u, 16, 16); }));
  EXPECT_EQ(Frame(), before);
}

TEST_F(TextureDrawTest, SubtractiveFamilyLeavesTheRestUnchanged) {
  CD3DTexture t;
  Fill(t, 16, 16, &Grey20);
  ASSERT_TRUE(Device()->ClearTarget(0xFF808080));
  ASSERT_TRUE(InScene([&] { return t.DrawSub(10, 10, 0xFFFFFFFF); }));
  EXPECT_EQ(BackPixel(9, 9), 0x808080u);
  EXPECT_EQ(BackPixel(300, 200), 0x808080u);
  // 32 x 32 / 255 is about 4, so 0x7C is expected; the lower bound leaves one step for rounding.
  // The source is weighed by its own colour, not subtracted whole.
  const std::uint32_t inside = BackPixel(12, 12) & 0xFF;
  EXPECT_LT(inside, 0x80u);
  EXPECT_GE(inside, 0x7Bu);  // 0x80 - 0x20 x 0x20 / 255
  // The subtractive draw must not leave its blend factors behind. One and zero, a plain overwrite,
  // is what the wrapper has to report afterwards.
  EXPECT_EQ(Device()->GetSourceBlend(), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(Device()->GetDestBlend(), static_cast<DWORD>(D3DBLEND_ZERO));
}

TEST_F(TextureDrawTest, VertexAlphaWeighsTheNormalFamilyButNotTheAdditive) {
  CD3DTexture t;
  Fill(t, 8, 8, &Grey20);
  // The four 8-pixel quads stand 20 apart and do not overlap, so each is blended with black alone.
  // The && chain stops at the first draw that fails.
  ASSERT_TRUE(InScene([&] {
    return t.DrawAdd(0, 0, 0xFFFFFFFF) && t.DrawAdd(20, 0, 0x00FFFFFF) && t.Draw(40, 0, 0x80FFFFFF) &&
           t.DrawReplace(60, 0, 0x80FFFFFF);
  }));
  // Vertex alpha 0xFF and 0x00 give the same additive result, and the next check shows that this
  // result is not black.
  EXPECT_EQ(BackPixel(2, 2), BackPixel(22, 2));
  EXPECT_NE(BackPixel(2, 2), 0u);
  // 0x20 weighted by 0x80 / 255 is about 0x10; one step either way is allowed for rounding.
  // DrawReplace must give the same value for the same vertex alpha.
  const std::uint32_t half = BackPixel(42, 2) & 0xFF;
  EXPECT_GE(half, 0x0Fu);
  EXPECT_LE(half, 0x11u);
  EXPECT_EQ(BackPixel(62, 2), BackPixel(42, 2));
}

TEST_F(TextureDrawTest, ClippedDrawsKeepToTheClipAndRestoreTheViewport) {
  CD3DTexture t;
  Fill(t, 64, 64, &Pattern);
  const D3DVIEWPORT8 before = Device()->GetViewport().Get();
  ASSERT_TRUE(InScene([&] { return t.DrawClip(0, 0, 10, 10, 20, 20, 0xFFFFFFFF); }));
  EXPECT_EQ(BackPixel(10, 10), Pattern(10, 10) & 0xFFFFFF);
  EXPECT_EQ(BackPixel(19, 19), Pattern(19, 19) & 0xFFFFFF);
  EXPECT_EQ(BackPixel(20, 10), 0u);
  EXPECT_EQ(BackPixel(9, 10), 0u);
  const auto drawn = Frame();
  // This clip lies wholly beyond the 320 x 240 target. The draw's answer is left unchecked, as
  // what counts is that no pixel changes and that the viewport is put back even when nothing can
  // show.
  InScene([&] { return t.DrawStretchClip(0, 0, 64, 64, 0, 0, 64, 64, 400, 400, 500, 500, 0xFFFFFFFF); });
  InScene([&] { return t.DrawClip(0, 0, 30, 30, 20, 20, 0xFFFFFFFF); });  // turned inside out
  EXPECT_EQ(Frame(), drawn);
  const D3DVIEWPORT8 after = Device()->GetViewport().Get();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(TextureDrawTest, ReversedFillDrawsNothingWhileATexturedQuadMirrors) {
  // Left and right are swapped. The fill still answers true, although it draws nothing.
  ASSERT_TRUE(InScene([&] { return DrawFillRect(Device(), 0xFFFFFFFF, 20, 10, 10, 20); }));
  EXPECT_EQ(BackPixel(15, 15), 0u);
  ASSERT_TRUE(InScene([&] { return DrawFillRect(Device(), 0x80FFFFFF, 10, 10, 20, 20); }));
  EXPECT_EQ(BackPixel(15, 15) & 0xFF, 0x80u);
  // Works on what the fill before it left: 0xFF - 0x80 = 0x7F in each channel. The order of these
  // two steps therefore matters.
  ASSERT_TRUE(InScene([&] { return InvertTargetRect(Device(), 10, 10, 20, 20); }));
  EXPECT_EQ(BackPixel(15, 15), 0x7F7F7Fu);
  EXPECT_EQ(BackPixel(25, 15), 0u);
  CD3DTexture t;
  Fill(t, 8, 8, &Pattern);
  // Left is 58 and right is 50, so the picture is mirrored: texel column 0 lands on pixel 57 and
  // column 7 on pixel 50.
  ASSERT_TRUE(InScene([&] { return t.DrawStretch(58, 40, 50, 48, 0, 0, 8, 8, 0xFFFFFFFF); }));
  EXPECT_EQ(BackPixel(57, 40), Pattern(0, 0) & 0xFFFFFF);
  EXPECT_EQ(BackPixel(50, 40), Pattern(7, 0) & 0xFFFFFF);
}

// A picture's draw sets its states, draws and takes its texture out again in
// one go unless calls are recorded: both ways leave the device, the wrapper's
// record of it, the textures' references and the pixels alike, whatever
// stage 0 held before (another picture, the same one, none) and whether the
// draw shows or lies beside the screen.
TEST_F(TextureDrawTest, ADrawLeavesTheDeviceAsItsCallsOneByOneDo) {
  CD3DTexture t, other;
  Fill(t, 16, 8, &Pattern);
  Fill(other, 4, 4, &Grey20);
  // What one run leaves behind, gathered so that two runs can be compared field by field. The
  // texture pointer is kept as an address to compare and holds no reference.
  struct After {
    std::vector<DWORD> states;
    IDirect3DBaseTexture8* texture = nullptr;
    ULONG references[2] = {};
    std::vector<DWORD> recorded;
    std::vector<std::uint32_t> pixels;
    bool drawn = false;
  };
  // COM offers no way to ask for a count, but Release returns the one that remains, so an added
  // reference taken straight back reveals it.
  auto references = [](IDirect3DTexture8* texture) {
    texture->AddRef();
    return texture->Release();
  };
  // Runs the same three draws from the same starting states. Recording selects the path that
  // issues the calls singly; without it the draw may do its work in one go.
  auto run = [&](CD3DTexture* held, bool oneByOne) {
    After a;
    CD3DDevice* d = Device();
    EXPECT_TRUE(d->ClearTarget(0xFF000000));
    // States the draw sets, each away from what it sets.
    d->SetTexture(held, 0);
    d->SetRenderState(D3DCULL_CW);
    d->EnableAlphaBlend(false);
    d->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
    d->SetTextureAddressMode(0, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR);
    d->SetTextureColorBlendMode(0, D3DTOP_SELECTARG2, D3DTA_DIFFUSE);
    d->SetTextureAlphaBlendMode(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    if (oneByOne) platform::D3DStartRecording();
    a.drawn = InScene([&] {
      // A translucent stretch, a picture wholly off the screen (row 300 of 240), and an additive
      // draw that overlaps the first. The off-screen one must leave the same states although it
      // shows nothing.
      return t.DrawStretch(3, 4, 35, 20, 0, 0, 16, 8, 0x80FFC0FF) && t.Draw(-100, 300, 0xFFFFFFFF) &&
             t.DrawAdd(20, 10, 0xFF808080);
    });
    platform::D3DStopRecording();
    platform::D3DClearRecording();
    IDirect3DDevice8* dev = d->GetD3DDevice8();
    // Read from the device itself, past the wrapper, so that a state changed behind the wrapper's
    // back is noticed. The wrapper's own record is collected further down.
    for (DWORD s = 0; s < kD3DRenderStateCount; ++s) {
      DWORD v = 0;
      EXPECT_EQ(dev->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v), D3D_OK);
      a.states.push_back(v);
    }
    for (DWORD s = 0; s < kD3DTextureStageStateCount; ++s) {
      DWORD v = 0;
      EXPECT_EQ(dev->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s), &v), D3D_OK);
      a.states.push_back(v);
    }
    DWORD shader = 0;
    dev->GetVertexShader(&shader);
    a.states.push_back(shader);
    dev->GetTexture(0, &a.texture);
    // GetTexture adds a reference for the caller. It has to go back before the counts are taken,
    // or the texture on stage 0 would show one too many.
    if (a.texture != nullptr) a.texture->Release();
    a.references[0] = references(t.GetD3DTexture8());
    a.references[1] = references(other.GetD3DTexture8());
    a.recorded = {d->GetRenderState(),  d->IsAlphaBlendEnabled() ? 1u : 0u, d->GetVertexShader(),
                  d->GetSourceBlend(),  d->GetDestBlend(), d->GetTexture(0) != nullptr ? 1u : 0u};
    a.pixels = Frame();
    return a;
  };
  for (CD3DTexture* held : {&other, &t, static_cast<CD3DTexture*>(nullptr)}) {
    SCOPED_TRACE(held == &t ? "the same picture held" : held == nullptr ? "none held" : "another picture held");
    const After oneByOne = run(held, true);
    const After atOnce = run(held, false);
    EXPECT_TRUE(oneByOne.drawn);
    EXPECT_EQ(atOnce.drawn, oneByOne.drawn);
    EXPECT_EQ(atOnce.states, oneByOne.states);
    EXPECT_EQ(atOnce.texture, oneByOne.texture);
    EXPECT_EQ(atOnce.references[0], oneByOne.references[0]);
    EXPECT_EQ(atOnce.references[1], oneByOne.references[1]);
    EXPECT_EQ(atOnce.recorded, oneByOne.recorded);
    EXPECT_EQ(atOnce.pixels, oneByOne.pixels);
    EXPECT_NE(oneByOne.pixels[10 * width_ + 20], 0xFF000000u);
  }
}

// Turned pictures in tiles, taking turns and overlapping, added to a batch:
// drawn at the flush with the pixels of their draws one by one, the device's
// states and its textures' references left as those draws leave them; a
// recording sees the calls of those draws.
TEST_F(TextureDrawTest, ABatchDrawsAsItsDrawsOneByOne) {
  // 404 x 20: tiles 256, 128 and 32 wide (20 of the last used).
  CTextureMulti pictures[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_TRUE(pictures[p].Create(404, 20, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    ASSERT_EQ(pictures[p].GetTileCount().cx, 3);
    // The picture column at which the current tile starts: 0, 256, then 384. It lets the pattern
    // run on across the tile seams.
    int left = 0;
    for (int c = 0; c < 3; ++c) {
      CD3DTexture* tile = pictures[p].GetTile(c, 0);
      const SIZE size = tile->GetSize();
      ASSERT_TRUE(tile->Lock());
      // The second picture's pattern is shifted by 50 columns so that a mix-up of textures shows
      // in the pixels. Alpha runs from 0x60 to 0xFF (96 + 159 = 255) and so never overflows its
      // byte, and blending makes the drawing order visible.
      for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
          static_cast<std::uint32_t*>(tile->GetBits())[y * tile->GetPitch() / 4 + x] =
              (Pattern(left + x + p * 50, y) & 0xFFFFFF) | static_cast<std::uint32_t>(0x60 + (x * 3 + y) % 160) << 24;
      tile->Unlock();
      left += size.cx;
    }
  }
  struct Quad {
    int picture;
    D3DMATRIX m;
    D3DCOLOR color;
  };
  std::vector<Quad> quads;
  // Nine turned quads, scaled to half or 0.6, with the angle going from -1.0 to 1.8 radians.
  // Neighbours start 17 pixels apart but are over 200 long, so they overlap. They alternate
  // between the two pictures, so a batch that reordered them by texture would change the result.
  for (int i = 0; i < 9; ++i) {
    const float a = 0.35f * static_cast<float>(i) - 1.0f, s = i % 3 == 0 ? 0.5f : 0.6f;
    D3DMATRIX m = Identity();
    m._11 = s * std::cos(a);
    m._12 = s * std::sin(a);
    m._21 = -s * std::sin(a);
    m._22 = s * std::cos(a);
    m._41 = 30.0f + 17.0f * static_cast<float>(i);
    m._42 = 60.0f + 13.0f * static_cast<float>(i % 4);
    quads.push_back({i % 2, m, i % 3 == 1 ? 0x80C8C8C8u : 0xFFFFFFFFu});
  }
  CD3DTexture other;
  Fill(other, 4, 4, &Grey20);
  struct After {
    std::vector<std::uint32_t> pixels;
    std::vector<DWORD> states;
    std::vector<ULONG> references;
    std::vector<std::string> calls;
    bool drawn = false;
  };
  auto run = [&](bool batched, bool recording) {
    After a;
    CD3DDevice* d = Device();
    EXPECT_TRUE(d->ClearTarget(0xFF000000));
    d->SetTexture(&other, 0);
    d->SetRenderState(D3DCULL_CW);
    d->SetTextureAddressMode(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    if (recording) platform::D3DStartRecording();
    // Also present in the unbatched run, where nothing is added to it. Flushing an empty batch
    // must then answer true, since that answer is part of the result.
    CTexturedQuadBatch batch;
    a.drawn = InScene([&] {
      bool all = true;
      // The add or draw stands to the left of &&, so a quad that fails does not keep the later
      // ones from being drawn.
      for (const Quad& q : quads)
        all = (batched ? pictures[q.picture].AddTransformTo(&batch, q.m, 10.0f, 5.0f, q.color)
                       : pictures[q.picture].DrawTransform(q.m, 10.0f, 5.0f, q.color)) &&
              all;
      // Flush comes first in the expression for the same reason, and it must happen inside the
      // scene because this is where a batch draws.
      return batch.Flush() && all;
    });
    // The texts are copied before the recording is cleared. When nothing was recorded the list is
    // empty, which is checked below.
    for (const auto& c : platform::D3DRecordedCalls()) a.calls.push_back(c.Text());
    platform::D3DStopRecording();
    platform::D3DClearRecording();
    IDirect3DDevice8* dev = d->GetD3DDevice8();
    for (DWORD s = 0; s < kD3DRenderStateCount; ++s) {
      DWORD v = 0;
      dev->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v);
      a.states.push_back(v);
    }
    for (DWORD s = 0; s < kD3DTextureStageStateCount; ++s) {
      DWORD v = 0;
      dev->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s), &v);
      a.states.push_back(v);
    }
    a.states.push_back(d->GetTexture(0) != nullptr ? 1u : 0u);
    a.states.push_back(d->GetVertexShader());
    auto references = [](IDirect3DTexture8* texture) {
      texture->AddRef();
      return texture->Release();
    };
    for (CTextureMulti& p : pictures)
      for (int c = 0; c < 3; ++c) a.references.push_back(references(p.GetTile(c, 0)->GetD3DTexture8()));
    a.references.push_back(references(other.GetD3DTexture8()));
    a.pixels = Frame();
    return a;
  };
  for (bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recorded" : "not recorded");
    const After oneByOne = run(false, recording);
    const After batched = run(true, recording);
    EXPECT_TRUE(oneByOne.drawn);
    EXPECT_EQ(batched.drawn, oneByOne.drawn);
    EXPECT_EQ(batched.pixels, oneByOne.pixels);
    EXPECT_EQ(batched.states, oneByOne.states);
    EXPECT_EQ(batched.references, oneByOne.references);
    EXPECT_EQ(batched.calls, oneByOne.calls);
    EXPECT_EQ(recording, !oneByOne.calls.empty());
    // More than 10000 of the 76800 pixels must have been drawn on, so two black frames cannot pass
    // as equal.
    EXPECT_GT(oneByOne.pixels.size() - static_cast<std::size_t>(
                                           std::count(oneByOne.pixels.begin(), oneByOne.pixels.end(), 0u)),
              10000u);
  }
}

// A picture planned once and added under many matrices gives the quads,
// vertices (to the bit) and answers of AddTransformTo under each: tiles in a
// row and in a grid, placed off the origin, turned, seen in perspective
// (divided by w), partly behind the eye, with a NaN; none from a picture not
// created. The textures it held are given back at the flush.
TEST_F(TextureDrawTest, APlannedPictureAddsWhatItsTransformedDrawAdds) {
  CTextureMulti row, grid, none;
  ASSERT_TRUE(row.Create(404, 20, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(grid.Create(300, 270, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_EQ(row.GetTileCount().cx, 3);
  ASSERT_GT(grid.GetTileCount().cy, 1);
  std::vector<D3DMATRIX> matrices;
  // Angles from -2.0 to about 4.7 radians and scales from 0.3 to 0.7. Every fourth matrix stays
  // flat, while the others each disturb one depth or w term. With _14 at 0.0015, for instance, a
  // point at x = 400 gets w = 1.6.
  for (int i = 0; i < 12; ++i) {
    const float a = 0.61f * static_cast<float>(i) - 2.0f, s = 0.3f + 0.1f * static_cast<float>(i % 5);
    D3DMATRIX m = Identity();
    m._11 = s * std::cos(a);
    m._12 = s * std::sin(a);
    m._21 = -s * std::sin(a);
    m._22 = s * std::cos(a);
    m._41 = 37.25f * static_cast<float>(i) - 100.0f;
    m._42 = 11.5f * static_cast<float>(i % 7);
    if (i % 4 == 1) m._14 = 0.0015f;     // divided by w
    if (i % 4 == 2) m._13 = -4.0f;       // tilted: far corners behind the eye
    if (i % 4 == 3) m._43 = -0.000001f;  // depth off zero everywhere
    matrices.push_back(m);
  }
  matrices.push_back(Identity());
  // A NaN times any y, zero included, is NaN, so no corner has a usable depth and the picture must
  // be refused under this matrix.
  matrices.back()._23 = std::nanf("");
  const struct {
    ITexture* picture;
    float x, y;
  } cases[] = {{&row, 0.0f, 0.0f}, {&row, 10.5f, -3.25f}, {&grid, 0.0f, 0.0f}, {&grid, -7.0f, 4.5f}, {&none, 0, 0}};
  // Reference counts of the picture's tiles, row by row. Comparing them before and after shows
  // whether a batch still holds on to a texture.
  auto held = [](ITexture* picture) {
    std::vector<ULONG> out;
    const SIZE count = picture->GetTileCount();
    for (int r = 0; r < count.cy; ++r)
      for (int c = 0; c < count.cx; ++c) {
        IDirect3DTexture8* t = picture->GetTile(c, r)->GetD3DTexture8();
        t->AddRef();
        out.push_back(t->Release());
      }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture->GetSize().cx << " at " << c.x << "," << c.y);
    const std::vector<ULONG> before = held(c.picture);
    // Both ways produce a list of answers and a list of recorded calls. The planned way puts
    // Plan's own answer first, so its list is one longer. Position and colour are fixed by Plan,
    // and AddTo then takes nothing but the matrix.
    auto run = [&](bool planned) {
      std::vector<bool> answers;
      platform::D3DClearRecording();
      platform::D3DStartRecording();
      CTexturedQuadBatch batch;
      CTransformedPicture plan;
      InScene([&] {
        if (planned) answers.push_back(plan.Plan(c.picture, c.x, c.y, 0x80C8C8C8u, &batch));
        for (const D3DMATRIX& m : matrices)
          answers.push_back(planned ? plan.AddTo(&batch, m)
                                    : c.picture->AddTransformTo(&batch, m, c.x, c.y, 0x80C8C8C8u));
        return batch.Flush();
      });
      platform::D3DStopRecording();
      // The vertex bytes are kept beside the text of each call, which makes the comparison exact
      // to the bit.
      std::vector<std::pair<std::string, std::vector<BYTE>>> calls;
      for (const auto& call : platform::D3DRecordedCalls()) calls.emplace_back(call.Text(), call.vertices);
      platform::D3DClearRecording();
      return std::make_pair(answers, calls);
    };
    const auto drawn = run(false), planned = run(true);
    const bool created = c.picture->IsCreated();
    ASSERT_EQ(planned.first.size(), drawn.first.size() + 1);
    // Plan refuses a picture that was not created, and the AddTo calls after it must give the same
    // answers as AddTransformTo does.
    EXPECT_EQ(planned.first[0], created);
    EXPECT_EQ(std::vector<bool>(planned.first.begin() + 1, planned.first.end()), drawn.first);
    EXPECT_EQ(planned.second, drawn.second);
    EXPECT_EQ(held(c.picture), before);
    if (created) {
      // Some matrices draw every tile, some lose tiles behind the eye.
      EXPECT_GT(std::count(drawn.first.begin(), drawn.first.end(), true), 4);
      EXPECT_GT(std::count(drawn.first.begin(), drawn.first.end(), false), 1);
      // Planned, nothing added: the flush still gives the textures back.
      CTexturedQuadBatch batch;
      CTransformedPicture plan;
      EXPECT_TRUE(plan.Plan(c.picture, c.x, c.y, 0x80C8C8C8u, &batch));
      EXPECT_FALSE(plan.AddTo(&batch, matrices.back()));
      // Planning alone already takes references on the textures, even though the NaN matrix added
      // no quad. A batch that was planned into therefore has to be flushed before the counts
      // return to where they were.
      EXPECT_NE(held(c.picture), before);
      EXPECT_TRUE(batch.Flush());
      EXPECT_EQ(held(c.picture), before);
    }
  }
}

TEST_F(TextureDrawTest, FailuresAnswerFalse) {
  CD3DTexture none;
  // Recording is on so that the empty call list below can prove that the refusals happen before
  // the device is touched.
  platform::D3DStartRecording();
  const D3DMATRIX m = Identity();
  EXPECT_FALSE(none.Draw(0, 0, ~0u));
  EXPECT_FALSE(none.DrawSub(0, 0, ~0u));
  EXPECT_FALSE(none.DrawTransform(m, 0, 0, ~0u));
  EXPECT_FALSE(none.DrawRectClipReplace(0, 0, 0, 0, 1, 1, 0, 0, 5, 5, ~0u));
  EXPECT_TRUE(platform::D3DRecordedCalls().empty());
  EXPECT_FALSE(DrawFillRect(nullptr, 0, 0, 0, 1, 1));
  // A refused draw call is the draw's answer.
  CD3DTexture t;
  Fill(t, 8, 8, &Pattern);
  // Makes the next DrawPrimitiveUP fail inside an otherwise valid draw. The failure must reach the
  // caller, and the texture must still be taken out of stage 0 and the cull mode set back.
  platform::D3DFailNextCalls("DrawPrimitiveUP", D3DERR_INVALIDCALL);
  EXPECT_FALSE(InScene([&] { return t.DrawAdd(0, 0, ~0u); }));
  EXPECT_EQ(Device()->GetTexture(0), nullptr);
  EXPECT_EQ(Device()->GetRenderState(), static_cast<DWORD>(D3DCULL_CCW));
}

TEST(TextureDrawVector, TransformDividesByW) {
  D3DMATRIX m{};
  m._11 = 2;
  m._22 = 3;
  m._33 = 1;
  m._41 = 1;
  m._44 = 2;
  float v[3] = {1, 1, 1}, out[3] = {};
  // x = 1 * 2 + 1 = 3, y = 1 * 3 = 3, z = 1 and w = 2, which gives 1.5, 1.5 and 0.5 after the
  // division. The input is changed too: v[0] holds the divided x afterwards, so a caller that
  // still needs the original must keep a copy.
  TransformVector3(v, out, m);
  EXPECT_FLOAT_EQ(out[0], 1.5f);
  EXPECT_FLOAT_EQ(out[1], 1.5f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(v[0], 1.5f);
}

}  // namespace
}  // namespace d3d_test
