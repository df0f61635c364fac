import unittest

from support import py23c, compile_src, body_ops
from py23c import Long


def const_of(expr_src, **kw):
    """The value a one-expression module loads, plus any opcode applied to it."""
    o = body_ops(compile_src('x = %s\n' % expr_src, **kw))
    assert o[-1] == ('STORE_NAME', 'x'), o
    return o[:-1]


class IntegerLiteralTest(unittest.TestCase):
    CASES = [
        ('0', 0, int), ('00', 0, int), ('017', 15, int), ('0x1f', 31, int),
        ('2147483647', 2147483647, int),
        ('2147483648', 2147483648, Long),            # decimal above maxint: long
        ('0x7FFFFFFF', 2147483647, int),
        ('0x80000000', -2147483648, int),            # 2.3: negative int
        ('0xFFFFFFFF', -1, int),
        ('020000000000', -2147483648, int),
        ('037777777777', -1, int),
        ('0x100000000', 4294967296, Long),           # above 32 bits: long
        ('1L', 1, Long), ('0xFFl', 255, Long), ('017L', 15, Long),
        ('99999999999999999999', 99999999999999999999, Long),
    ]

    def test_values_and_types(self):
        for lit, value, typ in self.CASES:
            with self.subTest(lit=lit):
                (op, v), = const_of(lit)
                self.assertEqual(op, 'LOAD_CONST')
                self.assertEqual(v, value)
                self.assertIs(type(v), typ)

    def test_bare_hex_prefix_is_zero(self):
        cases = [
            ('0x', [('LOAD_CONST', 0)]),
            ('0X', [('LOAD_CONST', 0)]),
            ('(0x)', [('LOAD_CONST', 0)]),
            ('-0x', [('LOAD_CONST', 0), ('UNARY_NEGATIVE',)]),     # 2.3 leaves it unfolded
            ('0x+1', [('LOAD_CONST', 0), ('LOAD_CONST', 1), ('BINARY_ADD',)]),
        ]
        for lit, expected in cases:
            with self.subTest(lit=lit):
                got = const_of(lit)
                self.assertEqual(got, expected)
                self.assertIs(type(got[0][1]), int)
        # 2.3 has no value for it either ('invalid literal for long(): 0xL').
        with self.assertRaises(py23c.Py23SyntaxError):
            compile_src('x = 0xL\n')

    def test_decimal_literals_of_any_length(self):
        import sys
        before = sys.get_int_max_str_digits()
        # Python 3 refuses int() of more than 4300 decimal digits; 2.3 does not.
        cases = [('7' * 4301, Long), ('7' * 5000, Long), ('1' * 4400 + 'L', Long),
                 ('0' + '7' * 6000, Long)]
        for lit, typ in cases:
            with self.subTest(digits=len(lit)):
                (op, v), = const_of(lit)
                digits = lit.rstrip('L')
                if digits.startswith('0'):
                    expected = int(digits, 8)
                else:
                    sys.set_int_max_str_digits(0)
                    try:
                        expected = int(digits)
                    finally:
                        sys.set_int_max_str_digits(before)
                self.assertEqual((op, v), ('LOAD_CONST', expected))
                self.assertIs(type(v), typ)
                self.assertEqual(py23c.loads(py23c.dumps(v)), v)
        (op, v), = const_of('-' + '9' * 4400)
        self.assertEqual(v, -(10 ** 4400 - 1))
        self.assertTrue(repr(Long(10 ** 5000)).endswith('0L'))
        self.assertEqual(sys.get_int_max_str_digits(), before)

    def test_hex_above_maxint_warns(self):
        w = py23c.Warnings()
        compile_src('x = 0x80000000\ny = 0x7fffffff\n', warnings=w)
        self.assertEqual(len(w.items), 1)
        cat, msg, fname, line = w.items[0]
        self.assertEqual((cat, fname, line), ('FutureWarning', 'test.py', 1))
        self.assertIn('hex/oct constants > sys.maxint', msg)


class FloatComplexLiteralTest(unittest.TestCase):
    def test_values(self):
        for lit, value in [('1.', 1.0), ('.5', 0.5), ('1.5e+3', 1500.0), ('1E-5', 1e-5),
                           ('07.5', 7.5), ('09e1', 90.0), ('1j', 1j), ('09j', 9j),
                           ('1.5J', 1.5j)]:
            with self.subTest(lit=lit):
                (op, v), = const_of(lit)
                self.assertEqual(v, value)
                self.assertIs(type(v), type(value))


class ConstantFoldingTest(unittest.TestCase):
    CASES = [
        ('-5', [('LOAD_CONST', -5)]),
        ('+5', [('LOAD_CONST', 5)]),
        ('~5', [('LOAD_CONST', -6)]),
        ('~5L', [('LOAD_CONST', Long(-6))]),
        ('-2147483648', [('LOAD_CONST', -2147483648)]),
        ('-2147483649', [('LOAD_CONST', Long(-2147483649))]),
        ('-1.5', [('LOAD_CONST', -1.5)]),
        # Literals starting with 0, and float zeros, keep the negation opcode.
        ('-0', [('LOAD_CONST', 0), ('UNARY_NEGATIVE',)]),
        ('-0.5', [('LOAD_CONST', 0.5), ('UNARY_NEGATIVE',)]),
        ('-.0', [('LOAD_CONST', 0.0), ('UNARY_NEGATIVE',)]),
        ('-0x80000000', [('LOAD_CONST', -2147483648), ('UNARY_NEGATIVE',)]),
        ('~1.5', [('LOAD_CONST', 1.5), ('UNARY_INVERT',)]),
        # Parentheses, powers and double signs are not folded.
        ('-(5)', [('LOAD_CONST', 5), ('UNARY_NEGATIVE',)]),
        ('-5**2', [('LOAD_CONST', 5), ('LOAD_CONST', 2), ('BINARY_POWER',),
                   ('UNARY_NEGATIVE',)]),
        ('--5', [('LOAD_CONST', -5), ('UNARY_NEGATIVE',)]),
        ('1+2', [('LOAD_CONST', 1), ('LOAD_CONST', 2), ('BINARY_ADD',)]),
        ('(1, 2)', [('LOAD_CONST', 1), ('LOAD_CONST', 2), ('BUILD_TUPLE', 2)]),
    ]

    def test_folding(self):
        for src, expected in self.CASES:
            with self.subTest(src=src):
                got = const_of(src)
                self.assertEqual(got, expected)
                for (_, *a), (_, *b) in zip(got, expected):
                    if a:
                        self.assertIs(type(a[0]), type(b[0]))

    def test_equal_constants_of_different_types_are_distinct(self):
        co = compile_src('a = 1; b = 1L; c = 1.0; d = 1; e = "1"; f = u"1"\n')
        self.assertEqual([type(c) for c in co.consts[:5]], [int, Long, float, bytes, str])


class StringLiteralTest(unittest.TestCase):
    CASES = [
        (r"'a\nb'", b'a\nb'),
        (r"'\a\b\f\n\r\t\v'", b'\x07\x08\x0c\n\r\t\x0b'),
        (r"'\101\7\400'", b'A\x07\x00'),           # octal keeps the low 8 bits
        (r"'\x41\x7e'", b'A~'),
        (r"'\q\u0041\N{DASH}'", b'\\q\\u0041\\N{DASH}'),   # unknown escapes stay
        ("'a\\\nb'", b'ab'),                       # backslash-newline vanishes
        (r"r'\n\''", b"\\n\\'"),
        ("'''a\nb'''", b'a\nb'),
        (r"u'\u00e9\x41\101'", '\u00e9AA'),
        (r"u'\U0001F600'", '\U0001F600'),
        (r"u'\N{LATIN SMALL LETTER E WITH ACUTE}'", '\u00e9'),
        (r"ur'\u0041\n'", 'A\\n'),                 # raw unicode still decodes \u
        (r"ur'\\u0041'", '\\\\u0041'),             # ... unless the backslash is escaped
        ("'a' 'b'", b'ab'),
        ("'a' u'b'", 'ab'),                       # str + unicode gives unicode
        ("'\xe9'", b'\xe9'),                      # undeclared source bytes are kept
    ]

    def test_values(self):
        for lit, value in self.CASES:
            with self.subTest(lit=lit):
                (op, v), = const_of(lit)
                self.assertEqual(v, value)
                self.assertIs(type(v), type(value))

    def test_declared_encoding(self):
        src = '# -*- coding: utf-8 -*-\ns = "\u00e9"\nu = u"\u00e9"\n'.encode('utf-8')
        co = py23c.compile(src, 't.py', 'exec')
        self.assertEqual(co.consts[:2], (b'\xc3\xa9', '\u00e9'))
        src = '# coding: latin-1\nu = u"\u00e9"\n'.encode('latin-1')
        self.assertEqual(py23c.compile(src, 't.py', 'exec').consts[0], '\u00e9')

    def test_escape_errors(self):
        for lit, msg in [(r"'\x4'", 'invalid \\x escape'),
                         (r"u'\x4'", 'truncated \\xXX'),
                         (r"u'\u12'", 'truncated \\uXXXX'),
                         (r"u'\U00110000'", 'illegal Unicode character'),
                         (r"u'\N{NO SUCH NAME}'", 'unknown Unicode character name')]:
            with self.subTest(lit=lit):
                with self.assertRaises(py23c.Py23SyntaxError) as cm:
                    compile_src('\nx = %s\n' % lit)
                self.assertIn(msg, cm.exception.msg)
                self.assertEqual((cm.exception.lineno, cm.exception.offset), (2, 5))


if __name__ == '__main__':
    unittest.main()
