// The host C API: what natives see on the stack, free variables, slots, calls,
// suspend and wake-up, and the standard error handlers' output.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "script_runner.h"
#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"

namespace {

// Natives and the print hook are plain functions with no access to the fixture, so they report
// through these globals, which SetUp clears.
std::string gPrinted;
std::string gSeen;  // what the inspecting native saw
// -1 means that no native has recorded a state yet.
SQInteger gStateInNative = -1;

// Appends, so several print calls in a script build up one text. A single call is cut at 4095
// characters by the buffer size.
void Print(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  gPrinted += buf;
}

// Integers and strings are shown by value and other types by name only, which lets a whole frame
// be compared as one line of text.
std::string Describe(HSQUIRRELVM v, SQInteger idx) {
  switch (sq_gettype(v, idx)) {
    case OT_NULL: return "null";
    case OT_TABLE: return "table";
    case OT_INSTANCE: return "instance";
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(v, idx, &i);
      return std::to_string(i);
    }
    case OT_STRING: {
      const SQChar* s = nullptr;
      sq_getstring(v, idx, &s);
      return std::string("\"") + s + "\"";
    }
    default: return "other";
  }
}

// Records the whole frame: "top=N: a b c".
SQInteger Show(HSQUIRRELVM v) {
  // A native sees this at index 1, then its arguments, then its free variables, so show(1, "two")
  // has a top of 3.
  SQInteger top = sq_gettop(v);
  gSeen = "top=" + std::to_string(top) + ":";
  for (SQInteger i = 1; i <= top; ++i) gSeen += " " + Describe(v, i);
  gStateInNative = sq_getvmstate(v);
  return 0;
}
// Leaves two values but returns 1, meaning that there is a result. The script receives the topmost
// value, 22, and the 11 below it is dropped.
SQInteger PushTwo(HSQUIRRELVM v) {
  sq_pushinteger(v, 11);
  sq_pushinteger(v, 22);
  return 1;
}
// sq_throwerror stores the error and yields the failure code, which the native has to return for
// the script to see an exception.
SQInteger Fail(HSQUIRRELVM v) { return sq_throwerror(v, "native failed"); }
// The result of sq_suspendvm must be the return value, as it is what tells the VM to suspend. The
// argument on top of the stack becomes the value the host finds after the call.
SQInteger Susp(HSQUIRRELVM v) {
  gStateInNative = sq_getvmstate(v);
  return sq_suspendvm(v);
}

// The host's pattern: the object pointer is the native's free variable, read from the top.
SQInteger WhoAmI(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  // Counting from the top finds the free variable however many arguments the script passed.
  if (sq_gettype(v, sq_gettop(v)) != OT_USERPOINTER) return sq_throwerror(v, "invalid this pointer");
  if (SQ_FAILED(sq_getuserpointer(v, sq_gettop(v), &p))) return sq_throwerror(v, "invalid get this pointer");
  sq_pushstring(v, static_cast<const char*>(p), -1);
  return 1;
}
// Calls its argument through the API from inside a native.
SQInteger CallBack(HSQUIRRELVM v) {
  // Index 2 is the first argument. The function is copied to the top and the root table follows as
  // its this, which is the one parameter counted in sq_call.
  sq_push(v, 2);
  sq_pushroottable(v);
  // The error handler is kept quiet here; returning SQ_ERROR hands the same error on to the
  // calling script, which may catch it.
  if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) return SQ_ERROR;
  return 1;
}

// Each test gets its own VM with the recording natives in the root table, so globals made by one
// script cannot reach another test.
class SquirrelApi : public ::testing::Test {
 protected:
  void SetUp() override {
    gPrinted.clear();
    gSeen.clear();
    gStateInNative = -1;
    v = sq_open(1024);
    sq_setprintfunc(v, Print);
    // These handlers write their reports through the print function, so error text ends up in
    // gPrinted too.
    sqstd_seterrorhandlers(v);
    Register("show", Show, 0);
    Register("pushtwo", PushTwo, 0);
    Register("fail", Fail, 0);
    Register("susp", Susp, 0);
    sq_pushroottable(v);
    sq_pushstring(v, "showfv", -1);
    sq_pushstring(v, "A", -1);
    sq_pushstring(v, "B", -1);
    // Takes the two strings off the stack as free variables. They are collected from the top down,
    // so the native later sees "B" before "A".
    sq_newclosure(v, Show, 2);
    // With the closure on top and its name below, -3 is the root table. The call removes both,
    // leaving the table for the pop.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }
  // Closing the VM also discards whatever a test left on its stack.
  void TearDown() override { sq_close(v); }
  void Register(const char* name, SQFUNCTION f, int) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }
  // Pushes a closure on success and nothing on failure. Errors are raised, so the compiler error
  // handler prints them.
  SQRESULT Compile(const std::string& src, const char* name = "test.nut") {
    return sq_compilebuffer(v, src.c_str(), static_cast<SQInteger>(src.size()), name, SQTrue);
  }
  // Compiles and runs src with the root table as this; leaves the closure.
  SQRESULT Run(const std::string& src, SQBool retval = SQFalse) {
    // When compiling fails nothing is left behind, while a failed call still leaves the closure. A
    // caller that needs an empty stack after either failure should set the top, not pop a fixed
    // count.
    if (SQ_FAILED(Compile(src))) return SQ_ERROR;
    sq_pushroottable(v);
    return sq_call(v, 1, retval, SQTrue);
  }
  // Looks at the top value without popping it.
  std::string TopString() {
    const SQChar* s = nullptr;
    if (SQ_FAILED(sq_getstring(v, -1, &s))) return "<not a string>";
    return s;
  }
  HSQUIRRELVM v = nullptr;
};

struct FrameCase {
  const char* script;
  const char* seen;
};

TEST_F(SquirrelApi, NativeFrameLayout) {
  // Each row covers one way of choosing this: the root table for a plain call, the object for a
  // member call, the instance inside a method, and the bound environment after bindenv.
  const FrameCase cases[] = {
      {"show(1, \"two\")", "top=3: table 1 \"two\""},
      {"showfv(1)", "top=4: table 1 \"B\" \"A\""},
      {"local o = { m = show }; o.m(5)", "top=2: table 5"},
      {"class C { function go() { show() } }; C().go()", "top=1: instance"},
      {"local env = {x = 1}; show.bindenv(env)()", "top=1: table"},
      {"show.bindenv({x = 1})()", "top=1: null"},  // the environment is held weakly
  };
  for (const auto& c : cases) {
    gSeen.clear();
    ASSERT_EQ(Run(c.script), SQ_OK) << c.script;
    EXPECT_EQ(gSeen, c.seen) << c.script;
    EXPECT_EQ(gStateInNative, SQ_VMSTATE_RUNNING);
    // Removes the closure that Run leaves after each successful script.
    sq_pop(v, 1);
  }
  // o.m(5): index 1 must be o itself
  ASSERT_EQ(Run("o <- { m = show, tag = 7 }; o.m(5)"), SQ_OK);
  sq_pop(v, 1);
  // One pop was enough, so the call itself left nothing on the stack.
  EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(SquirrelApi, ReturnValuesAndErrorsOfNatives) {
  // The last row covers a native that returns 0: the call still has a value in the script, which
  // is null.
  const struct {
    const char* script;
    const char* printed;
  } cases[] = {
      {"print(pushtwo())", "22"},
      {"try { fail() } catch (e) { print(\"caught \" + e) }", "caught native failed"},
      {"print(typeof show())", "null"},
  };
  for (const auto& c : cases) {
    gPrinted.clear();
    ASSERT_EQ(Run(c.script), SQ_OK) << c.script;
    EXPECT_EQ(gPrinted, c.printed) << c.script;
    sq_pop(v, 1);
  }
}

TEST_F(SquirrelApi, ParameterChecksAndPointerFreeVariables) {
  // The closure stores only the address, so the text has to stay alive as long as the function can
  // be called.
  static const char kName[] = "host object";
  // The root table stays at the bottom for all four registrations. Each sq_newslot removes its key
  // and closure, so -3 refers to the table again every time.
  sq_pushroottable(v);
  sq_pushstring(v, "who", -1);
  sq_pushuserpointer(v, const_cast<char*>(kName));
  sq_newclosure(v, WhoAmI, 1);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "checked", -1);
  sq_newclosure(v, Show, 0);
  // The count includes this, so 3 means exactly two arguments. In the mask, the dot accepts any
  // this, i wants an integer and s a string. Parameter numbers in the messages start from 0 at
  // this, so the first argument is parameter 1.
  ASSERT_EQ(sq_setparamscheck(v, 3, ".is"), SQ_OK);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "atleast", -1);
  sq_newclosure(v, Show, 0);
  // A negative count is a minimum, again including this: atleast() supplies only 1 of the 2 and
  // fails, while three arguments pass. A null mask leaves the types unchecked.
  ASSERT_EQ(sq_setparamscheck(v, -2, nullptr), SQ_OK);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "callback", -1);
  sq_newclosure(v, CallBack, 0);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  const struct {
    const char* script;
    const char* printed;
  } cases[] = {
      {"print(who())", "host object"},
      {"print(who.call({}))", "host object"},
      {"checked(1, \"s\"); print(\"ok\")", "ok"},
      {"try { checked(1) } catch (e) { print(e) }", "wrong number of parameters"},
      {"try { checked(\"s\", \"s\") } catch (e) { print(e) }",
       "parameter 1 has an invalid type 'string' ; expected: 'integer'"},
      {"try { atleast() } catch (e) { print(e) }", "wrong number of parameters"},
      {"atleast(1, 2, 3); print(\"ok\")", "ok"},
      {"print(callback(function() { return \"back\" }))", "back"},
      {"try { callback(function() { susp(1) }) } catch (e) { print(e) }",
       "cannot suspend through native calls/metamethods"},
  };
  for (const auto& c : cases) {
    gPrinted.clear();
    ASSERT_EQ(Run(c.script), SQ_OK) << c.script;
    EXPECT_EQ(gPrinted, c.printed) << c.script;
    // Holds even after the refused suspension: the VM must not be left suspended once the script
    // has caught the error.
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
    sq_pop(v, 1);
  }
}

TEST_F(SquirrelApi, NewSlotGetAndTypes) {
  sq_pushroottable(v);
  sq_pushstring(v, "k", -1);
  sq_pushinteger(v, 1);
  ASSERT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
  sq_pushstring(v, "k", -1);
  sq_pushstring(v, "over", -1);
  // Storing under an existing key replaces the value and is not an error.
  ASSERT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
  EXPECT_EQ(sq_gettop(v), 1);
  sq_pushstring(v, "k", -1);
  // Replaces the key on the stack with the value found.
  ASSERT_EQ(sq_get(v, -2), SQ_OK);
  EXPECT_EQ(TopString(), "over");
  sq_pop(v, 1);
  sq_pushstring(v, "missing", -1);
  // A failed lookup still consumes the key and pushes nothing, so only the table is left.
  EXPECT_EQ(sq_get(v, -2), SQ_ERROR);
  EXPECT_EQ(sq_gettop(v), 1);
  // a null key is refused and nothing is popped
  sq_pushnull(v);
  sq_pushinteger(v, 3);
  // The table, the null key and the value all remain, so a caller has to clean up after this
  // failure itself.
  EXPECT_EQ(sq_newslot(v, -3, SQFalse), SQ_ERROR);
  EXPECT_EQ(sq_gettop(v), 3);
  sq_settop(v, 0);

  // Fills slots 1 to 5 with a bool, a float, a pointer, a null and a string. Any nonzero number
  // counts as true, so the 5 reads back as SQTrue.
  sq_pushbool(v, 5);
  sq_pushfloat(v, 2.75f);
  sq_pushuserpointer(v, this);
  // A null string pointer is pushed as a null value, so the slot numbering stays intact.
  sq_pushstring(v, nullptr, -1);
  // An explicit length takes only the first three characters.
  sq_pushstring(v, "abcdef", 3);
  EXPECT_EQ(sq_gettype(v, 1), OT_BOOL);
  EXPECT_EQ(sq_gettype(v, 4), OT_NULL);
  SQBool b = 0;
  EXPECT_EQ(sq_getbool(v, 1, &b), SQ_OK);
  EXPECT_EQ(b, SQTrue);
  SQInteger i = 0;
  // Reading a float as an integer cuts off the fraction, so 2.75 gives 2 while the stored value is
  // unchanged.
  EXPECT_EQ(sq_getinteger(v, 2, &i), SQ_OK);
  EXPECT_EQ(i, 2);
  SQFloat f = 0;
  EXPECT_EQ(sq_getfloat(v, 2, &f), SQ_OK);
  EXPECT_EQ(f, 2.75f);
  SQUserPointer p = nullptr;
  EXPECT_EQ(sq_getuserpointer(v, 3, &p), SQ_OK);
  EXPECT_EQ(p, this);
  EXPECT_EQ(TopString(), "abc");
  const SQChar* s = nullptr;
  EXPECT_EQ(sq_getstring(v, 1, &s), SQ_ERROR);
  // Pushes the error message as slot 6.
  sq_getlasterror(v);
  EXPECT_EQ(TopString(), "wrong argument type, expected 'string' got 'bool'");
  // Raising the top from 6 to 8 fills the new slots with null.
  sq_settop(v, 8);
  EXPECT_EQ(sq_gettype(v, 8), OT_NULL);
  sq_pop(v, 8);
  EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(SquirrelApi, CallLeavesTheFunctionAndPushesTheResult) {
  ASSERT_EQ(Compile("return 6 * 7"), SQ_OK);
  sq_pushroottable(v);
  ASSERT_EQ(sq_call(v, 1, SQTrue, SQTrue), SQ_OK);
  // The call consumes its parameter but not the function, so the closure is at 1 and the result at
  // 2.
  EXPECT_EQ(sq_gettop(v), 2);
  EXPECT_EQ(sq_gettype(v, 1), OT_CLOSURE);
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 42);
  sq_pop(v, 2);
  // main takes exactly one parameter
  ASSERT_EQ(Compile("return 1"), SQ_OK);
  sq_pushroottable(v);
  sq_pushinteger(v, 1);
  // The root table and the extra integer make two parameters. Both are removed on failure, no
  // result is pushed, and only the closure remains.
  EXPECT_EQ(sq_call(v, 2, SQFalse, SQFalse), SQ_ERROR);
  EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(SquirrelApi, CompileErrorThroughTheHandler) {
  EXPECT_EQ(Compile("local x = ;", "bad.nut"), SQ_ERROR);
  // Columns count from 1, so the semicolon where an expression was expected is at 11.
  EXPECT_EQ(gPrinted, "bad.nut line = (1) column = (11) : error expression expected\n");
  EXPECT_EQ(sq_gettop(v), 0);
  sq_getlasterror(v);
  EXPECT_EQ(TopString(), "expression expected");
}

TEST_F(SquirrelApi, RuntimeErrorThroughTheHandler) {
  ASSERT_EQ(Compile("local a = 1\nfoo.bar()", "err.nut"), SQ_OK);
  sq_pushroottable(v);
  // Raising the error makes the handler print the message, the call stack and the locals before
  // the call returns.
  EXPECT_EQ(sq_call(v, 1, SQFalse, SQTrue), SQ_ERROR);
  EXPECT_EQ(gPrinted,
            "\nAN ERROR HAS OCCURED [the index 'foo' does not exist]\n"
            "\nCALLSTACK\n*FUNCTION [main()] err.nut line [2]\n"
            "\nLOCALS\n[a] 1\n[this] TABLE\n");
  EXPECT_EQ(sq_gettop(v), 1);
  sq_getlasterror(v);
  EXPECT_EQ(TopString(), "the index 'foo' does not exist");
  // Removes only the message; the closure of the failed script stays below and does not disturb
  // the next part.
  sq_pop(v, 1);
  // without raiseerror the handler stays silent; a thrown non-string prints [unknown]
  gPrinted.clear();
  ASSERT_EQ(Compile("throw 5"), SQ_OK);
  sq_pushroottable(v);
  EXPECT_EQ(sq_call(v, 1, SQFalse, SQFalse), SQ_ERROR);
  EXPECT_EQ(gPrinted, "");
  // The failed call left its closure on top, so pushing a new this is enough to run the same
  // script again, this time with the handler.
  sq_pushroottable(v);
  EXPECT_EQ(sq_call(v, 1, SQFalse, SQTrue), SQ_ERROR);
  // The first 32 characters are the whole error heading. The call stack that follows is not
  // compared here.
  EXPECT_EQ(gPrinted.substr(0, 32), "\nAN ERROR HAS OCCURED [unknown]\n");
}

TEST_F(SquirrelApi, SuspendAndWakeUpUntilTheScriptEnds) {
  const char* script =
      "function level2(x) { return susp(x) }\n"
      "function level1(x) { local r = level2(x); return r }\n"
      "local a = susp(\"SV\")\n"
      "print(\"got \" + a + \";\")\n"
      "local b = level1(\"deep\")\n"
      "print(\"got \" + typeof b + \";\")\n"
      "return \"finished\"";
  ASSERT_EQ(Compile(script), SQ_OK);
  sq_pushroottable(v);
  // A suspended script counts as a successful call, so only the VM state tells it from a finished
  // one. The value given to susp is pushed as the result.
  ASSERT_EQ(sq_call(v, 1, SQTrue, SQTrue), SQ_OK);
  EXPECT_EQ(gStateInNative, SQ_VMSTATE_RUNNING);
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
  EXPECT_EQ(TopString(), "SV");
  // The suspended value has to go before a wake-up value is pushed.
  sq_pop(v, 1);

  sq_pushstring(v, "WAKE1", -1);
  // The flags are, in order: take the top value as the result of susp, push a result, raise
  // errors, and throw the pending error. Here the script gets "WAKE1" and runs on to its second
  // suspension.
  ASSERT_EQ(sq_wakeupvm(v, SQTrue, SQTrue, SQTrue, SQFalse), SQ_OK);
  EXPECT_EQ(gPrinted, "got WAKE1;");
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
  EXPECT_EQ(TopString(), "deep");  // suspended two script levels below the host's call
  sq_pop(v, 1);

  // No wake-up value is passed, so susp returns null and that travels back up through level2 and
  // level1.
  ASSERT_EQ(sq_wakeupvm(v, SQFalse, SQTrue, SQTrue, SQFalse), SQ_OK);
  EXPECT_EQ(gPrinted, "got WAKE1;got null;");
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
  // The closure from the first call and the final return value, as if the script had never been
  // interrupted.
  EXPECT_EQ(sq_gettop(v), 2);
  EXPECT_EQ(TopString(), "finished");
  EXPECT_EQ(sq_gettype(v, 1), OT_CLOSURE);

  // The script has ended and the VM is idle, so there is nothing to resume.
  EXPECT_EQ(sq_wakeupvm(v, SQFalse, SQTrue, SQTrue, SQFalse), SQ_ERROR);
  sq_getlasterror(v);
  EXPECT_EQ(TopString(), "cannot resume a vm that is not running any code");
}

TEST_F(SquirrelApi, WakeUpCanRaiseThePendingError) {
  ASSERT_EQ(Compile("try { susp(1) } catch (e) { print(\"caught \" + e) }"), SQ_OK);
  sq_pushroottable(v);
  ASSERT_EQ(sq_call(v, 1, SQFalse, SQTrue), SQ_OK);
  ASSERT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
  // Called from the host, this only stores the error. It surfaces when the last wake-up flag asks
  // for it.
  sq_throwerror(v, "cancelled");
  // The error is thrown at the point of suspension, inside the try block. The script catches it,
  // so the wake-up itself succeeds.
  ASSERT_EQ(sq_wakeupvm(v, SQFalse, SQFalse, SQTrue, SQTrue), SQ_OK);
  EXPECT_EQ(gPrinted, "caught cancelled");
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
}

TEST_F(SquirrelApi, SuspendIsRefusedWhereItCannotResume) {
  // In the first row the refusal happens inside _get, and the script sees only a failed lookup. In
  // the second it reaches the script's catch with its own message.
  const struct {
    const char* script;
    const char* printed;
  } cases[] = {
      // through a metamethod
      {"local t = delegate { _get = function(k) { return susp(k) } } : {}\n"
       "try { t.x } catch (e) { print(e) }",
       "the index 'x' does not exist"},
      // through a native that calls back into script
      {"try { [1, 2].sort(function(a, b) { susp(1); return 0 }) } catch (e) { print(e) }",
       "cannot suspend through native calls/metamethods"},
  };
  for (const auto& c : cases) {
    gPrinted.clear();
    ASSERT_EQ(Run(c.script), SQ_OK) << c.script;
    EXPECT_EQ(gPrinted, c.printed) << c.script;
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
    sq_pop(v, 1);
  }
  // a native the host calls directly cannot suspend either
  sq_pushroottable(v);
  sq_pushstring(v, "susp", -1);
  // Leaves the native itself on top of the root table, ready to be called without any script
  // around it.
  sq_get(v, -2);
  sq_pushroottable(v);
  EXPECT_EQ(sq_call(v, 1, SQFalse, SQFalse), SQ_ERROR);
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
}

TEST_F(SquirrelApi, PrintFunctionGetsFormattedText) {
  // The script's own "%d" comes out unchanged, which shows that its text is passed as an argument
  // and never used as the format.
  ASSERT_EQ(Run("print(1.5); print(\" \"); print(null == null); print(\"%d\")"), SQ_OK);
  EXPECT_EQ(gPrinted, "1.5 true%d");
  // Without a print function the output is dropped, and print still succeeds.
  sq_setprintfunc(v, nullptr);
  sq_pop(v, 1);
  EXPECT_EQ(Run("print(\"silent\")"), SQ_OK);
}

TEST_F(SquirrelApi, StepLimitEndsRunawayScripts) {
  sq_setsteplimit(v, 1000);
  // Recursion in f(30) is only about 30 levels deep but would need 2^31 - 1 calls, so calls have
  // to count and not just depth. For the arrays, even one byte a slot would make 1 << 25 slots
  // 32768 KiB, far over the bound of 1000.
  const char* runaway[] = {
      "while (true) {}",
      "do {} while (1 < 2)",
      "for (local i = 0; ; ++i) {}",
      "function f(n) { if (n > 0) { f(n - 1); f(n - 1) } } f(30)",
      // A catch cannot keep going once the bound is passed.
      "while (true) try { while (true) {} } catch (e) {}",
      "local g = (function() { while (true) yield 1 })(); while (true) resume g",
      // Memory counts too: one step per KiB of new strings and array slots.
      "local s = \"ab\"; while (true) s += s",
      "local a = array(1 << 25)",
      "local a = []; a.resize(1 << 25)",
  };
  for (const char* script : runaway) {
    SCOPED_TRACE(script);
    // Setting the limit also starts the count again; otherwise the steps of the previous script
    // would stop the next one at once.
    sq_setsteplimit(v, 1000);
    gPrinted.clear();
    EXPECT_EQ(Run(script), SQ_ERROR);
    EXPECT_NE(gPrinted.find("[step limit exceeded]"), std::string::npos) << gPrinted;
    // The count is allowed to pass the bound slightly, as the stop comes after the step that
    // crosses it.
    EXPECT_GT(sq_getstepcount(v), 1000);
    // Clears the stack whatever the failed run left on it.
    sq_settop(v, 0);
  }
  // Within the bound the script runs; the count covers loop turns and calls.
  sq_setsteplimit(v, 1000);
  EXPECT_EQ(Run("local n = 0; for (local i = 0; i < 100; ++i) n += i; print(n)"), SQ_OK);
  // Only the end is compared, because gPrinted still holds the report of the last runaway script.
  // The sum of 0 to 99 is 4950.
  EXPECT_EQ(gPrinted.substr(gPrinted.size() - 4), "4950");
  EXPECT_GE(sq_getstepcount(v), 100);
  EXPECT_LT(sq_getstepcount(v), 1000);
  sq_settop(v, 0);
  // No bound: a long loop runs to its end.
  sq_setsteplimit(v, 0);
  // A limit of 0 turns the check off: these 100000 turns would exceed the earlier bound a hundred
  // times over.
  EXPECT_EQ(Run("for (local i = 0; i < 100000; ++i) {}"), SQ_OK);
}

TEST_F(SquirrelApi, MalformedInputNeverCrashes) {
  // Truncations and byte noise of a real script must all end in a clean result.
  std::string src =
      "class A extends B </ x = 1 /> { constructor(a = 1, ...) { base = a } function f():(q) { yield [1 2 {a=3}] } }\n"
      "local t = { [1] = @\"v\", function g() { return this ? ::x : -y.z[0]++ } }\n"
      "foreach (k, v in t) switch (k) { case 1: try { throw k } catch (e) { delete t[e] } default: break }\n";
  // The last round has n equal to the length, so the uncut script is run as well. Results inside
  // the loop are ignored: getting through every round is the test.
  for (size_t n = 0; n <= src.size(); ++n) {
    std::string cut = src.substr(0, n);
    squirrel_test::RunScript(cut);
    std::string noisy = src;
    // Overwrites one byte with a value from 0x80 to 0xFF, for example 0xA5 when n is 1. As 37 and
    // 128 share no factor, 128 rounds in a row use every such value once. The index wraps to 0 in
    // the last round.
    noisy[n % src.size()] = static_cast<char>(0x80 + (n * 37) % 128);
    squirrel_test::RunScript(noisy);
  }
  // Nesting this deep must end in a reported error and not exhaust the native stack of the parser.
  std::string nested(5000, '(');
  EXPECT_NE(squirrel_test::RunScript("x <- " + nested).find("error"), std::string::npos);
  // These brackets are balanced, so either a result or an error is accepted.
  std::string deepArrays = "x <- " + std::string(3000, '[') + std::string(3000, ']');
  squirrel_test::RunScript(deepArrays);
  // The addition after the call keeps it from being a tail call, so every level needs a new frame
  // and the endless recursion has to end in a runtime error.
  EXPECT_NE(squirrel_test::RunScript("function f() { return f() + 1 } f()").find("AN ERROR"), std::string::npos);
}

}  // namespace
