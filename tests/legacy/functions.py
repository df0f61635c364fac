# parameters: defaults, *args, **kwargs, tuple parameters, keyword calls
def f(a, b=2, *args, **kw):
    keys = kw.keys()
    keys.sort()
    return a, b, args, [(k, kw[k]) for k in keys]

print f(1)
print f(1, 3, 4, 5)
print f(b=7, a=6, z=0)
print f(*(1, 2, 3))
print f(1, **{"y": 2})
print f(1, 2, *[3], **{"q": 4})

def unpack(a, (b, c), (d, (e, g))=(4, (5, 6))):
    return a + b + c + d + e + g
print unpack(1, (2, 3)), unpack(0, [0, 0], (0, (0, 1)))

def doc():
    "a docstring"
    return doc.__doc__
print doc(), doc.__name__

sq = lambda x: x * x
print sq(7), (lambda *a: len(a))(1, 2, 3), (lambda **k: k)(a=1)

def defaults_evaluated_once(x, acc=[]):
    acc.append(x)
    return acc
defaults_evaluated_once(1)
print defaults_evaluated_once(2)

def recursive(n):
    if n <= 1:
        return 1
    return n * recursive(n - 1)
print recursive(10)

def no_return():
    pass
print no_return()

try:
    f()
except TypeError, e:
    print "TypeError:", e
try:
    f(1, a=2)
except TypeError, e:
    print "TypeError:", e
print apply(f, (1,), {"k": 2})

# --- argument errors with 2.3's texts
def two(a, b):
    return a, b
def opt(a, b=1):
    return a, b
def none():
    return "none"
def star(a, *rest):
    return a, rest
def kw(**k):
    return len(k)
calls = [
    lambda: two(1),
    lambda: two(1, 2, 3),
    lambda: two(1, c=2),
    lambda: two(1, a=2),
    lambda: two(b=1),
    lambda: opt(),
    lambda: opt(1, 2, 3),
    lambda: opt(1, b=2, c=3),
    lambda: none(1),
    lambda: none(x=1),
    lambda: star(),
    lambda: star(1, a=2),
    lambda: kw(1),
    lambda: two(1, *(2,), **{"b": 3}),
    lambda: len(),
    lambda: len(1, 2),
    lambda: abs("x"),
    lambda: "x"(),
    lambda: 5(1),
    lambda: [].append(),
    lambda: {}.get(),
    lambda: int(x=1),
]
for c in calls:
    try:
        print "ok", c()
    except TypeError, e:
        print "TypeError:", e
print two(b=2, a=1), opt(b=5, a=4), star(1, 2, 3), star(*[1, 2]), kw(), kw(a=1, b=2), two(*"xy")

# --- nested scopes
def make_counter():
    count = [0]
    def inc():
        count[0] += 1
        return count[0]
    def get():
        return count[0]
    return inc, get
inc, get = make_counter()
inc(); inc()
print get(), inc(), get()
def outer(a):
    def middle(b):
        def inner(c):
            return a + b + c
        return inner
    return middle
print outer(1)(10)(100), outer("a")("b")("c")
def free_in_lambda(n):
    return map(lambda x: x * n, range(3))
print free_in_lambda(3)
def shadowing(x):
    def f(x):
        return x * 2
    return f(x + 1), x
print shadowing(5)
def defaults_capture():
    v = 1
    def f(a=v):
        return a
    v = 2
    def g():
        return v
    return f(), g()
print defaults_capture()
def comp_scope():
    y = 10
    return [x + y for x in range(3)], [lambda: y for z in (1,)][0]()
print comp_scope()
def recursive_inner(n):
    def fact(k):
        if k <= 1:
            return 1
        return k * fact(k - 1)
    return fact(n)
print recursive_inner(6), repr(recursive_inner(13))  # 32-bit: 13! is a long
g_value = "global"
def reads_global():
    return g_value
def class_scope():
    g_value = "local"
    class K:
        g_value = "class"
        seen = g_value
        def m(self):
            return g_value
    return K.seen, K().m()
print reads_global(), class_scope()
def unbound_local():
    try:
        print q
    except NameError, e:
        print e.__class__.__name__, e
    q = 1
unbound_local()
def free_unbound():
    def inner():
        return late
    try:
        inner()
    except NameError, e:
        print e.__class__.__name__, e
    late = 1
free_unbound()
try:
    missing_global_name
except NameError, e:
    print e
print (lambda: 1)(), (lambda x, y=2: x * y)(3), (lambda *a, **k: (a, k))(1, b=2), (lambda (a, b): a - b)((5, 3))
f = lambda: 0
print f.__name__, two.__name__, two.func_name, two.func_defaults, opt.func_defaults, opt.func_code.co_argcount
print opt.func_code.co_varnames, opt.func_code.co_name, star.func_code.co_flags & 4 != 0, kw.func_code.co_flags & 8 != 0
def attrs():
    pass
print attrs.__dict__, attrs.__doc__, getattr(attrs, "func_doc")

# --- recursion depth
def deep(n):
    if n == 0:
        return 0
    return 1 + deep(n - 1)
print deep(500)
try:
    deep(2000)
except RuntimeError, e:
    print "RuntimeError:", e
print deep(100)
def mutual_a(n):
    if n <= 0:
        return "a"
    return mutual_b(n - 1)
def mutual_b(n):
    if n <= 0:
        return "b"
    return mutual_a(n - 1)
print mutual_a(10), mutual_a(11)
import sys
print sys.getrecursionlimit()
# Function attributes, and the callee's name in call errors.
def tagged(): pass
tagged.tag = "t"
print tagged.tag, tagged.func_dict, tagged.__dict__ is tagged.func_dict
def two(a, b): pass
for call in [lambda: two(*1), lambda: two(**1), lambda: two(1, a=2)]:
    try:
        call()
    except TypeError, e:
        print e
