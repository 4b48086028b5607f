// A talk script that waits for a slash effect: the script stays on the wait
// until the frame in which the sequence's last step runs, and the next wait
// holds it again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "talk/cg/talk_cg_image_manager.h"
#include "talk/cg/talk_cg_image_zangeki.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_script_compiler.h"
#include "writers/talk_script_writer.h"
#include "talk/talk_device_test.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;

class ZangekiWaitTest : public talk_test::TalkDeviceTest {
 protected:
  void SetUp() override {
    TalkDeviceTest::SetUp();
    config_.m_Fps = 60;
    config_.m_Config[kConfigEffects] = 1;
    config_.m_Config[kConfigWaits] = 1;
    config_.m_Config[kConfigWaitSpeed] = 100;
    WriteSolid("win.bmp", 100, 40, 0xFF808080u);
    folder_.Write("cfg/init.ini", "MsgWinFilename win.bmp\nMsgFontSize 16\nMsgMaxCharNum 40\nMsgMaxLineNum 3\n");
    MakeInitializer();
  }
  void TearDown() override {
    manager_.reset();
    TalkDeviceTest::TearDown();
  }
  CTalkManager& M() {
    if (!manager_) {
      manager_ = std::make_unique<CTalkManager>(&config_, &pool_, nullptr, nullptr, false);
      manager_->GetCgImageManager()->HoldLoaderForTest(true);
    }
    return *manager_;
  }
  void Play(const std::string& source) {
    std::vector<TALK_COMMAND> commands;
    std::string error;
    ASSERT_TRUE(CompileTalkScript(source, &commands, &error)) << error;
    folder_.WriteBytes("scr/z.scr", WriteTalkScript(commands));
    ASSERT_TRUE(M().PlayScript("scr\\z.scr"));
  }

  CTexturePool pool_;
  std::unique_ptr<CTalkManager> manager_;
};

TEST_F(ZangekiWaitTest, TheScriptWaitsExactlyUntilTheLastStep) {
  for (int kind : {1, 4}) {
    SCOPED_TRACE(kind);
    manager_.reset();
    Play("Zangeki i0=" + std::to_string(kind) + " i1=0 i4=0\nIsZangekiWait\nWait i0=1000\n");
    CScriptCommandControl& script = *M().GetCommandControl();
    // Run to the slash wait.
    int frames = 0;
    while (!M().GetTalkData().m_SlashWait && frames < 50) {
      M().Update();
      ++frames;
    }
    ASSERT_TRUE(M().GetTalkData().m_SlashWait);
    const std::int32_t waitingAt = script.GetCurrentId();
    CZangekiBase* sequence = nullptr;
    bool finished = false;
    for (frames = 0; frames < 400 && !finished; ++frames) {
      M().Update();
      auto* layer = dynamic_cast<CTalkCgImageZangeki*>(M().GetCgImageManager()->GetLayer(
          CTalkCgImageManager::kZangekiLayer));
      if (layer != nullptr) sequence = layer->GetZangeki();
      finished = sequence != nullptr && sequence->IsFinished();
      // The script moves on in the very frame the last step ran, not before.
      EXPECT_EQ(script.GetCurrentId() != waitingAt, finished) << frames;
    }
    ASSERT_TRUE(finished);
    EXPECT_FALSE(M().GetTalkData().m_SlashWait);
    // The wait after it holds the script again.
    EXPECT_TRUE(M().IsWait());
    const std::int32_t after = script.GetCurrentId();
    for (int i = 0; i < 5; ++i) M().Update();
    EXPECT_EQ(script.GetCurrentId(), after);
  }
}

}  // namespace
