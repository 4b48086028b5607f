enum E { a, b = 10, c }
print(E.a + " " + E.b + " " + E.c + "\n")
const K = 5
const S = "str"
const N = -2.5
print(K + " " + S + " " + N + "\n")
try { compilestring("K = 3") } catch (e) { print(e + "\n") }
local K = 9
print(K + "\n")
function later() { return K2 }
const K2 = 7
print(compilestring("return K2")() + "\n")
try { later() } catch (e) { print(e + "\n") }
print(getconsttable().K + "\n")
