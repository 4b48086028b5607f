// Presenting frames in an SDL window (dummy video driver).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

}  // namespace
