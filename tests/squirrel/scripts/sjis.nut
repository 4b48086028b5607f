// a Shift-JIS trail byte 0x5C inside a string literal is not an escape
print(@"表".len() + " " + "表".len() + " " + "表n".len() + "\n")
local s = "表示"
print((s == @"表示") + " " + s.len() + "\n")
print("\x95\x5c".len() + "\n")
