"""The __builtin__ namespace of 2.3: results and error texts (from Python 2.3.7)."""

import os
import tempfile
import unittest

from legacy_fakes import FakeCode, FakeFrame, fresh_world

from legacy23 import builtins23 as B  # noqa: E402
from legacy23 import exceptions23 as X  # noqa: E402
from legacy23 import types23  # noqa: E402

E = X.module


class Base(unittest.TestCase):
    def setUp(self):
        self.native, self.modules, self.b = fresh_world()

    def __getattr__(self, name):
        # self.str, self.range ... are the legacy builtins
        b = self.__dict__.get('b')
        if b is not None and name in b:
            return b[name]
        raise AttributeError(name)

    def assertRaises23(self, cls, text, func, *args):
        # Host errors count after translation, as the eval loop translates
        # them when they reach legacy code.
        try:
            func(*args)
        except BaseException as e:
            exc = X.translate_exc(e)
        else:
            self.fail('%s not raised' % cls.__name__)
        self.assertIsInstance(exc, cls)
        if text is not None:
            self.assertEqual(str(exc), text)

    def check_errors(self, cases):
        for func, args, cls, text in cases:
            with self.subTest(func=func, args=args):
                self.assertRaises23(cls, text, self.b[func], *args)


class NamespaceTest(Base):
    def test_names(self):
        for name in ('abs apply callable chr cmp coerce compile delattr dir divmod eval execfile '
                     'filter getattr globals hasattr hash hex id input intern isinstance '
                     'issubclass iter len locals map max min oct ord pow range raw_input reduce '
                     'reload repr round setattr sum unichr vars zip __import__ None Ellipsis '
                     'NotImplemented True False __debug__ basestring bool buffer classmethod '
                     'complex dict enumerate file float int list long object open property '
                     'slice staticmethod str super tuple type unicode xrange').split():
            if name == 'buffer':
                continue    # not provided (see builtins23)
            self.assertIn(name, self.b)
        for name in ('set', 'frozenset', 'sorted', 'reversed', 'any', 'all', 'next', 'format',
                     'bytes', 'bytearray', 'bin', 'memoryview', 'ascii', 'print', 'exec'):
            self.assertNotIn(name, self.b)
        for name in X.NAMES:
            self.assertIs(self.b[name], getattr(E, name))
        self.assertIs(self.b['__debug__'], False)
        self.assertIs(self.modules['__builtin__'].__dict__, self.b)
        self.assertIs(self.b['open'], self.b['file'])


class TypesTest(Base):
    def test_isinstance_relations(self):
        u = types23.to_unicode('a')
        L = self.long(5)
        cases = [('a', 'str', True), (u, 'str', False), (u, 'unicode', True),
                 ('a', 'unicode', False), ('a', 'basestring', True), (u, 'basestring', True),
                 (5, 'int', True), (True, 'int', True), (L, 'int', False), (2 ** 40, 'int', False),
                 (2 ** 40, 'long', True), (L, 'long', True), (5, 'long', False),
                 (int, 'type', True), (E.Exception, 'type', False), (5, 'type', False)]
        for obj, name, want in cases:
            with self.subTest(obj=obj, name=name):
                self.assertIs(self.isinstance(obj, self.b[name]), want)
                self.assertIs(isinstance(obj, self.b[name]), want)

    def test_issubclass_relations(self):
        cases = [('str', 'basestring', True), ('unicode', 'basestring', True),
                 ('unicode', 'str', False), ('bool', 'int', True), ('long', 'int', False),
                 ('str', 'unicode', False)]
        for a, b, want in cases:
            with self.subTest(a=a, b=b):
                self.assertIs(self.issubclass(self.b[a], self.b[b]), want)
        self.assertFalse(self.issubclass(E.Exception, object))

    def test_type_of(self):
        u = types23.to_unicode('a')
        cases = [('a', 'str'), (u, 'unicode'), (5, 'int'), (2 ** 40, 'long'),
                 (self.long(1), 'long'), (int, 'type'), (self.str, 'type')]
        for obj, name in cases:
            with self.subTest(obj=obj):
                self.assertIs(self.type(obj), self.b[name])
        self.assertIs(self.type(1.5), float)

    def test_type_three_arguments(self):
        self.native.frame.f_globals['__name__'] = 'game'
        C = self.type('X', (), {'a': 1})
        self.assertEqual((C.__name__, C.a, C.__module__), ('X', 1, 'game'))
        self.check_errors([
            ('type', (1, 2), E.TypeError, 'type() takes 1 or 3 arguments'),
            ('type', ('X', 1, {}), E.TypeError, 'type() argument 2 must be tuple, not int'),
            ('type', ('X', (E.Exception,), {}), E.TypeError,
             "a new-style class can't have only classic bases"),
        ])

    def test_subclassing_aliases(self):
        class S(self.str):
            pass
        s = S('x')
        self.assertEqual(s, 'x')
        self.assertIs(type(s), S)
        self.assertTrue(isinstance(s, self.str))
        self.assertTrue(isinstance(s, S))
        self.assertFalse(isinstance('x', S))

        class I(self.int):
            pass
        self.assertEqual(I('12') + 1, 13)

    def test_str_and_unicode_calls(self):
        self.assertEqual(self.str(), '')
        self.assertEqual(self.str(1.5), '1.5')
        self.assertEqual(self.str(0.1), '0.1')
        u = self.unicode('abc')
        self.assertIsInstance(u, types23.unicode23)
        self.assertEqual(u, 'abc')
        self.assertEqual(self.unicode('\xe9', 'latin-1'), '\xe9')
        self.assertEqual(self.unicode('\xff', 'ascii', 'ignore'), '')
        self.assertEqual(self.unicode(5), '5')
        self.assertEqual(self.unicode(), '')
        self.check_errors([
            ('str', (1, 2), E.TypeError, 'str() takes at most 1 argument (2 given)'),
            ('unicode', (u, 'utf8'), E.TypeError, 'decoding Unicode is not supported'),
            ('unicode', ('a', 5), E.TypeError, 'unicode() argument 2 must be string, not int'),
            ('unicode', ('abc', 'nosuch'), E.LookupError, 'unknown encoding: nosuch'),
            ('unicode', ('\xe9',), E.UnicodeDecodeError,
             "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)"),
            ('basestring', (), E.TypeError, 'The basestring type cannot be instantiated'),
        ])


class NumbersTest(Base):
    def test_int_and_long(self):
        cases = [(('ff', 16), 255), ((' 12 ',), 12), (('0x10', 16), 16), (('0x10', 0), 16),
                 (('010', 0), 8), (('0', 0), 0), (('- 1',), -1), (('+1',), 1), ((), 0),
                 ((3.9,), 3), ((-3.9,), -3), ((True,), 1), (('99999999999',), 99999999999),
                 ((1e20,), 100000000000000000000), (('0xffffffff', 0), -1)]
        for args, want in cases:
            with self.subTest(args=args):
                self.assertEqual(self.int(*args), want)
        for args, want in [(('12L',), 12), (('12l', 16), 18), (('ff', 16), 255), ((1.5,), 1),
                           ((), 0), (('0x1f', 0), 31)]:
            with self.subTest(args=args):
                v = self.long(*args)
                self.assertEqual(v, want)
                self.assertIsInstance(v, types23.long23)
        self.check_errors([
            ('int', ('1L',), E.ValueError, 'invalid literal for int(): 1L'),
            ('int', ('',), E.ValueError, 'invalid literal for int(): '),
            ('int', ('1_0',), E.ValueError, 'invalid literal for int(): 1_0'),
            ('int', ('09', 0), E.ValueError, 'invalid literal for int(): 09'),
            ('int', (1.5, 10), E.TypeError, "int() can't convert non-string with explicit base"),
            ('int', ('a', 40), E.ValueError, 'int() base must be >= 2 and <= 36'),
            ('int', (None,), E.TypeError, 'int() argument must be a string or a number'),
            ('int', (1e400,), E.OverflowError, 'cannot convert float infinity to long'),
            ('long', ('x', 16), E.ValueError, 'invalid literal for long(): x'),
            ('long', (None,), E.TypeError, 'long() argument must be a string or a number'),
        ])

    def test_hex_oct(self):
        L = self.long
        cases = [('hex', -1, '0xffffffff'), ('hex', 255, '0xff'), ('hex', L(10), '0xAL'),
                 ('hex', L(-10), '-0xAL'), ('hex', 2 ** 40, '0x10000000000L'),
                 ('hex', -2147483648, '0x80000000'), ('oct', 8, '010'), ('oct', 0, '0'),
                 ('oct', -1, '037777777777'), ('oct', L(8), '010L'), ('oct', L(0), '0L'),
                 ('oct', L(-8), '-010L')]
        for func, arg, want in cases:
            with self.subTest(func=func, arg=arg):
                self.assertEqual(self.b[func](arg), want)
        self.check_errors([('hex', (1.5,), E.TypeError,
                            "hex() argument can't be converted to hex")])

    def test_round_divmod_pow_abs(self):
        cases = [(self.round, (2.5,), 3.0), (self.round, (-2.5,), -3.0),
                 (self.round, (1.235, 2), 1.24), (self.round, (15, -1), 20.0),
                 (self.round, (25, -1), 30.0), (self.divmod, (-7, 2), (-4, 1)),
                 (self.divmod, (7.5, 2), (3.0, 1.5)), (self.pow, (2, 3, 5), 3),
                 (self.pow, (2, -1), 0.5), (self.abs, (-2147483648,), 2147483648)]
        for func, args, want in cases:
            with self.subTest(func=func, args=args):
                got = func(*args)
                self.assertEqual(got, want)
                self.assertIs(type(got), type(want))
        self.assertIsInstance(self.abs(self.long(-5)), types23.long23)
        self.check_errors([
            ('round', ('a',), E.TypeError, 'a float is required'),
            ('round', (1, 'a'), E.TypeError, 'an integer is required'),
            ('round', (), E.TypeError, 'round() takes at least 1 argument (0 given)'),
            ('divmod', (7, 0), E.ZeroDivisionError, 'integer division or modulo by zero'),
            ('divmod', (7.0, 0), E.ZeroDivisionError, 'float divmod()'),
            ('pow', (2, -1, 5), E.TypeError,
             'pow() 2nd argument cannot be negative when 3rd argument specified'),
            ('pow', (2.0, 3, 5), E.TypeError,
             'pow() 3rd argument not allowed unless all arguments are integers'),
            ('pow', (2, 3, 0), E.ValueError, 'pow() 3rd argument cannot be 0'),
            ('pow', (0, -1), E.ZeroDivisionError, '0.0 cannot be raised to a negative power'),
            ('abs', ('a',), E.TypeError, 'bad operand type for abs()'),
        ])

    def test_chr_ord(self):
        self.assertEqual(self.chr(233), '\xe9')
        u = self.unichr(0x1234)
        self.assertEqual(u, '\u1234')
        self.assertIsInstance(u, types23.unicode23)
        self.assertEqual(self.ord('\xe9'), 233)
        self.check_errors([
            ('chr', (300,), E.ValueError, 'chr() arg not in range(256)'),
            ('chr', (-1,), E.ValueError, 'chr() arg not in range(256)'),
            ('chr', ('a',), E.TypeError, 'an integer is required'),
            ('unichr', (0x10000,), E.ValueError,
             'unichr() arg not in range(0x10000) (narrow Python build)'),
            ('ord', ('ab',), E.TypeError,
             'ord() expected a character, but string of length 2 found'),
            ('ord', ('',), E.TypeError, 'ord() expected a character, but string of length 0 found'),
            ('ord', (1,), E.TypeError, 'ord() expected string of length 1, but int found'),
        ])


class SequencesTest(Base):
    def test_results(self):
        f_not_a = lambda c: c != 'a'
        cases = [(self.range, (5, 0, -2), [5, 3, 1]), (self.range, (3,), [0, 1, 2]),
                 (self.range, (1.5,), [0]),
                 (self.range, (1, 2 ** 31 + 5, 2 ** 30), [1, 1073741825, 2147483649]),
                 (self.map, (None, [1, 2], [3]), [(1, 3), (2, None)]),
                 (self.map, (None, [1, 2]), [1, 2]),
                 (self.map, (lambda x, y: (x, y), [1], [2, 3]), [(1, 2), (None, 3)]),
                 (self.filter, (None, 'a\0b'), 'a\0b'), (self.filter, (f_not_a, 'abc'), 'bc'),
                 (self.filter, (None, (0, 1, 2)), (1, 2)), (self.filter, (None, [0, 1]), [1]),
                 (self.zip, ('ab', [1, 2, 3]), [('a', 1), ('b', 2)]),
                 (self.reduce, (lambda a, b: a + b, [1, 2, 3], 10), 16),
                 (self.apply, (len, [[1]]), 1), (self.sum, ([1, 2], 0.5), 3.5),
                 (self.sum, ([[1], [2]], []), [1, 2]), (self.max, (1, 'a'), 'a'),
                 (self.min, ([3, 1, 2],), 1), (self.cmp, (1, 'a'), -1)]
        for func, args, want in cases:
            with self.subTest(func=func, args=args):
                got = func(*args)
                self.assertEqual(got, want)
                self.assertIs(type(got), type(want))

    def test_errors(self):
        self.check_errors([
            ('range', (), E.TypeError, 'range expected at least 1 arguments, got 0'),
            ('range', (1, 2, 3, 4), E.TypeError, 'range expected at most 3 arguments, got 4'),
            ('range', ('a',), E.TypeError, 'range() integer end argument expected, got str.'),
            ('range', (0, 5, 'a'), E.TypeError,
             'range() integer step argument expected, got str.'),
            ('range', (0, 1, 0), E.ValueError, 'range() step argument must not be zero'),
            ('range', (10 ** 10,), E.OverflowError, 'range() result has too many items'),
            ('map', (None,), E.TypeError, 'map() requires at least two args'),
            ('map', (len, 1), E.TypeError, 'argument 2 to map() must support iteration'),
            ('zip', (), E.TypeError, 'zip() requires at least one sequence'),
            ('zip', ([1], 2), E.TypeError, 'zip argument #2 must support iteration'),
            ('filter', (None, 1), E.TypeError, 'iteration over non-sequence'),
            ('reduce', (None, []), E.TypeError,
             'reduce() of empty sequence with no initial value'),
            ('reduce', (None, 5), E.TypeError, 'reduce() arg 2 must support iteration'),
            ('apply', (len, 1), E.TypeError, 'apply() arg 2 expected sequence, found int'),
            ('apply', (len, (1,), 1), E.TypeError,
             'apply() arg 3 expected dictionary, found int'),
            ('sum', ([], ''), E.TypeError, "sum() can't sum strings [use ''.join(seq) instead]"),
            ('sum', (5,), E.TypeError, 'iteration over non-sequence'),
            ('max', ([],), E.ValueError, 'min() or max() arg is an empty sequence'),
            ('max', (), E.TypeError, 'max expected 1 arguments, got 0'),
            ('max', (5,), E.TypeError, 'iteration over non-sequence'),
            ('len', (5,), E.TypeError, 'len() of unsized object'),
            ('iter', (1, 2), E.TypeError, 'iter(v, w): v must be callable'),
            ('iter', (1,), E.TypeError, 'iteration over non-sequence'),
        ])
        with self.assertRaises(E.TypeError) as cm:
            self.max(1, 2, key=3)
        self.assertEqual(str(cm.exception), 'max() takes no keyword arguments')

    def test_xrange(self):
        x = self.xrange(1, 10, 3)
        self.assertEqual((list(x), len(x), x[2], x[-1]), ([1, 4, 7], 3, 7, 7))
        self.assertEqual(type(x).__name__, 'xrange')
        reprs = [((5,), 'xrange(5)'), ((1, 10, 3), 'xrange(1, 10, 3)'),
                 ((0, 10, 3), 'xrange(0, 12, 3)'), ((5, 1), 'xrange(0)'), ((3, 3), 'xrange(0)'),
                 ((10, 0, -3), 'xrange(10, -2, -3)'), ((2, 5), 'xrange(2, 5)'),
                 ((1.5,), 'xrange(1)')]
        for args, text in reprs:
            with self.subTest(args=args):
                self.assertEqual(repr(self.xrange(*args)), text)
        self.check_errors([
            ('xrange', (), E.TypeError, 'xrange() requires 1-3 int arguments'),
            ('xrange', (0, 1, 0), E.ValueError, 'xrange() arg 3 must not be zero'),
            ('xrange', (2 ** 40,), E.OverflowError, 'long int too large to convert to int'),
        ])
        self.assertRaises23(E.IndexError, 'xrange object index out of range', x.__getitem__, 3)
        self.assertRaises23(E.TypeError, 'sequence index must be integer', x.__getitem__,
                            slice(1, 2))


class ObjectsTest(Base):
    def classic(self):
        class C(metaclass=X.classobj):
            a = 1

            def m(self):
                pass

        class D(C):
            pass
        d = D()
        d.x = 1
        return C, D, d

    def test_attributes(self):
        C, D, d = self.classic()
        self.assertEqual(self.getattr(d, 'y', 5), 5)
        self.assertEqual(self.getattr(d, types23.to_unicode('x')), 1)
        self.assertTrue(self.hasattr(d, 'a'))
        self.assertFalse(self.hasattr(d, 'zz'))
        self.setattr(d, 'z', 3)
        self.assertEqual(d.z, 3)
        self.delattr(d, 'z')
        self.assertFalse(hasattr(d, 'z'))
        # 2.3 methods of built-in types come from methods23's tables
        self.assertEqual(self.getattr({1: 2}, 'has_key')(1), True)
        self.assertFalse(self.hasattr('a', 'format'))

        class Boom:
            @property
            def p(self):
                raise ValueError('boom')
        self.assertFalse(self.hasattr(Boom(), 'p'))
        self.check_errors([
            ('getattr', (d, 'y'), E.AttributeError, "D instance has no attribute 'y'"),
            ('getattr', (d, 2), E.TypeError, 'getattr(): attribute name must be string'),
            ('hasattr', (d, 1), E.TypeError, 'hasattr(): attribute name must be string'),
            ('setattr', (d, 1, 2), E.TypeError, 'attribute name must be string'),
            ('vars', (1,), E.TypeError, 'vars() argument must have __dict__ attribute'),
            ('intern', (1,), E.TypeError, 'intern() argument 1 must be string, not int'),
            ('intern', (types23.to_unicode('a'),), E.TypeError,
             'intern() argument 1 must be string, not unicode'),
            ('coerce', (1, 'a'), E.TypeError, 'number coercion failed'),
            ('isinstance', (1, 2), E.TypeError,
             'isinstance() arg 2 must be a class, type, or tuple of classes and types'),
            ('issubclass', (1, int), E.TypeError, 'issubclass() arg 1 must be a class'),
        ])

    def test_dir_vars_callable(self):
        C, D, d = self.classic()
        self.assertEqual(self.dir(d), ['__doc__', '__module__', 'a', 'm', 'x'])
        self.assertEqual(self.dir(D), ['__doc__', '__module__', 'a', 'm'])
        self.assertEqual(self.dir(E.Exception),
                         ['__doc__', '__getitem__', '__init__', '__module__', '__str__'])
        self.assertEqual(self.vars(d), {'x': 1})
        self.assertTrue(self.callable(C))
        self.assertFalse(self.callable(d))
        self.assertEqual(self.coerce(1, 2.5), (1.0, 2.5))
        self.assertTrue(self.isinstance(d, (int, (C,))))
        self.assertTrue(self.issubclass(D, (int, C)))
        self.assertFalse(self.issubclass(C, object))
        self.assertTrue(self.isinstance(d, object))

    def test_frame_namespaces(self):
        g = {'__name__': 'm', 'gv': 1}
        l = {'lv': 2}
        self.native.frame = FakeFrame(g, l)
        self.assertIs(self.globals(), g)
        self.assertIs(self.locals(), l)
        self.assertIs(self.vars(), l)
        self.assertEqual(self.dir(), ['lv'])


class CompileExecTest(Base):
    def test_compile_produces_loaded_code(self):
        code = self.compile('x = 1\n', 'f.py', 'exec')
        self.assertIsInstance(code, FakeCode)
        self.assertIsInstance(code.data, bytes)
        self.check_errors([
            ('compile', ('x', 'f', 'z'), E.ValueError,
             "compile() arg 3 must be 'exec' or 'eval' or 'single'"),
            ('compile', (1, 'f', 'exec'), E.TypeError, 'expected a readable buffer object'),
            ('compile', ('1', 'f', 'eval', 0x8000), E.ValueError,
             'compile(): unrecognised flags'),
        ])

    def test_syntax_errors_are_legacy(self):
        with self.assertRaises(E.SyntaxError) as cm:
            self.compile('x = = 1\n', 'f.py', 'exec')
        e = cm.exception
        self.assertEqual((e.filename, e.lineno, e.text), ('f.py', 1, 'x = = 1\n'))
        self.assertEqual(e.args[1][:2], ('f.py', 1))
        self.assertIsInstance(e.offset, int)
        for source, text in [('x = = 1', 'x = = 1'), ('if 1:\n  x = = 1\ny=2\n', '  x = = 1\n')]:
            with self.assertRaises(E.SyntaxError) as cm:
                self.compile(source, 'f.py', 'exec')
            self.assertEqual(cm.exception.text, text)
        with self.assertRaises(E.SyntaxError):
            self.compile('print(x for x in y)\n', 'f.py', 'exec')

    def test_eval(self):
        g = {'x': 5}
        self.assertEqual(self.eval(' x + 1', g), 'result')
        code, gg, ll = self.native.runs[-1]
        self.assertIs(gg, g)
        self.assertIs(ll, g)
        self.assertIs(g['__builtins__'], self.b)
        self.native.frame = FakeFrame({'a': 1}, {'b': 2})
        self.eval('b')
        self.assertEqual(self.native.runs[-1][1:], ({'a': 1, '__builtins__': self.b}, {'b': 2}))
        self.check_errors([
            ('eval', (1,), E.TypeError, 'eval() arg 1 must be a string or code object'),
            ('eval', ('1', None), E.TypeError, 'eval() argument 2 must be dict, not None'),
            ('eval', ('1', {}, 1), E.TypeError, 'eval() argument 3 must be dict, not int'),
            ('eval', (FakeCode(b'', freevars=('x',)), {}), E.TypeError,
             'code object passed to eval() may not contain free variables'),
        ])

    def test_exec23(self):
        g = {}
        B.exec23('y = 2\n', g, None)
        code, gg, ll = self.native.runs[-1]
        self.assertIsInstance(code, FakeCode)
        self.assertIs(gg, g)
        self.assertIs(ll, g)
        self.assertIn('__builtins__', g)
        c = FakeCode(b'')
        B.exec23(c, g, {})
        self.assertIs(self.native.runs[-1][0], c)
        cases = [((5, {}, {}), 'exec: arg 1 must be a string, file, or code object'),
                 (('x', 1, None), 'exec: arg 2 must be a dictionary or None'),
                 (('x', {}, 1), 'exec: arg 3 must be a dictionary or None'),
                 ((FakeCode(b'', freevars=('x',)), {}, {}),
                  'code object passed to exec may not contain free variables')]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertRaises23(E.TypeError, text, B.exec23, *args)
        with self.assertRaises(E.SyntaxError):
            B.exec23('x = = 1', {}, {})

    def test_execfile(self):
        with tempfile.NamedTemporaryFile('wb', suffix='.py', delete=False) as f:
            f.write(b'x = 1\n')
        try:
            g = {}
            self.execfile(f.name, g)
            self.assertIs(self.native.runs[-1][1], g)
        finally:
            os.unlink(f.name)
        self.check_errors([
            ('execfile', (1,), E.TypeError, 'execfile() argument 1 must be string, not int'),
            ('execfile', ('/nonexist',), E.IOError,
             "[Errno 2] No such file or directory: '/nonexist'"),
            ('execfile', ('/nonexist', 1), E.TypeError,
             'execfile() argument 2 must be dict, not int'),
        ])


class FileTest(Base):
    def setUp(self):
        super().setUp()
        fd, self.path = tempfile.mkstemp()
        os.close(fd)

    def tearDown(self):
        os.unlink(self.path)

    def test_write_read_cycle(self):
        f = self.open(self.path, 'w')
        f.write('line1\nline2\r\nline3\rx\xe9')
        f.writelines(['a', types23.to_unicode('b')])
        self.assertEqual((f.softspace, f.mode, f.name, f.closed), (0, 'w', self.path, False))
        f.close()
        self.assertTrue(f.closed)
        self.assertTrue(repr(f).startswith("<closed file '%s', mode 'w' at 0x" % self.path))
        # text mode as on Windows: \n written as \r\n, each \r\n read as \n
        with open(self.path, 'rb') as raw:
            self.assertEqual(raw.read(), b'line1\r\nline2\r\r\nline3\rx\xe9ab')
        f = self.open(self.path)
        self.assertEqual(f.readline(), 'line1\n')
        self.assertEqual(f.tell(), 7)
        self.assertEqual(f.read(3), 'lin')
        self.assertEqual(list(f), ['e2\r\n', 'line3\rx\xe9ab'])
        self.assertRaises23(E.StopIteration, None, f.next)
        self.assertIs(f.xreadlines(), f)
        f.seek(0)
        self.assertEqual(len(f.readlines()), 3)
        f.close()
        f = self.open(self.path, 'rU')
        self.assertEqual(f.readlines(), ['line1\n', 'line2\n', '\n', 'line3\n', 'x\xe9ab'])
        self.assertEqual(f.newlines, ('\r', '\r\n'))
        f.close()
        f = self.open(self.path, 'a')
        f.write('!')
        f.close()
        with open(self.path, 'rb') as raw:
            self.assertTrue(raw.read().endswith(b'\xe9ab!'))

    def test_errors(self):
        f = self.open(self.path, 'w')
        cases = [(f.write, (1,), E.TypeError,
                  'argument 1 must be string or read-only character buffer, not int'),
                 (f.write, (types23.to_unicode('\xe9'),), E.UnicodeEncodeError,
                  "'ascii' codec can't encode character u'\\xe9' in position 0: "
                  "ordinal not in range(128)"),
                 (f.writelines, (['a\n', 1],), E.TypeError,
                  'writelines() argument must be a sequence of strings'),
                 (f.read, (), E.IOError, '[Errno 9] Bad file descriptor'),
                 (f.seek, ('a',), E.TypeError, 'an integer is required'),
                 (f.seek, (0, 5), E.IOError, '[Errno 22] Invalid argument')]
        for func, args, cls, text in cases:
            with self.subTest(func=func.__name__, args=args):
                self.assertRaises23(cls, text, func, *args)
        f.close()
        self.assertRaises23(E.ValueError, 'I/O operation on closed file', f.write, 'x')
        self.check_errors([
            ('open', ('/nonexist/x',), E.IOError,
             "[Errno 2] No such file or directory: '/nonexist/x'"),
            ('open', (self.path, 'z'), E.IOError, 'invalid mode: z'),
            ('open', (self.path, ''), E.IOError, 'invalid mode: '),
            ('open', (1,), E.TypeError, 'coercing to Unicode: need string or buffer, int found'),
        ])
        e = self._error(self.open, '/nonexist/x')
        self.assertEqual((e.errno, e.filename), (2, '/nonexist/x'))

    def _error(self, func, *args):
        try:
            func(*args)
        except X.Exception as e:
            return e
        self.fail('no error')


if __name__ == '__main__':
    unittest.main()
