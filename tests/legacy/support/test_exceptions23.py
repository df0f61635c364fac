"""The 2.3 exception hierarchy, translation of host errors, raise and except."""

import builtins as host
import unittest

from legacy_fakes import fresh_world

fresh_world()
from legacy23 import exceptions23 as X  # noqa: E402

E = X.module


class HierarchyTest(unittest.TestCase):
    def test_legacy_parents(self):
        cases = [('SystemExit', 'Exception'), ('StopIteration', 'Exception'),
                 ('KeyboardInterrupt', 'StandardError'), ('IOError', 'EnvironmentError'),
                 ('OSError', 'EnvironmentError'), ('WindowsError', 'OSError'),
                 ('NotImplementedError', 'RuntimeError'), ('UnboundLocalError', 'NameError'),
                 ('TabError', 'IndentationError'), ('IndentationError', 'SyntaxError'),
                 ('KeyError', 'LookupError'), ('ZeroDivisionError', 'ArithmeticError'),
                 ('UnicodeDecodeError', 'UnicodeError'), ('UnicodeError', 'ValueError'),
                 ('OverflowWarning', 'Warning'), ('Warning', 'Exception'),
                 ('StandardError', 'Exception')]
        for child, parent in cases:
            with self.subTest(child=child):
                self.assertEqual(getattr(E, child).__bases__[0], getattr(E, parent))

    def test_host_counterparts(self):
        cases = [('TypeError', host.TypeError), ('KeyError', host.KeyError),
                 ('IOError', host.OSError), ('OSError', host.OSError),
                 ('EnvironmentError', host.OSError), ('SystemExit', host.SystemExit),
                 ('KeyboardInterrupt', host.KeyboardInterrupt),
                 ('StopIteration', host.StopIteration),
                 ('UnicodeDecodeError', host.UnicodeDecodeError),
                 ('DeprecationWarning', host.DeprecationWarning),
                 ('StandardError', host.Exception), ('Exception', host.BaseException)]
        for name, base in cases:
            with self.subTest(name=name):
                self.assertTrue(issubclass(getattr(E, name), base))
        self.assertFalse(issubclass(E.Exception, host.Exception))

    def test_classic_and_module(self):
        for name in X.NAMES:
            cls = getattr(E, name)
            self.assertIsInstance(cls, X.classobj)
            self.assertEqual(cls.__module__, 'exceptions')
        self.assertEqual(E.__name__, 'exceptions')

    def test_host_code_catches_legacy(self):
        with self.assertRaises(host.LookupError):
            raise E.KeyError('k')
        with self.assertRaises(host.OSError):
            raise E.IOError(2, 'No such file or directory', 'x')


class BehaviourTest(unittest.TestCase):
    # expected strings: Python 2.3.7 (exceptions.c did not change in 2.3.x)
    def test_str(self):
        cases = [(E.Exception(), ''), (E.Exception('a'), 'a'), (E.Exception(1, 2), '(1, 2)'),
                 (E.KeyError('a'), "'a'"), (E.KeyError(), ''), (E.KeyError(1, 2), '(1, 2)'),
                 (E.IOError(2, 'No such file', 'x'), "[Errno 2] No such file: 'x'"),
                 (E.IOError(2, 'No such'), '[Errno 2] No such'), (E.IOError('a'), 'a'),
                 (E.EnvironmentError(1, 2, 3), '[Errno 1] 2: 3'),
                 (E.IOError('a', 'b', 'c', 'd'), "('a', 'b', 'c', 'd')"),
                 (E.SyntaxError('bad', ('f.py', 3, 4, 'x y\n')), 'bad (f.py, line 3)'),
                 (E.SyntaxError('bad', ('/a/b/f.py', None, None, 'x')), 'bad (f.py)'),
                 (E.SyntaxError('bad'), 'bad'), (E.SyntaxError(), ''),
                 (E.UnicodeDecodeError('ascii', '\xff', 0, 1, 'ordinal not in range(128)'),
                  "'ascii' codec can't decode byte 0xff in position 0: ordinal not in range(128)"),
                 (E.UnicodeEncodeError('ascii', '\xffab', 0, 2, 'ordinal not in range(128)'),
                  "'ascii' codec can't encode characters in position 0-1: ordinal not in range(128)"),
                 (E.UnicodeEncodeError('ascii', '\xff', 0, 1, 'x'),
                  "'ascii' codec can't encode character u'\\xff' in position 0: x"),
                 (E.UnicodeTranslateError('\xff', 0, 1, 'x'),
                  "can't translate character u'\\xff' in position 0: x")]
        for exc, text in cases:
            with self.subTest(exc=exc.args):
                self.assertEqual(str(exc), text)

    def test_fields(self):
        e = E.IOError(2, 'No such file', 'x')
        self.assertEqual((e.args, e.errno, e.strerror, e.filename),
                         ((2, 'No such file'), 2, 'No such file', 'x'))
        e = E.IOError('a')
        self.assertEqual((e.errno, e.filename), (None, None))
        e = E.SyntaxError('bad', ('f.py', 3, 4, 'x y\n'))
        self.assertEqual((e.msg, e.filename, e.lineno, e.offset, e.text, e.print_file_and_line),
                         ('bad', 'f.py', 3, 4, 'x y\n', None))
        e = E.SyntaxError('bad', ('f.py', 3, 4, 'x'), 3)
        self.assertEqual((e.msg, e.filename), ('bad', None))
        self.assertEqual([E.SystemExit().code, E.SystemExit(3).code, E.SystemExit(3, 4).code],
                         [None, 3, (3, 4)])
        self.assertFalse(hasattr(E.Exception('a'), 'message'))

    def test_getitem_unpacks_args(self):
        a, b = E.ValueError(1, 2)
        self.assertEqual((a, b), (1, 2))
        self.assertEqual(E.Exception('x')[0], 'x')

    def test_unicode_error_argument_count(self):
        with self.assertRaises(E.TypeError) as cm:
            E.UnicodeDecodeError('a')
        self.assertEqual(str(cm.exception), 'function takes exactly 5 arguments (1 given)')

    def test_repr_is_classic(self):
        self.assertTrue(repr(E.KeyError('k')).startswith('<exceptions.KeyError instance at 0x'))


class TranslateTest(unittest.TestCase):
    def host_error(self, source, env=None):
        try:
            exec(source, env or {})
        except host.BaseException as e:
            return e
        self.fail('no error from %r' % source)

    def test_messages(self):
        cases = [
            ('1/0', 'ZeroDivisionError', 'integer division or modulo by zero'),
            ('1%0', 'ZeroDivisionError', 'integer division or modulo by zero'),
            ('1.0/0', 'ZeroDivisionError', 'float division'),
            ('1.0%0', 'ZeroDivisionError', 'float modulo'),
            ('x = 1; x[0]', 'TypeError', 'unsubscriptable object'),
            ("'a' + 1", 'TypeError', "cannot concatenate 'str' and 'int' objects"),
            ('[] + 1', 'TypeError', 'can only concatenate list (not "int") to list'),
            ('iter(1)', 'TypeError', 'iteration over non-sequence'),
            ('len(1)', 'TypeError', 'len() of unsized object'),
            ('hash([])', 'TypeError', 'list objects are unhashable'),
            ('x = (1,); x[0] = 1', 'TypeError', "object doesn't support item assignment"),
            ('x = (1,); del x[0]', 'TypeError', "object doesn't support item deletion"),
            ('x = 5; x[0] = 1', 'TypeError', 'object does not support item assignment'),
            ('float("")', 'ValueError', 'empty string for float()'),
            ('float("  1x ")', 'ValueError', 'invalid literal for float(): 1x '),
            ('[1].index(2)', 'ValueError', 'list.index(x): x not in list'),
            ('[].append()', 'TypeError', 'append() takes exactly one argument (0 given)'),
            ('{}.get()', 'TypeError', 'get expected at least 1 arguments, got 0'),
            ('[] * 1.5', 'TypeError', "can't multiply sequence to non-int"),
            ("-'a'", 'TypeError', 'bad operand type for unary -'),
            ("None + 1", 'TypeError', "unsupported operand type(s) for +: 'NoneType' and 'int'"),
            ('[][0]', 'IndexError', 'list index out of range'),
            ('x = []; x["a"]', 'TypeError', 'list indices must be integers'),
            ('int("x")', 'ValueError', 'invalid literal for int(): x'),
            ('a, b = (1, 2, 3)', 'ValueError', 'unpack tuple of wrong size'),
            ('import sys; sys.foo', 'AttributeError', "'module' object has no attribute 'foo'"),
            ('(1).foo', 'AttributeError', "'int' object has no attribute 'foo'"),
            ('import nosuchmodule_x', 'ImportError', 'No module named nosuchmodule_x'),
            ('def f(): f()\nf()', 'RuntimeError', 'maximum recursion depth exceeded'),
            ('undefined_x', 'NameError', "name 'undefined_x' is not defined"),
        ]
        for source, cls, text in cases:
            with self.subTest(source=source):
                e = X.translate_exc(self.host_error(source))
                self.assertIs(type(e), getattr(E, cls))
                self.assertEqual(str(e), text)

    def test_classic_attribute_messages(self):
        class C(metaclass=X.classobj):
            pass
        for obj, text in [(C(), "C instance has no attribute 'x'"),
                          (C, "class C has no attribute 'x'")]:
            err = host.AttributeError("'C' object has no attribute 'x'", name='x', obj=obj)
            self.assertEqual(str(X.translate_exc(err)), text)

    def test_structured_host_errors(self):
        e = X.translate_exc(FileNotFoundError(2, 'No such file or directory', 'f'))
        self.assertIs(type(e), E.IOError)
        self.assertEqual((e.errno, e.filename, str(e)),
                         (2, 'f', "[Errno 2] No such file or directory: 'f'"))
        e = X.translate_exc(self.host_error("b'\\xff'.decode('ascii')"))
        self.assertIs(type(e), E.UnicodeDecodeError)
        self.assertEqual(e.object, '\xff')
        e = X.translate_exc(SystemExit(3))
        self.assertEqual((type(e), e.code), (E.SystemExit, 3))
        e = X.translate_exc(KeyError('k'))
        self.assertEqual((type(e), e.args), (E.KeyError, ('k',)))

    def test_fallback_and_identity(self):
        self.assertIs(type(X.translate_exc(host.BufferError('b'))), E.StandardError)
        self.assertIs(type(X.translate_exc(host.GeneratorExit())), E.Exception)
        legacy = E.TypeError('t')
        self.assertIs(X.translate_exc(legacy), legacy)
        wrapped = X.LegacyRaise('oops', None)
        self.assertIs(X.translate_exc(wrapped), wrapped)


class RaiseTest(unittest.TestCase):
    def test_normalisation(self):
        v = E.ValueError('x')
        cases = [((E.ValueError, None), E.ValueError, ()),
                 ((E.ValueError, (1, 2)), E.ValueError, (1, 2)),
                 ((E.ValueError, 'msg'), E.ValueError, ('msg',)),
                 (((E.KeyError, E.TypeError), 'k'), E.KeyError, ('k',)),
                 (((((E.KeyError,),),), None), E.KeyError, ()),
                 ((E.LookupError, E.KeyError('k')), E.KeyError, ('k',)),
                 ((v, None), E.ValueError, ('x',))]
        for (t, val), cls, args in cases:
            with self.subTest(t=t, val=val):
                e = X.raise23(t, val)
                self.assertIs(type(e), cls)
                self.assertEqual(e.args, args)
        self.assertIs(X.raise23(v, None), v)

    def test_string_and_classic_non_exceptions(self):
        e = X.raise23('oops', 5)
        self.assertIsInstance(e, X.LegacyRaise)
        self.assertEqual(X.exc_view(e), ('oops', 5))

        class Old(metaclass=X.classobj):
            pass
        e = X.raise23(Old, None)
        t, v = X.exc_view(e)
        self.assertIs(t, Old)
        self.assertIsInstance(v, Old)
        inst = Old()
        self.assertEqual(X.exc_view(X.raise23(inst, None)), (Old, inst))

    def test_bad_forms(self):
        cases = [((5, None), 'exceptions must be classes, instances, or strings (deprecated), '
                  'not int'),
                 ((None, None), 'exceptions must be classes, instances, or strings '
                  '(deprecated), not NoneType'),
                 (((), None), 'exceptions must be classes, instances, or strings '
                  '(deprecated), not tuple'),
                 ((E.ValueError('x'), 5), 'instance exception may not have a separate value')]
        for args, text in cases:
            with self.subTest(args=args):
                with self.assertRaises(E.TypeError) as cm:
                    X.raise23(*args)
                self.assertEqual(str(cm.exception), text)

    def test_exc_view_translates_host(self):
        t, v = X.exc_view(ZeroDivisionError('division by zero'))
        self.assertIs(t, E.ZeroDivisionError)
        self.assertEqual(v.args, ('integer division or modulo by zero',))

    def test_match(self):
        s = 'oops'

        class Old(metaclass=X.classobj):
            pass
        cases = [(E.KeyError, E.LookupError, True), (E.KeyError, E.Exception, True),
                 (E.KeyError, E.IndexError, False),
                 (E.KeyError, (E.IOError, (E.TypeError, E.KeyError)), True),
                 (E.KeyError('k'), E.KeyError, True), (s, s, True),
                 (s, ''.join(['oo', 'ps']), False), (Old, E.Exception, False),
                 (Old, Old, True), (E.KeyError, object, False), (E.KeyError, 'KeyError', False),
                 (E.SystemExit, E.Exception, True)]
        for raised, spec, want in cases:
            with self.subTest(raised=raised, spec=spec):
                self.assertIs(X.exc_match(raised, spec), want)


if __name__ == '__main__':
    unittest.main()
