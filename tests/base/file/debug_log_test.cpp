/*
 * Exercises the run log through real files: a test points a CDebugWindow at a temporary folder,
 * starts the log, writes, closes it and only then reads log.txt back. LogLines cuts that text up;
 * in a fresh one-run log, index 0 is the header and the last two lines are the closing rule and a
 * blank. The DebugTrace tests go through the shared CDebugWindow instance instead of a local one,
 * so they put its state back before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/debug_trace.h"
#include "base/debug_window.h"
#include "platform/win32/shift_jis.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

using VeskGameSDK4th::Base::Auxiliary::CDebugWindow;

namespace {

// Splits at CR LF only, so a lone line feed stays inside its line. Blank lines are kept, but a
// final CR LF adds no extra entry: "a\r\n\r\n" gives "a" and "".
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Builds an old log of four lines per run (header, text, closing rule, blank) after one line that
// belongs to no run. The run number stands in for the day, which lets a test tell which runs
// survived.
std::string RunLog(int runs) {
  std::string log = "text before any run\r\n";
  for (int i = 1; i <= runs; ++i)
    log += "### --------------2026/01/" + std::to_string(i) + "-------------- ###\r\nline of run " +
           std::to_string(i) + "\r\n ---------end of process--------- \r\n\r\n";
  return log;
}

int Headers(const std::string& text) {
  int n = 0;
  // rfind with position 0 can match only at the start of the line, so the "###" that closes a
  // header is not counted again.
  for (const auto& l : LogLines(text)) n += l.rfind("### ", 0) == 0;
  return n;
}

}  // namespace

TEST(DebugLog, StartsANewLogWithItsFolderAndHeader) {
  vesk_test::TempGameFolder game;
  CDebugWindow window;
  window.SetLogFolder(game.Path() + "\\user\\Morvel");
  window.StartLog();
  ASSERT_TRUE(window.IsLogging());
  // The "%d" sits in the argument, not in the format, and must come out untouched.
  window.Output("CFile::Load() %s\n\n", "100%d.bmp");
  window.CloseLog();
  EXPECT_FALSE(window.IsLogging());
  auto lines = LogLines(game.Read("user/Morvel/log.txt"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 18), "### --------------");
  EXPECT_EQ(lines[0].size(), 18u + 19 + 18);  // "yyyy/mm/dd hh:mm:ss" between the rules
  EXPECT_EQ(lines[1], "CFile::Load() 100%d.bmp\n");  // one line feed is dropped per stage
  EXPECT_EQ(lines[2].substr(0, 25), " ---------end of process ");
  EXPECT_EQ(lines[3], "");
}

// Ten runs are the edge: with 10 nothing is cut and even the text before the first header stays.
// With 14 the log begins at run 14 - 9 = 5, so runs 5 to 14 remain, and the header of the run just
// started makes 11.
TEST(DebugLog, KeepsTheLastTenRunsAtStart) {
  for (int runs : {10, 11, 14}) {
    vesk_test::TempGameFolder game;
    game.Write("log.txt", RunLog(runs));
    CDebugWindow window;
    window.SetLogFolder(game.Path());
    window.StartLog();
    window.CloseLog();
    std::string log = game.Read("log.txt");
    EXPECT_EQ(Headers(log), std::min(runs, 10) + 1) << runs;
    EXPECT_FALSE(std::filesystem::exists(game.Native("backup_log.txt")));
    auto lines = LogLines(log);
    if (runs > 10) {
      // The trimmed log starts at the 10th-last header.
      EXPECT_EQ(lines[0], "### --------------2026/01/" + std::to_string(runs - 9) + "-------------- ###") << runs;
      EXPECT_EQ(lines[1], "line of run " + std::to_string(runs - 9));
    } else {
      EXPECT_EQ(lines[0], "text before any run");
    }
  }
}

TEST(DebugLog, AnUnwritableLogSwitchesLoggingOff) {
  vesk_test::TempGameFolder game;
  // A plain file takes the folder's name, so no folder can be made beneath it and the log cannot
  // be opened.
  game.Write("blocker", "a file where the folder should be");
  CDebugWindow window;
  window.SetLogFolder(game.Path() + "\\blocker\\user");
  window.StartLog();
  EXPECT_FALSE(window.IsLogging());
  window.Output("nothing happens");
}

// DebugTrace is logged whether or not the window is shown, while DebugPrint is dropped until
// Show(). That is why "shown 2" directly follows the trace line in both the capture and the log.
TEST(DebugTrace, ReachesTheLogAndPrintOnlyWithTheWindow) {
  vesk_test::TempGameFolder game;
  CDebugWindow& window = CDebugWindow::GetInstance();
  window.SetLogFolder(game.Path());
  window.StartLog();
  vesk_test::TraceCapture capture;
  DebugTrace("CTest::Run() 失敗 %d%%", 5);
  DebugPrint("dropped %d", 1);
  window.Show();
  DebugPrint("shown %d", 2);
  // The shared instance outlives this test, so it is hidden, closed and given another folder for
  // the tests that follow.
  window.Hide();
  window.CloseLog();
  window.SetLogFolder("");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"CTest::Run() 失敗 5%", "shown 2"}));
  auto lines = LogLines(game.Read("log.txt"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "CTest::Run() 失敗 5%");
  EXPECT_EQ(lines[2], "shown 2");
}

// "DebugMode" shows the window: from then on each trace line is also
// written to standard error, as the log has it.
TEST(DebugTrace, AShownWindowCopiesEachLineToStandardError) {
  // No log is started here: the copy to standard error depends on the window being shown, not on
  // an open log. The "hidden" lines on either side prove that Show() and Hide() take effect at
  // once.
  CDebugWindow& window = CDebugWindow::GetInstance();
  testing::internal::CaptureStderr();
  DebugTrace("hidden %d", 1);
  window.Show();
  DebugTrace("画像ロード失敗:%s (%s)", "bg\\none.bmp", "scr\\a.txt, command 3: LoadBg");
  window.Hide();
  DebugTrace("hidden %d", 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "画像ロード失敗:bg\\none.bmp (scr\\a.txt, command 3: LoadBg)\n");
}

// One line mixes both encodings, so the conversion cannot treat it as a whole: the UTF-8 parts
// must pass unchanged while the Shift-JIS parts are converted.
TEST(DebugLog, ShiftJisArgumentsAreWrittenAsUtf8) {
  vesk_test::TempGameFolder game;
  CDebugWindow window;
  window.SetLogFolder(game.Path());
  window.StartLog();
  // A UTF-8 message with a Shift-JIS file name ("テスト.bmp") and a lone
  // half-width katakana byte.
  window.Output("CFile::Load() 失敗 [%s] \xB1", platform::Utf8ToShiftJis("テスト.bmp").c_str());
  window.CloseLog();
  auto lines = LogLines(game.Read("log.txt"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "CFile::Load() 失敗 [テスト.bmp] ｱ");
}

TEST(DebugLog, LinesFromSeveralThreadsNeverMix) {
  vesk_test::TempGameFolder game;
  CDebugWindow window;
  window.SetLogFolder(game.Path());
  window.StartLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&window, t] {
      // The tail is 40 copies of a letter that belongs to the thread, 'c' for thread 2, so a line
      // torn by another thread shows up. No two lines are equal, which keeps the counting of
      // repeats out of this test.
      for (int i = 0; i < 200; ++i) window.Output("thread %d line %d %s", t, i, std::string(40, 'a' + t).c_str());
    });
  for (auto& th : threads) th.join();
  window.CloseLog();
  auto lines = LogLines(game.Read("log.txt"));
  // One header, 4 * 200 lines, then the closing rule and its blank line.
  ASSERT_EQ(lines.size(), 1u + 800 + 2);
  int seen[4] = {};
  for (std::size_t i = 1; i <= 800; ++i) {
    int t = -1, n = -1;
    // Width 63 leaves room for the terminating zero; a tail of more than 40 letters would still be
    // read far enough to fail the comparison.
    char tail[64] = {};
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "thread %d line %d %63s", &t, &n, tail), 3) << lines[i];
    // Must stop the test here, since t is the index into seen on the next line.
    ASSERT_TRUE(t >= 0 && t < 4);
    EXPECT_EQ(n, seen[t]++);  // each thread's lines in its own order
    EXPECT_EQ(std::string(tail), std::string(40, 'a' + t));
  }
}

// A line repeated every frame is written once with its count (and again
// after every thousand, so a growing log shows it goes on); a flood of
// distinct lines stops at the run's limit with one line saying so.
TEST(DebugLog, RepeatsAreCountedAndARunsPartIsBounded) {
  vesk_test::TempGameFolder game;
  CDebugWindow window;
  window.SetLogFolder(game.Path());
  window.StartLog();
  const std::string same = "vesk: s.nut:3: GetSin takes 1 argument, given 0";
  // The first call is written and the next 1000 are counted; call 1002 is written afresh and 1000
  // more are counted; call 2003 is written again and leaves 497. The count still open is written
  // when a different line arrives or the log is closed.
  for (int i = 0; i < 2500; ++i) window.Output("%s", same.c_str());
  window.Output("other");
  window.Output("other");
  window.CloseLog();
  auto lines = LogLines(game.Read("log.txt"));
  ASSERT_GE(lines.size(), 3u);
  // Drops the header in front and the closing rule and blank line behind.
  const std::vector<std::string> body(lines.begin() + 1, lines.end() - 2);
  EXPECT_EQ(body, (std::vector<std::string>{same, "(the line above, 1000 times more)", same,
                                            "(the line above, 1000 times more)", same,
                                            "(the line above, 497 times more)", "other",
                                            "(the line above, 1 time more)"}));
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 25), " ---------end of process ");

  // Distinct lines (a script that says something new every frame): the run
  // stops at its limit; the next run logs again.
  game.Write("log.txt", "");
  const std::string filler(1000, 'x');
  for (int run = 0; run < 2; ++run) {
    window.StartLog();
    // Each line takes over 1000 bytes, so 6000 of them make about 6 MB, well past the 4 MiB named
    // in the stop line.
    for (int i = 0; i < 6000; ++i) window.Output("line %d %s", i, filler.c_str());
    window.CloseLog();
  }
  const std::string log = game.Read("log.txt");
  // Allows 300 bytes a run beyond the limit for what is written besides the counted lines.
  EXPECT_LE(log.size(), 2 * (CDebugWindow::kRunLogLimit + 300));
  lines = LogLines(log);
  const std::string stop = "(log.txt stops here for this run: it has written 4 MiB; later lines are not logged)";
  // One notice per run, however many lines come after it. The second run finds a file already full
  // from the first and still logs, so the limit counts a run's own output and not the file's size.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), stop), 2);
  EXPECT_EQ(Headers(log), 2);
  // What comes first in a run is kept.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "line 0 " + filler);
}
