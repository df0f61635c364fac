# Sizes and texts a 32-bit 2.3 refused or handled: repetitions and ranges
# past its C ints fail before anything is allocated; ints and strings of any
# number of digits convert; a message can only hold latin-1 characters.
import sys

def show(label, thunk):
    try:
        r = thunk()
        print label, type(r).__name__, len(r)
    except (OverflowError, MemoryError, ValueError), e:
        print label, 'raises', e.__class__.__name__, e

s = 'ab'
def grow():
    global s
    s *= 2 ** 30
    return s

for label, thunk in [
        ("'x' * 2**31", lambda: 'x' * (2 ** 31)),  # 32-bit
        ("'x' * 2**31L", lambda: 'x' * 2 ** 31L),  # 32-bit
        ("'xx' * 2**30", lambda: 'xx' * (2 ** 30)),
        ("u'xx' * 2**30", lambda: u'xx' * (2 ** 30)),
        ("2**30 * 'xx'", lambda: (2 ** 30) * 'xx'),
        ('s *= 2**30', grow),
        ('[None] * maxint', lambda: [None] * sys.maxint),  # 32-bit
        ('[None] * 2**31', lambda: [None] * (2 ** 31)),  # 32-bit
        ('[0, 0] * 2**30', lambda: [0, 0] * (2 ** 30)),
        ('(None,) * maxint', lambda: (None,) * sys.maxint),  # 32-bit
        ('range(2**31)', lambda: range(2 ** 31)),  # 32-bit
        ('range(2**30)', lambda: range(2 ** 30)),  # 32-bit
        ('xrange(2**31)', lambda: xrange(2 ** 31)),  # 32-bit
        ('xrange(-2**31, 2**31 - 1)', lambda: xrange(-2 ** 31, 2 ** 31 - 1)),  # 32-bit
        ("'ab' * 3", lambda: 'ab' * 3), ("[1] * -5", lambda: [1] * -5),
        ("'x' * 0", lambda: 'x' * 0),
        ('[] * maxint', lambda: [] * sys.maxint)]:  # 32-bit
    show(label, thunk)

big = int('1' * 5000)
print len(str(big)), len(repr(big)), len(`big`), str(big)[-3:]
print len(str(long('9' * 5000))), len('%d' % (10 ** 5000)), len('%s' % (10 ** 5000))
print len(hex(10 ** 5000)), len(oct(10 ** 5000)), len(str(2 ** 20000))
print int('1' * 5000, 16) % 1000, long('7' * 4400) % 10

for label, thunk in [('encode', lambda: u'\u1234'.encode('latin-1')),
                     ('float', lambda: float(u'\u1234x')),
                     ('int', lambda: int(u'\u1234')),
                     ('ascii', lambda: u'caf\u20ac'.encode('ascii'))]:
    try:
        thunk()
    except Exception, e:
        print label, max([ord(c) for c in str(e)]) < 256
