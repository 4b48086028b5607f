function f() {
  return
  5
}
print(typeof f() + "\n")
local i = 5
local j = i
++i
print(i + " " + j + "\n")
local a = [1, 2]
local b = a
[0]
print(b.len() + "\n")
local x = 3; local y = 4
print(x + y + "\n")
try { compilestring("local x = 0; if (x<-1) print(1)") } catch (e) { print(e + "\n") }
