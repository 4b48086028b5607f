// Recorded draws against render-target textures: target switches, textures
// released, remade, cleared, copied into and locked while draws that read
// them wait, and another thread making its own textures meanwhile. Every
// case must give the bytes of drawing each call at once.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/d3d8/d3d8_test_support.h"

namespace {

using d3d8_test::TL1;

using d3d8_test::Hash;

constexpr UINT kW = 64, kH = 48, kCellW = 20, kCellH = 10;

class Deferred : public d3d8_test::DeviceFixture {
 protected:
  void SetUp() override { Make(platform::DefaultCapsProfile(), kW, kH); }
  void TearDown() override {
    platform::SetD3DDeferredDrawing(true);
    d3d8_test::DeviceFixture::TearDown();
  }

  void Quad(float l, float t, float r, float b, DWORD color) {
    ASSERT_EQ(d3d8_test::DrawTL1Quad(dev_, l, t, r, b, color), D3D_OK);
  }
  void LayerStates() { d3d8_test::SetModulatedBlendStates(dev_); }
  IDirect3DTexture8* Cell(std::uint32_t salt) {
    IDirect3DTexture8* t = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < kCellH; ++y)
      for (UINT x = 0; x < kCellW; ++x) {
        std::uint32_t v = Hash(static_cast<int>(x + salt), static_cast<int>(y)) | 0xC0000000u;
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    t->UnlockRect(0);
    return t;
  }
  // A cell's colours with one alpha throughout.
  void FillCell(IDirect3DTexture8* t, std::uint32_t alpha) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < kCellH; ++y)
      for (UINT x = 0; x < kCellW; ++x) {
        const std::uint32_t v = (Hash(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFFu) | alpha << 24;
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    t->UnlockRect(0);
  }
  IDirect3DTexture8* Target() { return Texture(kCellW, kCellH, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET); }
  void DrawInto(IDirect3DTexture8* target, IDirect3DTexture8* picture, D3DCOLOR clear) {
    ASSERT_EQ(dev_->SetRenderTarget(Level0(target), nullptr), D3D_OK);
    D3DVIEWPORT8 vp{0, 0, kCellW, kCellH, 0.0f, 1.0f};
    dev_->SetViewport(&vp);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    dev_->SetTexture(0, picture);
    Quad(-0.5f, -0.5f, kCellW - 0.5f, kCellH - 0.5f, 0xFFFFFFFFu);
  }
  void ToBack() {
    IDirect3DSurface8* back = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(dev_->SetRenderTarget(back, nullptr), D3D_OK);
    back->Release();
  }
  std::vector<std::uint32_t> Back() {
    std::vector<std::uint32_t> out;
    for (UINT y = 0; y < kH; ++y)
      for (UINT x = 0; x < kW; ++x) out.push_back(BackPixel(static_cast<int>(x), static_cast<int>(y)));
    return out;
  }

  // Frames of a cross-fade through two render-target textures kept from
  // frame to frame, with the orderings a recorded draw must survive. The
  // back buffer after each frame, then the last contents of the targets.
  std::vector<std::uint32_t> CrossFadeFrames(bool deferred, bool busy_thread) {
    platform::SetD3DDeferredDrawing(deferred);
    std::atomic<bool> stop{false};
    std::thread other;
    if (busy_thread) {
      // A loader making, filling, copying and dropping its own textures
      // while this thread records.
      other = std::thread([&] {
        for (int n = 0; !stop.load(); ++n) {
          IDirect3DTexture8* pic = nullptr;
          IDirect3DTexture8* rt = nullptr;
          IDirect3DSurface8* img = nullptr;
          dev_->CreateTexture(kCellW, kCellH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pic);
          dev_->CreateTexture(kCellW, kCellH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt);
          dev_->CreateImageSurface(kCellW, kCellH, D3DFMT_X8R8G8B8, &img);
          D3DLOCKED_RECT lr{};
          if (pic != nullptr && pic->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
            std::memset(lr.pBits, n & 0xFF, static_cast<std::size_t>(lr.Pitch) * kCellH);
            pic->UnlockRect(0);
          }
          if (rt != nullptr && img != nullptr) {
            IDirect3DSurface8* level = nullptr;
            rt->GetSurfaceLevel(0, &level);
            dev_->CopyRects(img, nullptr, 0, level, nullptr);
            dev_->CopyRects(level, nullptr, 0, img, nullptr);
            level->Release();
          }
          if (img != nullptr) img->Release();
          if (rt != nullptr) rt->Release();
          if (pic != nullptr) pic->Release();
        }
      });
    }
    std::vector<std::uint32_t> out;
    IDirect3DTexture8* cells[3] = {Cell(0), Cell(7), Cell(19)};
    IDirect3DTexture8* targets[2] = {Target(), Target()};
    IDirect3DSurface8* image = nullptr;
    EXPECT_EQ(dev_->CreateImageSurface(kCellW, kCellH, D3DFMT_X8R8G8B8, &image), D3D_OK);
    Fill32(image, [](int x, int y) { return Hash(y, x) | 0xFF000000u; });
    LayerStates();
    for (int frame = 0; frame < 6; ++frame) {
      dev_->BeginScene();
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
      for (int i = 0; i < 2; ++i) DrawInto(targets[i], cells[(frame + i) % 3], 0);
      ToBack();
      D3DVIEWPORT8 full{0, 0, kW, kH, 0.0f, 1.0f};
      dev_->SetViewport(&full);
      const DWORD alpha = static_cast<DWORD>(frame * 50);
      dev_->SetTexture(0, targets[0]);
      Quad(3.5f, 4.5f, 3.5f + kCellW, 4.5f + kCellH, 0xFFFFFFFFu);
      dev_->SetTexture(0, targets[1]);
      Quad(3.5f, 4.5f, 3.5f + kCellW, 4.5f + kCellH, alpha << 24 | 0xFFFFFFu);
      switch (frame % 3) {
        case 0: {
          // Drawn into again at once: the recorded read keeps the old picture.
          DrawInto(targets[1], cells[2], 0xFF405060u);
          ToBack();
          dev_->SetViewport(&full);
          dev_->SetTexture(0, targets[1]);
          Quad(30.5f, 20.5f, 30.5f + kCellW, 20.5f + kCellH, 0x80FFFFFFu);
          break;
        }
        case 1: {
          // Given back while a recorded draw reads it; a new one (perhaps at
          // the same address) takes its place and is drawn into.
          dev_->SetTexture(0, nullptr);
          targets[0]->Release();
          targets[0] = Target();
          DrawInto(targets[0], cells[1], 0xFF0000FFu);
          ToBack();
          dev_->SetViewport(&full);
          dev_->SetTexture(0, targets[0]);
          Quad(30.5f, 30.5f, 30.5f + kCellW, 30.5f + kCellH, 0xFFFFFFFFu);
          break;
        }
        case 2: {
          // Copied into while a recorded draw reads it, then drawn again.
          IDirect3DSurface8* level = nullptr;
          targets[1]->GetSurfaceLevel(0, &level);
          EXPECT_EQ(dev_->CopyRects(image, nullptr, 0, level, nullptr), D3D_OK);
          level->Release();
          Quad(40.5f, 2.5f, 40.5f + kCellW, 2.5f + kCellH, 0xC0FFFFFFu);
          // A picture drawn, then changed on another thread mid-scene.
          dev_->SetTexture(0, cells[0]);
          Quad(10.5f, 30.5f, 10.5f + kCellW, 30.5f + kCellH, 0xFFFFFFFFu);
          std::thread([&] {
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(cells[0]->LockRect(0, &lr, nullptr, 0), D3D_OK);
            for (int i = 0; i < lr.Pitch * 2; ++i) static_cast<BYTE*>(lr.pBits)[i] ^= 0x5A;
            cells[0]->UnlockRect(0);
          }).join();
          break;
        }
      }
      dev_->SetTexture(0, nullptr);
      dev_->EndScene();
      std::vector<std::uint32_t> back = Back();
      out.insert(out.end(), back.begin(), back.end());
    }
    for (IDirect3DTexture8* t : targets) {
      for (UINT y = 0; y < kCellH; ++y)
        for (UINT x = 0; x < kCellW; ++x) out.push_back(Pixel32(Level0(t), static_cast<int>(x), static_cast<int>(y)));
      t->Release();
    }
    for (IDirect3DTexture8* c : cells) c->Release();
    image->Release();
    stop = true;
    if (other.joinable()) other.join();
    return out;
  }
};

TEST_F(Deferred, RenderTargetTextureOrderingsMatchDrawingAtOnce) {
  const std::vector<std::uint32_t> reference = CrossFadeFrames(false, false);
  // The cross-fade shows: the second target over the first at the frame's alpha.
  EXPECT_NE(reference[5 * kW + 5], reference[kW * kH + 5 * kW + 5]);
  for (int threads : {1, 8})
    for (bool busy : {false, true}) {
      platform::SetD3DRasterThreads(threads);
      EXPECT_TRUE(CrossFadeFrames(true, busy) == reference) << threads << " threads, busy " << busy;
    }
}

}  // namespace

// A draw that samples the target it draws into is drawn at once, after the
// draws recorded before it: here its rows sample rows that an opaque draw
// before it (which the batch would draw row by row with it) writes.
TEST_F(Deferred, ADrawSamplingItsOwnTargetSeesTheDrawsBeforeIt) {
  auto frames = [&](bool deferred) {
    platform::SetD3DDeferredDrawing(deferred);
    IDirect3DTexture8* cell = Cell(5);
    IDirect3DTexture8* target = Texture(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(dev_->SetRenderTarget(Level0(target), nullptr), D3D_OK);
    D3DVIEWPORT8 vp{0, 0, 16, 16, 0.0f, 1.0f};
    dev_->SetViewport(&vp);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    LayerStates();
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetTexture(0, cell);
    Quad(-0.5f, 7.5f, 15.5f, 15.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, target);
    Quad(-0.5f, -0.5f, 15.5f, 7.5f, 0xFFFFFFFFu);
    ToBack();
    D3DVIEWPORT8 whole{0, 0, kW, kH, 0.0f, 1.0f};
    dev_->SetViewport(&whole);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    std::vector<std::uint32_t> out = Back();
    target->Release();
    cell->Release();
    return out;
  };
  const std::vector<std::uint32_t> at_once = frames(false);
  EXPECT_TRUE(frames(true) == at_once);
}

// A device takes no texture, target or copy of another device's: its
// recorded draws could not be drawn before the other device writes them.
TEST_F(Deferred, ResourcesOfAnotherDeviceAreRefused) {
  D3DPRESENT_PARAMETERS pp = Params(kW, kH);
  IDirect3DDevice8* other = nullptr;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &other), D3D_OK);
  IDirect3DTexture8* mine = Texture(kCellW, kCellH, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  IDirect3DTexture8* theirs = nullptr;
  ASSERT_EQ(other->CreateTexture(kCellW, kCellH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &theirs),
            D3D_OK);
  EXPECT_EQ(dev_->SetTexture(0, theirs), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetRenderTarget(Level0(theirs), nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CopyRects(Level0(theirs), nullptr, 0, Level0(mine), nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CopyRects(Level0(mine), nullptr, 0, Level0(theirs), nullptr), D3DERR_INVALIDCALL);
  // The refused calls changed nothing; the device's own resources still work.
  IDirect3DBaseTexture8* set = mine;
  EXPECT_EQ(dev_->GetTexture(0, &set), D3D_OK);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(dev_->SetTexture(0, mine), D3D_OK);
  EXPECT_EQ(dev_->SetRenderTarget(Level0(mine), nullptr), D3D_OK);
  dev_->SetTexture(0, nullptr);
  theirs->Release();
  mine->Release();
  other->Release();
}

// A picture drawn frame after frame with source-alpha blending is written
// as it is once it is known to be opaque everywhere; when its alpha changes
// (through a lock or a copy into it) it blends again at once. Each frame
// must equal the same picture drawn from a texture seen for the first time.
TEST_F(Deferred, APictureThatStopsBeingOpaqueBlendsAgain) {
  auto frame = [&](IDirect3DTexture8* t) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0u, 1.0f, 0);
    LayerStates();
    dev_->SetTexture(0, t);
    Quad(3.5f, 2.5f, 3.5f + kCellW, 2.5f + kCellH, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    return Back();
  };
  auto fresh = [&](std::uint32_t alpha) {
    IDirect3DTexture8* t = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillCell(t, alpha);
    std::vector<std::uint32_t> out = frame(t);
    t->Release();
    return out;
  };
  IDirect3DTexture8* kept = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DTexture8* source = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  FillCell(source, 0x40);
  const std::vector<std::uint32_t> opaque = fresh(0xFF), blended = fresh(0x40);
  ASSERT_NE(opaque, blended);
  FillCell(kept, 0xFF);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(kept), opaque) << "frame " << i;
  FillCell(kept, 0x40);
  EXPECT_EQ(frame(kept), blended);
  FillCell(kept, 0xFF);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(kept), opaque) << "frame " << i;
  ASSERT_EQ(dev_->CopyRects(Level0(source), nullptr, 0, Level0(kept), nullptr), D3D_OK);
  EXPECT_EQ(frame(kept), blended);
  source->Release();
  kept->Release();
}

// The same, with the picture left on its stage from frame to frame once it
// is known to be opaque: no setter says that it changed, and every draw
// still sees what it now holds.
TEST_F(Deferred, APictureLeftOnItsStageIsLookedAtAgainAtEveryDraw) {
  auto frame = [&]() {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0u, 1.0f, 0);
    LayerStates();
    Quad(3.5f, 2.5f, 3.5f + kCellW, 2.5f + kCellH, 0xFFFFFFFFu);
    return Back();
  };
  std::vector<std::uint32_t> opaque, blended;
  for (const std::uint32_t alpha : {0xFFu, 0x40u}) {
    IDirect3DTexture8* t = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillCell(t, alpha);
    dev_->SetTexture(0, t);
    (alpha == 0xFF ? opaque : blended) = frame();
    dev_->SetTexture(0, nullptr);
    t->Release();
  }
  ASSERT_NE(opaque, blended);
  IDirect3DTexture8* kept = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  FillCell(kept, 0xFF);
  dev_->SetTexture(0, kept);
  EXPECT_EQ(frame(), opaque);
  // Set anew after the device has looked at it once: it is now known opaque.
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(0, kept);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(frame(), opaque) << "frame " << i;
  FillCell(kept, 0x40);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(frame(), blended) << "frame " << i;
  FillCell(kept, 0xFF);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), opaque) << "frame " << i;
  dev_->SetTexture(0, nullptr);
  kept->Release();
}

// A layer drawn again the next frame takes its triangles as set up the frame
// before, while anything that sets them up differently (a vertex moved,
// another colour, picture, filter or blending) sets
// them up again. Each frame equals the same frame drawn after one that
// shares no draw with it (so set up afresh).
TEST_F(Deferred, ALayerDrawnAgainKeepsItsSetUpOnlyWhileNothingChanges) {
  IDirect3DTexture8* first = Cell(1);
  IDirect3DTexture8* second = Cell(7);
  IDirect3DTexture8* third = Cell(13);
  struct Frame {
    float x;
    DWORD color;
    IDirect3DTexture8* picture;
    DWORD filter;
    BOOL blend;
  };
  // The first layer as the frame says, then a second one that never changes.
  auto draw = [&](const Frame& f, IDirect3DTexture8* second_picture = nullptr) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0u, 1.0f, 0);
    LayerStates();
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, f.blend);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, f.filter);
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, f.filter);
    dev_->SetTexture(0, f.picture);
    Quad(f.x, 2.5f, f.x + kCellW, 2.5f + kCellH, f.color);
    LayerStates();
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev_->SetTexture(0, second_picture != nullptr ? second_picture : second);
    Quad(20.5f, 20.5f, 20.5f + kCellW, 20.5f + kCellH, 0xC0FFFFFFu);
    dev_->SetTexture(0, nullptr);
    return Back();
  };
  const Frame base{3.5f, 0xFFFFFFFFu, first, D3DTEXF_POINT, TRUE};
  Frame moved = base, tinted = base, other = base, linear = base, copied = base;
  moved.x += 1.25f;
  tinted.color = 0x80FFC0FFu;
  other.picture = second;
  linear.filter = D3DTEXF_LINEAR;
  linear.x += 0.25f;
  copied.blend = FALSE;
  // Frame by frame, after the one before it: whether the first layer's
  // set-up is taken as it was.
  const struct {
    Frame frame;
    bool kept;
  } frames[] = {{base, false},  {base, true},   {moved, false}, {moved, true},  {tinted, false},
                {other, false}, {other, true},  {linear, false}, {copied, false}, {base, false}};
  const Frame unrelated{40.5f, 0xFF808080u, third, D3DTEXF_LINEAR, FALSE};
  for (int n = 1; n < static_cast<int>(std::size(frames)); ++n) {
    const Frame& f = frames[n].frame;
    draw(unrelated, third);
    const std::vector<std::uint32_t> expected = draw(f);
    draw(unrelated, third);
    draw(frames[n - 1].frame);
    const int before = platform::D3DKeptTriangleSetupCount();
    EXPECT_EQ(draw(f), expected) << "frame " << n;
    // The second layer is kept every time.
    EXPECT_EQ(platform::D3DKeptTriangleSetupCount() - before, frames[n].kept ? 2 : 1) << "frame " << n;
  }
  // A layer that moves frame after frame and then stays is kept again
  // within a few frames.
  for (int n = 0; n < 4; ++n) {
    Frame f = base;
    f.x += static_cast<float>(n);
    draw(f);
  }
  const std::vector<std::uint32_t> still = draw(base);
  int kept = 0;
  for (int n = 0; n < 20; ++n) {
    const int before = platform::D3DKeptTriangleSetupCount();
    EXPECT_EQ(draw(base), still) << "still frame " << n;
    kept = platform::D3DKeptTriangleSetupCount() - before;
  }
  EXPECT_EQ(kept, 2);
  first->Release();
  second->Release();
  third->Release();
}

// A layer whose picture alone scrolls within its quad (the same corners and
// colour, other texture coordinates) is set up again, and equals the same
// frame set up afresh.
TEST_F(Deferred, ALayerWhosePictureScrollsWithinItsQuadIsSetUpAgain) {
  IDirect3DTexture8* picture = Cell(3);
  IDirect3DTexture8* other = Cell(9);
  auto draw = [&](IDirect3DTexture8* t, float u0) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0u, 1.0f, 0);
    LayerStates();
    dev_->SetTexture(0, t);
    EXPECT_EQ(d3d8_test::DrawTL1Quad(dev_, 3.5f, 2.5f, 3.5f + kCellW, 2.5f + kCellH, 0xFFFFFFFFu, u0, u0 + 0.5f),
              D3D_OK);
    dev_->SetTexture(0, nullptr);
    return Back();
  };
  draw(other, 0.0f);
  const std::vector<std::uint32_t> scrolled = draw(picture, 0.25f);
  draw(other, 0.0f);
  draw(picture, 0.0f);
  const int before = platform::D3DKeptTriangleSetupCount();
  EXPECT_EQ(draw(picture, 0.25f), scrolled);
  EXPECT_EQ(platform::D3DKeptTriangleSetupCount() - before, 0);
  EXPECT_EQ(draw(picture, 0.25f), scrolled);
  EXPECT_EQ(platform::D3DKeptTriangleSetupCount() - before, 0);
  picture->Release();
  other->Release();
}

// A translucent picture drawn frame after frame (a glyph of a message window
// under a moving scene) is read through for its alpha by the batch only until
// the device has read that version itself, and again once it changes; each
// frame equals the same picture drawn from a texture seen for the first time.
TEST_F(Deferred, ATranslucentPictureIsReadForItsAlphaOnlyUntilTheDeviceKnowsIt) {
  // The picture moves a pixel every frame, so that no frame repeats the last.
  auto frame = [&](IDirect3DTexture8* t, int n) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0u, 1.0f, 0);
    LayerStates();
    dev_->SetTexture(0, t);
    const float x = 3.5f + static_cast<float>(n % 2);
    Quad(x, 2.5f, x + kCellW, 2.5f + kCellH, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    return Back();
  };
  auto fresh = [&](std::uint32_t alpha, int n) {
    IDirect3DTexture8* t = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    FillCell(t, alpha);
    std::vector<std::uint32_t> out = frame(t, n);
    t->Release();
    return out;
  };
  IDirect3DTexture8* kept = Texture(kCellW, kCellH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  // Frame by frame: the picture's alpha, and whether the batch reads it.
  const struct {
    std::uint32_t alpha;
    bool read;
  } frames[] = {{0x40, true},  {0x40, false}, {0x40, false}, {0x40, false},
                {0xC0, true},  {0xC0, false}, {0xFF, true},  {0xFF, false}, {0x40, true}, {0x40, false}};
  std::uint32_t filled = 0;
  for (int n = 0; n < static_cast<int>(std::size(frames)); ++n) {
    if (frames[n].alpha != filled) FillCell(kept, filled = frames[n].alpha);
    const std::vector<std::uint32_t> expected = fresh(frames[n].alpha, n);
    const int before = platform::D3DPictureAlphaReadCount();
    EXPECT_EQ(frame(kept, n), expected) << "frame " << n;
    EXPECT_EQ(platform::D3DPictureAlphaReadCount() > before, frames[n].read) << "frame " << n;
  }
  kept->Release();
}

namespace {

// Frames large enough for the band threads to draw them in one pass: such a
// frame is only started when its scene ends, and the next scene is recorded
// while it draws.
class StartedFrames : public d3d8_test::DeviceFixture {
 protected:
  static constexpr UINT kBigW = 320, kBigH = 240, kPic = 128;

  IDirect3DTexture8* Picture(D3DFORMAT format, UINT size_w, UINT size_h, std::uint32_t salt) {
    IDirect3DTexture8* t = Texture(size_w, size_h, format, D3DPOOL_MANAGED);
    Paint(t, salt);
    return t;
  }
  // Fills t through a lock, with alpha varying over the picture.
  static void Paint(IDirect3DTexture8* t, std::uint32_t salt) {
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x) {
        const std::uint32_t v = d3d8_test::Hash(static_cast<int>(x + salt), static_cast<int>(y));
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    t->UnlockRect(0);
  }
  void Layer(IDirect3DTexture8* t, float x, float y, float w, float h, DWORD color) {
    dev_->SetTexture(0, t);
    ASSERT_EQ(d3d8_test::DrawTL1Quad(dev_, x - 0.5f, y - 0.5f, x + w - 0.5f, y + h - 0.5f, color), D3D_OK);
  }
  // A scene: the background (or not), then the picture twice.
  void Scene(IDirect3DTexture8* background, IDirect3DTexture8* picture, float shift) {
    dev_->BeginScene();
    d3d8_test::SetModulatedBlendStates(dev_);
    if (background != nullptr) Layer(background, 0, 0, kBigW, kBigH, 0xFFFFFFFFu);
    Layer(picture, 20 + shift, 30, kPic, kPic, 0xFFFFFFFFu);
    Layer(picture, 100 + shift, 70, kPic, kPic, 0x90FFFFFFu);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
  }
  std::vector<std::uint32_t> Back() {
    IDirect3DSurface8* bb = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(bb, &lr, nullptr);
    std::vector<std::uint32_t> out(kBigW * kBigH);
    for (UINT y = 0; y < kBigH; ++y) std::memcpy(&out[y * kBigW], static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, kBigW * 4);
    bb->Release();
    return out;
  }

  // The back buffer whenever something reads or writes what a frame just
  // ended draws, and frames presented.
  std::vector<std::uint32_t> Frames(int threads) {
    platform::SetD3DRasterThreads(threads);
    Make(platform::DefaultCapsProfile(), kBigW, kBigH);
    std::vector<std::uint32_t> out;
    auto add = [&](const std::vector<std::uint32_t>& v) { out.insert(out.end(), v.begin(), v.end()); };
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { add(f.pixels); });
    IDirect3DTexture8* background = Picture(D3DFMT_X8R8G8B8, 512, 256, 3);
    IDirect3DTexture8* picture = Picture(D3DFMT_A8R8G8B8, kPic, kPic, 11);
    // Read at once.
    Scene(background, picture, 0);
    add(Back());
    // A picture it reads changed: the lock waits for the frame.
    Scene(background, picture, 5);
    Paint(picture, 29);
    add(Back());
    // Recorded while the frame before draws, and drawn over it.
    Scene(background, picture, 9);
    Scene(nullptr, picture, 40);
    add(Back());
    // Presented.
    Scene(background, picture, 13);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The device let go while a frame draws.
    Scene(background, picture, 17);
    background->Release();
    picture->Release();
    platform::SetD3DPresentHook(nullptr);
    return out;
  }
};

// A frame started on one device, then a picture over the whole of another
// device's target drawn in bands: the bands wait for the started frame, and
// both targets come out as drawn one after the other.
TEST_F(StartedFrames, AnotherDevicesBandsWaitForAStartedFrame) {
  auto frames = [&](int threads) {
    platform::SetD3DRasterThreads(threads);
    Make(platform::DefaultCapsProfile(), kBigW, kBigH);
    IDirect3DDevice8* second = nullptr;
    D3DPRESENT_PARAMETERS pp = Params(kBigW, kBigH);
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &second), D3D_OK);
    IDirect3DTexture8* background = Picture(D3DFMT_X8R8G8B8, 512, 256, 3);
    IDirect3DTexture8* picture = Picture(D3DFMT_A8R8G8B8, kPic, kPic, 11);
    std::swap(dev_, second);
    IDirect3DTexture8* cover = Picture(D3DFMT_A8R8G8B8, 512, 256, 5);
    std::swap(dev_, second);
    Scene(background, picture, 0);
    std::swap(dev_, second);
    dev_->BeginScene();
    d3d8_test::SetModulatedBlendStates(dev_);
    Layer(cover, 0, 0, 512, 256, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    std::vector<std::uint32_t> out = Back();
    cover->Release();
    std::swap(dev_, second);
    const std::vector<std::uint32_t> first = Back();
    out.insert(out.end(), first.begin(), first.end());
    second->Release();
    background->Release();
    picture->Release();
    return out;
  };
  const std::vector<std::uint32_t> reference = frames(1);
  for (int threads : {2, 8}) EXPECT_TRUE(frames(threads) == reference) << threads << " threads";
}

TEST_F(StartedFrames, AreReadAndWrittenOnlyOnceDrawn) {
  const std::vector<std::uint32_t> reference = Frames(1);
  ASSERT_EQ(reference.size(), std::size_t{4} * kBigW * kBigH);
  for (int threads : {2, 8}) EXPECT_TRUE(Frames(threads) == reference) << threads << " threads";
}

}  // namespace

// A batch takes its draws' triangle records again from one frame to the
// next, set up afresh where they lie: whatever kind of draw a slot held
// before (a 1:1 copy at an offset, a tinted copy, a colour gradient, a turned
// picture, an enlarged one, one that blends to nothing, a list whose first
// triangle covers nothing), the next draw there gives the bytes it gives on
// a new device.
TEST_F(Deferred, ADrawGivesTheSameBytesWhateverItsSlotHeldBefore) {
  constexpr int kKinds = 7, kSlots = 7, kFrames = 9;
  auto quad = [&](int kind, int slot) {
    const float x = 2.0f + static_cast<float>(slot % 3) * 18.0f, y = 2.0f + static_cast<float>(slot / 3) * 20.0f;
    const float w = kCellW, h = kCellH;
    // Corners top left, top right, bottom left, bottom right about the centre.
    float dx[4] = {-w / 2, w / 2, -w / 2, w / 2}, dy[4] = {-h / 2, -h / 2, h / 2, h / 2};
    DWORD colour[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float turn = 0.0f, scale = 1.0f;
    switch (kind) {
      case 1:
        std::fill(std::begin(colour), std::end(colour), 0x80FFC0FFu);
        break;
      case 2:
        colour[0] = 0xFFFF0000u;
        colour[1] = 0xFF00FF00u;
        colour[2] = 0x800000FFu;
        break;
      case 3:
        turn = 0.5f;
        std::fill(std::begin(colour), std::end(colour), 0xC0FFFFFFu);
        break;
      case 4:
        scale = 1.5f;
        break;
      case 5:
        turn = -0.7f;
        std::fill(std::begin(colour), std::end(colour), 0x00FFFFFFu);
        break;
      default:
        break;
    }
    d3d8_test::TL1 v[4];
    for (int i = 0; i < 4; ++i) {
      const float px = dx[i] * scale, py = dy[i] * scale;
      v[i] = {x + w / 2 - 0.5f + px * std::cos(turn) - py * std::sin(turn),
              y + h / 2 - 0.5f + px * std::sin(turn) + py * std::cos(turn), 0.0f, 1.0f, colour[i],
              static_cast<float>(i & 1), static_cast<float>(i >> 1)};
    }
    if (kind == 6) {
      // A point, then the quad's first half.
      const d3d8_test::TL1 list[6] = {v[0], v[0], v[0], v[0], v[1], v[2]};
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(list[0])), D3D_OK);
      return;
    }
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(v[0])), D3D_OK);
  };
  auto kind_of = [](int frame, int slot) { return (slot + frame * frame) % kKinds; };
  auto draw = [&](int frame, IDirect3DTexture8* picture) {
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
    LayerStates();
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->SetTexture(0, picture);
    for (int slot = 0; slot < kSlots; ++slot) quad(kind_of(frame, slot), slot);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    return Back();
  };
  // Each frame on a device of its own: every record new.
  std::vector<std::vector<std::uint32_t>> fresh;
  for (int f = 0; f < kFrames; ++f) {
    Make(platform::DefaultCapsProfile(), kW, kH);
    IDirect3DTexture8* picture = Cell(5);
    fresh.push_back(draw(f, picture));
    picture->Release();
  }
  Make(platform::DefaultCapsProfile(), kW, kH);
  IDirect3DTexture8* picture = Cell(5);
  for (int f = 0; f < kFrames; ++f) EXPECT_EQ(draw(f, picture), fresh[static_cast<std::size_t>(f)]) << "frame " << f;
  picture->Release();
}
