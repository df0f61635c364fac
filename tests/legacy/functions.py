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
