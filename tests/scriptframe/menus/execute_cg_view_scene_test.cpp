#include "scriptframe/menus/execute_cg_view_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "scriptframe/menus/execute_play_view_scene.h"
#include "scriptframe/scriptframe_test_support.h"
#include "support/trace_capture.h"
#include "talk/config_slots.h"

namespace {

using namespace VeskGameSDK4th::GameFrameWithScript;
using namespace VeskGameSDK4th::GameLibrary;

// The pointer also notes whether clicks are held off.
class TestMouse : public scriptframe_test::TestMouse {
 public:
  void SetGuardFrames(DWORD frames) override { guarded = frames != 0; }
  bool guarded = false;
};

// A button entry on the 2 x 5 sheet of 10 x 10 looks "sys\b.bmp", with a hint.
std::string Button(const std::string& key, int x, int y, const std::string& hint = "", int kind = 1) {
  std::string s = key + "\nsys\\b.bmp\n" + std::to_string(x) + " " + std::to_string(y) + "\n2 5\n";
  for (int look = 0; look < 5; ++look) s += "0 " + std::to_string(look) + "\n";
  if (hint.empty()) return s + "##\n";
  return s + hint + "\n150 220\n0 0\n0 0\n" + std::to_string(kind) + "\n##\n";
}

// Two by two cells of 20 x 20 every 40 pixels from (10, 40); hover pictures
// at (200, 40) with the given motion kind.
std::string GridLayout(int hoverKind = 1, const std::string& cells = "2 2") {
  std::string s = "#page_frame_num\n" + cells + "\n##\n";
  s += "#frame\nsys\\back.bmp\nsys\\front.bmp\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
  s += "10 40\n40 40\n10 40\n40 40\n12 42\n40 40\n200 40\n0 0\n" + std::to_string(hoverKind) + "\n##\n";
  s += "#page_show_object\n0 1\nsys\\b.bmp\n100 100\n2 5\n1 0\n##\n";
  s += "#page_show_object\n12 0\nsys\\b.bmp\n100 100\n2 5\n1 0\n##\n";  // ignored
  s += Button("#button_gotocgview", 200, 0) + Button("#button_gotoplayview", 212, 0) + Button("#button_return", 300, 0);
  s += Button("#button_category_page01", 10, 10) + Button("#button_category_page02", 22, 10) +
       Button("#button_category_page03", 34, 10) + Button("#button_category_page04", 46, 10);
  for (int n = 1; n <= 10; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "#button_sub_page%02d", n);
    s += Button(key, n * 12, 200);
  }
  return s;
}

// Viewer: plate at (0, 200), buttons at y 210, counter glyphs (8 x 8, glyph
// g blue 0x10 * (g + 1)) at p0..p4 = x 300, 290, 280, 270, 260.
std::string ViewerLayout(bool plate = true) {
  std::string s = plate ? "#plate\nsys\\plate.bmp\n0 200\n1 1\n0 0\n##\n" : "";
  const char* keys[] = {"#button_auto", "#button_nextsub", "#button_nextcg", "#button_win", "#button_exit"};
  for (int i = 0; i < 5; ++i) s += Button(keys[i], 10 + 20 * i, 210, "sys\\hint.bmp");
  s += "#number\n";
  for (int g = 0; g < 11; ++g) s += "sys\\digits.bmp 11 1 " + std::to_string(g) + " 0\n";
  for (int p = 0; p < 5; ++p) s += std::to_string(300 - 10 * p) + " 220\n";
  return s + "##\n";
}

// Category 0: entry 0 with three pictures (ids 0..2; the first over-drawn
// by a green square, the second's overlay missing), entries 1..4 (ids 3..6).
// Category 1: 45 entries (ids 1000..1044). Category 2: none. Category 3:
// two entries (ids 3000, 3001).
std::string Table() {
  std::string s = "#p 0 cg\\thumb.bmp cg\\hover.bmp\nx x cg\\red.bmp cg\\green.bmp\nx x cg\\blue.bmp cg\\none.bmp\n"
                  "x x cg\\red.bmp\n##\n";
  for (int k = 1; k < 5; ++k) s += "#p 0 cg\\thumb.bmp cg\\hover.bmp\nx x cg\\blue.bmp\n##\n";
  for (int k = 0; k < 45; ++k) s += "#p 1 cg\\thumb.bmp cg\\hover.bmp\nx x cg\\blue.bmp\n##\n";
  for (int k = 0; k < 2; ++k) s += "#p 3 cg\\thumb.bmp cg\\hover.bmp\nx x cg\\red.bmp\n##\n";
  return s;
}

class CgViewTest : public scriptframe_test::MenuScreenTest<TestMouse> {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    std::vector<std::uint32_t> looks;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 20; ++x) looks.push_back(0xFF000000u | static_cast<std::uint32_t>(0x40 + 0x40 * (x / 10)) << 16);
    WritePicture("sys/b.bmp", 20, 50, looks);
    WriteSolid("sys/back.bmp", 20, 100, 0xFF404040);
    WriteSolid("sys/front.bmp", 20, 100, 0xFF808080);
    WriteSolid("sys/plate.bmp", 320, 40, 0xFF303030);
    WriteSolid("sys/hint.bmp", 40, 10, 0xFFFFFFFF);
    std::vector<std::uint32_t> digits;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 88; ++x) digits.push_back(0xFF000000u | static_cast<std::uint32_t>(0x10 * (x / 8 + 1)));
    WritePicture("sys/digits.bmp", 88, 8, digits);
    WriteSolid("cg/thumb.bmp", 16, 16, 0xFFFFFF00);
    WriteSolid("cg/hover.bmp", 60, 20, 0xFF00FFFF);
    WriteSolid("cg/red.bmp", 320, 240, 0xFFFF0000);
    WriteSolid("cg/blue.bmp", 320, 240, 0xFF0000FF);
    WriteSolid("cg/green.bmp", 40, 40, 0xFF00FF00);
    folder_.Write("cfg/cg_view.ini", Table());
    folder_.Write("cfg/CgViewScene.ini", GridLayout());
    folder_.Write("cfg/CgViewSceneInner.ini", ViewerLayout());
  }
  void Start() {
    MakeFrame();
    // Flags a frame before saved do not count here.
    std::fill(F().m_ConfigData.m_CgViewSeen.begin(), F().m_ConfigData.m_CgViewSeen.end(), 0);
    AttachInput();
  }
  void Seen(std::initializer_list<int> ids) {
    for (int id : ids) F().m_ConfigData.m_CgViewSeen[static_cast<std::size_t>(id)] = 1;
  }
  CPagedGrid& OpenGrid() {
    CallScreen(FrameSceneKind::kCgView);
    grid_ = FindTask<CExecuteCgViewScene>()->GetGrid();
    return *grid_;
  }
  // The viewer on its own, on the given selection.
  CExecuteCgViewInnerScene& OpenViewer(int category, int entry) {
    CgViewSelection::Shared() = CgViewSelection{false, category, entry, 0};
    CallScreen(FrameSceneKind::kCgViewInner);
    viewer_ = FindTask<CExecuteCgViewInnerScene>();
    return *viewer_;
  }
  // What the viewer shows: category, entry, picture.
  std::array<int, 3> Shown() { return {viewer_->GetCategory(), viewer_->GetEntry(), viewer_->GetPicture()}; }

  CPagedGrid* grid_ = nullptr;
  CExecuteCgViewInnerScene* viewer_ = nullptr;
};

}  // namespace

TEST_F(CgViewTest, PagesAndCellsFollowTheCategory) {
  Start();
  Seen({0, 6, 1044});
  CPagedGrid& grid = OpenGrid();
  CMenuScreenKit& kit = grid.GetKit();
  EXPECT_TRUE(kit.GetButton(2)->IsCheck());
  struct Row {
    int category;
    int pages;
  };
  // 5 entries, 45 entries (twelve pages, ten buttons), none, 2.
  for (const Row& r : {Row{0, 2}, Row{1, 12}, Row{2, 1}, Row{3, 1}}) {
    grid.SelectCategory(r.category);
    EXPECT_EQ(grid.GetPageCount(), r.pages) << r.category;
    EXPECT_TRUE(kit.GetButton(10 + r.category)->IsCheck());
    for (int j = 0; j < 10; ++j) {
      CGameScript_ButtonSpriteTask* page = kit.GetButton(20 + j);
      EXPECT_EQ(page->IsDisable(), j >= r.pages) << r.category << " " << j;
      EXPECT_EQ(page->m_Bright, j < r.pages ? 255 : 0);
      EXPECT_EQ(page->IsCheck(), j == 0);
    }
  }
  // Category 0, page 0: entry 0 seen, 1..3 locked; page 1: entry 4 seen.
  grid.SelectCategory(0);
  for (int s = 0; s < 4; ++s) {
    const bool unlocked = s == 0;
    EXPECT_EQ(grid.GetFront(s)->IsDisable(), !unlocked) << s;
    EXPECT_EQ(grid.GetBack(s)->IsDisable(), !unlocked) << s;
    EXPECT_EQ(grid.GetThumbnail(s)->IsLoaded(), unlocked) << s;
    EXPECT_EQ(grid.GetHover(s) != nullptr, unlocked) << s;
  }
  EXPECT_EQ(grid.GetFront(3)->GetPosition().x, 50);
  EXPECT_EQ(grid.GetFront(3)->GetPosition().y, 80);
  EXPECT_EQ(grid.GetThumbnail(0)->m_PosX, 12);
  EXPECT_EQ(grid.GetPagePicture(1)->m_Bright, 0);
  EXPECT_EQ(grid.GetPagePicture(100 - 1), nullptr);
  ClickAt(24, 205);  // page 2
  EXPECT_EQ(grid.GetPage(), 1);
  EXPECT_TRUE(kit.GetButton(21)->IsCheck());
  EXPECT_FALSE(kit.GetButton(20)->IsCheck());
  EXPECT_EQ(grid.GetPagePicture(1)->m_Bright, 255);
  EXPECT_TRUE(grid.GetThumbnail(0)->IsLoaded());
  EXPECT_EQ(grid.GetFront(1)->GetButton(), nullptr);  // past the entries
  // A locked cell takes no click.
  grid.SelectPage(0);
  Control().ClearRequestQueue();
  ClickAt(60, 50);
  EXPECT_FALSE(grid.GetFront(1)->IsCheck());
  EXPECT_TRUE(Control().GetRequestQueue().empty());
  // Own navigation button is inert; category 2 by its button.
  ClickAt(205, 5);
  EXPECT_TRUE(Control().GetRequestQueue().empty());
  ClickAt(38, 15);
  EXPECT_EQ(grid.GetCategory(), 2);
}

TEST_F(CgViewTest, HoverPicturesShowOnlyFromTheStartAndGoBackOffTheCells) {
  Start();
  Seen({0, 3});
  CPagedGrid& grid = OpenGrid();
  F().m_ConfigData.m_Config[kConfigShowHelp] = 1;
  for (int i = 0; i < 25; ++i) Step(20, 50);
  EXPECT_TRUE(grid.GetHover(0)->IsMoved());
  Step(60, 50);  // cell 1: its hover plays, cell 0's goes back
  EXPECT_TRUE(grid.GetHover(0)->IsPlayReverse());
  EXPECT_TRUE(grid.GetHover(1)->IsPlay());
  Step(20, 50);  // cell 0 re-entered while going back: left going back
  EXPECT_TRUE(grid.GetHover(0)->IsPlayReverse());
  for (int i = 0; i < 25; ++i) Step(20, 50);
  EXPECT_FALSE(grid.GetHover(0)->IsMoved());  // back at the start, the pointer never left
  Step(300, 150);  // off every cell
  Step(20, 50);
  EXPECT_TRUE(grid.GetHover(0)->IsPlay());
  Step(300, 150);
  EXPECT_TRUE(grid.GetHover(0)->IsPlayReverse());
}

TEST_F(CgViewTest, ALayoutOutsideItsArraysIsCut) {
  struct Row {
    std::string cells;
    int hoverKind;
    int cellsPerPage;
    int pages;
    bool hover;
  };
  for (const Row& r : {Row{"30 20", 1, 500, 1, true}, Row{"2 2", 6, 4, 2, false}, Row{"2 2", -1, 4, 2, false},
                       Row{"0 3", 1, 0, 1, false}}) {
    frame_.reset();
    folder_.Write("cfg/CgViewScene.ini", GridLayout(r.hoverKind, r.cells));
    Start();
    Seen({0});
    CPagedGrid& grid = OpenGrid();
    EXPECT_EQ(grid.GetCellsPerPage(), r.cellsPerPage) << r.cells;
    EXPECT_EQ(grid.GetPageCount(), r.pages);
    EXPECT_EQ(grid.GetHover(0) != nullptr, r.hover) << r.hoverKind;
    int pagePictures = 0;
    for (int i = 0; i < CPagedGrid::kPagePictureCount; ++i) pagePictures += grid.GetPagePicture(i) != nullptr;
    EXPECT_EQ(pagePictures, 1);  // category 12 is ignored
    Step(20, 50);
  }
}

// The grid opens the viewer by a fast call; the viewer moves on to the last
// category's entry on page 11 of category 1; back on the grid that page
// shows with no page button checked, its cell checked for 16 guarded updates.
// The viewer's own buttons bring their hints only from the start pose: a
// button re-entered while its hint goes back leaves it going; from the start
// it comes forward again.
TEST_F(CgViewTest, TheViewersHintsComeOnlyFromTheStart) {
  Start();
  Seen({0});
  CExecuteCgViewInnerScene& viewer = OpenViewer(0, 0);
  F().m_ConfigData.m_Config[kConfigShowHelp] = 1;
  VeskGameSDK4th::GameBase::CMotionTextureBase* hint = viewer.GetHints().GetShown(0);
  ASSERT_NE(hint, nullptr);
  for (int i = 0; i < 10; ++i) Step(15, 215);  // on button 0
  EXPECT_TRUE(hint->IsMoved());
  Step(200, 100);  // off the buttons: the hint goes back
  EXPECT_TRUE(hint->IsPlayReverse());
  Step(15, 215);  // button 0 again while its hint goes back
  EXPECT_TRUE(hint->IsPlayReverse());
  for (int i = 0; i < 40; ++i) Step(200, 100);
  EXPECT_FALSE(hint->IsMoved());
  Step(15, 215);
  EXPECT_TRUE(hint->IsPlay());
}

// The grid goes back over 20 frames through its Return button, as by the
// cancel key.
TEST_F(CgViewTest, TheReturnButtonGoesBackOverTwentyFrames) {
  Start();
  OpenGrid();
  Control().ClearRequestQueue();
  ClickAt(305, 5);
  ExpectReturnOverTwentyFrames();
}

TEST_F(CgViewTest, TheViewerReturnsToThePageOfTheLastPicture) {
  Start();
  Seen({0, 1044});
  CPagedGrid& grid = OpenGrid();
  ClickAt(20, 50);
  Updates(25);
  viewer_ = FindTask<CExecuteCgViewInnerScene>();
  ASSERT_NE(viewer_, nullptr);
  ASSERT_EQ(FindTask<CExecuteCgViewScene>()->GetGrid(), &grid);  // suspended, not removed
  EXPECT_EQ(ControlStack(), (std::vector<int>{FrameSceneKind::kCgView, FrameSceneKind::kNormal}));
  EXPECT_EQ(Shown(), (std::array<int, 3>{0, 0, 0}));
  ClickAt(55, 215);  // next entry: category 1, entry 44
  EXPECT_EQ(Shown(), (std::array<int, 3>{1, 44, 0}));
  Step(300, 100, false, true);
  for (int i = 0; i < 40 && CgViewSelection::Shared().returned; ++i) Updates(1);
  EXPECT_EQ(grid.GetCategory(), 1);
  EXPECT_EQ(grid.GetPage(), 11);
  for (int j = 0; j < 10; ++j) EXPECT_FALSE(grid.GetKit().GetButton(20 + j)->IsCheck()) << j;
  EXPECT_TRUE(grid.GetFront(0)->IsCheck());
  EXPECT_TRUE(FindTask<CExecuteCgViewScene>()->IsGuarded());
  // Guarded and checked for 16 updates, clicks ignored; then cleared.
  int guarded = 0;
  while (FindTask<CExecuteCgViewScene>()->IsGuarded() && guarded < 40) {
    EXPECT_TRUE(grid.GetFront(0)->IsCheck());
    Step(20, 50, true);
    EXPECT_TRUE(pointer_.guarded);
    pointer_.guarded = false;
    ++guarded;
  }
  Updates(20);
  EXPECT_EQ(FindTask<CExecuteCgViewInnerScene>(), nullptr);
  // The update that resumed the grid was the first of the 16.
  EXPECT_EQ(guarded + 1, CExecuteCgViewScene::kGuardUpdates);
  EXPECT_FALSE(grid.GetFront(0)->IsCheck());
}

// A viewer reached by a jump has no grid to go back to: its cancel key and
// its Exit button are refused, and it leaves no page for a grid to come
// back to.
TEST_F(CgViewTest, AViewerReachedByAJumpLeavesNoPageToComeBackTo) {
  Start();
  Seen({0, 1044});
  CgViewSelection::Shared() = CgViewSelection{false, 1, 44, 0};
  F().JumpScene(FrameSceneKind::kCgViewInner, 0, 0);
  Updates(2);
  viewer_ = FindTask<CExecuteCgViewInnerScene>();
  ASSERT_NE(viewer_, nullptr);
  ASSERT_EQ(Shown(), (std::array<int, 3>{1, 44, 0}));
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel key" : "Exit button");
    if (cancel) {
      Step(300, 100, false, true);
    } else {
      ClickAt(95, 215);
    }
    Updates(25);
    EXPECT_EQ(FindTask<CExecuteCgViewInnerScene>(), viewer_);
    EXPECT_TRUE(Control().GetRequestQueue().empty());
    EXPECT_FALSE(CgViewSelection::Shared().returned);
  }
}

TEST_F(CgViewTest, NextPictureWrapsWithinTheEntryAndTheCounterKeepsLeadingZeros) {
  Start();
  Seen({0, 2, 3000, 3001});
  CExecuteCgViewInnerScene& viewer = OpenViewer(0, 0);
  // Picture 1 is not seen, but a later one is: it shows.
  std::vector<int> pictures;
  for (int i = 0; i < 4; ++i) {
    pictures.push_back(viewer.GetPicture());
    viewer.NextPicture(viewer.GetPicture() + 1);
  }
  EXPECT_EQ(pictures, (std::vector<int>{0, 1, 2, 0}));
  viewer.NextPicture(1);
  EXPECT_EQ(viewer.CounterGlyphs(), (std::vector<int>{3, 0, 10, 2, 0}));  // p0..p4: "02" / "03"
  viewer.NextPicture(0);
  EXPECT_EQ(viewer.CounterGlyphs(), (std::vector<int>{3, 0, 10, 1, 0}));
  // Drawn: p4 .. p0 show glyphs 0, 1, 10, 0, 3.
  InScene([&] { F().Draw(); });
  std::vector<int> drawn;
  for (int p = 4; p >= 0; --p) {
    const std::uint32_t pixel = BackPixel(300 - 10 * p + 2, 222);
    drawn.push_back(static_cast<int>(pixel & 0xFF) / 0x10 - 1);
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 10, 0, 3}));
}

TEST_F(CgViewTest, NextEntryWalksTheUnlockedEntriesAndCategories) {
  struct Row {
    std::vector<int> seen;
    std::array<int, 3> from;  // category, entry (opened on)
    std::vector<std::array<int, 3>> steps;
  };
  const Row rows[] = {
      // Across the empty category 2 to 3, and round within the last category.
      {{3, 1044, 3000, 3001}, {0, 1, 0}, {{1, 44, 0}, {3, 0, 0}, {3, 1, 0}, {3, 0, 0}}},
      // No category with a seen picture after 1: round to the first one.
      {{4, 1000}, {0, 3, 0}, {{0, 2, 0}, {1, 0, 0}}},
      // Only one entry seen at all: it stays.
      {{5}, {0, 4, 0}, {{0, 3, 0}}},
  };
  for (const Row& r : rows) {
    frame_.reset();
    Start();
    for (int id : r.seen) Seen({id});
    CExecuteCgViewInnerScene& viewer = OpenViewer(r.from[0], r.from[1]);
    for (const auto& want : r.steps) {
      viewer.SelectEntry(viewer.GetEntry() + 1);
      viewer.SelectPicture(0);
      EXPECT_EQ(Shown(), want) << r.seen.front();
    }
  }
  // With nothing seen at all, selecting ends and changes nothing.
  frame_.reset();
  Start();
  CExecuteCgViewInnerScene& viewer = OpenViewer(1, 3);
  EXPECT_FALSE(viewer.SelectCategory(0));
  viewer.SelectEntry(7);
  viewer.SelectPicture(0);
  EXPECT_EQ(viewer.GetCategory(), 0);
}

// An entry on page 900000000 (a typo) is skipped with one line naming its
// line, and the viewer's walks stay as short as the table.
TEST_F(CgViewTest, APageFarPastTheCategoriesIsSkippedWithOneLine) {
  folder_.Write("cfg/cg_view.ini", "#p 900000000 cg\\thumb.bmp cg\\hover.bmp\nx x cg\\red.bmp\n##\n" + Table());
  vesk_test::TraceCapture trace;
  Start();
  Seen({3001});
  CExecuteCgViewInnerScene& viewer = OpenViewer(0, 0);
  EXPECT_EQ(Shown(), (std::array<int, 3>{3, 1, 0}));
  viewer.SelectEntry(viewer.GetEntry() + 1);
  viewer.SelectPicture(0);
  EXPECT_EQ(Shown(), (std::array<int, 3>{3, 1, 0}));
  int lines = 0;
  for (const std::string& line : trace.Lines()) lines += line.find("page 900000000") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(trace.Contains("cg_view.ini line 1:"));
}

TEST_F(CgViewTest, AutoAdvancesEvery301UpdatesOnToTheNextEntry) {
  Start();
  Seen({0, 2, 4});
  CExecuteCgViewInnerScene& viewer = OpenViewer(0, 0);
  ClickAt(15, 215);
  ASSERT_TRUE(viewer.IsAuto());
  std::vector<std::array<int, 3>> changes;
  std::array<int, 3> last = Shown();
  for (int n = 1; n <= 3 * 301; ++n) {
    Step(300, 100);
    if (Shown() != last) {
      last = Shown();
      changes.push_back({last[1], last[2], n});
    }
  }
  EXPECT_EQ(changes, (std::vector<std::array<int, 3>>{{0, 1, 300}, {0, 2, 601}, {2, 0, 902}}));
  ClickAt(15, 215);
  EXPECT_FALSE(viewer.IsAuto());
}

TEST_F(CgViewTest, TheWindowHidesAndComesBackFromTheBottomRow) {
  Start();
  Seen({0, 1});
  CExecuteCgViewInnerScene& viewer = OpenViewer(0, 0);
  ClickAt(75, 215);  // window button
  int x = 0, y = 0, alpha = 0;
  for (int i = 0; i < 10; ++i) Step(300, 100);
  viewer.GetWindow(&x, &y, &alpha);
  EXPECT_EQ(viewer.GetWindowStep(), 10);
  EXPECT_EQ((std::array<int, 3>{x, y, alpha}), (std::array<int, 3>{0, 20, 0}));
  // Hidden: no button reacts.
  ClickAt(35, 215);
  EXPECT_EQ(viewer.GetPicture(), 0);
  for (int i = 0; i < 10; ++i) Step(35, 239);
  EXPECT_EQ(viewer.GetWindowStep(), 0);
  viewer.GetWindow(&x, &y, &alpha);
  EXPECT_EQ((std::array<int, 3>{x, y, alpha}), (std::array<int, 3>{0, 0, 255}));
  ClickAt(35, 215);
  EXPECT_EQ(viewer.GetPicture(), 1);
}

TEST_F(CgViewTest, APictureThatDoesNotLoadLeavesItsLayerEmpty) {
  Start();
  Seen({0, 1, 2});
  CExecuteCgViewInnerScene& viewer = OpenViewer(0, 0);
  const auto at = [&](int x, int y) {
    InScene([&] { F().Draw(); });
    return BackPixel(x, y);
  };
  EXPECT_EQ(at(5, 5), 0x00FF00u);  // green over red
  EXPECT_EQ(at(100, 5), 0xFF0000u);
  vesk_test::TraceCapture trace;
  viewer.NextPicture(1);
  viewer.LoadPicture();
  EXPECT_TRUE(trace.Contains("\"cg\\none.bmp\" does not load"));
  EXPECT_EQ(at(5, 5), 0x0000FFu);
  EXPECT_FALSE(viewer.GetTexture(1).IsCreated());
  viewer.NextPicture(2);  // no second picture
  viewer.LoadPicture();
  EXPECT_EQ(at(5, 5), 0xFF0000u);
}

TEST_F(CgViewTest, WithoutALayoutTheScreensStillReturn) {
  std::remove((folder_.Path() + "/cfg/CgViewScene.ini").c_str());
  std::remove((folder_.Path() + "/cfg/CgViewSceneInner.ini").c_str());
  Start();
  Seen({0});
  CallScreen(FrameSceneKind::kCgView);
  ASSERT_NE(FindTask<CExecuteCgViewScene>(), nullptr);
  Control().ClearRequestQueue();
  Step(0, 0, false, true);
  EXPECT_FALSE(Control().GetRequestQueue().empty());
  OpenViewer(0, 0);
  Control().ClearRequestQueue();
  Step(0, 0, false, true);
  EXPECT_FALSE(Control().GetRequestQueue().empty());
}

// ---- the play view -------------------------------------------------------------------------------

TEST_F(CgViewTest, PlayViewRoomsFollowTheirFlagsAndAClickOnlyChecks) {
  std::string rooms;
  for (int i = 0; i < 5; ++i) rooms += "#p " + std::to_string(i == 4 ? 1 : 0) + " cg\\thumb.bmp cg\\hover.bmp\n";
  folder_.Write("cfg/play_view_room.ini", rooms);
  folder_.Write("cfg/PlayViewScene.ini", GridLayout());
  Start();
  F().m_ConfigData.m_PlayViewRoomFlag[0] = 1;
  F().m_ConfigData.m_PlayViewRoomFlag[1] = 1;
  F().m_ConfigData.m_PlayViewRoomFlag[4] = 1;
  F().JumpScene(FrameSceneKind::kPlayView, 0, 0);
  Updates(2);
  CPagedGrid& grid = *FindTask<CExecutePlayViewScene>()->GetGrid();
  EXPECT_TRUE(grid.GetKit().GetButton(3)->IsCheck());
  EXPECT_FALSE(grid.GetKit().GetButton(2)->IsCheck());
  EXPECT_EQ(grid.GetPageCount(), 1);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(grid.GetFront(s)->IsDisable(), s >= 2) << s;
    EXPECT_EQ(grid.GetThumbnail(s)->IsLoaded(), s < 2) << s;
  }
  Control().ClearRequestQueue();
  ClickAt(20, 50);
  EXPECT_TRUE(grid.GetFront(0)->IsCheck());
  ClickAt(60, 90);  // locked
  EXPECT_FALSE(grid.GetFront(3)->IsCheck());
  ClickAt(217, 5);  // own button
  EXPECT_TRUE(Control().GetRequestQueue().empty());
  // A reversing hover turns round when its cell is entered again.
  Step(60, 50);
  Step(60, 50);
  ASSERT_TRUE(grid.GetHover(1)->IsPlay());
  Step(300, 150);
  EXPECT_TRUE(grid.GetHover(1)->IsPlayReverse());
  Step(60, 50);
  EXPECT_TRUE(grid.GetHover(1)->IsPlay());
  // Another category clears the checks.
  grid.SelectCategory(1);
  grid.SelectCategory(0);
  EXPECT_FALSE(grid.GetFront(0)->IsCheck());
}
