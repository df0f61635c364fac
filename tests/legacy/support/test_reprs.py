"""repr()/str() against outputs recorded from a Python 2.3.7 interpreter."""

import sys
import types
import unittest

from legacy23 import types23
from legacy23.classes23 import build_class
from legacy23.reprs23 import repr23, str23, typename23

U = types23.unicode23
L = types23.long23
G = {'__name__': 'mod'}


class Scalars(unittest.TestCase):
    # (value, repr, str)
    CASES = [
        ('a\x00\x7f\x80\xff\x1f"\'', '\'a\\x00\\x7f\\x80\\xff\\x1f"\\\'\'', None),
        ("'", '"\'"', None),
        ('\\\t\n\r', "'\\\\\\t\\n\\r'", None),
        (U('\xe9\u1234'), "u'\\xe9\\u1234'", UnicodeEncodeError),
        (U('\U00012345'), "u'\\U00012345'", UnicodeEncodeError),
        (U('it\'s'), 'u"it\'s"', None),
        (True, 'True', 'True'),
        (None, 'None', 'None'),
        (5, '5', '5'),
        (L(5), '5L', '5'),
        (2 ** 31, '2147483648L', '2147483648'),
        (-2 ** 31, '-2147483648', '-2147483648'),
        (-2 ** 31 - 1, '-2147483649L', '-2147483649'),
        (0.1, '0.10000000000000001', '0.1'),
        (1.0, '1.0', '1.0'),
        (-0.0, '-0.0', '-0.0'),
        (1e16, '10000000000000000.0', '1e+16'),
        (1e17, '1e+17', '1e+17'),
        (123456789012.0, '123456789012.0', '123456789012.0'),
        (1e22, '1e+22', '1e+22'),
        (1e-5, '1.0000000000000001e-05', '1e-05'),
        (float('inf'), 'inf', 'inf'),
        (-float('inf'), '-inf', '-inf'),
        (float('nan'), 'nan', 'nan'),
        (complex(1, 2), '(1+2j)', '(1+2j)'),
        (2j, '2j', '2j'),
        (-1j, '-1j', '-1j'),
        (complex(-1, 0), '(-1+0j)', '(-1+0j)'),
        (complex(-0.0, 1), '1j', '1j'),
        # 2.3's complex() dropped this sign before printing ('0j'); a value that
        # keeps it prints the way C's %g prints -0.0 (unsure: not observable on 2.3)
        (complex(0, -0.0), '-0j', '-0j'),
        (complex(0.1, 0.2), '(0.10000000000000001+0.20000000000000001j)', '(0.1+0.2j)'),
        (complex(1.5, -2.5), '(1.5-2.5j)', '(1.5-2.5j)'),
        (complex(1e20, 1.5), '(1e+20+1.5j)', '(1e+20+1.5j)'),
        ((1,), '(1,)', '(1,)'),
        ((), '()', '()'),
        ([1, 'a', (L(2), 0.5)], "[1, 'a', (2L, 0.5)]", "[1, 'a', (2L, 0.5)]"),
        ({'a': [U('b')]}, "{'a': [u'b']}", "{'a': [u'b']}"),
        (range(5), 'xrange(5)', 'xrange(5)'),
        (range(1, 5), 'xrange(1, 5)', None),
        (range(1, 10, 3), 'xrange(1, 10, 3)', None),
        (slice(1, 2), 'slice(1, 2, None)', None),
        (Ellipsis, 'Ellipsis', None),
        (NotImplemented, 'NotImplemented', None),
        (int, "<type 'int'>", None),
        (type, "<type 'type'>", None),
        (L, "<type 'long'>", None),
        (U, "<type 'unicode'>", None),
        (type(None), "<type 'NoneType'>", None),
        (len, '<built-in function len>', None),
        (sys, "<module 'sys' (built-in)>", None),
    ]

    def test_table(self):
        for value, want_repr, want_str in self.CASES:
            with self.subTest(value=value):
                self.assertEqual(repr23(value), want_repr)
                if want_str is UnicodeEncodeError:
                    self.assertRaises(want_str, str23, value)
                    continue
                self.assertEqual(str23(value), want_repr if want_str is None
                                 and not isinstance(value, str) else
                                 (value if want_str is None else want_str))

    def test_unicode_str_needs_ascii(self):
        self.assertEqual(str23(U('abc')), 'abc')
        with self.assertRaises(UnicodeEncodeError):
            str23(U('\xe9'))

    def test_module_with_file(self):
        m = types.ModuleType('x')
        m.__file__ = 'C:\\x.pyc'
        self.assertEqual(repr23(m), "<module 'x' from 'C:\\x.pyc'>")

    def test_addressed_forms(self):
        def f():
            pass
        A = build_class('A', (), {'f': f}, G)
        N = build_class('N', (object,), {}, G)
        a = A()
        forms = [
            (A, r'<class mod\.A at 0x[0-9a-f]+>'),
            (a, r'<mod\.A instance at 0x[0-9a-f]+>'),
            (N, r"<class 'mod\.N'>"),
            (N(), r'<mod\.N object at 0x[0-9a-f]+>'),
            (f, r'<function f at 0x[0-9a-f]+>'),
            (a.f, r'<bound method A\.f of <mod\.A instance at 0x[0-9a-f]+>>'),
            ([].append, r'<built-in method append of list object at 0x[0-9a-f]+>'),
            (object(), r'<object object at 0x[0-9a-f]+>'),
        ]
        for obj, pattern in forms:
            with self.subTest(obj=obj):
                self.assertRegex(repr23(obj), '^' + pattern + '$')
        self.assertEqual(str23(A), 'mod.A')

    def test_type_names(self):
        A = build_class('A', (), {}, G)
        for obj, name in [(A(), 'instance'), (A, 'classobj'), (2 ** 40, 'long'),
                          (L(1), 'long'), (U(''), 'unicode'), (None, 'NoneType'),
                          (iter([]), 'listiterator'), (iter({}), 'dictionary-iterator'),
                          ([].append, 'builtin_function_or_method')]:
            with self.subTest(name=name):
                self.assertEqual(typename23(obj), name)


class UserMethods(unittest.TestCase):
    def test_classic_repr_and_str(self):
        R = build_class('R', (), {'__repr__': lambda s: 'R()'}, G)
        S = build_class('S', (R,), {'__str__': lambda s: 'S-str'}, G)
        self.assertEqual((repr23(R()), str23(R())), ('R()', 'R()'))
        self.assertEqual((repr23(S()), str23(S())), ('R()', 'S-str'))
        self.assertEqual(repr23([S()]), '[R()]')

    def test_instance_attribute_and_getattr_supply_methods(self):
        # 2.3 looks special methods of classic instances up on the instance
        P = build_class('P', (), {'__getattr__': lambda s, n: (lambda: 'via-getattr')}, G)
        self.assertEqual(repr23(P()), 'via-getattr')
        A = build_class('A', (), {}, G)
        a = A()
        a.__str__ = lambda: 'own'
        self.assertEqual(str23(a), 'own')

    def test_new_style_and_builtin_subclasses(self):
        N = build_class('N', (object,), {'__repr__': lambda s: 'N!'}, G)
        Ls = build_class('Ls', (list,), {}, G)
        Ss = build_class('Ss', (str,), {}, G)
        self.assertEqual((repr23(N()), str23(N())), ('N!', 'N!'))
        self.assertEqual(repr23(Ls([1, 'a'])), "[1, 'a']")
        self.assertEqual((repr23(Ss('x')), str23(Ss('x'))), ("'x'", 'x'))

    def test_unicode_result_encoded_and_bad_result_refused(self):
        A = build_class('A', (), {'__str__': lambda s: U('abc')}, G)
        self.assertEqual(str23(A()), 'abc')
        self.assertIs(type(str23(A())), str)
        B = build_class('B', (), {'__str__': lambda s: U('\xe9')}, G)
        with self.assertRaises(UnicodeEncodeError):
            str23(B())
        C = build_class('C', (), {'__repr__': lambda s: 5}, G)
        with self.assertRaises(TypeError) as cm:
            repr23(C())
        self.assertEqual(str(cm.exception), '__repr__ returned non-string (type int)')

    def test_recursion_markers(self):
        l = [1]
        l.append(l)
        d = {}
        d['k'] = d
        self.assertEqual(repr23(l), '[1, [...]]')
        self.assertEqual(repr23(d), "{'k': {...}}")
        self.assertEqual(repr23([l, l]), '[[1, [...]], [1, [...]]]')

    def test_deep_nesting_never_crashes(self):
        x = []
        for _ in range(10000):
            x = [x]
        self.assertEqual(repr23(x), '[' * 10001 + ']' * 10001)

    def test_runaway_user_repr(self):
        A = build_class('A', (), {}, G)
        A.__repr__ = lambda s: repr23(s)
        try:
            repr23(A())
        except RuntimeError as e:
            self.assertIn('maximum recursion depth exceeded', str(e))
        else:
            self.fail('no RuntimeError')


if __name__ == '__main__':
    unittest.main()
