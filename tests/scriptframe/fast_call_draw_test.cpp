// What a scene script's calls draw: the scene a fast call starts draws as
// the plain call's, though the caller stays suspended beside it on the
// frame's one picture pool, and the caller draws again when it comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scriptframe/execute_script_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe_test_support.h"
#include "talk/config_slots.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_msg_win_task.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;
using VeskGameSDK4th::GameLibrary::CTalkMsgWinTask;

// The colours all differ, so one sampled pixel tells which picture is on top. Tests mask them with
// 0xFFFFFF because Drawn clears the alpha byte: 0xFF204080 is compared as 0x204080.
constexpr std::uint32_t kBackground = 0xFF204080u;  // the caller's alone
constexpr std::uint32_t kShared = 0xFFC08020u;      // the caller's and the screen's
constexpr std::uint32_t kPlate = 0xFF30A050u;       // the screen's alone
constexpr std::uint32_t kTalkPicture = 0xFF9040C0u;

// Start builds a frame whose title script waits on scenario value 0, Call sets that value so the
// script makes its call, and Drawn takes the picture to compare. Call therefore needs a Start
// before it.
class FastCallDrawTest : public scriptframe_test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    WriteSolid("bg.bmp", 320, 240, kBackground);
    WriteSolid("shared.bmp", 40, 40, kShared);
    WriteSolid("plate.bmp", 200, 100, kPlate);
    WriteSolid("talk.bmp", 320, 240, kTalkPicture);
    WriteSolid("win.bmp", 300, 50, 0xFF808080u);
    // The configuration screen: its plate, and the picture the caller shows too.
    folder_.Write("cfg/ConfigScene.ini",
                  "#object\nplate.bmp\n0 0\n1 1\n0 0\n##\n#object\nshared.bmp\n250 150\n1 1\n0 0\n##\n");
    folder_.Write("cfg/MessageBox.ini", "#msgbox_exit\n##\n");
    WriteScript("scr\\t.txt", "LoadBg s0=\"talk.bmp\"\nUpdateCg i0=0 i1=0\nShowMsg s0=\"n\" s1=\"first\"\n");
  }

  // A title script that shows its background and the shared picture at
  // (100, 100), then, once scenario value 0 is set, makes `call`.
  void Start(const std::string& call) {
    // The last loop keeps the script running after its call, so that the caller still has a scene
    // to draw when it comes back.
    folder_.Write("title.nut",
                  "function main() {\n  LoadSprite(10, \"bg.bmp\", true);\n  LoadSprite(2, \"shared.bmp\", true);\n"
                  "  SetSpritePos(2, 100, 100);\n  while (GetLocalSenarioData(0) == 0) Suspend();\n  " +
                      call + "\n  while (true) Suspend();\n}\n");
    // One test starts several times; the old frame is destroyed before the next is built.
    frame_.reset();
    MakeFrame(
        "MsgWinFilename win.bmp\nMsgWinPosX 10\nMsgWinPosY 185\nMsgFontSize 16\nMsgMaxCharNum 20\n"
        "MsgMaxLineNum 2\nMsgStringPosX 20\nMsgStringPosY 195\n");
    F().m_ConfigData.m_Config[VeskGameSDK4th::GameLibrary::kConfigEffects] = 0;
    F().m_ConfigData.m_Config[VeskGameSDK4th::GameLibrary::kConfigTextSpeed] = 100;
    F().JumpScriptScene("title.nut", "main", 0, 0);
    Updates(2);
  }
  void Call() {
    F().m_GameData.m_SenarioValue.at(0) = 1;
    Updates(4);
  }
  // The frame as the owner draws it.
  std::vector<std::uint32_t> Drawn() {
    InScene([&] { F().Draw(); });
    IDirect3DSurface8* bb = Device()->GetBackBuffer();
    D3DLOCKED_RECT lr{};
    platform::D3DPeekSurface(bb, &lr, nullptr);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_ * height_));
    // Copied row by row, since the surface's pitch may be wider than width_ * 4 bytes.
    for (int y = 0; y < height_; ++y)
      std::memcpy(&pixels[static_cast<std::size_t>(y * width_)], static_cast<BYTE*>(lr.pBits) + y * lr.Pitch,
                  static_cast<std::size_t>(width_) * 4);
    bb->Release();
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
  }
  std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<std::size_t>(y * width_ + x)];
  }
  // The reference points into the running scene, so it must not be used once that scene is
  // removed. ADD_FAILURE does not leave the function, hence the empty script to return.
  CGameScript& Script() {
    auto& tasks = Control().GetTaskControl();
    for (int n = 0; n < tasks.GetTaskCount(); ++n)
      if (auto* s = dynamic_cast<CExecuteScriptScene*>(tasks.GetTask(tasks.GetTaskIdAt(n)))) return s->GetScript();
    ADD_FAILURE() << "no script scene";
    static CGameScript none;
    return none;
  }
  CExecuteTalkScene* TalkScene() {
    auto& tasks = Control().GetTaskControl();
    for (int n = 0; n < tasks.GetTaskCount(); ++n)
      if (auto* s = dynamic_cast<CExecuteTalkScene*>(tasks.GetTask(tasks.GetTaskIdAt(n)))) return s;
    return nullptr;
  }
  // Busy, yet neither showing nor erasing, means the text is complete and waits for input; the
  // window must also have finished appearing. Before that, two drawn frames could differ by timing
  // alone.
  bool TalkWaits() {
    auto& messages = *F().GetTalkManager(false)->GetMessageManager();
    return messages.IsTextBusy() && !messages.IsTextShowing() && !messages.IsTextErasing() &&
           messages.GetWinTask()->GetWindowState() == CTalkMsgWinTask::kShown;
  }
};

// The plain call's picture is the reference for both fast calls that follow.
TEST_F(FastCallDrawTest, AFastCalledMenuScreenDrawsAsThePlainCallsAndItsCallerDrawsAgainOnReturn) {
  Start("CallScene(\"Config\", \"\", 0);");
  Call();
  ASSERT_EQ(Control().GetCurrentScene(), FrameSceneKind::kConfig);
  const std::vector<std::uint32_t> plain = Drawn();
  EXPECT_EQ(At(plain, 10, 10), kPlate & 0xFFFFFFu);
  EXPECT_EQ(At(plain, 260, 160), kShared & 0xFFFFFFu);

  Start("CallFastScene(\"Config\", \"\", 0);");
  const std::vector<std::uint32_t> before = Drawn();
  ASSERT_EQ(At(before, 110, 110), kShared & 0xFFFFFFu);
  Call();
  ASSERT_EQ(Control().GetCurrentScene(), FrameSceneKind::kConfig);
  EXPECT_TRUE(Drawn() == plain) << "the fast-called screen draws otherwise";
  // The suspended caller gives up the picture only it shows.
  CGameScript& script = Script();
  // Sprite 10 holds bg.bmp, which the screen does not use, so its texture is gone; sprite 2 holds
  // shared.bmp, which the screen also draws, so its texture must stay.
  EXPECT_FALSE(script.m_SpritePool.Find(10)->GetTexture()->IsCreated());
  EXPECT_TRUE(script.m_SpritePool.Find(2)->GetTexture()->IsCreated());

  F().ReturnScene(0, 0);
  Updates(3);
  ASSERT_EQ(Control().GetCurrentScene(), FrameSceneKind::kNormal);
  EXPECT_TRUE(Drawn() == before) << "the caller draws otherwise on its return";

  // A caller dropped while it waits gives its pictures back, not those of
  // the screen.
  Start("CallFastScene(\"Config\", \"\", 0);");
  Call();
  // Clearing the history removes the suspended caller, as the next check confirms; shared.bmp must
  // survive that for the screen to match.
  F().ClearSceneHistory();
  ASSERT_FALSE(Control().GetTaskControl().IsExistTaskById(FrameSceneKind::kNormal));
  EXPECT_TRUE(Drawn() == plain) << "the screen draws otherwise once its caller is gone";
}

TEST_F(FastCallDrawTest, AFastCalledTalkSceneShowsThePictureItLoadsAsItStarts) {
  std::vector<std::uint32_t> frames[2];
  // Four backslashes here become two in the script's source, which its string literal reads as
  // one: scr\t.txt.
  const char* calls[2] = {"CallTalkScene(\"scr\\\\t.txt\", false, \"\", 0);",
                          "CallFastTalkScene(\"scr\\\\t.txt\", false, \"\", 0);"};
  for (int fast = 0; fast < 2; ++fast) {
    SCOPED_TRACE(calls[fast]);
    Start(calls[fast]);
    Call();
    // The limit of 300 updates makes a scene that never waits fail the next check instead of
    // hanging.
    for (int n = 0; n < 300 && !TalkWaits(); ++n) F().Update();
    ASSERT_TRUE(TalkWaits());
    ASSERT_NE(TalkScene(), nullptr);
    frames[fast] = Drawn();
    // (5, 5) lies outside the message window, which starts at (10, 185), so the loaded picture
    // shows there.
    EXPECT_EQ(At(frames[fast], 5, 5), kTalkPicture & 0xFFFFFFu);
  }
  EXPECT_TRUE(frames[0] == frames[1]) << "the fast-called talk scene draws otherwise";
}

}  // namespace
