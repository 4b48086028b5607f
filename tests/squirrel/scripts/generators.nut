function gen() { yield 1; yield 2; return 3 }
local s = ""
foreach (i, v in gen()) s += i + ":" + v + " "
print(s + "\n")
local g = gen()
print(resume g + " " + resume g + " " + resume g + " " + g.getstatus() + "\n")
try { resume g } catch (e) { print(e + "\n") }
try { resume 5 } catch (e) { print(e + "\n") }
function counter(n) { for (local i = 0; i < n; i++) yield i * i }
local r = []
foreach (v in counter(5)) r.append(v)
print(r.len() + " " + r[4] + "\n")
function failing() { yield 1; throw "gen error" }
local f = failing()
resume f
try { resume f } catch (e) { print(e + " " + f.getstatus() + "\n") }
function trying() { try { yield 1; throw "inside" } catch (e) { yield "caught " + e } }
local t = trying()
print(resume t + " " + resume t + "\n")
try { gen(1) } catch (e) { print(e + "\n") }
function vgen(...) { for (local i = 0; i < vargc; i++) yield vargv[i] }
local vs = ""
foreach (v in vgen("a", "b", "c")) vs += v
print(vs + "\n")
