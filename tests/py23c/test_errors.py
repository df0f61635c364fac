import unittest

from support import py23c, compile_src


class LaterSyntaxTest(unittest.TestCase):
    """Syntax added after 2.3 is refused with a message naming it, at its position."""

    CASES = [
        ('@staticmethod\ndef f(): pass\n', 'decorators', 1, 1),
        ('x = a if b else c\n', 'conditional expressions', 1, 7),
        ('x = [a if b else c for a in d]\n', 'conditional expressions', 1, 8),
        ('x = (a for a in b)\n', 'generator expressions', 1, 8),
        ('f(a for a in b)\n', 'generator expressions', 1, 5),
        ('with open(f) as g:\n  pass\n', "'with' statement", 1, 1),
        ('try:\n  a\nexcept:\n  b\nfinally:\n  c\n', 'try/except/finally', 5, 1),
        ('try:\n  a\nexcept E as e:\n  b\n', "'except ... as name'", 3, 10),
        ('x = yield 1\n', "'yield' expressions", 1, 5),
        ('class C():\n  pass\n', "empty base class list", 1, 9),
        ('from . import x\n', 'relative imports', 1, 6),
        ('from m import (a, b)\n', 'parenthesised import list', 1, 15),
        ('def f(*, a): pass\n', 'keyword-only', 1, 8),
        ('def f(a) -> int: pass\n', 'annotations', 1, 10),
        ('x = {1, 2}\n', 'set displays', 1, 7),
        ('x = {k: v for k in y}\n', 'dict comprehensions', 1, 11),
        ('raise E from e\n', "'raise ... from'", 1, 9),
        ("x = b'abc'\n", "b'...'", 1, 5),
        ('nonlocal x\n', "'nonlocal'", 1, 1),
        ('x = a @ b\n', "'@' operator", 1, 7),
    ]

    def test_later_syntax(self):
        for src, what, line, col in self.CASES:
            with self.subTest(src=src):
                with self.assertRaises(py23c.Py23SyntaxError) as cm:
                    py23c.compile(src, 'later.py', 'exec')
                e = cm.exception
                self.assertIn(what, e.msg)
                self.assertIn('not Python 2.3 syntax', e.msg)
                self.assertEqual((e.filename, e.lineno, e.offset), ('later.py', line, col))


class CompileErrorTest(unittest.TestCase):
    CASES = [
        ('x = = 1\n', 'invalid syntax', 1, 5),
        ('if x\n  pass\n', 'invalid syntax', 1, 5),
        ('if x:\npass\n', 'expected an indented block', 2, 1),
        ('x = 1\n  y = 2\n', 'unexpected indent', 2, 3),
        ('return 1\n', "'return' outside function", 1, 1),
        ('class C:\n  yield 1\n', "'yield' outside function", 2, 3),
        ('break\n', "'break' outside loop", 1, 1),
        ('continue\n', "'continue' not properly in loop", 1, 1),
        ('for i in x:\n  try:\n    pass\n  finally:\n    continue\n',
         "'continue' not supported inside 'finally' clause", 5, 5),
        ('def g():\n  try:\n    yield 1\n  finally:\n    pass\n',
         "'yield' not allowed in a 'try' block with a 'finally' clause", 3, 5),
        ('def g():\n  yield 1\n  return 2\n', "'return' with argument inside generator", 3, 3),
        ('def g():\n  yield 1\n  if 0:\n    return 2\n',
         "'return' with argument inside generator", 4, 5),
        ('try:\n  a\nexcept:\n  b\nexcept E:\n  c\n', "default 'except:' must be last", 3, 1),
        ('1 = x\n', "can't assign to literal", 1, 1),
        ('f() = x\n', "can't assign to function call", 1, 1),
        ('a + b = x\n', "can't assign to operator", 1, 1),
        ('del f()\n', "can't delete function call", 1, 5),
        ('() = x\n', "can't assign to ()", 1, 1),
        ('[x for x in y] = z\n', "can't assign to list comprehension", 1, 1),
        ('lambda: 1 = x\n', "can't assign to lambda", 1, 1),
        ('for f() in x: pass\n', "can't assign to function call", 1, 5),
        ('a, b += 1\n', 'augmented assign to tuple not possible', 1, 1),
        ('(a, b) += 1\n', 'augmented assign to tuple literal not possible', 1, 1),
        ('[a, b] += 1\n', 'augmented assign to list literal not possible', 1, 1),
        ('__debug__ = 1\n', 'can not assign to __debug__', 1, 1),
        ('f(a=1, b)\n', 'non-keyword arg after keyword arg', 1, 8),
        ('f(a=1, a=2)\n', 'duplicate keyword argument', 1, 8),
        ('f(a.b=1)\n', "keyword can't be an expression", 1, 3),
        ('f(lambda: x=1)\n', 'lambda cannot contain assignment', 1, 3),
        ('def f(a=1, b): pass\n', 'non-default argument follows default argument', 1, 12),
        ('def f(a, a): pass\n', "duplicate argument 'a' in function definition", 1, 10),
        ('\ndef f(a):\n  global a\n', "name 'a' is local and global", 2, 1),
        ('def f(x):\n  def g(): return x\n  del x\n',
         "can not delete variable 'x' referenced in nested scope", 3, 7),
        # 2.3 points at the last import * or bare exec
        ('def f():\n  from m import *\n  y = 1\n  def g(): return y\n',
         "import * is not allowed in function 'f' because it contains a nested function "
         "with free variables", 2, 3),
        ('def f(x):\n  def g():\n    exec "y"\n    return x\n',
         "unqualified exec is not allowed in function 'g' it is a nested function", 3, 5),
        # a nested function's global names count as free for 2.3
        ('def f():\n    exec "x"\n    def g(): return len\n',
         "unqualified exec is not allowed in function 'f' it contains a nested function "
         "with free variables", 2, 5),
        ('def f():\n    def g():\n        from m import *\n        return strip\n',
         "import * is not allowed in function 'g' because it is a nested function", 3, 9),
        ('def f():\n    from m import *\n    def g():\n        def h(s): return strip(s)\n'
         '        return h\n',
         "import * is not allowed in function 'f' because it contains a nested function "
         "with free variables", 2, 5),
        ('def f():\n    exec "y"\n    class C:\n        def m(self): return zz\n',
         "unqualified exec is not allowed in function 'f' it contains a nested function "
         "with free variables", 2, 5),
        ('def f():\n    exec "y"\n    from m import *\n    lambda: x\n',
         "function 'f' uses import * and bare exec, which are illegal because it contains "
         "a nested function with free variables", 3, 5),
        ('import os\nfrom __future__ import division\n',
         'from __future__ imports must occur at the beginning of the file', 2, 1),
        ('x = 1; from __future__ import division\n',
         'from __future__ imports must occur at the beginning of the file', 1, 1),
        ('from __future__ import division; from __future__ import generators\n'
         'from __future__ import nested_scopes\n',
         'from __future__ imports must occur at the beginning of the file', 2, 1),
        # a bad feature in the first future import: 2.3 went on and called it late
        ('from __future__ import braces\n',
         'from __future__ imports must occur at the beginning of the file', 1, 1),
        ('from __future__ import division\nfrom __future__ import braces\n',
         'not a chance', 2, 1),
        ('from __future__ import division\nfrom __future__ import with_statement\n',
         'future feature with_statement is not defined', 2, 1),
        ('x = (1,\n', 'EOF in multi-line statement', 1, 5),
        ('f(' + ', '.join(['a'] * 256) + ')\n', 'more than 255 arguments', 1, 1),
    ]

    # bare exec and import * beside nested scopes that 2.3 accepted
    UNOPTIMIZED_OK = [
        'def f():\n    x = 1\n    def g():\n        exec "y" in {}\n        return x\n',
        'def f():\n    exec "y"\n    lambda: 1\n',
        'def f():\n    exec "y"\n    lambda a: a\n',
        'def f():\n    exec "y"\n    [zz for q in w]\n',
        'def f():\n    exec "y"\n    def g():\n        global zz\n        return zz\n',
        'class C:\n    from m import *\n    def m(self): return x\n',
    ]

    def test_unoptimized_accepted(self):
        for src in self.UNOPTIMIZED_OK:
            with self.subTest(src=src):
                py23c.compile(src, 'ok.py', 'exec', warnings=py23c.Warnings())

    def test_errors(self):
        for src, msg, line, col in self.CASES:
            with self.subTest(src=src[:40]):
                with self.assertRaises(py23c.Py23SyntaxError) as cm:
                    py23c.compile(src, 'err.py', 'exec')
                e = cm.exception
                self.assertEqual(e.msg, msg)
                self.assertEqual((e.filename, e.lineno, e.offset), ('err.py', line, col))

    def test_too_many_nested_blocks(self):
        src = ''.join('  ' * i + 'while x:\n' for i in range(21)) + '  ' * 21 + 'pass\n'
        with self.assertRaises(py23c.Py23SyntaxError) as cm:
            compile_src(src)
        self.assertEqual((cm.exception.msg, cm.exception.lineno),
                         ('too many statically nested blocks', 21))
        compile_src(''.join('  ' * i + 'while x:\n' for i in range(20)) + '  ' * 20 + 'pass\n')

    def test_deep_nesting_is_an_error_not_a_crash(self):
        with self.assertRaises(py23c.Py23SyntaxError) as cm:
            compile_src('\nx = ' + '(' * 5000 + '1' + ')' * 5000 + '\n')
        self.assertEqual((cm.exception.msg, cm.exception.lineno),
                         ('expression or statement nested too deeply', 2))
        compile_src('x = ' + '[' * 100 + ']' * 100 + '\n')

    def test_format_names_file_line_column(self):
        with self.assertRaises(py23c.Py23SyntaxError) as cm:
            py23c.compile('x = 1\nif x\n', 'a/b.py', 'exec')
        self.assertEqual(cm.exception.format(),
                         'a/b.py:2:5: SyntaxError: invalid syntax\n    if x\n        ^')

    def test_is_a_syntax_error(self):
        self.assertTrue(issubclass(py23c.Py23SyntaxError, SyntaxError))


class WarningTest(unittest.TestCase):
    CASES = [
        ('None = 1\n', 'SyntaxWarning', 'assignment to None', 1),
        ('def f(None): pass\n', 'SyntaxWarning', 'argument named None', 1),
        ('del None\n', 'SyntaxWarning', 'deleting None', 1),
        # the symbol table's warnings name the line of the scope, 0 for the module
        ('def f():\n  x = 1\n  global x\n', 'SyntaxWarning',
         "name 'x' is assigned to before global declaration", 1),
        ('\ndef f():\n  print x\n  global x\n', 'SyntaxWarning',
         "name 'x' is used prior to global declaration", 2),
        ('x = 1\nglobal x\n', 'SyntaxWarning',
         "name 'x' is assigned to before global declaration", 0),
        ('class C:\n  pass\n  def f():\n    from m import *\n', 'SyntaxWarning',
         'import * only allowed at module level', 3),
        ('x = 0xFFFFFFFF\n', 'FutureWarning',
         'hex/oct constants > sys.maxint will return positive values in Python 2.4 and up', 1),
        ("s = '\xe9'\n", 'DeprecationWarning', "Non-ASCII character '\\xe9' in file w.py", 1),
    ]

    def test_warnings(self):
        for src, category, msg, line in self.CASES:
            with self.subTest(src=src):
                w = py23c.Warnings()
                py23c.compile(src.encode('latin-1'), 'w.py', 'exec', warnings=w)
                self.assertEqual(len(w.items), 1, w.items)
                cat, text, fname, wline = w.items[0]
                self.assertEqual((cat, fname, wline), (category, 'w.py', line))
                self.assertIn(msg, text)
        w = py23c.Warnings()
        py23c.compile("# coding: latin-1\ns = '\xe9'\n".encode('latin-1'), 'w.py', 'exec',
                      warnings=w)
        self.assertEqual(w.items, [])


class AcceptedTest(unittest.TestCase):
    """2.3 accepts these; they must compile."""

    SOURCES = [
        'print >>f, a,\n',
        'exec c in g\n',
        'x = `a, b`\n',
        'def f(a, (b, (c, d)), *e, **f): pass\n',
        'lambda (a, b)=(1, 2), *c: a\n',
        'x = [a for a in b if a if not a for c in a, b]\n',
        'x = a[...]\nx = a[1:2, ::3]\n',
        'from __future__ import nested_scopes, generators\nfrom __future__ import division\n',
        '"doc"\nfrom __future__ import division\n',
        # 2.3's scan for future imports went past assignments, calls and other imports
        'x = 1\nf()\nfrom os import path\nfrom __future__ import division\n',
        'while 1:\n  try:\n    continue\n  except:\n    pass\n',
        'class C(B,): pass\n',
        'if 1: pass\nelif 2: pass\nelse: pass\n',
        'x = None\ndel None\n',
        'def g():\n  yield 1\n  return\n',
        'def f():\n  try:\n    pass\n  finally:\n    yield 1\n',
        'import a as b, c.d as e\n',
        'x = 1;\n',
        'x = (\n  1,\n  2,\n)\n',
    ]

    def test_accepted(self):
        for src in self.SOURCES:
            with self.subTest(src=src):
                self.assertIsInstance(compile_src(src), py23c.Code)

    def test_modes(self):
        e = py23c.compile(' 1 + 2\n', '<eval>', 'eval')
        self.assertEqual(e.code[-1], 83)                     # RETURN_VALUE
        s = py23c.compile('x\n', '<stdin>', 'single')
        self.assertIn(70, s.code)                            # PRINT_EXPR
        with self.assertRaises(py23c.Py23SyntaxError):
            py23c.compile('x = 1\n', '<eval>', 'eval')
        with self.assertRaises(ValueError):
            py23c.compile('x', '<x>', 'spam')


if __name__ == '__main__':
    unittest.main()
