"""The C++ code generator (_py23c.generate) against the Python one.

Each source is compiled twice through py23c.compile: once with the native
half switched off and once with only its code generator switched on. The
.pyc bytes, warnings and errors must be the same; the cases that only the
Python side may handle (errors, warnings, extreme nesting) must make the
native generator return None.
"""

import unittest

from support import compile_outcome, py23c

try:
    import _py23c
except ImportError:     # the extension module is not built
    _py23c = None


class GenerateOnly:
    """Stands in for the native module: Python parses, C++ generates."""

    def __init__(self):
        self.results = []

    def parse(self, *args):
        return None

    def scan(self, *args):
        return None

    def dumps(self, value):
        return None

    def generate(self, *args):
        r = _py23c.generate(*args)
        self.results.append(r)
        return r



def both(src, mode='exec', optimize=0, flags=0):
    """(pure result, native result, what generate returned)."""
    saved = py23c.native
    try:
        py23c.native = None
        pure = compile_outcome(src, mode=mode, optimize=optimize, flags=flags)
        stub = GenerateOnly()
        py23c.native = stub
        native = compile_outcome(src, mode=mode, optimize=optimize, flags=flags)
    finally:
        py23c.native = saved
    return pure, native, stub.results


STATEMENTS = [
    'x = y = 1\na, (b, [c, d]) = t\nx.y = z[1] = w[i:j] = 5',
    'a += 1\na.b -= 2\na[k] *= 3\na[:] /= b\na[i:] //= 2\na[:j] %= 3\na[i:j] **= 2',
    'a <<= 1\na >>= 2\na &= 3\na ^= 4\na |= 5',
    'print a, b,\nprint\nprint >>f, a\nprint >>f\nprint >>f, a,',
    'del a, b.c, d[1], e[:], e[1:], e[:2], e[1:2], (f, [g])',
    'exec c\nexec c in g\nexec c in g, l',
    'assert x\nassert x, "message"',
    'import a\nimport a.b.c\nimport a.b as c, d\nfrom a import b, c as d\nfrom a.b import *',
    'from __future__ import division\nx = a / b\nx /= c',
    '"""doc"""\nfrom __future__ import generators, nested_scopes\nx = 1',
    'if a:\n    x\nelif b:\n    y\nelse:\n    z',
    'if 0:\n    x\nelif "":\n    y\nelif __debug__:\n    z\nelse:\n    w',
    'if (0):\n    x\nif 0L:\n    y\nif 0.0:\n    z\nif 1:\n    w',
    'while a:\n    if b: break\n    if c: continue\nelse:\n    d',
    'while 1:\n    x\nwhile "s":\n    y',
    'for i in x:\n    try:\n        continue\n    except E:\n        continue\nelse:\n    z',
    'for i in x:\n    try:\n        continue\n    finally:\n        pass',
    'for (a, b), c in x:\n    pass',
    'try:\n    a\nexcept E, e:\n    b\nexcept (F, G), (h, i):\n    c\nexcept:\n    d\nelse:\n    e',
    'try:\n    a\nfinally:\n    b',
    'try:\n    try:\n        a\n    except:\n        raise\nfinally:\n    raise E, "m", tb',
    'def f(a, b=1, *args, **kw):\n    "doc"\n    return a + b',
    'def f((a, b), c, (d, (e, f))=x, g=2):\n    return a, d, f',
    'def f((a)):\n    return a',
    'def f():\n    x = 1\n    def g(y=x):\n        return x + y\n    return g',
    'def f(a):\n    def g():\n        def h():\n            return a\n        return h\n    return g',
    'def f():\n    global g\n    g = 1\n    del g\n    return g',
    'def f():\n    yield 1\n    if 0:\n        return\n    for x in y:\n        yield x',
    'def f():\n    exec "x = 1"\n    return x',
    'def f():\n    exec "x = 1" in d\n    return x',
    'def f(x):\n    return lambda y, z=x: y + z + x',
    'f = lambda (a, b), *c: a\ng = lambda: 0\nh = lambda: 0',
    'class A:\n    "doc"\n    x = 1\nclass B(A, object):\n    def m(self):\n        return self.__p',
    'class A:\n    __x = 1\n    def __m(self, __a):\n        self.__b = __a\n        return __x, A.__y__',
    'class _:\n    def m(self):\n        return self.__p',
    'def f():\n    class C:\n        def g(self):\n            return x\n    x = 1\n    return C',
    'def f(a):\n    class C:\n        y = a\n    return C',
    'x = [a for a in b]\ny = [(a, c) for a in b if a for c in a if c if d]',
    'def f():\n    return [x for x in [y for y in z]]',
    'x = {}\ny = {a: b, c: [1, 2], (3,): `d`}\nz = ()\nw = (1,)',
    'x = a[1]\nx = a[1, 2]\nx = a[1:2, ...]\nx = a[::]\nx = a[1:2:3]\nx = a[:, 1]',
    'x = a[...]\nx = a[:]\nx = a[i:]\nx = a[:j]\nx = a[i:j]\na[i:j:k] = v\ndel a[::2]',
    'f(a, b=1, *c, **d)\nf(*c)\nf(**d)\nf(a, *c)\nf(b=2, **d)',
    'f(a,\n  b,\n  c=1,\n  d=2)\ng(x)(y)(\n  z)',
    'x = -1\nx = +2\nx = ~3\nx = -0\nx = -0.0\nx = -.0\nx = -1.5e3\nx = ~5L\nx = ~1.0',
    'x = 2147483647\nx = -2147483648\nx = 2147483648\nx = 0777\nx = 0x7fffffff\nx = 0L',
    'x = 1.5\nx = 2j\nx = 1e400\nx = 1, 1.0, 1L, 1j, "1", u"1"',
    'x = "a" "b"\ny = u"\\u1234"\nz = r"\\n"\nw = "\\x41\\101"',
    'x = a < b <= c == d != e > f >= g\ny = a in b\nz = a not in b is c is not d',
    'x = a and b and c\ny = a or b\nz = not a\nw = a and (b or c)',
    'x = a + b - c * d / e // f % g ** h\ny = a << b >> c & d ^ e | f',
    'x = -a\ny = +a\nz = ~a\nw = -(1)\nv = - -1',
    'def g():\n    for x in y:\n        if x:\n            break\n    else:\n        return 1\n    return 2',
    'if a:\n    pass\n' + '\n' * 300 + 'x = 1\n' + 'y = 2\n' * 100,
    'def f():\n    "doc"\n    pass\nf.__doc__',
    'def f():\n    x = None\n    return x is None and y is not None',
]

EXPRESSIONS = [
    'a + b * c',
    'lambda x: x + y',
    '[x for x in y if x]',
    'f(a, *b, **c)',
    '{"a": 1}',
    '1',
]

SINGLE = [
    'x = 1',
    'a + b',
    'if a:\n    b\n    c\n',
    'print a',
    '"string"',
]

# Sources the Python side must handle: each makes it issue an error or a warning.
FALLBACKS = [
    'break',
    'continue',
    'while 1:\n    try:\n        pass\n    finally:\n        continue',
    'def f():\n    yield 1\n    return 2',
    'def f():\n    yield 1\n    if 0:\n        return 2',
    'def f():\n    try:\n        yield 1\n    finally:\n        pass',
    'import os\nfrom __future__ import division',
    'try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass',
    'def f():\n    x = 1\n    def g():\n        return x\n    del x',
    ''.join(' ' * i + 'while 1:\n' for i in range(21)) + ' ' * 21 + 'pass\n',
]

# Valid, but nested deeper than the native generator recurses.
DEEP = [
    'x = ' + '-' * 1000 + 'y',
    'x = ' + '[' * 450 + ']' * 450,
    'x = ' + ' + '.join(['a'] * 600),
]


@unittest.skipIf(_py23c is None, 'the _py23c extension module is not built')
class NativeCodegenTest(unittest.TestCase):

    def check_same(self, src, mode='exec', optimize=0, flags=0):
        pure, native, results = both(src, mode, optimize, flags)
        self.assertEqual(len(results), 1)
        self.assertIsNotNone(results[0], 'fell back on %r' % src)
        self.assertEqual(pure[0], 'code', pure)
        self.assertEqual(native, pure)

    def test_statements_match_python(self):
        for src in STATEMENTS:
            for optimize in (0, 2):
                with self.subTest(src=src, optimize=optimize):
                    self.check_same(src + '\n', optimize=optimize)

    def test_inherited_true_division(self):
        for src in ('x = a / b\na /= b', 'def f(a):\n    return lambda b: a / b'):
            with self.subTest(src=src):
                self.check_same(src + '\n', flags=py23c.CO_FUTURE_DIVISION)

    def test_eval_mode(self):
        for src in EXPRESSIONS:
            with self.subTest(src=src):
                self.check_same(src, mode='eval')

    def test_single_mode(self):
        for src in SINGLE:
            with self.subTest(src=src):
                self.check_same(src + '\n', mode='single')

    def test_constants_numbered_as_in_python(self):
        # Equal code objects share one constant slot; distinct ones do not.
        src = ('f = lambda: 0\ng = lambda: 0\nh = lambda: 1\n'
               'x = 1, 1L, 1.0, 1j, "1", u"1", 1, 1L, 1.0, 1j, "1", u"1"\n')
        self.check_same(src)
        code = py23c.compile(src, 'case.py', 'exec')
        self.assertEqual(sum(isinstance(c, py23c.Code) for c in code.consts), 2)

    def test_extended_arguments(self):
        # More than 65535 constants: EXTENDED_ARG prefixes and no optimizer pass.
        src = 'x = [%s]\nif x:\n    y = 1\nwhile x:\n    break\n' % ', '.join(
            str(i) for i in range(66000))
        self.check_same(src)

    def test_errors_and_warnings_fall_back(self):
        for src in FALLBACKS:
            with self.subTest(src=src[:60]):
                pure, native, results = both(src + '\n')
                self.assertEqual(results, [None])
                self.assertEqual(native, pure)
                self.assertTrue(pure[0] == 'error' or pure[2], pure)

    def test_number_warnings_as_python_tells_them(self):
        cases = [
            ('x = 0xffffffff', True),
            ('x = -0x80000001 + 037777777777\ndef f(a=0x80000000): return 0xfffffffe', True),
            # The generator gives up after the warning: Python tells it.
            ('x = 0xffffffff\nbreak', False),
        ]
        for src, native_done in cases:
            with self.subTest(src=src):
                pure, native, results = both(src + '\n')
                self.assertEqual(native, pure)
                self.assertTrue(pure[2] and all('FutureWarning' in w for w in pure[2]), pure)
                self.assertEqual(results[0] is not None, native_done)

    def test_deep_nesting_falls_back(self):
        for src in DEEP:
            with self.subTest(src=src[:60]):
                pure, native, results = both(src + '\n')
                self.assertEqual(results, [None])
                self.assertEqual(native, pure)


@unittest.skipIf(_py23c is None, 'the _py23c extension module is not built')
class NativeCodegenInputTest(unittest.TestCase):
    """Trees and arguments the native generator does not know are refused, not crashed on."""

    def prepared(self, src):
        """The arguments py23c.compile passes to generate for src."""
        saved = py23c.native
        captured = []

        class Capture(GenerateOnly):
            def generate(self, *args):
                captured.append(args)
                return None

        try:
            py23c.native = Capture()
            py23c.compile(src, 'case.py', 'exec')
        finally:
            py23c.native = saved
        return captured[0]

    def test_unknown_or_malformed_nodes_give_none(self):
        def bogus_kind(tree):
            tree[0].stmts[0].kind = 'Bogus'

        def elts_not_a_list(tree):
            tree[0].stmts[0].value.elts = 5

        def missing_field(tree):
            del tree[0].stmts[0].value.elts

        def node_not_a_node(tree):
            tree[0].stmts[0].value.elts[0] = 42

        def line_not_an_int(tree):
            tree[0].line = 'one'

        for damage in (bogus_kind, elts_not_a_list, missing_field, node_not_a_node,
                       line_not_an_int):
            with self.subTest(damage=damage.__name__):
                ctx, root, tree, mode = self.prepared('x = (a, b)\n')
                damage(tree)
                self.assertIsNone(_py23c.generate(ctx, root, tree, mode))

    def test_unknown_mode_gives_none(self):
        ctx, root, tree, _ = self.prepared('x = 1\n')
        self.assertIsNone(_py23c.generate(ctx, root, tree, 'other'))

    def test_bad_arguments_raise(self):
        ctx, root, tree, mode = self.prepared('x = 1\n')
        with self.assertRaises(TypeError):
            _py23c.generate(ctx, root, tree)
        with self.assertRaises(AttributeError):
            _py23c.generate(object(), root, tree, mode)


if __name__ == '__main__':
    unittest.main()
