// Our Squirrel engine against a reference interpreter running the same
// programs: a recursive Fibonacci of 27, a loop filling and reading tables, and
// a loop calling a host function with three integer arguments.
#include <benchmark/benchmark.h>

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "squirrel/squirrel.h"

namespace {

// Runs each program, held as a Squirrel source and a Lua source, in its own interpreter and times
// only the execution. RunSquirrel and RunLua open a fresh machine, register add3, compile the
// source once, then call the compiled chunk again on every pass and read its integer result. The
// two sources of a pair must compute the same thing, or the comparison means nothing. Both runners
// must leave the machine's stack as they found it after each pass, since the chunk stays there for
// the next one.
const char kFibSq[] =
    "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }\n"
    "return fib(27)";
const char kFibLua[] =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "return fib(27)";
// Table and array each sum to 399980000, so ten rounds give 7999600000 and the field loop adds
// 100000. The order of foreach does not matter, as the whole array is summed.
const char kTablesSq[] =
    "local t = {}\n"
    "for (local i = 0; i < 20000; i++) t[i] <- i * 2\n"
    "local a = []\n"
    "foreach (k, v in t) a.append(v)\n"
    "local s = 0\n"
    "for (local r = 0; r < 10; r++) for (local i = 0; i < 20000; i++) s += t[i] + a[i]\n"
    "local o = {x = 0}\n"
    "for (local i = 0; i < 100000; i++) o.x += 1\n"
    "return s + o.x";
// Lua appends from index 1, so the value Squirrel reads as a[i] is a[i + 1] here.
const char kTablesLua[] =
    "local t = {}\n"
    "for i = 0, 19999 do t[i] = i * 2 end\n"
    "local a = {}\n"
    "for k, v in pairs(t) do a[#a + 1] = v end\n"
    "local s = 0\n"
    "for r = 0, 9 do for i = 0, 19999 do s = s + t[i] + (a[i + 1] or 0) end end\n"
    "local o = {x = 0}\n"
    "for i = 0, 99999 do o.x = o.x + 1 end\n"
    "return s + o.x";

// i & 7 cycles through 0 to 7, so the result is 3500000 + 5000000 = 8500000. The changing argument
// keeps the calls from being identical.
const char kNativeCallsSq[] =
    "local s = 0\n"
    "for (local i = 0; i < 1000000; i++) s += add3(i & 7, 2, 3)\n"
    "return s";
const char kNativeCallsLua[] =
    "local s = 0\n"
    "for i = 0, 999999 do s = s + add3(i & 7, 2, 3) end\n"
    "return s";

// Index 1 holds the call's this, so the arguments start at 2. Returning 1 tells the machine that
// the pushed value is the result.
SQInteger Add3Sq(HSQUIRRELVM v) {
  SQInteger a = 0, b = 0, c = 0;
  sq_getinteger(v, 2, &a);
  sq_getinteger(v, 3, &b);
  sq_getinteger(v, 4, &c);
  sq_pushinteger(v, a + b + c);
  return 1;
}

// Lua passes no hidden this, so the arguments start at 1.
int Add3Lua(lua_State* L) {
  lua_pushinteger(L, lua_tointeger(L, 1) + lua_tointeger(L, 2) + lua_tointeger(L, 3));
  return 1;
}

// Both hosts register their function as a global, the way a game's natives are.
void RegisterSquirrelNatives(HSQUIRRELVM v) {
  sq_pushroottable(v);
  sq_pushstring(v, "add3", -1);
  sq_newclosure(v, Add3Sq, 0);
  // The table lies below key and closure, hence -3. sq_newslot pops those two, and the final pop
  // removes the root table, leaving the stack balanced.
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

void RegisterLuaNatives(lua_State* L) { lua_register(L, "add3", Add3Lua); }

void RunSquirrel(benchmark::State& state, const char* src) {
  HSQUIRRELVM v = sq_open(1024);
  RegisterSquirrelNatives(v);
  if (SQ_FAILED(sq_compilebuffer(v, src, static_cast<SQInteger>(std::strlen(src)), "bench", SQFalse))) {
    state.SkipWithError("compile failed");
    sq_close(v);
    return;
  }
  for (auto _ : state) {
    // The root table is passed as this, so the script finds add3 in it, and fib is stored there
    // anew on each run.
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
      state.SkipWithError("run failed");
      break;
    }
    SQInteger r = 0;
    sq_getinteger(v, -1, &r);
    benchmark::DoNotOptimize(r);
    // sq_call removes the arguments but keeps the closure, so popping the result leaves the
    // closure on top for the next pass.
    sq_pop(v, 1);
  }
  sq_close(v);
}

void RunLua(benchmark::State& state, const char* src) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterLuaNatives(L);
  if (luaL_loadstring(L, src) != LUA_OK) {
    state.SkipWithError("compile failed");
    lua_close(L);
    return;
  }
  for (auto _ : state) {
    // lua_pcall consumes the function it calls, unlike sq_call, so each pass calls a copy and the
    // compiled chunk stays below.
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      state.SkipWithError("run failed");
      break;
    }
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}

void BM_SquirrelFib(benchmark::State& state) { RunSquirrel(state, kFibSq); }
void BM_SquirrelFib_Reference(benchmark::State& state) { RunLua(state, kFibLua); }
void BM_SquirrelTables(benchmark::State& state) { RunSquirrel(state, kTablesSq); }
void BM_SquirrelTables_Reference(benchmark::State& state) { RunLua(state, kTablesLua); }
void BM_SquirrelNativeCalls(benchmark::State& state) { RunSquirrel(state, kNativeCallsSq); }
void BM_SquirrelNativeCalls_Reference(benchmark::State& state) { RunLua(state, kNativeCallsLua); }

BENCHMARK(BM_SquirrelFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelFib_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelTables_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelNativeCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelNativeCalls_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
