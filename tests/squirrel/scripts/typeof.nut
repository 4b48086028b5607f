class C {}
function g() { yield 1 }
local r = [typeof print, typeof function(){}, typeof null, typeof 1, typeof 1.0, typeof "s", typeof {}, typeof [],
  typeof true, typeof C, typeof C(), typeof g(), typeof newthread(g), typeof [].weakref()]
local s = ""
foreach (t in r) s += t + " "
print(s + "\n")
print(type(C()) + " " + type(print) + "\n")
