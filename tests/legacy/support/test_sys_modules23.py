"""The legacy sys, math and time modules."""

import io
import math
import time
import unittest

from legacy_fakes import FakeFrame, fresh_world

from legacy23 import exceptions23 as X  # noqa: E402
from legacy23 import modules23, printing23, sys23  # noqa: E402

E = X.module


class SysTest(unittest.TestCase):
    def setUp(self):
        self.native, self.modules, self.b = fresh_world()
        self.sys = self.modules['sys']

    def test_constants(self):
        s = self.sys
        self.assertEqual((s.maxint, s.maxunicode, s.platform, s.byteorder, s.winver),
                         (2147483647, 65535, 'win32', 'little', '2.3'))
        self.assertEqual(s.version_info, (2, 3, 5, 'final', 0))
        self.assertEqual(s.hexversion, 0x020305F0)
        self.assertTrue(s.version.startswith('2.3.5 ('))
        self.assertTrue(s.version.endswith('[MSC v.1200 32 bit (Intel)]'))
        self.assertEqual(s.api_version, 1012)
        self.assertIs(s.modules, self.modules)
        self.assertEqual(s.argv, [''])
        names = s.builtin_module_names
        self.assertIsInstance(names, tuple)
        self.assertEqual(list(names), sorted(names))
        for n in ('__builtin__', '__main__', 'sys', 'exceptions', 'math', 'time', 'nt', 'imp'):
            self.assertIn(n, names)
        self.assertEqual(s.getdefaultencoding(), 'ascii')
        self.assertEqual(s.getfilesystemencoding(), 'mbcs')
        for absent in ('maxsize', 'float_info', 'flags', 'getsizeof'):
            self.assertFalse(hasattr(s, absent))
        self.assertIs(s.stdout, s.__stdout__)
        self.assertIs(s.displayhook, s.__displayhook__)

    def test_getrefcount(self):
        held = object()
        before = self.sys.getrefcount(held)
        also = held  # noqa: F841
        self.assertEqual(self.sys.getrefcount(held), before + 1)
        # immortal on 3.12 and later: still a 2.3 int
        for immortal in (None, True, 1, 'a'):
            n = self.sys.getrefcount(immortal)
            self.assertTrue(0 < n <= 0x7fffffff, n)

    def test_exit(self):
        cases = [((), None, ()), ((3,), 3, (3,)), (('bye',), 'bye', ('bye',)),
                 (((1, 2),), (1, 2), (1, 2))]
        for args, code, eargs in cases:
            with self.subTest(args=args):
                with self.assertRaises(E.SystemExit) as cm:
                    self.sys.exit(*args)
                self.assertEqual((cm.exception.code, cm.exception.args), (code, eargs))
        with self.assertRaises(E.TypeError) as cm:
            self.sys.exit(1, 2)
        self.assertEqual(str(cm.exception), 'exit() takes at most 1 argument (2 given)')

    def test_native_backed(self):
        s = self.sys
        self.native.exc = ('t', 'v', 'tb')
        self.assertEqual(s.exc_info(), ('t', 'v', 'tb'))
        self.assertEqual((s.exc_type, s.exc_value, s.exc_traceback), ('t', 'v', 'tb'))
        s.exc_clear()
        self.assertEqual(s.exc_info(), (None, None, None))
        self.assertIsNone(s.exc_type)
        s.setrecursionlimit(50)
        self.assertEqual((s.getrecursionlimit(), self.native.limit), (50, 50))
        with self.assertRaises(E.ValueError) as cm:
            s.setrecursionlimit(0)
        self.assertEqual(str(cm.exception), 'recursion limit must be positive')
        with self.assertRaises(E.TypeError) as cm:
            s.setcheckinterval('a')
        self.assertEqual(str(cm.exception), 'an integer is required')
        with self.assertRaises(E.TypeError) as cm:
            s.exc_info(1)
        self.assertEqual(str(cm.exception), 'exc_info() takes no arguments (1 given)')
        s.setcheckinterval(10)
        self.assertEqual(s.getcheckinterval(), 10)
        frame = FakeFrame()
        self.native.frame = frame
        self.assertIs(s._getframe(), frame)
        hook = len
        s.settrace(hook)
        s.setprofile(None)
        self.assertEqual(s.call_tracing(max, (1, 2)), 2)
        self.assertEqual(self.native.hooks,
                         [('trace', hook), ('profile', None), ('call_tracing', max, (1, 2))])
        with self.assertRaises(E.TypeError) as cm:
            s.call_tracing(max, [1, 2])
        self.assertEqual(str(cm.exception), 'call_tracing() argument 2 must be tuple, not list')
        calls = [(s.settrace, (), 'settrace() takes exactly one argument (0 given)'),
                 (s.setprofile, (1, 2), 'setprofile() takes exactly one argument (2 given)'),
                 (s.call_tracing, (max,), 'call_tracing() takes exactly 2 arguments (1 given)')]
        for func, args, message in calls:
            with self.assertRaises(E.TypeError) as cm:
                func(*args)
            self.assertEqual(str(cm.exception), message)

    def test_stdout_redirects_print(self):
        out = io.StringIO()
        self.sys.stdout = out
        printing23.print_item(None, 'hi')
        printing23.print_newline(None)
        self.assertEqual(out.getvalue(), 'hi\n')
        del self.sys.stdout
        with self.assertRaises(E.RuntimeError) as cm:
            printing23.print_item(None, 'x')
        self.assertEqual(str(cm.exception), 'lost sys.stdout')

    def test_displayhook(self):
        out = io.StringIO()
        self.sys.stdout = out
        self.sys.displayhook(0.1)
        self.sys.displayhook(None)
        self.assertEqual(out.getvalue(), '0.10000000000000001\n')
        self.assertEqual(self.b['_'], 0.1)

    def test_stdin_reads_lines(self):
        s = sys23.make_sys(self.native, {}, stdin=None)
        self.assertTrue(hasattr(s.stdin, 'readline'))
        raw = io.BytesIO(b'abc\n\xe9\n')
        stream = sys23._input_stream(printing23.LegacyStream)(raw, '<stdin>', 'r')
        self.assertEqual(stream.readline(), 'abc\n')
        self.assertEqual(list(stream), ['\xe9\n'])

    def test_raw_input(self):
        out = io.StringIO()
        self.sys.stdout = out
        self.sys.stdin = io.StringIO('typed\n')
        self.assertEqual(self.b['raw_input']('> '), 'typed')
        self.assertEqual(out.getvalue(), '> ')
        with self.assertRaises(E.EOFError) as cm:
            self.b['raw_input']()
        self.assertEqual(str(cm.exception), 'EOF when reading a line')


class MathTest(unittest.TestCase):
    def setUp(self):
        self.m = modules23.make_math()
        from legacy23 import types23
        self.long = types23.long23

    def test_functions(self):
        m = self.m
        cases = [(m.floor, (2.5,), 2.0), (m.ceil, (2,), 2.0), (m.pow, (2, 3), 8.0),
                 (m.log, (8, 2), 3.0), (m.log10, (10 ** 400,), 400.0),
                 (m.frexp, (8,), (0.5, 4)), (m.ldexp, (1, 3), 8.0), (m.modf, (2.5,), (0.5, 2.0)),
                 (m.hypot, (3, 4), 5.0), (m.degrees, (math.pi,), 180.0), (m.fabs, (-2,), 2.0),
                 (m.exp, (-1000,), 0.0), (m.frexp, (0,), (0.0, 0))]
        for func, args, want in cases:
            with self.subTest(func=func.__name__, args=args):
                got = func(*args)
                self.assertEqual(got, want)
                self.assertEqual(type(got), type(want))
        self.assertAlmostEqual(m.log(10 ** 400), 921.0340371976182)
        names = {n for n in dir(m) if not n.startswith('_')}
        self.assertEqual(names, set('acos asin atan atan2 ceil cos cosh degrees e exp fabs floor '
                                    'fmod frexp hypot ldexp log log10 modf pi pow radians sin '
                                    'sinh sqrt tan tanh'.split()))

    def test_errors(self):
        m = self.m
        cases = [(m.floor, ('a',), E.TypeError, 'a float is required'),
                 (m.floor, (None,), E.TypeError, 'a float is required'),
                 (m.sqrt, (-1,), E.ValueError, 'math domain error'),
                 (m.exp, (1000,), E.OverflowError, 'math range error'),
                 (m.log, (0,), E.OverflowError, 'math range error'),
                 (m.log, (self.long(0),), E.ValueError, 'math domain error'),
                 (m.log, (-1,), E.ValueError, 'math domain error'),
                 (m.pow, (0, -1), E.OverflowError, 'math range error'),
                 (m.pow, (10, 400), E.OverflowError, 'math range error'),
                 (m.pow, (-8, 0.5), E.ValueError, 'math domain error'),
                 (m.fmod, (1, 0), E.ValueError, 'math domain error'),
                 (m.acos, (2,), E.ValueError, 'math domain error'),
                 (m.cosh, (1000,), E.OverflowError, 'math range error'),
                 (m.ldexp, (1, 10000), E.OverflowError, 'math range error'),
                 (m.sqrt, (10 ** 400,), E.OverflowError, 'long int too large to convert to float'),
                 (m.floor, (), E.TypeError, 'floor() takes exactly 1 argument (0 given)'),
                 (m.floor, (1, 2), E.TypeError, 'floor() takes exactly 1 argument (2 given)'),
                 (m.atan2, (1,), E.TypeError, 'atan2() takes exactly 2 arguments (1 given)'),
                 (m.log, (), E.TypeError, 'log expected at least 1 arguments, got 0'),
                 (m.log, (1, 2, 3), E.TypeError, 'log expected at most 2 arguments, got 3'),
                 (m.log, (8, 'a'), E.TypeError, 'a float is required')]
        for func, args, cls, text in cases:
            with self.subTest(func=func.__name__, args=args):
                with self.assertRaises(cls) as cm:
                    func(*args)
                self.assertEqual(str(cm.exception), text)


class TimeTest(unittest.TestCase):
    def setUp(self):
        self.t = modules23.make_time()

    def test_struct_time(self):
        st = self.t.gmtime(0)
        self.assertEqual(tuple(st), (1970, 1, 1, 0, 0, 0, 3, 1, 0))
        self.assertEqual(st, (1970, 1, 1, 0, 0, 0, 3, 1, 0))
        self.assertEqual((st.tm_year, st.tm_wday, st[-1], len(st)), (1970, 3, 0, 9))
        self.assertEqual(repr(st), '(1970, 1, 1, 0, 0, 0, 3, 1, 0)')
        self.assertEqual(type(st).__name__, 'struct_time')
        self.assertEqual(type(st).__module__, 'time')
        self.assertEqual(len(self.t.localtime()), 9)

    def test_formatting(self):
        t = self.t
        self.assertEqual(t.strftime('%Y', (2000, 1, 1, 0, 0, 0, 0, 1, 0)), '2000')
        self.assertEqual(t.asctime((2000, 1, 1, 0, 0, 0, 5, 1, 0)), 'Sat Jan  1 00:00:00 2000')
        self.assertEqual(t.asctime(t.gmtime(0)), 'Thu Jan  1 00:00:00 1970')
        self.assertEqual(t.mktime(t.localtime(1000000)), 1000000.0)
        self.assertEqual(t.strftime('%Y', (99, 1, 1, 0, 0, 0, 0, 1, 0)), '1999')
        self.assertEqual(t.accept2dyear, 1)
        self.assertEqual((t.timezone, t.daylight), (time.timezone, time.daylight))

    def test_clocks(self):
        first = self.t.clock()
        self.assertLess(first, 0.01)
        self.t.sleep(0.01)
        self.assertGreaterEqual(self.t.clock(), 0.01)
        self.assertAlmostEqual(self.t.time(), time.time(), delta=1)

    def test_errors(self):
        t = self.t
        cases = [(t.localtime, (None,), E.TypeError, 'a float is required'),
                 (t.localtime, ('a',), E.TypeError, 'a float is required'),
                 (t.strftime, ('%Y', (2000, 1)), E.TypeError,
                  'argument must be sequence of length 9, not 2'),
                 (t.strftime, (1,), E.TypeError, 'strftime() argument 1 must be string, not int'),
                 (t.sleep, ('a',), E.TypeError, 'a float is required'),
                 (t.sleep, (-1,), E.IOError, '[Errno 22] Invalid argument'),
                 (t.clock, (1,), E.TypeError, 'clock() takes exactly 0 arguments (1 given)')]
        for func, args, cls, text in cases:
            with self.subTest(func=func.__name__, args=args):
                with self.assertRaises(cls) as cm:
                    func(*args)
                self.assertEqual(str(cm.exception), text)


if __name__ == '__main__':
    unittest.main()
