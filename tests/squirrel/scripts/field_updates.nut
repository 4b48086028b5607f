// Compound assignment to fields of a local object.
local o = {x = 1, s = "a", f = 0.5}, a = [1, 2, 3], i = 1
o.x += 2; o.x *= 5; o.x -= 1; o.x /= 2; o.x %= 4
o.s += "b"; o.s += 1; o.f *= 3
a[i] += 10; a[0] -= a[2]
print(o.x + " " + o.s + " " + o.f + " " + a[0] + " " + a[1] + "\n")
local v = (o.x += 100)
print(v + " " + o.x + "\n")
o.x += (o.x = 10)
print(o.x + "\n")
local p = {x = 1000}, q = o
o.x += (o = p).x
print(q.x + " " + p.x + " " + o.x + "\n")
local k = "x"
p[k] += (k = "y", 1)
print(p.x + " " + ("y" in p) + "\n")
class C { n = 1; function _add(r) { return n + r } }
local c = C()
c.n += 4
print(c.n + "\n")
local d = delegate { _get = function(key) { return 7 }, _set = function(key, val) { ::print("set " + key + "=" + val + "\n") } } : {}
d.z += 1
local errs = [
  function() { local t = {}; t.y += 1 },
  function() { local t = {y = null}; t.y += 1 },
  function() { local t = [1]; t[3] += 1 },
  function() { local t = {y = 1}; t.y += null },
  function() { local t = {y = 1}; t.y /= 0 },
]
foreach (e in errs) try { e() } catch (err) { print(err + "\n") }
