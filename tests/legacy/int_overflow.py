# 2.3's int arithmetic gave an OverflowWarning before it went over to longs,
# and a warnings filter making that an error raised OverflowError.
import sys
try:
    import warnings
except ImportError:
    warnings = type(sys)('warnings')
    sys.modules['warnings'] = warnings
log = []
def warn(message, category, stacklevel=1):
    log.append((category.__name__, message))
    if error:
        raise category(message)
warnings.warn = warn
big = sys.maxint
least = -big - 1
bits = {2147483647: 31}.get(big, 63)
cases = [
    ('add', lambda: big + 1),
    ('sub', lambda: least - 1),
    ('mul', lambda: (big // 2 + 1) * 2),
    ('pow', lambda: 2 ** bits),
    ('neg', lambda: -least),
    ('div', lambda: least / -1),
    ('floordiv', lambda: least // -1),
    ('mod', lambda: least % -1),
    ('fits', lambda: (big - 1 + 1, least + 0, -big, 2 ** (bits - 1) - 1, 3 * 4)),
    ('long operand', lambda: (1L + big, -long(least), big * 2L)),
]
def run(name, f):
    del log[:]
    try:
        r = f()
        print name, type(r).__name__, r == 0, log
    except OverflowError, e:
        print name, 'OverflowError:', e, log
for error in 0, 1:
    for name, f in cases:
        run(name, f)
x = 1
n = 0
try:
    while 1:
        x += x
        n = n + 1
except OverflowError, e:
    print 'doubling stops', n == bits - 1, e
