// The effect and flow commands: the flash arithmetic, shakes while
// skipping, the play-view branch, the slash commands and the effect layers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "talk/config_slots.h"
#include "talk/talk_script_compiler.h"
#include "talk_commands_test_support.h"
#include "transitions/trans3d_simple.h"
#include "writers/talk_script_writer.h"

namespace command_test {
namespace {

namespace G3D = VeskGameSDK4th::Base::Graphics::Graphics3D;

class EffectCommandTest : public TalkCommandTest {
 protected:
  TALK_COMMAND Flash(int hold, bool out, int outMs, bool in, int inMs, int mode, int modeMs) {
    return Command(50, {hold, 0x1A0, 0x20, 0x30, out ? 1 : 0, outMs, in ? 1 : 0, inMs, mode, modeMs});
  }
  int WaitFrames() { return talk_->GetTalkData().m_WaitFrames; }
  // Updates of the CG manager until its transition ends (at most limit).
  int TransitionLength(int limit) {
    int n = 0;
    while (Cg().IsInTransition() && n < limit) {
      Cg().Update();
      ++n;
    }
    return n;
  }
};

TEST_F(EffectCommandTest, PlainFlashRunsItsTimeAndWaitsAFifthOfASecondLonger) {
  // 500 ms at 60 frames per second: 30 frames of flash, (500 + 120) ms of wait.
  EXPECT_EQ(Run(Flash(500, false, 0, false, 0, 0, 0)), 1);
  EXPECT_EQ(G3D::GetTrans3DFlashColor().FlashColor, 0xFFA02030u);
  EXPECT_EQ(WaitFrames(), 37);
  EXPECT_FALSE(talk_->GetTalkData().m_WaitAbsolute);
  EXPECT_FALSE(talk_->GetTalkData().m_WaitUntilInput);
  EXPECT_EQ(TransitionLength(100), 30);
  // Both scale with the wait speed.
  config_.m_Config[kConfigWaitSpeed] = 50;
  EXPECT_EQ(Run(Flash(500, false, 0, false, 0, 0, 0)), 1);
  EXPECT_EQ(WaitFrames(), 18);
  EXPECT_EQ(TransitionLength(100), 15);
}

TEST_F(EffectCommandTest, FadeFlashWaitsByItsMode) {
  // At 1000 frames per second milliseconds are frames: out 10, hold 20, in 10.
  config_.m_Fps = 1000;
  struct Case {
    int mode;
    int speed;
    int wait;
  };
  const Case cases[] = {{0, 100, 0}, {1, 100, 10}, {2, 100, 30}, {3, 100, 40}, {4, 100, 7}, {2, 50, 15}, {3, 200, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " speed " << c.speed);
    config_.m_Config[kConfigWaitSpeed] = c.speed;
    EXPECT_EQ(Run(Flash(20, true, 10, true, 10, c.mode, 7)), 1);
    EXPECT_EQ(WaitFrames(), c.wait);
    EXPECT_EQ(G3D::GetTrans3DFlashColor().FlashRed, 0x1A0);
    EXPECT_EQ(G3D::GetTrans3DFlashColor().FlashBlue, 0x30);
    EXPECT_EQ(Cg().GetTaskControl().GetFadePhase(), 1);  // fading out
    Cg().EndTransition();
  }
}

TEST_F(EffectCommandTest, FadeFlashWithoutFadeOutStartsInItsHoldAtEveryWaitSpeed) {
  // "No fade-out" is not a length: it must not become 0 (or -2) on the way.
  for (int speed : {50, 100, 200}) {
    SCOPED_TRACE(speed);
    config_.m_Config[kConfigWaitSpeed] = speed;
    EXPECT_EQ(Run(Flash(200, false, 0, true, 100, 3, 0)), 1);
    EXPECT_EQ(Cg().GetTaskControl().GetFadePhase(), 2);
    // Only hold and fade-in are waited for: 12 + 6 frames.
    EXPECT_EQ(WaitFrames(), 18 * speed / 100);
    Cg().EndTransition();
  }
}

TEST_F(EffectCommandTest, LongTimesDoNotWrap) {
  // 60 × INT_MAX overflows 32 bits; the frames are computed wide.
  EXPECT_EQ(Run(Command(2, {INT_MAX, 1})), 1);
  EXPECT_EQ(WaitFrames(), static_cast<int>(60LL * INT_MAX / 1000 + 2));
  EXPECT_EQ(Run(Flash(INT_MAX, false, 0, false, 0, 0, 0)), 1);
  // The wait speed is applied in single precision.
  EXPECT_NEAR(WaitFrames(), 60LL * (INT_MAX + 120LL) / 1000, 16);
  config_.m_Fps = 1000;
  EXPECT_EQ(Run(Flash(INT_MAX, true, INT_MAX, true, INT_MAX, 3, 0)), 1);
  EXPECT_EQ(WaitFrames(), INT_MAX);
}

TEST_F(EffectCommandTest, SelfEndingShakesAreLeftOutWhileSkipping) {
  struct Case {
    int kind;
    bool skip;
    bool shakes;
  };
  const Case cases[] = {{4, true, false}, {5, true, false}, {6, true, false}, {3, true, true},
                        {7, true, true},  {4, false, true}, {6, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.skip ? " skipping" : ""));
    ASSERT_EQ(Run(Command(53, {2, 8})), 2);  // a shake runs before
    SetSkip(c.skip);
    EXPECT_EQ(Run(Command(53, {c.kind, 8})), 2);
    EXPECT_EQ(Cg().IsShake(), c.shakes);  // the earlier one stopped either way
    SetSkip(false);
  }
  ASSERT_EQ(Run(Command(54)), 2);
  EXPECT_EQ(Cg().GetData().m_IsShake, false);
}

// A compiled script on the manager: the replay manager branches.
TEST_F(EffectCommandTest, PlayViewBranchJumpsOnlyInReplay) {
  const std::string source =
      "IsPlayView id=2 b0=4 next=3\n"
      "Wait id=3 i0=0 next=4\n"
      "Wait id=4 i0=1000 next=0\n";
  std::vector<TALK_COMMAND> commands;
  std::string error;
  ASSERT_TRUE(CompileTalkScript(source, &commands, &error)) << error;
  const auto bytes = WriteTalkScript(commands);
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay);
    CTalkManager manager(&config_, &pool_, nullptr, nullptr, replay);
    ASSERT_TRUE(manager.GetCommandControl()->LoadFromMemory(bytes.data(), bytes.size(), "a.scr"));
    EXPECT_TRUE(manager.GetCommandControl()->Execute(nullptr));
    // The story goes on to the short wait; the replay jumps past it.
    EXPECT_EQ(manager.GetTalkData().m_WaitFrames, replay ? 62 : 2);
  }
  // A branch naming no command ends the script.
  ASSERT_TRUE(CompileTalkScript("IsPlayView id=2 b0=0 next=3\nWait id=3 i0=0 next=0\n", &commands, &error));
  const auto ending = WriteTalkScript(commands);
  CTalkManager replay(&config_, &pool_, nullptr, nullptr, true);
  ASSERT_TRUE(replay.GetCommandControl()->LoadFromMemory(ending.data(), ending.size(), "b.scr"));
  EXPECT_TRUE(replay.GetCommandControl()->Execute(nullptr));
  EXPECT_EQ(replay.GetCommandControl()->GetCurrentId(), 0);
  EXPECT_EQ(replay.GetTalkData().m_WaitFrames, 0);
}

TEST_F(EffectCommandTest, SlashCommandsAndTheSlashWait) {
  EXPECT_EQ(Run(Command(71, {1, 2, 0, 0, 3})), 2);
  bool found = false;
  for (const auto& g : Cg().GetData().m_GraphicsData)
    if (g.m_Id == CTalkCgImageManager::kZangekiLayer) found = true;
  EXPECT_TRUE(found);
  EXPECT_TRUE(Cg().IsInTransition());
  EXPECT_EQ(Run(Command(73)), 1);
  EXPECT_TRUE(talk_->GetTalkData().m_SlashWait);
  EXPECT_EQ(Run(Command(72)), 2);
  Cg().EndTransition();
  EXPECT_EQ(Cg().GetLayer(CTalkCgImageManager::kZangekiLayer), nullptr);
}

TEST_F(EffectCommandTest, EffectLayersComeAndGoOnTheirNumbers) {
  ASSERT_TRUE(Cg().LoadColor(9999, true, 0xFF000000u, 4, 4));
  ASSERT_TRUE(Cg().LoadColor(111, true, 0xFF000000u, 4, 4));
  ASSERT_TRUE(Cg().LoadColor(9996, true, 0xFF000000u, 4, 4));
  ASSERT_TRUE(Cg().LoadColor(44, true, 0xFF000000u, 4, 4));
  EXPECT_EQ(Run(Command(80)), 2);  // fog makes nothing
  EXPECT_EQ(Run(Command(81)), 2);
  EXPECT_EQ(Run(Command(87)), 2);
  EXPECT_EQ(Run(Command(96, {44})), 2);
  Cg().BeginTransition(0, 0);
  Cg().EndTransition();
  for (int n : {9999, 111, 9996, 44}) EXPECT_EQ(Cg().GetLayer(n), nullptr) << n;

  // Waves are switched on a layer with their three values.
  ASSERT_TRUE(Cg().LoadColor(5, true, 0xFF000000u, 4, 4));
  auto record = [&]() {
    for (const auto& g : Cg().GetData().m_GraphicsData)
      if (g.m_Id == 5) return g;
    ADD_FAILURE() << "no record of layer 5";
    return TalkCgImageManagerData::GraphicsData();
  };
  EXPECT_EQ(Run(Command(98, {5, 11, 12, 13})), 2);
  EXPECT_TRUE(record().m_IsWave);
  EXPECT_EQ(record().m_WaveSpeed, 11);
  EXPECT_EQ(record().m_WaveFrequency, 12);
  EXPECT_EQ(record().m_WaveAmplitude, 13);
  EXPECT_EQ(Run(Command(99, {5})), 2);
  EXPECT_FALSE(record().m_IsWave);

  EXPECT_EQ(Run(Command(74, {3})), 2);
  EXPECT_TRUE(Cg().GetData().m_IsMotionBlur);
  EXPECT_EQ(Cg().GetData().m_MotionBlur, 3);
}

TEST(TalkParticleRecord, FieldsComeFromTheirIntsAndSpeedsInThousandths) {
  const TALK_COMMAND c = Command(95, {7, 1, 1500, 40, 100, 200, 99, 250, 128, 64}, {"p0", "p1", "p2", "p3", "p4"});
  const ParticleInitializeInfo info = MakeParticleInitializeInfo(c);
  for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i) EXPECT_EQ(info.m_ImageName[i], "p" + std::to_string(i));
  EXPECT_FLOAT_EQ(info.m_Speed, 1.5f);
  EXPECT_FLOAT_EQ(info.m_Sway, 0.25f);
  EXPECT_EQ(info.m_Direction, 128);
  EXPECT_EQ(info.m_Spread, 64);
  EXPECT_EQ(info.m_Amount, 40);
  EXPECT_FLOAT_EQ(info.m_CenterX, 100.0f);
  EXPECT_FLOAT_EQ(info.m_CenterY, 200.0f);
}

}  // namespace
}  // namespace command_test
