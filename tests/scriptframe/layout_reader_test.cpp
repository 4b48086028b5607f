/*
 * Feeds short layout texts to CLayoutReader and checks what its key callbacks receive and what
 * reaches the trace. Keys() builds a table whose callbacks turn each entry into one string through
 * Show(), and Read() returns those strings in the order the entries were applied, so a grammar
 * case is a plain comparison of string lists. The number and message tests use their own
 * callbacks, because they need typed values, line numbers and trace output. Only the last test
 * goes through real files, in a temporary game folder.
 */
#include "scriptframe/layout_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/app_initializer.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

namespace {

using VeskGameSDK4th::GameFrameWithScript::CLayoutEntry;
using VeskGameSDK4th::GameFrameWithScript::CLayoutReader;
using VeskGameSDK4th::GameFrameWithScript::GrammarOnly;
using VeskGameSDK4th::GameFrameWithScript::LayoutKey;
using VeskGameSDK4th::GameFrameWithScript::JoinLines;
using VeskGameSDK4th::GameFrameWithScript::LayoutLines;

// Each applied entry as "key(read):line/line", fields joined by ','.
std::string Show(const CLayoutEntry& e, int lines, int fields) {
  // The read count is shown apart from the text because a line that was not read gives empty
  // fields: "#a(0):,/,/," is an entry with no lines at all.
  std::string out = e.GetKey() + "(" + std::to_string(e.GetReadCount()) + "):";
  for (int l = 0; l < lines; ++l) {
    if (l) out += "/";
    for (int f = 0; f < fields; ++f) out += (f ? "," : "") + e.Text(l, f);
  }
  return out;
}

// The callbacks keep the log pointer, so the log must outlive the returned keys. Show() asks for
// three fields on both lines of #b, so a field dropped from the second line appears as empty: "7 8
// 9" gives "7,8,".
std::vector<LayoutKey> Keys(std::vector<std::string>* log) {
  return {
      {"#a", LayoutLines(3), [log](const CLayoutEntry& e) { log->push_back(Show(e, 3, 2)); }},
      {"#b", JoinLines(LayoutLines(1, 3), LayoutLines(1)), [log](const CLayoutEntry& e) { log->push_back(Show(e, 2, 3)); }},
  };
}

std::vector<std::string> Read(const std::string& text) {
  std::vector<std::string> log;
  CLayoutReader::ReadText(text, "cfg\\t.ini", Keys(&log));
  return log;
}

}  // namespace

TEST(LayoutReader, EntriesFollowTheGrammar) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> want;
  };
  // In the skipping case #a already has its three lines, so "extra" and the first #b are passed
  // over up to ##; only the second #b is applied, ended by the end of the text.
  const Case cases[] = {
      {"full entry", "#a\nf.bmp\n1 2\n3,4\n##\n", {"#a(3):f.bmp,/1,2/3,4"}},
      {"cut short by ##", "#a\nf.bmp\n##\n#b\n##\n", {"#a(1):f.bmp,/,/,", "#b(0):,,/,,"}},
      {"extra lines and keys before ## are skipped", "#a\nx\n1 2\n3 4\nextra\n#b\n##\n#b\nq r s t\n7 8 9\n",
       {"#a(3):x,/1,2/3,4", "#b(2):q,r,s/7,8,"}},
      {"blank and comment lines do not count", "#a\n\n// note\nf // tail\n   \n  1,2\n3 4 5\n##\n",
       {"#a(3):f,/1,2/3,4"}},
      {"another letter case is no key", "#A\n1 2\n#a\n##\n", {"#a(0):,/,/,"}},
      {"a key twice is applied twice", "#b\n1\n##\n#b\n2\n##\n", {"#b(1):1,,/,,", "#b(1):2,,/,,"}},
      {"the end of the file ends an entry", "#a\nx", {"#a(1):x,/,/,"}},
      {"the rest of a key line is ignored", "#a 9 9 9\n##\n", {"#a(0):,/,/,"}},
      {"no keys", "a\n##\n# b\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.want) << c.what;
}

TEST(LayoutReader, NumbersAndLineNumbers) {
  std::vector<int> got;
  CLayoutReader::ReadText("\n#n\n12ab ab\n\n-5 +7\n##\n", "cfg\\t.ini",
                          {{"#n", LayoutLines(3), [&](const CLayoutEntry& e) {
                              got = {e.Int(0, 0), e.Int(0, 1), e.Int(1, 0), e.Int(1, 1), e.Int(2, 0), e.Int(9, 9),
                                     e.LineNumber(0), e.LineNumber(1), e.LineNumber(2)};
                            }}});
  EXPECT_EQ(got, (std::vector<int>{12, 0, -5, 7, 0, 0, 3, 5, 2}));
}

TEST(LayoutReader, WhatReachesTheMaker) {
  vesk_test::TempGameFolder folder;
  vesk_test::TraceCapture trace;
  std::vector<std::string> log;
  EXPECT_FALSE(CLayoutReader::Read("cfg\\none.ini", Keys(&log)));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(trace.Contains("cfg\\none.ini")) << (trace.Lines().empty() ? "" : trace.Lines()[0]);

  // Unknown "#" names are reported only in debug mode.
  folder.Write("cfg/t.ini", "#zz\n#a\npic.bmp\n##\n");
  bool traced = false;
  const auto keys = std::vector<LayoutKey>{{"#a", LayoutLines(2), [&](const CLayoutEntry& e) {
                                              e.TraceMissingPicture(0);
                                              traced = true;
                                            }}};
  for (const char* settings : {"", "DebugMode\t1\n"}) {
    folder.Write("cfg/init.ini", settings);
    VeskGameSDK4th::Base::CAppInitializer::SetProcessCommandLine("game.exe");
    auto init = std::make_unique<VeskGameSDK4th::Base::CAppInitializer>(nullptr, nullptr, "", 1);
    // Without this, the second pass could find the picture message left by the first.
    trace.Clear();
    EXPECT_TRUE(CLayoutReader::Read("cfg\\t.ini", keys));
    EXPECT_TRUE(traced);
    EXPECT_TRUE(trace.Contains("\"pic.bmp\" of #a does not load (cfg\\t.ini line 3)"));
    // The empty settings string begins with its terminator, so the first pass expects no report of
    // #zz and the second expects one.
    EXPECT_EQ(trace.Contains("cfg\\t.ini line 1: \"#zz\""), *settings != 0) << settings;
  }
  // A file that gives no entry names its first line that is no key, whatever
  // the mode; one with entries does not.
  trace.Clear();
  CLayoutReader::ReadText("// the maker's notes\n\ngarbage here\nmore\n", "cfg\\t.ini", keys);
  CLayoutReader::ReadText("stray\n#a\n##\n", "cfg\\u.ini", GrammarOnly(keys));
  // The whole list is compared, so "more" and "stray" must add nothing: one entry, even without
  // lines, is enough to keep the second text quiet.
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{"vesk: cfg\\t.ini:3: cannot read \"garbage\": no key of this layout "
                                                    "file (keys begin with #); nothing of it is used"});
}
