function co(a) { local r = suspend(a + 1); r = suspend(r * 2); return "end" + r }
local t = newthread(co)
local out = t.getstatus() + " "
out += t.call(1) + " " + t.getstatus() + " "
out += t.wakeup(5) + " "
out += t.wakeup(7) + " " + t.getstatus()
print(out + "\n")
function f() { suspend(1); throw "boom" }
local t2 = newthread(f)
t2.call()
try { t2.wakeup() } catch (e) { print("caught " + e + " " + t2.getstatus() + "\n") }
try { t2.wakeup() } catch (e) { print(e + "\n") }
function noarg() { return typeof suspend() }
local t3 = newthread(noarg)
print(typeof t3.call() + " " + t3.wakeup() + "\n")
function ping(n) { local c = 0; while (c < n) { c += suspend(c) } return c }
local t4 = newthread(ping)
local v = t4.call(10000)
while (t4.getstatus() == "suspended") v = t4.wakeup(1)
print(v + "\n")
try { local cb = [1].map } catch (e) { print(e + "\n") }
