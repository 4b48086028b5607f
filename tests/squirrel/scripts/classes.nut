class Base {
  constructor() { print("Base ctor\n") }
  function name() { return "base" }
  function describe() { return name() + "+base" }
}
class Der extends Base {
  tag = null
  constructor() { ::Base.constructor(); tag = "Der"; print("Der ctor\n") }
  function name() { return "der" }
  function full() { return describe() + ":" + tag }
}
local d = Der()
print(d.full() + "\n")
print((d instanceof Der) + " " + (d instanceof Base) + " " + (Base() instanceof Der) + "\n")
print((d.getclass() == Der) + " " + (Der.parent == Base) + " " + (Base.parent == null) + "\n")
class Foo { x = 1; static s = 2; arr = []; function m() { return x } }
local a = Foo(), b = Foo()
a.arr.append(1)
print(b.arr.len() + " " + a.s + " " + Foo.s + "\n")
a.x = 5
print(a.x + " " + b.x + " " + a.m() + "\n")
try { Foo.x = 2 } catch (e) { print(e + "\n") }
try { a.s = 9 } catch (e) { print(e + "\n") }
try { Foo.y <- 1 } catch (e) { print(e + "\n") }
try { a.z <- 1 } catch (e) { print(e + "\n") }
try { print(5 instanceof Foo) } catch (e) { print(e + "\n") }
try { delete a.x } catch (e) { print(e + "\n") }
class Late {}
Late.v <- 3
Late.f <- function() { return v * 2 }
print(Late().f() + "\n")
class At </ doc = "cls" /> {
  </ a = 1 /> x = 0
  </ b = 2 /> function m() {}
}
print(At.getattributes(null).doc + " " + At.getattributes("x").a + " " + At.getattributes("m").b + "\n")
print(At.setattributes("x", "new") + " " + At.getattributes("x") + "\n")
try { At.getattributes("nope") } catch (e) { print(e + "\n") }
local names = []
foreach (k, v in Foo) names.append(k)
names.sort()
foreach (n in names) print(n + " ")
print("\n")
local i = Foo.instance()
print(i.x + " " + ("x" in i) + " " + ("zz" in i) + " " + Foo.rawin("m") + "\n")
class NoCtor { v = 1 }
print(NoCtor(1, 2, 3).v + "\n")
class WithArgs { s = null; constructor(...) { s = vargc } }
print(WithArgs(1, 2).s + "\n")
::Outer <- {}
class Outer.Inner { function hi() { return "inner" } }
function Outer::Inner::bye() { return "bye" }
print(Outer.Inner().hi() + " " + Outer.Inner().bye() + "\n")
local c2 = clone d
print(c2.tag + " " + (c2 instanceof Der) + "\n")
try { clone 1 } catch (e) { print(e + "\n") }
class Early { function _inherited(attrs) { ::early <- this() } }
try { class Sub extends Early { a = 1 } } catch (e) { print(e + "\n") }
print(typeof early + " " + ("a" in early) + "\n")
