local t = {}
local a = [1, 2]
t.w <- a.weakref()
print(typeof t.w + " ")
a = null
print(typeof t.w + "\n")
local cyc = {}
cyc.self <- cyc
local w = cyc.weakref()
cyc = null
print(typeof w.ref() + " ")
collectgarbage()
print(typeof w.ref() + "\n")
print((5).weakref() + " " + typeof "s".weakref() + " " + "s".weakref().ref() + "\n")
local keep = {}
local wk = keep.weakref()
print((wk.ref() == keep) + " " + (typeof wk) + "\n")
local list = null
for (local i = 0; i < 100000; i++) list = {next = list}
list = null
local ring = []
for (local i = 0; i < 100; i++) ring.append({owner = ring})
ring = null
print((collectgarbage() >= 100) + "\n")
