print(@"a\n""b" + "\n")
print("t\tx\x41\\" + "\n")
print(@"multi
line" + "\n")
local s = "Hello"
print(s.len() + " " + s.toupper() + " " + s.tolower() + " " + s.slice(1, 3) + " " + s.slice(-2) + "\n")
print(s.find("l") + " " + s.find("l", 3) + " " + s.find("zz") + "\n")
print("12abc".tointeger() + " " + "1e5".tofloat() + " " + "3.7".tointeger() + " " + "2.5".tofloat() + "\n")
print((-2.9).tointeger() + " " + (65).tochar() + " " + true.tointeger() + " " + (3).tofloat() + "\n")
print(("a" + null).slice(0, 2) + " " + (1 + "a") + " " + ("x" + 1.5) + " " + ("b" + true) + "\n")
foreach (i, c in "ab") print(i + ":" + c + " ")
print("\n")
print("a\0b".len() + "\n")
