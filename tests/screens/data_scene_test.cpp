// The save and load screen as a player meets it in the demo: saving from the
// story through the message window, the questions, the page read back, and
// loading from the title.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "demogen/demo_palette.h"
#include "screens/game_main_scene.h"
#include "screens/app_run_support.h"
#include "screens/data_scene.h"
#include "screens/menu_bar.h"
#include "talk/save_slots.h"
#include "writers/read_file.h"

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
    SaveDemoConfig(
        [](CConfigData& config) {
          config.m_GlobalValue[4] = 1;
          config.m_Config[30] = 1;
          config.m_Config[52] = 0;
        },
        0);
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

  struct Step {
    const char* name;
    std::function<bool(CApp*)> ready;
    std::function<void(CApp*)> act;
  };
  // Passes the logo and the title's key wait and plays the steps in order,
  // each at least four passes after the one before.
  void Play(const std::vector<Step>& steps) {
    std::size_t next = 0;
    int lastAct = -100;
    Run([&](int n, CApp* app) {
      audio_.Pump(735);
      if (watch_) watch_(app);
      if (CLogoScene* logo = Current<CLogoScene>(app, 5)) {
        if ((logo->GetState() == CLogoScene::kFirstWait || logo->GetState() == CLogoScene::kSecondWait) &&
            n >= lastAct + 3) {
          Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
          lastAct = n;
        }
        return true;
      }
      if (CTitleScene* title = Current<CTitleScene>(app, 6);
          title && title->GetState() == CTitleScene::kLogoWait && !app->IsSceneChanging() && n >= lastAct + 3) {
        Click(app, WM_LBUTTONDOWN, WM_LBUTTONUP, 20, 20);
        lastAct = n;
        return true;
      }
      if (next == steps.size()) return false;
      if (n < lastAct + 4 || !steps[next].ready(app)) return true;
      SCOPED_TRACE(steps[next].name);
      steps[next].act(app);
      ++next;
      lastAct = n;
      return true;
    });
    EXPECT_FALSE(hitLimit_);
    EXPECT_EQ(next, steps.size());
  }

  static CTitleScene* TitleMenu(CApp* app) {
    CTitleScene* title = Current<CTitleScene>(app, 6);
    return title && title->GetState() == CTitleScene::kMainMenu && title->GetFlipState() == -1 &&
                   !app->IsSceneChanging()
               ? title
               : nullptr;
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
      {"the message window's save", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) {
         savedMessage = *WaitingMessage(app);
         ClickAt(app, 480, 570);
       }},
      {"an empty page; slot 1", [](CApp* app) { return Screen(app, 8) != nullptr; },
       [&](CApp* app) {
         CDataScene* save = Screen(app, 8);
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
      {"question 3, yes", [](CApp* app) { return Screen(app, 8, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, 8, CConfirmationWindow::kOpen)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kSaveNew);
         ClickYes(app);
       }},
      {"saved and shown",
       [](CApp* app) {
         CDataScene* save = Screen(app, 8);
         return save && save->GetSlotState(0) == SlotState::kSaved;
       },
       [&](CApp* app) {
         CDataScene* save = Screen(app, 8);
         EXPECT_EQ(app->m_ConfigData.m_GlobalValue[0], 0);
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
       [](CApp* app) { return Screen(app, 8, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, 8, CConfirmationWindow::kOpen)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kOverwrite);
         RightClick(app);
       }},
      {"cancel", [](CApp* app) { return Screen(app, 8) != nullptr; },
       [](CApp* app) {
         EXPECT_FALSE(Screen(app, 8)->GetSlotFrame(0).IsCheck());
         RightClick(app);
       }},
      {"back at the same message; save screen again", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) {
         EXPECT_EQ(*WaitingMessage(app), savedMessage);
         ClickAt(app, 480, 570);
       }},
      {"to the title", [](CApp* app) { return Screen(app, 8) != nullptr; },
       [](CApp* app) {
         const POINT at = CMenuBar::ItemPosition(CMenuBar::kTitle);
         ClickAt(app, at.x + 60, at.y + 20);
       }},
      {"yes", [](CApp* app) { return Screen(app, 8, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) { ClickYes(app); }},
      {"load", [](CApp* app) { return TitleMenu(app) != nullptr; }, [](CApp* app) { ClickAt(app, 580, 383 + 46); }},
      {"the load screen; slot 1", [](CApp* app) { return Screen(app, 7) != nullptr; },
       [](CApp* app) {
         CDataScene* load = Screen(app, 7);
         EXPECT_TRUE(load->IsLoadMode());
         EXPECT_EQ(load->GetPage(), 0);
         EXPECT_FALSE(load->GetSlotFrame(0).IsDisable());
         EXPECT_TRUE(load->GetSlotFrame(1).IsDisable());
         EXPECT_EQ(load->GetSlotAlpha(1), 80);
         ClickSlot(app, 1);
       }},
      {"an empty slot does nothing; slot 1", [](CApp* app) { return Screen(app, 7) != nullptr; },
       [](CApp* app) { ClickSlot(app, 0); }},
      {"question 2, yes", [](CApp* app) { return Screen(app, 7, CConfirmationWindow::kOpen) != nullptr; },
       [](CApp* app) {
         EXPECT_EQ(Screen(app, 7, CConfirmationWindow::kOpen)->GetConfirmationWindow()->GetQuestion(),
                   CConfirmationWindow::kLoadSave);
         ClickYes(app);
       }},
      {"the story at the same message", [](CApp* app) { return WaitingMessage(app) != nullptr; },
       [&](CApp* app) { EXPECT_EQ(*WaitingMessage(app), savedMessage); }},
  };
  passLimit_ = 8000;
  Play(steps);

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

}  // namespace
}  // namespace screens_test
