local t = {
  a = 1,
  [2] = "two"
  b = [1, 2,
    3]
  function f(x) { return x * a }
}
print(t.a + " " + t[2] + " " + t.b.len() + " " + t.f(5) + "\n")
local s = 0
for (local i = 0, j = 10; i < j; i++, j--) s += i * j
print(s + "\n")
local q = 3, r = q * 2
print(q + r + "\n")
local arr = [1, 2, 3]
arr[1] += 10
arr[2]++
print(arr[1] + " " + arr[2] + "\n")
local obj = { n = 1 }
obj.n *= 5
print(obj.n++ + " " + obj.n + " " + ++obj.n + "\n")
cnt <- 0
cnt++
++cnt
cnt += 3
print(cnt + "\n")
function fn(a, b = 2, c = 3) { return a + b + c }
print(fn(1) + " " + fn(1, 1) + " " + fn(1, 1, 1) + "\n")
local x = 5
local res = x > 3 ? "big" : x > 1 ? "mid" : "small"
print(res + "\n")
local str = "abc"
local out = ""
foreach (c in str) out += c.tochar()
print(out + "\n")
class Shape { function area() { return 0 } function describe() { return typeof this + " " + area() } }
class Sq extends Shape { s = 0; constructor(v) { s = v } function area() { return s * s } }
print(Sq(3).describe() + "\n")
local e = null
try { try { throw "inner" } catch (ex) { throw ex + "!" } } catch (ex2) { e = ex2 }
print(e + "\n")
function thrower() { throw { code = 7 } }
try { thrower() } catch (o) { print(o.code + "\n") }
local nested = function() { return function() { return "deep" } }
print(nested()() + "\n")
print([1,2,3].len() + {a=1}.len() + "\n")
local m = {}
m["k" + 1] <- 5
print(m.k1 + "\n")
local i = 0
while (i < 3) { i++; if (i == 2) continue; print(i) }
print("\n")
do print("once"); while (false)
print("\n")
print(typeof (function() {}) + "\n")
local big = 0
for (local k = 0; k < 1000; k++) { local tmp = [k]; big += tmp[0] }
print(big + "\n")
