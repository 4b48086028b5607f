// The staff roll in the demo, played through the program: after the story's
// last part the roll opens, a click skips it once it has been seen, and the
// title follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "demogen/demo_palette.h"
#include "screens/app_run_support.h"
#include "talk/config_slots.h"

namespace screens_test {
namespace {

using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

TEST_F(DemoRun, TheStaffRollFollowsTheEndingAndASeenRollSkipsOnAClick) {
  // The roll was seen to its end in an earlier session; the theme is not yet heard.
  SaveDemoConfig([](CConfigData& config) { config.m_GlobalValue[kGlobalStaffRollSeen] = 1; }, 0);
  vesk_test::TraceCapture trace;
  int clicked = -100, rollPasses = 0, whiteAt = -1, logoAt = -1, skippedAt = -1, titleAfter = -1;
  Run([&](int n, CApp* app) {
    audio_.Pump(735);
    if (skippedAt > 0 && Current<CTitleScene>(app, SceneKind::kTitle) && titleAfter < 0) titleAfter = n;
    if (PassLogoAndTitle(app, n)) return true;
    if (PassChoice(app, n)) return true;
    if (CGameStaffRollScene* roll = CurrentStaffRoll(app)) {
      ++rollPasses;
      const float s = static_cast<float>(frameWidth_) / 1280.0f;
      // The white fade-in over the first frames.
      if (whiteAt < 0 && roll->GetFadeState() == CGameStaffRollScene::kFadingIn && roll->GetFadeValue() > 200 &&
          roll->GetFrameCount() > 1) {
        whiteAt = n;
        EXPECT_GT(Pixel(frameWidth_ / 2, frameHeight_ / 2) & 0xFF, 0xC0u) << std::hex << Pixel(400, 300);
      }
      // Then the black backdrop with the logo (the presented frame is the
      // one drawn in the pass before).
      if (logoAt < 0 && roll->GetPhase() == 0 && roll->GetLineStep(0) == 7 && roll->GetLogoAlpha() == 255) {
        logoAt = n;
        const int logoMiddle = static_cast<int>(static_cast<float>(roll->GetLogoX() + 289) * s);
        EXPECT_TRUE(Near(Pixel(logoMiddle, static_cast<int>(125 * s)), demo_palette::kTitleLogo))
            << std::hex << Pixel(logoMiddle, static_cast<int>(125 * s));
        EXPECT_EQ(Pixel(20, static_cast<int>(600 * s)), 0u);  // the backdrop
        EXPECT_EQ(Pixel(frameWidth_ - 20, 20), 0u);            // over the panel
      }
      if (logoAt > 0 && skippedAt < 0 && n > logoAt + 5) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        skippedAt = n;
      }
      return true;
    }
    const std::string* waiting = WaitingMessage(app);
    if (waiting == nullptr || n < clicked + 3) return true;
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
    clicked = n;
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_GT(whiteAt, 0);
  EXPECT_GT(logoAt, whiteAt);
  ASSERT_GT(skippedAt, logoAt);
  // The skip: two seconds of music fade while the screen whitens (120 frames), then the title.
  EXPECT_GT(titleAfter, skippedAt + 120);
  EXPECT_LT(rollPasses, 1200);
  VeskGameSDK4th::Base::File::CArchive archive(false);
  ASSERT_TRUE(archive.Load(folder_.Path() + "/home/VeskDemo/save/cfg.sav"));
  CConfigData saved;
  saved.Serialize(archive);
  EXPECT_EQ(saved.m_GlobalValue[kGlobalStaffRollSeen], 1);
  ASSERT_GT(saved.m_SoundViewPlayed.size(), 2u);
  EXPECT_EQ(saved.m_SoundViewPlayed[2], 1);  // "bgm\bgm29.ogg", third in the demo's list
  EXPECT_TRUE(NoFailureTraced(trace));
}

// The story's music has faded out before the roll, and the ending theme
// plays on through it: early in the roll and again twenty seconds in, the
// mix holds one of the theme's notes and nothing of the story's or the
// title's music.
TEST_F(DemoRun, TheEndingThemeIsWhatTheRollPlays) {
  SaveDemoConfig([](CConfigData& config) { config.m_GlobalValue[kGlobalStaffRollSeen] = 1; }, 0);
  struct Listen {
    int from;
    double theme = 0.0;            // the loudest note of the theme in any window
    std::vector<double> others{};  // each window's loudest note of the other music
  };
  Listen listens[] = {{300}, {1200}};
  constexpr int kPasses = 12;  // a fifth of a second: the tones stand apart
  constexpr int kSpan = 10 * kPasses;
  std::vector<std::int16_t> heard;
  int clicked = -100, skippedAt = -1;
  Run([&](int n, CApp* app) {
    const std::vector<std::int16_t> mix = audio_.Pump(735);
    if (PassLogoAndTitle(app, n)) return skippedAt < 0;
    if (PassChoice(app, n)) return true;
    if (CGameStaffRollScene* roll = CurrentStaffRoll(app)) {
      const int frame = roll->GetFrameCount();
      for (Listen& listen : listens) {
        // Several windows in a row, most of which must be free of the other
        // music: a stream starved for a moment by a busy machine must not decide.
        if (frame <= listen.from || frame > listen.from + kSpan) continue;
        heard.insert(heard.end(), mix.begin(), mix.end());
        if ((frame - listen.from) % kPasses != 0) continue;
        for (double note : demo_palette::kEndingThemeNotes) listen.theme = std::max(listen.theme, ToneAmplitude(heard, note));
        // The story's two pieces of music and the title's.
        double other = 0.0;
        for (double tone : {262.0, 349.0, 220.0}) other = std::max(other, ToneAmplitude(heard, tone));
        listen.others.push_back(other);
        heard.clear();
      }
      if (skippedAt < 0 && frame > listens[1].from + kSpan) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
        skippedAt = n;
      }
      return true;
    }
    if (skippedAt > 0) return false;
    const std::string* waiting = WaitingMessage(app);
    if (waiting == nullptr || n < clicked + 3) return true;
    Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 400, 300);
    clicked = n;
    return true;
  });
  EXPECT_FALSE(hitLimit_);
  EXPECT_GT(skippedAt, 0);
  for (const Listen& listen : listens) {
    SCOPED_TRACE(listen.from);
    EXPECT_GT(listen.theme, 500.0);
    const auto quiet = std::count_if(listen.others.begin(), listen.others.end(),
                                     [&](double other) { return other < listen.theme / 20.0; });
    EXPECT_GT(quiet * 2, static_cast<std::ptrdiff_t>(listen.others.size()));
  }
}

}  // namespace
}  // namespace screens_test
