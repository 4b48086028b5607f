// The save and load screen as a player meets it in the demo: saving from the
// story through the message window, the questions, the page read back, and
// loading from the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/file/whole_file_hooks.h"
#include "demogen/demo_palette.h"
#include "platform/imm/imm.h"
#include "screens/app_run_support.h"
#include "screens/data/data_scene.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/game_selection_scene.h"
#include "screens/story/game_talk_scene.h"
#include "screens/system/menu_bar.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk/save_slots.h"
#include "talk/talk_message_manager.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

namespace pal = demo_palette;
using VeskGameSDK4th::GameLibrary::CGameData;
using SlotState = CDataScene::SlotState;

std::time_t g_Now = 0;
std::time_t FixedClock() { return g_Now; }

// The demo at 1280 x 720, so that design pixels are screen pixels, with the
// clock of the saves set to 2026-07-04 09:05.
class DataSceneRun : public DemoRun {
 protected:
  void SetUp() override {
    DemoRun::SetUp();
    SaveDesignSizeConfig();
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_isdst = -1;
    g_Now = std::mktime(&t);
    CGameData::SetClock(&FixedClock);
  }
  void TearDown() override {
    CGameData::SetClock(nullptr);
    DemoRun::TearDown();
  }

  using Step = WalkStep;

  // Passes the logo and the title's key wait and plays the steps in order,
  // each at least four passes after the one before.
  void Play(const std::vector<Step>& steps) {
    PlaySteps(steps, 4, [this](int, CApp* app) {
      audio_.Pump(735);
      if (watch_) watch_(app);
    });
  }

  // The screen of a kind, current, idle and with its question as asked.
  static CDataScene* Screen(CApp* app, int kind, int questionState = CConfirmationWindow::kClosed) {
    CDataScene* scene = Current<CDataScene>(app, kind);
    if (scene == nullptr || app->IsSceneChanging() || scene->GetDirection() != CDataScene::kNoTurn) return nullptr;
    return scene->GetConfirmationWindow()->GetState() == questionState ? scene : nullptr;
  }
  static void ClickAt(CApp* app, int x, int y) { Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, x, y); }
  static void RightClick(CApp* app) { Click(app, WM_RBUTTONDOWN, WM_RBUTTONUP, 640, 700); }
  static void ClickSlot(CApp* app, int position) {
    const POINT at = CDataScene::SlotFramePosition(position);
    ClickAt(app, at.x + 20, at.y + 20);
  }
  static void ClickYes(CApp* app) { ClickAt(app, 376, 331); }
  // The message window's Save button, under the pointer once it rests there.
  static VeskGameSDK4th::GameBase::CButton* SaveButton(CApp* app) {
    if (WaitingMessage(app) == nullptr) return nullptr;
    auto* messages = app->m_pTalkManager->GetMessageManager();
    const int slot = messages->GetButtonSlot(VeskGameSDK4th::GameLibrary::CTalkMessageManager::kSave);
    return slot < 0 ? nullptr : &messages->GetWinTask()->GetButton(slot);
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // Two steps: the pointer onto Save, then the click once it reacts.
  static std::vector<Step> SaveSteps() {
    return {{"point at the message window's save", [](CApp* app) { return SaveButton(app) != nullptr; },
             [](CApp* app) {
               const POINT p = Centre(SaveButton(app)->GetHitRect());
               platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
             }},
            {"click it",
             [](CApp* app) {
               VeskGameSDK4th::GameBase::CButton* save = SaveButton(app);
               return save && save->IsMouseOver();
             },
             [](CApp* app) {
               const POINT p = Centre(SaveButton(app)->GetHitRect());
               ClickAt(app, p.x, p.y);
             }}};
  }
  // The steps with the two of Save put where a step is named "save".
  static std::vector<Step> WithSave(const std::vector<Step>& steps) {
    std::vector<Step> out;
    for (const Step& step : steps) {
      if (std::string(step.name) != "save") {
        out.push_back(step);
        continue;
      }
      for (const Step& s : SaveSteps()) out.push_back(s);
    }
    return out;
  }
  // A digit cell's colour, read inside its top left corner.
  bool DigitAt(int x, int y, int digit) const { return Near(Pixel(x + 1, y + 1), pal::DataDigit(digit)); }

  std::function<void(CApp*)> watch_;
};

// From the story: the message window's Save, a new slot after question 3;
// the three files and the page read back with date, marker and thumbnail;
// the same slot again asks question 4; cancel returns to the message. Then
// from the title: the load screen opens on the slot's page, an empty slot is
// disabled, and loading brings the story back at the same message.
TEST_F(DataSceneRun, SaveFromTheStoryAndLoadFromTheTitle) {
  std::string savedMessage;
  std::string thumbnailPath;
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383); }},
      {"the message", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) { savedMessage = *WaitingMessage(app); }},
      {"save", nullptr, nullptr},
      {"an empty page; slot 1", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [&](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         EXPECT_FALSE(save->IsLoadMode());
         EXPECT_TRUE(save->GetMenuBar().GetButton(CMenuBar::kSave).IsCheck());
         EXPECT_EQ(save->GetPage(), 0);
         EXPECT_TRUE(save->GetTab(0).IsCheck());
         for (int i = 0; i < CDataScene::kSlots; ++i) {
           EXPECT_EQ(save->GetSlotState(i), SlotState::kEmpty) << i;
           EXPECT_FALSE(save->GetSlotFrame(i).IsDisable()) << i;
           EXPECT_EQ(save->GetSlotAlpha(i), 255) << i;
           EXPECT_TRUE(save->GetNameButton(i).IsDisable()) << i;
           EXPECT_EQ(save->GetNameAlpha(i), 80) << i;
         }
         // Slot 7's number, 007, opaque on the save screen.
         const POINT o = CDataScene::SlotOrigin(6);
         EXPECT_TRUE(DigitAt(o.x + 299, o.y + 105, 0));
         EXPECT_TRUE(DigitAt(o.x + 299 + 30, o.y + 105, 7));
         ClickSlot(app, 0);
       }},
      {"question 3, yes",
       [](CApp* app) { return Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kSaveNew);
         ClickYes(app);
       }},
      {"saved and shown",
       [](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         return save && save->GetSlotState(0) == SlotState::kSaved;
       },
       [&](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalLastSaveSlot], 0);
         // The three files, the thumbnail 154 x 87 at 24 bits showing the story's background.
         for (const char* name : {"\\save001.sav", "\\save001s.sav", "\\save001.bmp"}) {
           std::string native;
           EXPECT_TRUE(VeskGameSDK4th::Base::File::ResolveExistingName(CGameMainScene::SaveFolder() + name, &native))
               << name;
           if (std::string(name).ends_with(".bmp")) thumbnailPath = native;
         }
         EXPECT_TRUE(save->HasThumbnail(0));
         EXPECT_FALSE(save->GetNameButton(0).IsDisable());
         // Year 2026, month 7 in the second place, day 4; 09:05.
         EXPECT_TRUE(DigitAt(311, 127, 2));
         EXPECT_TRUE(DigitAt(311 + 45, 127, 6));
         EXPECT_TRUE(DigitAt(407 + 15, 127, 7));
         EXPECT_FALSE(DigitAt(407, 127, 0));
         EXPECT_TRUE(DigitAt(466 + 15, 127, 4));
         EXPECT_TRUE(DigitAt(311 + 15, 149, 9));
         EXPECT_TRUE(DigitAt(370 + 15, 149, 5));
         EXPECT_TRUE(DigitAt(299 + 30, 105, 1));
         // The marker and the thumbnail, which shows the story's background.
         EXPECT_TRUE(Near(Pixel(37 + 3, 96 + 3), pal::kDataMarker)) << std::hex << Pixel(40, 99);
         const std::uint32_t shown = Pixel(89 + 5, 109 + 40);
         EXPECT_EQ(shown >> 16 & 0xFF, 40u) << std::hex << shown;
         EXPECT_EQ(shown >> 8 & 0xFF, 60u) << std::hex << shown;
         ClickSlot(app, 0);
       }},
      {"saving again asks to overwrite; no",
       [](CApp* app) { return Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kOverwrite);
         RightClick(app);
       }},
      {"cancel", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [](CApp* app) {
         EXPECT_FALSE(Screen(app, SceneKind::kSave)->GetSlotFrame(0).IsCheck());
         RightClick(app);
       }},
      {"back at the same message", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) { EXPECT_EQ(*WaitingMessage(app), savedMessage); }},
      {"save", nullptr, nullptr},
      {"to the title", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [](CApp* app) {
         const POINT at = CMenuBar::ItemPosition(CMenuBar::kTitle);
         ClickAt(app, at.x + 60, at.y + 20);
       }},
      {"yes", [](CApp* app) { return Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) { ClickYes(app); }},
      {"load", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383 + 46); }},
      {"the load screen; slot 1", [](CApp* app) { return Screen(app, SceneKind::kLoad) != nullptr; },
       [](CApp* app) {
         CDataScene* load = Screen(app, SceneKind::kLoad);
         EXPECT_TRUE(load->IsLoadMode());
         EXPECT_EQ(load->GetPage(), 0);
         EXPECT_FALSE(load->GetSlotFrame(0).IsDisable());
         EXPECT_TRUE(load->GetSlotFrame(1).IsDisable());
         EXPECT_EQ(load->GetSlotAlpha(1), 80);
         ClickSlot(app, 1);
       }},
      {"an empty slot does nothing; slot 1", [](CApp* app) { return Screen(app, SceneKind::kLoad) != nullptr; },
       [](CApp* app) { ClickSlot(app, 0); }},
      {"question 2, yes",
       [](CApp* app) { return Screen(app, SceneKind::kLoad, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, SceneKind::kLoad, CConfirmationWindow::kOpen)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kLoadSave);
         ClickYes(app);
       }},
      {"the story at the same message", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) { EXPECT_EQ(*WaitingMessage(app), savedMessage); }},
  };
  passLimit_ = 8000;
  Play(WithSave(steps));

  const std::vector<std::uint8_t> bmp = vesk_test::ReadBytes(thumbnailPath);
  ASSERT_GE(bmp.size(), 54u);
  auto le = [&bmp](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | bmp[at + static_cast<std::size_t>(i)];
    return v;
  };
  EXPECT_EQ(le(18, 4), 154u);
  EXPECT_EQ(le(22, 4), 87u);
  EXPECT_EQ(le(28, 2), 24u);
  // A point left of the middle, clear of the label and above the message
  // window: the background's blue-grey.
  const std::size_t row = 87 - 1 - 40;
  const std::size_t at = le(10, 4) + row * ((154 * 3 + 3) / 4 * 4) + 5 * 3;
  ASSERT_LT(at + 2, bmp.size());
  EXPECT_EQ(bmp[at + 2], 40);
  EXPECT_EQ(bmp[at + 1], 60);
}

// The names: typed text and a composed Japanese name are stored when the
// name is clicked again, the date stays; 30 bytes are kept, more are cut at
// a whole character with "…".
TEST_F(DataSceneRun, NamesAreTypedInPlace) {
  const std::string hero = "\x97\x45\x8e\xd2";  // the composed name in Shift-JIS
  const std::string ellipsis = "\x81\x63";
  auto editing = [](CApp* app, const std::string& text) {
    CDataScene* save = Screen(app, SceneKind::kSave);
    if (save == nullptr || !app->m_EditTextTexture.IsEditing() || save->GetSelectedName() != 0) return false;
    std::string now;
    app->m_EditTextTexture.GetText(now);
    return now == text;
  };
  auto stored = [](CApp* app, const std::string& name) {
    CDataScene* save = Screen(app, SceneKind::kSave);
    return save && !app->m_EditTextTexture.IsEditing() && save->GetRecord(0).m_Name == name;
  };
  auto clickName = [](CApp* app) {
    const POINT at = CDataScene::NameButtonPosition(0);
    ClickAt(app, at.x + 10, at.y + 10);
  };
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383); }},
      {"save", nullptr, nullptr},
      {"slot 1", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [](CApp* app) { ClickSlot(app, 0); }},
      {"yes", [](CApp* app) { return Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) { ClickYes(app); }},
      {"the name", [&](CApp* app) { return stored(app, ""); }, clickName},
      {"type", [&](CApp* app) { return editing(app, ""); },
       [](CApp* app) {
         // The game's keys are held off while the name is typed.
         EXPECT_TRUE(Screen(app, SceneKind::kSave)->GetNameButton(0).IsCheck());
         platform::PostTextInput(app->GetHWnd(), "Hero");
       }},
      {"store it a month later", [&](CApp* app) { return editing(app, "Hero"); },
       [&](CApp* app) {
         g_Now += 40 * 86400;
         clickName(app);
       }},
      {"stored, dated as saved; compose", [&](CApp* app) { return stored(app, "Hero"); },
       [&](CApp* app) {
         const CGameData& record = Screen(app, SceneKind::kSave)->GetRecord(0);
         EXPECT_EQ(record.m_SystemValue[1], 7);
         EXPECT_EQ(record.m_SystemValue[2], 4);
         clickName(app);
       }},
      {"the composition", [&](CApp* app) { return editing(app, "Hero"); },
       [](CApp* app) {
         platform::PostTextEditing(app->GetHWnd(), "\xe3\x82\x86\xe3\x81\x86\xe3\x81\x97\xe3\x82\x83", 4);
         platform::PostTextInput(app->GetHWnd(), "\xe5\x8b\x87\xe8\x80\x85");
       }},
      {"store the composed name", [&](CApp* app) { return editing(app, hero + "Hero"); }, clickName},
      {"27 bytes before it", [&](CApp* app) { return stored(app, hero + "Hero"); }, clickName},
      {"type them", [&](CApp* app) { return editing(app, hero + "Hero"); },
       [](CApp* app) { platform::PostTextInput(app->GetHWnd(), std::string(27, 'x')); }},
      // The field holds 34 bytes at most.
      {"store 34 bytes", [&](CApp* app) { return editing(app, std::string(27, 'x') + hero + "Her"); }, clickName},
      {"cut before the pair; one more byte",
       [&](CApp* app) { return stored(app, std::string(27, 'x') + ellipsis); },
       clickName},
      {"type it", [&](CApp* app) { return editing(app, std::string(27, 'x') + ellipsis); },
       [](CApp* app) { platform::PostTextInput(app->GetHWnd(), "a"); }},
      {"store 30 bytes", [&](CApp* app) { return editing(app, "a" + std::string(27, 'x') + ellipsis); }, clickName},
      {"kept whole", [&](CApp* app) { return stored(app, "a" + std::string(27, 'x') + ellipsis); },
       [](CApp*) {}},
  };
  passLimit_ = 6000;
  Play(WithSave(steps));
}

// Damaged slot files, one kind per slot, written before the screen opens:
// nothing crashes, the other slots show as they were, and saving over the
// broken slot asks to overwrite and mends it.
TEST_F(DataSceneRun, DamagedSlotsAreShownBrokenAndCanBeSavedOver) {
  namespace slots = VeskGameSDK4th::GameLibrary::save_slots;
  auto native = [](const std::string& name) {
    std::string path;
    VeskGameSDK4th::Base::File::ResolveExistingName(name, &path);
    return path;
  };
  auto damage = [&](int index, int which, int how) {
    const slots::SlotFiles f = slots::FileNames(CGameMainScene::SaveFolder(), index);
    const std::string path = native(which == 0 ? f.record : which == 1 ? f.selection : f.thumbnail);
    std::vector<std::uint8_t> bytes = vesk_test::ReadBytes(path);
    if (how == 0) std::filesystem::remove(path);
    if (how == 1) bytes.resize(bytes.size() / 2);
    if (how == 2)
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    if (how != 0) vesk_test::WriteBytes(path, bytes);
  };
  struct Case {
    const char* what;
    int which;  // 0 record, 1 snapshot, 2 thumbnail
    int how;    // 0 removed, 1 cut, 2 garbage of the same length
    SlotState state;
    bool thumbnail;
  };
  // Slot 1 stays whole; slots 2 to 6 are damaged.
  const Case cases[] = {
      {"truncated record", 0, 1, SlotState::kBroken, false},
      {"garbage record", 0, 2, SlotState::kBroken, false},
      {"missing snapshot", 1, 0, SlotState::kSaved, true},
      {"bad picture", 2, 2, SlotState::kSaved, false},
      {"cut picture", 2, 1, SlotState::kSaved, false},
  };
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383); }},
      {"six slots written, five damaged", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) {
         std::vector<std::uint32_t> pixels(154 * 87, 0x102030);
         for (int i = 0; i < 6; ++i) {
           app->m_GameData.m_SystemValue[101] = 500 + i;
           app->m_SelectionGameData.m_SystemValue[101] = 600 + i;
           const slots::WriteResult w = slots::WriteSlot(
               CGameMainScene::SaveFolder(), i, &app->m_GameData, app->m_SelectionGameData,
               [&pixels](const std::string& path) {
                 std::string out;
                 return VeskGameSDK4th::Base::File::ResolveNameForWrite(path, &out) &&
                        vesk_test::WriteBytes(out, vesk_test::MakeBmp(154, 87, 24, pixels));
               });
           ASSERT_TRUE(w.record && w.selection && w.thumbnail) << i;
         }
         for (int i = 0; i < 5; ++i) damage(i + 1, cases[i].which, cases[i].how);
         VeskGameSDK4th::Base::File::FlushFolderCache();
       }},
      {"save", nullptr, nullptr},
      {"as told apart", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [&](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         EXPECT_EQ(save->GetSlotState(0), SlotState::kSaved);
         EXPECT_TRUE(save->HasThumbnail(0));
         for (int i = 0; i < 5; ++i) {
           const Case& c = cases[i];
           EXPECT_EQ(save->GetSlotState(i + 1), c.state) << c.what;
           EXPECT_EQ(save->HasThumbnail(i + 1), c.thumbnail) << c.what;
           EXPECT_EQ(save->GetRecord(i + 1).m_SystemValue[101], c.state == SlotState::kSaved ? 501 + i : 0) << c.what;
         }
         EXPECT_EQ(save->GetSelection(3).m_SystemValue[101], 0);
         EXPECT_EQ(save->GetSelection(4).m_SystemValue[101], 604);
         EXPECT_EQ(save->GetSlotState(6), SlotState::kEmpty);
         // The broken slot shows its number, 002, with no name to edit.
         const POINT o = CDataScene::SlotOrigin(1);
         EXPECT_TRUE(DigitAt(o.x + 299 + 30, o.y + 105, 2));
         EXPECT_TRUE(save->GetNameButton(1).IsDisable());
         ClickSlot(app, 1);
       }},
      {"saving over a broken slot asks to overwrite",
       [](CApp* app) { return Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kOverwrite);
         ClickYes(app);
       }},
      {"mended",
       [](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         return save && save->GetSlotState(1) == SlotState::kSaved;
       },
       [](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         EXPECT_TRUE(save->HasThumbnail(1));
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[kGlobalLastSaveSlot], 1);
         EXPECT_EQ(save->GetSlotState(2), SlotState::kBroken);
       }},
  };
  passLimit_ = 6000;
  testing::internal::CaptureStderr();
  Play(WithSave(steps));
  // Each damaged file is named once, by its place in the user folder.
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string warning = "vesk: warning: the ";
  for (const std::string& line : {warning + "saved game save/save002.sav in the user folder is damaged; it cannot be loaded\n",
                                 warning + "saved game save/save003.sav in the user folder is damaged; it cannot be loaded\n",
                                 warning + "thumbnail save/save005.bmp in the user folder is damaged; its slot shows "
                                           "without a picture\n",
                                 warning + "thumbnail save/save006.bmp in the user folder is damaged; its slot shows "
                                           "without a picture\n"}) {
    const std::size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << line << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << line << err;
  }
  EXPECT_EQ(err.find("save004"), std::string::npos) << err;
}

// Confirmations off: saving to an empty slot and overwriting act at once,
// and so does loading.
TEST_F(DataSceneRun, WithoutConfirmationsSlotsActAtOnce) {
  SaveDemoConfig([](CConfigData& config) { config.m_Config[kConfigConfirm] = 0; }, 0);
  std::vector<int> jumps;
  watch_ = [&](CApp* app) {
    if (app->m_pSceneTaskControl == nullptr) return;
    for (int kind : Queued(app, SceneRequest::kJump))
      if (jumps.empty() || jumps.back() != kind) jumps.push_back(kind);
  };
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383); }},
      {"save", nullptr, nullptr},
      {"slot 1", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [](CApp* app) { ClickSlot(app, 0); }},
      {"saved at once; again a day later",
       [](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         return save && save->GetSlotState(0) == SlotState::kSaved;
       },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, SceneKind::kSave)->GetRecord(0).m_SystemValue[2], 4);
         g_Now += 86400;
         ClickSlot(app, 0);
       }},
      {"overwritten at once",
       [](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         return save && save->GetRecord(0).m_SystemValue[2] == 5;
       },
       [](CApp* app) {
         const POINT at = CMenuBar::ItemPosition(CMenuBar::kLoad);
         ClickAt(app, at.x + 60, at.y + 20);
       }},
      {"load slot 1", [](CApp* app) { return Screen(app, SceneKind::kLoad) != nullptr; },
       [](CApp* app) { ClickSlot(app, 0); }},
      {"the story",
       [](CApp* app) {
         return WaitingMessage(app) != nullptr && Current<CDataScene>(app, SceneKind::kLoad) == nullptr;
       },
       [&](CApp*) {
         EXPECT_NE(std::find(jumps.begin(), jumps.end(), SceneKind::kJumpToGameMainRestore), jumps.end());
       }},
  };
  passLimit_ = 6000;
  Play(WithSave(steps));
}

// The save folder across a start and a failing disk. Notes of shapes the
// saves never write (a removal only, a removal of another slot, a pair of
// another slot) change no complete file at the start. Then slot 3 is saved,
// and saved over while renames fail: the picture's (the first) undoes the
// save, and the old slot shows; the record's leaves the new save waiting
// beside the slot, and the screen shows it, not the old record and date
// beside the new snapshot and picture; saving again while it still fails is
// refused; once the disk works it saves. Each failure is one line on stderr.
TEST_F(DataSceneRun, ASaveThatCannotFinishIsSaidAndShownAsTheNextStartLeavesIt) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  SaveDemoConfig([](CConfigData& config) { config.m_Config[kConfigConfirm] = 0; }, 0);
  const std::string save = folder_.Path() + "/home/VeskDemo/save/";
  std::filesystem::create_directories(save);
  std::map<std::string, std::vector<std::uint8_t>> complete;
  for (const char* name : {"save001.sav", "save001s.sav", "save004.sav", "save005.sav", "save006.sav", "save007.sav"}) {
    CGameData record;
    record.m_SenarioValue[1] = name[6] - '0';
    ASSERT_TRUE(record.Save(save + name, true));
    complete[name] = vesk_test::ReadBytes(save + name);
  }
  for (const auto& [name, text] : std::map<std::string, std::string>{
           {"save001.sav.commit", "\nsave001.sav\n\nsave001s.sav\n"},
           {"save006.sav.new", "new six"},
           {"save006.sav.commit", "save006.sav.new\nsave006.sav\n\nsave007.sav\n"},
           {"save004.sav.new", "new four"},
           {"save005.sav.new", "stale five"},
           {"save004.sav.commit", "save004.sav.new\nsave004.sav\nsave005.sav.new\nsave005.sav\n"}})
    vesk_test::WriteBytes(save + name, std::vector<std::uint8_t>(text.begin(), text.end()));

  vesk_test::TraceCapture trace;
  auto day = [](const CGameData& g) { return g.m_SystemValue[2]; };
  // Slot 3 shows the save of that day: record, snapshot and picture.
  auto expectShown = [&day](CApp* app, int savedOn) {
    CDataScene* screen = Screen(app, SceneKind::kSave);
    EXPECT_EQ(day(screen->GetRecord(2)), savedOn);
    EXPECT_EQ(day(screen->GetSelection(2)), savedOn);
    EXPECT_TRUE(screen->HasThumbnail(2));
  };
  auto saveAgain = [](const char* failing) {
    return [failing](CApp* app) {
      g_Now += 86400;
      hooks::SetGroupRenameFailure(failing, failing[0] != '\0' ? EIO : 0);
      ClickSlot(app, 2);
    };
  };
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; },
       [&](CApp* app) {
         // The start changed no complete file.
         for (const auto& [name, bytes] : complete) EXPECT_EQ(vesk_test::ReadBytes(save + name), bytes) << name;
         for (const char* leftover : {"save001.sav.commit", "save004.sav.commit", "save006.sav.commit",
                                      "save004.sav.new", "save005.sav.new", "save006.sav.new"})
           EXPECT_FALSE(std::filesystem::exists(save + leftover)) << leftover;
         ClickAt(app, 580, 383);
       }},
      {"save", nullptr, nullptr},
      {"slot 3 on the 4th", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [](CApp* app) { ClickSlot(app, 2); }},
      {"saved; over it on the 5th, the picture's rename failing",
       [&](CApp* app) {
         CDataScene* screen = Screen(app, SceneKind::kSave);
         return screen && screen->GetSlotState(2) == SlotState::kSaved;
       },
       saveAgain("save003.bmp")},
      {"the old slot shows; over it on the 6th, the record's failing",
       [&](CApp* app) { return Screen(app, SceneKind::kSave) && trace.Contains("save003.bmp.new cannot be renamed"); },
       [&](CApp* app) {
         expectShown(app, 4);
         saveAgain("save003.sav")(app);
       }},
      {"the new save shows; again on the 7th",
       [&](CApp* app) { return Screen(app, SceneKind::kSave) && trace.Contains("save003.sav.new cannot be renamed"); },
       [&](CApp* app) {
         expectShown(app, 6);
         EXPECT_TRUE(std::filesystem::exists(save + "save003.sav.commit"));
         saveAgain("save003.sav")(app);
       }},
      {"refused, the waiting save still shown; on the 8th with the disk working",
       [&](CApp* app) {
         return Screen(app, SceneKind::kSave) && trace.Contains("an earlier save there is not finished");
       },
       [&](CApp* app) {
         expectShown(app, 6);
         saveAgain("")(app);
       }},
      {"saved",
       [&](CApp* app) {
         CDataScene* screen = Screen(app, SceneKind::kSave);
         return screen && day(screen->GetRecord(2)) == 8;
       },
       [&](CApp* app) {
         expectShown(app, 8);
         for (const char* name : {"save003.sav.commit", "save003.sav.new", "save003s.sav.new", "save003.bmp.new"})
           EXPECT_FALSE(std::filesystem::exists(save + name)) << name;
       }},
  };
  passLimit_ = 6000;
  testing::internal::CaptureStderr();
  Play(WithSave(steps));
  hooks::SetGroupRenameFailure("", 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string slot = "save/save003.sav in the user folder";
  const std::string eio = " cannot be renamed (" + std::string(std::strerror(EIO)) + ")";
  for (const std::string& line :
       {"vesk: cannot save " + slot + ": save003.bmp.new" + eio + "; the slot stays as it was\n",
        "vesk: the save to " + slot + " is not finished: save003.sav.new" + eio +
            "; the slot reads as the new save, and the next start or save there puts it in place\n",
        "vesk: cannot save " + slot + ": an earlier save there is not finished: save003.sav.new" + eio +
            "; the slot stays as it was\n"}) {
    const std::size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << line << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << line << err;
  }
}

// Page turns: the current page's tab does not react; a higher page slides
// the slots out to the left and in from the right, a lower one the other
// way. The screen opens on the page of the last written slot (95: page 10).
TEST_F(DataSceneRun, PagesTurnBySliding) {
  SaveDemoConfig([](CConfigData& config) { config.m_GlobalValue[kGlobalLastSaveSlot] = 95; }, 0);
  struct Frame {
    int phase;
    int slide;
  };
  std::vector<Frame> turn;
  CDataScene* watched = nullptr;
  watch_ = [&](CApp* app) {
    CDataScene* save = Current<CDataScene>(app, SceneKind::kSave);
    if (save == nullptr || save != watched || save->GetDirection() == CDataScene::kNoTurn) return;
    turn.push_back(Frame{save->GetPhase(), save->GetSlide()});
  };
  auto clickTab = [](CApp* app, int tab) {
    const POINT at = CDataScene::TabPosition(tab);
    ClickAt(app, at.x + 20, at.y + 10);
  };
  auto checkTurn = [&](int sign) {
    std::vector<int> out, in;
    for (const Frame& f : turn) (f.phase == CDataScene::kSlidingOut ? out : in).push_back(f.slide);
    // One value a frame: out from 0 over 20 steps (the last, the full width,
    // swaps the page), in from the other side over 30.
    ASSERT_EQ(out.size(), 20u);
    ASSERT_EQ(in.size(), 30u);
    EXPECT_EQ(out[0], 0);
    EXPECT_GT(sign * out[19], 1100);
    EXPECT_LT(std::abs(out[4]), std::abs(out[14]) / 4);
    EXPECT_EQ(in.front(), -sign * 1280);
    EXPECT_GT(std::abs(in[5]), std::abs(in[20]));
    turn.clear();
  };
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383); }},
      {"save", nullptr, nullptr},
      {"on page 10; its own tab", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [&](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         EXPECT_EQ(save->GetPage(), 9);
         EXPECT_TRUE(save->GetTab(9).IsCheck());
         // Slot 91's number on the first position.
         EXPECT_TRUE(DigitAt(299, 105, 0));
         EXPECT_TRUE(DigitAt(299 + 15, 105, 9));
         EXPECT_TRUE(DigitAt(299 + 30, 105, 1));
         watched = save;
         clickTab(app, 9);
       }},
      {"no turn; to page 1", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
       [&](CApp* app) {
         EXPECT_TRUE(turn.empty());
         clickTab(app, 0);
       }},
      {"on page 1; to page 3",
       [](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         return save && save->GetPage() == 0;
       },
       [&](CApp* app) {
         checkTurn(+1);
         clickTab(app, 2);
       }},
      {"on page 3",
       [](CApp* app) {
         CDataScene* save = Screen(app, SceneKind::kSave);
         return save && save->GetPage() == 2;
       },
       [&](CApp* app) {
         checkTurn(-1);
         EXPECT_TRUE(Screen(app, SceneKind::kSave)->GetTab(2).IsCheck());
         EXPECT_FALSE(Screen(app, SceneKind::kSave)->GetTab(0).IsCheck());
         EXPECT_TRUE(DigitAt(299 + 15, 105, 2));
       }},
  };
  passLimit_ = 6000;
  Play(WithSave(steps));
}


// ---- Saving during the story's choice ---------------------------------------

// A pixel of a 24-bit bottom-up thumbnail file.
std::uint32_t ThumbnailPixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
  if (bmp.size() < 54) return 0xDEADBEEF;
  const std::size_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | static_cast<std::size_t>(bmp[13]) << 24;
  const std::size_t at = offset + static_cast<std::size_t>(86 - y) * ((154 * 3 + 3) / 4 * 4) + static_cast<std::size_t>(x) * 3;
  if (at + 2 >= bmp.size()) return 0xDEADBEEF;
  return static_cast<std::uint32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16);
}

class ChoiceSaveRun : public DataSceneRun {
 protected:
  // The choice after the demo's first part, taking input with no screen
  // over it, or null.
  static CGameSelectionScene* Choosing(CApp* app) {
    CGameSelectionScene* choice = CurrentChoice(app);
    if (choice == nullptr || choice->GetState() != CGameSelectionScene::kChoosing || app->IsSceneChanging() ||
        Current<CDataScene>(app, SceneKind::kLoad) != nullptr || Current<CDataScene>(app, SceneKind::kSave) != nullptr)
      return nullptr;
    return choice;
  }
  // A button of the message window while the choice takes input, or null.
  static VeskGameSDK4th::GameBase::CButton* ChoiceWindowButton(CApp* app, int role) {
    if (Choosing(app) == nullptr || app->m_pTalkManager == nullptr) return nullptr;
    auto* messages = app->m_pTalkManager->GetMessageManager();
    const int slot = messages->GetButtonSlot(role);
    return slot < 0 ? nullptr : &messages->GetWinTask()->GetButton(slot);
  }
  // Clicks through the story's first part until its choice takes input.
  void SetUp() override {
    DataSceneRun::SetUp();
    watch_ = [this](CApp* app) {
      ++pass_;
      if (choiceSeen_ || CurrentChoice(app) != nullptr) {
        choiceSeen_ = true;
        return;
      }
      if (WaitingMessage(app) == nullptr || pass_ < lastClick_ + 3) return;
      Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 640, 200);
      lastClick_ = pass_;
    };
  }
  // The pointer onto a window button during the choice, then the click.
  static std::vector<Step> WindowButtonSteps(int role) {
    return {{"point at the window's button", [role](CApp* app) { return ChoiceWindowButton(app, role) != nullptr; },
             [role](CApp* app) {
               const POINT p = Centre(ChoiceWindowButton(app, role)->GetHitRect());
               platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
             }},
            {"click it",
             [role](CApp* app) {
               VeskGameSDK4th::GameBase::CButton* button = ChoiceWindowButton(app, role);
               return button && button->IsMouseOver();
             },
             [role](CApp* app) {
               const POINT p = Centre(ChoiceWindowButton(app, role)->GetHitRect());
               ClickAt(app, p.x, p.y);
             }}};
  }
  // From the title to the choice, its window's Save, slot 1 saved: the
  // thumbnail file and the page show the plate and the first choice's cell.
  std::vector<Step> SaveDuringTheChoice() {
    std::vector<Step> steps = {
        {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383); }},
        {"the choice", [](CApp* app) { return Choosing(app) != nullptr; },
         [](CApp* app) { EXPECT_EQ(app->m_GameData.m_SystemValue[131], 3); }},
    };
    for (const Step& s : WindowButtonSteps(VeskGameSDK4th::GameLibrary::CTalkMessageManager::kSave)) steps.push_back(s);
    steps.push_back({"slot 1", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
                     [](CApp* app) { ClickSlot(app, 0); }});
    steps.push_back({"question 3, yes",
                     [](CApp* app) { return Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen) != nullptr; },
                     [](CApp* app) { ClickYes(app); }});
    steps.push_back(
        {"saved: the thumbnail shows the choice",
         [](CApp* app) {
           CDataScene* save = Screen(app, SceneKind::kSave);
           return save && save->GetSlotState(0) == SlotState::kSaved;
         },
         [this](CApp* app) {
           std::string native;
           ASSERT_TRUE(VeskGameSDK4th::Base::File::ResolveExistingName(CGameMainScene::SaveFolder() + "\\save001.bmp",
                                                                      &native));
           const std::vector<std::uint8_t> bmp = vesk_test::ReadBytes(native);
           // The plate's left part, (424, 58) of 1280 x 720, and the left of
           // CHOICE A's cell, (523, 174), in the 154 x 87 picture.
           const std::uint32_t plate = ThumbnailPixel(bmp, 51, 7), cell = ThumbnailPixel(bmp, 63, 21);
           EXPECT_TRUE(Near(plate, pal::kChoicePlate)) << std::hex << plate;
           EXPECT_TRUE(Near(cell, pal::ChoiceCell(0, pal::kNormal))) << std::hex << cell;
           // The page shows the same picture.
           EXPECT_TRUE(Screen(app, SceneKind::kSave)->HasThumbnail(0));
           EXPECT_TRUE(Near(Pixel(89 + 51, 109 + 7), pal::kChoicePlate)) << std::hex << Pixel(89 + 51, 109 + 7);
         }});
    return steps;
  }
  // The loaded choice: the same three from the demo's sheet, laid out again;
  // `pick` is clicked.
  void ChooseLoaded(CApp* app, int pick) {
    CGameSelectionScene* choice = Choosing(app);
    const auto& system = app->m_GameData.m_SystemValue;
    EXPECT_EQ(app->m_GameData.m_SystemString[100], "obj\\choice_demo.bmp");
    EXPECT_EQ(system[100], 3);
    EXPECT_EQ(system[130], 3);
    EXPECT_EQ(system[131], 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(system[static_cast<std::size_t>(140 + i)], i);
      EXPECT_EQ(choice->GetButton(i).GetPosition().x, 640 - 125) << i;
      EXPECT_EQ(choice->GetButton(i).GetPosition().y, 168 + 80 * i) << i;
    }
    EXPECT_TRUE(Near(Pixel(392 + 20, 51 + 8), pal::kChoicePlate)) << std::hex << Pixel(412, 59);
    const POINT p = choice->GetButton(pick).GetPosition();
    ClickAt(app, p.x + 125, p.y + 28);
  }
  // Once chosen the story goes on from the choice, which it remembers.
  static Step StoryGoesOn(int picked) {
    return {"the story goes on",
            [](CApp* app) { return CurrentChoice(app) == nullptr && WaitingMessage(app) != nullptr; },
            [picked](CApp* app) {
              EXPECT_EQ(app->m_GameData.m_SystemValue[131], picked);
              EXPECT_EQ(app->m_SelectionGameData.m_SystemValue[90], 1);
              EXPECT_EQ(app->m_SelectionGameData.m_SystemValue[131], 3);
            }};
  }

  int pass_ = 0, lastClick_ = -100;
  bool choiceSeen_ = false;
};

// Saved during the choice, back to it, then the window's Load brings the
// saved choice back from the story, and choosing in it goes on.
TEST_F(ChoiceSaveRun, AChoiceSavedFromItsWindowLoadsFromTheStory) {
  bool left = false;
  std::vector<Step> steps = SaveDuringTheChoice();
  steps.push_back({"cancel", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
                   [](CApp* app) { RightClick(app); }});
  steps.push_back({"the choice again", [](CApp* app) { return Choosing(app) != nullptr; },
                   [](CApp* app) { EXPECT_EQ(app->m_GameData.m_SystemValue[131], 3); }});
  for (const Step& s : WindowButtonSteps(VeskGameSDK4th::GameLibrary::CTalkMessageManager::kLoad)) steps.push_back(s);
  steps.push_back({"the load screen; slot 1", [](CApp* app) { return Screen(app, SceneKind::kLoad) != nullptr; },
                   [](CApp* app) { ClickSlot(app, 0); }});
  steps.push_back({"question 2, yes",
                   [](CApp* app) { return Screen(app, SceneKind::kLoad, CConfirmationWindow::kOpen) != nullptr; },
                   [](CApp* app) { ClickYes(app); }});
  steps.push_back({"the loaded choice; CHOICE B",
                   [&](CApp* app) {
                     left = left || CurrentChoice(app) == nullptr;
                     return left && Choosing(app) != nullptr;
                   },
                   [this](CApp* app) { ChooseLoaded(app, 1); }});
  steps.push_back(StoryGoesOn(1));
  passLimit_ = 9000;
  Play(steps);
}

// Saved during the choice, then loaded from the title: the same choice, and
// choosing in it goes on.
TEST_F(ChoiceSaveRun, AChoiceSavedFromItsWindowLoadsFromTheTitle) {
  std::vector<Step> steps = SaveDuringTheChoice();
  steps.push_back({"to the title", [](CApp* app) { return Screen(app, SceneKind::kSave) != nullptr; },
                   [](CApp* app) {
                     const POINT at = CMenuBar::ItemPosition(CMenuBar::kTitle);
                     ClickAt(app, at.x + 60, at.y + 20);
                   }});
  steps.push_back({"yes",
                   [](CApp* app) { return Screen(app, SceneKind::kSave, CConfirmationWindow::kOpen) != nullptr; },
                   [](CApp* app) { ClickYes(app); }});
  steps.push_back({"load", [](CApp* app) { return TitleMenu(app) != nullptr; },
                   [](CApp* app) { ClickAt(app, 580, 383 + 46); }});
  steps.push_back({"slot 1", [](CApp* app) { return Screen(app, SceneKind::kLoad) != nullptr; },
                   [](CApp* app) { ClickSlot(app, 0); }});
  steps.push_back({"question 2, yes",
                   [](CApp* app) { return Screen(app, SceneKind::kLoad, CConfirmationWindow::kOpen) != nullptr; },
                   [](CApp* app) { ClickYes(app); }});
  steps.push_back({"the loaded choice; CHOICE C", [](CApp* app) { return Choosing(app) != nullptr; },
                   [this](CApp* app) { ChooseLoaded(app, 2); }});
  steps.push_back(StoryGoesOn(2));
  passLimit_ = 9000;
  Play(steps);
}


// The choice made, the story goes on with "BackSelection" enabled in the
// message window (this run's window has it in Auto's place: the demo's has
// none); its question's yes brings the same choice back, and choosing again
// goes on with the new choice.
TEST_F(ChoiceSaveRun, BackSelectionBringsTheChoiceBack) {
  std::string buttons = folder_.Read("cfg/msg_button.txt");
  const std::size_t autoAt = buttons.find("#under\tAuto\n");
  ASSERT_NE(autoAt, std::string::npos);
  buttons.replace(autoAt, 12, "#under\tBackSelection\n");
  folder_.Write("cfg/msg_button.txt", buttons);
  const auto talkScene = [](CApp* app) -> CGameTalkScene* {
    CGameMainScene* main = app->m_pGameMainScene;
    if (main == nullptr || !main->GetInnerControl()->HasCurrentScene()) return nullptr;
    auto& inner = *main->GetInnerControl();
    return dynamic_cast<CGameTalkScene*>(inner.GetTaskControl().GetTask(inner.GetCurrentScene()));
  };
  const auto backButton = [talkScene](CApp* app) -> VeskGameSDK4th::GameBase::CButton* {
    if (WaitingMessage(app) == nullptr || CurrentChoice(app) != nullptr || talkScene(app) == nullptr) return nullptr;
    auto* messages = app->m_pTalkManager->GetMessageManager();
    const int slot = messages->GetButtonSlot(VeskGameSDK4th::GameLibrary::CTalkMessageManager::kBackSelection);
    return slot < 0 ? nullptr : &messages->GetWinTask()->GetButton(slot);
  };
  const auto question = [talkScene](CApp* app) {
    CGameTalkScene* talk = talkScene(app);
    return talk && talk->GetConfirmationWindow()->GetState() == CConfirmationWindow::kOpen &&
           talk->GetConfirmationWindow()->GetQuestion() == CConfirmationWindow::kBackToChoice;
  };
  const auto choose = [](CApp* app, int pick) {
    const POINT p = Choosing(app)->GetButton(pick).GetPosition();
    ClickAt(app, p.x + 125, p.y + 28);
  };
  bool left = false;
  const std::vector<Step> steps = {
      {"start", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383); }},
      {"the choice; CHOICE B", [](CApp* app) { return Choosing(app) != nullptr; },
       [&](CApp* app) {
         // No choice made yet: nothing to go back to.
         EXPECT_EQ(app->m_SelectionGameData.m_SystemValue[90], 0);
         choose(app, 1);
       }},
      {"the story goes on; BackSelection enabled",
       [&](CApp* app) { return backButton(app) != nullptr && !backButton(app)->IsDisable(); },
       [&](CApp* app) {
         EXPECT_EQ(app->m_GameData.m_SystemValue[131], 1);
         const POINT p = Centre(backButton(app)->GetHitRect());
         platform::PostInputMessage(app->GetHWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
       }},
      {"click it", [&](CApp* app) { return backButton(app) != nullptr && backButton(app)->IsMouseOver(); },
       [&](CApp* app) {
         const POINT p = Centre(backButton(app)->GetHitRect());
         ClickAt(app, p.x, p.y);
       }},
      {"the question, yes", question, [](CApp* app) { ClickYes(app); }},
      {"the same choice again; CHOICE C",
       [&](CApp* app) {
         left = left || CurrentChoice(app) == nullptr || talkScene(app) == nullptr;
         return left && Choosing(app) != nullptr;
       },
       [&](CApp* app) {
         EXPECT_EQ(app->m_GameData.m_SystemValue[100], 3);
         EXPECT_EQ(app->m_GameData.m_SystemValue[130], 3);
         EXPECT_EQ(app->m_GameData.m_SystemValue[131], 3);
         // The snapshot was used up.
         EXPECT_EQ(app->m_SelectionGameData.m_SystemValue[90], 0);
         choose(app, 2);
       }},
      StoryGoesOn(2),
  };
  passLimit_ = 9000;
  Play(steps);
}

}  // namespace
}  // namespace screens_test
