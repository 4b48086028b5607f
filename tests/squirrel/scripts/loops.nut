local s = 0
for (local i = 0; i < 10; i++) { if (i == 3) continue; if (i == 7) break; s += i }
print(s + "\n")
local n = 0
while (n < 5) n++
print(n + "\n")
do { n-- } while (n > 2)
print(n + "\n")
local t = ""
foreach (v in [1, 2, 3]) t += v
foreach (i, v in ["a", "b"]) t += i + v
print(t + "\n")
local c = 0
foreach (k, v in {a = 1, b = 2, c = 3}) c += v
print(c + "\n")
for (;;) { c++; if (c > 10) break }
print(c + "\n")
local w = 0
while (true) { try { w++; if (w > 3) break } catch (e) {} }
print(w + "\n")
