print(_version_ + " " + _charsize_ + " " + _intsize_ + " " + _floatsize_ + "\n")
print(typeof getroottable() + " " + (getroottable() == ::getroottable()) + " " + typeof getconsttable() + "\n")
local f = compilestring("return 40 + 2")
print(f() + " " + compilestring("return this.k", "named").call({k = "env"}) + "\n")
try { compilestring("x = (") } catch (e) { print(e + "\n") }
function where() { local info = getstackinfos(1); return info.func + " " + info.src + " " + info.line }
print(where() + " " + getstackinfos(0).src + " " + getstackinfos(0).line + " " + getstackinfos(99) + "\n")
local locs = getstackinfos(1).locals
print(typeof locs + " " + ("f" in locs) + "\n")
print(dummy() + " " + type(1.5) + " " + typeof collectgarbage() + "\n")
seterrorhandler(function(e) { print("handler: " + e + "\n") })
local infos = where.getinfos()
print(infos.name + " " + infos.native + "\n")
local got = []
for (local i = 0; i < 3; i++) got.push(i)
print(got.len() + "\n")
print("no newline")

enabledebuginfo(true)
local traced = compilestring("local a = 1\nlocal b = 2\n", "traced")
enabledebuginfo(null)
::lines <- ""
setdebughook(function(type, src, line, fn) { ::lines += type.tochar() + line + src + " " })
traced()
setdebughook(null)
print("\n" + ::lines + "\n")
