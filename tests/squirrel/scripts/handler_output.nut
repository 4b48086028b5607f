function inner(a) {
  local b = a * 2
  return b.foo
}
function outer() { local s = "text"; return inner(21) }
outer()
