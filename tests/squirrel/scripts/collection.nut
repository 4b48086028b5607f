local mt = { _get = function(k) { ::collectgarbage(); return k } }
local v = (delegate mt : { inner = [1, 2] }).zz
print(v + "\n")
local t = delegate { _get = function(k) { ::collectgarbage(); return k } } : { a = { b = 1 } }
t.a.self <- t.a
print(t.q + " " + t.a.b + "\n")
local cyc = {}
cyc.me <- cyc
local w = cyc.weakref()
cyc = null
print(collectgarbage() + " " + w.ref() + "\n")
local arr = [{}, {}]
arr[0].other <- arr[1]
arr[1].other <- arr[0]
arr.sort(function(a, b) { ::collectgarbage(); return 0 })
print(arr.len() + " " + typeof arr[0].other + "\n")
