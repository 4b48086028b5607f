/*
 * Exercises the script command controller by turning small command lists into script bytes with
 * WriteTalkScript and loading them from memory. The loading tests check which files are refused
 * and how ids and links are settled. The execution tests plug in a fake factory that is also its
 * own translator: the control asks it for an object by code, runs it, and acts on the number it
 * returns. That fake records the ids it ran, so the tests can compare the path taken with the
 * current id left in the control.
 */
#include "talk/script_command_control.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "support/trace_capture.h"
#include "writers/talk_script_writer.h"

namespace {

using namespace VeskGameSDK4th::GameLibrary;

TALK_COMMAND Cmd(std::int32_t id, std::int32_t code, std::int32_t next) {
  TALK_COMMAND c;
  c.id = id;
  c.code = code;
  c.nextId = next;
  return c;
}

bool LoadBytes(CScriptCommandControl& control, const std::vector<std::uint8_t>& bytes) {
  return control.LoadFromMemory(bytes.data(), bytes.size(), "t.scr");
}

// A factory whose translators answer scripted results per code, in turn.
class ScriptedFactory : public IScriptTranslatorFactory, public IScriptTranslator {
 public:
  // Each list needs at least one entry, because Execute calls front() on it without a check. A
  // code with no key gets no translator at all.
  std::map<int, std::vector<int>> results;  // code -> results, the last repeats
  std::vector<std::int32_t> ran;
  CScriptCommandControl* control = nullptr;
  std::int32_t jumpTo = 0;

  IScriptTranslator* Create(int code) override { return results.count(code) ? this : nullptr; }
  // Create hands out this same object, which the test owns on its stack, so there is nothing to
  // free here.
  void Destroy(IScriptTranslator*) override {}
  int Execute(TALK_COMMAND& c) override {
    ran.push_back(c.id);
    auto& list = results[c.code];
    int r = list.front();
    // With {0, 0, 1} the answers are 0, 0, 1 and then 1 for good, since the last entry is kept.
    if (list.size() > 1) list.erase(list.begin());
    // The jump happens during the command's own run, so control must be set before a script that
    // returns 4 is executed.
    if (r == 4) control->SetPosition(jumpTo);
    return r;
  }
};

TEST(ScriptCommandControl, RefusesBrokenFiles) {
  std::vector<TALK_COMMAND> list = {Cmd(1, 0, 2), Cmd(2, 5, 0)};
  list[1].strings[0] = "abc";
  const std::size_t full = WriteTalkScript(list).size();
  struct Case {
    const char* name;
    TalkScriptWriteOptions options;
  };
  // The size must match the highest index filled below; a new case needs a larger vector first.
  std::vector<Case> cases(7);
  cases[0] = {"19th byte not zero", {}};
  cases[0].options.wrongMagic = true;
  cases[1] = {"truncated record", {}};
  cases[1].options.truncateAt = full - 3;
  cases[2] = {"string length 0", {}};
  cases[2].options.rawStringLength = 0;
  cases[2].options.rawStringCommand = 1;
  cases[3] = {"string length past the end", {}};
  cases[3].options.rawStringLength = 100000;
  cases[3].options.rawStringCommand = 1;
  cases[4] = {"negative label length", {}};
  cases[4].options.rawStringLength = -5;
  cases[4].options.rawStringIndex = -1;
  cases[5] = {"huge count", {}};
  cases[5].options.count = 0xFFFFFFFFu;
  cases[6] = {"one record too many", {}};
  cases[6].options.count = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vesk_test::TraceCapture trace;
    CScriptCommandControl control;
    EXPECT_FALSE(LoadBytes(control, WriteTalkScript(list, c.options)));
    EXPECT_EQ(control.GetCount(), 0u);
    EXPECT_EQ(control.GetScriptName(), "");
    EXPECT_FALSE(trace.Lines().empty());
  }
  // The same list with default options loads, which ties the refusals above to the changed option.
  CScriptCommandControl control;
  ASSERT_TRUE(LoadBytes(control, WriteTalkScript(list)));
  EXPECT_EQ(control.FindById(2)->strings[0], "abc");
  EXPECT_EQ(control.GetScriptName(), "t.scr");
}

TEST(ScriptCommandControl, IdsAndLinks) {
  std::vector<TALK_COMMAND> list = {Cmd(1, 0, 7), Cmd(7, 5, 99), Cmd(0, 5, 0), Cmd(7, 2, 0), Cmd(0, 5, 0)};
  list[1].branchIds[0] = 1;
  list[1].branchIds[1] = 55;
  list[3].strings[0] = "second";
  CScriptCommandControl control;
  ASSERT_TRUE(LoadBytes(control, WriteTalkScript(list)));
  const auto& cmds = control.GetCommands();
  EXPECT_EQ(cmds[1]->nextId, 0);  // unknown next id
  EXPECT_EQ(cmds[1]->branchIds[0], 1);
  EXPECT_EQ(cmds[1]->branchIds[1], 0);  // unknown branch id
  EXPECT_EQ(cmds[2]->id, 8);            // max(2, 7) + 1
  EXPECT_EQ(cmds[4]->id, 9);
  // The later command with id 7 stays in the list but cannot be reached by id.
  EXPECT_EQ(control.FindById(7), cmds[1].get());  // the first wins
  EXPECT_EQ(control.FindById(0), nullptr);
  EXPECT_EQ(control.GetCurrentId(), 1);
  // A failed move doesn't keep the old position: the current id drops from 1 to 0.
  EXPECT_EQ(control.SetPosition(42), nullptr);
  EXPECT_EQ(control.GetCurrentId(), 0);

  CScriptCommandControl low;
  ASSERT_TRUE(LoadBytes(low, WriteTalkScript({Cmd(1, 0, 0), Cmd(0, 5, 0)})));
  // max(2, 1) + 1 = 3, so id 2 is passed over although no command uses it.
  EXPECT_EQ(low.GetCommands()[1]->id, 3);

  // A fresh id past the largest int32 cannot be given.
  vesk_test::TraceCapture trace;
  CScriptCommandControl full;
  EXPECT_FALSE(LoadBytes(full, WriteTalkScript({Cmd(1, 0, 0), Cmd(INT32_MAX, 5, 0), Cmd(0, 5, 0)})));
  EXPECT_EQ(full.GetCount(), 0u);
}

TEST(ScriptCommandControl, ExecuteResults) {
  // Declared before the control so that it is destroyed after it, as the control holds a pointer
  // to it.
  ScriptedFactory f;
  CScriptCommandControl control(&f);
  f.control = &control;

  // The start marker alone runs nothing.
  ASSERT_TRUE(LoadBytes(control, WriteTalkScript({Cmd(1, 0, 0)})));
  std::int32_t last = -1;
  EXPECT_TRUE(control.Execute(&last));
  EXPECT_TRUE(f.ran.empty());
  EXPECT_EQ(control.GetCurrentId(), 0);
  EXPECT_FALSE(control.Execute(&last));

  // 2, 2, 1 in one call; 0 again next call; 4 goes on from the new place;
  // an empty slot (code 23) traces and goes on.
  f.results = {{10, {2}}, {11, {1}}, {12, {0, 0, 1}}, {13, {4}}, {14, {1}}};
  f.jumpTo = 8;
  ASSERT_TRUE(LoadBytes(control, WriteTalkScript({Cmd(1, 0, 2), Cmd(2, 10, 3), Cmd(3, 10, 4), Cmd(4, 11, 5),
                                                  Cmd(5, 12, 6), Cmd(6, 13, 7), Cmd(7, 14, 0), Cmd(8, 23, 9),
                                                  Cmd(9, 14, 0)})));
  f.ran.clear();
  EXPECT_TRUE(control.Execute(&last));
  EXPECT_EQ(f.ran, (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(last, 4);  // the command that ran last
  EXPECT_EQ(control.GetCurrentId(), 5);
  EXPECT_TRUE(control.Execute(&last));
  EXPECT_TRUE(control.Execute(&last));
  // Code 12 has answered 0 twice, so command 5 is still current and its next answer is 1.
  EXPECT_EQ(control.GetCurrentId(), 5);
  // Drops the two waiting runs of 5, so the list below shows only its final one.
  f.ran.clear();
  {
    vesk_test::TraceCapture trace;
    EXPECT_TRUE(control.Execute(&last));  // 5 done (1)
    EXPECT_TRUE(control.Execute(&last));  // 6 jumps to 8, 8 has no object, 9 done
    EXPECT_TRUE(trace.Contains("IScriptTranslatorFactory::Create()"));
  }
  // 8 is missing because no translator ran for it, and 7 because the jump from 6 overrode its next
  // id.
  EXPECT_EQ(f.ran, (std::vector<std::int32_t>{5, 6, 9}));
  EXPECT_EQ(control.GetCurrentId(), 0);
  EXPECT_FALSE(control.Execute(&last));
}

TEST(ScriptCommandControl, EndlessChainIsBounded) {
  ScriptedFactory f;
  f.results = {{10, {2}}};
  CScriptCommandControl control(&f);
  f.control = &control;
  ASSERT_TRUE(LoadBytes(control, WriteTalkScript({Cmd(1, 0, 2), Cmd(2, 10, 3), Cmd(3, 10, 2)})));
  vesk_test::TraceCapture trace;
  std::int32_t last = 0;
  EXPECT_TRUE(control.Execute(&last));
  EXPECT_EQ(f.ran.size(), 2u);  // marker + two commands = three steps
  EXPECT_TRUE(trace.Contains("CScriptCommandControl::Execute()"));
  EXPECT_TRUE(control.Execute(&last));  // goes on
  // The second call resumes at 2 and again takes three steps, 2, 3, 2, all of them translator runs
  // this time, so 2 + 3 = 5.
  EXPECT_EQ(f.ran.size(), 5u);
}

}  // namespace
