local cases = [
  function() { [].pop() }, function() { [].top() }, function() { [].insert(10, 1) }, function() { local a = []; a[10] },
  function() { 1 / 0 }, function() { 1 % 0 }, function() { 1 + {} }, function() { 1 << 1.0 }, function() { -"a" },
  function() { null() }, function() { clone 1 }, function() { assert(0) }, function() { print() },
  function() { "a".slice(2, 1) }, function() { "abc".tointeger() }, function() { "ab".slice(0, 5) },
  function() { [1].remove(3) }, function() { "x" < 1 }, function() { ~1.5 }, function() { throw 42 },
  function() { local a = [1]; a[5] = 2 }, function() { (5).x = 1 }, function() { local t = {}; t.parent },
  function() { (1).parent }, function() { ({}).rawget("q") }, function() { [1].x }, function() { 1.5 / 0 }
]
foreach (i, f in cases) {
  try { f(); print(i + ": no error\n") } catch (e) { print(i + ": " + e + " (" + typeof e + ")\n") }
}
