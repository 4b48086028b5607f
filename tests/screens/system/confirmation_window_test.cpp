// The confirmation window: answering at once with confirmations off, the
// opening with its frame halves and flash, the first answer only, closing.
#include "screens/system/confirmation_window.h"

#include <gtest/gtest.h>

#include "screens/screens_test_support.h"
#include "screens/story/choice_frame.h"
#include "sound/direct_sound.h"
#include "talk/config_slots.h"
#include "writers/audio_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace screens_test {
namespace {

class ConfirmationWindowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WritePicture("obj/a003_000.bmp", 70, 10);
    WritePicture("obj/a003_001.bmp", 20, 10);
    WritePicture("obj/a003_002.bmp", 40, 50);  // answer looks of 20 x 10
    Config(kConfigConfirm) = 1;
  }
  // Updates until the state changes; the number of updates taken.
  int UpdateUntilStateLeaves(CConfirmationWindow& w, int state, int limit = 200) {
    int n = 0;
    while (w.GetState() == state && n < limit) {
      w.SetInput(false, -9999, -9999);
      w.Update();
      ++n;
    }
    return n;
  }
};

TEST_F(ConfirmationWindowTest, ConfirmationsOffAnswerYesAtOnceAndShowNothing) {
  Config(kConfigConfirm) = 0;
  CConfirmationWindow w(&App());
  w.Open(CConfirmationWindow::kQuitGame);
  EXPECT_EQ(w.GetState(), CConfirmationWindow::kOpen);
  EXPECT_EQ(w.GetAnswer(), CConfirmationWindow::kYes);
  DrawFrame(0xFFFFFF, [&] { w.Draw(); });
  EXPECT_EQ(AppPixel(5, 5), 0xFFFFFFu);
  w.Close();
  EXPECT_EQ(w.GetState(), CConfirmationWindow::kClosed);
}

// Both halves of the decoration are drawn at each answer's position, each cell
// holding its own side: the right cell, drawn last, covers the left one, and
// nothing stands a cell further right.
TEST_F(ConfirmationWindowTest, BothHalvesOfTheDecorationStandAtTheAnswersPosition) {
  folder_->WriteBytes("obj/a003_001.bmp",
                      vesk_test::MakeBmp24(160, 150, [](int x, int) { return x < 80 ? 0xFF0000u : 0x0000FFu; }));
  CAnswerFrame frame;
  frame.Open("obj\\a003_001.bmp", &App().m_ConfigData);
  for (int i = 0; i < 100 && frame.IsRunning(); ++i) frame.Update();
  ASSERT_TRUE(frame.IsDone());
  DrawFrame(0, [&] { frame.Draw(0.5f); });
  // Design x 351 to 431 and 695 to 775, y 228 to 378, at half size.
  for (const int left : {176, 348}) {
    SCOPED_TRACE(left);
    EXPECT_EQ(AppPixel(left + 1, 120), 0x0000FFu);
    EXPECT_EQ(AppPixel(left + 38, 186), 0x0000FFu);
    EXPECT_EQ(AppPixel(left - 3, 120), 0u);
    EXPECT_EQ(AppPixel(left + 42, 120), 0u);
  }
}

// Both two-cell frames, the answers' and the choices', play their two sounds
// at trunc(effect volume x 1.8) x 500 / 100: the choices' frame for every
// setting, the answers' (which plays as it opens) for a few.
TEST_F(ConfirmationWindowTest, TwoCellFramesRingAtTheRaisedEffectVolume) {
  using VeskGameSDK4th::Base::CDirectSoundManager;
  const bool ownDevice = CDirectSoundManager::Initialize(Hwnd());
  const auto tone = vesk_test::OggVorbisBytes(1, 22050, vesk_test::Pattern16(1, 441));
  for (const char* name : {"se/se_533b.ogg", "se/se_531.ogg", "se/se_bun01.ogg", "se/se_kin01.ogg"})
    folder_->WriteBytes(name, tone);
  auto expect = [&](CTwoCellFrame& frame, int volume) {
    const int level = (volume * 18 / 10) * 500 / 100;
    EXPECT_EQ(frame.GetSoundLevel(0), level) << volume;
    EXPECT_EQ(frame.GetSoundLevel(1), level) << volume;
  };
  for (int volume = 0; volume <= 100; ++volume) {
    Config(kConfigEffectVolume) = volume;
    CChoiceFrame choices;
    choices.Open(2, &App().m_ConfigData);
    expect(choices, volume);
  }
  for (int volume : {1, 3, 55, 99, 100}) {
    Config(kConfigEffectVolume) = volume;
    CAnswerFrame answers;
    answers.Open("obj\\a003_001.bmp", &App().m_ConfigData);
    expect(answers, volume);
  }
  if (ownDevice) CDirectSoundManager::Release(Hwnd());
}

TEST_F(ConfirmationWindowTest, OpensWithFrameAndFlashThenTakesTheFirstAnswerOnly) {
  CConfirmationWindow w(&App());
  w.Open(CConfirmationWindow::kBackToTitle);
  ASSERT_EQ(w.GetState(), CConfirmationWindow::kOpening);
  EXPECT_TRUE(w.IsAnimating());
  // The second half of the frame starts once the first has moved five steps.
  int updates = 0;
  while (!w.GetFrame().IsCellActive(1) && updates < 50) {
    w.Update();
    ++updates;
  }
  EXPECT_EQ(updates, 5);
  EXPECT_EQ(w.GetFrame().GetOffset(1), 117);
  // A second question while opening changes nothing.
  w.Open(CConfirmationWindow::kQuitGame);
  EXPECT_EQ(w.GetQuestion(), CConfirmationWindow::kBackToTitle);
  // Frame: 15 steps and the update that sees it done; the update that starts
  // the flash, its 20 steps and the one that sees it end.
  updates += UpdateUntilStateLeaves(w, CConfirmationWindow::kOpening);
  EXPECT_EQ(w.GetState(), CConfirmationWindow::kOpen);
  EXPECT_EQ(updates, 15 + 1 + 1 + 20 + 1);
  EXPECT_FALSE(w.IsAnimating());

  // Open: the screen is dimmed to 0xDC black.
  DrawFrame(0xFFFFFF, [&] { w.Draw(); });
  EXPECT_EQ(AppPixel(2, 2), 0x232323u);

  // Buttons at (306, 312) and (650, 312) in the 1280 design, here at half size.
  const POINT yes = w.GetButton(0).GetPosition();
  const POINT no = w.GetButton(1).GetPosition();
  EXPECT_EQ(yes.x, 153);
  EXPECT_EQ(yes.y, 156);
  EXPECT_EQ(no.x, 325);
  w.SetInput(true, no.x + 2, no.y + 2);
  w.Update();
  EXPECT_EQ(w.GetAnswer(), CConfirmationWindow::kNo);
  w.SetInput(true, yes.x + 2, yes.y + 2);
  w.Update();
  EXPECT_EQ(w.GetAnswer(), CConfirmationWindow::kNo);
  EXPECT_FALSE(w.GetButton(0).IsCheck());

  w.Close();
  EXPECT_EQ(w.GetState(), CConfirmationWindow::kClosing);
  EXPECT_GE(UpdateUntilStateLeaves(w, CConfirmationWindow::kClosing), 15);
  EXPECT_EQ(w.GetState(), CConfirmationWindow::kClosed);
  EXPECT_FALSE(w.GetButton(0).IsValid());
}

TEST_F(ConfirmationWindowTest, AnOpenDuringClosingAsksTheNewQuestion) {
  CConfirmationWindow w(&App());
  w.Open(CConfirmationWindow::kBackToChoice);
  UpdateUntilStateLeaves(w, CConfirmationWindow::kOpening);
  w.Close();
  w.Update();
  w.Open(CConfirmationWindow::kKeepScreenSize);
  EXPECT_EQ(w.GetState(), CConfirmationWindow::kOpening);
  EXPECT_EQ(w.GetQuestion(), CConfirmationWindow::kKeepScreenSize);
  EXPECT_EQ(w.GetAnswer(), CConfirmationWindow::kNone);
}

}  // namespace
}  // namespace screens_test
