// The message window on the software device: its layout from the settings,
// the button declarations, the request timing, the wait mark, the plate and
// its buttons, the backlog, the voices and restoring a saved window.
#include "talk/talk_message_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "gamebase/gamebase_test_support.h"
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/dsound/dsound_hooks.h"
#include "sound/direct_sound.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk_device_test.h"
#include "writers/audio_writer.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

using VeskGameSDK4th::Base::CSoundEx;
using VeskGameSDK4th::GameBase::CMotionTextureBase;
using VeskGameSDK4th::GameLibrary::CConfigData;
using VeskGameSDK4th::GameLibrary::CTalkMessageManager;
using VeskGameSDK4th::GameLibrary::CTalkMsgLogTask;
using VeskGameSDK4th::GameLibrary::CTalkMsgWinTask;
using VeskGameSDK4th::GameLibrary::MSG_INFO;
using VeskGameSDK4th::GameLibrary::TalkMessageManagerData;

// One entry of a declaration file: a 20x10 two-cell button.
std::string Entry(const char* section, const char* name, int x, int y, const std::string& help = "##\n") {
  // The third line, "0", is the button's behaviour. BehavioursAndDisabledWaitMark swaps it by
  // searching for the first "\n0\n", so no other line holding a lone 0 may come before it. The
  // default help text is just "##", which closes the entry without a picture. Tests join entries
  // by plain concatenation, so each one has to end in a newline.
  return std::string(section) + " " + name + "\nbtn.bmp\n0\n" + std::to_string(x) + " " + std::to_string(y) +
         "\n2 1\n0 0\n1 0\n0 0\n1 0\n0 0\n" + help;
}

// An empty voice name makes a silent message. The volume is the message's own share, which is
// multiplied with the volumes from the settings.
MSG_INFO Msg(const std::string& text, const std::string& voice = "", int type = 0, int volume = 100) {
  MSG_INFO m;
  m.m_Name = "n";
  m.m_Text = text;
  m.m_Voice = voice;
  m.m_VoiceType = type;
  m.m_VoiceVolume = volume;
  return m;
}

// Tests set up config_ first where the layout depends on it, then call Make. They drive the
// manager by hand through Update and UpdateInput, so frame counts are exact and don't depend on
// real time.
class MessageTest : public talk_test::TalkDeviceTest {
 protected:
  // The picture sizes feed the expected numbers. The 40x10 button strip gives two 20x10 cells, the
  // window's height of 40 is the distance it slides, and the 32x8 mark holds four 8-pixel
  // patterns.
  void SetUp() override {
    TalkDeviceTest::SetUp();
    WriteSolid("btn.bmp", 40, 10, 0xFFFF0000u);
    WriteSolid("help.bmp", 16, 8, 0xFF0000FFu);
    WriteSolid("win.bmp", 100, 40, 0xFF808080u);
    WriteSolid("plate.bmp", 200, 30, 0xFF404040u);
    WriteSolid("mark.bmp", 32, 8, 0xFFFFFFFFu);
    folder_.WriteBytes("voice/v.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 44100))));
  }
  void TearDown() override {
    // The manager works on config_ and the device set up by the base fixture, so it has to go
    // before the base tears them down.
    manager_.reset();
    TalkDeviceTest::TearDown();
  }

  // Builds a fresh manager from the given settings text. The returned reference dies with the next
  // Make call, so a test that calls it twice must not touch the first manager afterwards.
  CTalkMessageManager& Make(const std::string& ini, const std::string& decl = "") {
    // Torn down in the reverse order of construction: the manager goes before the initializer, and
    // both go before the settings file is rewritten.
    manager_.reset();
    init_.reset();
    // The first of equal keys wins: the test's own come first.
    folder_.Write("cfg/init.ini", ini + "MsgFontSize 16\nMsgMaxCharNum 40\nMsgMaxLineNum 3\n"
                                        "MsgButtonDeclFilename btn.txt\n");
    // An empty declaration writes nothing, so a btn.txt left by an earlier Make in the same test
    // would be read again.
    if (!decl.empty()) folder_.Write("btn.txt", decl);
    MakeInitializer();
    manager_ = std::make_unique<CTalkMessageManager>(&config_, false);
    return *manager_;
  }
  // Advances updates only; mouse input and drawing are left to the test.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) manager_->Update();
  }
  // Dereferences without a check, so Make must have run first.
  CTalkMsgWinTask& Win() { return *manager_->GetWinTask(); }

  std::unique_ptr<CTalkMessageManager> manager_;
};

// A width of 1024 scales positions by 0.8. The square movement of 40 becomes 32 and is added to
// the y of each part checked here except the square itself, hence the "+ 32" terms.
TEST_F(MessageTest, LayoutScalesToTheScreenAndMovesDownOnSquareScreens) {
  config_.m_ScreenWidth = 1024;  // s = 0.8
  config_.m_Config[kConfigAspect43] = 1;
  auto& m = Make(
      "MsgWinFilename win.bmp\nMsgWinPosX 100\nMsgWinPosY 50\nMsgWinSquareMovement 40\n"
      "MsgWinSquarePosX 10\nMsgWinSquarePosY 20\nMsgWaitMarkFilename mark.bmp\nMsgWaitMarkPattern 4\n"
      "MsgWaitMarkPosX 10\nMsgWaitMarkPosY 10\nMsgFontSize 30\nMsgCharInterval 3\nMsgLineInterval 5\n"
      "MsgColorR 255\nMsgColorG 16\nMsgColorB 1\nMsgNameColorR 511\nMsgStringPosX 200\nMsgStringPosY 100\n"
      "MsgNamePosX 50\nMsgNamePosY 0\nMsgLogColorB 2\nMsgWinButtonPlatePosX 10\nMsgWinButtonPlatePosY 10\n",
      Entry("#inner", "Save", 100, 100, "help.bmp\n50 10\n1 1\n0 0\n1\n##\n"));
  // 100 * 0.8 = 80. The movement acts on y alone.
  EXPECT_EQ(Win().GetWindowPosition().x, 80);
  EXPECT_EQ(Win().GetWindowPosition().y, 40 + 32);
  EXPECT_EQ(Win().GetPlatePosition().y, 8 + 32);
  EXPECT_EQ(Win().GetSquarePosition().y, 16);  // the square stays put
  EXPECT_EQ(m.GetWaitMark()->GetPosition().y, 8 + 32);
  auto& text = m.GetMsgTask()->GetTextTexture();
  // 30 * 0.8 = 24, which also shows that the test's font size won over the 16 appended by Make.
  EXPECT_EQ(text.GetFont().m_Height, 24);
  // The intervals are taken as given, unlike the font size and the positions.
  EXPECT_EQ(text.GetCharInterval(), 3);
  EXPECT_EQ(text.GetLineInterval(), 5);
  EXPECT_EQ(text.GetColor(), 0xFFFF1001u);
  EXPECT_EQ(text.GetPosition().x, 160);
  EXPECT_EQ(text.GetPosition().y, 80 + 32);
  EXPECT_EQ(text.GetShadowOffset().x, 1);
  // A red of 511 must fill its own byte and not spill into alpha. Green and blue aren't set and
  // come out as 0.
  EXPECT_EQ(m.GetMsgTask()->GetNameTexture().GetColor(), 0xFFFF0000u);
  EXPECT_EQ(m.GetMsgTask()->GetNameTexture().GetPosition().y, 32);
  EXPECT_EQ(m.GetLogTask()->GetTextTexture().GetColor(), 0xFF000002u);
  // The backlog text shares the message text's x, 200 * 0.8 = 160, but has its own colour.
  EXPECT_EQ(m.GetLogTask()->GetTextTexture().GetPosition().x, 160);
  // Buttons and help pictures move too; the hit rectangle is the scaled cell.
  EXPECT_EQ(Win().GetButton(20).GetPosition().y, 80 + 32);
  // One cell is 20 pixels wide, so the hit rectangle is 20 * 0.8 = 16 wide; the whole 40-pixel
  // strip would give 32.
  const RECT hit = Win().GetButton(20).GetHitRect();
  EXPECT_EQ(hit.right - hit.left, 16);
  ASSERT_NE(Win().GetHelp(20), nullptr);
  EXPECT_EQ(Win().GetHelp(20)->GetPosition().x, 40);
  EXPECT_EQ(Win().GetHelp(20)->GetPosition().y, 8 + 32);
}

// "#under" fills slots from 0, "#inner" from 20 and "#under2" from 40, each with its own counter.
// The button map goes from a name's id to its slot, with -1 for a button that wasn't declared.
TEST_F(MessageTest, DeclarationFilesFillSlotsAndTheButtonMap) {
  std::string overfull;
  // Only the 21st entry carries a known name, so id 10 staying at -1 proves that it was dropped
  // and did not run on into slot 20.
  for (int i = 0; i < 21; ++i) overfull += Entry("#under", i == 20 ? "Exit" : "x", i, 0);
  struct Case {
    const char* what;
    std::string decl;
    std::vector<int> valid;
    std::vector<std::pair<int, int>> map;  // id, slot
    bool help0;
  };
  // In the second case "Nothing" is a name without an id: it still takes slot 0, and "Title" lands
  // in slot 1. In the cut case the entry ends after its behaviour line, yet slot 20 is filled and
  // mapped.
  const Case cases[] = {
      {"sections count on their own",
       Entry("#under", "Save", 0, 0) + "junk line\n" + Entry("#under", "Load", 0, 0) + Entry("#inner", "Skip", 0, 0) +
           Entry("#under2", "Auto", 0, 0),
       {0, 1, 20, 40},
       {{0, 0}, {1, 1}, {6, 20}, {5, 40}, {7, -1}},
       false},
      {"help lines, then skipped up to ##",
       Entry("#under", "Nothing", 0, 0, "help.bmp\n5 5\n1 1\n0 0\n2\nextra\n##\n") + Entry("#under", "Title", 0, 0),
       {0, 1},
       {{9, 1}},
       true},
      {"an entry cut by the end of the file", Entry("#under", "Save", 0, 0) + "#inner Exit\nbtn.bmp\n1\n",
       {0, 20},
       {{0, 0}, {10, 20}},
       false},
      {"a missing file", "", {}, {{0, -1}}, false},
      {"a 21st entry is skipped", overfull, {0, 19}, {{10, -1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's file has to go, or the missing file case would read it, since Make
    // writes nothing for an empty declaration.
    folder_.Write("btn.txt", "");
    std::filesystem::remove(folder_.Native("btn.txt"));
    // Capturing starts before Make because the declarations are read, and the overflow traced,
    // while the manager is built.
    vesk_test::TraceCapture traces;
    auto& m = Make("", c.decl);
    for (int slot = 0; slot < CTalkMsgWinTask::kButtonCount; ++slot) {
      const bool want = std::find(c.valid.begin(), c.valid.end(), slot) != c.valid.end();
      // The section edges 0, 19, 20 and 40 are checked in every case, the other slots only where
      // the case expects a button.
      if (slot == 0 || slot == 19 || slot == 20 || slot == 40 || want) {
        EXPECT_EQ(Win().GetButton(slot).IsValid(), want) << slot;
      }
    }
    for (auto [id, slot] : c.map) EXPECT_EQ(m.GetButtonSlot(id), slot) << id;
    EXPECT_EQ(Win().GetHelp(0) != nullptr, c.help0);
    EXPECT_EQ(traces.Contains("\"#under\" entries"), c.decl == overfull);
  }
  EXPECT_EQ(CTalkMessageManager::FindButtonId("Skip"), 6);
  EXPECT_EQ(CTalkMessageManager::FindButtonId("Auto"), 5);
}

TEST_F(MessageTest, BehavioursAndDisabledWaitMark) {
  std::string decl = "DisableWaitMark\n";
  for (const char* behaviour : {"0", "1", "2"}) {
    std::string e = Entry("#inner", "x", 0, 0);
    // Replaces the behaviour line of three characters, including both newlines, so the coordinates
    // and cells stay untouched.
    e.replace(e.find("\n0\n"), 3, std::string("\n") + behaviour + "\n");
    decl += e;
  }
  // The ini names a valid mark picture, so its absence below comes from the DisableWaitMark line
  // alone.
  auto& m = Make("MsgWaitMarkFilename mark.bmp\nMsgWaitMarkPattern 4\n", decl);
  EXPECT_FALSE(m.GetWaitMark()->HasPicture());
  EXPECT_FALSE(Win().GetButton(20).IsAutoRelease());
  EXPECT_FALSE(Win().GetButton(20).IsEnableChecked());
  EXPECT_TRUE(Win().GetButton(21).IsAutoRelease());
  EXPECT_TRUE(Win().GetButton(22).IsEnableChecked());
}

// Follows one show and one hide through their stages: the window slides in, the text types, the
// text erases, the window slides out. Each stage starts only after the one before it has finished.
TEST_F(MessageTest, TypingWaitsForTheWindowAndHidingWaitsForTheErase) {
  auto& m = Make("MsgWinFilename win.bmp\nMsgWinShowType 2\nMsgFontSize 16\nMsgMaxCharNum 40\nMsgMaxLineNum 3\n");
  m.SetCharWait(2);
  m.SetEraseMotion(1, 6);
  m.SetMessage(Msg("abcd"));
  m.ShowText();
  // Both requests count as pending right away, before any update, so a caller can wait on them
  // immediately after ShowText.
  EXPECT_TRUE(m.IsWindowOpening());
  EXPECT_TRUE(m.IsTextShowing());
  m.Update();
  EXPECT_EQ(Win().GetWindowState(), CTalkMsgWinTask::kShowing);
  EXPECT_GT(Win().GetWindowOffset().y, 0);  // sliding up from 40
  EXPECT_LT(Win().GetWindowOffset().y, 40);
  // Starts at 1 for the update already made, so the 15 below is the length of the whole slide. The
  // limit of 100 keeps a window that never arrives from hanging the test.
  int frames = 1;
  while (Win().GetWindowState() == CTalkMsgWinTask::kShowing && frames < 100) {
    EXPECT_FALSE(m.GetMsgTask()->IsTextActive());
    m.Update();
    ++frames;
  }
  EXPECT_EQ(frames, 15);
  EXPECT_EQ(Win().GetWindowState(), CTalkMsgWinTask::kShown);
  // The window reached kShown in the last update; the text starts one update later.
  m.Update();
  EXPECT_TRUE(m.GetMsgTask()->GetTextTexture().IsShowing());
  EXPECT_TRUE(m.GetDataRef().m_TextShown);
  while (m.IsTextShowing() && frames < 200) {
    m.Update();
    ++frames;
  }
  // Hiding with its motion waits until the text has gone.
  m.HideWindow();
  EXPECT_TRUE(m.IsTextErasing());
  // The first update only begins the erase. The window stays in kShown, though it already counts
  // as moving, until the text is no longer active.
  m.Update();
  EXPECT_TRUE(m.GetMsgTask()->GetTextTexture().IsErasing());
  int erase = 0;
  while (m.GetMsgTask()->IsTextActive() && erase < 100) {
    EXPECT_EQ(Win().GetWindowState(), CTalkMsgWinTask::kShown);
    EXPECT_TRUE(m.IsWindowMoving());
    m.Update();
    ++erase;
  }
  // Makes sure the loop really ran: an erase that ended at once would pass the checks inside it
  // without testing them.
  EXPECT_GT(erase, 1);
  // As with showing, the next stage takes one more update to start, and the slide out then lasts
  // 15 frames.
  m.Update();
  EXPECT_EQ(Win().GetWindowState(), CTalkMsgWinTask::kHiding);
  Frames(15);
  EXPECT_EQ(Win().GetWindowState(), CTalkMsgWinTask::kHidden);
  EXPECT_FALSE(m.IsWindowVisible());
  EXPECT_FALSE(m.GetDataRef().m_WindowShown);
}

TEST_F(MessageTest, WaitMarkStartsOnceTheTextIsWholeAndWraps) {
  auto& m = Make("MsgWinFilename win.bmp\nMsgWaitMarkFilename mark.bmp\nMsgWaitMarkPattern 4\nMsgWaitMarkSpeed 0.5\n");
  auto& mark = *m.GetWaitMark();
  m.SetMessage(Msg("ab"));
  m.ShowTextNow();
  m.Update();  // window and text shown in this frame
  EXPECT_FALSE(mark.IsOn());
  // The mark is switched on and advanced in the same update, so the first cell seen is 0.5. After
  // 3.5 the next step would reach 4.0, the number of patterns, and wraps to 0.
  const float cells[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 0.0f, 0.5f};
  for (float cell : cells) {
    m.Update();
    EXPECT_TRUE(mark.IsOn());
    EXPECT_FLOAT_EQ(mark.GetCell(), cell);
  }
  // Erased: off; shown again: back from cell 0.
  m.EraseText();
  m.Update();
  EXPECT_FALSE(mark.IsOn());
  Frames(5);
  m.SetMessage(Msg("c"));
  m.ShowTextNow();
  // The first frame shows the text and the second starts the mark. Getting 0.5 shows that the cell
  // was reset and not resumed from where it stopped.
  Frames(2);
  EXPECT_TRUE(mark.IsOn());
  EXPECT_FLOAT_EQ(mark.GetCell(), 0.5f);

  // A pattern below 1 counts as 1 and a backward speed stays in the strip.
  auto& m2 = Make("MsgWaitMarkFilename mark.bmp\nMsgWaitMarkPattern 0\nMsgWaitMarkSpeed -0.75\n");
  EXPECT_EQ(m2.GetWaitMark()->GetFrameCount(), 1);
  m2.GetWaitMark()->SetOn(true);
  // Each step of -0.75 would leave a one-pattern strip downwards, so the cell has to wrap and stay
  // at 0 or above and below 1.
  for (int i = 0; i < 5; ++i) {
    m2.GetWaitMark()->Update();
    EXPECT_GE(m2.GetWaitMark()->GetCell(), 0.0f);
    EXPECT_LT(m2.GetWaitMark()->GetCell(), 1.0f);
  }
}

// With this show type the plate is never out of sight when hidden: it rests at the bottom
// position, 600 - 500 = 100 pixels below its shown place, and stays opaque.
TEST_F(MessageTest, BottomPlateRestsBelowAndSlidesWithTheMouse) {
  auto& m = Make(
      "MsgWinFilename win.bmp\nMsgWinButtonPlateFilename plate.bmp\nMsgWinButtonShowType 3\n"
      "MsgWinButtonPlatePosX 100\nMsgWinButtonPlatePosY 500\nMsgWinButtonPlateBottomPosX 100\n"
      "MsgWinButtonPlateBottomPosY 600\n");
  EXPECT_EQ(Win().GetPlateAlpha(), 255);
  EXPECT_EQ(Win().GetPlateOffset().y, 100);
  m.ShowWindowNow();
  m.Update();
  EXPECT_EQ(Win().GetPlateOffset().y, 100);
  // Hover rectangle: 20 pixels below the resting plate's top.
  EXPECT_FALSE(Win().UpdateInput(150, 615, false));
  // The resting plate's top is at 600, so the hover area starts at 620: a mouse at 615 misses it
  // and 625 sets it moving.
  EXPECT_EQ(Win().GetPlateState(), CTalkMsgWinTask::kHidden);
  Win().UpdateInput(150, 625, false);
  EXPECT_EQ(Win().GetPlateState(), CTalkMsgWinTask::kShowing);
  // Checked midway and then at the end: 7 + 8 = 15 frames make the full slide.
  Frames(7);
  EXPECT_GT(Win().GetPlateOffset().y, 0);
  EXPECT_LT(Win().GetPlateOffset().y, 100);
  Frames(8);
  EXPECT_EQ(Win().GetPlateState(), CTalkMsgWinTask::kShown);
  EXPECT_EQ(Win().GetPlateOffset().y, 0);
  // The plate now covers y 500 to 530, so 525 counts as on it and the input is reported as used.
  // Moving up to 400 leaves it and sends it back.
  EXPECT_TRUE(Win().UpdateInput(150, 525, false));  // on the plate
  Win().UpdateInput(150, 400, false);
  EXPECT_EQ(Win().GetPlateState(), CTalkMsgWinTask::kHiding);
  Frames(15);
  EXPECT_EQ(Win().GetPlateState(), CTalkMsgWinTask::kHidden);
  EXPECT_EQ(Win().GetPlateOffset().y, 100);
  EXPECT_EQ(Win().GetPlateAlpha(), 255);
}

// Slots 20 and 21 lie on the same spot to show that the lower slot takes the mouse. Slots 0 and 1
// sit side by side on the plate to show one help picture leaving while the other comes.
TEST_F(MessageTest, ButtonsReactInOrderAndHelpPicturesFollowTheMouse) {
  const std::string help = "help.bmp\n0 0\n1 1\n0 0\n1\n##\n";
  auto& m = Make("MsgWinFilename win.bmp\nMsgWinButtonPlatePosX 0\nMsgWinButtonPlatePosY 300\n",
                 Entry("#inner", "x", 10, 10) + Entry("#inner", "y", 10, 10) + Entry("#under", "a", 0, 320, help) +
                     Entry("#under", "b", 100, 320, help));
  m.ShowWindow();
  m.Update();  // shown at once (type 0)
  // Sliding windows take no input: showing state only while moving.
  EXPECT_TRUE(Win().UpdateInput(15, 12, false));
  EXPECT_TRUE(Win().GetButton(20).IsMouseOver());
  EXPECT_FALSE(Win().GetButton(21).IsMouseOver());  // taken by the earlier slot

  Win().UpdateInput(5, 310, false);  // into the plate: it comes at once
  EXPECT_EQ(Win().GetPlateState(), CTalkMsgWinTask::kShown);
  CMotionTextureBase* h0 = Win().GetHelp(0);
  CMotionTextureBase* h1 = Win().GetHelp(1);
  ASSERT_NE(h0, nullptr);
  ASSERT_NE(h1, nullptr);
  // The plate has to be shown before its buttons are tried, which the call at (5, 310) saw to.
  // This point lies in slot 0's rectangle, x 0 to 20 and y 320 to 330.
  Win().UpdateInput(5, 322, false);
  EXPECT_EQ(h0->GetState(), CMotionTextureBase::kPlay);
  EXPECT_EQ(h1->GetState(), CMotionTextureBase::kStart);
  Frames(15);
  EXPECT_EQ(h0->GetState(), CMotionTextureBase::kEnd);
  // Moving straight from one button to the next handles both in a single call: slot 0's help runs
  // backwards from its end while slot 1's starts.
  Win().UpdateInput(105, 322, false);
  EXPECT_EQ(h0->GetState(), CMotionTextureBase::kPlayReverse);
  EXPECT_EQ(h1->GetState(), CMotionTextureBase::kPlay);
  Win().UpdateInput(500, 310, false);  // on the plate, off the buttons
  EXPECT_EQ(h1->GetState(), CMotionTextureBase::kPlayReverse);

  // With help pictures switched off they animate but are not drawn.
  config_.m_Config[kConfigShowHelp] = 0;
  platform::D3DStartRecording();
  InScene([&] { m.Draw(); });
  const auto off = platform::D3DRecordedCalls().size();
  // Cleared between the draws so that the second count covers the second draw alone. No update
  // runs in between, so the help setting is the only difference.
  platform::D3DClearRecording();
  config_.m_Config[kConfigShowHelp] = 1;
  InScene([&] { m.Draw(); });
  EXPECT_GT(platform::D3DRecordedCalls().size(), off);
  platform::D3DStopRecording();
}

// The log is ordered from the newest at index 0 to the oldest. Going back raises the index, and
// opening an index outside the log closes it.
TEST_F(MessageTest, BacklogKeepsTheNewestAndPages) {
  auto& m = Make("");
  CTalkMsgLogTask& log = *m.GetLogTask();
  log.PushLog(Msg("first"));
  EXPECT_TRUE(log.CanBack());
  EXPECT_FALSE(log.CanNext());
  // With "first" already in, this makes 61 entries for 60 places, so "first" drops out and "m2"
  // becomes the oldest.
  for (int i = 2; i <= 61; ++i) log.PushLog(Msg("m" + std::to_string(i)));
  EXPECT_EQ(log.GetCount(), 60);
  EXPECT_EQ(log.GetEntry(0)->m_Text, "m61");
  EXPECT_EQ(log.GetEntry(59)->m_Text, "m2");
  log.Open(0);
  EXPECT_TRUE(log.IsOpen());
  EXPECT_TRUE(log.CanBack());
  EXPECT_FALSE(log.CanNext());
  EXPECT_EQ(log.GetTextTexture().GetString(), "m61");
  log.Open(1);
  EXPECT_TRUE(log.CanNext());
  log.Open(0);
  log.Open(-1);  // forward from the newest closes
  EXPECT_FALSE(log.IsOpen());
  // Index 59 is the last of 60 entries, so there is nothing further back, and 60 closes the log
  // just as -1 did.
  log.Open(59);
  EXPECT_FALSE(log.CanBack());
  log.Open(60);
  EXPECT_FALSE(log.IsOpen());
  // A saved capacity below 0 counts as 0.
  log.SetCapacity(-3);
  log.PushLog(Msg("x"));
  EXPECT_EQ(log.GetCount(), 0);
  // The saved record keeps a log and capacity of its own, so it has to follow the same rule by
  // itself.
  TalkMessageManagerData data;
  data.m_LogCapacity = -3;
  data.PushLog(Msg("x"));
  EXPECT_TRUE(data.m_Log.empty());
}

// A voice's level is the product of the voice volume, its type's volume and the message's volume,
// divided by 1000. The settings are changed on the live manager and take effect without a new
// Make.
TEST_F(MessageTest, VoicesFollowTheSettings) {
  config_.m_Config[kConfigVoiceVolume] = 80;
  config_.m_Config[kConfigVoiceTypeVolume + 7] = 80;
  config_.m_Config[kConfigVoiceTypeVolume + 8] = 0;
  config_.m_Config[kConfigStopVoiceOnErase] = 0;
  config_.m_Config[kConfigLeaving] = 0;
  auto& m = Make("MsgWinFilename win.bmp\n");
  m.SetMessage(Msg("a", "voice\\v.wav", 7, 100));
  EXPECT_TRUE(m.IsVoiceBusy());  // not started yet
  m.ShowTextNow();
  m.Update();
  CSoundEx& voice = m.GetMsgTask()->GetVoice();
  EXPECT_TRUE(voice.IsPlay());
  // 80 * 80 * 100 / 1000 = 640.
  EXPECT_EQ(voice.GetVolume(), CSoundEx::VolumeFromLevel(640));
  // Neither setting stops it: it plays on after the text is erased.
  m.EraseText();
  Frames(3);
  EXPECT_TRUE(voice.IsPlay());
  // With this setting on, the same message and the same erase stop the voice, and they do so
  // within a single update.
  config_.m_Config[kConfigLeaving] = 1;
  m.SetMessage(Msg("a", "voice\\v.wav", 7, 100));
  m.ShowTextNow();
  m.Update();
  EXPECT_TRUE(voice.IsPlay());
  m.EraseText();
  m.Update();
  EXPECT_FALSE(voice.IsPlay());

  struct Case {
    const char* what;
    int type;
  };
  // A type without a volume, whether set to 0 or outside the settings in either direction, makes
  // the message silent. It must not count as busy either, or a caller waiting for the voice would
  // wait for a sound that never starts.
  for (const Case& c : {Case{"type volume 0", 8}, Case{"type past the settings", 5000}, Case{"below", -200}}) {
    SCOPED_TRACE(c.what);
    m.SetMessage(Msg("b", "voice\\v.wav", c.type, 100));
    EXPECT_FALSE(m.IsVoiceBusy());
    m.ShowTextNow();
    m.Update();
    EXPECT_FALSE(m.GetMsgTask()->GetVoice().IsPlay());
    m.HideWindowNow();
    m.Update();
  }

  // The backlog replays with the type found for the file name.
  m.GetLogTask()->PushLog(Msg("c", "voice\\v.wav", 7, 50));
  EXPECT_FALSE(m.GetLogTask()->IsVoiceEnabled());  // closed
  m.GetLogTask()->Open(0);
  EXPECT_TRUE(m.GetLogTask()->IsVoiceEnabled());  // type 0 keeps its default volume
  m.GetLogTask()->PlayVoice();
  EXPECT_TRUE(m.GetLogTask()->GetVoice().IsPlay());
  // Half of the 640 above, because this entry's own volume is 50 and not 100.
  EXPECT_EQ(m.GetLogTask()->GetVoice().GetVolume(), CSoundEx::VolumeFromLevel(320));
  // Clearing the log also has to stop the replay, since the entry it came from is gone.
  m.ClearLog();
  EXPECT_FALSE(m.GetLogTask()->GetVoice().IsPlay());
}

TEST_F(MessageTest, SavedWindowComesBackWithoutSpeaking) {
  config_.m_Config[kConfigVoiceVolume] = 100;
  config_.m_Config[kConfigVoiceTypeVolume + 7] = 100;
  auto& m = Make("MsgWinFilename win.bmp\nMsgWinShowType 1\n");
  m.SetCharWait(3);
  m.SetShowMotion(1, 5);
  m.SetEraseMotion(1, 7);
  for (int i = 1; i <= 3; ++i) {
    // The manager's record and the log task each hold their own list, so the test fills both to
    // keep them alike before saving.
    m.GetDataRef().PushLog(Msg("log" + std::to_string(i)));
    m.GetLogTask()->PushLog(Msg("log" + std::to_string(i)));
  }
  m.SetMessage(Msg("now", "voice\\v.wav", 7));
  m.ShowTextNow();
  Frames(20);
  // A copy is needed here: the next Make destroys the manager the data came from.
  const TalkMessageManagerData saved = m.GetData();
  EXPECT_TRUE(saved.m_WindowShown);
  EXPECT_TRUE(saved.m_TextShown);

  auto& r = Make("MsgWinFilename win.bmp\nMsgWinShowType 1\n");
  r.SetData(saved);
  // One update is enough to have the window fully shown, although its show type has a motion. A
  // restored window must not replay its opening.
  r.Update();
  EXPECT_EQ(r.GetWinTask()->GetWindowState(), CTalkMsgWinTask::kShown);
  EXPECT_EQ(r.GetMsgTask()->GetTextTexture().GetString(), "now");
  EXPECT_TRUE(r.GetMsgTask()->GetTextTexture().IsActive());
  EXPECT_FALSE(r.GetMsgTask()->GetVoice().IsPlay());
  EXPECT_FALSE(r.IsVoiceBusy());
  EXPECT_EQ(r.GetData().m_ShowWait, 3);
  EXPECT_EQ(r.GetData().m_EraseMotionFrames, 7);
  EXPECT_EQ(r.GetData().m_ShowMotionKind, 1);
  ASSERT_EQ(r.GetLogTask()->GetCount(), 3);
  // Newest first, as before saving. Pushing the saved entries back in their stored order would
  // turn the log round.
  EXPECT_EQ(r.GetLogTask()->GetEntry(0)->m_Text, "log3");
  EXPECT_EQ(r.GetLogTask()->GetEntry(2)->m_Text, "log1");
  ASSERT_EQ(r.GetData().m_Log.size(), 3u);
  EXPECT_EQ(r.GetData().m_Log.front().m_Text, "log3");
  // Restoring its own record works too.
  r.SetData(r.GetData());
  // Still 3 and not 6: restoring replaces the log and does not add to it.
  EXPECT_EQ(r.GetLogTask()->GetCount(), 3);
}

TEST_F(MessageTest, WindowAlphaStaysInTheColourByte) {
  // 300 cut to one byte would be 44, leaving the window mostly transparent, so the check on the
  // drawn pixel would fail.
  config_.m_Config[kConfigWindowAlpha] = 300;
  auto& m = Make("MsgWinFilename win.bmp\n");
  m.ShowWindowNow();
  m.Update();
  InScene([&] { m.Draw(); });
  EXPECT_EQ(BackPixel(10, 10), 0x808080u);  // drawn opaque, not with a wrapped alpha
}

}  // namespace
