# Iterators as 2.3 knew them: next() on built-in iterators, classic
# iterators with only next(), errors at the first next(), enumerate,
# islice's 32-bit counter, and sort against a list changed meanwhile.
import sys
from itertools import islice, count

for it in (iter([1]), iter((1,)), iter({1: 2}), iter('ab'), iter(xrange(2)), enumerate([1]),
           iter(lambda: 1, 0), count(), sys.stdin):
    print hasattr(it, 'next'), callable(getattr(it, 'next', None))
print iter([5, 6]).next(), getattr(iter('xy'), 'next')()

class Steps:
    "only next(), no __iter__: what 2.3 accepted from an __iter__"
    def __init__(self, n):
        self.i, self.n = 0, n
    def next(self):
        self.i += 1
        if self.i > self.n:
            raise StopIteration
        return self.i
class Seq:
    def __iter__(self):
        return Steps(3)
class NoNext:
    def __iter__(self):
        return self
class OnlyNext:
    def next(self):
        return 1

print list(Seq()), tuple(Seq()), zip(Seq(), Seq()), map(None, Seq()), filter(None, Seq())
print reduce(lambda a, b: a + b, Seq()), min(Seq()), max(Seq()), dict.fromkeys(Seq()).keys()
print list(enumerate(Seq())), list(islice(Seq(), 1, None)), [x for x in Seq()]
print hasattr(Seq(), 'next'), hasattr(NoNext(), 'next')
for make in (lambda: iter(NoNext()), lambda: enumerate(NoNext()), lambda: list(NoNext()),
             lambda: iter(OnlyNext()), lambda: enumerate(), lambda: enumerate('ab', 1)):
    try:
        make()
        print 'made'
    except TypeError, e:
        print 'TypeError:', e
print list(enumerate(sequence='ab'))
print len(dict.fromkeys(map(id, enumerate('abc'))))   # the tuple is reused

# islice: 2.3 counted in a C long; past sys.maxint it went on from the stop
print list(islice(count(), 1, 10, sys.maxint))
print list(islice(xrange(30), 2, None, sys.maxint - 1))   # 32-bit: [2, 3]
print list(islice(count(), 0, 20, sys.maxint))             # 32-bit: [0], quickly
print list(islice(count(5), 1000000, 1000003)), list(islice(Seq(), 1, 9, 2))
it = iter(range(5))
print list(islice(it, 10, 12)), list(it)

# sort: the list looks empty to the comparison, and a change is reported
z = range(6)
def peek(x, y):
    print len(z),
    return cmp(y, x)
z.sort(peek)
print z
def grow(x, y):
    z.append(0)
    return cmp(x, y)
try:
    z.sort(grow)
except ValueError, e:
    print 'ValueError:', e
print z
def fail(x, y):
    z.append(0)
    raise KeyError('cmp')
try:
    z.sort(fail)
except KeyError, e:
    print 'KeyError:', e
print len(z)
