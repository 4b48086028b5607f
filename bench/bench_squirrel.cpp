// Our Squirrel engine against a reference interpreter running the same
// programs: a recursive Fibonacci of 27, and a loop filling and reading tables.
#include <benchmark/benchmark.h>

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "squirrel/squirrel.h"

namespace {

const char kFibSq[] =
    "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }\n"
    "return fib(27)";
const char kFibLua[] =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "return fib(27)";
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

void RunSquirrel(benchmark::State& state, const char* src) {
  HSQUIRRELVM v = sq_open(1024);
  if (SQ_FAILED(sq_compilebuffer(v, src, static_cast<SQInteger>(std::strlen(src)), "bench", SQFalse))) {
    state.SkipWithError("compile failed");
    sq_close(v);
    return;
  }
  for (auto _ : state) {
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
      state.SkipWithError("run failed");
      break;
    }
    SQInteger r = 0;
    sq_getinteger(v, -1, &r);
    benchmark::DoNotOptimize(r);
    sq_pop(v, 1);
  }
  sq_close(v);
}

void RunLua(benchmark::State& state, const char* src) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, src) != LUA_OK) {
    state.SkipWithError("compile failed");
    lua_close(L);
    return;
  }
  for (auto _ : state) {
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

BENCHMARK(BM_SquirrelFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelFib_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquirrelTables_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
