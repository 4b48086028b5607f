// Operators whose operands are locals and constants, read in place.
local i = 7, f = 2.5, s = "ab", n = null
local t = {x = 1, [3] = "three"}, a = [10, 20], str = "hey"
class C { v = 4; function _add(o) { return "C+" + o } }
local c = C()
print((i + 1) + " " + (i - 10) + " " + (i * 3) + " " + (i & 3) + "\n")
print((i + f) + " " + (f - i) + " " + (f * 2) + " " + (s + i) + " " + (s + "c") + " " + (i + s) + "\n")
print((c + i) + " " + (c == c) + "\n")
print((f + 1) + " " + (f - 1) + " " + (s + 1) + " " + (c + 1) + "\n")
if (f < 3) print("lt\n"); else print("ge\n")
local big = 2147483647, small = -2147483647 - 1
print((big + 1) + " " + (small - 1) + " " + (big * 2) + "\n")
print((i < 8) + " " + (i <= 7) + " " + (i > 7) + " " + (i >= 8) + " " + (i == 7.0) + " " + (i != 7) + "\n")
print((f < i) + " " + (s < "b") + " " + (n == null) + " " + (n != 0) + " " + (s == "ab") + "\n")
print(t.x + " " + t[3] + " " + a[1] + " " + str[1] + " " + t.len() + " " + a.len() + " " + c.v + "\n")
local k = "x"
print(t[k] + " " + (i < 10 ? "lt" : "ge") + "\n")
local one = 1, kv = "v"
print(str[one] + " " + a[one] + " " + c[kv] + "\n")
if (i == 7) print("eq\n"); else print("ne\n")
if (i != 7) print("ne\n"); else print("eq\n")
local count = 0
for (local j = 0; j < 5; j++) count += j
while (count > 3) count -= 4
print(count + "\n")
local j = 0
j++; ++j; j--
print(j + "\n")
local z = 1
z += (z = 5); print(z + " ")
z += z++; print(z + " ")
z -= 2; z *= 3; z /= 4; z %= 4; print(z + " ")
local w = (z += 10) + (z -= 1); print(z + " " + w + " ")
local q = "s"; q += 1; q += 0.5; print(q + " ")
z -= 0.5; print(z + " " + (z *= 2) + "\n")
local errs = [
  function() { local i = 7, f = 2.5; return i & f },
  function() { local n = null; return n + 1 },
  function() { local i = 7, s = "ab"; return i < s },
  function() { local t = {x = 1}; return t.missing },
  function() { local a = [10, 20]; return a[5] },
  function() { local q = "a"; q++ },
  function() { local n = null; return n < 1 ? 1 : 2 },
  function() { local t = {}, k = null; return t[k] },
  function() { local c = C(); return c < 5 },
  function() { local z = 1; z *= null },
  function() { local z = 1; z /= 0 },
  function() { local z = 1; return z %= 0 },
]
foreach (e in errs) {
  try { e() } catch (err) { print(err + "\n") }
}
