// Presenting frames in an SDL window (dummy video driver).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8_test_support.h"
#include "platform/d3d8/sdl_presenter.h"

namespace {

TEST(SdlPresenter, LetterboxKeepsTheFrameAspectCentred) {
  struct Case {
    int fw, fh, cw, ch;
    RECT want;
  };
  const Case cases[] = {
      {1280, 720, 1280, 720, {0, 0, 1280, 720}},
      {1280, 720, 2560, 1440, {0, 0, 2560, 1440}},
      {1280, 720, 1280, 1024, {0, 152, 1280, 872}},  // bars above and below
      {800, 600, 1920, 1080, {240, 0, 1680, 1080}},  // bars left and right
      {0, 600, 100, 100, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RECT r = platform::LetterboxRect(c.fw, c.fh, c.cw, c.ch);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST(SdlPresenter, PresentsIntoAWindowWithoutAScreen) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("t", 0, 0, 64, 32, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  std::vector<std::uint32_t> frame(32 * 32, 0xFF336699u);
  EXPECT_TRUE(platform::PresentToSdlWindow(w, frame.data(), 32, 32, 32 * 4, nullptr));
  RECT part{8, 8, 16, 16};
  EXPECT_TRUE(platform::PresentToSdlWindow(w, frame.data(), 8, 8, 32 * 4, &part));
  EXPECT_FALSE(platform::PresentToSdlWindow(nullptr, frame.data(), 32, 32, 32 * 4, nullptr));
  platform::ReleaseSdlPresenter(w);
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Frames that differ in a few rows, in whole or not at all: the window shows
// each frame as presented, whatever rows the one before it shared.
TEST(SdlPresenter, EachFrameShowsWhateverRowsChanged) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  constexpr int kW = 48, kH = 40;
  SDL_Window* w = SDL_CreateWindow("t", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  auto shown = [&](const std::vector<std::uint32_t>& want) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (s == nullptr || s->w != kW || s->h != kH || s->format->BytesPerPixel != 4) return false;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
        if ((v & 0xFFFFFFu) != (want[static_cast<std::size_t>(y * kW + x)] & 0xFFFFFFu)) return false;
      }
    return true;
  };
  std::vector<std::uint32_t> a(kW * kH), b;
  for (int i = 0; i < kW * kH; ++i) a[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
  b = a;
  for (int y = 10; y < 13; ++y)
    for (int x = 0; x < kW; ++x) b[static_cast<std::size_t>(y * kW + x)] ^= 0x00FFFFFFu;
  std::vector<std::uint32_t> c = b;
  c[0] = 0xFF123456u;                     // first row
  c[static_cast<std::size_t>(kW * kH - 1)] = 0xFF654321u;  // last row
  const std::vector<std::uint32_t>* frames[] = {&a, &b, &b, &a, &c, &a};
  for (const auto* f : frames) {
    ASSERT_TRUE(platform::PresentToSdlWindow(w, f->data(), kW, kH, kW * 4, nullptr));
    EXPECT_TRUE(shown(*f));
  }
  platform::ReleaseSdlPresenter(w);
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Frames with the rows the device names: the window shows each frame whole
// as long as it showed the one the rows follow, and a frame that follows
// another (or one presented in part) goes out whole whatever rows it names.
TEST(SdlPresenter, NamedRowsAreSentOnlyAfterTheFrameTheyFollow) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  constexpr int kW = 40, kH = 24;
  SDL_Window* w = SDL_CreateWindow("t", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  auto shown = [&](const std::vector<std::uint32_t>& want) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (s == nullptr || s->w != kW || s->h != kH || s->format->BytesPerPixel != 4) return false;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        std::uint32_t v;
        std::memcpy(&v, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
        if ((v & 0xFFFFFFu) != (want[static_cast<std::size_t>(y * kW + x)] & 0xFFFFFFu)) return false;
      }
    return true;
  };
  auto filled = [](std::uint32_t seed) {
    std::vector<std::uint32_t> f(kW * kH);
    for (int i = 0; i < kW * kH; ++i) f[static_cast<std::size_t>(i)] = 0xFF000000u | ((i + seed) * 2654435761u >> 8);
    return f;
  };
  const std::vector<std::uint32_t> a = filled(1), b = filled(2);
  std::vector<std::uint32_t> a2 = a;
  for (int x = 0; x < kW; ++x) a2[static_cast<std::size_t>(7 * kW + x)] = 0xFF102030u;
  struct Step {
    const std::vector<std::uint32_t>* frame;
    int first, last;
    std::uint64_t previous, serial;
    bool part;  // presented in part before, at dest
  };
  const Step steps[] = {
      {&a, 0, 0, 0, 1, false},   // no frame shown yet: whole
      {&a2, 7, 8, 1, 2, false},  // one row
      {&a2, 0, 0, 2, 3, false},  // nothing changed
      {&b, 0, 0, 9, 4, false},   // follows a frame not shown: whole
      {&a, 0, 0, 4, 5, true},    // after a part: whole
  };
  for (const Step& st : steps) {
    if (st.part) {
      RECT dest{0, 0, 8, 8};
      ASSERT_TRUE(platform::PresentToSdlWindow(w, b.data(), 8, 8, kW * 4, &dest));
    }
    platform::PresentRows rows;
    rows.first = st.first;
    rows.last = st.last;
    rows.previous = st.previous;
    rows.serial = st.serial;
    ASSERT_TRUE(platform::PresentToSdlWindow(w, st.frame->data(), kW, kH, kW * 4, nullptr, &rows));
    EXPECT_TRUE(shown(*st.frame)) << st.serial;
  }
  platform::ReleaseSdlPresenter(w);
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// On the software renderer a frame of the window's size goes straight into
// the window's surface, and then only the rows the device names are written
// there, whether the renderer was made with the window (as the game's
// windows are) or at the first frame.
TEST(SdlPresenter, NamedRowsAloneReachTheWindowsSurface) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  constexpr int kW = 32, kH = 16;
  for (const bool prepared : {false, true}) {
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    if (prepared) platform::PrepareSdlPresenter(w);
    const std::vector<std::uint32_t> a(kW * kH, 0xFF204060u);
    std::vector<std::uint32_t> b = a;
    for (int x = 0; x < kW; ++x) b[static_cast<std::size_t>(5 * kW + x)] = 0xFF0A0B0Cu;
    platform::PresentRows rows;
    rows.serial = 1;
    ASSERT_TRUE(platform::PresentToSdlWindow(w, a.data(), kW, kH, kW * 4, nullptr, &rows));
    // A mark on the surface outside the rows named next.
    SDL_Surface* s = SDL_GetWindowSurface(w);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    auto pixel = [&](int x, int y) {
      std::uint32_t v;
      std::memcpy(&v, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
      return v & 0xFFFFFFu;
    };
    const std::uint32_t mark = 0x00FF00FFu;
    std::memcpy(static_cast<std::uint8_t*>(s->pixels) + 1 * s->pitch, &mark, 4);
    rows.first = 5;
    rows.last = 6;
    rows.previous = 1;
    rows.serial = 2;
    ASSERT_TRUE(platform::PresentToSdlWindow(w, b.data(), kW, kH, kW * 4, nullptr, &rows));
    s = SDL_GetWindowSurface(w);
    EXPECT_EQ(pixel(0, 5), 0x0A0B0Cu) << prepared;
    EXPECT_EQ(pixel(0, 1), mark) << prepared;
    EXPECT_EQ(pixel(1, 1), 0x204060u) << prepared;
    platform::ReleaseSdlPresenter(w);
    SDL_DestroyWindow(w);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A device presenting into a window that lends it its surface: the window
// and the back buffer hold the same bytes after every step as with the back
// buffer kept the device's own, through frames that change some rows or
// none, window events, a resize, a partial present, a reset, the window's
// presenter let go and the device released before its back buffer.
class LentBackBufferTest : public d3d8_test::DeviceFixture {
 public:
  static SDL_Window* s_window;
  static void Bridge() {
    platform::WindowBridge bridge;
    bridge.present = [](HWND, const void* pixels, int width, int height, int pitch, const RECT* dest) {
      platform::PresentToSdlWindow(s_window, pixels, width, height, pitch, dest);
    };
    bridge.present_rows = [](HWND, const void* pixels, int width, int height, int pitch,
                             const platform::PresentRows& rows) {
      platform::PresentToSdlWindow(s_window, pixels, width, height, pitch, nullptr, &rows);
    };
    bridge.lend_frame = [](HWND, const void* pixels, int width, int height,
                           const std::shared_ptr<platform::FrameBorrower>& borrower, void** memory, int* pitch) {
      return platform::LendSdlWindowFrame(s_window, pixels, width, height, borrower, memory, pitch);
    };
    platform::SetWindowBridge(bridge);
  }
};
SDL_Window* LentBackBufferTest::s_window = nullptr;

TEST_F(LentBackBufferTest, FramesAreTheBytesOfTheDevicesOwnBackBuffer) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  constexpr int kW = 40, kH = 24;
  enum Step { kFrame, kSameFrame, kRowsFrame, kEvent, kResize, kPart, kReset, kLetGo, kDropDevice };
  const Step steps[] = {kFrame, kFrame,     kSameFrame, kRowsFrame, kRowsFrame, kEvent, kRowsFrame, kFrame,
                        kResize, kFrame,    kFrame,     kPart,      kFrame,     kFrame, kReset,     kFrame,
                        kFrame,  kRowsFrame, kLetGo,    kFrame,     kFrame,     kDropDevice};
  struct Seen {
    std::vector<std::uint32_t> window, back;
    bool lent = false;
  };
  auto run = [&](bool lend) {
    platform::SetD3DLentBackBuffer(lend);
    Make(platform::DefaultCapsProfile(), kW, kH);
    s_window = SDL_CreateWindow("t", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    EXPECT_NE(s_window, nullptr) << SDL_GetError();
    Bridge();
    std::vector<Seen> seen;
    int n = 0;
    auto draw = [&](int rows_from, int rows_to) {
      ++n;
      dev_->BeginScene();
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
      d3d8_test::SetModulatedBlendStates(dev_);
      dev_->SetTexture(0, nullptr);
      dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
      dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
      d3d8_test::DrawTL1Quad(dev_, 3, 2, 30, 20, 0x80C08040u);
      const D3DRECT spot{n % 7, rows_from, n % 7 + 9, rows_to};
      dev_->Clear(1, &spot, D3DCLEAR_TARGET, 0xFF000000u | (static_cast<std::uint32_t>(n) * 0x2F4F6Fu), 1.0f, 0);
      dev_->EndScene();
      EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    for (const Step step : steps) {
      bool read_window = true;
      switch (step) {
        case kFrame:
          draw(0, kH);
          break;
        case kSameFrame:
          --n;
          draw(0, kH);
          break;
        case kRowsFrame:
          draw(9, 12);
          break;
        case kEvent:
          platform::MarkSdlPresenterStale(s_window);
          read_window = false;
          break;
        case kResize:
          SDL_SetWindowSize(s_window, kW * 2, kH * 2);
          draw(0, kH);
          SDL_SetWindowSize(s_window, kW, kH);
          platform::MarkSdlPresenterStale(s_window);
          read_window = false;
          break;
        case kPart: {
          RECT part{0, 0, kW / 2, kH / 2};
          EXPECT_EQ(dev_->Present(&part, nullptr, nullptr, nullptr), D3D_OK);
          read_window = false;
          break;
        }
        case kReset: {
          D3DPRESENT_PARAMETERS pp = Params(kW, kH);
          EXPECT_EQ(dev_->Reset(&pp), D3D_OK);
          read_window = false;
          break;
        }
        case kLetGo:
          platform::ReleaseSdlPresenter(s_window);
          read_window = false;
          break;
        case kDropDevice: {
          IDirect3DSurface8* bb = nullptr;
          dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
          Drop();
          platform::ReleaseSdlPresenter(s_window);
          SDL_DestroyWindow(s_window);
          s_window = nullptr;
          Seen last;
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) last.back.push_back(Pixel32(bb, x, y));
          bb->Release();
          seen.push_back(last);
          continue;
        }
      }
      Seen now;
      IDirect3DSurface8* bb = nullptr;
      dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
      D3DLOCKED_RECT lr{};
      platform::D3DPeekSurface(bb, &lr, nullptr);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) now.back.push_back(Pixel32(bb, x, y));
      bb->Release();
      if (read_window) {
        // Right after a present the window's surface is current.
        SDL_Surface* s = SDL_GetWindowSurface(s_window);
        EXPECT_NE(s, nullptr);
        now.lent = s != nullptr && s->pixels == lr.pBits;
        for (int y = 0; s != nullptr && y < s->h; ++y)
          for (int x = 0; x < s->w; ++x) {
            std::uint32_t v;
            std::memcpy(&v, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
            now.window.push_back(v & 0xFFFFFFu);
          }
      }
      seen.push_back(now);
    }
    platform::SetD3DLentBackBuffer(true);
    return seen;
  };
  const std::vector<Seen> own = run(false), lent = run(true);
  ASSERT_EQ(own.size(), lent.size());
  int loans = 0;
  for (std::size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i].window, lent[i].window) << "step " << i;
    EXPECT_EQ(own[i].back, lent[i].back) << "step " << i;
    EXPECT_FALSE(own[i].lent) << "step " << i;
    loans += lent[i].lent ? 1 : 0;
  }
  // From the second whole frame on, until the window or the device changes.
  EXPECT_GE(loans, 8);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
