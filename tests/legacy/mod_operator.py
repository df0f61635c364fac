# operator: 2.3's functions, their type tests and argument errors
import operator
class C:
    def __add__(self, o): return 'C+' + repr(o)
    def __getitem__(self, i): return i * 2
    def __len__(self): return 3
class N(object): pass
for v in [1, 1L, 1.0, 1j, 'a', u'a', [], (), {}, C(), C, N(), None, len, xrange(3)]:
    print operator.isNumberType(v), operator.isSequenceType(v), operator.isMappingType(v), operator.isCallable(v)
for f, a in [(operator.add, (1,)), (operator.__add__, ()), (operator.neg, ()), (operator.truth, (1,2)), (operator.indexOf, (1,)), (operator.is_, ()), (operator.repeat, ([],)), (operator.getslice, ([],1)), (operator.contains, (1,)), (operator.not_, ()), (operator.lt, (1,)), (operator.setslice, (1,)), (operator.isCallable, ()), (operator.__getitem__, (1,)), (operator.countOf, ()), (operator.__inv__, ()), (operator.delslice, ())]:
    try: f(*a)
    except TypeError, e: print e
try: operator.add(a=1)
except TypeError, e: print e
for f, a in [(operator.concat, (1, 2)), (operator.repeat, (1, 2)), (operator.repeat, ([1], 'x')), (operator.indexOf, ([1], 2)), (operator.countOf, (1, 2)), (operator.contains, (1, 2)), (operator.getslice, ([1], 'a', 2)), (operator.concat, ([1], (2,))), (operator.indexOf, (1, 2)), (operator.add, (1, 'a')), (operator.div, (1, 0))]:
    try: print f(*a)
    except Exception, e: print e.__class__.__name__, e
print [n for n in dir(operator) if not n.startswith('__')]
print len([n for n in dir(operator) if n.startswith('__') and n.endswith('__')])   # Windows: built in, no __file__ (hand-written: 36)
print operator.__doc__.split('\n')[0]
print operator.add.__doc__, operator.__add__.__doc__
o = operator
print o.add(2, 3), o.add(2147483647, 1), o.sub(1, 5), o.mul('ab', 3), o.div(7, 2), o.div(7.0, 2), o.truediv(7, 2), o.floordiv(7.5, 2), o.mod(-7, 3), o.pow(2, 10), o.pow(2, -1)
# 32-bit: 1 << 40 loses its bits in 2.3's 32-bit ints (hand-written: 0)
print o.neg(5), o.pos(-5), o.abs(-3.5), o.inv(5), o.invert(0), o.__invert__(1), o.lshift(1, 40), o.rshift(-16, 2), o.and_(12, 10), o.or_(12, 10), o.xor(12, 10)
print o.not_(0), o.not_([1]), o.truth(0), o.truth('x'), o.lt(1, 2), o.le(2, 2), o.eq(1, 1.0), o.ne('a', 'a'), o.gt(3, 2), o.ge(1, 2), o.is_(None, None), o.is_not(1, None)
print o.concat('ab', 'cd'), o.concat([1], [2]), o.repeat((1,), 3), o.contains('abc', 'b'), o.sequenceIncludes([1, 2], 3), o.indexOf('abc', 'c'), o.countOf([1, 2, 1], 1)
l = range(6)
o.setitem(l, 0, 'x'); o.delitem(l, 1); print l, o.getitem(l, -1), o.getslice(l, 1, 3)
o.setslice(l, 0, 2, ['a', 'b', 'c']); print l
o.delslice(l, 1, 4); print l
d = {}
o.setitem(d, 'k', 1); print d, o.getitem(d, 'k'), o.contains(d, 'k')
o.delitem(d, 'k'); print d
try: o.getitem(d, 'k')
except KeyError, e: print 'KeyError', e
print o.add(C(), 5), o.getitem(C(), 4), o.indexOf(C(), 4)
print hasattr(o, 'attrgetter'), hasattr(o, 'itemgetter'), hasattr(o, 'iadd')
print o.mul(65536, 65536), type(o.add(1L, 1)), o.eq([1], [1]), o.lt('a', 1)
