// Loop tests with compound conditions, continue and break.
local out = ""
for (local i = 0, j = 10; i < j && j > 5; i++, j--) out += i + ":" + j + " "
print(out + "\n")
out = ""
for (local i = 0; i < 10; i++) { if (i % 2) continue; if (i > 6) break; out += i }
print(out + "\n")
local k = 0
for (;;) { if (++k >= 4) break }
for (local i = 0; ; i += 3) { if (i > 7) { k += i; break } }
print(k + "\n")
local n = 0, m = 8
while (n < m || n == 100) { n += 2; if (n == 4) continue; m-- }
while (n > 0 ? n > 3 : false) n -= 3
do { n += 5 } while (n < 20)
do n--; while (n != 17)
print(n + " " + m + "\n")
local f = 0.5
while (f < 4) f *= 2
for (local s = "a"; s.len() < 4; s += "b") f += 1
print(f + "\n")
local t = {a = 1, b = 2}
local seen = 0
foreach (key, v in t) { for (local r = v; r > 0; r--) seen++; if (key == "zz") break }
print(seen + "\n")
function count(x) { local c = 0; while (x != 0) { x = x & (x - 1); c++ } return c }
print(count(255) + " " + count(0) + " " + count(-1) + "\n")
try { for (local i = 0; i < "x"; i++) {} } catch (e) { print(e + "\n") }
try { local z = null; while (z.q) {} } catch (e) { print(e + "\n") }
// Counters that are, or turn into, floats step and compare like integers do.
out = ""
for (local x = 0.5; x < 3; x++) out += x + " "
for (local y = 0; y < 3; y++) { out += y + " "; if (y == 1) y = 1.5 }
for (local z = 3; z > 0; z--) { if (z == 2) continue; out += z + " " }
print(out + "\n")
