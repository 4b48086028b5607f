local x = 10
local f = function():(x) { return x }
x = 20
print(f() + "\n")
local g = function() { return x }
try { g() } catch (e) { print(e + "\n") }
local n = 1
function dflt(v = n) { return v }
n = 2
print(dflt() + " " + dflt(7) + "\n")
function shared(a = [], b = 2) { a.append(b); return a.len() }
print(shared() + " " + shared() + " " + shared([], 3) + "\n")
function va(a, ...) {
  local s = a + ":" + vargc
  for (local i = 0; i < vargc; i++) s += "," + vargv[i]
  return s
}
print(va(1) + " " + va(1, 2, 3) + "\n")
try { va() } catch (e) { print(e + "\n") }
function two(a, b) { return a + b }
try { two(1) } catch (e) { print(e + "\n") }
try { two(1, 2, 3) } catch (e) { print(e + "\n") }
function nov() { return vargv[0] }
try { nov() } catch (e) { print(e + "\n") }
function va2(...) { return vargv[5] }
try { va2(1) } catch (e) { print(e + "\n") }
function outer() {
  local y = 5
  return function(z):(y) { return y + z }
}
print(outer()(1) + "\n")
function tail(n) { if (n == 0) return 0; return tail(n - 1) }
print(tail(200000) + "\n")
function deep(n) { if (n == 0) return 0; return 1 + deep(n - 1) }
print(deep(20000) + "\n")
function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) }
print(fact(10) + "\n")
print((function(a, b) { return a * b })(6, 7) + "\n")
