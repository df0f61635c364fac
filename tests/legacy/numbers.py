# 2.3 integer, long and float semantics
print 7 / 2, -7 / 2, 7 // 2, -7 // 2
print 7 % 3, -7 % 3, 7 % -3
print 7.0 / 2, 2 ** -1, 2 ** 10
print 2147483647 + 1
print 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 017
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
