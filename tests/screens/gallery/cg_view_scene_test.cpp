// The CG gallery and its viewer as a player meets them in the demo: from the
// title's extra menu, with the story's pictures seen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "demogen/demo_palette.h"
#include "screens/app_run_support.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/gallery/inner_cg_view_scene.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace screens_test {
namespace {

namespace pal = demo_palette;
using screen::CCascadeFade;

// Walks the demo from the title's extra menu into the CG gallery and its viewer, checking paging,
// locking, picture stepping, panning, auto advance and the way back. The fixture marks three
// pictures seen, and its helpers return a scene pointer only once that scene is ready for input.
// Each walk is a list of steps given to Play, while a watcher called on every pass records what
// happens between steps, such as fade alphas and pass counts. Two further tests check the digit
// split and the pan formula directly, without running the demo.
constexpr int kGallery = 9;
constexpr int kViewer = 10;

// The demo at 1280 x 720 (design pixels are screen pixels), with what the
// story's first part shows marked seen.
class GalleryRun : public DemoRun {
 protected:
  // Each picture unlocks one item of the opening category: demo_bg.bmp is item 1, demo_bg2.bmp is
  // the second picture of item 2, gallery_03_1.bmp belongs to item 3. Both walks count on cells 0
  // to 2 being open and the rest locked.
  void SetUp() override {
    DemoRun::SetUp();
    SaveDesignSizeConfig([](CConfigData& config) {
      for (const char* seen : {"bg\\demo_bg.bmp", "bg\\demo_bg2.bmp", "cg\\gallery_03_1.bmp"})
        config.SetCgViewSeen(seen);
    });
  }

  using Step = WalkStep;

  // Passes the logo and the title's key wait, then plays the steps in order,
  // each at least four passes after the one before; `watch_` sees every pass.
  void Play(const std::vector<Step>& steps) {
    // The gap of four passes gives a posted click time to take effect. Without it the next
    // condition could still find the old page or picture idle and pass too early. The watcher is
    // tested before the call because calling an empty std::function throws.
    PlaySteps(steps, 4, [this](int, CApp* app) {
      audio_.Pump(735);
      if (watch_) watch_(app);
    });
  }

  // Null unless the title is in the given state, with flip state -1 and no scene change running.
  static CTitleScene* TitleIn(CApp* app, int state) {
    CTitleScene* title = Current<CTitleScene>(app, SceneKind::kTitle);
    return title && title->GetState() == state && title->GetFlipState() == -1 && !app->IsSceneChanging() ? title
                                                                                                        : nullptr;
  }
  // The gallery, current, idle and done with its opening turn.
  static CCgViewScene* Gallery(CApp* app) {
    // Counting a running cascade as not ready makes the step after a tab click wait until the new
    // page has faded in.
    CCgViewScene* gallery = Current<CCgViewScene>(app, kGallery);
    return gallery && !app->IsSceneChanging() && !gallery->GetCascade().IsRunning() ? gallery : nullptr;
  }
  static CInnerCgViewScene* Viewer(CApp* app) {
    // Holds for any picture and any panel state, so steps that need a particular one check it
    // themselves.
    CInnerCgViewScene* viewer = Current<CInnerCgViewScene>(app, kViewer);
    return viewer && !app->IsSceneChanging() ? viewer : nullptr;
  }
  static void ClickAt(CApp* app, POINT p) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, p.x, p.y); }
  static void MoveTo(CApp* app, POINT p) {
    // The message is only posted here; the application handles it later, so the effect of a move
    // is checked in the following step.
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  }
  static void RightClick(CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 640, 360); }
  static void Wheel(CApp* app, int delta) {
    // The wheel delta is a signed value in the high word: the cast keeps its bits, so -120 travels
    // as 0xFF88. In the viewer -120 steps to the next item and 120 to the one before.
    platform::PostInputMessage(app->GetHWnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                               MAKELPARAM(640, 300));
  }
  static POINT Inside(POINT design, int dx, int dy) { return POINT{design.x + dx, design.y + dy}; }
  // Buttons are 106 pixels apart, and the point lies 50 right and 30 down from a button's corner:
  // f = 0 gives (329, 673), f = 1 gives (435, 673).
  static POINT ViewerButton(int f) { return POINT{279 + 106 * f + 50, 643 + 30}; }

  // The tests store lambdas that refer to their own local variables, so this may be called only
  // while the test body runs, as Play does.
  std::function<void(CApp*)> watch_;
};

TEST_F(GalleryRun, GridPagesThroughTheCascadeAndTheViewerReturnsToTheClickedCell) {
  // Row alphas of a page cascade on every pass it runs, per phase.
  std::vector<std::vector<int>> fadeOut, fadeIn;
  // The rows already started on the first recorded pass of a fade-out, which shows the direction:
  // row 0 for a page forward, row 3 for a page back.
  std::vector<int> firstRowsStarted;
  bool returnedOnce = false;
  watch_ = [&](CApp* app) {
    CCgViewScene* gallery = Current<CCgViewScene>(app, kGallery);
    // The watcher also runs on the title and in the viewer, where there is no current gallery.
    if (gallery == nullptr || !gallery->GetCascade().IsRunning()) return;
    const CCascadeFade& fade = gallery->GetCascade();
    std::vector<int> rows;
    for (int r = 0; r < 4; ++r) rows.push_back(fade.GetAlpha(r));
    (fade.GetPhase() == CCascadeFade::kFadingOut ? fadeOut : fadeIn).push_back(rows);
    // Both conditions together single out the first pass recorded since the lists were last empty.
    if (fadeOut.size() == 1 && fadeIn.empty())
      for (int r = 0; r < 4; ++r)
        if (fade.IsStarted(r)) firstRowsStarted.push_back(r);
  };
  // Both title clicks land on the third row of a column with 46 pixels between rows: 363 + 92 + 20
  // = 475.
  const std::vector<Step> steps = {
      {"extra menu", [](CApp* app) { return TitleIn(app, CTitleScene::kMainMenu) != nullptr; },
       [](CApp* app) { ClickAt(app, POINT{580, 363 + 46 * 2 + 20}); }},
      {"gallery", [](CApp* app) { return TitleIn(app, CTitleScene::kExtraMenu) != nullptr; },
       [](CApp* app) { ClickAt(app, POINT{614, 363 + 46 * 2 + 20}); }},
      {"the first page",
       [](CApp* app) {
         CCgViewScene* g = Gallery(app);
         return g && g->GetMenuBar().GetButton(CMenuBar::kCgView).IsCheck();
       },
       [&](CApp* app) {
         CCgViewScene* g = Gallery(app);
         EXPECT_EQ(g->GetCategory(), 5);
         EXPECT_EQ(g->GetPage(), 0);
         // This slot is -1 while no return is pending, 101 while the viewer is open on item 2, and
         // -1 again after the return.
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigGalleryReturn], -1);
         EXPECT_TRUE(g->GetCategoryButton(5).IsCheck());
         for (int k = 0; k < 5; ++k) EXPECT_TRUE(g->GetCategoryButton(k).IsDisable()) << k;
         // Thirteen items: two tabs, the first checked.
         EXPECT_TRUE(g->GetTab(0).IsCheck());
         // Twelve cells to a page put item 13 on a second page, so tab 1 is enabled; tab 2 has no
         // page and is disabled and parked at kNoPosition.
         EXPECT_FALSE(g->GetTab(1).IsDisable());
         EXPECT_TRUE(g->GetTab(2).IsDisable());
         EXPECT_EQ(g->GetTab(2).GetPosition().x, CCgViewScene::kNoPosition);
         // Items 1 to 3 unlocked with their labelled thumbnails; the rest locked, grey.
         for (int c = 0; c < 12; ++c) {
           SCOPED_TRACE(c);
           EXPECT_EQ(g->IsUnlocked(c), c < 3);
           const POINT thumb = CCgViewScene::ThumbnailPosition(c);
           const POINT frame = CCgViewScene::FramePosition(c);
           if (c < 3) {
             EXPECT_TRUE(Near(Pixel(thumb.x + 4, thumb.y + 4), pal::GalleryThumbnail(c))) << std::hex
                                                                                          << Pixel(thumb.x + 4, thumb.y + 4);
           } else {
             EXPECT_TRUE(g->GetFrame(c).IsDisable());
             const std::uint32_t plate = pal::GalleryFrame(pal::kDisabled);
             // A locked cell is the disabled plate with each channel scaled by 180/255: 255
             // becomes 180, and 200 becomes 141 after integer division.
             const std::uint32_t grey = ((plate >> 16 & 0xFF) * 180 / 255) << 16 | ((plate >> 8 & 0xFF) * 180 / 255) << 8 |
                                        (plate & 0xFF) * 180 / 255;
             // With no thumbnail drawn, the spot where one would be shows the same grey as the
             // frame around it.
             EXPECT_TRUE(Near(Pixel(thumb.x + 4, thumb.y + 4), grey)) << std::hex << Pixel(thumb.x + 4, thumb.y + 4);
             EXPECT_TRUE(Near(Pixel(frame.x + 10, frame.y + 8), grey));
           }
         }
         // The item with three pictures, one of them seen.
         EXPECT_EQ(g->GetSeenCount(1), 1);
         EXPECT_EQ(g->GetPictureCount(1), 3);
         ClickAt(app, Inside(CCgViewScene::TabPosition(1), 29, 20));
       }},
      {"the second page, through the cascade", [](CApp* app) { return Gallery(app) != nullptr; },
       [&](CApp* app) {
         CCgViewScene* g = Gallery(app);
         // ASSERT_EQ returns from this lambda only: the walk goes on, but the click on tab 0 at
         // the end is not sent.
         ASSERT_EQ(g->GetPage(), 1);
         EXPECT_TRUE(g->GetTab(1).IsCheck());
         EXPECT_FALSE(g->GetTab(0).IsCheck());
         // Item 13 alone, locked; the other cells are absent.
         EXPECT_FALSE(g->IsUnlocked(0));
         EXPECT_TRUE(g->GetFrame(0).IsDisable());
         // A locked item keeps its place on the page, while a cell without an item is moved to
         // kNoPosition.
         EXPECT_NE(g->GetFrame(0).GetPosition().x, CCgViewScene::kNoPosition);
         for (int c = 1; c < 12; ++c) EXPECT_EQ(g->GetFrame(c).GetPosition().y, CCgViewScene::kNoPosition) << c;
         // Rows fade out from row 0, four passes apart, and in again from row 0.
         EXPECT_EQ(firstRowsStarted, std::vector<int>{0});
         // The size checks protect the indexing below. A four-row change swaps at frame 22 and
         // ends at frame 43, which leaves 21 running states, frames 22 to 42, for the fade-in.
         ASSERT_GE(fadeOut.size(), 22u);
         ASSERT_GE(fadeIn.size(), 21u);
         // Entry k is the state after k frames of the cascade.
         EXPECT_EQ(fadeOut[0], (std::vector<int>{255, 255, 255, 255}));
         // Each row starts on the fifth move of the row before it, so row r first changes at entry
         // 4r + 1: row 1 at entry 5, row 2 at entry 9. A row takes ten moves, so row 0 reaches 0
         // at entry 10.
         EXPECT_LT(fadeOut[1][0], 255);
         EXPECT_EQ(fadeOut[4][1], 255);
         EXPECT_LT(fadeOut[5][1], 255);
         EXPECT_EQ(fadeOut[8][2], 255);
         EXPECT_LT(fadeOut[9][2], 255);
         EXPECT_EQ(fadeOut[10][0], 0);
         EXPECT_EQ(fadeOut.back(), (std::vector<int>{0, 0, 0, 0}));
         // The swap and the first fade-in move fall in the same pass, so row 0 is already visible
         // in entry 0. Row r therefore appears at entry 4r, one sooner than in the fade-out: row 3
         // at entry 12.
         EXPECT_GT(fadeIn[0][0], 0);
         EXPECT_EQ(fadeIn[0][1], 0);
         EXPECT_EQ(fadeIn[11][3], 0);
         EXPECT_GT(fadeIn[12][3], 0);
         // Emptied before the click, so that the next step sees only the cascade of the page
         // change back.
         fadeOut.clear();
         fadeIn.clear();
         firstRowsStarted.clear();
         ClickAt(app, Inside(CCgViewScene::TabPosition(0), 29, 20));
       }},
      {"back to the first page, from row 3", [](CApp* app) { return Gallery(app) != nullptr; },
       [&](CApp* app) {
         CCgViewScene* g = Gallery(app);
         EXPECT_EQ(g->GetPage(), 0);
         // Going back a page reverses the order: row 3 leads in both phases and row 0 comes last.
         EXPECT_EQ(firstRowsStarted, std::vector<int>{3});
         ASSERT_GE(fadeIn.size(), 1u);
         EXPECT_GT(fadeIn[0][3], 0);
         EXPECT_EQ(fadeIn[0][0], 0);
         EXPECT_TRUE(g->IsUnlocked(2));
         ClickAt(app, Inside(CCgViewScene::FramePosition(1), 100, 50));
       }},
      {"the viewer on item 2's seen picture, back at once", [](CApp* app) { return Viewer(app) != nullptr; },
       [&](CApp* app) {
         CInnerCgViewScene* v = Viewer(app);
         EXPECT_EQ(app->m_CgViewCategory, 5);
         EXPECT_EQ(app->m_CgViewIndex, 1);
         // Picture numbers start at 0. Picture 0 of this item is not seen, so the viewer opens on
         // picture 1.
         EXPECT_EQ(v->GetPicture(), 1);
         EXPECT_EQ(v->GetPictureName(), "bg\\demo_bg2.bmp");
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigGalleryReturn], 101);
         ClickAt(app, ViewerButton(CInnerCgViewScene::kBack));
       }},
      {"the same cell, unchecked", [](CApp* app) { return Gallery(app) != nullptr; },
       [&](CApp* app) {
         CCgViewScene* g = Gallery(app);
         // The return request has been used up by now, along with the slot, so a later visit does
         // not count as a return.
         EXPECT_FALSE(app->m_CgViewReturn);
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigGalleryReturn], -1);
         // The clicked cell is still remembered, but its check mark has been cleared and it stays
         // enabled.
         EXPECT_EQ(g->GetClickedCell(), 1);
         EXPECT_FALSE(g->GetFrame(1).IsCheck());
         EXPECT_FALSE(g->GetFrame(1).IsDisable());
         for (int k = 0; k < 5; ++k) EXPECT_TRUE(g->GetCategoryButton(k).IsDisable()) << k;
         returnedOnce = true;
         // The cancel key leaves for the title.
         RightClick(app);
       }},
      {"the title's extra menu again", [](CApp* app) { return TitleIn(app, CTitleScene::kExtraMenu) != nullptr; },
       [](CApp* app) { EXPECT_EQ(app->m_ConfigData.m_Config[kConfigTitleReturn], 0); }},
  };
  // The limit has to be set before Play starts the run.
  passLimit_ = 3000;
  Play(steps);
  // Shows that the walk got as far as the return from the viewer, whose checks would otherwise be
  // skipped in silence.
  EXPECT_TRUE(returnedOnce);
}

TEST_F(GalleryRun, ViewerStepsPansAdvancesHidesAndReturnsToTheItemsPage) {
  // -1 means not yet happened; the watcher and the steps both test for it, and each value is the
  // pass number of an event.
  int autoStart = -1, autoAdvanced = -1, hideStart = -1, hiddenAt = -1;
  int pass = 0;
  watch_ = [&](CApp* app) {
    // Counted before the scene test, so the number covers all passes and the differences below are
    // true pass counts.
    ++pass;
    CInnerCgViewScene* v = Current<CInnerCgViewScene>(app, kViewer);
    if (v == nullptr) return;
    // Index 1 is also visited by the wheel before auto is switched on, so only passes after
    // autoStart count, and only the first of them is kept.
    if (autoStart >= 0 && autoAdvanced < 0 && app->m_CgViewIndex == 1) autoAdvanced = pass;
    if (hideStart >= 0 && hiddenAt < 0 && v->GetPanelState() == CInnerCgViewScene::kHidden) hiddenAt = pass;
  };
  const std::vector<Step> steps = {
      {"extra menu", [](CApp* app) { return TitleIn(app, CTitleScene::kMainMenu) != nullptr; },
       [](CApp* app) { ClickAt(app, POINT{580, 363 + 46 * 2 + 20}); }},
      {"gallery", [](CApp* app) { return TitleIn(app, CTitleScene::kExtraMenu) != nullptr; },
       [](CApp* app) { ClickAt(app, POINT{614, 363 + 46 * 2 + 20}); }},
      {"open item 3, the wide picture", [](CApp* app) { return Gallery(app) != nullptr; },
       [](CApp* app) { ClickAt(app, Inside(CCgViewScene::FramePosition(2), 100, 50)); }},
      {"pointer at the left", [](CApp* app) { return Viewer(app) != nullptr; },
       [](CApp* app) {
         CInnerCgViewScene* v = Viewer(app);
         EXPECT_EQ(v->GetPictureName(), "cg\\gallery_03_1.bmp");
         // The picture is 320 pixels wider than the 1280 pixel screen, and that excess is what the
         // pointer pans across.
         EXPECT_EQ(v->GetPictureSize().cx, 1600);
         EXPECT_EQ(v->GetPanelState(), CInnerCgViewScene::kShown);
         MoveTo(app, POINT{0, 300});
       }},
      {"the left edge shows; pointer at the right", [](CApp* app) { return Viewer(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(Near(Pixel(10, 300), pal::kGalleryWideLeft)) << std::hex << Pixel(10, 300);
         EXPECT_TRUE(Near(Pixel(330, 100), pal::GalleryPicture(2, 0))) << std::hex << Pixel(330, 100);
         MoveTo(app, POINT{1279, 300});
       }},
      {"shifted by almost 320; a click above the panel steps on", [](CApp* app) { return Viewer(app) != nullptr; },
       [&](CApp* app) {
         // The shift is 320 * 1279 / 1280 = 319.75, so screen x 10 now shows the picture near x
         // 330, the spot sampled before the move, and x 1270 shows the right edge.
         EXPECT_EQ(Viewer(app)->GetPanX(), 1279);
         EXPECT_TRUE(Near(Pixel(10, 100), pal::GalleryPicture(2, 0))) << std::hex << Pixel(10, 100);
         EXPECT_TRUE(Near(Pixel(1270, 100), pal::kGalleryWideRight)) << std::hex << Pixel(1270, 100);
         ClickAt(app, POINT{640, 300});
       }},
      {"past the last seen picture to the first of the table; wheel on",
       [](CApp* app) { return Viewer(app) != nullptr; },
       [](CApp* app) {
         // Item 3 holds the last seen picture, so stepping on wraps to index 0.
         EXPECT_EQ(app->m_CgViewCategory, 5);
         EXPECT_EQ(app->m_CgViewIndex, 0);
         EXPECT_EQ(Viewer(app)->GetPictureName(), "bg\\demo_bg.bmp");
         Wheel(app, -120);
       }},
      {"item 2's seen picture; wheel back", [](CApp* app) { return Viewer(app) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(app->m_CgViewIndex, 1);
         EXPECT_EQ(Viewer(app)->GetPicture(), 1);
         Wheel(app, 120);
       }},
      {"item 1 again; next in the item stays; auto on", [](CApp* app) { return Viewer(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_CgViewIndex, 0);
         // Item 1 has a single seen picture, so the step within the item comes back to the same
         // one.
         ClickAt(app, ViewerButton(CInnerCgViewScene::kNextInItem));
       }},
      {"auto", [](CApp* app) { return Viewer(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(app->m_CgViewIndex, 0);
         EXPECT_EQ(Viewer(app)->GetPicture(), 0);
         ClickAt(app, ViewerButton(CInnerCgViewScene::kAuto));
         // Taken on the pass that posts the click. The click is handled a little later, hence the
         // tolerance of 3 around 300 passes.
         autoStart = pass;
       }},
      {"advanced by itself; auto off, hide",
       [&](CApp* app) { return Viewer(app) != nullptr && autoAdvanced > 0; },
       [&](CApp* app) {
         CInnerCgViewScene* v = Viewer(app);
         EXPECT_NEAR(autoAdvanced - autoStart, 300, 3);
         EXPECT_TRUE(v->IsAuto());
         EXPECT_TRUE(v->GetButton(CInnerCgViewScene::kAuto).IsCheck());
         // Auto stays on after it advances, so it is switched off here, and the next step waits
         // until IsAuto is false.
         ClickAt(app, ViewerButton(CInnerCgViewScene::kAuto));
       }},
      {"hide", [](CApp* app) { return Viewer(app) != nullptr && !Viewer(app)->IsAuto(); },
       [&](CApp* app) {
         ClickAt(app, ViewerButton(CInnerCgViewScene::kHide));
         hideStart = pass;
       }},
      {"hidden after 15 frames; a click low on the picture advances",
       [&](CApp* app) { return Viewer(app) != nullptr && hiddenAt > 0; },
       [&](CApp* app) {
         CInnerCgViewScene* v = Viewer(app);
         EXPECT_NEAR(hiddenAt - hideStart, 15, 2);
         // Fully hidden, the panel is 20 pixels away from its place with alpha 0, and the hide
         // button has lost its check mark.
         EXPECT_EQ(v->GetPanelOffset(), 20);
         EXPECT_EQ(v->GetPanelAlpha(), 0);
         EXPECT_FALSE(v->GetButton(CInnerCgViewScene::kHide).IsCheck());
         // This point is lower than the buttons' click line at y 673; with the panel hidden the
         // click reaches the picture and steps on.
         ClickAt(app, POINT{640, 700});
       }},
      {"item 3; cancel shows the panel", [](CApp* app) { return Viewer(app) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(app->m_CgViewIndex, 2);
         // With the panel hidden, cancel only brings it back; it leaves the viewer when the panel
         // is shown.
         RightClick(app);
       }},
      {"shown; cancel again returns", [](CApp* app) { return Viewer(app) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Viewer(app)->GetPanelState(), CInnerCgViewScene::kShown);
         EXPECT_FALSE(Viewer(app)->IsLeaving());
         // Item 1 is elsewhere than the clicked item 3.
         Wheel(app, -120);
       }},
      {"cancel", [](CApp* app) { return Viewer(app) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(app->m_CgViewIndex, 0);
         RightClick(app);
       }},
      {"the gallery on item 1's page at once", [](CApp* app) { return Current<CCgViewScene>(app, kGallery) != nullptr; },
       [](CApp* app) {
         // This step waits for the current scene alone, not for Gallery, which would sit out a
         // running cascade and so hide the very thing checked next.
         CCgViewScene* g = Current<CCgViewScene>(app, kGallery);
         EXPECT_FALSE(g->GetCascade().IsRunning());
         // Index 0 lies on page 0. The viewer was opened from cell 2 and left on item 1, and none
         // of the three open cells keeps a check mark.
         EXPECT_EQ(g->GetPage(), 0);
         EXPECT_EQ(app->m_ConfigData.m_Config[kConfigGalleryReturn], -1);
         for (int c = 0; c < 3; ++c) EXPECT_FALSE(g->GetFrame(c).IsCheck()) << c;
       }},
  };
  // Higher than in the other walk, as auto advance alone takes about 300 passes.
  passLimit_ = 4000;
  Play(steps);
}

TEST(CgGalleryDigits, NumbersAboveNinetyNineReadNinetyNine) {
  struct Case {
    int value, tens, ones;
  };
  for (const Case c : {Case{0, 0, 0}, Case{7, 0, 7}, Case{13, 1, 3}, Case{99, 9, 9}, Case{100, 9, 9}, Case{-1, 0, 0}}) {
    // Starting from -1, which no case expects, exposes an output that was not written.
    int tens = -1, ones = -1;
    CCgViewScene::TwoDigits(c.value, &tens, &ones);
    EXPECT_EQ(tens, c.tens) << c.value;
    EXPECT_EQ(ones, c.ones) << c.value;
  }
}

TEST(CgViewerPan, WidePicturesShiftAcrossThePointersRange) {
  struct Case {
    int width, x;
    float s, shift;
  };
  // The shift is (width - 1280) * x / 1280, with x stopped at the right end: 1600 wide at x 640
  // gives 160, and x 5000 gives the full 320. At scale 0.625 the right end is x 800 and the full
  // shift 320 * 0.625 = 200. A picture no wider than 1280 does not move.
  const Case cases[] = {{1280, 1280, 1.0f, 0.0f}, {1600, 0, 1.0f, 0.0f},      {1600, 1280, 1.0f, 320.0f},
                        {1600, 640, 1.0f, 160.0f}, {1600, 5000, 1.0f, 320.0f}, {1600, 800, 0.625f, 200.0f},
                        {1281, 1280, 1.0f, 1.0f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(CInnerCgViewScene::PanShift(c.width, c.x, c.s), c.shift) << c.width << " " << c.x << " " << c.s;
}

}  // namespace
}  // namespace screens_test
