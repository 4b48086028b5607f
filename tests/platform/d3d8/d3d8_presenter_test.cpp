// Presenting frames in an SDL window (dummy video driver).
#include <gtest/gtest.h>

#include <SDL.h>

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

}  // namespace
