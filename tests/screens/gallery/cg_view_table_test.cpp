/*
 * Checks how the gallery moves between pictures, counts them and picks the name to show, using
 * small tables written to a test folder. Each walk test builds a table text, loads it into a
 * configuration, marks some pictures as seen and then calls the walk functions. Those take a Place
 * (category, item, picture), change it in place and return whether there was a seen picture to
 * stop at. The table has to be on disk before the configuration is constructed, and the seen marks
 * come after that.
 */
#include "screens/gallery/cg_view_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/trace_capture.h"
#include "support/user_folder.h"

namespace {

using cg_view::CConfigData;
using cg_view::Place;

// A table of "#p category thumbnail" entries, each with its pictures p<category>_<item>_<n>.bmp.
std::string Table(const std::vector<std::pair<int, int>>& entries) {
  std::string text;
  // Counts the items per category, so repeated categories get rising item numbers: {0, 2} then {0,
  // 1} give p0_0 and p0_1. The names thus match the Place that reaches them. A category indexes
  // this array directly and must stay within 0 to 15.
  int item[16] = {};
  for (const auto& [category, pictures] : entries) {
    const std::string stem = "p" + std::to_string(category) + "_" + std::to_string(item[category]++);
    text += "#p " + std::to_string(category) + " " + stem + "_t.bmp\n";
    for (int n = 0; n < pictures; ++n) text += "x x " + stem + "_" + std::to_string(n) + ".bmp\n";
    text += "##\n";
  }
  return text;
}

// A configuration loaded from its own table. The config is optional so that its construction can
// wait until the constructor body has written the file; as the later member it is also destroyed
// before the folder.
struct Gallery {
  explicit Gallery(const std::string& table, const std::vector<std::string>& seen = {}) {
    folder.Write("cfg/cg_view.ini", table);
    config.emplace();
    config->Reset();
    // Marks go by picture file name, so they must be spelled as the table spells them.
    for (const std::string& name : seen) config->SetCgViewSeen(name);
  }
  vesk_test::UserFolder folder;
  std::optional<CConfigData> config;
};

using Walk = bool (*)(const CConfigData&, Place&);

// Category 0: items of 2, 1 and 3 pictures; category 2: one item of 2; category
// 5: two items of 1 and 2. Categories 1, 3 and 4 are empty.
const std::vector<std::pair<int, int>> kHoles = {{0, 2}, {0, 1}, {0, 3}, {2, 2}, {5, 1}, {5, 2}};
// In table order the stops are {0,0,1}, {0,2,0}, {0,2,2}, {2,0,1} and {5,1,0}. Items 0_1 and 5_0
// have no seen picture at all, which makes them the holes to step over.
const std::vector<std::string> kHolesSeen = {"p0_0_1.bmp", "p0_2_0.bmp", "p0_2_2.bmp", "p2_0_1.bmp", "p5_1_0.bmp"};

// Going back is not the reverse of going forward. Next leads from {0,2,2} to {2,0,1}, but Prev
// from {2,0,1} goes to {5,1,0}, because leaving item 0 backwards jumps to the last category, not
// the one before.
TEST(CgViewTable, WalksStepThroughSeenPicturesOnlyAcrossHolesAndEmptyCategories) {
  Gallery g(Table(kHoles), kHolesSeen);
  struct Case {
    const char* name;
    Walk walk;
    Place from, to;
  };
  const Case cases[] = {
      {"next within an item", cg_view::NextSeen, {0, 2, 0}, {0, 2, 2}},
      {"next skips an unseen item", cg_view::NextSeen, {0, 0, 1}, {0, 2, 0}},
      {"next over empty categories", cg_view::NextSeen, {0, 2, 2}, {2, 0, 1}},
      {"next from the last wraps to category 0", cg_view::NextSeen, {5, 1, 0}, {0, 0, 1}},
      {"prev within an item", cg_view::PrevSeen, {0, 2, 2}, {0, 2, 0}},
      {"prev to an earlier item's last seen", cg_view::PrevSeen, {0, 2, 0}, {0, 0, 1}},
      {"prev from an item 0 goes to the last category", cg_view::PrevSeen, {2, 0, 1}, {5, 1, 0}},
      {"prev from the first goes to the last category", cg_view::PrevSeen, {0, 0, 1}, {5, 1, 0}},
      {"in item wraps forward", cg_view::NextInItem, {0, 2, 2}, {0, 2, 0}},
      {"in item wraps back", cg_view::PrevInItem, {0, 2, 0}, {0, 2, 2}},
      {"in item with one seen stays", cg_view::NextInItem, {0, 0, 1}, {0, 0, 1}},
      {"in item without the item walks the table", cg_view::NextInItem, {0, 7, 0}, {2, 0, 1}},
      {"select an item seen at 0", cg_view::SelectItem, {0, 2, 1}, {0, 2, 0}},
      {"select an item unseen at 0", cg_view::SelectItem, {0, 0, 0}, {0, 0, 1}},
      {"select past the category's end", cg_view::SelectItem, {0, 3, 0}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place place = c.from;
    ASSERT_TRUE(c.walk(*g.config, place));
    EXPECT_EQ(place, c.to) << place.category << " " << place.item << " " << place.picture;
    // Checked apart from the expected place, so a mistaken row that names an unseen picture fails
    // too.
    EXPECT_TRUE(cg_view::IsSeen(*g.config, place));
  }
}

TEST(CgViewTable, WalksEndWhenNothingIsSeenOrTheLastCategoryIsEmpty) {
  const Walk walks[] = {cg_view::NextSeen, cg_view::PrevSeen, cg_view::NextInItem, cg_view::PrevInItem,
                        cg_view::SelectItem};
  {
    SCOPED_TRACE("nothing seen");
    Gallery g(Table(kHoles));
    for (Walk walk : walks) {
      // This start is itself an unseen picture, so no walk may settle for staying where it is.
      Place place{0, 1, 0};
      EXPECT_FALSE(walk(*g.config, place));
    }
  }
  {
    SCOPED_TRACE("no table");
    Gallery g("");
    for (Walk walk : walks) {
      Place place{5, 0, 0};
      EXPECT_FALSE(walk(*g.config, place));
    }
  }
  {
    // Back from category 0's first item leads to the last category, which
    // has no item: nothing to stand on, rather than item -1.
    SCOPED_TRACE("empty last category");
    Gallery g(Table({{0, 2}, {1, 1}}), {"p0_0_1.bmp"});
    Place place{0, 0, 1};
    EXPECT_FALSE(cg_view::PrevSeen(*g.config, place));
    // The place is set afresh because nothing here relies on what a failed walk leaves in it.
    // Category 1's picture is unseen, so {0,0,1} is the only stop.
    place = Place{0, 0, 0};
    ASSERT_TRUE(cg_view::NextSeen(*g.config, place));
    EXPECT_EQ(place, (Place{0, 0, 1}));
  }
}

// A count of 0 means the item exists with nothing seen, while -1 means there is no such item: past
// the end, in an empty category or below zero.
TEST(CgViewTable, CountsAndPageTabs) {
  Gallery g(Table(kHoles), kHolesSeen);
  EXPECT_EQ(cg_view::PictureCount(*g.config, 0, 2), 3);
  EXPECT_EQ(cg_view::SeenCount(*g.config, 0, 2), 2);
  EXPECT_EQ(cg_view::SeenCount(*g.config, 0, 1), 0);
  EXPECT_EQ(cg_view::PictureCount(*g.config, 0, 3), -1);
  EXPECT_EQ(cg_view::PictureCount(*g.config, 1, 0), -1);
  EXPECT_EQ(cg_view::PictureCount(*g.config, 0, -1), -1);
  struct Case {
    int items, tabs;
  };
  // Twelve items fill a tab and a started tab counts whole, with at least one tab even for no
  // items: 12 gives 1, 13 gives 2, 40 gives 4.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{12, 1}, Case{13, 2}, Case{24, 2}, Case{25, 3}, Case{40, 4}})
    EXPECT_EQ(cg_view::PageTabCount(c.items), c.tabs) << c.items;
}

TEST(CgViewTable, TitleVersionSwapsTheSevenNamesBothWays) {
  struct Case {
    const char* name;
    int mark;
    const char* shown;
  };
  // Mark 1 turns a listed 00x ending into 10x, and mark 0 turns a listed 10x into 00x. The whole
  // name has to match: cg_001_016_005 changes, its neighbour cg_001_016_006 does not.
  const Case cases[] = {
      {"cg\\cg_001_016_005.bmp", 1, "cg\\cg_001_016_105.bmp"},
      {"cg\\cg_010_006_004.bmp", 1, "cg\\cg_010_006_104.bmp"},
      {"cg\\cg_004_003_106.bmp", 0, "cg\\cg_004_003_006.bmp"},
      {"cg\\cg_001_020_103.bmp", 0, "cg\\cg_001_020_003.bmp"},
      // The other way round, another mark or another name stays as it is.
      {"cg\\cg_001_016_105.bmp", 1, "cg\\cg_001_016_105.bmp"},
      {"cg\\cg_001_016_005.bmp", 0, "cg\\cg_001_016_005.bmp"},
      {"cg\\cg_001_016_005.bmp", 3, "cg\\cg_001_016_005.bmp"},
      {"cg\\cg_001_016_006.bmp", 1, "cg\\cg_001_016_006.bmp"},
      {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cg_view::SwapTitleVersion(c.name, c.mark), c.shown) << c.name << " " << c.mark;
}

// A page number that is a typo (or the end of a longer number) neither
// stretches the walks nor overflows their bounds: its entry is skipped at
// once, said once with its line, however often the list is read.
TEST(CgViewTable, PagesOutsideTheCategoriesAreSkippedWithOneLine) {
  struct Case {
    const char* page;
    const char* said;
  };
  const Case cases[] = {{"900000000", "line 4: the gallery page 900000000"},
                        {"2147483647", "line 4: the gallery page 2147483647"},
                        {"-3", "line 4: the gallery page -3"},
                        {"7", "line 4: the gallery has no category 7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Capturing starts before the configuration is built, so a line written while the list is
    // being read is counted as well.
    vesk_test::TraceCapture trace;
    Gallery g("#p 0 a_t.bmp\nx x a.bmp\n##\n#p " + std::string(c.page) + " far_t.bmp\nx x far.bmp\n##\n#p 5 b_t.bmp\n"
              "x x b.bmp\n##\n",
              {"a.bmp", "b.bmp", "far.bmp"});
    CConfigData again;  // the settings screen's copy reads the list too
    cg_view::NoteUnshownPages(*g.config);
    cg_view::NoteUnshownPages(*g.config);
    int lines = 0;
    for (const std::string& line : trace.Lines()) lines += line.find("line 4:") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(trace.Contains(c.said));
    EXPECT_LE(g.config->GetCgViewCategoryNum(), CConfigData::kCgViewPageCount);
    const auto started = std::chrono::steady_clock::now();
    Place place{0, 0, 0};
    ASSERT_TRUE(cg_view::SelectItem(*g.config, place));
    // Only a.bmp and b.bmp can be reached, so the walk alternates between categories 5 and 0. It
    // ends on {5,0,0}, from where Prev jumps to the last category and lands on the same picture
    // again.
    for (const Place want : {Place{5, 0, 0}, Place{0, 0, 0}, Place{5, 0, 0}}) {
      ASSERT_TRUE(cg_view::NextSeen(*g.config, place));
      EXPECT_EQ(place, want);
    }
    // Back from an item's first picture: the last category.
    ASSERT_TRUE(cg_view::PrevSeen(*g.config, place));
    EXPECT_EQ(place, (Place{5, 0, 0}));
    // The time limit catches a walk that gives right answers but still steps through a huge range
    // of empty categories.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  }
}

}  // namespace
