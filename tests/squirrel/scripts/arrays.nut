local a = [1, 2, 3, 4]
print(a.slice(1).len() + " " + a.slice(-2)[0] + " " + a.remove(0) + " " + a.len() + " " + a.top() + " " + a.pop() + "\n")
a.insert(0, 9); a.insert(a.len(), 8)
local s = ""
foreach (v in a) s += v + ","
print(s + "\n")
local b = array(3, "x")
b.resize(5, 0)
b.extend([7])
print(b.len() + " " + b[0] + " " + b[4] + " " + b[5] + " " + array(2).len() + "\n")
local c = [5, 3, 9, 1]
c.sort()
c.reverse()
print(c[0] + " " + c[3] + "\n")
c.sort(function(x, y) { return x > y ? -1 : x < y ? 1 : 0 })
print(c[0] + " " + c[1] + "\n")
local m = [[1, 2], [3, 4]]
m[1][0] = 30
print(m[1][0] + m[0][1] + "\n")
local d = clone m
d.append(0)
print(m.len() + " " + d.len() + " " + (d[0] == m[0]) + "\n")
a.clear()
print(a.len() + " " + [1 2 3].len() + " " + ([].tostring().slice(0, 7)) + "\n")
a.push(1)
print(a[0] + " " + (0 in a) + " " + (1 in a) + "\n")
