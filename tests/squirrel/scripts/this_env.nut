t <- { name = "tbl", function who() { return this.name } }
name <- "root"
local w = t.who
print(t.who() + " " + w() + "\n")
function g() { return typeof this }
class K { function m() { return g() } }
print(K().m() + " " + g() + "\n")
env <- { name = "E" }
print(t.who.call(env) + " " + t.who.acall([env]) + " " + t.who.bindenv(env)() + "\n")
print(t.who.pcall(env) + " " + t.who.pacall([env]) + "\n")
function setglobal() { counter = 5 }
counter <- 1
setglobal()
print(counter + "\n")
try { undefinedvar = 1 } catch (e) { print(e + "\n") }
try { ::undefinedvar2 = 1 } catch (e) { print(e + "\n") }
print(::name + "\n")
local tab = {}
try { tab.x = 1 } catch (e) { print(e + "\n") }
try { delete tab.nope } catch (e) { print(e + "\n") }
tab[1] <- "int"; tab[1.0] <- "float"
print(tab.len() + " " + tab[1] + " " + tab[1.0] + "\n")
try { tab[null] <- 1 } catch (e) { print(e + "\n") }
function a::b() {}
