"""2.3 methods of built-in types and cmp23, against Python 2.3.7 outputs."""

import unittest

from legacy23 import types23
from legacy23.classes23 import build_class
from legacy23.methods23 import method_tables, hidden_methods, cmp23

U = types23.unicode23
L = types23.long23
S = method_tables[str]
UM = method_tables[U]
D = method_tables[dict]
LM = method_tables[list]


def call(table, obj, name, *args):
    """What LOAD_ATTR will do: the 2.3 table first, else the host method."""
    func = table.get(name) or getattr(type(obj), name)
    return func(obj, *args)


class StrMethods(unittest.TestCase):
    # (receiver, method, args, result) -- a U result must come back as unicode
    CASES = [
        ('\xe9', 'isalpha', (), False), ('\xe9', 'upper', (), '\xe9'),
        ('aBc\xe9', 'swapcase', (), 'AbC\xe9'), ('hello wORLD 1a', 'title', (), 'Hello World 1A'),
        ('a1b', 'capitalize', (), 'A1b'), ('\x0c', 'isspace', (), True), ('', 'isspace', (), False),
        ('Ab Cd', 'istitle', (), True), ('AB', 'istitle', (), False), ('', 'istitle', (), False),
        ('A', 'istitle', (), True), ('a1', 'islower', (), True), ('1', 'islower', (), False),
        ('ABC1', 'isupper', (), True), ('a1', 'isalnum', (), True), ('12', 'isdigit', (), True),
        ('ABC\xc9', 'lower', (), 'abc\xc9'),
        (' \xa0a\xa0 ', 'strip', (), '\xa0a\xa0'), ('abc', 'strip', ('ac',), 'b'),
        ('abc', 'strip', (U('ac'),), U('b')), ('xxa', 'lstrip', ('x',), 'a'),
        ('a\xa0b', 'split', (), ['a\xa0b']), ('a\x1cb', 'split', (), ['a\x1cb']),
        ('  a b  c ', 'split', (None, 1), ['a', 'b  c ']), ('a,b,,c', 'split', (',', 2), ['a', 'b', ',c']),
        ('  a ', 'split', (None, 0), ['a ']), ('a b', 'split', (U(' '),), [U('a'), U('b')]),
        ('a\x1cb\x0bc', 'splitlines', (), ['a\x1cb\x0bc']),
        ('a\nb\r\nc', 'splitlines', (1,), ['a\n', 'b\r\n', 'c']),
        ('abc', 'center', (6,), ' abc  '), ('abc', 'center', (7,), '  abc  '),
        ('ab', 'center', (5,), '  ab '), ('a', 'ljust', (3,), 'a  '), ('a', 'rjust', (3,), '  a'),
        ('abc', 'startswith', ('b', 1), True), ('abc', 'endswith', (U('c'),), True),
        ('abc', 'count', (U('b'),), 1), ('abc', 'find', (U('c'),), 2), ('abc', 'index', ('c',), 2),
        ('a', 'replace', ('a', U('b')), U('b')), ('aaa', 'replace', ('a', 'b', 2), 'bba'),
        ('', 'join', (['a', U('b')],), U('ab')), ('-', 'join', (('a', 'b'),), 'a-b'),
        ('a', 'decode', (), U('a')), ('616263', 'decode', ('hex',), 'abc'),
        ('\xc3\xa9', 'decode', ('utf-8',), U('\xe9')), ('a', 'encode', ('utf-8',), 'a'),
        ('abc', 'encode', ('base64',), 'YWJj\n'),
        ('abc', 'translate', (''.join(chr((i + 1) % 256) for i in range(256)), 'b'), 'bd'),
    ]

    def test_table(self):
        for obj, name, args, want in self.CASES:
            with self.subTest(obj=obj, name=name, args=args):
                got = call(S, obj, name, *args)
                self.assertEqual(got, want)
                self.assertIs(type(got), type(want))
                if isinstance(want, list):
                    self.assertEqual([type(x) for x in got], [type(x) for x in want])

    ERRORS = [
        ('a', 'ljust', (3, 'x'), TypeError, 'ljust() takes exactly 1 argument (2 given)'),
        ('x', 'ljust', (), TypeError, 'ljust() takes exactly 1 argument (0 given)'),
        ('ab', 'startswith', (('a',),), TypeError, 'expected a character buffer object'),
        ('abc', 'translate', ('x',), ValueError, 'translation table must be 256 characters long'),
        ('abc', 'translate', (None,), TypeError, 'expected a character buffer object'),
        ('abc', 'index', ('z',), ValueError, 'substring not found'),
        ('a', 'split', ('',), ValueError, 'empty separator'),
        ('', 'join', (['a', 1],), TypeError, 'sequence item 1: expected string, int found'),
        ('', 'join', ([U('a'), '\xe9'],), UnicodeDecodeError,
         "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)"),
        ('\xe9', 'decode', (), UnicodeDecodeError,
         "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)"),
        ('\xe9', 'encode', ('utf-8',), UnicodeDecodeError,
         "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)"),
        ('\xe9', 'find', (U('a'),), UnicodeDecodeError,
         "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)"),
    ]

    def test_errors(self):
        for obj, name, args, exc, msg in self.ERRORS:
            with self.subTest(obj=obj, name=name, args=args):
                with self.assertRaises(exc) as cm:
                    call(S, obj, name, *args)
                self.assertEqual(str(cm.exception), msg)

    def test_hidden(self):
        for t, name in [(str, 'format'), (str, 'rsplit'), (str, 'partition'), (U, 'format'),
                        (list, 'copy'), (tuple, 'index'), (int, 'real'), (float, 'real')]:
            with self.subTest(t=t, name=name):
                self.assertIn(name, hidden_methods[t])
        for name in ('isdecimal', 'isnumeric'):
            self.assertNotIn(name, hidden_methods[U])


class UnicodeMethods(unittest.TestCase):
    CASES = [
        (U('\xe9'), 'isalpha', (), True), (U('\xe9'), 'upper', (), U('\xc9')),
        (U('a\xa0b'), 'split', (), [U('a'), U('b')]),
        (U('a\x1cb\x0bc\x85d'), 'splitlines', (), [U('a'), U('b\x0bc'), U('d')]),
        (U(' x '), 'strip', (), U('x')), (U('abc'), 'strip', ('ac',), U('b')),
        (U('abc'), 'replace', ('b', 'X'), U('aXc')), (U('abc'), 'count', ('b',), 1),
        (U('-'), 'join', (['a', U('b')],), U('a-b')), (U('aB'), 'swapcase', (), U('Ab')),
        (U('ab'), 'center', (4,), U(' ab ')), (U('\xe9'), 'encode', ('latin-1',), '\xe9'),
        (U('a'), 'encode', (), 'a'), (U('\xe9'), 'encode', ('utf-8',), '\xc3\xa9'),
        (U('abc'), 'translate', ({ord('a'): None},), U('bc')), (U('ab'), 'capitalize', (), U('Ab')),
    ]

    def test_table(self):
        for obj, name, args, want in self.CASES:
            with self.subTest(obj=obj, name=name, args=args):
                got = call(UM, obj, name, *args)
                self.assertEqual(got, want)
                self.assertIs(type(got), type(want))
                if isinstance(want, list):
                    self.assertEqual([type(x) for x in got], [type(x) for x in want])

    def test_errors(self):
        cases = [
            (U('\xe9'), 'encode', (), UnicodeEncodeError),
            (U('abc'), 'center', (6, U('x')), TypeError),
            (U(''), 'join', ([U('a'), 1],), TypeError),
            (U('a'), 'find', ('\xe9',), UnicodeDecodeError),
        ]
        for obj, name, args, exc in cases:
            with self.subTest(name=name, args=args):
                self.assertRaises(exc, call, UM, obj, name, *args)
        with self.assertRaises(TypeError) as cm:
            call(UM, U(''), 'join', [U('a'), 1])
        self.assertEqual(str(cm.exception), 'sequence item 1: expected string or Unicode, int found')


class DictAndList(unittest.TestCase):
    def test_dict(self):
        d = {'a': 1}
        self.assertEqual((call(D, d, 'has_key', 'a'), call(D, d, 'has_key', 'b')), (True, False))
        for name, want in [('keys', ['a']), ('values', [1]), ('items', [('a', 1)])]:
            self.assertEqual(call(D, d, name), want)
            self.assertIs(type(call(D, d, name)), list)
        self.assertEqual(list(call(D, d, 'iteritems')), [('a', 1)])
        M = build_class('M', (), {'keys': lambda s: ['k'], '__getitem__': lambda s, k: k * 2},
                        {'__name__': 'm'})
        call(D, d, 'update', M())
        self.assertEqual(d, {'a': 1, 'k': 'kk'})
        with self.assertRaises(AttributeError) as cm:
            call(D, d, 'update', [(1, 2)])
        self.assertEqual(str(cm.exception), 'keys')
        with self.assertRaises(TypeError) as cm:
            call(D, d, 'update')
        self.assertEqual(str(cm.exception), 'update() takes exactly one argument (0 given)')

    def test_sort(self):
        l = [3, 'a', None, 1.5, [], (), {}, 2]
        call(LM, l, 'sort')
        self.assertEqual(l, [None, 1.5, 2, 3, {}, [], 'a', ()])
        l = [(1, 'b'), (0, 'a'), (1, 'a'), (0, 'b')]
        call(LM, l, 'sort', lambda a, b: cmp23(a[0], b[0]))
        self.assertEqual(l, [(0, 'a'), (0, 'b'), (1, 'b'), (1, 'a')])
        l = [3, 1, 2]
        self.assertIsNone(call(LM, l, 'sort', None))
        self.assertEqual(l, [1, 2, 3])
        for bad in (1.0, L(1), 'x'):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError) as cm:
                    call(LM, [3, 1, 2], 'sort', lambda a, b, r=bad: r)
                self.assertEqual(str(cm.exception), 'comparison function must return int')
        empty = []
        call(LM, empty, 'sort', lambda a, b: 1.0)
        self.assertEqual(empty, [])


class Cmp(unittest.TestCase):
    def test_table(self):
        C = build_class('C', (), {'__init__': lambda s, v: setattr(s, 'v', v),
                                  '__cmp__': lambda s, o: cmp23(s.v, o)}, {'__name__': 'm'})
        cases = [
            ({1: 2}, {1: 3}, -1), ({1: 2}, {2: 1}, -1), ({1: 2, 3: 4}, {1: 2, 3: 5}, -1),
            ({1: 2}, {1: 2}, 0), ([1, 2], [1, 3], -1), ((1, 2), (1,), 1), (C(3), 2, 1),
            (2, C(3), -1), (None, None, 0), (1, None, 1), ('b', 'a', 1), (1.5, L(1), 1),
            ([], 'a', -1), ((), [], 1), ({}, 0, 1), ('a', U('a'), 0), (1j, 1j, 0),
        ]
        for a, b, want in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(cmp23(a, b), want)

    def test_errors(self):
        with self.assertRaises(TypeError) as cm:
            cmp23(1j, 2j)
        self.assertEqual(str(cm.exception), 'cannot compare complex numbers using <, <=, >, >=')
        self.assertRaises(UnicodeDecodeError, cmp23, '\xe9', U('a'))


if __name__ == '__main__':
    unittest.main()
