#include "scriptframe/menus/execute_data_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/file/whole_file_hooks.h"
#include "base/path_util.h"
#include "base/string_util.h"
#include "scriptframe/scriptframe_test_support.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"
#include "writers/audio_writer.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;
using namespace VeskGameSDK4th::GameLibrary;
using Glyph = CExecuteDataScene::Glyph;

std::string Button(const std::string& key, int x, int y) {
  std::string s = key + "\nsys\\b.bmp\n" + std::to_string(x) + " " + std::to_string(y) + "\n1 5\n";
  for (int look = 0; look < 5; ++look) s += "0 " + std::to_string(look) + "\n";
  return s + "\n0 0\n0 0\n0 0\n1\n##\n";
}
std::string Number(const std::string& key, int glyphs, int positions) {
  std::string s = key + "\n";
  for (int g = 0; g < glyphs; ++g) s += "sys\\digits.bmp 13 1 " + std::to_string(g) + " 0\n";
  for (int p = 0; p < positions; ++p) s += std::to_string(200 - p * 8) + " 200\n";
  return s + "##\n";
}

// Two by two slots of 20 x 20 at (0, 40), 30 apart; sub-page buttons 1 and 2.
std::string Layout() {
  std::string s = "#frame\n2 2\nsys\\plate.bmp\nsys\\b.bmp\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
  s += "0 40\n30 30\n0 40\n30 30\n2 42\n30 30\n##\n";
  s += "#data_bg\nsys\\save.bmp\n0 0\n1 1\n0 0\nsys\\load.bmp\n0 0\n1 1\n0 0\n##\n";
  s += Number("#number_data_no", 10, 3) + Number("#number_date", 13, 11) + Number("#number_time", 13, 9);
  s += "#number_phase\n100 220 0 0 0\nsys\\digits.bmp 13 1 0 0\nsys\\digits.bmp 13 1 1 0\n##\n";
  s += "#page_show_object\n0 1\nsys\\save.bmp\n0 0\n1 1\n0 0\n##\n";
  s += "#page_show_object\n0 100\nsys\\save.bmp\n0 0\n1 1\n0 0\n##\n";  // out of range: ignored
  s += Button("#button_gotosave", 0, 0) + Button("#button_gotoload", 24, 0) + Button("#button_return", 48, 0);
  s += Button("#button_gototitle", 72, 0) + Button("#button_gotoexit", 96, 0);
  s += Button("#button_sub_page01", 0, 120) + Button("#button_sub_page02", 24, 120);
  return s;
}

class DataSceneTest : public scriptframe_test::MenuScreenTest<> {
 protected:
  DataSceneTest() {
    width_ = 320;
    height_ = 240;
  }
  void SetUp() override {
    FrameTest::SetUp();
    WriteSolid("sys/b.bmp", 20, 100, 0xFF808080);
    WriteSolid("sys/plate.bmp", 20, 100, 0xFF404040);
    WriteSolid("sys/save.bmp", 8, 8, 0xFF0000FF);
    WriteSolid("sys/load.bmp", 8, 8, 0xFF00FF00);
    WriteSolid("sys/digits.bmp", 104, 8, 0xFFFFFFFF);
    // The overwrite question: a plate at (100, 100), yes at (100, 120), no at (120, 120).
    WriteSolid("sys/box.bmp", 40, 20, 0xFF808080);
    std::string box = "#msgbox_moresave\nsys\\box.bmp\n100 100\n1 1\n0 0\n";
    box += "sys\\b.bmp\n100 120\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
    box += "sys\\b.bmp\n120 120\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n##\n";
    // The title and exit questions are laid out the same.
    std::string asking = box.substr(box.find('\n'));
    box += "#msgbox_gototitle" + asking + "#msgbox_exit" + asking;
    folder_.Write("cfg/MessageBox.ini", box);
    WriteScript("scr\\t.txt", "Wait i0=100000\n");
    folder_.Write("cfg/DataScene.ini", Layout());
    CGameData::SetClock([] { return static_cast<std::time_t>(1700000000); });
  }
  void TearDown() override {
    CGameData::SetClock(nullptr);
    FrameTest::TearDown();
  }
  // A talk scene, then the save or load screen over it.
  void Start() {
    MakeFrame();
    AttachInput();
    ASSERT_TRUE(F().CallFastTalkScene("scr\\t.txt", false, 0, 0));
    Updates(1);
  }
  void Enter(int kind) {
    F().CallScene(kind, 0, 0);
    Updates(2);
    scene_ = Find();
    ASSERT_NE(scene_, nullptr);
  }
  CExecuteDataScene* Find() { return FindTask<CExecuteDataScene>(); }
  // The user folder on this machine's disk, as the archive finds it.
  std::string SaveFolder() {
    const auto path = VeskGameSDK4th::Base::File::MakeDataPath(VeskGameSDK4th::Base::GetUserDataDirectory());
    return path.NativePrefix(path.native.size());
  }

  CExecuteDataScene* scene_ = nullptr;
};

}  // namespace

TEST(DataSceneGlyphs, NumbersDatesTimesAndPhase) {
  CGameData data;
  const auto stamp = [&data](std::vector<int> v) {
    for (std::size_t i = 0; i < v.size(); ++i) data.m_SystemValue[i] = v[i];
  };
  // Number 7 in three digits; month 3 and day 5 without a leading zero;
  // hour 9 and 10 minutes; phase 1.
  stamp({2024, 3, 5, 9, 10, 7, 1});
  const std::vector<Glyph> want = {
      {0, 0, 2},  {0, 0, 1}, {0, 7, 0},  {1, 2, 3},  {1, 0, 2}, {1, 2, 1}, {1, 4, 0},  {1, 10, 4},
      {1, 3, 5},  {1, 11, 7}, {1, 5, 8},  {1, 12, 10}, {2, 9, 0}, {2, 10, 2}, {2, 1, 4}, {2, 0, 3},
      {2, 11, 5}, {2, 7, 6},  {2, 12, 8}, {3, 1, 0}};
  EXPECT_EQ(CExecuteDataScene::InfoGlyphs(7, data), want);
  // Month 12 and day 31 take two places; a phase outside the glyphs draws none.
  stamp({2024, 12, 31, 23, 9, 59, 200});
  const std::vector<Glyph> big = CExecuteDataScene::InfoGlyphs(125, data);
  EXPECT_EQ(big[0], (Glyph{0, 1, 2}));
  EXPECT_EQ(big[8], (Glyph{1, 1, 6}));
  EXPECT_EQ(big[9], (Glyph{1, 2, 5}));
  EXPECT_NE(big.back().number, 3);
}

TEST_F(DataSceneTest, SlotNumbersFilesAndPages) {
  Start();
  Enter(FrameSceneKind::kSave);
  EXPECT_EQ(scene_->SlotsPerPage(), 4);
  EXPECT_EQ(scene_->SlotNumber(0, 0), 1);
  EXPECT_EQ(scene_->SlotNumber(2, 0), 9);
  EXPECT_NE(CExecuteDataScene::RecordFile(25).find("save\\save025.sav"), std::string::npos);
  EXPECT_NE(CExecuteDataScene::ThumbnailFile(1000).find("save1000.bmp"), std::string::npos);
  // The save screen's own button is checked; sub page 0 is shown.
  EXPECT_TRUE(scene_->GetKit()->GetButton(0)->IsCheck());
  EXPECT_FALSE(scene_->GetKit()->GetButton(1)->IsCheck());
  EXPECT_TRUE(scene_->GetKit()->GetButton(20)->IsCheck());
  ASSERT_NE(scene_->GetPagePicture(1), nullptr);
  EXPECT_EQ(scene_->GetPagePicture(1)->m_Bright, 0);
  ClickAt(30, 125);  // sub page 2
  EXPECT_EQ(scene_->GetSubPage(), 1);
  EXPECT_EQ(scene_->GetPagePicture(1)->m_Bright, 255);
  EXPECT_FALSE(scene_->GetKit()->GetButton(20)->IsCheck());
  POINT at = scene_->GetSlotPosition({0, 40}, {30, 30}, 3);
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 70);
}

TEST_F(DataSceneTest, SaveThenLoadBringsTheGameBack) {
  Start();
  F().m_GameData.m_SenarioValue[1] = 42;
  Enter(FrameSceneKind::kSave);
  Step(35, 45);  // slot position 1: empty, saved at the next update without a question
  ClickAt(35, 45);
  EXPECT_TRUE(scene_->IsSavePending());
  Step(35, 45);
  EXPECT_FALSE(scene_->IsSavePending());
  const std::string sav = SaveFolder() + "/save/save002.sav";
  ASSERT_TRUE(std::filesystem::exists(sav));
  ASSERT_TRUE(std::filesystem::exists(SaveFolder() + "/save/save002.bmp"));
  EXPECT_TRUE(scene_->GetSlotData(1)->m_Saved);
  EXPECT_EQ(scene_->GetSlotData(1)->m_SystemValue[0], 2023);
  EXPECT_TRUE(scene_->GetThumbnail(1)->IsLoaded());
  EXPECT_EQ(scene_->GetPointedSlot(), 1);

  // A used slot with confirmations on asks; no releases the frames.
  Config(kConfigConfirm) = 1;
  ClickAt(35, 45);
  EXPECT_TRUE(scene_->GetKit()->GetMessageBox()->IsShow());
  EXPECT_FALSE(scene_->IsSavePending());
  // The slot asked about keeps pointed (its number, date and time) meanwhile.
  for (int i = 0; i < 16; ++i) Step(35, 45);
  EXPECT_EQ(scene_->GetPointedSlot(), 1);
  // The pointer on its way to yes or no leaves every slot: no slot's details
  // show then; back on the asked slot, its details do again.
  for (const POINT p : {POINT{105, 125}, POINT{125, 125}, POINT{35, 45}}) {
    Step(p.x, p.y);
    EXPECT_EQ(scene_->GetPointedSlot(), p.y == 45 ? 1 : -1) << p.x;
  }
  ClickAt(125, 125);  // no
  for (int i = 0; i < 16; ++i) Step(200, 200);
  EXPECT_FALSE(scene_->GetKit()->GetMessageBox()->IsShow());
  EXPECT_FALSE(scene_->GetSlotFrame(1)->IsCheck());
  EXPECT_FALSE(scene_->IsSavePending());
  // Asked again: the cancel key closes it too; then yes saves.
  ClickAt(35, 45);
  for (int i = 0; i < 16; ++i) Step(200, 200);
  Step(200, 200, false, true);
  for (int i = 0; i < 16; ++i) Step(200, 200);
  EXPECT_FALSE(scene_->GetKit()->GetMessageBox()->IsShow());
  EXPECT_FALSE(scene_->GetSlotFrame(1)->IsCheck());
  ClickAt(35, 45);
  for (int i = 0; i < 16; ++i) Step(200, 200);
  CGameData::SetClock([] { return static_cast<std::time_t>(1800000000); });  // 2027
  ClickAt(105, 125);  // yes
  EXPECT_TRUE(scene_->IsSavePending());
  Step(200, 200);
  EXPECT_EQ(scene_->GetSlotData(1)->m_SystemValue[0], 2027);

  // Leave, change the game, load the slot back.
  Step(35, 45, false, true);
  Updates(30);
  F().m_GameData.m_SenarioValue[1] = 5;
  Enter(FrameSceneKind::kLoad);
  EXPECT_TRUE(scene_->GetKit()->GetButton(1)->IsCheck());
  EXPECT_TRUE(scene_->GetSlotFrame(0)->IsDisable());  // empty
  EXPECT_FALSE(scene_->GetSlotFrame(1)->IsDisable());
  // The click quiets the talk sounds: from then on a volume they are given
  // stays silent.
  auto* sounds = F().GetTalkManager(false)->GetSoundManager();
  folder_.WriteBytes("bgm.wav", vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 4410))));
  ASSERT_TRUE(sounds->Load(0, 0, "bgm.wav"));
  sounds->SetVolume(0, 0, 80);
  EXPECT_GT(sounds->GetSound(0, 0)->GetVolumeLevel(), 0);
  ClickAt(35, 45);
  ASSERT_TRUE(scene_->IsLoading());
  sounds->SetVolume(0, 0, 80);
  EXPECT_EQ(sounds->GetSound(0, 0)->GetVolumeLevel(), 0);
  for (int i = 0; i < 59; ++i) Step(35, 45);
  EXPECT_EQ(F().m_GameData.m_SenarioValue[1], 5);
  Step(35, 45);
  EXPECT_EQ(F().m_GameData.m_SenarioValue[1], 42);
  Updates(60);
  EXPECT_EQ(Control().GetCurrentScene(), FrameSceneKind::kTalk);
}

// A save whose record cannot take its name (a failing disk) after its
// picture did is one line on stderr, and the page shows the slot as the next
// start leaves it: the new save, not the old record beside the new picture.
// Saving again while the disk still fails is refused and said; loading the
// slot brings the waiting save back.
TEST_F(DataSceneTest, ASaveThatCannotFinishIsSaidAndShownAsTheNextStartLeavesIt) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  Start();
  Config(kConfigConfirm) = 0;
  Enter(FrameSceneKind::kSave);
  // Saves slot position 1 with a value of the game at a time of the clock.
  auto save = [this](int value, CGameData::Clock clock) {
    F().m_GameData.m_SenarioValue[1] = value;
    CGameData::SetClock(clock);
    testing::internal::CaptureStderr();
    ClickAt(35, 45);
    Step(35, 45);
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(save(1, +[] { return std::time_t{1700000000}; }), "");
  ASSERT_EQ(scene_->GetSlotData(1)->m_SystemValue[0], 2023);
  hooks::SetGroupRenameFailure("save002.sav", EIO);
  const std::string slot = "save/save002.sav in the user folder";
  const std::string why = "save002.sav.new cannot be renamed (" + std::string(std::strerror(EIO)) + ")";
  EXPECT_EQ(save(2, +[] { return std::time_t{1800000000}; }),
            "vesk: the save to " + slot + " is not finished: " + why +
                "; the slot reads as the new save, and the next start or save there puts it in place\n");
  EXPECT_EQ(scene_->GetSlotData(1)->m_SystemValue[0], 2027);
  EXPECT_TRUE(scene_->GetThumbnail(1)->IsLoaded());
  EXPECT_EQ(save(3, +[] { return std::time_t{1900000000}; }),
            "vesk: cannot save " + slot + ": an earlier save there is not finished: " + why +
                "; the slot stays as it was\n");
  EXPECT_EQ(scene_->GetSlotData(1)->m_SystemValue[0], 2027);
  EXPECT_TRUE(scene_->LoadSlot(1));
  EXPECT_EQ(F().m_GameData.m_SenarioValue[1], 2);
  hooks::SetGroupRenameFailure("", 0);
}

// Both screens go back over 20 frames through their Return button, as by the
// cancel key.
TEST_F(DataSceneTest, TheReturnButtonGoesBackOverTwentyFrames) {
  for (const int kind : {FrameSceneKind::kSave, FrameSceneKind::kLoad}) {
    SCOPED_TRACE(kind);
    frame_.reset();
    Start();
    Enter(kind);
    Control().ClearRequestQueue();
    ClickAt(53, 5);
    ExpectReturnOverTwentyFrames();
    Updates(30);
  }
}

// A load screen no scene called (the first scene here, as after a jump)
// has nothing to return to: a load leads on by itself, and one that fails
// leaves the screen taking input again, said once.
TEST_F(DataSceneTest, ALoadScreenReachedByAJumpLeadsOnByItsLoadOrStays) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "whole");
    frame_.reset();
    Start();
    F().m_GameData.m_SenarioValue[1] = 42;
    Enter(FrameSceneKind::kSave);
    Step(35, 45);
    ClickAt(35, 45);
    Step(35, 45);  // saved in slot position 1
    frame_.reset();
    MakeFrame();
    AttachInput();
    F().JumpScene(FrameSceneKind::kLoad, 0, 0);
    Updates(2);
    scene_ = Find();
    ASSERT_NE(scene_, nullptr);
    // A slot that stops loading once shown.
    if (damaged) std::filesystem::resize_file(SaveFolder() + "/save/save002.sav", 7);
    testing::internal::CaptureStderr();
    ClickAt(35, 45);
    ASSERT_TRUE(scene_->IsLoading());
    Updates(CExecuteDataScene::kLoadFadeSteps + 30);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("reached by a jump") != std::string::npos, damaged) << err;
    if (damaged) {
      ASSERT_EQ(Find(), scene_);
      EXPECT_FALSE(scene_->IsLoading());
      EXPECT_EQ(Control().GetCurrentScene(), FrameSceneKind::kLoad);
      ClickAt(35, 45);  // tried again
      EXPECT_TRUE(scene_->IsLoading());
    } else {
      EXPECT_EQ(Find(), nullptr);
      EXPECT_EQ(F().m_GameData.m_SenarioValue[1], 42);
      EXPECT_EQ(History(), std::vector<int>{FrameSceneKind::kTalk});
    }
  }
}

TEST_F(DataSceneTest, DamagedSlotIsEmptyAndLoadingItKeepsTheGame) {
  Start();
  std::filesystem::create_directories(SaveFolder() + "/save");
  folder_.Write("x", "");
  {
    std::FILE* f = std::fopen((SaveFolder() + "/save/save001.sav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a record", f);
    std::fclose(f);
  }
  F().m_GameData.m_SenarioValue[1] = 5;
  vesk_test::TraceCapture trace;
  Enter(FrameSceneKind::kLoad);
  // Found where the screen reads it, and told apart from an empty slot.
  EXPECT_TRUE(trace.Contains("the record does not load"));
  EXPECT_FALSE(scene_->GetSlotData(0)->m_Saved);
  EXPECT_TRUE(scene_->GetSlotFrame(0)->IsDisable());
  // Loading a slot that does not load keeps the running game.
  EXPECT_FALSE(scene_->LoadSlot(0));
  EXPECT_EQ(F().m_GameData.m_SenarioValue[1], 5);
}

// On the load screen the title and exit questions, put away with no or the
// cancel key, release the slots but leave the empty ones unusable.
TEST_F(DataSceneTest, DismissedQuestionsKeepEmptyLoadSlotsOff) {
  Start();
  Config(kConfigConfirm) = 1;
  Enter(FrameSceneKind::kSave);
  ClickAt(35, 45);  // slot position 1 is used, the others stay empty
  Step(200, 200);
  Step(48, 0, false, true);
  Updates(30);
  Enter(FrameSceneKind::kLoad);
  struct Case {
    const char* name;
    int buttonX;
    bool byCancelKey;
  };
  for (const Case& c : {Case{"title, no", 77, false}, Case{"exit, cancel key", 101, true},
                        Case{"title, cancel key", 77, true}}) {
    SCOPED_TRACE(c.name);
    ClickAt(c.buttonX, 5);
    for (int i = 0; i < 16; ++i) Step(200, 200);
    ASSERT_TRUE(scene_->GetKit()->GetMessageBox()->IsShow());
    if (c.byCancelKey) {
      Step(200, 200, false, true);
    } else {
      ClickAt(125, 125);
    }
    for (int i = 0; i < 16; ++i) Step(200, 200);
    ASSERT_FALSE(scene_->GetKit()->GetMessageBox()->IsShow());
    for (int k : {0, 2, 3}) {
      EXPECT_TRUE(scene_->GetSlotFrame(k)->IsDisable()) << k;
      EXPECT_TRUE(scene_->GetSlotPlate(k)->IsDisable()) << k;
    }
    EXPECT_FALSE(scene_->GetSlotFrame(1)->IsDisable());
    ClickAt(5, 45);  // empty slot position 0
    EXPECT_FALSE(scene_->IsLoading());
    EXPECT_EQ(scene_->GetPointedSlot(), -1);
  }
  ClickAt(35, 45);
  EXPECT_TRUE(scene_->IsLoading());
}
