// The message, wait and window commands: voice names completed, found and
// written back, the message handed to the window and the log, waits.
#include <gtest/gtest.h>

#include <string>

#include "support/trace_capture.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/config_slots.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_task.h"
#include "talk_commands_test_support.h"

namespace command_test {
namespace {

class MessageCommandTest : public TalkCommandTest {
 protected:
  void SetUp() override {
    TalkCommandTest::SetUp();
    // Only opened, never played here.
    for (const char* name : {"voice/a001.ogg", "voice/cast3/b002.ogg", "c003.ogg"}) folder_.Write(name, "x");
  }
  CTalkMessageManager& Messages() { return *talk_->GetMessageManager(); }
  TALK_COMMAND ShowMsg(const std::string& text, const std::string& voice) {
    return Command(5, {80, -20}, {"Name", text, voice});
  }
};

TEST_F(MessageCommandTest, VoiceNamesAreCompletedFoundAndWrittenBack) {
  struct Case {
    std::string given;
    std::string voice;   // what the message plays
    std::string record;  // string 2 afterwards
    bool traced;
  };
  const Case cases[] = {
      {"a001", "voice\\a001.ogg", "voice\\a001.ogg", false},
      {"voice\\a001", "voice\\a001.ogg", "voice\\a001.ogg", false},
      {"a001.ogg", "voice\\a001.ogg", "voice\\a001.ogg", false},
      // Only in a sub-folder of the voice folder.
      {"b002", "voice/cast3\\b002.ogg", "voice/cast3\\b002.ogg", false},
      // Beside the voice folder.
      {"c003", "c003.ogg", "c003.ogg", false},
      {"voice\\.ogg", "", "voice\\.ogg", false},
      {"", "", "", false},
      // Nowhere: the completed name, traced.
      {"zzz", "voice\\zzz.ogg", "voice\\zzz.ogg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    vesk_test::TraceCapture trace;
    TALK_COMMAND command = ShowMsg("text", c.given);
    EXPECT_EQ(Run(command), 1);
    EXPECT_EQ(Messages().GetDataRef().m_Message.m_Voice, c.voice);
    EXPECT_EQ(command.strings[2], c.record);
    EXPECT_EQ(trace.Contains("VoiceFile NotFind : voice\\zzz.ogg , zzz.ogg"), c.traced);
    // The next run of the same line starts from the written-back name.
    EXPECT_EQ(Run(command), 1);
    EXPECT_EQ(Messages().GetDataRef().m_Message.m_Voice, c.voice);
  }
  EXPECT_EQ(ResolveMessageVoice("b002.ogg"), "voice/cast3\\b002.ogg");
}

TEST_F(MessageCommandTest, MessageGoesToTheWindowAndTheLog) {
  const std::string text(32, 'a');
  ASSERT_EQ(Run(ShowMsg(text, "a001")), 1);
  const MSG_INFO& shown = Messages().GetDataRef().m_Message;
  EXPECT_EQ(shown.m_Name, "Name");
  EXPECT_EQ(shown.m_Text, text);
  EXPECT_EQ(shown.m_VoiceVolume, 80);
  EXPECT_EQ(shown.m_VoicePan, -20);
  ASSERT_EQ(Messages().GetLogTask()->GetCount(), 1);
  EXPECT_EQ(Messages().GetLogTask()->GetEntry(0)->m_Voice, "voice\\a001.ogg");
  ASSERT_EQ(Messages().GetDataRef().m_Log.size(), 1u);
  // Auto speed 50 and 32 bytes: 50 × 32 / 16 + 25 frames.
  EXPECT_EQ(talk_->GetAutoWait(), 125);
  EXPECT_TRUE(Messages().IsTextBusy());
  EXPECT_TRUE(talk_->m_WindowShown);

  // Typed at text speed 50; shown whole at 100 or while skipping.
  struct Case {
    int speed;
    bool skip;
    int request;
  };
  const Case cases[] = {{50, false, 1}, {100, false, 2}, {50, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << (c.skip ? " skipping" : ""));
    CTalkManager manager(&config_, &pool_, nullptr, nullptr, false);
    config_.m_Config[kConfigTextSpeed] = c.speed;
    manager.GetTalkData().m_SkipMode = c.skip;
    manager.m_WindowShown = false;
    TALK_COMMAND command = ShowMsg("x", "");
    ASSERT_EQ(command_test::Run(manager, command), 1);
    EXPECT_EQ(manager.GetMessageManager()->GetTextRequest(), c.request);
    EXPECT_TRUE(manager.m_WindowShown);
  }
}

TEST_F(MessageCommandTest, PushMessageLogOnlyEntersTheLog) {
  ASSERT_EQ(Run(ShowMsg("shown", "")), 1);
  TALK_COMMAND push = Command(89, {70, 5}, {"Other", "logged", "voice\\.ogg"});
  EXPECT_EQ(Run(push), 2);
  TALK_COMMAND asWritten = Command(89, {70, 5}, {"Other", "logged", "a001"});
  EXPECT_EQ(Run(asWritten), 2);
  EXPECT_EQ(Messages().GetDataRef().m_Message.m_Text, "shown");
  ASSERT_EQ(Messages().GetLogTask()->GetCount(), 3);
  // Newest first; no file search and no completion.
  EXPECT_EQ(Messages().GetLogTask()->GetEntry(0)->m_Voice, "a001");
  EXPECT_EQ(Messages().GetLogTask()->GetEntry(1)->m_Voice, "");
  EXPECT_EQ(Messages().GetLogTask()->GetEntry(1)->m_Text, "logged");
  EXPECT_EQ(Messages().GetDataRef().m_Log.front().m_VoiceVolume, 70);
  EXPECT_EQ(asWritten.strings[2], "a001");
}

TEST_F(MessageCommandTest, WaitHoldsTheFramesOfItsTimeTimesTheWaitSpeed) {
  struct Case {
    int fps;
    int ms;
    bool absolute;
    int speed;
    int frames;
  };
  const Case cases[] = {
      {60, 1000, false, 100, 62}, {60, 1000, false, 50, 31}, {60, 1000, true, 50, 62},
      {60, 0, false, 100, 2},     {30, 999, false, 200, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps " << c.ms << " ms speed " << c.speed);
    config_.m_Fps = c.fps;
    config_.m_Config[kConfigWaitSpeed] = c.speed;
    EXPECT_EQ(Run(Command(2, {c.ms, c.absolute ? 1 : 0})), 1);
    EXPECT_EQ(talk_->GetTalkData().m_WaitFrames, c.frames);
    EXPECT_EQ(talk_->GetTalkData().m_WaitAbsolute, c.absolute);
  }
  // Until a decide or a cancel.
  EXPECT_EQ(Run(Command(2, {0, 0, 1, 1, 1})), 1);
  const TalkManagerData& data = talk_->GetTalkData();
  EXPECT_TRUE(data.m_WaitUntilInput && data.m_WaitCutByDecide && data.m_WaitCutByCancel);
  EXPECT_TRUE(talk_->IsWait());
}

TEST_F(MessageCommandTest, HideWindowMovesOutOrVanishesWhenSkipping) {
  config_.m_Config[kConfigEffects] = 0;  // the window comes at once
  ASSERT_EQ(Run(Command(3)), 1);
  for (int i = 0; i < 3; ++i) Messages().Update();
  ASSERT_EQ(Messages().GetWinTask()->GetWindowState(), CTalkMsgWinTask::kShown);
  config_.m_Config[kConfigEffects] = 1;
  EXPECT_EQ(Run(Command(4)), 1);
  EXPECT_EQ(Messages().GetWindowRequest(), 3);
  // Asked again while an immediate hide is pending, the motion is not asked.
  SetSkip(true);
  EXPECT_EQ(Run(Command(4)), 1);
  EXPECT_EQ(Messages().GetWindowRequest(), 4);
  SetSkip(false);
  EXPECT_EQ(Run(Command(4)), 1);
  EXPECT_EQ(Messages().GetWindowRequest(), 4);
}

}  // namespace
}  // namespace command_test
