"""Printing uncaught legacy exceptions in 2.3's format (texts from Python 2.3.7)."""

import contextlib
import io
import os
import tempfile
import types
import unittest

from legacy_fakes import fresh_world

fresh_world()
from legacy23 import exceptions23 as X  # noqa: E402
from legacy23 import traceback23 as T  # noqa: E402

E = X.module


def tb_chain(*entries):
    """A legacy-style traceback chain, outermost first: (filename, name, line)."""
    head = None
    for filename, name, line in reversed(entries):
        code = types.SimpleNamespace(co_filename=filename, co_name=name)
        head = types.SimpleNamespace(tb_frame=types.SimpleNamespace(f_code=code),
                                     tb_lineno=line, tb_next=head)
    return head


class FormatTest(unittest.TestCase):
    def test_last_line(self):
        class MyError(E.Exception):
            pass
        MyError.__module__ = '__main__'

        class Old(metaclass=X.classobj):
            def __str__(self):
                return 'old'
        Old.__module__ = '__main__'

        class Broken(E.Exception):
            def __str__(self):
                raise ValueError
        Broken.__module__ = '__main__'
        cases = [(E.ZeroDivisionError('integer division or modulo by zero'),
                  ['ZeroDivisionError: integer division or modulo by zero\n']),
                 (MyError('one'), ['__main__.MyError: one\n']),
                 (MyError(), ['__main__.MyError\n']),
                 (E.ValueError(), ['ValueError\n']),
                 (E.KeyError('k'), ["KeyError: 'k'\n"]),
                 (E.KeyError('k', 2), ["KeyError: ('k', 2)\n"]),
                 (E.OSError(2, 'x'), ['OSError: [Errno 2] x\n']),
                 (X.LegacyRaise('oops', None), ['oops\n']),
                 (X.LegacyRaise('oops', 5), ['oops: 5\n']),
                 (X.raise23(Old, None), ['__main__.Old: old\n']),
                 (Broken(), ['__main__.Broken'])]
        for value, lines in cases:
            with self.subTest(value=value):
                self.assertEqual(T.format_exception(value), lines)

    def test_syntax_error_block(self):
        cases = [(('bad', ('f.py', 2, 5, '  x = = 1\n')),
                  ['  File "f.py", line 2\n', '    x = = 1\n', '      ^\n', 'SyntaxError: bad\n']),
                 (('bad',), ['SyntaxError: bad\n']),
                 (('bad', (None, None, None, None)), ['SyntaxError: bad\n']),
                 (('bad', ('f.py', 2, None, 'x\n')),
                  ['  File "f.py", line 2\n', '    x\n', 'SyntaxError: bad\n']),
                 (('bad', ('f.py', 2, 3, None)), ['  File "f.py", line 2\n', 'SyntaxError: bad\n']),
                 (('bad', ('f.py', 2, 0, '   abc')),
                  ['  File "f.py", line 2\n', '    abc\n', '    ^\n', 'SyntaxError: bad\n']),
                 (('bad', ('f.py', 2, 30, 'abc')),
                  ['  File "f.py", line 2\n', '    abc\n', '    ' + ' ' * 29 + '^\n',
                   'SyntaxError: bad\n'])]
        for args, lines in cases:
            with self.subTest(args=args):
                self.assertEqual(T.format_exception(E.SyntaxError(*args)), lines)
        e = E.IndentationError('bad', ('f.py', 2, 3, '  abc\n'))
        self.assertEqual(T.format_exception(e)[-1], 'IndentationError: bad\n')

    def test_traceback_lines(self):
        with tempfile.NamedTemporaryFile('wb', suffix='.py', delete=False) as f:
            f.write(b'class MyError(Exception): pass\ndef f():\n    raise MyError("\xe9")\nf()\n')
        try:
            e = E.RuntimeError('x')
            e.__tb23__ = tb_chain((f.name, '?', 4), (f.name, 'f', 3), ('<string>', 'g', 1))
            self.assertEqual(T.format_exception(e), [
                'Traceback (most recent call last):\n',
                '  File "%s", line 4, in ?\n' % f.name, '    f()\n',
                '  File "%s", line 3, in f\n' % f.name, '    raise MyError("\xe9")\n',
                '  File "<string>", line 1, in g\n',
                'RuntimeError: x\n'])
        finally:
            os.unlink(f.name)

    def test_excepthook_writes_stderr(self):
        e = E.TypeError('t')
        e.__tb23__ = tb_chain(('<x>', '?', 1))
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            T.excepthook(E.TypeError, e, None)
        self.assertEqual(err.getvalue(),
                         'Traceback (most recent call last):\n  File "<x>", line 1, in ?\n'
                         'TypeError: t\n')
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            T.excepthook('oops', 5, tb_chain(('<x>', '?', 2)))
        self.assertEqual(err.getvalue(), 'Traceback (most recent call last):\n'
                                         '  File "<x>", line 2, in ?\noops: 5\n')

    def test_host_exception_falls_back(self):
        try:
            raise KeyError('host')
        except KeyError as e:
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                T.excepthook(KeyError, e, None)
        text = err.getvalue()
        self.assertIn('Traceback (most recent call last):', text)
        self.assertTrue(text.endswith("KeyError: 'host'\n"))
        self.assertIn('test_traceback23.py', text)


if __name__ == '__main__':
    unittest.main()
