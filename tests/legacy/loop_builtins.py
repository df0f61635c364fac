# type, repr, abs, round, hash, divmod and xrange of the values the eval loop
# answers itself, next to those left to the builtins' general versions.
class C: pass
class N(object): pass
print type(1), type(2147483647), type(2147483648L), type(-2147483648), type('s'), type(u's'), type(1.5), type([]), type(()), type({}), type(True), type(None)
print type(C()), type(N()), type(C), type(len), type(type), type(1) is int, type('') is str, type(C()) is type(C())
print repr(5), repr(-5), repr('ab'), repr("a'b"), repr('a"b'), repr('\n\t\x01'), repr('\xe9'), repr(1.1), repr(1L), repr(u'x')
print abs(-5), abs(5), abs(-1.5), abs(0), abs(-0.0), abs(-2147483647), abs(True), abs(-3L)
print round(2.5), round(-2.5), round(0.4), round(-0.4), round(1e300), round(3), round(2.675, 2), round(5, -1)
print divmod(7, 2), divmod(-7, 2), divmod(7, -2), divmod(-7, -2), divmod(0, 3), divmod(7.5, 2), divmod(7L, 2)
try:
    divmod(1, 0)
except ZeroDivisionError, e:
    print 'ZDE', e
print hash(5), hash(-1), hash(0), hash('abc') == hash('abc'), type(hash('abc')), hash(2147483647)
r = xrange(5); print r, len(r), list(r), r[2], r[-1], list(xrange(2, 5)), list(xrange(5, 2)), list(xrange(-3)), xrange(0), xrange(2, 5)
for i in xrange(3): print i,
print
for i in xrange(3, 1): print 'never'
print [x for x in xrange(2, 4)], 3 in xrange(5)
it = iter(xrange(2)); print it.next(), it.next()
try:
    it.next()
except StopIteration:
    print 'stop'
print xrange(2.0), list(xrange(1, 10, 3))

# str() and repr() of floats, and %s of one: 2.3's %.12g / %.17g with '.0' after digits alone
for x in (1.5, 1.0, -2.0, 0.0, -0.0, 1e16, 1e15, 123456789012.0, 1234567890123.0, 0.1, 1.0/3, 2.5e-10, -1e300, 1e22, 100.0):
    print str(x), repr(x), '%s|%5s|%-8s|%.3s' % (x, x, x, x), `x`
inf = 1e300 * 1e300
print str(inf), repr(-inf), '%s' % inf, str(inf - inf)
print [1.5, 2.0], (0.1,), {1.5: 2.25}

# zip of two lists or tuples, and enumerate of a plain sequence
print zip([1, 2, 3], (4, 5)), zip([], [1]), zip((1,), ['a']), zip([1], [2], [3]), zip('ab', [1, 2])
e = enumerate([5, 6]); print type(e), list(e), list(enumerate('ab')), list(enumerate((1,))), list(enumerate({7: 8}))
print type(enumerate([])).__name__, enumerate([]).__class__ is enumerate, isinstance(enumerate([]), enumerate)
try:
    zip()
except TypeError, x:
    print x
for bad in (5, None):
    try:
        zip([1], bad)
    except TypeError, x:
        print x
    try:
        enumerate(bad)
    except TypeError, x:
        print x
