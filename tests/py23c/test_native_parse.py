"""The native parser against the Python tokenizer and parser.

Wherever the native parse returns a result it must be the Python one down to
the node dicts (key order and where ``paren`` is set included); wherever the
Python side reports an error the native one must return None.
"""

import unittest

from support import py23c
from py23c import tokenizer, parser
from py23c.ast23 import Node, Arguments, ParenName

native = py23c.native


def pure_parse(src, mode='exec'):
    if mode == 'eval':
        src = src.lstrip(' \t') if isinstance(src, str) else src.lstrip(b' \t')
    toks, encoding, lines = tokenizer.tokenize(src, 't.py')
    return parser.parse(toks, 't.py', lines, encoding, mode), encoding, lines


def native_parse(src, mode='exec'):
    if mode == 'eval':
        src = src.lstrip(' \t') if isinstance(src, str) else src.lstrip(b' \t')
    return native.parse(src, 't.py', mode)


def difference(a, b, path='tree'):
    """Where two parse results differ (None when they are the same)."""
    if type(a) is not type(b):
        return '%s: %s vs %s' % (path, type(a).__name__, type(b).__name__)
    if isinstance(a, Node):
        if list(a.__dict__) != list(b.__dict__):
            return '%s: fields %s vs %s' % (path, list(a.__dict__), list(b.__dict__))
        for k in a.__dict__:
            d = difference(a.__dict__[k], b.__dict__[k], '%s.%s' % (path, k))
            if d:
                return d
        return None
    if isinstance(a, Arguments):
        for k in ('params', 'defaults', 'vararg', 'kwarg'):
            d = difference(getattr(a, k), getattr(b, k), '%s.%s' % (path, k))
            if d:
                return d
        return None
    if isinstance(a, (list, tuple)):
        if len(a) != len(b):
            return '%s: %d vs %d items' % (path, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            d = difference(x, y, '%s[%d]' % (path, i))
            if d:
                return d
        return None
    return None if a == b else '%s: %r vs %r' % (path, a, b)


# Sources the native parser must handle, with the mode to parse them in.
HANDLED = [
    # simple statements
    ('x = 1\n', 'exec'),
    ('a = b = c, d\n', 'exec'),
    ('a, (b, [c, d]) = x\n', 'exec'),
    ('x.y[1:2] = z\n', 'exec'),
    ('x += 1; y **= 2; z >>= 3; w //= 4\n', 'exec'),
    ('a[i] |= b\n', 'exec'),
    ('f(x)\n', 'exec'),
    ('pass; break; continue\n', 'exec'),
    ('print\nprint x\nprint x, y,\nprint >>f\nprint >>f, a, b\nprint >>f, a,\n', 'exec'),
    ('del a, b[1], c.d\ndel (a, b)\ndel [a]\n', 'exec'),
    ('def f():\n    return\n    return 1, 2\n    yield x\n', 'exec'),
    ('raise\nraise E\nraise E, v\nraise E, v, tb\n', 'exec'),
    ('global a, b\n', 'exec'),
    ('exec code\nexec code in g\nexec code in g, l\n', 'exec'),
    ('assert x\nassert x, "msg"\n', 'exec'),
    ('import a, b.c as d, e.f.g\n', 'exec'),
    ('from a.b import c, d as e\nfrom m import *\nfrom __future__ import division\n', 'exec'),
    ('as = 1\nimport as as as\n', 'exec'),
    # compound statements
    ('if a:\n    b\nelif c:\n    d\nelif e: f\nelse:\n    g\n', 'exec'),
    ('while x: pass\nelse: y\n', 'exec'),
    ('for a, b in c:\n    d\nelse:\n    e\nfor x in 1, 2: pass\n', 'exec'),
    ('try:\n    a\nfinally:\n    b\n', 'exec'),
    ('try:\n    a\nexcept:\n    b\n', 'exec'),
    ('try:\n    a\nexcept E:\n    b\nexcept (F, G), e:\n    c\nexcept H, x.y:\n    d\nelse:\n    f\n',
     'exec'),
    ('def f(a, (b, c), (d), ((e)), (g, (h)), i=1, *args, **kw):\n    "doc"\n', 'exec'),
    ('def f(*a): pass\ndef g(**k): pass\ndef h(a, *b, **c): pass\ndef i(): pass\n', 'exec'),
    ('def f(a,): pass\ndef g(((a, b),), c=(1, 2)): pass\n', 'exec'),
    ('class C: pass\nclass D(B): x = 1\nclass E(A, B,):\n    def m(self): pass\n', 'exec'),
    ('if a:\n\n  # comment\n  if b:\n    c\n  d\n\n', 'exec'),
    # expressions
    ('x = a or b or c and d and not e\n', 'exec'),
    ('x = not not a\n', 'exec'),
    ('x = a < b <= c == d != e <> f > g >= h in i not in j is k is not l\n', 'exec'),
    ('x = a | b ^ c & d << e >> f + g - h * i / j % k // l\n', 'exec'),
    ('x = -a + ~b - +c ** -d ** e\n', 'exec'),
    ('x = a.b.c(d)[e](f).g\n', 'exec'),
    ('x = (a).b\nx = (a.b)\nx = (a)\nx = ((a))\nx = (a)(b)\nx = (a) ** 2\nx = (a ** 2)\n', 'exec'),
    ('x = ()\nx = (1,)\nx = (1, 2,)\nx = [1, 2,]\nx = []\nx = {}\nx = {1: 2, 3: 4,}\n', 'exec'),
    ('x = `a`\nx = `a, b`\n', 'exec'),
    ('f(a, b, c=1, *d, **e)\nf(*a)\nf(**k)\nf(a,)\nf()\nf(a=1, b=2)\nf(*a, **k)\n', 'exec'),
    ('x[1]\nx[1,]\nx[1, 2]\nx[:]\nx[1:]\nx[:2]\nx[::]\nx[1:2:3]\nx[::-1]\nx[...]\nx[..., 1:2]\n',
     'exec'),
    ('x = lambda: 1\nx = lambda a, b=2, *c, **d: a\nx = lambda (a, b): a\n', 'exec'),
    ('x = [a for a in b]\nx = [a for a in b if c for d in e if f if g]\n', 'exec'),
    ('x = [a for a in b, c]\nx = [a for a, b in c if lambda: d]\n', 'exec'),
    ('x = 1, 2\nx = 1,\nx = a, b = c, d\n', 'exec'),
    # literals
    ('x = 0; x = 017; x = 0x1fL; x = 0xFFFFFFFF; x = 123456789012345678901234567890\n', 'exec'),
    ('x = 1.5; x = .5; x = 1.; x = 1e10; x = 1.5E-3; x = 2j; x = 1.5J; x = 0L; x = 0x\n', 'exec'),
    ('x = -1; x = -0x80000000; x = - 2.5; x = -(1)\n', 'exec'),
    ("x = 'a'; x = \"b\"; x = '''c\nd'''; x = \"\"\"e\"\"\"; x = ''; x = ''''''\n", 'exec'),
    ("x = 'a' 'b' \"c\"\nx = ('a'\n     'b')\n", 'exec'),
    (r"x = '\n\t\\\'\"\a\b\f\v\r\x41\101\7\0\q\
'" + '\n', 'exec'),
    (r"x = r'\n\x'; x = R'\''; x = r'\\'" + '\n', 'exec'),
    (r"x = '\1234\400\x7f\xFf\8\\'; x = '''\''''" + '\n', 'exec'),
    (r"x = u'a\u00e9\N{BULLET}'; x = ur'\u0041\\u0041'; x = u'a' 'b'; x = 'a' u'b'" + '\n', 'exec'),
    ("x = '''a\\\nb'''\ny = '''it''s'''\n", 'exec'),
    # layout
    ('x = [1,\n  2,\n\n  3]\ny = (a +\n     b)\n', 'exec'),
    ('x = 1 + \\\n    2\n', 'exec'),
    ('if x:\n\ty = 1\n        z = 2\n', 'exec'),
    ('if x:\n    \ty = 1\n        z = 2\n', 'exec'),
    ('# vi: set tabsize=4 :\nif x:\n\ty\n    z\n', 'exec'),
    ('if x:\n    y\n\f\nz\n', 'exec'),
    ('x = 1\r\ny = 2\rz = 3', 'exec'),
    ('x = 1 # trailing comment\n# last line comment', 'exec'),
    ('', 'exec'),
    ('\n\n# only a comment\n', 'exec'),
    ('if x:\n    if y:\n        z', 'exec'),
    # encodings and text
    (b'# -*- coding: latin-1 -*-\nx = u"\xe9"\ny = "\xe9"\n', 'exec'),
    (b'#!/usr/bin/env python\n# coding=utf-8\nx = u"\xc3\xa9"\n', 'exec'),
    (b'\xef\xbb\xbfx = u"\xc3\xa9"\n', 'exec'),
    (b'x = "\xe9"  # no declaration: only a warning\n', 'exec'),
    ('x = u"\u20ac"\n', 'exec'),
    # other modes
    ('  a + b\n', 'eval'),
    ('a, b\n\n', 'eval'),
    ('x = 1\n', 'single'),
    ('if x:\n    y\n\n', 'single'),
]

# Sources the Python side rejects.
FALLBACK = [
    'x = (\n',
    'x = )\n',
    'if x:\ny\n',
    '  x = 1\n',
    'if x:\n    y\n  z\n',
    'x = 1 +\n',
    "x = 'abc\n",
    "x = '''abc\n",
    'x = $\n',
    'x = 1 @ 2\n',
    "x = b'a'\n",
    'x = 09\n',
    'x = 0xL\n',
    'x = 1e+\n',
    'x = a if b else c\n',
    'with a as b: pass\n',
    'def f(a, a): pass\n',
    'def f(a=1, b): pass\n',
    'f(a=1, b)\n',
    'f(a=1, a=2)\n',
    'f((a)=1)\n',
    'f(lambda: 1=2)\n',
    'f(a for a in b)\n',
    'f(*a, b)\n',
    'f(%s)\n' % ', '.join(['a'] * 256),
    '1 = x\n',
    'f() = x\n',
    'a + b = x\n',
    '() = x\n',
    'del f()\n',
    'del []\n',
    '__debug__ = 1\n',
    '(a, b) += 1\n',
    'x += yield y\n',
    'yield\n',
    'try:\n    a\n',
    'try:\n    a\nexcept:\n    b\nfinally:\n    c\n',
    'class C(): pass\n',
    'from . import x\n',
    'from m import (a, b)\n',
    'import a b\n',
    'x = [a for a in b,]\n',
    'x = {1, 2}\n',
    'x = {a: b for a in c}\n',
    'else: pass\n',
    'x = 1 \\ 2\n',
    r"x = '\x4'" + '\n',
    r"x = u'\u12'" + '\n',
    "x = u'a' '\xe9'\n",
    b'# coding: no-such-codec\nx = 1\n',
    b'# coding: utf-8\nx = "\xff"\n',
]

# Nesting deeper than the native parser goes: the Python parser takes these.
DEEP = [
    'x = ' + '(' * 300 + '1' + ')' * 300 + '\n',
    'x = ' + '-' * 300 + '1\n',
    'x = ' + 'not ' * 300 + 'a\n',
    ''.join('    ' * i + 'if x:\n' for i in range(250)) + '    ' * 250 + 'pass\n',
]

SAMPLE = '''\
"""A module."""
import os, sys as system
from m import a as b

class C(Base):
    x = [i * 2 for i in range(10) if i % 3]

    def method(self, (a, b), c=1, *args, **kw):
        try:
            return self.x[a:b], {c: `args`}
        except (KeyError, IndexError), e:
            print >>sys.stderr, "bad", e,
        else:
            del self.x[0]

def f(n):
    while n > 0 and not n is None:
        n -= 1
        if n in (1, 2):
            continue
        elif n == 3:
            break
    exec "x = 1" in {}
    return lambda y=n: y ** -2
'''


@unittest.skipIf(native is None, 'the _py23c extension module is not built')
class NativeParseTest(unittest.TestCase):
    def assertSameParse(self, src, mode):
        want = pure_parse(src, mode)
        got = native_parse(src, mode)
        self.assertIsNotNone(got, 'native parse fell back')
        self.assertIsNone(difference(want, got))

    def test_handled_sources_parse_as_in_python(self):
        for src, mode in HANDLED:
            with self.subTest(src=src, mode=mode):
                self.assertSameParse(src, mode)

    def test_rejected_and_deep_sources_fall_back(self):
        for src in FALLBACK + DEEP:
            with self.subTest(src=src[:80]):
                self.assertIsNone(native_parse(src))

    def test_fallback_sources_are_errors(self):
        for src in FALLBACK:
            with self.subTest(src=src[:80]):
                with self.assertRaises(py23c.Py23SyntaxError):
                    pure_parse(src)

    def test_every_prefix_of_a_module(self):
        # Each truncation is either a module both sides agree on, or an error
        # Python reports and the native side leaves to it.
        for n in range(len(SAMPLE) + 1):
            src = SAMPLE[:n]
            with self.subTest(n=n):
                try:
                    want = pure_parse(src)
                except py23c.Py23SyntaxError:
                    self.assertIsNone(native_parse(src))
                    continue
                got = native_parse(src)
                self.assertIsNotNone(got)
                self.assertIsNone(difference(want, got))

    def test_paren_is_set_where_python_sets_it(self):
        # The code generator reads paren for docstrings and constant folding.
        tree = native_parse('(a).b\n(a)\n()\n(1)(2)\n')[0]
        exprs = [s.stmts[0].value for s in tree]
        self.assertEqual([x.__dict__.get('paren') for x in exprs], [False, True, None, False])
        self.assertEqual(exprs[0].value.__dict__.get('paren'), True)

    def test_tuple_parameters(self):
        tree = native_parse('def f((a), (b, (c)), ((d, e))): pass\n')[0]
        params = tree[0].args.params
        self.assertIs(type(params[0]), ParenName)
        self.assertEqual([type(p) for p in params[1:]], [list, list])
        self.assertEqual(params, [['a'], ['b', 'c'], ['d', 'e']])

    def test_results_compile_to_the_same_code(self):
        for src in (SAMPLE, 'from __future__ import division\nx = 1 / 2\n'):
            with self.subTest(src=src[:40]):
                saved = py23c.native
                try:
                    py23c.native = None
                    want = py23c.dumps(py23c.compile(src, 't.py', 'exec'))
                finally:
                    py23c.native = saved
                self.assertEqual(py23c.dumps(py23c.compile(src, 't.py', 'exec')), want)

    def test_odd_arguments(self):
        self.assertIsNone(native.parse('x\n', 't.py', 'bogus'))
        self.assertIsNone(native.parse(b'x = "\0"\n\0\n', 't.py', 'exec'))
        with self.assertRaises(TypeError):
            native.parse('x\n', 't.py')


if __name__ == '__main__':
    unittest.main()
