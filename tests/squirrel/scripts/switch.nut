function sw(v) {
  local s = ""
  switch (v) {
    case 1: s += "one"
    case 2: s += "two"; break
    case 3.0: s += "three"
    default: s += "def"
  }
  return s
}
print(sw(1) + " " + sw(2) + " " + sw(3) + " " + sw(9) + "\n")
local out = ""
for (local k = 0; k < 4; k++) {
  switch (k) {
    case 0:
    case 1: out += "a"; continue
    case 2: out += "b"; break
  }
  out += "-"
}
print(out + "\n")
