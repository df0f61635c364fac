# cmath: one complex argument each; results printed with str (12 digits)
import cmath
print cmath.pi, cmath.e
for name in ['acos', 'acosh', 'asin', 'asinh', 'atan', 'atanh', 'cos', 'cosh', 'exp', 'log', 'log10', 'sin', 'sinh', 'sqrt', 'tan', 'tanh']:
    f = getattr(cmath, name)
    print name, f(0.5+0.25j), f(2), f(3L)
print cmath.sqrt(-1), cmath.sqrt(4), cmath.exp(0), cmath.log(1)
class F:
    def __float__(self): return 4.0
print cmath.sqrt(F())
for a in [(), (1, 2), ('x',), (None,)]:
    try:
        cmath.sqrt(*a)
    except TypeError, e:
        print e
print hasattr(cmath, 'phase'), hasattr(cmath, 'polar')
try:
    cmath.log(1, 2)
except TypeError, e:
    print e
