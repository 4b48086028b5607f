// The scene replay list: its list file, the pages a category offers, what
// unlocks an entry, starting a replay (and refusing one that could not put
// the game back), page changes and the return from a replay.
#include "screens/replay/play_view_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/path_util.h"
#include "base/script_reader.h"
#include "screens/screens_test_support.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

namespace screens_test {
namespace {

using VeskGameSDK4th::GameBase::SceneRequest;

TEST(PlayViewListTest, LinesBecomeEntriesOrAreSkipped) {
  const std::string text =
      "5 a.bmp note 60000 s1\n"                      // fewer than 7 fields
      "5 b.bmp note\n"                               // empty start position
      "5 c.bmp n 7 s1 s2 s3 x8 x9 x10 x11\n"         // eleven fields
      "5, d.bmp 60100 s4\n"                          // ", ": the name moves into the note
      "// a comment alone\n"
      "\n"
      "0\tt0\tn0\t1\t\ts5 // a run of tabs counts once; the comment goes\n"
      "-1 bad\n12 bad\nx bad\n5x bad\n"              // no category: skipped
      "11 last\n";
  VeskGameSDK4th::Base::CScriptReader reader;
  ASSERT_TRUE(reader.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size())));
  play_view::Lists lists;
  vesk_test::TraceCapture trace;
  play_view::ReadList(reader, "cfg\\play_view2.ini", &lists);

  struct Expected {
    const char* thumbnail;
    const char* note;
    int start;
    const char* scripts[3];
  };
  const Expected five[] = {
      {"a.bmp", "note", 60000, {"s1", "", ""}},
      {"b.bmp", "note", 0, {"", "", ""}},
      {"c.bmp", "n", 7, {"s1", "s2", "s3"}},
      {"", "d.bmp", 60100, {"s4", "", ""}},
  };
  ASSERT_EQ(lists[5].size(), std::size(five));
  for (std::size_t i = 0; i < std::size(five); ++i) {
    SCOPED_TRACE(i);
    const PLAY_VIEW_INFO& e = lists[5][i];
    EXPECT_EQ(e.thumbnail, five[i].thumbnail);
    EXPECT_EQ(e.note, five[i].note);
    EXPECT_EQ(e.startPosition, five[i].start);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e.scripts[k], five[i].scripts[k]);
  }
  ASSERT_EQ(lists[0].size(), 1u);
  EXPECT_EQ(lists[0][0].startPosition, 1);
  EXPECT_EQ(lists[0][0].scripts[0], "s5");
  ASSERT_EQ(lists[11].size(), 1u);
  EXPECT_EQ(lists[11][0].thumbnail, "last");
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  EXPECT_EQ(total, 6u);
  for (const char* bad : {"\"-1\"", "\"12\"", "\"x\"", "\"5x\""}) EXPECT_TRUE(trace.Contains(bad)) << bad;
}

TEST(PlayViewListTest, AMissingFileGivesEmptyLists) {
  play_view::Lists lists;
  lists[5].push_back(PLAY_VIEW_INFO{});
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(play_view::LoadList("cfg\\no_such_list.ini", &lists));
  for (const auto& list : lists) EXPECT_TRUE(list.empty());
  EXPECT_TRUE(trace.Contains("no_such_list"));
  EXPECT_STREQ(play_view::ListFileName(0), "cfg\\play_view2.ini");
  EXPECT_STREQ(play_view::ListFileName(3), "sys_1\\cfg\\play_view2.ini");
}

class PlayViewSceneTest : public AppTest {
 protected:
  static constexpr std::uint32_t kEnd = play_view::kScriptEndMark;

  PlayViewSceneTest() {
    width_ = 1280;
    height_ = 720;
  }
  void SetUp() override {
    AppTest::SetUp();
    WritePicture("obj/f001_000.bmp", 6 * 20, 5 * 20);
    WritePicture("obj/e001_003.bmp", 10 * 20, 5 * 20);
    WritePicture("obj/f000_000.bmp", 220, 5 * 130);
    WritePicture("obj/e002_002.bmp", 10 * 12, 16);
    WritePicture("th/a.bmp", 156, 88);
    App().m_ConfigData.m_ScreenWidth = 1280;
    App().m_ConfigData.m_ScreenHeight = 720;
  }
  // n entries in category 5, the first unlocked by "scr\a.txt".
  void WriteList(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "5 th\\a.bmp note " + std::to_string(60000 + i) + " scr\\a.txt\n";
    folder_->Write("cfg/play_view2.ini", text);
  }
  VeskGameSDK4th::GameLibrary::CScriptReadChecker& Reads() { return App().m_ConfigData.m_ReadChecker; }
  // The list as the scene control opens it.
  CPlayViewScene& Open() {
    Scenes();
    App().RequestJumpScene(SceneKind::kPlayView, 0, 0);
    Step();
    return *static_cast<CPlayViewScene*>(Scenes().GetTaskControl().GetTask(SceneKind::kPlayView));
  }
  void Frame() {
    Pump();
    App().m_Mouse.Update();
    App().m_Keyboard.Update();
    Scenes().Update();
  }
  // Pressed for one pass, then let go.
  void Click(POINT p) {
    platform::PostInputMessage(Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    platform::PostInputMessage(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    Frame();
    platform::PostInputMessage(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    Frame();
  }
  static POINT Inside(POINT design) { return POINT{design.x + 10, design.y + 10}; }
  // Asked for, or already under way.
  bool Called(int kind) {
    for (const SceneRequest& r : Scenes().GetRequestQueue())
      if (r.kind == SceneRequest::kCallFast && !r.sceneKinds.empty() && r.sceneKinds.front() == kind) return true;
    return Scenes().GetTaskControl().GetTask(kind) != nullptr;
  }
  static std::string SaveFolderOnDisk() {
    std::string path = VeskGameSDK4th::Base::GetUserDataDirectory() + "\\save";
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
};

// Page q is offered when q = 0 or the category has more than 12 q entries;
// slots past the end are hidden where nothing can hit them.
TEST_F(PlayViewSceneTest, PagesAndSlotsFollowTheNumberOfEntries) {
  struct Case {
    int entries;
    bool pages[3];
    int slotsOnLastPage;
  };
  const Case cases[] = {
      {0, {true, false, false}, 0},  {12, {true, false, false}, 12}, {13, {true, true, false}, 1},
      {25, {true, true, true}, 1},   {36, {true, true, true}, 12},   {40, {true, true, true}, 12},
  };
  Reads().Mark("scr\\a.txt", kEnd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    WriteList(c.entries);
    CPlayViewScene scene;
    scene.SetOwner(&App());
    scene.OnAdd();
    EXPECT_EQ(scene.GetCategory(), 5);
    EXPECT_TRUE(scene.GetPageButton(0).IsCheck());
    for (int q = 0; q < 3; ++q) {
      const auto& button = scene.GetPageButton(q);
      EXPECT_EQ(!button.IsDisable(), c.pages[q]) << q;
      EXPECT_EQ(button.GetPosition().x, c.pages[q] ? q * 62 + 408 : -9999) << q;
    }
    int lastPage = 0;
    while (lastPage < 2 && c.pages[lastPage + 1]) ++lastPage;
    scene.SetPage(lastPage);
    EXPECT_TRUE(scene.GetPageButton(lastPage).IsCheck());
    for (int i = 0; i < 12; ++i) {
      const bool shown = i < c.slotsOnLastPage;
      EXPECT_EQ(scene.GetThumbnailButton(i).GetPosition().y != -9999, shown) << i;
      EXPECT_EQ(scene.IsUnlocked(i), shown) << i;
      EXPECT_EQ(scene.GetThumbnailButton(i).IsDisable(), !shown) << i;
    }
    // Only the opening category can be chosen.
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(scene.GetCategoryButton(k).IsDisable()) << k;
    EXPECT_TRUE(scene.GetCategoryButton(5).IsCheck());
  }
}

// The talk manager marks a script played to its end; an entry naming that
// script, spelled as the story plays it, is unlocked.
TEST_F(PlayViewSceneTest, AScriptPlayedToItsEndUnlocksEntriesThatNameIt) {
  WriteScript("scr\\ep_08_00_06.txt", "Wait time=0\n");
  folder_->Write("cfg/play_view2.ini",
                 "5 th\\a.bmp n 60000 scr\\ep_08_00_06.txt\n"
                 "5 th\\a.bmp n 60000 scr/ep_08_00_06.txt\n"        // the same file
                 "5 th\\a.bmp n 60000 none none scr\\ep_08_00_06.txt\n"
                 "5 th\\a.bmp n 60000 SCR\\EP_08_00_06.TXT\n"       // another name
                 "5 th\\a.bmp n 60000 ep_08_00_06.txt\n"
                 "5 th\\a.bmp n 60000 scr\\ep_08_00_07.txt\n"       // never played
                 "5 th\\a.bmp n 60000\n");                          // no script
  VeskGameSDK4th::GameLibrary::CTalkManager& talk = *App().m_pTalkManager;
  talk.PlayScript("scr\\ep_08_00_06.txt");
  for (int i = 0; i < 50 && !talk.IsScriptEnd(); ++i) talk.Update();
  ASSERT_TRUE(talk.IsScriptEnd());

  CPlayViewScene& scene = Open();
  const bool unlocked[] = {true, true, true, false, false, false, false};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scene.IsUnlocked(i), unlocked[i]);
    EXPECT_EQ(scene.GetThumbnailButton(i).IsDisable(), !unlocked[i]);
    EXPECT_EQ(scene.GetThumbnailButton(i).GetPosition().y, (i / 3) * 150 + 91);
  }
}

// A click saves the game in progress and the choice snapshot, names the
// start position and calls the replay; the main game's return releases the
// thumbnail. Leaving the list takes the replay's talk manager with it.
TEST_F(PlayViewSceneTest, AClickSavesTheGameAndCallsTheReplay) {
  WriteList(2);
  Reads().Mark("scr\\a.txt", kEnd);
  App().m_GameData.m_SystemValue[300] = 7;
  App().m_SelectionGameData.m_SystemValue[301] = 8;
  CPlayViewScene& scene = Open();
  EXPECT_NE(App().m_pPlayViewTalkManager, nullptr);
  EXPECT_EQ(Config(kConfigGalleryReturn), -1);
  Frame();
  Click(Inside(CPlayViewScene::ThumbnailButtonPosition(1)));

  EXPECT_TRUE(Called(SceneKind::kJumpToGameMainPlayView));
  EXPECT_EQ(App().m_ConfigData.m_GlobalValue[kGlobalReplayRunning], 1);
  EXPECT_EQ(App().m_ConfigData.m_GlobalValue[kGlobalReplayStart], 60001);
  EXPECT_EQ(Config(kConfigGalleryReturn), 101);
  EXPECT_TRUE(scene.GetThumbnailButton(1).IsCheck());
  const std::string folder = VeskGameSDK4th::Base::GetUserDataDirectory() + "\\save";
  VeskGameSDK4th::GameLibrary::CGameData game, selection;
  ASSERT_TRUE(game.Load(folder + "\\play_view.sav"));
  ASSERT_TRUE(selection.Load(folder + "\\play_view2.sav"));
  EXPECT_EQ(game.m_SystemValue[300], 7);
  EXPECT_NE(game.m_SystemValue[0], 0);  // stamped
  EXPECT_EQ(selection.m_SystemValue[301], 8);
  // The live records are neither stamped nor marked saved.
  EXPECT_EQ(App().m_GameData.m_SystemValue[0], 0);
  EXPECT_FALSE(App().m_SelectionGameData.m_Saved);

  // As the main game leaves the replay.
  Scenes().ClearRequestQueue();
  Config(kConfigGalleryReturn) -= 100;
  scene.Update();
  EXPECT_FALSE(scene.GetThumbnailButton(1).IsCheck());
  EXPECT_EQ(Config(kConfigGalleryReturn), -1);

  StopScenes();
  EXPECT_EQ(App().m_pPlayViewTalkManager, nullptr);
  EXPECT_EQ(App().m_ConfigData.m_GlobalValue[kGlobalReplayRunning], 0);
}

// Nothing may start a replay that could not put the game back at its end.
TEST_F(PlayViewSceneTest, AGameThatCannotBeSavedStartsNoReplay) {
  WriteList(1);
  Reads().Mark("scr\\a.txt", kEnd);
  App().m_GameData.m_SystemValue[300] = 7;
  const std::string disk = SaveFolderOnDisk();
  std::filesystem::remove_all(disk);
  std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
  std::ofstream(disk) << "a file where the save folder should be";
  CPlayViewScene& scene = Open();
  Frame();
  vesk_test::TraceCapture trace;
  Click(Inside(CPlayViewScene::ThumbnailButtonPosition(0)));

  EXPECT_TRUE(trace.Contains("no replay"));
  EXPECT_FALSE(Called(SceneKind::kJumpToGameMainPlayView));
  EXPECT_EQ(App().m_ConfigData.m_GlobalValue[kGlobalReplayRunning], 0);
  EXPECT_EQ(Config(kConfigGalleryReturn), -1);
  EXPECT_FALSE(scene.GetThumbnailButton(0).IsCheck());
  EXPECT_EQ(App().m_GameData.m_SystemValue[300], 7);
  EXPECT_FALSE(App().m_GameData.m_Saved);
  std::filesystem::remove(disk);
}

// A page button fades the rows out, swaps the page and fades them in; the
// list takes no clicks meanwhile.
TEST_F(PlayViewSceneTest, APageChangeCascadesAndIgnoresClicksMeanwhile) {
  WriteList(13);
  Reads().Mark("scr\\a.txt", kEnd);
  CPlayViewScene& scene = Open();
  Frame();
  Click(Inside(CPlayViewScene::PageButtonPosition(1)));
  ASSERT_TRUE(scene.GetCascade().IsRunning());
  EXPECT_EQ(scene.GetCascade().GetKind(), screen::CCascadeFade::kPage);
  EXPECT_EQ(scene.GetPage(), 0);
  Click(Inside(CPlayViewScene::ThumbnailButtonPosition(0)));
  EXPECT_FALSE(scene.GetThumbnailButton(0).IsCheck());
  EXPECT_FALSE(Called(SceneKind::kJumpToGameMainPlayView));
  for (int i = 0; i < 200 && scene.GetCascade().IsRunning(); ++i) Frame();
  EXPECT_FALSE(scene.GetCascade().IsRunning());
  EXPECT_EQ(scene.GetPage(), 1);
  EXPECT_TRUE(scene.GetPageButton(1).IsCheck());
  EXPECT_FALSE(scene.GetPageButton(0).IsCheck());
  EXPECT_FALSE(scene.GetThumbnailButton(0).IsDisable());
  EXPECT_EQ(scene.GetThumbnailButton(1).GetPosition().y, -9999);
}

}  // namespace
}  // namespace screens_test
