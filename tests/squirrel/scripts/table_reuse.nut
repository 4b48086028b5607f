// Tables built again and again after big ones were dropped: no old entry
// shows through, and iteration order stays the same.
function build(n, tag) {
  local t = {}
  for (local i = 0; i < n; i++) t[i * 7 % n] <- tag + i
  t.name <- tag
  return t
}
function order(t) {
  local s = 0, c = 0
  foreach (k, v in t) { if (typeof k == "integer") s = (s * 31 + k) & 0xFFFFFF; c++ }
  return c + "/" + s
}
local first = order(build(300, "a"))
local big = build(5000, "b")
delete big[0]
delete big[1]
big = null
local again = build(300, "c")
print(first + " " + order(again) + " " + again.len() + " " + again[0] + " " + again.name + " " + (4999 in again) + "\n")
local t = {}
for (local i = 0; i < 1000; i++) t[i] <- i
for (local i = 0; i < 1000; i += 2) delete t[i]
for (local i = 1000; i < 3000; i++) t[i] <- i
local sum = 0
foreach (k, v in t) sum += v
print(t.len() + " " + sum + " " + (0 in t) + " " + (999 in t) + "\n")
