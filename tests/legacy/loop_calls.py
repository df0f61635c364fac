# Calls, subscripts and tests the eval loop does itself (range, min, max
# and int of ints and longs, making classic instances, indexing lists,
# tuples and strings, the truth of ints) beside the neighbours it leaves to
# the general paths, and exceptions raised and caught again and again.
import sys

def show(label, thunk):
    try:
        r = repr(thunk())
    except:
        t, v = sys.exc_info()[:2]
        print label, 'raises', getattr(t, '__name__', t), v
    else:
        print label, r

# --- range, min, max, int
for args in [(5,), (0,), (-3,), (2, 6), (6, 2), (-2, 2), (1, 10, 3), (5L,), (2, 5L)]:
    show('range%r' % (args,), lambda args=args: range(*args))
show('range(True)', lambda: range(True))
show('range("3")', lambda: range("3"))
show('len(range(300000))', lambda: len(range(300000)))
for a, b in [(1, 2), (2, 1), (3, 3), (1, 1L), (1L, 1), (5L, 2), (-1, True), (True, 1), (2, 1.5),
             ('a', 'b'), (2147483647, 2147483648L), ([1], [0])]:
    lo, hi = min(a, b), max(a, b)
    print 'min/max', repr(a), repr(b), repr(lo), repr(hi), type(lo).__name__, type(hi).__name__
show('min(1)', lambda: min(1))
show('max()', lambda: max())
for x in [3L, -7L, 2147483647L, 2147483648L, -2147483649L, True, 12, -4.5]:  # 32-bit
    r = int(x)
    print 'int', repr(x), repr(r), type(r).__name__

class Big(long):
    def __int__(self):
        return 99
show('int(Big)', lambda: int(Big(5)))

# --- classic instances
class Plain:
    def __init__(self, a, b=2):
        self.a = a
        self.b = b

class NoInit:
    pass

class Returns:
    def __init__(self):
        return 1

class Raises:
    def __init__(self, x):
        raise ValueError('no %r' % (x,))

class Callable:
    def __call__(self, inst, *args):
        inst.args = args

class ByInstance:
    __init__ = Callable()

class Sub(Plain):
    pass

p = Plain(1)
print 'Plain', p.a, p.b, Plain(3, b=4).b, Sub(5, 6).b, Sub(5).__class__.__name__
p.c = 3
keys = p.__dict__.keys()
keys.sort()
print 'attrs', keys
show('Plain()', lambda: Plain())
show('Plain(1, 2, 3)', lambda: Plain(1, 2, 3))
show('NoInit()', lambda: NoInit().__class__.__name__)
show('NoInit(1)', lambda: NoInit(1))
show('Returns()', lambda: Returns())
show('Raises(7)', lambda: Raises(7))
show('ByInstance(1, 2)', lambda: ByInstance(1, 2).args)

# len and isinstance of classic instances and classes
class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n

class Derived(Sized):
    pass

for n in [0, 3, -1]:
    show('len(Sized(%r))' % (n,), lambda n=n: len(Sized(n)))
show('isinstance', lambda: (isinstance(Derived(1), Sized), isinstance(Sized(1), Derived),
                            isinstance(1, Sized), isinstance(Sized, Sized),
                            isinstance(Derived(2), (int, Sized)), isinstance(p, Plain)))

# --- subscripts
L = [10, 20, 30]
T = (1, 2, 3)
S = 'abc'
U = u'xyz'
for i in [0, 2, -1, -3, 3, -4, 2147483647, 2147483648L, True]:
    show('L[%r]' % (i,), lambda i=i: L[i])
    show('T[%r]' % (i,), lambda i=i: T[i])
    show('S[%r]' % (i,), lambda i=i: S[i])
    show('U[%r]' % (i,), lambda i=i: U[i])
for i in [0, -1, 3, -4, 1L]:
    M = [1, 2, 3]
    def store(i=i, M=M):
        M[i] = 'x'
        return M
    show('M[%r] = x' % (i,), store)
show('S[0] = x', lambda: S.__setitem__(0, 'x'))
show('"\\xe9"[0]', lambda: '\xe9abc'[0])

# --- truth
for v in [0, 1, -1, 0L, 5L, 0.0, '', 'a', [], [0], None, True, False, 1073741824]:
    if v:
        print 'true', repr(v)
    else:
        print 'false', repr(v)

class Zero:
    def __nonzero__(self):
        return 0
print 'Zero', Zero() and 'yes' or 'no'

# --- exceptions again and again: the same messages, each with its traceback
def first(s):
    try:
        return s[5]
    except IndexError, e:
        return str(e)

def missing(d):
    try:
        return d['k']
    except KeyError, e:
        return repr(e.args)

class Odd(Exception):
    def __getattr__(self, name):
        print 'Odd.__getattr__', name
        raise AttributeError(name)

def odd():
    try:
        raise Odd('o')
    except Odd, e:
        return str(e)

print [first('abc') for i in range(3)], [first((1,)) for i in range(2)]
print [missing({}) for i in range(2)], odd(), odd()
try:
    [1][3]
except IndexError:
    tb = sys.exc_info()[2]
    print 'traceback lines', tb.tb_lineno, tb.tb_next

# --- sort without a function: the host's order where it is 2.3's, 2.3's own
# comparisons for the rest
nan = 1e300 * 1e300 / (1e300 * 1e300)
for items in [[3, 1, 2, -5, 0], ['b', 'a', 'B', '', 'ab', '\xe9'], [2.5, -1.0, 0.0, 1e10],
              [[2, 1], [1, 5], [1, 2, 3], []], [(3, 'a'), (1, 'b'), (3,)], [3, 1L, 2, True],
              [u'b', 'a', u'A'], [2, 'a', 1.5, None, [1], (2,)], [[1], [1L], [0, 'x']], []]:
    items.sort()
    print 'sorted', items
floats = [2.0, nan, 1.0]
floats.sort()
print 'with a nan', len(floats)
