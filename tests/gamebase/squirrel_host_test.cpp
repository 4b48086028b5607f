/*
 * Runs small scripts from a temporary game folder through the Squirrel host and checks what they
 * leave behind. The scripts call C++ members bound as natives, which read arguments and push
 * results through the host and note what they saw in a log, while compile and run-time errors
 * gather in one global list. The fixture opens the machine and sets its handlers, hands it to the
 * host and binds the natives last, because a host without a machine refuses them. Further tests
 * cover such a host, closing one, and printed text, which reaches the debug window only while that
 * is shown.
 */
#include "gamebase/squirrel_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/debug_window.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

namespace {

using VeskGameSDK4th::Base::Auxiliary::CDebugWindow;
using VeskGameSDK4th::GameBase::CSquirrel;
using VeskGameSDK4th::GameBase::ISqFuncObj;

// Global because the two error callbacks are plain functions with no link to the fixture. SetUp
// empties it, so one test's errors do not show up in the next.
std::vector<std::string> g_Errors;

// Squirrel calls an error handler with the environment at stack position 1 and the thrown value at
// 2. A thrown value that is not a string fails sq_getstring and is not recorded.
SQInteger RuntimeError(HSQUIRRELVM vm) {
  const SQChar* text = nullptr;
  if (sq_gettop(vm) >= 2 && SQ_SUCCEEDED(sq_getstring(vm, 2, &text))) g_Errors.push_back(text);
  return 0;
}

void CompileError(HSQUIRRELVM, const SQChar* desc, const SQChar*, SQInteger line, SQInteger) {
  g_Errors.push_back("compile: " + std::string(desc) + " line " + std::to_string(line));
}

// The natives of the tests, bound as members the way the frame binds its own.
struct Natives {
  std::vector<std::string> log;

  // Every getter on each of the first five positions.
  int Probe(CSquirrel* host) {
    std::string row;
    // Five positions are one more than the scripts here pass, so the last one reads past the
    // arguments.
    for (int i = 0; i < 5; ++i) {
      std::string s;
      host->GetArgString(s, i);
      // One group per position, as bool, integer, float, string. std::to_string writes six
      // decimals, so 2.5 becomes "2.500000" and is cut to "2.5"; an integer 7 gives "F,7,0.0,;".
      row += (host->GetArgBool(i) ? "T" : "F") + std::string(",") + std::to_string(host->GetArgInt(i)) + "," +
             std::to_string(host->GetArgFloat(i)).substr(0, 3) + "," + s + ";";
    }
    log.push_back(row);
    return 0;
  }
  // Pushes a result of the kind given by its integer argument (4: none).
  int Give(CSquirrel* host) {
    // The returned count tells the machine whether the top of the stack is a result. With 0 the
    // script gets null.
    switch (host->GetArgInt(0)) {
      case 0: host->PushBool(true); return 1;
      case 1: host->PushInt(-42); return 1;
      case 2: host->PushFloat(2.5f); return 1;
      case 3: host->PushString("text"); return 1;
      default: return 0;
    }
  }
  int Note(CSquirrel* host) {
    std::string s;
    host->GetArgString(s, 0);
    log.push_back(s);
    return 0;
  }
  int Other(CSquirrel*) {
    log.push_back("other");
    return 0;
  }
  // The value of sq_suspendvm has to be returned unchanged, since it is what makes the machine
  // suspend. An ordinary result count would let the script run on.
  int Wait(CSquirrel* host) { return sq_suspendvm(host->GetVM()); }
};

class SquirrelHost : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Errors.clear();
    HSQUIRRELVM vm = sq_open(1024);
    sq_setprintfunc(vm, &CSquirrel::_Print);
    sq_setcompilererrorhandler(vm, &CompileError);
    // sq_seterrorhandler takes its closure from the top of the stack and pops it, so the closure
    // is pushed right before.
    sq_newclosure(vm, &RuntimeError, 0);
    sq_seterrorhandler(vm);
    host.SetVM(vm);
    host.RegisterNative("probe", &natives, &Natives::Probe);
    host.RegisterNative("give", &natives, &Natives::Give);
    host.RegisterNative("note", &natives, &Natives::Note);
    host.RegisterNative("wait", &natives, &Natives::Wait);
  }

  bool Load(const std::string& source) {
    // Each load overwrites the same file, so a test can run several sources in turn. The backslash
    // in the name below also checks that the host accepts that separator.
    game.Write("s/test.nut", source);
    return host.LoadScript("s\\test.nut");
  }

  // Members are destroyed in reverse order, so the host goes before the natives whose address it
  // was given.
  vesk_test::TempGameFolder game;
  Natives natives;
  CSquirrel host;
};

TEST_F(SquirrelHost, LoadAnswersAndKeepsTheStack) {
  // A value already on the stack, together with the height noted after it, shows whether a load
  // leaves anything behind or takes too much.
  sq_pushinteger(host.GetVM(), 99);
  const SQInteger top = sq_gettop(host.GetVM());
  game.Write("s/inc.nut", "note(\"inc\");");
  EXPECT_TRUE(Load("#include \"inc.nut\"\nnote(\"main\");"));
  EXPECT_TRUE(Load("// only a comment"));  // empty after preprocessing
  // A run-time error still counts as loaded: the script compiled and ran up to the throw, so
  // "before" is noted and "after" is not.
  EXPECT_TRUE(Load("note(\"before\"); throw \"boom\"; note(\"after\");"));
  ASSERT_EQ(g_Errors.size(), 1u);
  EXPECT_EQ(g_Errors[0], "boom");  // the run-time error reached the handler
  EXPECT_EQ(natives.log, (std::vector<std::string>{"inc", "main", "before"}));
  EXPECT_EQ(sq_gettop(host.GetVM()), top);

  g_Errors.clear();
  // Source that does not compile answers false, unlike the throw above, and reports one error.
  EXPECT_FALSE(Load("local = ;"));
  EXPECT_EQ(g_Errors.size(), 1u);
  EXPECT_FALSE(host.LoadScript("s\\missing.nut"));
  // A missing include fails the whole load before anything runs, so the log stays at its three
  // entries.
  EXPECT_FALSE(Load("#include \"missing.nut\"\nnote(\"never\");"));
  EXPECT_EQ(natives.log.size(), 3u);
  EXPECT_EQ(sq_gettop(host.GetVM()), top);
}

TEST_F(SquirrelHost, ATrailingLineCommentEndsItsStatement) {
  // Joined to the next line, "local b" would follow "1" on the same line,
  // which does not compile.
  EXPECT_TRUE(Load("local a = 1 // one\nlocal b = 2; // two\nnote(\"\" + (a + b));"));
  EXPECT_EQ(natives.log, (std::vector<std::string>{"3"}));
}

TEST_F(SquirrelHost, GettersTestTheTypeAndNeverConvert) {
  // The second call passes near misses: 1.0 is not read as an integer, nor 3 as a float. Its false
  // cannot be told from the default.
  ASSERT_TRUE(Load("probe(true, 7, 2.5, \"s\"); probe(null, 1.0, 3, false);"));
  ASSERT_EQ(natives.log.size(), 2u);
  // bool, integer, float, string, past the arguments
  EXPECT_EQ(natives.log[0], "T,0,0.0,;F,7,0.0,;F,0,2.5,;F,0,0.0,s;F,0,0.0,;");
  EXPECT_EQ(natives.log[1], "F,0,0.0,;F,0,1.0,;F,3,0.0,;F,0,0.0,;F,0,0.0,;");
}

TEST_F(SquirrelHost, ResultsComeBackToTheScript) {
  // Each result goes straight in as an argument of probe, so its type is checked as well as its
  // value. give(4) pushes nothing and arrives as null.
  ASSERT_TRUE(Load("probe(give(0), give(1), give(2), give(3), give(4)); note(typeof give(4));"));
  EXPECT_EQ(natives.log, (std::vector<std::string>{"T,0,0.0,;F,-42,0.0,;F,0,2.5,;F,0,0.0,text;F,0,0.0,;", "null"}));
}

TEST_F(SquirrelHost, ANameRegisteredAgainReplacesTheSlot) {
  host.RegisterNative("note", &natives, &Natives::Other);
  ASSERT_TRUE(Load("note(\"x\");"));
  EXPECT_EQ(natives.log, (std::vector<std::string>{"other"}));
}

TEST_F(SquirrelHost, DispatchRefusesABadFreeVariable) {
  HSQUIRRELVM vm = host.GetVM();
  // Binds the dispatcher by hand with a free variable of the test's choice, which RegisterNative
  // would not allow. sq_newclosure pops that variable, leaving table, name and closure, so the
  // table is at -3 for sq_newslot. The last pop removes the table.
  auto bind = [&](const char* name, auto pushFree) {
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    pushFree();
    sq_newclosure(vm, &CSquirrel::_CallNative, 1);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
  };
  bind("byInteger", [&] { sq_pushinteger(vm, 5); });
  // A null user pointer has the right type and gets past the first check, so it ends in a
  // different message from the integer.
  bind("byNull", [&] { sq_pushuserpointer(vm, nullptr); });
  ASSERT_TRUE(Load("byInteger(1);"));
  ASSERT_TRUE(Load("byNull(1);"));
  EXPECT_EQ(g_Errors, (std::vector<std::string>{"invalid this pointer", "invalid get this pointer"}));
}

TEST_F(SquirrelHost, ASuspendedScriptWakesWithNull) {
  HSQUIRRELVM vm = host.GetVM();
  // The sentinel lies below everything the script uses. Its absolute position is kept in top, so
  // it can be found again whatever the waking leaves above it.
  sq_pushinteger(vm, 77);
  const SQInteger top = sq_gettop(vm);
  ASSERT_TRUE(Load("note(\"a\"); local r = wait(); note(typeof r); note(\"b\");"));
  EXPECT_TRUE(host.IsSuspended());
  EXPECT_EQ(natives.log, (std::vector<std::string>{"a"}));
  // The frame wakes it without pushing a value.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(vm, SQTrue, SQFalse, SQTrue, SQFalse)));
  EXPECT_FALSE(host.IsSuspended());
  EXPECT_EQ(natives.log, (std::vector<std::string>{"a", "null", "b"}));
  ASSERT_GE(sq_gettop(vm), top);
  SQInteger sentinel = 0;
  EXPECT_EQ(sq_gettype(vm, top), OT_INTEGER);
  sq_getinteger(vm, top, &sentinel);
  EXPECT_EQ(sentinel, 77);
  EXPECT_TRUE(g_Errors.empty());
}

TEST(SquirrelHostClosed, EverythingIsNeutral) {
  // Counts its living instances through the pointer, which shows when the host deletes what it was
  // given.
  struct Counted : ISqFuncObj {
    explicit Counted(int* alive) : alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    int Call() override { return 0; }
    int* alive;
  };
  int alive = 0;
  CSquirrel host;
  // The host takes ownership even when it refuses, so the object is already gone when the call
  // returns.
  EXPECT_FALSE(host.RegisterNative("f", std::make_unique<Counted>(&alive)));
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(host.LoadScript("x.nut"));
  EXPECT_FALSE(host.IsSuspended());
  // Starts with text to show that the getter empties the string instead of leaving it alone.
  std::string s = "old";
  host.GetArgString(s, 0);
  EXPECT_EQ(s, "");
  EXPECT_FALSE(host.GetArgBool(0));
  EXPECT_EQ(host.GetArgInt(0), 0);
  EXPECT_EQ(host.GetArgFloat(0), 0.0f);
  host.PushInt(1);  // nothing to push onto

  host.SetVM(sq_open(256));
  EXPECT_TRUE(host.RegisterNative("f", std::make_unique<Counted>(&alive)));
  EXPECT_TRUE(host.RegisterNative("g", std::make_unique<Counted>(&alive)));
  EXPECT_EQ(alive, 2);
  // Close deletes both function objects and also lets go of the machine.
  host.Close();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(host.GetVM(), nullptr);
}

class PrintToDebugWindow : public ::testing::Test {
 protected:
  // The window is a single shared instance. Left shown, it would let the prints of later tests
  // through.
  void TearDown() override { CDebugWindow::GetInstance().Hide(); }
  static std::string Printed(const std::string& script, bool shown) {
    vesk_test::TempGameFolder game;
    game.Write("p.nut", script);
    CSquirrel host;
    HSQUIRRELVM vm = sq_open(256);
    sq_setprintfunc(vm, &CSquirrel::_Print);
    host.SetVM(vm);
    // The capture begins after Show and ends before Hide, so it holds just what happens while the
    // script runs.
    if (shown) CDebugWindow::GetInstance().Show();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(host.LoadScript("p.nut"));
    std::string out = ::testing::internal::GetCapturedStderr();
    CDebugWindow::GetInstance().Hide();
    return out;
  }
};

TEST_F(PrintToDebugWindow, WritesOnlyWhileShown) {
  // Text that ends in a line feed does not get a second one, while the last case below, without
  // one, has it added. That case also shows that percent signs in a script's text are not taken as
  // a format.
  EXPECT_EQ(Printed("print(\"abc\\n\");", true), "abc\n");
  EXPECT_EQ(Printed("print(\"abc\\n\");", false), "");
  EXPECT_EQ(Printed("print(\"100%s %d %n\");", true), "100%s %d %n\n");
}

TEST_F(PrintToDebugWindow, ALongLineIsCutAtTheBuffer) {
  // The string is 2 + 5000 characters long, well past the buffer, and starts with "%s" to show
  // that it is copied as it stands.
  const std::string out = Printed("local s = \"%s\"; for (local i = 0; i < 5000; ++i) s += \"x\"; print(s);", true);
  ASSERT_EQ(out.size(), 2048u);  // 2047 bytes and the window's line feed
  EXPECT_EQ(out.substr(0, 4), "%sxx");
  // A two-byte character cut in half loses its lead byte.
  CDebugWindow::GetInstance().Show();
  ::testing::internal::CaptureStderr();
  // 2046 bytes and a two-byte character make 2048, one more than fits. The cut at 2047 would keep
  // just the lead byte, so that is dropped too and 2046 remain.
  std::string text(2046, 'y');
  text += "\x82\xA0";
  CSquirrel::_Print(nullptr, "%s", text.c_str());
  const std::string cut = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cut, std::string(2046, 'y') + "\n");
}

}  // namespace
