# exec and eval of source text, with namespaces
ns = {}
exec "x = 6 * 7" in ns
print ns["x"]
exec "y = x + 1" in ns, ns
print ns["y"]
g = {"a": 2}
l = {}
exec "b = a * 10" in g, l
print l["b"], g.has_key("b")
print eval("1 + 2 * 3"), eval("a + 1", g), eval("b", g, l)
code = compile("z = 5\nprint 'compiled', z\n", "<string>", "exec")
exec code
print z
def local_exec():
    exec "w = 3"
    return w
print local_exec()
print eval(compile("7 // 2", "<e>", "eval"))
try:
    eval("1 +")
except SyntaxError:
    print "syntax error caught"
