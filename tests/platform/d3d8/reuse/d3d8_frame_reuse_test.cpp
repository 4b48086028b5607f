// Frames that repeat the last one draw only the rows that changed. Every
// presented frame must hold the bytes of drawing the whole frame, whatever
// happened to the target and the textures between frames.
#include <cmath>
#include <iterator>
#include <random>

#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/reuse/d3d8_frame_reuse.h"
#include "platform/d3d8/reuse/d3d8_under_layer.h"

namespace {

using d3d8_test::TL1;

using d3d8_test::Hash;

constexpr UINT kW = 320, kH = 240;

// What happens before a frame is drawn.
enum class Event {
  kNone,
  kLockBackBuffer,     // a stripe written into the back buffer through a lock
  kCopyIntoBackBuffer, // an image copied into the back buffer
  kUpdatePicture,      // the layer's picture changed through a lock
  kPeekPicture,        // ... through the test read-back pointer
  kReplacePicture,     // the picture released and another made (maybe at its address)
  kRenderToTarget,     // the render-target texture shown by the frame drawn again
  kDrawElsewhere,      // the frame's draws sent to the texture, then the frame
  kReset,              // the device reset (the render target loses its contents)
  kNoClear,            // the frame blends over the last one instead of clearing
  kPartClear,          // the frame clears only a part of the back buffer
  kDrawBeforeClear,    // a draw recorded before the frame's clear
};

// One render state (render) or stage 0 state set for the frame's picture
// draw only.
struct StateChange {
  bool render;
  DWORD type;
  DWORD value;
};

struct FramePlan {
  Event event = Event::kNone;
  const StateChange* change = nullptr;
  D3DCOLOR clear = 0xFF203040u;
  int layer_x = 40;
  DWORD layer_alpha = 0xC0;
  DWORD mark_alpha = 0xFF;
  float mark_x = 290.5f, mark_y = 220.5f;
  // Added to the u of the layer's lower right corner: its two triangles
  // then map the picture differently.
  float layer_bend = 0.0f;
  float bg_shift = 0.0f;
  // The texture the frame shows drawn first, in the frame (as a transition
  // draws its scenes into pictures before the screen).
  bool picture_first = false;
  std::uint32_t picture_salt = 0x654321u;
  // Marks drawn as well: bit 0 over the background, bit 1 after the layer,
  // bit 2 last (a spark lit or gone out changes the frame's draw count).
  unsigned sparks = 0;
  // A spray of 160 small quads in one draw after the layer, moved by this
  // many steps of 4 pixels right and down (none when negative).
  int spray = -1;
};

class FrameReuse : public d3d8_test::DeviceFixture {
 protected:
  void SetUp() override { Make(platform::DefaultCapsProfile(), kW, kH); }
  void TearDown() override {
    platform::SetD3DFrameReuse(true);
    Release();
    d3d8_test::DeviceFixture::TearDown();
  }
  void Release() {
    for (IDirect3DTexture8** t : {&bg_, &picture_, &mark_, &rt_})
      if (*t != nullptr) (*t)->Release(), *t = nullptr;
    if (image_ != nullptr) image_->Release(), image_ = nullptr;
  }

  IDirect3DTexture8* Picture(UINT w, UINT h, std::uint32_t salt, std::uint32_t alpha_mask) {
    IDirect3DTexture8* t = Texture(w, h, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        std::uint32_t v = Hash(static_cast<int>(x + salt), static_cast<int>(y)) | alpha_mask;
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    t->UnlockRect(0);
    return t;
  }
  void MakeResources() {
    bg_ = Picture(100, 75, 3, 0xFF000000u);
    picture_ = Picture(64, 48, 11, 0x80000000u);
    mark_ = Picture(8, 8, 29, 0xFF000000u);
    rt_ = Texture(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    ASSERT_EQ(dev_->CreateImageSurface(40, 20, D3DFMT_X8R8G8B8, &image_), D3D_OK);
    Fill32(image_, [](int x, int y) { return Hash(y, x + 5) | 0xFF000000u; });
  }

  void Quad(float l, float t, float r, float b, DWORD color, float u0 = 0, float u1 = 1) {
    ASSERT_EQ(d3d8_test::DrawTL1Quad(dev_, l, t, r, b, color, u0, u1), D3D_OK);
  }
  void States() {
    d3d8_test::SetModulatedBlendStates(dev_);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  }
  IDirect3DSurface8* BackBuffer() {
    IDirect3DSurface8* back = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    back->Release();  // the device keeps it
    return back;
  }
  // The frame's draws into the current target.
  void DrawScene(const FramePlan& f, bool clear) {
    States();
    if (clear) dev_->Clear(0, nullptr, D3DCLEAR_TARGET, f.clear, 1.0f, 0);
    dev_->SetTexture(0, bg_);
    Quad(-0.5f + f.bg_shift, -0.5f, kW - 0.5f + f.bg_shift, kH - 0.5f, 0xFFFFFFFFu);
    auto spark = [&](unsigned bit, float x, float y) {
      if ((f.sparks & bit) == 0) return;
      dev_->SetTexture(0, mark_);
      Quad(x, y, x + 24.0f, y + 16.0f, 0xA0FFFFFFu);
    };
    spark(1, 30.5f, 40.5f);
    dev_->SetTexture(0, picture_);
    DWORD was = 0;
    if (const StateChange* c = f.change) {
      if (c->render) {
        dev_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(c->type), &was);
        dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(c->type), c->value);
      } else {
        dev_->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(c->type), &was);
        dev_->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(c->type), c->value);
      }
    }
    if (f.layer_bend != 0.0f) {
      const float l = f.layer_x - 0.5f, r = f.layer_x + 149.5f;
      const DWORD c = f.layer_alpha << 24 | 0xFFFFFFu;
      const TL1 v[4] = {{l, 100.5f, 0, 1, c, 0, 0}, {r, 100.5f, 0, 1, c, 1, 0}, {l, 210.5f, 0, 1, c, 0, 1},
                        {r, 210.5f, 0, 1, c, 1 + f.layer_bend, 1}};
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1)), D3D_OK);
    } else {
      Quad(f.layer_x - 0.5f, 100.5f, f.layer_x + 149.5f, 210.5f, f.layer_alpha << 24 | 0xFFFFFFu);
    }
    if (const StateChange* c = f.change) {
      if (c->render)
        dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(c->type), was);
      else
        dev_->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(c->type), was);
    }
    spark(2, 240.5f, 150.5f);
    if (f.spray >= 0) {
      std::vector<TL1> v;
      const float x0 = 60.5f + 4.0f * static_cast<float>(f.spray), y0 = 110.5f + 4.0f * static_cast<float>(f.spray);
      for (int q = 0; q < 160; ++q) {
        const float l = x0 + static_cast<float>(q % 16) * 9.0f, t = y0 + static_cast<float>(q / 16) * 5.0f;
        const TL1 a{l, t, 0, 1, 0xC0FFFFFFu, 0, 0}, b{l + 8, t, 0, 1, 0xC0FFFFFFu, 1, 0},
            c{l, t + 4, 0, 1, 0xC0FFFFFFu, 0, 1}, d{l + 8, t + 4, 0, 1, 0xC0FFFFFFu, 1, 1};
        v.insert(v.end(), {a, b, c, c, b, d});
      }
      dev_->SetTexture(0, mark_);
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 320, v.data(), sizeof(TL1)), D3D_OK);
    }
    dev_->SetTexture(0, rt_);
    Quad(200.5f, 20.5f, 300.5f, 80.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, mark_);
    Quad(f.mark_x, f.mark_y, f.mark_x + 8.0f, f.mark_y + 8.0f, f.mark_alpha << 24 | 0xFFFFFFu);
    spark(4, 10.5f, 200.5f);
  }
  void DrawTarget(std::uint32_t salt) {
    ASSERT_EQ(dev_->SetRenderTarget(Level0(rt_), nullptr), D3D_OK);
    States();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | salt, 1.0f, 0);
    dev_->SetTexture(0, picture_);
    Quad(-0.5f, -0.5f, 63.5f, 31.5f, 0xFFFFFFFFu);
    ASSERT_EQ(dev_->SetRenderTarget(BackBuffer(), nullptr), D3D_OK);
  }
  void Before(Event e, int n) {
    switch (e) {
      case Event::kLockBackBuffer: {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(BackBuffer()->LockRect(&lr, nullptr, 0), D3D_OK);
        for (UINT y = 10; y < 14; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0x5A + n, kW * 4);
        BackBuffer()->UnlockRect();
        break;
      }
      case Event::kCopyIntoBackBuffer: {
        POINT at{5, 30};
        ASSERT_EQ(dev_->CopyRects(image_, nullptr, 0, BackBuffer(), &at), D3D_OK);
        break;
      }
      case Event::kUpdatePicture: {
        D3DLOCKED_RECT lr{};
        RECT r{10, 10, 20, 12};
        ASSERT_EQ(picture_->LockRect(0, &lr, &r, 0), D3D_OK);
        for (int y = 0; y < 2; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0x33 + n, 40);
        picture_->UnlockRect(0);
        break;
      }
      case Event::kPeekPicture: {
        D3DLOCKED_RECT lr{};
        platform::D3DPeekSurface(Level0(picture_), &lr, nullptr);
        std::memset(static_cast<BYTE*>(lr.pBits) + 5 * lr.Pitch, 0x71 + n, 64);
        break;
      }
      case Event::kReplacePicture:
        picture_->Release();
        picture_ = Picture(64, 48, 100 + static_cast<std::uint32_t>(n), 0x80000000u);
        break;
      case Event::kRenderToTarget:
        DrawTarget(static_cast<std::uint32_t>(n) * 0x10101u);
        break;
      case Event::kReset: {
        D3DPRESENT_PARAMETERS pp = Params(kW, kH);
        ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
        break;
      }
      default:
        break;
    }
  }
  void Frame(const FramePlan& f, int n) {
    Before(f.event, n);
    dev_->BeginScene();
    if (f.picture_first) DrawTarget(f.picture_salt);
    if (f.event == Event::kDrawElsewhere) {
      ASSERT_EQ(dev_->SetRenderTarget(Level0(rt_), nullptr), D3D_OK);
      DrawScene(f, true);
      ASSERT_EQ(dev_->SetRenderTarget(BackBuffer(), nullptr), D3D_OK);
    }
    if (f.event == Event::kPartClear) {
      D3DVIEWPORT8 part{20, 30, 200, 100, 0.0f, 1.0f};
      dev_->SetViewport(&part);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, f.clear, 1.0f, 0);
      D3DVIEWPORT8 full{0, 0, kW, kH, 0.0f, 1.0f};
      dev_->SetViewport(&full);
    }
    if (f.event == Event::kDrawBeforeClear) {
      dev_->SetTexture(0, mark_);
      Quad(0.5f, 0.5f, 8.5f, 8.5f, 0xFFFFFFFFu);
    }
    DrawScene(f, f.event != Event::kNoClear && f.event != Event::kPartClear);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  // Every presented frame of the script, drawn on a fresh device.
  std::vector<std::vector<std::uint32_t>> Run(const std::vector<FramePlan>& script, bool reuse, int threads) {
    Release();
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    platform::SetD3DRasterThreads(threads);
    MakeResources();
    DrawTarget(0x123456u);
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
    for (std::size_t i = 0; i < script.size(); ++i) Frame(script[i], static_cast<int>(i));
    platform::SetD3DPresentHook(nullptr);
    return frames;
  }
  void ExpectSameBothWays(const std::vector<FramePlan>& script) {
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      auto full = Run(script, false, threads);
      auto kept = Run(script, true, threads);
      ASSERT_EQ(full.size(), script.size());
      ASSERT_EQ(kept.size(), script.size());
      for (std::size_t i = 0; i < script.size(); ++i)
        EXPECT_TRUE(full[i] == kept[i]) << "frame " << i << " event " << static_cast<int>(script[i].event);
    }
  }

  IDirect3DTexture8* bg_ = nullptr;
  IDirect3DTexture8* picture_ = nullptr;
  IDirect3DTexture8* mark_ = nullptr;
  IDirect3DTexture8* rt_ = nullptr;
  IDirect3DSurface8* image_ = nullptr;
};

TEST_F(FrameReuse, EachEventBetweenEqualFramesGivesTheFullFrame) {
  const Event events[] = {Event::kLockBackBuffer, Event::kCopyIntoBackBuffer, Event::kUpdatePicture,
                          Event::kPeekPicture,    Event::kReplacePicture,     Event::kRenderToTarget,
                          Event::kDrawElsewhere,  Event::kReset,              Event::kNoClear,
                          Event::kPartClear,      Event::kDrawBeforeClear};
  std::vector<FramePlan> script;
  for (Event e : events) {
    // Two plain frames (the second kept whole), the event, then plain again.
    for (int k = 0; k < 2; ++k) script.push_back(FramePlan{});
    FramePlan f;
    f.event = e;
    script.push_back(f);
    script.push_back(FramePlan{});
  }
  ExpectSameBothWays(script);
}

// A state the picture is drawn with changed for one frame between equal
// ones: the frame is not taken for the last one, nor the next for it.
TEST_F(FrameReuse, EachStateChangeBetweenEqualFramesGivesTheFullFrame) {
  static const StateChange kChanges[] = {
      {true, D3DRS_CULLMODE, D3DCULL_CW},
      {true, D3DRS_ALPHABLENDENABLE, FALSE},
      {true, D3DRS_SRCBLEND, D3DBLEND_ONE},
      {true, D3DRS_DESTBLEND, D3DBLEND_ONE},
      {false, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
      {false, D3DTSS_COLORARG1, D3DTA_TFACTOR},
      {false, D3DTSS_COLORARG2, D3DTA_TEXTURE},
      {false, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
      {false, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE},
      {false, D3DTSS_ALPHAARG2, D3DTA_TFACTOR},
      {false, D3DTSS_TEXCOORDINDEX, 1},
      {false, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
      {false, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
      {false, D3DTSS_MAGFILTER, D3DTEXF_POINT},
  };
  std::vector<FramePlan> script;
  for (const StateChange& c : kChanges) {
    for (int k = 0; k < 2; ++k) script.push_back(FramePlan{});
    FramePlan f;
    f.change = &c;
    script.push_back(f);
    script.push_back(FramePlan{});
  }
  ExpectSameBothWays(script);
}

TEST_F(FrameReuse, RandomFrameSequencesGiveTheFullFrames) {
  std::mt19937 rng(20261214u);
  std::vector<FramePlan> script;
  FramePlan f;
  for (int i = 0; i < 60; ++i) {
    // Mostly small changes, so that many frames repeat or nearly repeat.
    f.event = Event::kNone;
    switch (rng() % 12) {
      case 0: f.layer_x = 20 + static_cast<int>(rng() % 100); break;
      case 1: f.layer_alpha = rng() % 2 ? 0xC0 : 0x40; break;
      case 2: f.clear = rng() % 2 ? 0xFF203040u : 0xFF000000u; break;
      case 3: f.bg_shift = rng() % 2 ? 0.0f : 0.25f; break;
      case 4: f.event = static_cast<Event>(1 + rng() % 11); break;
      default: break;
    }
    f.mark_alpha = (i / 3) % 2 ? 0x40 : 0xFF;
    script.push_back(f);
  }
  ExpectSameBothWays(script);
}

// The layer fades a step a frame, so that its texels are sampled once and
// kept; between steps its picture is written or replaced, the layer moves,
// its filter changes, and the mark blinks (a draw changed in its colour
// alone), at times over the still layer, whose rows are then drawn in part,
// and its halves map the picture differently - each frame still holds the
// bytes of drawing it whole.
TEST_F(FrameReuse, FadingPicturesGiveTheFullFrames) {
  static const StateChange kPoint = {false, D3DTSS_MAGFILTER, D3DTEXF_POINT};
  const Event between[] = {Event::kUpdatePicture, Event::kPeekPicture, Event::kReplacePicture,
                           Event::kRenderToTarget, Event::kLockBackBuffer};
  std::vector<FramePlan> script;
  FramePlan f;
  for (int i = 0; i < 40; ++i) {
    const bool still = (i / 5) % 2 == 1;
    if (!still) f.layer_alpha = static_cast<DWORD>(0x10 + 6 * i);
    f.mark_alpha = i % 2 ? 0x40 : 0xC0;
    f.mark_x = still ? 60.5f + static_cast<float>(i) : 290.5f;
    f.mark_y = still ? 150.5f : 220.5f;
    f.event = i % 4 == 3 ? between[(i / 4) % 5] : Event::kNone;
    if (i == 20) f.layer_x = 70;
    f.change = i >= 28 && i < 34 ? &kPoint : nullptr;
    f.layer_bend = i >= 34 ? 0.25f : 0.0f;
    script.push_back(f);
  }
  // Sampled a pixel at a time, and (its rows clamped) a span at a time.
  static const StateChange kClamp = {false, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP};
  for (const StateChange* all : {static_cast<const StateChange*>(nullptr), &kClamp}) {
    SCOPED_TRACE(all != nullptr);
    if (all != nullptr)
      for (FramePlan& p : script) p.change = all;
    const std::uint64_t before = platform::D3DSampledTexelsReusedCount();
    ExpectSameBothWays(script);
    EXPECT_GT(platform::D3DSampledTexelsReusedCount(), before);
  }
}

// Sparks lit and gone out, one at a time and several at once, in every
// place of the frame's draws, while the mark blinks now and then: a frame
// whose draw count changed still holds the bytes of drawing it whole, and
// one spark more or less redraws only its own rows.
TEST_F(FrameReuse, DrawsThatComeAndGoGiveTheFullFrames) {
  const unsigned sparks[] = {0, 1, 0, 2, 0, 4, 5, 7, 6, 3, 1, 0, 7, 0, 2, 3, 1, 4, 6, 2};
  std::vector<FramePlan> script;
  for (std::size_t i = 0; i < std::size(sparks); ++i)
    for (int k = 0; k < 2; ++k) {
      FramePlan f;
      f.sparks = sparks[i];
      f.mark_alpha = i % 5 == 4 && k == 1 ? 0x40 : 0xFF;
      script.push_back(f);
    }
  ExpectSameBothWays(script);
  // A spark lit, and gone out, after a repeated frame: 16 rows each (and a
  // margin), where the whole frame would be kH.
  std::vector<FramePlan> blink(4);
  blink[2].sparks = 2;
  const std::uint64_t before = platform::D3DKeptRowsDrawnCount();
  Run(blink, true, 1);
  const std::uint64_t rows = platform::D3DKeptRowsDrawnCount() - before;
  EXPECT_LT(rows, kH + 32u + 2 * 24u);
}

// A draw of many triangles moving a little each frame: its boxes then and
// now make a few rectangles apart, over each of which it would be set up
// again; its pixels are drawn as runs of columns instead, and every frame
// holds the bytes of drawing it whole.
TEST_F(FrameReuse, AMovingSprayIsSetUpOnceAFrame) {
  platform::SetD3DUnderLayer(false);
  std::vector<FramePlan> script(12);
  for (std::size_t i = 2; i < script.size(); ++i) script[i].spray = static_cast<int>(i % 5);
  const std::uint64_t before = platform::D3DKeptSpanPixelsDrawnCount();
  ExpectSameBothWays(script);
  EXPECT_GT(platform::D3DKeptSpanPixelsDrawnCount(), before);
  platform::SetD3DUnderLayer(true);
}

TEST_F(FrameReuse, RepeatedFramesDrawOnlyTheRowsThatChanged) {
  std::vector<FramePlan> script(4);
  script[2].mark_alpha = 0x40;  // the mark blinks
  const std::uint64_t before = platform::D3DKeptRowsDrawnCount();
  auto frames = Run(script, true, 1);
  const std::uint64_t rows = platform::D3DKeptRowsDrawnCount() - before;
  // The texture's 32 rows and the first frame whole, nothing for the
  // repeat, then the mark's rows (with a margin) twice: off and on again.
  EXPECT_GE(rows, kH + 32u + 16u);
  EXPECT_LT(rows, kH + 32u + 40u);
  EXPECT_TRUE(frames[0] == frames[1]);
  EXPECT_FALSE(frames[2] == frames[1]);
  EXPECT_TRUE(frames[3] == frames[1]);
}

// The mark leaves the screen and comes back (as the outer pieces of a
// turning picture do): its draw, beside the target, still holds its place,
// so that the frames stay comparable and only its rows are drawn again.
TEST_F(FrameReuse, ADrawLeavingTheTargetKeepsTheFramesInStep) {
  std::vector<FramePlan> script(6);
  script[2].mark_x = 400.5f;  // beside the target
  script[3].mark_x = 500.5f;  // beside it elsewhere: the same as nothing
  script[4].mark_y = 300.5f;  // below it
  const std::uint64_t before = platform::D3DKeptRowsDrawnCount();
  auto frames = Run(script, true, 1);
  const std::uint64_t rows = platform::D3DKeptRowsDrawnCount() - before;
  // The texture's 32 rows and the first frame whole, then the mark's rows
  // (with a margin) as it goes and as it comes back.
  EXPECT_GE(rows, kH + 32u + 16u);
  EXPECT_LT(rows, kH + 32u + 40u);
  EXPECT_FALSE(frames[2] == frames[1]);
  EXPECT_TRUE(frames[3] == frames[2]);
  EXPECT_TRUE(frames[5] == frames[0]);
  ExpectSameBothWays(script);
}

// Frames that draw a picture and then the screen keep the last run of each:
// repeats draw nothing, a changed picture redraws it and the screen's rows
// that show it, and every frame holds the bytes of drawing it whole.
TEST_F(FrameReuse, FramesDrawingAPictureFirstKeepEachTargetsRun) {
  std::vector<FramePlan> script(8);
  for (FramePlan& f : script) f.picture_first = true;
  script[3].picture_salt = 0x112233u;  // the picture changes once
  script[5].layer_x = 90;               // the screen changes once
  script[6].event = Event::kLockBackBuffer;
  const std::uint64_t before = platform::D3DKeptRowsDrawnCount();
  auto frames = Run(script, true, 1);
  const std::uint64_t rows = platform::D3DKeptRowsDrawnCount() - before;
  // The picture's 32 rows before the script and in frames 0, 3 and 4
  // (changed and back), the screen whole in frames 0 and 6 (written by a
  // lock), its 60 rows that show the picture in frames 3 and 4, the layer's
  // 110 rows in frame 5, nothing for the repeats.
  EXPECT_GE(rows, 4 * 32u + 2 * kH + 2 * 60u + 110u);
  EXPECT_LT(rows, 4 * 32u + 2 * kH + 2 * 70u + 120u);
  EXPECT_TRUE(frames[1] == frames[0]);
  EXPECT_FALSE(frames[3] == frames[2]);
  EXPECT_TRUE(frames[4] == frames[2]);
  std::mt19937 rng(20261215u);
  for (FramePlan& f : script) {
    f.picture_salt = rng() % 3 == 0 ? 0x112233u : 0x654321u;
    f.layer_x = rng() % 4 == 0 ? 90 : 40;
  }
  ExpectSameBothWays(script);
}

// A scene shaking under a message window: two opaque tiles side by side,
// glyphs over them (one across the window's edge), a mark and a part clear.
struct WindowPlan {
  enum Change { kNone, kGlyphPicture, kTilePicture, kTileTranslucent, kBackBufferLock } change = kNone;
  int shake = 0;
  int window_y = 160;
  DWORD window_alpha = 0xFF;
  DWORD mark_alpha = 0xFF;
  bool part_clear = false;
};

class StandingRects : public FrameReuse {
 protected:
  void TearDown() override {
    for (IDirect3DTexture8** t : {&tile_a_, &tile_b_})
      if (*t != nullptr) (*t)->Release(), *t = nullptr;
    FrameReuse::TearDown();
  }
  void Change(WindowPlan::Change c, int n) {
    auto stripe = [&](IDirect3DTexture8* t, std::uint32_t alpha) {
      D3DLOCKED_RECT lr{};
      RECT r{4, 6, 20, 9};
      ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x) {
          const std::uint32_t v = (Hash(x + n, y) & 0xFFFFFFu) | alpha << 24;
          std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
        }
      t->UnlockRect(0);
    };
    switch (c) {
      case WindowPlan::kGlyphPicture: stripe(picture_, 0x80); break;
      case WindowPlan::kTilePicture: stripe(tile_b_, 0xFF); break;
      case WindowPlan::kTileTranslucent: stripe(tile_b_, 0x90); break;
      case WindowPlan::kBackBufferLock: {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(BackBuffer()->LockRect(&lr, nullptr, 0), D3D_OK);
        for (UINT y = 170; y < 174; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0x3C + n, kW * 4);
        BackBuffer()->UnlockRect();
        break;
      }
      default: break;
    }
  }
  void WindowFrame(const WindowPlan& f, int n) {
    Change(f.change, n);
    dev_->BeginScene();
    States();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    dev_->SetTexture(0, bg_);
    Quad(-0.5f + f.shake, -0.5f + f.shake / 2, kW - 0.5f + f.shake, kH - 0.5f + f.shake / 2, 0xFFFFFFFFu);
    const float y = static_cast<float>(f.window_y) - 0.5f;
    dev_->SetTexture(0, tile_a_);
    Quad(19.5f, y, 119.5f, y + 60, f.window_alpha << 24 | 0xFFFFFFu);
    dev_->SetTexture(0, tile_b_);
    Quad(119.5f, y, 269.5f, y + 60, f.window_alpha << 24 | 0xFFFFFFu);
    dev_->SetTexture(0, picture_);
    for (int i = 0; i < 6; ++i) Quad(30.0f + i * 38, y + 8, 54.0f + i * 38, y + 32, 0xFFFFFFFFu, i / 8.0f, i / 8.0f + 0.3f);
    Quad(258.0f, y + 20, 282.0f, y + 44, 0xFFFFFFFFu);
    dev_->SetTexture(0, mark_);
    Quad(240.5f, y + 44, 248.5f, y + 52, f.mark_alpha << 24 | 0xFFFFFFu);
    if (f.part_clear) {
      D3DVIEWPORT8 part{60, static_cast<DWORD>(f.window_y + 36), 30, 12, 0.0f, 1.0f};
      dev_->SetViewport(&part);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF805020u, 1.0f, 0);
      D3DVIEWPORT8 full{0, 0, kW, kH, 0.0f, 1.0f};
      dev_->SetViewport(&full);
    }
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  std::vector<std::vector<std::uint32_t>> RunWindow(const std::vector<WindowPlan>& script, bool reuse, int threads) {
    Release();
    for (IDirect3DTexture8** t : {&tile_a_, &tile_b_})
      if (*t != nullptr) (*t)->Release(), *t = nullptr;
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    platform::SetD3DRasterThreads(threads);
    MakeResources();
    tile_a_ = Picture(64, 32, 41, 0xFF000000u);
    tile_b_ = Picture(64, 32, 43, 0xFF000000u);
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
    for (std::size_t i = 0; i < script.size(); ++i) WindowFrame(script[i], static_cast<int>(i));
    platform::SetD3DPresentHook(nullptr);
    return frames;
  }

  IDirect3DTexture8* tile_a_ = nullptr;
  IDirect3DTexture8* tile_b_ = nullptr;
};

// Within the rows a shaking scene draws again, the part of the window that
// nothing changed over keeps its pixels; whatever changes over it, under it
// or in its own pictures, every frame holds the bytes of drawing it whole.
TEST_F(StandingRects, AWindowOverAShakingSceneGivesTheFullFrames) {
  std::vector<WindowPlan> script;
  auto shake = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      WindowPlan f = script.empty() ? WindowPlan{} : script.back();
      f.change = WindowPlan::kNone;
      f.shake = (static_cast<int>(script.size()) % 2) * 4 - 2;
      script.push_back(f);
    }
  };
  shake(4);
  const std::size_t plain = script.size();
  const WindowPlan changes[] = {
      {WindowPlan::kGlyphPicture}, {WindowPlan::kTilePicture},    {WindowPlan::kTileTranslucent},
      {WindowPlan::kNone, 0, 150}, {WindowPlan::kNone, 0, 150, 0xC0}, {WindowPlan::kNone, 0, 150, 0xFF, 0x40},
      {WindowPlan::kNone, 0, 150, 0xFF, 0xFF, true}, {WindowPlan::kBackBufferLock, 0, 150, 0xFF, 0xFF, true},
  };
  for (WindowPlan c : changes) {
    c.shake = script.back().shake;  // changes under a still scene too
    script.push_back(c);
    shake(3);
  }
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    auto full = RunWindow(script, false, threads);
    const std::uint64_t before = platform::D3DKeptPixelsStoodCount();
    auto kept = RunWindow(script, true, threads);
    ASSERT_EQ(full.size(), script.size());
    ASSERT_EQ(kept.size(), script.size());
    for (std::size_t i = 0; i < script.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
    // From the third frame the window's pictures are known to be opaque:
    // the plain frames keep most of the window (250 x 60 less the mark's
    // and the edge glyph's columns).
    EXPECT_GE(platform::D3DKeptPixelsStoodCount() - before, (plain - 2) * 200u * 60u);
  }
}

// A window made of four tiles, two by two, whose right-hand tiles use only
// part of their textures (the rest transparent, as a large picture's last
// tiles are): the window stands whole under a shaking scene's redrawn rows,
// and a change to a texel it reads, or to the unused ones, gives the full
// frames.
TEST_F(StandingRects, AWindowOfTilesWithUnusedTexelsKeepsItsPixels) {
  IDirect3DTexture8* tiles[4] = {};
  auto tile_frame = [&](int shake, int n, int change) {
    if (change != 0) {
      D3DLOCKED_RECT lr{};
      // 1: a texel the window reads turns translucent; 2: an unused texel changes.
      RECT r = change == 1 ? RECT{20, 3, 21, 4} : RECT{60, 3, 61, 4};
      ASSERT_EQ(tiles[1]->LockRect(0, &lr, &r, 0), D3D_OK);
      const std::uint32_t v = change == 1 ? 0x80FFFFFFu : static_cast<std::uint32_t>(n);
      std::memcpy(lr.pBits, &v, 4);
      tiles[1]->UnlockRect(0);
    }
    dev_->BeginScene();
    States();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    dev_->SetTexture(0, bg_);
    Quad(-0.5f + shake, -0.5f, kW - 0.5f + shake, kH - 0.5f, 0xFFFFFFFFu);
    // Left tiles 64 x 32 texels on 100 x 40 pixels, right ones the first 40
    // columns of 64, one to one across (the next column is unused); clamped,
    // as the game draws its pictures.
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    for (int t = 0; t < 4; ++t) {
      const float l = t % 2 ? 119.5f : 19.5f, top = t < 2 ? 139.5f : 179.5f;
      dev_->SetTexture(0, tiles[t]);
      Quad(l, top, l + (t % 2 ? 40.0f : 100.0f), top + 40, 0xFFFFFFFFu, 0.0f, t % 2 ? 40.0f / 64 : 1.0f);
    }
    dev_->SetTexture(0, picture_);
    Quad(60.5f, 160.5f, 84.5f, 184.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  };
  const int changes[] = {0, 0, 0, 0, 2, 0, 0, 1, 0, 0};
  auto run = [&](bool reuse) {
    Release();
    for (IDirect3DTexture8*& t : tiles)
      if (t != nullptr) t->Release(), t = nullptr;
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    MakeResources();
    for (int t = 0; t < 4; ++t) {
      tiles[t] = Picture(64, 32, 50u + static_cast<std::uint32_t>(t), 0xFF000000u);
      if (t % 2 == 0) continue;
      D3DLOCKED_RECT lr{};
      RECT unused{40, 0, 64, 32};
      EXPECT_EQ(tiles[t]->LockRect(0, &lr, &unused, 0), D3D_OK);
      for (int y = 0; y < 32; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0, 24 * 4);
      tiles[t]->UnlockRect(0);
    }
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
    for (int n = 0; n < static_cast<int>(std::size(changes)); ++n) tile_frame(n % 2 ? 3 : -3, n, changes[n]);
    platform::SetD3DPresentHook(nullptr);
    return frames;
  };
  auto full = run(false);
  const std::uint64_t before = platform::D3DKeptPixelsStoodCount();
  auto kept = run(true);
  for (IDirect3DTexture8*& t : tiles)
    if (t != nullptr) t->Release(), t = nullptr;
  ASSERT_EQ(kept.size(), std::size(changes));
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
  // Frames 1-3 keep the window (140 x 80).
  EXPECT_GE(platform::D3DKeptPixelsStoodCount() - before, 3u * 80u * 120u);
}

// Pictures drawn in power-of-two pieces, turned or moved from frame to
// frame over a busy background, with an overlay across them: a frame redraws
// only the pixels the pieces may change (their edges, and where they read
// more than one colour), and every frame holds the bytes of drawing it whole.
struct MovedPlan {
  float angle = 0.0f;   // the first picture's turn, in degrees
  float dx = 0.0f;      // and its move across
  float angle2 = 0.0f;  // the second picture's turn
  DWORD alpha = 0xFF;   // the first picture's vertex alpha
  bool covered = false;  // two opaque plates over the first picture, drawn last
};

class MovedPictures : public FrameReuse {
 protected:
  static constexpr int kSide = 96;
  // The pieces of a kSide x kSide picture: x, y, width, height.
  static constexpr int kPieces[4][4] = {{0, 0, 64, 64}, {64, 0, 32, 64}, {0, 64, 64, 32}, {64, 64, 32, 32}};

  void TearDown() override {
    ReleasePieces();
    FrameReuse::TearDown();
  }
  void ReleasePieces() {
    for (IDirect3DTexture8*& t : pieces_)
      if (t != nullptr) t->Release(), t = nullptr;
  }
  // A grey frame, a left half and a right half of one colour each, and a
  // busy patch across the middle.
  static std::uint32_t Texel(int x, int y, std::uint32_t salt) {
    if (x < 4 || y < 4 || x >= kSide - 4 || y >= kSide - 4) return 0xFF808080u;
    if (x >= 40 && x < 58 && y >= 12 && y < 22) return Hash(x + static_cast<int>(salt), y) | 0xFF000000u;
    return x < kSide / 2 ? 0xFF3060A0u ^ salt : 0xFFA06030u ^ salt;
  }
  void MakePieces() {
    for (int p = 0; p < 8; ++p) {
      const int* k = kPieces[p % 4];
      const std::uint32_t salt = p < 4 ? 0u : 0x00102030u;
      IDirect3DTexture8* t = Texture(k[2], k[3], D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
      D3DLOCKED_RECT lr{};
      EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
      for (int y = 0; y < k[3]; ++y)
        for (int x = 0; x < k[2]; ++x) {
          const std::uint32_t v = Texel(k[0] + x, k[1] + y, salt);
          std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
        }
      t->UnlockRect(0);
      pieces_[p] = t;
    }
  }
  // Picture `which` turned by angle degrees about its centre at (cx, cy),
  // 1.25 pixels a texel, piece by piece.
  void DrawPicture(int which, float cx, float cy, float angle, DWORD alpha) {
    const float c = std::cos(angle * 3.14159265f / 180.0f) * 1.25f, s = std::sin(angle * 3.14159265f / 180.0f) * 1.25f;
    auto at = [&](int x, int y, float u, float v) {
      const float px = static_cast<float>(x - kSide / 2), py = static_cast<float>(y - kSide / 2);
      return TL1{cx + px * c - py * s - 0.5f, cy + px * s + py * c - 0.5f, 0, 1, alpha << 24 | 0xFFFFFFu, u, v};
    };
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (int p = 0; p < 4; ++p) {
      const int* k = kPieces[p];
      TL1 v[4] = {at(k[0], k[1], 0, 0), at(k[0] + k[2], k[1], 1, 0), at(k[0], k[1] + k[3], 0, 1),
                  at(k[0] + k[2], k[1] + k[3], 1, 1)};
      dev_->SetTexture(0, pieces_[which * 4 + p]);
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1)), D3D_OK);
    }
  }
  void MovedFrame(const MovedPlan& f) {
    dev_->BeginScene();
    States();
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    dev_->SetTexture(0, bg_);
    Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);
    DrawPicture(0, 110.0f + f.dx, 110.0f, f.angle, f.alpha);
    // An unchanged draw between the two pictures.
    dev_->SetTexture(0, mark_);
    Quad(150.5f, 100.5f, 158.5f, 108.5f, 0xFFFFFFFFu);
    DrawPicture(1, 200.0f, 140.0f, f.angle2, 0xFF);
    dev_->SetTexture(0, picture_);
    Quad(60.5f, 150.5f, 260.5f, 190.5f, 0xFFFFFFFFu);
    if (f.covered) {
      // Of two widths, so that they make no one rectangle.
      dev_->SetTexture(0, bg_);
      Quad(23.5f, 23.5f, 199.5f, 103.5f, 0xFFFFFFFFu);
      Quad(29.5f, 103.5f, 189.5f, 199.5f, 0xFFFFFFFFu);
    }
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  std::vector<std::vector<std::uint32_t>> RunMoved(const std::vector<MovedPlan>& script, bool reuse, int threads) {
    Release();
    ReleasePieces();
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    platform::SetD3DRasterThreads(threads);
    MakeResources();
    MakePieces();
    std::vector<std::vector<std::uint32_t>> frames;
    spans_drawn_.clear();
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) {
      frames.push_back(f.pixels);
      spans_drawn_.push_back(platform::D3DKeptSpanPixelsDrawnCount());
    });
    for (const MovedPlan& f : script) MovedFrame(f);
    platform::SetD3DPresentHook(nullptr);
    return frames;
  }

  // The pixels drawn as runs of columns by each frame of the last run.
  std::vector<std::uint64_t> spans_drawn_;
  IDirect3DTexture8* pieces_[8] = {};
};

TEST_F(MovedPictures, TurnedAndMovedPiecesGiveTheFullFrames) {
  std::vector<MovedPlan> script(3);
  // Turning a little each frame, both pictures.
  const std::size_t turning = script.size();
  for (int i = 1; i <= 8; ++i) script.push_back(MovedPlan{0.4f * i, 0.0f, -0.3f * i});
  const std::size_t turned = script.size();
  const MovedPlan changes[] = {
      {3.2f, 24.0f, -2.4f},         // moved across by three tiles: each half's colour lands on the other's tiles
      {3.2f, 0.0f, -2.4f},          // and back
      {3.2f, 0.0f, -2.4f, 0x80},    // see-through for a frame
      {3.2f, 0.0f, -2.4f},
      {37.0f, 0.0f, 45.0f},         // turned far
      {37.0f, -100.0f, 45.0f},      // partly off the target
      {37.5f, -100.0f, 45.5f},
      {38.0f, -100.5f, 46.0f},
      {90.0f, 0.0f, 90.0f},         // a quarter turn
      {180.0f, 0.25f, 180.0f},
  };
  for (const MovedPlan& c : changes) script.push_back(c);
  const auto full = RunMoved(script, false, 1);
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    auto kept = RunMoved(script, true, threads);
    ASSERT_EQ(kept.size(), script.size());
    for (std::size_t i = 0; i < script.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
    // Each turning frame draws again less than half the two pictures'
    // pixels (120 x 120 each).
    const std::uint64_t drawn = spans_drawn_[turned - 1] - spans_drawn_[turning];
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, (turned - turning - 1) * 120u * 120u);
  }
}

// The turning picture lies under two opaque plates drawn after it: the
// pixels of both stand as the last frame left them, and nothing is drawn
// again for it.
TEST_F(MovedPictures, PlatesOverATurningPictureKeepTheirPixels) {
  std::vector<MovedPlan> script;
  for (int i = 0; i < 6; ++i) script.push_back(MovedPlan{0.4f * i, 0.0f, 0.0f, 0xFF, true});
  const auto full = RunMoved(script, false, 1);
  auto kept = RunMoved(script, true, 1);
  ASSERT_EQ(kept.size(), script.size());
  for (std::size_t i = 0; i < script.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
  EXPECT_EQ(spans_drawn_.back() - spans_drawn_[1], 0u);
}

// A picture of two halves read with wrapped addressing, turning: the pixels
// along its left edge blend its first column with its last, the other half's
// colour, so the tiles there change however plain the first columns are.
// Then it turns far and leaps up, and the rows it leaves, where only the
// upright background is drawn (kept as a picture below it, or not), are
// drawn again along its slanting edges.
TEST_F(MovedPictures, AWrappedPictureReadsAcrossItsEdges) {
  constexpr int kPic = 64;
  auto run = [&](bool reuse, bool under) {
    Release();
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    platform::SetD3DUnderLayer(under);
    platform::SetD3DRasterThreads(1);
    MakeResources();
    IDirect3DTexture8* halves = Texture(kPic, kPic, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(halves->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < kPic; ++y)
      for (int x = 0; x < kPic; ++x) {
        const std::uint32_t v = x < kPic / 2 ? 0xFF3060A0u : 0xFFE0C020u;
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    halves->UnlockRect(0);
    // The background at one texel a pixel.
    IDirect3DTexture8* back = Picture(kW, kH, 5, 0xFF000000u);
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
    for (int i = 0; i < 12; ++i) {
      dev_->BeginScene();
      States();
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
      dev_->SetTexture(0, back);
      Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);
      dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
      dev_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
      const float a = (i < 10 ? 0.35f * static_cast<float>(i) : 20.0f) * 3.14159265f / 180.0f;
      const float c = std::cos(a) * 1.25f, sn = std::sin(a) * 1.25f, cy = i < 11 ? 120.0f : 70.0f;
      auto at = [&](int x, int y) {
        const float px = static_cast<float>(x - kPic / 2), py = static_cast<float>(y - kPic / 2);
        return TL1{160.0f + px * c - py * sn - 0.5f, cy + px * sn + py * c - 0.5f, 0, 1, 0xFFFFFFFFu,
                   static_cast<float>(x) / kPic, static_cast<float>(y) / kPic};
      };
      const TL1 v[4] = {at(0, 0), at(kPic, 0), at(0, kPic), at(kPic, kPic)};
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      dev_->SetTexture(0, halves);
      EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1)), D3D_OK);
      dev_->SetTexture(0, nullptr);
      dev_->EndScene();
      EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    platform::SetD3DPresentHook(nullptr);
    dev_->SetTexture(0, nullptr);
    halves->Release();
    back->Release();
    return frames;
  };
  const auto full = run(false, true);
  for (bool under : {true, false}) {
    SCOPED_TRACE(under);
    const std::uint64_t before = platform::D3DKeptSpanPixelsDrawnCount();
    const auto kept = run(true, under);
    ASSERT_EQ(full.size(), kept.size());
    for (std::size_t i = 0; i < full.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
    // The turning picture is followed: its frames are drawn again as runs.
    EXPECT_GT(platform::D3DKeptSpanPixelsDrawnCount(), before);
  }
  // Without following moved pictures their boxes are drawn again whole, to
  // the same frames.
  platform::SetD3DMovedPictureDamage(false);
  const auto boxed = run(true, true);
  platform::SetD3DMovedPictureDamage(true);
  ASSERT_EQ(full.size(), boxed.size());
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_TRUE(full[i] == boxed[i]) << "frame " << i;
  platform::SetD3DUnderLayer(true);
}

// A large picture of cells of 16 x 16 texels, each of its own colour (more
// colours than a picture's short palette names), seen two pixels a texel
// while it turns a little, then leaps by one cell, then two: the tiles
// inside cells keep their pixels only while they show the same colour, also
// for the colours past the palette.
TEST_F(MovedPictures, APictureOfManyColoursKeepsOnlyTilesOfTheSameColour) {
  constexpr int kPic = 512, kCell = 16;
  const float shifts[] = {0, 0, 0, 0, 2.0f * kCell, 2.0f * kCell, 4.0f * kCell};
  auto run = [&](bool reuse, std::vector<std::uint64_t>* drawn) {
    Release();
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    platform::SetD3DRasterThreads(1);
    MakeResources();
    IDirect3DTexture8* cells = Texture(kPic, kPic, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(cells->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < kPic; ++y)
      for (int x = 0; x < kPic; ++x) {
        const std::uint32_t v = Hash(x / kCell, y / kCell) | 0xFF000000u;
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    cells->UnlockRect(0);
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) {
      frames.push_back(f.pixels);
      drawn->push_back(platform::D3DKeptSpanPixelsDrawnCount());
    });
    for (std::size_t i = 0; i < std::size(shifts); ++i) {
      dev_->BeginScene();
      States();
      dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
      dev_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
      const float a = 0.3f * static_cast<float>(i) * 3.14159265f / 180.0f;
      const float c = std::cos(a) * 2.0f, sn = std::sin(a) * 2.0f;
      // The picture's upper left part over the target (its colours come
      // last to the palette).
      auto at = [&](int x, int y) {
        const float px = static_cast<float>(x) - 64.0f, py = static_cast<float>(y) - 48.0f;
        return TL1{160.0f + px * c - py * sn - shifts[i] - 0.5f, 120.0f + px * sn + py * c - 0.5f, 0, 1, 0xFFFFFFFFu,
                   static_cast<float>(x) / kPic, static_cast<float>(y) / kPic};
      };
      const TL1 v[4] = {at(0, 0), at(kPic, 0), at(0, kPic), at(kPic, kPic)};
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      dev_->SetTexture(0, cells);
      EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TL1)), D3D_OK);
      dev_->SetTexture(0, nullptr);
      dev_->EndScene();
      EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    platform::SetD3DPresentHook(nullptr);
    cells->Release();
    return frames;
  };
  std::vector<std::uint64_t> drawn;
  const auto full = run(false, &drawn);
  drawn.clear();
  const auto kept = run(true, &drawn);
  ASSERT_EQ(full.size(), kept.size());
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
  // The turning frames keep the tiles inside cells.
  EXPECT_GT(drawn[3], drawn[1]);
  EXPECT_LT(drawn[3] - drawn[1], 2u * kW * kH);
}

// A picture squeezed to some 130 texels a pixel and turned a little, near
// the target's lower right corner. The rows find a pixel's place in it as
// its row's u at the target's left edge, some sixteen picture widths away,
// plus the steps across, in floats: that far out a float holds u only to
// 1/256 texel. The picture is a black band between white ends, and at one
// pixel of each case the sum lands 1/256 texel past the band's edge while
// the true place, as the damage finder works it out in doubles, lies just
// inside: 0.00005 texel past the centre of the band's first texel (the
// first of a 4 x 4 block), or 0.0002 texel short of its last one's. The
// pixel takes 1/256 of a white texel, one step up from black, and its tile,
// black by the doubles, must still be drawn again when the picture comes
// there from 40 texels further inside the band: without the finder's margin
// below (above) the doubles' place, the tile keeps the last frame's black.
TEST_F(MovedPictures, APixelReadingPastABlockInFloatsIsDrawnAgain) {
  constexpr int kPicW = 2048, kPicH = 8, kBandFrom = 256, kBandTo = 1792;
  struct Case {
    float u[3];  // the last frame's u at the three corners
    float from;  // the two frames before it: u moved by this many texels
  };
  const Case cases[] = {
      {{-5.26759815f, 3.59801579f, -0.675117016f}, 40.0f},  // tile's first pixel (264, 192) at texel 256
      {{-5.18903303f, 3.71622705f, -2.70969963f}, -40.0f},  // tile's last pixel (287, 191) at texel 1791
  };
  const float corners[3][2] = {{200.0f, 140.0f}, {340.0f, 150.0f}, {215.0f, 270.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    auto run = [&](bool reuse) {
      Release();
      ReleasePieces();
      Make(platform::DefaultCapsProfile(), kW, kH);
      platform::SetD3DFrameReuse(reuse);
      platform::SetD3DRasterThreads(1);
      IDirect3DTexture8* band = Texture(kPicW, kPicH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
      D3DLOCKED_RECT lr{};
      EXPECT_EQ(band->LockRect(0, &lr, nullptr, 0), D3D_OK);
      for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x) {
          const std::uint32_t v = x >= kBandFrom && x < kBandTo ? 0xFF000000u : 0xFFFFFFFFu;
          std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
        }
      band->UnlockRect(0);
      std::vector<std::vector<std::uint32_t>> frames;
      platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
      for (float from : {c.from, c.from, 0.0f}) {
        TL1 v[3];
        for (int k = 0; k < 3; ++k)
          v[k] = TL1{corners[k][0], corners[k][1], 0, 1, 0xFFFFFFFFu, c.u[k] + from / kPicW, 0.5f};
        dev_->BeginScene();
        States();
        dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dev_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
        dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev_->SetTexture(0, band);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TL1)), D3D_OK);
        dev_->SetTexture(0, nullptr);
        dev_->EndScene();
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      }
      platform::SetD3DPresentHook(nullptr);
      band->Release();
      return frames;
    };
    const auto full = run(false);
    const auto kept = run(true);
    ASSERT_EQ(full.size(), kept.size());
    for (std::size_t i = 0; i < full.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
  }
}

}  // namespace

// Sparks that move every frame, drawn additively over a picture and a
// translucent layer that stay, with a glyph over them: the frames after the
// first keep the picture of the still draws and start the sparks' pixels
// from it. Whatever changes under the sparks (the layer, the picture's
// texels, the back buffer), every frame holds the bytes of drawing it whole.
struct SparkPlan {
  enum Change { kNone, kPictureLock, kBackBufferLock } change = kNone;
  int layer_x = 40;
  float phase = 0.0f;    // where the sparks are
  float spread = 40.0f;  // how far they fly from their centre
};

class UnderLayers : public FrameReuse {
 protected:
  void SparkFrame(const SparkPlan& f, int n) {
    if (f.change == SparkPlan::kPictureLock) {
      D3DLOCKED_RECT lr{};
      RECT r{30, 20, 40, 22};
      ASSERT_EQ(bg_->LockRect(0, &lr, &r, 0), D3D_OK);
      for (int y = 0; y < 2; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0x44 + n, 40);
      bg_->UnlockRect(0);
    } else if (f.change == SparkPlan::kBackBufferLock) {
      D3DLOCKED_RECT lr{};
      ASSERT_EQ(BackBuffer()->LockRect(&lr, nullptr, 0), D3D_OK);
      for (UINT y = 100; y < 104; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0x3C + n, kW * 4);
      BackBuffer()->UnlockRect();
    }
    dev_->BeginScene();
    States();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    dev_->SetTexture(0, bg_);
    Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, picture_);
    Quad(f.layer_x - 0.5f, 90.5f, f.layer_x + 149.5f, 200.5f, 0xC0FFFFFFu);
    // Twelve sparks as one draw of triangles, added to what lies below.
    std::vector<TL1> v;
    for (int i = 0; i < 12; ++i) {
      const float a = f.phase + static_cast<float>(i) * 0.52f;
      const float x = 160.0f + std::cos(a) * f.spread * (1.0f + static_cast<float>(i % 3)), y = 120.0f + std::sin(a * 1.3f) * f.spread;
      const float s = 3.0f + static_cast<float>(i % 4) * 1.7f;
      const DWORD c = static_cast<DWORD>(0x40 + 0x10 * i) << 24 | 0xFFFFFFu;
      const TL1 q[4] = {{x - s, y - s, 0, 1, c, 0, 0}, {x + s, y - s, 0, 1, c, 1, 0}, {x - s, y + s, 0, 1, c, 0, 1},
                        {x + s, y + s, 0, 1, c, 1, 1}};
      for (int k : {0, 1, 2, 2, 1, 3}) v.push_back(q[k]);
    }
    dev_->SetTexture(0, mark_);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 24, v.data(), sizeof(TL1)), D3D_OK);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // A glyph that stays, over the sparks' middle.
    dev_->SetTexture(0, picture_);
    Quad(150.5f, 110.5f, 174.5f, 134.5f, 0xFFFFFFFFu, 0.25f, 0.6f);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  std::vector<std::vector<std::uint32_t>> RunSparks(const std::vector<SparkPlan>& script, bool reuse, int threads) {
    Release();
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    platform::SetD3DRasterThreads(threads);
    MakeResources();
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
    for (std::size_t i = 0; i < script.size(); ++i) SparkFrame(script[i], static_cast<int>(i));
    platform::SetD3DPresentHook(nullptr);
    return frames;
  }
};

TEST_F(UnderLayers, SparksOverStillDrawsGiveTheFullFrames) {
  std::vector<SparkPlan> script;
  auto sparks = [&](int frames, float spread = 40.0f) {
    for (int i = 0; i < frames; ++i) {
      SparkPlan f = script.empty() ? SparkPlan{} : script.back();
      f.change = SparkPlan::kNone;
      f.phase += 0.21f;
      f.spread = spread;
      script.push_back(f);
    }
  };
  sparks(5);
  sparks(4, 110.0f);  // flying out over tiles not reached before
  const SparkPlan& was = script.back();
  const SparkPlan changes[] = {
      {SparkPlan::kNone, 90, was.phase},             // the layer moves for a frame
      {SparkPlan::kPictureLock, 40, was.phase},      // the picture under everything changes
      {SparkPlan::kBackBufferLock, 40, was.phase},   // the back buffer is written
      {SparkPlan::kNone, 40, was.phase, was.spread}, // nothing moves
  };
  for (const SparkPlan& c : changes) {
    script.push_back(c);
    sparks(3, 110.0f);
  }
  // The layer moving with the sparks for a while.
  for (int i = 0; i < 4; ++i) {
    sparks(1);
    script.back().layer_x = 40 + 7 * i;
  }
  sparks(3);
  const auto full = RunSparks(script, false, 1);
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const std::uint64_t before = platform::D3DUnderLayerPixelsCopiedCount();
    auto kept = RunSparks(script, true, threads);
    ASSERT_EQ(kept.size(), script.size());
    for (std::size_t i = 0; i < script.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
    EXPECT_GT(platform::D3DUnderLayerPixelsCopiedCount(), before);
  }
}

// A flame's particles, upright quads added by their own colour as one draw,
// rising, fading and shrinking over a still picture on part of the screen,
// or over all of it under an opaque plate (which hides some of them): each
// frame redraws them row by row with the bytes of drawing the frame whole,
// with rows short and long.
TEST_F(UnderLayers, RisingFlameParticlesGiveTheFullFrames) {
  bool whole = false;
  auto run = [&](bool reuse, int threads) {
    Release();
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    platform::SetD3DRasterThreads(threads);
    MakeResources();
    // A flame picture of a side the span sampler wraps.
    IDirect3DTexture8* flame = Picture(32, 32, 41, 0u);
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
    for (int n = 0; n < 8; ++n) {
      dev_->BeginScene();
      States();
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
      dev_->SetTexture(0, bg_);
      Quad(whole ? -0.5f : 99.5f, -0.5f, 319.5f, 239.5f, 0xFFFFFFFFu);
      std::vector<TL1> v;
      for (int i = 0; i < 40; ++i) {
        const float life = std::fmod(static_cast<float>(i) * 0.37f + static_cast<float>(n) * 0.06f, 1.0f);
        const float x = 10.3f + static_cast<float>((i * 53) % 280), y = 215.7f - life * 170.0f;
        const float s = (1.0f - life) * (i % 5 == 0 ? 26.0f : 9.0f) + 0.8f;
        const DWORD c = static_cast<DWORD>(255.0f * (1.0f - life)) << 24 | 0xFFFFFFu;
        const TL1 q[4] = {{x - s, y - s, 0, 1, c, 0, 0}, {x + s, y - s, 0, 1, c, 1, 0}, {x - s, y + s, 0, 1, c, 0, 1},
                          {x + s, y + s, 0, 1, c, 1, 1}};
        for (int k : {0, 1, 2, 2, 1, 3}) v.push_back(q[k]);
      }
      dev_->SetTexture(0, flame);
      dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
      dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 80, v.data(), sizeof(TL1)), D3D_OK);
      dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      if (whole) {
        // An opaque plate over part of the flame.
        dev_->SetTexture(0, mark_);
        Quad(150.5f, 100.5f, 220.5f, 150.5f, 0xFFFFFFFFu);
      }
      dev_->SetTexture(0, nullptr);
      dev_->EndScene();
      EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    platform::SetD3DPresentHook(nullptr);
    flame->Release();
    return frames;
  };
  for (bool over_all : {false, true}) {
    whole = over_all;
    const auto full = run(false, 1);
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      const auto kept = run(true, threads);
      ASSERT_EQ(kept.size(), full.size());
      for (std::size_t i = 0; i < full.size(); ++i)
        EXPECT_TRUE(full[i] == kept[i]) << "frame " << i << (whole ? ", over all" : "");
    }
  }
}

// A frame picture over the whole screen (an opaque border, a clear middle
// with a translucent island) and a picture of bars with clear edges, both
// still, over a picture and a layer that change: the frames redraw the
// changed pixels without the still pictures' clear texels, and every frame
// holds the bytes of drawing it whole, blended over or added to what lies
// below.
class ClearRects : public FrameReuse {
 protected:
  void TearDown() override {
    for (IDirect3DTexture8** t : {&frame_, &bars_})
      if (*t != nullptr) (*t)->Release(), *t = nullptr;
    FrameReuse::TearDown();
  }
  IDirect3DTexture8* Alpha(UINT w, UINT h, std::uint32_t (*alpha)(int x, int y)) {
    IDirect3DTexture8* t = Texture(w, h, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        const std::uint32_t v = (Hash(static_cast<int>(x), static_cast<int>(y) + 7) & 0xFFFFFFu) |
                                alpha(static_cast<int>(x), static_cast<int>(y)) << 24;
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    t->UnlockRect(0);
    return t;
  }
  void ClearFrame(const FramePlan& f, bool added) {
    dev_->BeginScene();
    States();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    dev_->SetTexture(0, bg_);
    Quad(-0.5f + f.bg_shift, -0.5f, kW - 0.5f + f.bg_shift, kH - 0.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, picture_);
    Quad(f.layer_x - 0.5f, 100.5f, f.layer_x + 149.5f, 210.5f, 0xC0FFFFFFu);
    if (added) dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dev_->SetTexture(0, frame_);
    Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, bars_);
    Quad(60.0f, 120.0f, 188.0f, 184.0f, 0xE0FFFFFFu);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  std::vector<std::vector<std::uint32_t>> RunClear(const std::vector<FramePlan>& script, bool reuse, bool added) {
    Release();
    for (IDirect3DTexture8** t : {&frame_, &bars_})
      if (*t != nullptr) (*t)->Release(), *t = nullptr;
    Make(platform::DefaultCapsProfile(), kW, kH);
    platform::SetD3DFrameReuse(reuse);
    MakeResources();
    frame_ = Alpha(64, 48, [](int x, int y) -> std::uint32_t {
      if (x < 3 || y < 3 || x >= 61 || y >= 45) return 0xFF;
      return x >= 40 && x < 44 && y >= 20 && y < 23 ? 0x80 : 0;
    });
    bars_ = Alpha(64, 32, [](int x, int y) -> std::uint32_t {
      return x >= 2 && x < 62 && y >= 4 && y < 28 && x % 6 < 3 ? 0xFF : 0;
    });
    std::vector<std::vector<std::uint32_t>> frames;
    platform::SetD3DPresentHook([&](const platform::D3DPresentedFrame& f) { frames.push_back(f.pixels); });
    for (const FramePlan& f : script) ClearFrame(f, added);
    platform::SetD3DPresentHook(nullptr);
    return frames;
  }

  IDirect3DTexture8* frame_ = nullptr;
  IDirect3DTexture8* bars_ = nullptr;
};

TEST_F(ClearRects, StillPicturesWithClearTexelsGiveTheFullFrames) {
  std::vector<FramePlan> script(3);
  // The layer moves under the pictures, then the picture below it shakes.
  for (int i = 0; i < 6; ++i) {
    script.push_back(script.back());
    script.back().layer_x = 40 + 9 * i;
  }
  for (int i = 0; i < 4; ++i) {
    script.push_back(script.back());
    script.back().bg_shift = i % 2 ? 0.0f : 0.5f;
  }
  for (bool added : {false, true}) {
    SCOPED_TRACE(added);
    const auto full = RunClear(script, false, added);
    const auto kept = RunClear(script, true, added);
    ASSERT_EQ(kept.size(), script.size());
    for (std::size_t i = 0; i < script.size(); ++i) EXPECT_TRUE(full[i] == kept[i]) << "frame " << i;
  }
}
