"""% formatting against outputs recorded from a Python 2.3.7 interpreter.

Where the reference build is 64-bit, negative ints under %x/%o/%u were
rewritten to the 32-bit results a 32-bit 2.3 gives (2**32 + value).
"""

import unittest

from legacy23 import types23
from legacy23.classes23 import build_class
from legacy23.format23 import format23

U = types23.unicode23
L = types23.long23


Plain = build_class('Plain', (), {}, {'__name__': 'mod'})


class StrFormat(unittest.TestCase):
    CASES = [
        ('abc', [1], 'abc'),
        ('abc', (), 'abc'),
        ('%5%', (), '    %'),
        ('%-5%|', (), '%    |'),
        ('%05s', 'a', '    a'),
        ('%5.2s|', 'abc', '   ab|'),
        ('%s', [1], '[1]'),
        ('%s', True, 'True'),
        ('%r', L(1), '1L'),
        ('%r', 'it\'s', '"it\'s"'),
        ('%s %s', (1.5, 0.1), '1.5 0.1'),
        ('%#x', 0, '0x0'),
        ('%#o', 0, '0'),
        ('%#X', 255, '0XFF'),
        ('%#o', 8, '010'),
        ('%+x', 5, '5'),
        ('% u', 5, '5'),
        ('%+x', L(5), '+5'),
        ('%+o', L(-5), '-5'),
        ('%#010x', 255, '0x000000ff'),
        ('%#10x', 255, '      0xff'),
        ('%-#10x|', 255, '0xff      |'),
        ('%d', 1.9, '1'),
        ('%d', -1.9, '-1'),
        ('%i', True, '1'),
        ('%x', 3.7, '3'),
        ('%.3d', 5, '005'),
        ('%.3d', -5, '-005'),
        ('%+.3d', L(5), '+005'),
        ('%#.3x', L(5), '0x005'),
        ('%#x', L(-1), '-0x1'),
        ('%x', -1, 'ffffffff'),
        ('%o', -8, '37777777770'),
        ('%u', -1, '4294967295'),
        ('%x', -2147483648, '80000000'),
        ('%d', -2147483648, '-2147483648'),
        ('%u', 2 ** 31, '2147483648'),
        ('%d', 2 ** 40, '1099511627776'),
        ('%x', 2 ** 40, '10000000000'),
        ('%X', 2 ** 33, '200000000'),
        ('%o', 2 ** 33, '100000000000'),
        ('%-05d|', 3, '3    |'),
        ('%+05d', 3, '+0003'),
        ('% 05d', -3, '-0003'),
        ('%0 5d', 3, ' 0003'),
        ('%ld %hi %Lf', (1, 2, 3.0), '1 2 3.000000'),
        ('%c', 65, 'A'),
        ('%c', 65.0, 'A'),
        ('%c', 'z', 'z'),
        ('%08.3f', -1.5, '-001.500'),
        ('%+e', 12345.678, '+1.234568e+04'),
        ('%E', 1e-300, '1.000000E-300'),
        ('%g', 1e-5, '1e-05'),
        ('%#g', 1.0, '1.00000'),
        ('%G', 1e20, '1E+20'),
        ('%f', 1e50, '1e+50'),
        ('%f', 1e49, '9999999999999999464902769475481793196872414789632.000000'),
        ('%.60f', 1.0, '1.' + '0' * 60),
        ('%.100e', 1, '1.' + '0' * 100 + 'e+00'),
        ('%f', float('inf'), 'inf'),
        ('%F', 1.5, '1.500000'),
        ('%e', 0, '0.000000e+00'),
        ('%#.0e', 1, '1.e+00'),
        ('%#.0f', 1, '1.'),
        ('%*d', (5, 1), '    1'),
        ('%-*d|', (-5, 1), '1    |'),
        ('%.*f', (-2, 1.5), '2'),
        ('%(a)s', {'a': 1}, '1'),
        ('%(a)s%(a)r', {'a': 'x'}, "x'x'"),
        ('%(a(b))s', {'a(b)': 2}, '2'),
    ]

    def test_table(self):
        for fmt, args, want in self.CASES:
            with self.subTest(fmt=fmt, args=args):
                got = format23(fmt, args)
                self.assertEqual(got, want)
                self.assertIs(type(got), str)

    ERRORS = [
        ('abc', 5, TypeError, 'not all arguments converted during string formatting'),
        ('%s', (1, 2), TypeError, 'not all arguments converted during string formatting'),
        ('%s %s', (1,), TypeError, 'not enough arguments for format string'),
        ('%s %s', [1, 2], TypeError, 'not enough arguments for format string'),
        ('%(a)s %s', {'a': 1}, TypeError, 'not enough arguments for format string'),
        ('%(a)s', 5, TypeError, 'format requires a mapping'),
        ('%(a', {'a': 1}, ValueError, 'incomplete format key'),
        ('%', (), ValueError, 'incomplete format'),
        ('ab%5', 1, ValueError, 'incomplete format'),
        ('%q', 1, ValueError, "unsupported format character 'q' (0x71) at index 1"),
        ('%d', 1e20, TypeError, 'int argument required'),
        ('%d', 3e9, TypeError, 'int argument required'),
        ('%d', '1', TypeError, 'int argument required'),
        ('%d', None, TypeError, 'int argument required'),
        ('%x', 'a', TypeError, 'int argument required'),
        ('%f', 'x', TypeError, 'float argument required'),
        ('%c', 256, OverflowError, 'unsigned byte integer is greater than maximum'),
        ('%c', -1, OverflowError, 'unsigned byte integer is less than minimum'),
        ('%c', 'ab', TypeError, '%c requires int or char'),
        ('%*d', ('5', 1), TypeError, '* wants int'),
        ('%.200g', 1.0, OverflowError, 'formatted float is too long (precision too large?)'),
    ]

    def test_errors(self):
        for fmt, args, exc, msg in self.ERRORS:
            with self.subTest(fmt=fmt, args=args):
                with self.assertRaises(exc) as cm:
                    format23(fmt, args)
                self.assertEqual(str(cm.exception), msg)

    def test_missing_key(self):
        with self.assertRaises(KeyError):
            format23('%(b)s', {'a': 1})

    def test_list_counts_as_mapping(self):
        # 2.3: a list has mapping methods, so a %(key)s lookup indexes it
        with self.assertRaises(TypeError):
            format23('%(a)s', [1])

    def test_objects(self):
        class R(object):
            def __repr__(self):
                return 'R!'
        self.assertEqual(format23('%s|%r', (R(), R())), 'R!|R!')
        self.assertRegex(format23('%s', Plain()), r'^<mod.Plain instance at 0x[0-9a-f]+>$')


class UnicodeFormat(unittest.TestCase):
    CASES = [
        ('%s', U('\xe9'), U('\xe9')),
        ('%s%s', ('a', U('b')), U('ab')),
        ('a%d%s%s', (1, U('x'), 'y'), U('a1xy')),
        ('%r', U('\xe9'), "u'\\xe9'"),
        ('%c', U('a'), U('a')),
        (U('%s'), 'a', U('a')),
        (U('%c'), 65, U('A')),
        (U('%c'), 'a', U('a')),
        (U('%c'), 65.5, U('A')),
        (U('%5.1f|%-3d|%x'), (2.25, 7, 255), U('  2.2|7  |ff')),
        (U('%(k)s'), {U('k'): 'v'}, U('v')),
    ]

    def test_table(self):
        for fmt, args, want in self.CASES:
            with self.subTest(fmt=fmt, args=args):
                got = format23(fmt, args)
                self.assertEqual(got, want)
                self.assertIs(type(got), type(want))

    ERRORS = [
        ('x\xe9%s', U('a'), UnicodeDecodeError,
         "'ascii' codec can't decode byte 0xe9 in position 1: ordinal not in range(128)"),
        (U('%s'), '\xe9', UnicodeDecodeError,
         "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)"),
        (U('%c'), 0x10000, OverflowError, '%c arg not in range(0x10000) (narrow Python build)'),
        (U('%c'), U('ab'), TypeError, '%c requires int or char'),
    ]

    def test_errors(self):
        for fmt, args, exc, msg in self.ERRORS:
            with self.subTest(fmt=fmt, args=args):
                with self.assertRaises(exc) as cm:
                    format23(fmt, args)
                self.assertEqual(str(cm.exception), msg)


if __name__ == '__main__':
    unittest.main()
