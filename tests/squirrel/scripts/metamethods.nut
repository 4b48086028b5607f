local log = ""
local mt = {
  _get = function(k) { return "G:" + k }
  _set = function(k, v) { ::setlog <- k + "=" + v }
  _newslot = function(k, v) { ::nslog <- k + "<-" + v }
  _delslot = function(k) { return "D:" + k }
  _add = function(o) { return "add " + o }
  _sub = function(o) { return "sub " + o }
  _mul = function(o) { return "mul " + o }
  _div = function(o) { return "div " + o }
  _modulo = function(o) { return "mod " + o }
  _unm = function() { return "unm" }
  _typeof = function() { return "mytype" }
  _tostring = function() { return "TS" }
  _call = function(orig, a) { return "called " + a }
  _cloned = function(orig) { ::clog <- "cloned" }
  _cmp = function(o) { return 1 }
}
local t = delegate mt : { own = 1 }
print(t.own + " " + t.zzz + "\n")
t.q = 5
print(setlog + "\n")
t.r <- 6
print(nslog + " " + ("r" in t) + "\n")
print((delete t.x) + "\n")
print((t + 1) + " " + (t - 1) + " " + (t * 1) + " " + (t / 1) + " " + (t % 1) + " " + (-t) + "\n")
print(typeof t + " " + type(t) + " " + t + " " + t.tostring + " " + t(7) + "\n")
local c = clone t
print(clog + " " + (c.parent == mt) + " " + (t > c) + "\n")
local d = delegate {_get = function(k) { return "G" }} : {}
print(d.len() + " " + d.zzz + " " + ("len" in d) + " " + ("zzz" in d) + "\n")
local top = {_get = function(k) { return "top:" + k }}
local mid = delegate top : {}
local low = delegate mid : {}
print(low.anything + "\n")
local base = { shared = 1 }
local derived = delegate base : {}
derived.shared = 2
print(base.shared + "\n")
try { delegate [] : {} } catch (e) { print(e + "\n") }
try { delegate {} : [] } catch (e) { print(e + "\n") }
local p1 = {}
local p2 = delegate p1 : {}
try { delegate p2 : p1 } catch (e) { print(e + "\n") }
try { print(1 + {}) } catch (e) { print(e + "\n") }
class V {
  x = 0
  constructor(v) { x = v }
  function _add(o) { return ::V(x + o.x) }
  function _tostring() { return "V(" + x + ")" }
  function _cmp(o) { return x - o.x }
  function _get(k) { return k + "!" }
  function _nexti(prev) { if (prev == null) return "a"; if (prev == "a") return "b"; return null }
}
local v = V(1) + V(2)
print(v + " " + (V(1) < V(2)) + " " + v.zz + "\n")
local it = ""
foreach (k, val in V(0)) it += k + "=" + val + " "
print(it + "\n")
class Hooked {
  function _inherited(attrs) { ::inh <- "inherited" }
  function _newmember(k, v, attrs, isstatic) { print(k + " static=" + isstatic + "\n") }
}
class Child extends Hooked { x = 1; static y = 2 }
print(inh + " " + ("x" in Child) + "\n")
