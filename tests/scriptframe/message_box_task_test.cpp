/*
 * Drives a question box through its life: reading its layout, opening a kind, sliding in, taking a
 * click, sliding out and closing, and also through a lost device. The order is Open, Show, fifteen
 * Update calls, then UpdateInput, because clicks do not count while the box moves. Progress is
 * read from GetState (0 closed, 1 coming in, 2 standing), GetOffsetY and GetAlpha. The test
 * pictures give each cell its own colour, so a single pixel tells which cell was drawn, and the
 * pool's entry count tells whether closing gave the textures back.
 */
#include "scriptframe/message_box_task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/gamebase_test_support.h"
#include "graphics/d3d_device.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CGameScript_MessageBoxTask;

// Plate: one column of three 40 x 20 cells (red, green, blue); answers: two
// columns of five 10 x 10 looks, each look its own colour.
constexpr std::uint32_t kPlateCells[3] = {0xFFC00000, 0xFF00C000, 0xFF0000C0};
// The column sets red (0x20 or 0xA0) and the row sets green in steps of 0x30, up to 0xE0 for row
// 4, so no channel spills into the next. Column 0, row 1 gives 0xFF205040.
std::uint32_t LookColour(int column, int row) {
  return 0xFF000000u | static_cast<std::uint32_t>(0x20 + column * 0x80) << 16 |
         static_cast<std::uint32_t>(0x20 + row * 0x30) << 8 | 0x40u;
}

// An entry runs from its "#" name to "##": plate file, position, grid as columns and rows, and the
// cell to use. Each button then has a file, a position, a grid and five cells, one per look.
// Numbers may be parted by commas or blanks. The later entries are broken on purpose: a plate that
// does not exist, and a name that appears twice.
constexpr const char* kLayout =
    "// the exit question\n"
    "#msgbox_exit\n"
    "sys\\plate.bmp\n"
    "50,40\n"
    "1 3\n"
    "0,1\n"
    "sys\\yesno.bmp\n55 45\n2 5\n0 0\n0 1\n0 2\n0 3\n0 4\n"
    "sys\\yesno.bmp\n75 45\n2 5\n1 0\n1 1\n1 2\n1 3\n1 4\n"
    "##\n"
    "#msgbox_gototitle\n"
    "sys\\none.bmp\n"
    "##\n"
    "#msgbox_moresave\n"
    "sys\\plate.bmp\n1 2\n1 3\n0 2\n"
    "sys\\missing.bmp\n0 0\n"
    "##\n"
    "#msgbox_moresave\n"
    "sys\\plate.bmp\n"
    "##\n";

class MessageBoxTest : public gamebase_test::GameBaseDeviceTest {
 protected:
  MessageBoxTest() {
    width_ = 160;
    height_ = 120;
  }
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    std::vector<std::uint32_t> plate;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 40; ++x) plate.push_back(kPlateCells[y / 20]);
    WritePicture("sys/plate.bmp", 40, 60, plate);
    std::vector<std::uint32_t> looks;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 20; ++x) looks.push_back(LookColour(x / 10, y / 10));
    WritePicture("sys/yesno.bmp", 20, 50, looks);
    // The layout and pictures are written before the box is built, since no test asks the box to
    // load them later.
    folder_.Write("cfg/MessageBox.ini", kLayout);
    box_ = std::make_unique<CGameScript_MessageBoxTask>(&pool_, width_, height_);
  }
  void TearDown() override {
    // The box goes first, so that the textures it still holds are given back before the base class
    // tears down.
    box_.reset();
    GameBaseDeviceTest::TearDown();
  }
  // Draws the box over a grey background and gives the pixel at x, y.
  void DrawOverGrey() {
    ASSERT_TRUE(Device()->ClearTarget(0xFF808080));
    InScene([&] { box_->Draw(); });
  }
  void Updates(int n) {
    for (int i = 0; i < n; ++i) box_->Update();
  }
  // A click on the yes button (its normal look at 55..65, 45..55).
  void ClickYes() { box_->UpdateInput(true, 60, 50); }

  // Declared before box_, which is given its address: members are destroyed in reverse order, so
  // the pool outlives the box.
  VeskGameSDK4th::GameBase::CTexturePool pool_;
  std::unique_ptr<CGameScript_MessageBoxTask> box_;
};

// Compares blue, green and red one by one and leaves out alpha, as shift stops before 24. The
// tolerance takes up rounding in the blending: 0x4D against 0x4F passes, 0x4D against 0x51 does
// not.
bool Near(std::uint32_t got, std::uint32_t want, int tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > tolerance)
      return false;
  return true;
}

}  // namespace

TEST_F(MessageBoxTest, LayoutFillsTheKindsAndAShortEntryLeavesZeros) {
  const auto& exit = box_->GetLayout(0);
  EXPECT_EQ(exit.plateFile, "sys\\plate.bmp");
  EXPECT_EQ(exit.plateX, 50);
  EXPECT_EQ(exit.plateRows, 3);
  // The cell is written column first, so "0,1" means column 0, row 1: the green part of the plate.
  EXPECT_EQ(exit.plateCell.row, 1);
  EXPECT_EQ(exit.buttons[1].x, 75);
  EXPECT_EQ(exit.buttons[1].cells[4].column, 1);
  EXPECT_EQ(exit.buttons[1].cells[4].row, 4);
  EXPECT_TRUE(exit.buttons[2].file.empty());
  // The second "#msgbox_moresave" names only the plate: nothing of the first stays.
  const auto& more = box_->GetLayout(2);
  EXPECT_EQ(more.plateFile, "sys\\plate.bmp");
  EXPECT_EQ(more.plateX, 0);
  EXPECT_EQ(more.plateRows, 0);
  EXPECT_TRUE(more.buttons[0].file.empty());
}

TEST_F(MessageBoxTest, OpenChecksTheKindAndThePlate) {
  vesk_test::TraceCapture trace;
  EXPECT_TRUE(box_->Open(0));
  EXPECT_NE(box_->GetButton(0), nullptr);
  EXPECT_NE(box_->GetButton(1), nullptr);
  // The entry describes two buttons, so the third has no object, and asking about it or about
  // index 9 answers false.
  EXPECT_EQ(box_->GetButton(2), nullptr);
  EXPECT_FALSE(box_->IsButtonPush(2));
  EXPECT_FALSE(box_->IsButtonEnter(9));
  for (int kind : {-1, 20, 1000}) {
    EXPECT_FALSE(box_->Open(kind)) << kind;
    EXPECT_TRUE(box_->IsOpened()) << kind;  // out of range changes nothing
  }
  // Unlike a kind out of range, a valid kind closes the box that was open before its own plate
  // fails to load.
  EXPECT_FALSE(box_->Open(1));  // its plate does not load
  EXPECT_FALSE(box_->IsOpened());
  EXPECT_EQ(pool_.GetEntryCount(), 0);  // every texture was given back
  box_->Show();
  EXPECT_EQ(box_->GetState(), 0);
  EXPECT_FALSE(box_->IsShow());
  EXPECT_TRUE(trace.Contains("vesk: the question box #msgbox_gototitle of cfg\\MessageBox.ini cannot show"));
  // A box without its yes or no picture could never be answered: it does not
  // open either, and says which.
  EXPECT_FALSE(box_->Open(2));
  EXPECT_TRUE(trace.Contains("vesk: the question box #msgbox_moresave of cfg\\MessageBox.ini cannot show: its yes "
                             "button"));
}

TEST_F(MessageBoxTest, ShowingAndHidingRunFifteenUpdates) {
  ASSERT_TRUE(box_->Open(0));
  DrawOverGrey();
  EXPECT_EQ(BackPixel(5, 5), 0x808080u);  // opened, not shown: nothing drawn
  ClickYes();
  EXPECT_FALSE(box_->IsButtonPush(0));

  box_->Show();
  EXPECT_TRUE(box_->IsShow());
  EXPECT_EQ(box_->GetOffsetY(), -100);
  // Collected on each update to check the curve afterwards. Alpha rises evenly, 255 / 15 = 17 per
  // update, while the offset slows down.
  std::vector<int> ys, alphas;
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(box_->IsMove()) << i;
    ClickYes();  // clicks do not reach the buttons while moving
    EXPECT_FALSE(box_->IsButtonPush(0)) << i;
    box_->Update();
    ys.push_back(box_->GetOffsetY());
    alphas.push_back(box_->GetAlpha());
  }
  EXPECT_EQ(box_->GetState(), 2);
  EXPECT_FALSE(box_->IsMove());
  EXPECT_EQ(ys.back(), 0);
  EXPECT_EQ(alphas.front(), 17);
  EXPECT_EQ(alphas.back(), 255);
  // Fast first, slowing down: each step no longer than the one before.
  int last = -100, lastStep = 1000;
  for (int y : ys) {
    EXPECT_GE(y, last);
    EXPECT_LE(y - last, lastStep);
    lastStep = y - last;
    last = y;
  }
  // An even slide would move 100 / 15, under 7 pixels, on the first update. More than 10 proves
  // the fast start.
  EXPECT_GT(ys[0] + 100, 10);

  box_->Hide();
  EXPECT_FALSE(box_->IsShow());
  // The box still moves after fourteen updates. The fifteenth ends the slide, closes the box and
  // gives its textures back without a further call.
  for (int i = 0; i < 14; ++i) {
    box_->Update();
    EXPECT_TRUE(box_->IsMove()) << i;
  }
  EXPECT_LT(box_->GetOffsetY(), 100);
  box_->Update();
  EXPECT_FALSE(box_->IsMove());
  EXPECT_FALSE(box_->IsOpened());
  EXPECT_EQ(pool_.GetEntryCount(), 0);
}

TEST_F(MessageBoxTest, OneClickPerOpeningAndShowWhileHidingRestarts) {
  ASSERT_TRUE(box_->Open(0));
  box_->Show();
  Updates(15);
  box_->UpdateInput(false, 60, 50);
  EXPECT_TRUE(box_->IsButtonEnter(0));
  ClickYes();
  EXPECT_TRUE(box_->IsButtonPush(0));
  // The push is reported for one input only, and a second click on the checked button gives no new
  // one.
  ClickYes();
  EXPECT_FALSE(box_->IsButtonPush(0));  // stays checked, no second answer
  ASSERT_TRUE(box_->Open(0));
  box_->Show();
  Updates(15);
  ClickYes();
  EXPECT_TRUE(box_->IsButtonPush(0));  // reopening resets it

  box_->Hide();
  // 5 of 15 updates leave the box in the middle of hiding, still open with its buttons loaded.
  // Show then starts again from -100 instead of going on from the current offset.
  Updates(5);
  box_->Show();
  EXPECT_EQ(box_->GetState(), 1);
  EXPECT_EQ(box_->GetOffsetY(), -100);
  EXPECT_NE(box_->GetButton(0), nullptr);
}

TEST_F(MessageBoxTest, DrawsTheDimmerThePlateCellAndTheLooks) {
  ASSERT_TRUE(box_->Open(0));
  box_->Show();
  Updates(15);
  // Over the answers: yes "over", no stays normal.
  box_->UpdateInput(false, 60, 50);
  DrawOverGrey();
  // A black layer of alpha 100 over grey 0x80 leaves 128 * 155 / 255 = 77. Multiplying by 0x010101
  // copies that into all three channels.
  const std::uint32_t dim = 0x80 * (255 - 100) / 255;
  EXPECT_TRUE(Near(BackPixel(5, 5), dim * 0x010101u)) << std::hex << BackPixel(5, 5);
  // The plate covers x 50 to 89 and y 40 to 59. These two points lie near opposite corners, so
  // position and cell size are both checked.
  EXPECT_TRUE(Near(BackPixel(52, 42), kPlateCells[1] & 0xFFFFFF)) << std::hex << BackPixel(52, 42);
  EXPECT_TRUE(Near(BackPixel(88, 58), kPlateCells[1] & 0xFFFFFF)) << std::hex << BackPixel(88, 58);
  EXPECT_TRUE(Near(BackPixel(60, 50), LookColour(0, 1) & 0xFFFFFF)) << std::hex << BackPixel(60, 50);
  EXPECT_TRUE(Near(BackPixel(80, 50), LookColour(1, 0) & 0xFFFFFF)) << std::hex << BackPixel(80, 50);

  // Half-way through hiding: the dimmer and the plate are partly faded.
  box_->Hide();
  Updates(7);
  const int a = box_->GetAlpha();
  ASSERT_GT(a, 100);
  ASSERT_LT(a, 200);
  DrawOverGrey();
  // The dimmer's own alpha of 100 is scaled by the box's alpha. With 136, for instance, it is 53,
  // which takes 26 from 128 and leaves 102.
  const int dimHalf = 0x80 - 0x80 * (100 * a / 255) / 255;
  EXPECT_TRUE(Near(BackPixel(5, 5), static_cast<std::uint32_t>(dimHalf) * 0x010101u, 4))
      << std::hex << BackPixel(5, 5) << " alpha " << std::dec << a;
  const int y = 50 + box_->GetOffsetY();
  ASSERT_LT(y, 115);
  // y follows the plate's middle, so y - 8 is two rows below its top edge. The limit on y keeps
  // that point on the 120 pixel high screen.
  const std::uint32_t plate = BackPixel(52, y - 8);
  // The grey behind has equal red and green, so more green than red can only come from the plate.
  EXPECT_GT(plate >> 8 & 0xFF, plate >> 16 & 0xFF);  // green shows through
  EXPECT_LT(plate >> 8 & 0xFF, 0xC0u - 8);           // but not at full strength
}

TEST_F(MessageBoxTest, StateAndDimmerSurviveADeviceReset) {
  ASSERT_TRUE(box_->Open(0));
  box_->Show();
  Updates(15);
  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->IsDeviceLost());
  ASSERT_TRUE(frame_->RestoreDevice());
  // The box is restored after the device is back. It must still stand in state 2, draw its dimmer
  // and buttons, and take a click without a new Open or Show.
  box_->Restore();
  EXPECT_EQ(box_->GetState(), 2);
  box_->UpdateInput(false, 60, 50);
  DrawOverGrey();
  const std::uint32_t dim = 0x80 * (255 - 100) / 255;
  EXPECT_TRUE(Near(BackPixel(5, 5), dim * 0x010101u)) << std::hex << BackPixel(5, 5);
  EXPECT_TRUE(Near(BackPixel(60, 50), LookColour(0, 1) & 0xFFFFFF)) << std::hex << BackPixel(60, 50);
  ClickYes();
  EXPECT_TRUE(box_->IsButtonPush(0));
}
