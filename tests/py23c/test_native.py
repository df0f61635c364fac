"""The native half of py23c against its Python modules, on whole files.

Every 2.3 source of the project is compiled twice, once by the Python modules
alone and once with _py23c, at optimize 0 and 2: the compiled files, warnings
and errors must be the same. A file the Python modules compile without any
warning must also have been handled natively from start to end, so that a
native half that quietly hands everything back cannot pass.
"""

import os
import unittest

from support import ROOT, compile_outcome, py23c
from py23c import marshal23
from py23c.literals import Long

SOURCE_DIRS = ('tests/legacy', 'bench/legacy', 'content/scripts',
               'docs/examples/gems23', 'tests/gems')


def project_sources():
    files = []
    for top in SOURCE_DIRS:
        for folder, dirs, names in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if d != 'support' and d != '__pycache__')
            files += [os.path.join(folder, n) for n in sorted(names) if n.endswith('.py')]
    return files


class Counting:
    """Stands between py23c and _py23c, counting the calls handed back."""

    def __init__(self, native):
        self.native = native
        self.handed_back = 0

    def parse(self, *args):
        result = self.native.parse(*args)
        self.handed_back += result is None
        return result

    def scan(self, *args):
        result = self.native.scan(*args)
        self.handed_back += result is None
        return result

    def generate(self, *args):
        result = self.native.generate(*args)
        self.handed_back += result is None
        return result

    def dumps(self, value):
        result = self.native.dumps(value)
        self.handed_back += result is None
        return result


class NativeMatchesPython(unittest.TestCase):
    def setUp(self):
        self.native = py23c.native
        self.assertIsNotNone(self.native, '_py23c is not on the path')

    def tearDown(self):
        py23c.native = self.native

    def test_project_sources(self):
        files = project_sources()
        self.assertGreater(len(files), 40)
        compiled = 0
        for path in files:
            with open(path, 'rb') as f:
                source = f.read()
            for optimize in (0, 2):
                with self.subTest(path=os.path.relpath(path, ROOT), optimize=optimize):
                    py23c.native = None
                    pure = compile_outcome(source, path, optimize=optimize)
                    counting = Counting(self.native)
                    py23c.native = counting
                    self.assertEqual(compile_outcome(source, path, optimize=optimize), pure)
                    if pure[0] == 'code' and not pure[2]:
                        self.assertEqual(counting.handed_back, 0)
                        compiled += 1
        self.assertGreater(compiled, 60)

    def test_scope_cases(self):
        """The symbol table's walk: mangling, parameters, dead branches, and
        the sources whose warnings and errors the Python modules must give."""
        cases = [
            ('class C:\n    __x = 1\n    def __m(self, __a, (__b, c)=(1, 2), *__v, **__k):\n'
             '        return self.__x, __y, __a, lambda __z: __z\n', 0),
            ('def f():\n    if 0:\n        yield 1\n    if "":\n        pass\n', 0),
            ('def f(x):\n    if __debug__:\n        return [y for y in x if [z for z in y]]\n', 2),
            ('def f():\n    exec "x" in {}\n    return y\n', 0),
            ('def f(a):\n    def g():\n        def h(): return a, b\n        global b\n', 0),
            ('def f():\n    try:\n        pass\n    except (A, B), (e, f):\n        del e\n'
             '    else:\n        import os.path, sys as s\n        from x import y as z\n', 0),
            ('return 1\n', 0),
            ('yield 1\n', 0),
            ('def f():\n    x = 1\n    global x\n', 0),
            ('def f():\n    print x\n    global x\n', 0),
            ('def f(a):\n    global a\n', 0),
            ('def f():\n    from os import *\n', 0),
            ('class C:\n    from os import *\n', 0),
            ('None = 1\n', 0),
            ('def f(None): pass\n', 0),
            ('del None\n', 0),
            ('def f():\n    exec "x"\n    def g(): return y\n', 0),
        ]
        for source, optimize in cases:
            with self.subTest(source=source):
                py23c.native = None
                pure = compile_outcome(source, optimize=optimize)
                py23c.native = Counting(self.native)
                self.assertEqual(compile_outcome(source, optimize=optimize), pure)

    def test_marshal_values(self):
        """The native writer against the Python one: every constant kind, the
        32-bit int limits, longs of every size and sign, float texts."""
        values = [None, True, False, Ellipsis, StopIteration, 0, -1, 2 ** 31 - 1, -2 ** 31,
                  2 ** 31, -2 ** 31 - 1, 2 ** 100, -(2 ** 100), 10 ** 4400, Long(0), Long(5),
                  Long(-5), Long(2 ** 15), Long(-(2 ** 45)), 0.0, -0.0, 1.0, 1e300, 1e-300, 0.1,
                  1e16, float('inf'), -float('inf'), float('nan'), complex(1, -0.0), 3j, b'', b'a\x00\xff',
                  '', 'caf\xe9', '\ud800x', '\U0001f600', (), (1, (2, (b'x', u'y'))), [1, 'a']]
        for v in values:
            with self.subTest(value=v):
                self.assertEqual(self.native.dumps(v), marshal23.dumps(v))
        # Not its kinds: the Python writer answers (and owns the error).
        for v in ({1: 2}, bool):
            self.assertIsNone(self.native.dumps(v))
        with self.assertRaises(marshal23.MarshalError):
            py23c.dumps(object())

    def test_modes(self):
        cases = [
            ('x = 1\nprint x\n', 'exec'),
            ('  a + b * 2', 'eval'),
            ('for i in range(3): print i\n', 'single'),
            ('def f():\n    yield 1\n', 'single'),
        ]
        for source, mode in cases:
            with self.subTest(source=source, mode=mode):
                py23c.native = None
                pure = py23c.dumps(py23c.compile(source, '<string>', mode))
                py23c.native = Counting(self.native)
                self.assertEqual(py23c.dumps(py23c.compile(source, '<string>', mode)), pure)
                self.assertEqual(py23c.native.handed_back, 0)


if __name__ == '__main__':
    unittest.main()
