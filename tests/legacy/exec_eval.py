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

# --- exec in dicts, eval with locals, compile modes, execfile
g = {}
exec "import math\ndef sq(v): return v * v\nresult = sq(7)" in g
print g["result"], g["sq"](3), g.has_key("__builtins__"), "math" in g
loc = {}
exec "a = 1\nb = a + 1" in {}, loc
items = loc.items(); items.sort(); print items
print eval("x * y", {"x": 3}, {"y": 4}), eval("len(s)", {"s": "abcd"}), eval(" 1 + 1 "), eval("[i for i in range(3)]")
print eval("y", {"y": "global"}, {"y": "local"}), eval("__name__", {"__name__": "fake"})
class Mapping:
    def __getitem__(self, k):
        return k.upper()
try:
    print eval("hello", {}, Mapping())
except TypeError, e:
    print "TypeError", e
def scoped():
    z = 5
    return eval("z + 1"), eval("z", {"z": 100})
print scoped()
c = compile("1 + 2", "<eval>", "eval")
print eval(c), c.co_filename, c.co_name
c = compile("q = 9", "<exec>", "exec")
ns = {}
exec c in ns
print ns["q"], eval(compile("q * 2", "f", "eval"), ns)
c = compile("3 * 3", "<single>", "single")
exec c
c = compile("for i in range(2): print i,\n", "<loop>", "exec")
exec c
print
for bad, mode in [("1 +", "eval"), ("x = ", "exec"), ("a = 1", "eval"), ("print", "bogus")]:
    try:
        compile(bad, "<bad>", mode)
        print "compiled", repr(bad)
    except SyntaxError, e:
        print "SyntaxError", e.__class__.__name__, e.filename
    except ValueError, e:
        print "ValueError", e
try:
    exec "raise KeyError('from exec')"
except KeyError, e:
    print "KeyError", e
try:
    eval("undefined_in_eval")
except NameError, e:
    print "NameError", e
exec "print 'exec of a string prints', 1 + 1"
code_text = "def f(n):\n    return n * 3\nvalue = f(4)\n"
exec code_text
print value, f(2)
path = "/tmp/vantrel_legacy_execfile_demo.py"
out = open(path, "w")
out.write("print 'in execfile', __name__\nfrom_file = shared * 2\ndef from_file_func():\n    return 'func from file'\n")
out.close()
env = {"shared": 21}
execfile(path, env)
print env["from_file"], env["from_file_func"]()
shared = "s"
execfile(path)
print from_file, from_file_func()
env2 = {"shared": 1}
loc2 = {}
execfile(path, env2, loc2)
print loc2["from_file"], env2.has_key("from_file")
try:
    execfile(path + ".does-not-exist")
except IOError, e:
    print "IOError", e.errno, e.strerror
print eval(repr("a\nb")), eval(repr(1.5)), eval(repr([1, (2, "3")])), eval("0x10 + 010"), eval("2 ** 3 ** 2")
# An expression statement of 'single' code goes to sys.displayhook; without
# one the statement fails as 2.3 made it fail.
import sys
shown = []
sys.displayhook = shown.append
exec compile("6 * 7", "<single>", "single")
print shown
del sys.displayhook
try:
    exec compile("6 * 7", "<single>", "single")
except RuntimeError, e:
    print "RuntimeError", e
sys.displayhook = sys.__displayhook__
