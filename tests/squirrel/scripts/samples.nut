// classic sample programs written afresh
function A(M, N) {
  if (M == 0) return N + 1
  if (N == 0) return A(M - 1, 1)
  return A(M - 1, A(M, N - 1))
}
print("ack " + A(2, 3) + "\n")
local n = 8
local m = array(n)
for (local i = 0; i < n; i++) { m[i] = array(n, 0); for (local j = 0; j < n; j++) m[i][j] = i * j }
local sum = 0
foreach (row in m) foreach (v in row) sum += v
print("matrix " + sum + "\n")
class Vec {
  x = 0; y = 0
  constructor(...) { if (vargc == 2) { x = vargv[0]; y = vargv[1] } }
  function _add(o) { return ::Vec(x + o.x, y + o.y) }
  function len2() { return x * x + y * y }
}
local v = Vec(1, 2) + Vec(3, 4)
print("vec " + v.x + "," + v.y + " " + v.len2() + " " + (v instanceof Vec) + "\n")
local animal = { speak = function() { return "..." }, name = "animal" }
local dog = delegate animal : { speak = function() { return "woof from " + name } }
print("deleg " + dog.speak() + " " + animal.speak() + "\n")
function geny(n) { for (local i = 1; i <= n; i++) yield i }
local total = 0
foreach (x in geny(10)) total += x
print("gen " + total + "\n")
function states(k) { if (k == 0) return suspend("done"); return states(k - 1) }
local th = newthread(states)
print("tail " + th.call(10000) + "\n")
local obj = { cnt = 0, function inc() { cnt++; return this } }
obj.inc().inc().inc()
print("methcall " + obj.cnt + "\n")
function classify(x) {
  switch (typeof x) {
    case "integer":
    case "float": return "number"
    case "string": return "text"
    default: return "other"
  }
}
print(classify(1) + " " + classify(1.5) + " " + classify("s") + " " + classify(null) + "\n")
