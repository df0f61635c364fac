# itertools: 2.3's contents and their argument errors
from itertools import *
import itertools
print [n for n in dir(itertools) if not n.startswith('_')]
print list(islice(count(), 5)), list(islice(count(10), 3))
print list(islice(cycle('abc'), 7)), list(cycle([]))
print list(repeat('x', 3)), list(repeat(1, 0)), list(repeat(1, -2))
print list(izip('abc', [1, 2])), list(izip()), list(izip('ab'))
print list(ifilter(lambda x: x % 2, range(10))), list(ifilter(None, [0, 1, '', 'a', None]))
print list(ifilterfalse(lambda x: x % 2, range(10))), list(ifilterfalse(None, [0, 1, '', 'a']))
print list(islice('abcdefg', 2)), list(islice('abcdefg', 2, 4)), list(islice('abcdefg', 2, None)), list(islice('abcdefg', 0, None, 3)), list(islice('ab', 5))
print list(imap(pow, (2, 3, 10), (5, 2, 3))), list(imap(None, 'ab', 'xyz')), list(imap(lambda x: x * 2, [1, 2]))
print list(starmap(pow, [(2, 5), (3, 2)]))
print list(chain('abc', [1, 2], ())), list(chain())
print list(takewhile(lambda x: x < 5, [1, 4, 6, 4, 1])), list(dropwhile(lambda x: x < 5, [1, 4, 6, 4, 1]))
it = islice(iter(range(10)), 1, 6, 2)
print it.next(), it.next(), it.next()
try:
    it.next()
except StopIteration:
    print 'stop'
for f, a in [(islice, ('abc', -1)), (islice, ('abc', -2)), (islice, ('abc', 'x')), (islice, ('abc', 'x', 2)), (islice, ('abc', 1, 2, 'x')), (dropwhile, (None,)), (ifilter, ()), (starmap, ()), (cycle, ()), (islice, ('abc', 1, 2, 0)), (islice, ('abc', -1, 2)), (imap, (None,)), (starmap, (pow, [[2, 3]])), (izip, (1,)), (chain, ([], 1)), (cycle, (1,)), (ifilter, (None, 1)), (count, ('a',)), (repeat, ()), (islice, ('abc',)), (takewhile, (None,)), (imap, (None, 1))]:
    try:
        print list(f(*a))
    except (TypeError, ValueError), e:
        print e.__class__.__name__, e
print hasattr(itertools, 'tee'), hasattr(itertools, 'groupby')
c = count(2147483646)
print c.next(), c.next()
print type(iter(count())) is count, isinstance(count(), count)
def gen():
    yield 1
    yield 2
print list(izip(gen(), count())), list(enumerate(chain(gen(), gen())))
