import unittest

from support import py23c
from py23c.tokenizer import tokenize, NAME, NUMBER, STRING, OP, NEWLINE, INDENT, DEDENT
from py23c.errors import Py23SyntaxError


def kinds(src):
    toks, _, _ = tokenize(src, 't.py')
    return [(t.type, t.value) for t in toks if t.type not in ('ENDMARKER',)]


class IndentationTest(unittest.TestCase):
    def test_tab_advances_to_next_multiple_of_eight(self):
        # A tab after 4 spaces reaches column 8, the same level as 8 spaces.
        src = 'if x:\n    \ty = 1\n        z = 2\n'
        toks = kinds(src)
        self.assertEqual(toks.count((INDENT, '')), 1)
        self.assertEqual(toks.count((DEDENT, '')), 1)

    def test_tab_is_not_four_spaces(self):
        src = 'if x:\n\ty = 1\n    z = 2\n'
        with self.assertRaises(Py23SyntaxError) as cm:
            tokenize(src, 't.py')
        self.assertIn('unindent does not match', cm.exception.msg)
        self.assertEqual(cm.exception.lineno, 3)

    def test_blank_and_comment_lines_do_not_change_indentation(self):
        src = 'if x:\n    y = 1\n\n# c\n  # c2\n    z = 2\n'
        toks = kinds(src)
        self.assertEqual(toks.count((INDENT, '')), 1)
        self.assertEqual(toks.count((NEWLINE, '\n')), 3)

    def test_form_feed_resets_column(self):
        toks = kinds('if x:\n    y\n\f\nz\n')
        self.assertEqual([t for t in toks if t[0] in (INDENT, DEDENT)],
                         [(INDENT, ''), (DEDENT, '')])


class JoiningTest(unittest.TestCase):
    def test_backslash_continuation_and_brackets(self):
        cases = [
            ('x = 1 + \\\n    2\n', 1),
            ('x = (1 +\n  2)\n', 1),
            ('x = [1,\n\n 2]\n', 1),
            ('x = {1:\n 2}\n', 1),
            ('x = 1\ny = 2\n', 2),
        ]
        for src, newlines in cases:
            with self.subTest(src=src):
                self.assertEqual(kinds(src).count((NEWLINE, '\n')), newlines)

    def test_crlf_and_missing_final_newline(self):
        self.assertEqual(kinds('x = 1\r\ny = 2'), kinds('x = 1\ny = 2\n'))
        self.assertEqual(kinds('x = 1\ry = 2\n'), kinds('x = 1\ny = 2\n'))


class TokenFormsTest(unittest.TestCase):
    def test_string_token_forms(self):
        cases = ["'a'", '"a"', "'''a\nb'''", '"""a"""', "r'\\\\'", "u'x'", "ur'x'", "UR'x'",
                 "R'a\\'b'", "'a\\\nb'", '"""a""b"""', "'''a\\'''b'''", '"x\\"y"']
        for lit in cases:
            with self.subTest(lit=lit):
                toks = kinds('x = ' + lit + '\n')
                self.assertEqual(toks[2], (STRING, lit))

    def test_positions_after_strings_over_several_lines(self):
        # The string takes the line it ends on; what follows keeps its own column.
        toks, _, _ = tokenize('x = """a\nbc""" + y\nz = \'\\\n\' ; w\n', 't.py')
        got = [(t.value, t.line, t.col) for t in toks if t.type in (STRING, NAME)]
        self.assertEqual(got, [('x', 1, 0), ('"""a\nbc"""', 2, 4), ('y', 2, 8), ('z', 3, 0),
                               ("'\\\n'", 4, 4), ('w', 4, 4)])

    def test_quote_after_a_word_that_is_no_prefix(self):
        self.assertEqual(kinds("bar'x'\n")[:2], [(NAME, 'bar'), (STRING, "'x'")])

    def test_number_token_forms(self):
        for lit in ['0', '00', '017', '0x1F', '0x', '0XffL', '1L', '1.', '.5', '1.5e+3', '1E-5',
                    '07.5', '09.5', '09e1', '09j', '1j', '1.5J', '0777l']:
            with self.subTest(lit=lit):
                self.assertEqual(kinds(lit + '\n')[0], (NUMBER, lit))

    def test_operators_include_2_3_forms(self):
        toks = kinds('a <> b ** c // d `e` f <<= g\n')
        self.assertEqual([v for t, v in toks if t == OP], ['<>', '**', '//', '`', '`', '<<='])

    def test_keywords_are_names(self):
        toks = kinds('print yield as None\n')
        self.assertEqual([t for t, _ in toks[:4]], [NAME] * 4)


class TokenErrorTest(unittest.TestCase):
    CASES = [
        ('x = 09\n', 'bad octal', 1, 5),
        ('x = 0778\n', 'bad octal', 1, 5),
        ('x = 0xL\n', 'hex literal without digits', 1, 5),
        ("x = 'abc\n", 'EOL while scanning', 1, 5),
        ('x = """abc\n', 'EOF while scanning triple-quoted', 1, 5),
        ('x = (1,\n', 'EOF in multi-line statement', 1, 5),
        ('@dec\ndef f(): pass\n', 'decorators', 1, 1),
        ('x = 1 $ 2\n', 'invalid token', 1, 7),
        ("x = b'ab'\n", "b'...' string prefixes", 1, 5),
        ('x = 1 \\ 2\n', 'line continuation', 1, 7),
        ('x = )\n', "unmatched ')'", 1, 5),
        ('x = 1e+\n', 'bad exponent', 1, 5),
        ("x = rb'ab'\n", "rb'...' string prefixes", 1, 5),
        ('x = 1 \xb2\n', 'non-ASCII character', 1, 7),
        ("x = '''a\nb\\'''\n", 'EOF while scanning triple-quoted', 1, 5),
    ]

    def test_errors_name_line_and_column(self):
        for src, msg, line, col in self.CASES:
            with self.subTest(src=src):
                with self.assertRaises(Py23SyntaxError) as cm:
                    tokenize(src, 'bad.py')
                e = cm.exception
                self.assertIn(msg, e.msg)
                self.assertEqual((e.filename, e.lineno, e.offset), ('bad.py', line, col))


class EncodingTest(unittest.TestCase):
    def test_coding_declaration(self):
        _, enc, _ = tokenize(b'# -*- coding: utf-8 -*-\nx = 1\n', 't.py')
        self.assertEqual(enc, 'utf-8')
        _, enc, _ = tokenize(b'#!/usr/bin/python\n# vim: set fileencoding=latin-1 :\nx\n', 't.py')
        self.assertEqual(enc, 'latin-1')
        _, enc, _ = tokenize(b'\xef\xbb\xbfx = 1\n', 't.py')
        self.assertEqual(enc, 'utf-8')
        _, enc, _ = tokenize(b'x = 1\n# coding: utf-8\n', 't.py')
        self.assertIsNone(enc)

    def test_unknown_encoding(self):
        with self.assertRaises(Py23SyntaxError) as cm:
            tokenize(b'# coding: no-such-codec\nx = 1\n', 't.py')
        self.assertIn('unknown encoding', cm.exception.msg)

    def test_emacs_style_names(self):
        # 2.3 folds these (case-insensitively, '_' as '-') before the codec lookup;
        # the unicode literal shows which codec decoded the two bytes c3 a9.
        cases = [
            ('utf-8-unix', '\u00e9'),
            ('utf-8-dos', '\u00e9'),
            ('UTF_8-UNIX', '\u00e9'),
            ('utf_8_unix', '\u00e9'),
            ('utf-8-', '\u00e9'),
            ('latin-1-dos', '\u00c3\u00a9'),
            ('latin-1-unix', '\u00c3\u00a9'),
            ('Latin_1-mac', '\u00c3\u00a9'),
            ('iso-8859-1-unix', '\u00c3\u00a9'),
            ('iso-latin-1-unix', '\u00c3\u00a9'),
            ('iso_latin_1_dos', '\u00c3\u00a9'),
        ]
        for name, value in cases:
            with self.subTest(name=name):
                src = b'# -*- coding: ' + name.encode() + b' -*-\nu = u"\xc3\xa9"\n'
                self.assertEqual(py23c.compile(src, 't.py', 'exec').consts[0], value)

    def test_codecs_that_cannot_decode_source(self):
        # Each is a clean SyntaxError naming the declaration line, never a traceback.
        for name in ['undefined', 'rot13', 'rot_13', 'base64', 'hex', 'uu', 'quopri',
                     'bz2', 'zlib', 'string_escape', 'mbcs', 'utf8-unix', 'no-such-codec']:
            for first in (b'', b'#!/usr/bin/env python\n'):
                with self.subTest(name=name, first=first):
                    src = first + b'# -*- coding: ' + name.encode() + b' -*-\nx = 1\n'
                    with self.assertRaises(Py23SyntaxError) as cm:
                        py23c.compile(src, 'e.py', 'exec')
                    e = cm.exception
                    self.assertEqual(e.msg, 'unknown encoding: %s' % name)
                    self.assertEqual((e.filename, e.lineno), ('e.py', 2 if first else 1))


if __name__ == '__main__':
    unittest.main()
