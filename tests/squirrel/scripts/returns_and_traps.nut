// Returns of locals from every kind of frame, calls by name, and loops around traps.
function plain(x) { local y = x * 2; return y }
function guarded(x) { try { local y = x + 1; return y } catch (e) { return -1 } }
function vargs(...) { local n = vargc; return n }
function gen(n) { for (local i = 0; i < n; i++) yield i; local last = "end"; return last }
class P { v = 0; constructor(x) { v = x; local self = this; return self } }
local sorted = [3, 1, 2]
sorted.sort(function(a, b) { local r = a > b ? 1 : a < b ? -1 : 0; return r })
local g = gen(3), got = []
foreach (x in g) got.append(x)
print(plain(4) + " " + guarded(4) + " " + vargs(1, 2, 3) + " " + got.len() + " " + P(5).v + " " + sorted[0] + sorted[2] + "\n")
local env = { k = 7, function getk() { return k } }
function usesThis() { return k }
print(usesThis.bindenv(env)() + " " + env.getk() + "\n")
try { nosuch(1) } catch (e) { print(e + "\n") }
try { local q = nosuch2 } catch (e) { print(e + "\n") }
local total = 0
for (local i = 0; i < 6; i++) {
  try {
    if (i == 1) continue
    if (i == 4) break
    if (i == 2) throw "two"
    total += i
  } catch (e) { total += 100 }
}
print(total + "\n")
local n = 0
function check(i) { if (i == 3) throw "stop at " + i; return i < 10 }
try { for (local i = 0; check(i); i++) n++ } catch (e) { print(e + " " + n + "\n") }
local w = 0
while (w < 5) { try { w++; if (w == 2) continue } catch (e) {} }
do { w += 10 } while (w < 40 && w != 25)
print(w + "\n")
