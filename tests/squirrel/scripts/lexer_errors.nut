// compile errors reported by compilestring
local cases = ["x = ''", "x = 'ab'", "x = 078", "x = \"a\\qb\"", "x = \"a\nb\"", "# c", "x = .5", "x = 1e",
  "x = 0x123456789", "/* open", "x = \"open", "local x = ;", "x = 1 y = 2", "x <- 1 +", "local a = 1; a <- 2",
  "const K = 1; K = 2", "enum E { a }; x = E.b", "local q = 1; delete q", "1 = 2"]
foreach (c in cases) {
  try { compilestring(c); print("ok\n") } catch (e) { print(e + "\n") }
}
