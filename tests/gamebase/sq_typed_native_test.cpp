// Typed natives: plain methods bound in one line, their arguments read in
// order through the host's getters and their results pushed back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamebase/squirrel_host.h"
#include "support/temp_game_folder.h"
#include "support/trace_capture.h"

namespace {

using VeskGameSDK4th::GameBase::CSquirrel;
using VeskGameSDK4th::GameBase::SqRawResult;

struct Typed {
  std::vector<std::string> log;
  CSquirrel* host = nullptr;

  void Mixed(int i, float f, bool b, const std::string& s) {
    log.push_back(std::to_string(i) + "," + std::to_string(f).substr(0, 4) + "," + (b ? "T" : "F") + "," + s);
  }
  int Twice(int i) { return 2 * i; }
  float Half(int i) const { return static_cast<float>(i) / 2.0f; }
  bool Not(bool b) { return !b; }
  std::string Echo(std::string s) { return s + "!"; }
  void Nothing() { log.push_back("nothing"); }
  SqRawResult Wait() { return {sq_suspendvm(host->GetVM())}; }
};

class TypedNative : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetVM(sq_open(1024));
    typed_.host = &host_;
    ASSERT_TRUE(host_.RegisterNative<&Typed::Mixed>("Mixed", &typed_));
    host_.RegisterNative<&Typed::Twice>("Twice", &typed_);
    host_.RegisterNative<&Typed::Half>("Half", &typed_);
    host_.RegisterNative<&Typed::Not>("Not", &typed_);
    host_.RegisterNative<&Typed::Echo>("Echo", &typed_);
    host_.RegisterNative<&Typed::Nothing>("Nothing", &typed_);
    host_.RegisterNative<&Typed::Wait>("Wait", &typed_);
    host_.RegisterNative<&Typed::Mixed>("Log", &typed_);
  }
  void Run(const std::string& source) {
    game_.Write("t.nut", source);
    ASSERT_TRUE(host_.LoadScript("t.nut"));
  }

  vesk_test::TempGameFolder game_;
  CSquirrel host_;
  Typed typed_;
};

TEST_F(TypedNative, ArgumentsOfTheirTypeAndDefaultsForAnyOther) {
  Run("Mixed(3, 1.5, true, \"s\");"
      "Mixed(1.0, 2, \"x\", 4);"  // no conversion: each reads as its default
      "Mixed();"
      "Mixed(7, 0.5, false, \"a\", \"extra\");");
  EXPECT_EQ(typed_.log, (std::vector<std::string>{"3,1.50,T,s", "0,0.00,F,", "0,0.00,F,", "7,0.50,F,a"}));
}

TEST_F(TypedNative, ResultsReachTheScript) {
  Run("Log(Twice(21), Half(5), Not(false), Echo(\"hi\"));"
      "Log(0, 0.0, Nothing() == null, typeof Twice(1.5));");
  EXPECT_EQ(typed_.log, (std::vector<std::string>{"42,2.50,T,hi!", "nothing", "0,0.00,T,integer"}));
}

TEST_F(TypedNative, ARawResultSuspendsTheMachine) {
  Run("Mixed(1, 0.0, false, \"a\"); Wait(); Mixed(2, 0.0, false, \"b\");");
  EXPECT_TRUE(host_.IsSuspended());
  ASSERT_EQ(typed_.log.size(), 1u);
  sq_wakeupvm(host_.GetVM(), SQTrue, SQFalse, SQTrue, SQFalse);
  EXPECT_EQ(typed_.log.back(), "2,0.00,F,b");
}

// A script thread runs on a machine of its own, where the host does not read:
// the call is refused with one line at its place, gives null, and leaves the
// scene's machine as it was.
TEST_F(TypedNative, ANativeCalledFromAThreadIsNamedOnceAndGivesNull) {
  HSQUIRRELVM vm = host_.GetVM();
  const SQInteger top = sq_gettop(vm);
  vesk_test::TraceCapture trace;
  testing::internal::CaptureStderr();
  Run("local t = newthread(function(a) {\n  return Twice(a);\n});\n"
      "for (local i = 0; i < 3; ++i) Log(i, 0.0, t.call(21) == null, \"\" + t.getstatus());\n"
      "Log(Twice(21), 0.0, false, \"main\");\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: t.nut:2: Twice cannot be called from a script thread (newthread): natives run on the scene's own "
            "machine only; the call gives null\n");
  EXPECT_EQ(typed_.log, (std::vector<std::string>{"0,0.00,T,idle", "1,0.00,T,idle", "2,0.00,T,idle", "42,0.00,F,main"}));
  EXPECT_EQ(sq_gettop(vm), top);
}

}  // namespace
