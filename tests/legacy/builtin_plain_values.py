# type(), isinstance(), long() and len() and truth tests over built-in values
# and classic instances: the plain cases and the ones next to them (bools,
# ints past 32 bits, unicode, aliases rebound, classes with odd __len__)
import sys

# 32-bit: 4294967296 * 2 is a long, and a long from __len__ or __nonzero__
# is refused as in 32-bit 2.3 (64-bit 2.3 took it as an int)
big = 2147483648L
values = [0, -5, 2147483647, -2147483647 - 1, big, -big - 1, 4294967296 * 2, 7L, True, False, 1.5, 'abc',
          u'abc', (), [], {}, None, 2L ** 70]

def name(t):
    return getattr(t, '__name__', repr(t))

for v in values:
    print repr(v), name(type(v)), type(v) is int, type(v) is long, type(v) is str,
    print [isinstance(v, c) for c in (int, long, str, unicode, basestring, type, tuple, list,
                                       dict, float, bool, (int, str), (long, float, unicode))],
    if isinstance(v, (int, long)) and not isinstance(v, bool):
        print repr(long(v)),
    print

print repr(long(True)), repr(long('12')), repr(long(3.7)), type(long(5)) is long
for bad in [(1, 5), (1, 'x'), (1, [int])]:
    try:
        print isinstance(*bad)
    except TypeError, e:
        print 'TypeError', e

class Sized:
    def __init__(self, n): self.n = n
    def __len__(self): return self.n

class Zero:
    def __nonzero__(self): return 0

class Both:
    def __nonzero__(self): return 1
    def __len__(self): return 0

class Plain:
    pass

cases = [Sized(0), Sized(3), Sized(-1), Sized(2L), Sized(big), Sized(-big), Sized(4294967296 * 2), Sized('x'), Sized(True), Zero(), Both(),
         Plain()]
for c in cases:
    out = [c.__class__.__name__]
    for how in (lambda o: not o, lambda o: bool(o), len):
        try:
            out.append(repr(how(c)))
        except Exception, e:
            out.append('%s: %s' % (e.__class__.__name__, e))
    print ' '.join(out)

# a class changed after its instances were tested
s = Sized(0)
print not s
Sized.__nonzero__ = lambda self: 1
print not s, len(s)

def rebound():
    int = str
    return int(5), isinstance('x', int)
print rebound()

# int() of strs: digits alone, with signs, blanks and everything else
# (32-bit: past 2147483647 the result is a long)
for text in ['3', '-0', '+12', '0012', '123456789', '-999999999', '1234567890', '2147483648',
             '-2147483648', '99999999999', ' 5', '5 ', '\t7\n', '', '-', '+-1', '1e3', '0x1f', '1_0',
             '\xb2', u'42', '--5', '12L']:
    try:
        r = int(text)
    except ValueError, e:
        r = 'ValueError: %s' % e
    print repr(text), repr(r)
