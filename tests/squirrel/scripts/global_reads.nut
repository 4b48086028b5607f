// A function reading a global keeps seeing the current slot while the root
// table is reassigned, grown, loses the name and gets it back, and while
// other tables (some at reused addresses) stand in as 'this'.
function get() { return g }
local r = getroottable()
g <- 1
local s = get() + ""
g = 2
s += " " + get()
for (local i = 0; i < 300; i++) r["k" + i] <- i
s += " " + get()
delete r.g
try { get() } catch (e) { s += " [" + e + "]" }
g <- 3
s += " " + get()
for (local i = 0; i < 300; i++) delete r["k" + i]
s += " " + get()
print(s + "\n")
s = ""
for (local i = 0; i < 4; i++) s += get.call({g = i * 10}) + " "
s += get()
print(s + "\n")
local t = {g = "a"}
s = get.call(t)
t.g = "b"
s += get.call(t)
t.rawdelete("g")
t.g <- "c"
s += get.call(t) + get()
print(s + "\n")
