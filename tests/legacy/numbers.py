# 2.3 integer, long and float semantics
print 7 / 2, -7 / 2, 7 // 2, -7 // 2
print 7 % 3, -7 % 3, 7 % -3
print 7.0 / 2, 2 ** -1, 2 ** 10
print 2147483647 + 1
print 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 017  # 32-bit: 0x80000000..0xFFFFFFFF are negative ints
print 0xFFFFFFFFL, 0x100000000
print 1L + 1, 3L * 2
print 2 ** 100
print -2147483648, -2147483647 - 1 == -2147483648
print 10 / 3.0, repr(0.1)
print 1e100, 2.5, 3.0
print divmod(7, -2), abs(-3), int(3.9), int(-3.9)
print 1j * 1j, (1 + 2j).imag, abs(3 + 4j)
print 5 & 3, 5 | 3, 5 ^ 3, ~5, 1 << 4, -16 >> 2
print 3 > 2 > 1, 1 < 2 > 3, 1 == 1.0, 1 <> 2
print True + True, True, not 0
x = 10
x += 5; x -= 3; x *= 2; x /= 5; x %= 3; x **= 3
print x

# --- int/long boundaries (32-bit 2.3: sys.maxint is 2147483647)
import sys
print sys.maxint, repr(sys.maxint + 1), repr(-sys.maxint - 1), repr(-sys.maxint - 2)
print type(sys.maxint), type(sys.maxint + 1), type(-sys.maxint - 1)
print repr(2147483647 * 2), repr(65536 * 65536), repr(-2147483648 * -1)
print repr(abs(-2147483647 - 1)), repr(-(-2147483647 - 1)), repr(46341 * 46341)
print repr(1L), repr(-5L), repr(0L), str(7L), `12345678901234567890L`
print repr(10L / 3), repr(10L % 3), repr(2L ** 3), repr(long(3.7)), repr(long("12"))
print repr(3L - 3), type(3L - 3), repr(int(3L)), type(int(3L)), repr(int(2L ** 40))
print repr(2 ** 30), repr(2 ** 31), repr(2 ** 32)  # 32-bit: beyond maxint is a long
print repr(2147483647 + 0), repr(2147483646 + 1), repr(-2147483647 - 2)
print 1L == 1, 2 ** 64 > sys.maxint, cmp(1L, 2), cmp(2 ** 40, 1)

# --- hex/oct of negatives and shifts: 2.3 on 32 bits truncates and warns
print hex(255), oct(255), hex(-1), oct(-1)  # 32-bit: ffffffff / 037777777777
print hex(-255), oct(-8), hex(0), oct(0)  # 32-bit two's complement texts
print hex(-1L), oct(-8L), hex(255L), oct(0L), hex(2 ** 32)
print 1 << 31, 1 << 30, 3 << 30  # 32-bit: int << keeps the low 32 bits
print 1 << 32, 5 << 33  # 32-bit: a shift by 32 or more gives 0
print repr(1L << 40), repr(1L << 31), 1 >> 31, -1 >> 40, -1 << 3, 255 >> 4
print -1 & 0xFF, 0x7FFFFFFF & -2, ~0, ~-1, -8 ^ 7, 6 | -9

# --- division, modulo, divmod, pow
print 7 / -2, -7 / -2, 7 % -2, -7 % -2, 7L / -2, -7L % 3
print divmod(7, 2), divmod(-7, 2), divmod(7L, -2), divmod(7.5, 2), divmod(-7.5, 2)
print 7.5 // 2, -7.5 // 2, 7.5 % 2, -7.5 % 2, 7.5 % -2
print pow(2, 10), pow(2, 10, 1000), pow(3, 4, 5), pow(2.0, 3), pow(2, -2), pow(-8, 3)
print pow(2L, 100, 7), pow(7, 0), 0 ** 0, 2 ** 0.5, 4 ** -1, (-2) ** 3
print 10 ** 2, repr(10 ** 10), repr(10 ** 9)  # 32-bit: 10 ** 10 is a long
print round(2.5), round(-2.5), round(1.23456, 2), round(1234.5, -2), round(0.5), round(7)
print round(-0.4), round(1.5), round(2.675, 2), round(1e20)

# --- floats
print repr(1.0), repr(1.5), repr(0.2), repr(1e16), repr(1e-5), repr(123456789.0)
print str(0.1), str(1.0 / 3), str(1e16), str(1e-5), str(123456789.123), str(2.0 ** 60)
print 1.0 / 3, 2.0 / 3, 1e22, 1e-10, 100.0, -0.0 + 0.0, 1.5e300 * 1.5e300 > 1e308
print float(3), float("1e3"), float(" 2.5 "), float("-.5"), float(7L), 3.0 == 3
print int(3.999), int(-0.5), int(1e9), repr(int(1e10)), repr(long(1e10))  # 32-bit: int(1e10) is a long
print 0.1 + 0.2, 0.1 + 0.2 == 0.3, 1 / 2.0, 2.0 ** -1, 5 % 2.5, abs(-1.5)
print "%.3f %e %g %G %.2e %10.4f|%-8.2f|" % (3.14159, 12345.678, 0.00001234, 1e20, 5.0, 2.5, 1.25)
print "%g %g %g %g %g" % (100000.0, 1000000.0, 1e-4, 1e-5, 123456789.0)

# --- coerce and mixed arithmetic
print coerce(1, 2.5), coerce(1, 2L), coerce(1L, 2.0), coerce(3, 4)
print type(1 + 2L), type(1 + 2.0), type(1L * 2.0), 1 + 2L, 2L * 1.5, 3 / 2.0
print 1 < 2L < 3.5, 2L == 2.0, 3 > 2.9, -1L < 0

# --- int(), long(), float() of strings
print int("  12 "), int("-0"), int("+7"), int("101", 2), int("z", 36), int("0x1f", 16), int("077", 8)
print int("0", 0), int("0x10", 0), int("010", 0), int("10", 0)
print repr(int("99999999999")), repr(long("123")), repr(long("-77", 8)), repr(long(" 5 "))  # 32-bit: beyond maxint gives a long
print repr(int(-2147483648)), repr(int("2147483647")), repr(int("2147483648"))  # 32-bit
for bad in ["", "1.5", "12a", "0x", " ", "1 2"]:
    try:
        int(bad)
    except ValueError, e:
        print "ValueError:", e
for bad in ["abc", "1e", ""]:
    try:
        float(bad)
    except ValueError, e:
        print "ValueError:", e
try:
    long("1.5")
except ValueError, e:
    print "ValueError:", e
try:
    int("12", 1)
except ValueError, e:
    print "ValueError:", e
try:
    int(12, 10)
except TypeError, e:
    print "TypeError:", e

# --- zero division texts
for expr in ["1 / 0", "1 % 0", "1 // 0", "1L / 0", "1L % 0L", "1.0 / 0", "1.0 % 0", "1 / 0.0", "divmod(1, 0)", "divmod(1.0, 0)", "0.0 ** -1", "pow(0, -1)"]:
    try:
        eval(expr)
    except ZeroDivisionError, e:
        print expr, "->", e

# --- bool and misc
print True, False, True + 1, repr(True), str(False), int(True), True == 1, bool(0), bool([1]), bool("")
print type(True), isinstance(True, int), True & False, True | False, not True
print abs(-7L), max(1, 2L, 1.5), min(3, 2.0), cmp(1, 2), cmp(2.0, 2), cmp(3, 1)
print 5 .__add__(3), (2).__neg__(), int.__name__, long.__name__, float.__name__
print sum([1, 2, 3]), sum([1.5, 2]), sum([], 10), repr(sum([2147483647, 1]))
# A long stays a long when an operation brings it back into int range.
print repr(2 ** 31 - 1), repr(-2 ** 31), repr(pow(2, 31) - 1)  # 32-bit: 2 ** 31 is a long, hand-written
