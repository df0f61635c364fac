# cmp() and list.sort() of plain ints, strs and floats, which take short
# paths, next to the values that take the general ones.
print cmp(1, 2), cmp(2, 1), cmp(3, 3), cmp('a', 'b'), cmp('b', 'a'), cmp('', ''), cmp(1.5, 1), cmp(1, 1.5)
print cmp(1099511627776L, 3), cmp(-1099511627776L, 3), cmp(1L, 1), cmp(True, 1), cmp(u'a', 'a'), cmp('\xff', 'a'), cmp(None, 0)
nan = 1e300 * 1e300 - 1e300 * 1e300
print cmp(nan, 1.0), cmp(1.0, nan), cmp(0.0, -0.0)
class C:
    def __cmp__(self, o): return -1
print cmp(C(), 1), cmp(1, C())
L = [3, 1, 2]; L.sort(); print L
L = ['b', 'a']; L.sort(); print L
L = [(2, 1), (1, 2)]; L.sort(); print L
L = [3, 'a', 1.5, None]; L.sort(); print L
L = [3, 1]; L.sort(lambda a, b: cmp(b, a)); print L
try:
    L.sort(1, 2)
except TypeError, e:
    print e
