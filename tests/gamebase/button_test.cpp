// Buttons fed pointer and click sequences: what reacts, the check state and
// its frame marks, auto-release, the looks drawn, the alpha-exact hit test,
// re-creation, and the squash animation of CButtonEx.
#include "gamebase/button.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/sin_table.h"
#include "gamebase_test_support.h"
#include "graphics/texture_multi.h"
#include "support/recording_texture.h"

namespace gamebase_test {
namespace {

using VeskGameSDK4th::GameBase::CButton;
using VeskGameSDK4th::GameBase::CButtonEx;
using VeskGameSDK4th::Base::Graphics::CTextureMulti;
using vesk_test::RecordingTexture;

// Five 20 x 20 looks side by side, look i in column i.
void CreateFiveLooks(CButton& button, VeskGameSDK4th::Base::Graphics::ITexture* texture) {
  // The column and row pairs come in the order normal, pointer over, checked, checked with the
  // pointer over, disabled. A failed assertion here leaves only this helper, not the calling test.
  ASSERT_TRUE(button.Create(texture, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
}

// The state after an update, one letter each: T toggled by it, C checked,
// O pointer over, E pointer entered, + became checked, - became unchecked,
// D disabled.
std::string State(const CButton& button, bool toggled) {
  // The letters are appended in a fixed order, so an expected string must list them in that order,
  // and a letter missing from it asserts that the flag is off.
  std::string s;
  if (toggled) s += 'T';
  if (button.IsCheck()) s += 'C';
  if (button.IsMouseOver()) s += 'O';
  if (button.IsMouseEnter()) s += 'E';
  if (button.IsCheckOnNow()) s += '+';
  if (button.IsCheckOffNow()) s += '-';
  if (button.IsDisable()) s += 'D';
  return s;
}

TEST(Button, PointerAndClickSequences) {
  struct Step {
    int x, y;
    bool click;
    const char* state;
  };
  struct Scenario {
    const char* name;
    std::function<void(CButton&)> setup;
    std::vector<Step> steps;
  };
  // The steps of a scenario run on one button, so each expected state builds on the step before.
  // In the second scenario the first click gives "TCOE+"; the next one at the same point gives
  // "TO-", without E because the pointer was already over.
  const Scenario scenarios[] = {
      {"the default reacts only while unchecked",
       [](CButton&) {},
       {{15, 15, false, "OE"},
        {15, 15, false, "O"},
        {15, 15, true, "TC+"},  // checked: the pointer no longer counts
        {15, 15, true, "C"},
        {15, 15, false, "C"},
        {50, 50, true, "C"}}},
      {"a button that reacts while checked toggles back",
       [](CButton& b) { b.SetEnableChecked(true); },
       {{15, 15, true, "TCOE+"}, {15, 15, true, "TO-"}, {40, 40, false, ""}, {15, 15, false, "OE"}}},
      {"a button that reacts only while checked",
       [](CButton& b) {
         // Both flags are needed: by default an unchecked button reacts and a checked one does
         // not. As this button starts unchecked, neither the click nor the pointer does anything.
         b.SetEnableUnchecked(false);
         b.SetEnableChecked(true);
       },
       {{15, 15, true, ""}, {15, 15, false, ""}}},
      {"the hit rectangle's right and bottom edges are outside",
       [](CButton&) {},
       {{19, 19, false, "OE"}, {20, 15, false, ""}, {15, 20, true, ""}, {10, 10, true, "TC+"}}},
      {"checking and unchecking by hand enable again",
       [](CButton& b) {
         b.SetDisable();
         // SetCheck lifts the disabling made just before it, so the expected state has no D. The
         // pointer step is outside the hit rectangle and only brings the marks up to date.
         b.SetCheck();
       },
       {{40, 40, false, "C"}}},
      {"a disabled update clears only the frame marks",
       [](CButton& b) {
         // Leaves a became-checked mark for the disabled update to clear. The check itself must
         // survive, hence "CD" rather than "CD+".
         b.Update(15, 15, true);  // checked, became checked
         b.SetDisable();
       },
       {{15, 15, true, "CD"}, {15, 15, false, "CD"}}},
      {"a disabled unchecked button ignores clicks",
       [](CButton& b) { b.SetDisable(); },
       {{15, 15, true, "D"}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    RecordingTexture texture(100, 20);
    CButton button;
    CreateFiveLooks(button, &texture);
    // Set before the scenario's setup runs, because one setup already clicks at (15, 15). The
    // rectangle spans 10 to 19 in both directions.
    button.SetHitRect(10, 10, 20, 20);
    scenario.setup(button);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      const bool toggled = button.Update(step.x, step.y, step.click);
      EXPECT_EQ(State(button, toggled), step.state) << "step " << i;
    }
  }
}

TEST(Button, AutoReleaseSpringsBackWhenTheCountIsReached) {
  struct Case {
    int frames;
    int springsAt;  // the UpdateAutoRelease that unchecks it
  };
  // A count of 0 or less is reached at once rather than never.
  const Case cases[] = {{7, 7}, {1, 1}, {0, 1}, {-3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    RecordingTexture texture(100, 20);
    CButton button;
    CreateFiveLooks(button, &texture);
    button.SetAutoRelease(true);
    button.SetAutoReleaseFrame(c.frames);
    // This click is the first frame's update, so the loop below updates only from its second step
    // on. The point lies in the 20 x 20 cell, the hit area a new button starts with.
    ASSERT_TRUE(button.Update(5, 5, true));
    for (int step = 1; step <= c.springsAt; ++step) {
      if (step > 1) {
        EXPECT_FALSE(button.Update(5, 5, true));  // checked: clicks pass through
      }
      button.UpdateAutoRelease();
      // With a count of 7 the button stays checked through six calls and is released by the
      // seventh. The clicks in between must neither toggle it nor start the count again.
      EXPECT_EQ(button.IsCheck(), step < c.springsAt) << "step " << step;
    }
    EXPECT_TRUE(button.IsCheckOffNow());
    button.UpdateAutoRelease();
    EXPECT_TRUE(button.IsCheckOffNow());  // until the next update
    // The next Update clears the mark, even with the pointer outside the button.
    button.Update(50, 50, false);
    EXPECT_FALSE(button.IsCheckOffNow());
  }
}

TEST(Button, DrawsTheCellOfEachLook) {
  struct Case {
    const char* name;
    std::function<void(CButton&)> setup;
    float column;
  };
  // With the button at (30, 40), the point (35, 45) is inside its cell and (90, 90) is outside.
  // The plain checked case shows column 2 although the pointer is there, because a checked button
  // ignores the pointer by default.
  const Case cases[] = {
      {"normal", [](CButton& b) { b.Update(90, 90, false); }, 0},
      {"over", [](CButton& b) { b.Update(35, 45, false); }, 1},
      {"checked", [](CButton& b) { b.Update(35, 45, true); }, 2},
      {"checked and over",
       [](CButton& b) {
         b.SetEnableChecked(true);
         b.Update(35, 45, true);
       },
       3},
      {"disabled",
       [](CButton& b) {
         // The pointer is over the button before it is disabled, which shows that the disabled
         // look takes precedence over the pointer-over one.
         b.Update(35, 45, false);
         b.SetDisable();
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTexture texture(100, 20);
    CButton button;
    CreateFiveLooks(button, &texture);
    button.SetPosition(30, 40);
    c.setup(button);
    button.Draw(0xC0FFFFFF);
    const auto draws = texture.Calls("DrawStretch");
    ASSERT_EQ(draws.size(), 1u);
    // Columns are 20 pixels wide, so look 3 is read from x 60 to 80. The destination is the same
    // size and starts at the button's position.
    EXPECT_EQ(*draws[0].src, (std::array<float, 4>{c.column * 20, 0, c.column * 20 + 20, 20}));
    EXPECT_EQ(*draws[0].dst, (std::array<float, 4>{30, 40, 50, 60}));
    EXPECT_EQ(draws[0].color, 0xC0FFFFFFu);
  }
}

TEST(Button, AMatrixDrawsTheLookThroughItThenAtThePosition) {
  RecordingTexture texture(100, 20);
  CButton button;
  CreateFiveLooks(button, &texture);
  button.SetPosition(30, 40);
  D3DMATRIX scale;
  VeskGameSDK4th::Base::MatrixScaling(&scale, 2.0f, 0.5f, 1.0f);
  button.DrawMatrix(0xFFFFFFFF, scale);
  ASSERT_EQ(texture.Calls().size(), 1u);
  const auto& call = texture.Calls()[0];
  EXPECT_EQ(call.form, "DrawTransformPivot");
  EXPECT_EQ(*call.dst, (std::array<float, 4>{0, 0, 20, 20}));
  EXPECT_FLOAT_EQ(call.matrix->_11, 2.0f);
  EXPECT_FLOAT_EQ(call.matrix->_22, 0.5f);
  // The position is added after the scaling and is not scaled itself; the other order would give
  // 60 and 20 here.
  EXPECT_FLOAT_EQ(call.matrix->_41, 30.0f);
  EXPECT_FLOAT_EQ(call.matrix->_42, 40.0f);
}

TEST(Button, CreationClampsTheGridAndRecreateKeepsTheState) {
  RecordingTexture texture(100, 20);
  CButton button;
  // Without a texture the button stays invalid, and updating it is harmless: the click reports no
  // toggle.
  EXPECT_FALSE(button.Create(nullptr, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
  EXPECT_FALSE(button.IsValid());
  EXPECT_FALSE(button.Update(0, 0, true));

  // No columns: one cell, the whole picture.
  ASSERT_TRUE(button.Create(&texture, 0, -1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
  EXPECT_EQ(button.GetSize().cx, 100);
  EXPECT_EQ(button.GetSize().cy, 20);
  EXPECT_EQ(button.GetHitRect().right, 100);
  button.Draw(0xFFFFFFFF);
  EXPECT_EQ(*texture.Calls("DrawStretch").at(0).src, (std::array<float, 4>{0, 0, 100, 20}));

  // Creating again on a live button replaces the one-cell grid from above.
  CreateFiveLooks(button, &texture);
  button.SetPosition(7, 8);
  button.SetHitRect(1, 2, 3, 4);
  button.Update(2, 3, true);
  button.SetAutoRelease(true);
  // Recreate must leave everything set by the caller or by updates as it was, down to the
  // became-checked mark of the last Update.
  button.Recreate();
  EXPECT_EQ(button.GetPosition().x, 7);
  EXPECT_EQ(button.GetPosition().y, 8);
  EXPECT_EQ(button.GetHitRect().left, 1);
  EXPECT_EQ(button.GetHitRect().bottom, 4);
  EXPECT_TRUE(button.IsCheck());
  EXPECT_TRUE(button.IsCheckOnNow());
  EXPECT_TRUE(button.IsAutoRelease());

  button.Release();
  EXPECT_FALSE(button.IsValid());
  EXPECT_FALSE(button.IsCheck());
  // Release also forgets the hit rectangle, whose left edge goes back to the unset marker.
  EXPECT_EQ(button.GetHitRect().left, CButton::kUnsetHit);
}

// Its own fixture, because these tests need a device while the recording ones above run without
// one.
class ButtonPixelTest : public GameBaseDeviceTest {};

TEST_F(ButtonPixelTest, AlphaExactHitsNeedAnOpaqueTexelOfTheCurrentLook) {
  // Two 2 x 2 looks: the normal one transparent at its top-left texel, the
  // pointer-over one opaque everywhere.
  WritePicture("button.bmp", 4, 2,
               {0x00000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,  //
                0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  CTextureMulti texture;
  ASSERT_TRUE(texture.CreateFromFile("button.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  CButton button;
  // The checked and disabled looks reuse the normal cell, and checked with the pointer over reuses
  // the opaque one.
  ASSERT_TRUE(button.Create(&texture, 2, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));
  button.SetPosition(10, 20);
  button.SetIntersectModeAlpha(true);
  EXPECT_FALSE(button.IsHit(10, 20));
  // The texel is looked up in the look shown now, the normal one. That the pointer-over look is
  // opaque at this point does not help the pointer get in.
  EXPECT_FALSE(button.Update(10, 20, true));
  EXPECT_FALSE(button.IsCheck());
  EXPECT_FALSE(button.IsMouseOver());
  EXPECT_TRUE(button.Update(11, 21, true));
  EXPECT_TRUE(button.IsCheck());

  button.SetIntersectModeAlpha(false);
  // The checked look now shown has the same transparent corner, so this hit comes from the
  // rectangle alone.
  EXPECT_TRUE(button.IsHit(10, 20));
}

TEST_F(ButtonPixelTest, ButtonExSquashesWhileThePointerEnters) {
  RecordingTexture texture(100, 20);
  CButtonEx button;
  CreateFiveLooks(button, &texture);
  button.SetPosition(30, 40);
  IDirect3DDevice8* device = Device()->GetD3DDevice8();
  auto minFilter = [&] {
    DWORD v = 0;
    device->GetTextureStageState(0, D3DTSS_MINFILTER, &v);
    return v;
  };
  // The owner updates before it draws; the pointer enters in the first frame.
  for (int frame = 1; frame <= 9; ++frame) {
    SCOPED_TRACE(frame);
    texture.ClearCalls();
    button.Update(35, 45, false);
    button.UpdateAutoRelease();
    // Point filtering is set again before every draw, so linear filtering found afterwards was set
    // by the button's own draw. From frame 8 on the plain draw leaves the filter as it was.
    ASSERT_TRUE(Device()->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT));
    button.Draw(0xFFFFFFFF);
    ASSERT_EQ(texture.Calls().size(), 1u);
    const auto& call = texture.Calls()[0];
    EXPECT_EQ((*call.src)[0], 20.0f);  // the pointer-over look
    if (frame >= 8) {
      EXPECT_EQ(call.form, "DrawStretch");
      EXPECT_EQ(minFilter(), static_cast<DWORD>(D3DTEXF_POINT));
      continue;
    }
    // The value grows by 16 per frame: 16 in frame 1, 112 in frame 7. At 128 the angle below would
    // be 0 and both scales 1, so the animation ends there and frame 8 draws plainly.
    const int c = 16 * frame;
    EXPECT_EQ(button.GetAnimationValue(), c);
    ASSERT_EQ(call.form, "DrawTransformPivot");
    EXPECT_EQ(minFilter(), static_cast<DWORD>(D3DTEXF_LINEAR));
    const float sx = 1.0f + 0.5f * VeskGameSDK4th::Base::LookupSin(128 - c);
    const float sy = 0.5f + 0.5f * VeskGameSDK4th::Base::LookupCos(128 - c);
    // Scaled about the cell's middle, then moved to the position.
    EXPECT_FLOAT_EQ(call.matrix->_11, sx);
    EXPECT_FLOAT_EQ(call.matrix->_22, sy);
    // Half the 20-pixel cell is 10. With a scale of 1.5, for example, the offset is 10 - 15 + 30 =
    // 25: the look covers 25 to 55 and its middle stays at 40.
    EXPECT_FLOAT_EQ(call.matrix->_41, 10.0f - 10.0f * sx + 30.0f);
    EXPECT_FLOAT_EQ(call.matrix->_42, 10.0f - 10.0f * sy + 40.0f);
  }
  // Leaving and entering again starts the animation over.
  button.Update(90, 90, false);
  button.UpdateAutoRelease();
  button.Update(35, 45, false);
  button.UpdateAutoRelease();
  EXPECT_TRUE(button.IsAnimating());
  // The same value as in frame 1, so nothing is left over from the finished run.
  EXPECT_EQ(button.GetAnimationValue(), 16);
}

}  // namespace
}  // namespace gamebase_test
