import unittest

from support import py23c, compile_src, ops, opnames, body_ops, code_const
from py23c import opcodes as O

NONE = None


class StatementTemplateTest(unittest.TestCase):
    """Module-level statements compile to 2.3's instruction templates."""

    CASES = [
        ('x = y = 1', [('LOAD_CONST', 1), ('DUP_TOP',), ('STORE_NAME', 'x'),
                       ('STORE_NAME', 'y')]),
        ('a, (b, c) = t', [('LOAD_NAME', 't'), ('UNPACK_SEQUENCE', 2), ('STORE_NAME', 'a'),
                           ('UNPACK_SEQUENCE', 2), ('STORE_NAME', 'b'), ('STORE_NAME', 'c')]),
        ('a.b += 1', [('LOAD_NAME', 'a'), ('DUP_TOP',), ('LOAD_ATTR', 'b'), ('LOAD_CONST', 1),
                      ('INPLACE_ADD',), ('ROT_TWO',), ('STORE_ATTR', 'b')]),
        ('a[k] -= 1', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'k'), ('DUP_TOPX', 2),
                       ('BINARY_SUBSCR',), ('LOAD_CONST', 1), ('INPLACE_SUBTRACT',),
                       ('ROT_THREE',), ('STORE_SUBSCR',)]),
        ('a[i:j] *= 2', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'i'), ('LOAD_NAME', 'j'),
                         ('DUP_TOPX', 3), ('SLICE+3',), ('LOAD_CONST', 2),
                         ('INPLACE_MULTIPLY',), ('ROT_FOUR',), ('STORE_SLICE+3',)]),
        ('a[:] |= b', [('LOAD_NAME', 'a'), ('DUP_TOP',), ('SLICE+0',), ('LOAD_NAME', 'b'),
                       ('INPLACE_OR',), ('ROT_TWO',), ('STORE_SLICE+0',)]),
        ('a[i:] = v', [('LOAD_NAME', 'v'), ('LOAD_NAME', 'a'), ('LOAD_NAME', 'i'),
                       ('STORE_SLICE+1',)]),
        ('del a[:j], a.b, x', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'j'), ('DELETE_SLICE+2',),
                               ('LOAD_NAME', 'a'), ('DELETE_ATTR', 'b'),
                               ('DELETE_NAME', 'x')]),
        ('print a, b,', [('LOAD_NAME', 'a'), ('PRINT_ITEM',), ('LOAD_NAME', 'b'),
                         ('PRINT_ITEM',)]),
        ('print', [('PRINT_NEWLINE',)]),
        ('print >>f, a', [('LOAD_NAME', 'f'), ('DUP_TOP',), ('LOAD_NAME', 'a'), ('ROT_TWO',),
                          ('PRINT_ITEM_TO',), ('PRINT_NEWLINE_TO',)]),
        ('print >>f', [('LOAD_NAME', 'f'), ('PRINT_NEWLINE_TO',)]),
        ('exec c', [('LOAD_NAME', 'c'), ('LOAD_CONST', NONE), ('DUP_TOP',), ('EXEC_STMT',)]),
        ('exec c in g, l', [('LOAD_NAME', 'c'), ('LOAD_NAME', 'g'), ('LOAD_NAME', 'l'),
                            ('EXEC_STMT',)]),
        ('raise E, v', [('LOAD_NAME', 'E'), ('LOAD_NAME', 'v'), ('RAISE_VARARGS', 2)]),
        ('raise', [('RAISE_VARARGS', 0)]),
        ('import a.b.c', [('LOAD_CONST', NONE), ('IMPORT_NAME', 'a.b.c'),
                          ('STORE_NAME', 'a')]),
        ('import a.b as d', [('LOAD_CONST', NONE), ('IMPORT_NAME', 'a.b'),
                             ('LOAD_ATTR', 'b'), ('STORE_NAME', 'd')]),
        ('from m import x, y as z', [('LOAD_CONST', (b'x', b'y')), ('IMPORT_NAME', 'm'),
                                     ('IMPORT_FROM', 'x'), ('STORE_NAME', 'x'),
                                     ('IMPORT_FROM', 'y'), ('STORE_NAME', 'z'),
                                     ('POP_TOP',)]),
        ('from m import *', [('LOAD_CONST', (b'*',)), ('IMPORT_NAME', 'm'),
                             ('IMPORT_STAR',)]),
        ('global x\nx = 1', [('LOAD_CONST', 1), ('STORE_GLOBAL', 'x')]),
        ('x\n"just a string"', [('LOAD_NAME', 'x'), ('POP_TOP',)]),
        ('assert t, m', [('LOAD_NAME', 't'), ('JUMP_IF_TRUE', 10), ('POP_TOP',),
                         ('LOAD_GLOBAL', 'AssertionError'), ('LOAD_NAME', 'm'),
                         ('RAISE_VARARGS', 2), ('POP_TOP',)]),
        ('if 0:\n  x = 1\nelif "":\n  y = 2\nelse:\n  z = 3',
         [('LOAD_CONST', 3), ('STORE_NAME', 'z')]),
    ]

    def test_templates(self):
        for src, expected in self.CASES:
            with self.subTest(src=src):
                self.assertEqual(body_ops(compile_src(src + '\n')), expected)


class ExpressionTemplateTest(unittest.TestCase):
    CASES = [
        ('a and b or c', [('LOAD_NAME', 'a'), ('JUMP_IF_FALSE', 4), ('POP_TOP',),
                          ('LOAD_NAME', 'b'), ('JUMP_IF_TRUE', 4), ('POP_TOP',),
                          ('LOAD_NAME', 'c')]),
        ('a < b < c', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'b'), ('DUP_TOP',), ('ROT_THREE',),
                       ('COMPARE_OP', 0), ('JUMP_IF_FALSE', 10), ('POP_TOP',),
                       ('LOAD_NAME', 'c'), ('COMPARE_OP', 0), ('JUMP_FORWARD', 2),
                       ('ROT_TWO',), ('POP_TOP',)]),
        ('a <> b', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'b'), ('COMPARE_OP', 3)]),
        ('a not in b', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'b'), ('COMPARE_OP', 7)]),
        ('a is not b', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'b'), ('COMPARE_OP', 9)]),
        ('{1: 2}', [('BUILD_MAP', 0), ('DUP_TOP',), ('LOAD_CONST', 1), ('LOAD_CONST', 2),
                    ('ROT_THREE',), ('STORE_SUBSCR',)]),
        ('`a`', [('LOAD_NAME', 'a'), ('UNARY_CONVERT',)]),
        ('not a', [('LOAD_NAME', 'a'), ('UNARY_NOT',)]),
        ('a[1:2:3]', [('LOAD_NAME', 'a'), ('LOAD_CONST', 1), ('LOAD_CONST', 2),
                      ('LOAD_CONST', 3), ('BUILD_SLICE', 3), ('BINARY_SUBSCR',)]),
        ('a[i:]', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'i'), ('SLICE+1',)]),
        ('a[::]', [('LOAD_NAME', 'a'), ('LOAD_CONST', NONE), ('LOAD_CONST', NONE),
                   ('LOAD_CONST', NONE), ('BUILD_SLICE', 3), ('BINARY_SUBSCR',)]),
        ('a[1:2, ...]', [('LOAD_NAME', 'a'), ('LOAD_CONST', 1), ('LOAD_CONST', 2),
                         ('BUILD_SLICE', 2), ('LOAD_CONST', Ellipsis), ('BUILD_TUPLE', 2),
                         ('BINARY_SUBSCR',)]),
        ('a[1,]', [('LOAD_NAME', 'a'), ('LOAD_CONST', 1), ('BUILD_TUPLE', 1),
                   ('BINARY_SUBSCR',)]),
        ('f(a, k=b, *c, **d)', [('LOAD_NAME', 'f'), ('LOAD_NAME', 'a'), ('LOAD_CONST', b'k'),
                                ('LOAD_NAME', 'b'), ('LOAD_NAME', 'c'), ('LOAD_NAME', 'd'),
                                ('CALL_FUNCTION_VAR_KW', 0x101)]),
        ('f(**d)', [('LOAD_NAME', 'f'), ('LOAD_NAME', 'd'), ('CALL_FUNCTION_KW', 0)]),
        ('a / b // c', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'b'), ('BINARY_DIVIDE',),
                        ('LOAD_NAME', 'c'), ('BINARY_FLOOR_DIVIDE',)]),
        ('a ** b ** c', [('LOAD_NAME', 'a'), ('LOAD_NAME', 'b'), ('LOAD_NAME', 'c'),
                         ('BINARY_POWER',), ('BINARY_POWER',)]),
    ]

    def test_templates(self):
        for src, expected in self.CASES:
            with self.subTest(src=src):
                o = body_ops(compile_src(src + '\n'))
                self.assertEqual(o[-1], ('POP_TOP',))
                self.assertEqual(o[:-1], expected)

    def test_list_comprehension(self):
        co = compile_src('def f(s, t):\n  return [x for x in s if x for y in t]\n')
        f = code_const(co, 'f')
        self.assertEqual(ops(f)[:5], [('BUILD_LIST', 0), ('DUP_TOP',), ('LOAD_ATTR', 'append'),
                                     ('STORE_FAST', '_[1]'), ('LOAD_FAST', 's')])
        self.assertIn(('DELETE_FAST', '_[1]'), ops(f))
        self.assertEqual(f.varnames, ('s', 't', '_[1]', 'x', 'y'))
        self.assertNotIn('SETUP_LOOP', opnames(f))
        nested = compile_src('x = [[a for a in b] for b in c]\n')
        self.assertIn(('STORE_NAME', '_[2]'), ops(nested))


class LoopAndTryTest(unittest.TestCase):
    def test_for_else_with_break_and_continue(self):
        co = compile_src('for i in s:\n  if i: continue\n  break\nelse:\n  x = 1\n')
        self.assertEqual(opnames(co)[:5],
                         ['SETUP_LOOP', 'LOAD_NAME', 'GET_ITER', 'FOR_ITER', 'STORE_NAME'])
        self.assertIn(('BREAK_LOOP',), ops(co))
        self.assertIn(('JUMP_ABSOLUTE', 7), ops(co))       # continue jumps to FOR_ITER

    def test_continue_inside_try_uses_continue_loop(self):
        co = compile_src('while x:\n  try:\n    continue\n  finally:\n    pass\n')
        self.assertIn(('CONTINUE_LOOP', 3), ops(co))
        co = compile_src('while x:\n  try:\n    continue\n  except:\n    pass\n')
        self.assertIn(('CONTINUE_LOOP', 3), ops(co))

    def test_constant_true_test_is_skipped_by_peephole(self):
        co = compile_src('while 1:\n  x()\n')
        self.assertEqual(ops(co)[1:4], [('JUMP_FORWARD', 4), ('JUMP_IF_FALSE', 11),
                                        ('POP_TOP',)])

    def test_try_except_template(self):
        co = compile_src('try:\n  a\nexcept E, e:\n  b\nexcept:\n  c\nelse:\n  d\n')
        self.assertEqual(opnames(co), [
            'SETUP_EXCEPT', 'LOAD_NAME', 'POP_TOP', 'POP_BLOCK', 'JUMP_FORWARD',
            'DUP_TOP', 'LOAD_NAME', 'COMPARE_OP', 'JUMP_IF_FALSE', 'POP_TOP',
            'POP_TOP', 'STORE_NAME', 'POP_TOP', 'LOAD_NAME', 'POP_TOP', 'JUMP_FORWARD',
            'POP_TOP', 'POP_TOP', 'POP_TOP', 'POP_TOP', 'LOAD_NAME', 'POP_TOP',
            'JUMP_FORWARD', 'END_FINALLY', 'LOAD_NAME', 'POP_TOP', 'LOAD_CONST',
            'RETURN_VALUE'])

    def test_try_finally_template(self):
        co = compile_src('try:\n  a\nfinally:\n  b\n')
        self.assertEqual(opnames(co), ['SETUP_FINALLY', 'LOAD_NAME', 'POP_TOP', 'POP_BLOCK',
                                       'LOAD_CONST', 'LOAD_NAME', 'POP_TOP', 'END_FINALLY',
                                       'LOAD_CONST', 'RETURN_VALUE'])


class CodeObjectTest(unittest.TestCase):
    def test_module_docstring_is_first_constant(self):
        co = compile_src('"""doc"""\nx = 1\n')
        self.assertEqual(co.consts, (b'doc', 1, None))
        self.assertEqual(ops(co)[:2], [('LOAD_CONST', b'doc'), ('STORE_NAME', '__doc__')])
        self.assertEqual((co.name, co.flags, co.nlocals, co.argcount), ('?', 0x40, 0, 0))
        self.assertEqual(compile_src('x = 1\n').consts, (1, None))

    def test_function_fields(self):
        co = compile_src('def f(a, (b, c), d=1, *args, **kw):\n'
                         '    "doc"\n    e = a\n    return e\n')
        f = code_const(co, 'f')
        self.assertEqual(f.consts[0], b'doc')
        self.assertEqual(f.varnames, ('a', '.2', 'd', 'args', 'kw', 'b', 'c', 'e'))
        self.assertEqual((f.argcount, f.nlocals), (3, 8))
        self.assertEqual(f.flags, O.CO_OPTIMIZED | O.CO_NEWLOCALS | O.CO_VARARGS |
                         O.CO_VARKEYWORDS | O.CO_NOFREE)
        self.assertEqual(ops(f)[:4], [('LOAD_FAST', '.2'), ('UNPACK_SEQUENCE', 2),
                                      ('STORE_FAST', 'b'), ('STORE_FAST', 'c')])
        self.assertEqual(ops(f)[-4:], [('LOAD_FAST', 'e'), ('RETURN_VALUE',),
                                       ('LOAD_CONST', None), ('RETURN_VALUE',)])
        hidden = code_const(compile_src('def g(a=1, (b, c)=(1, 2)): pass\n'), 'g')
        self.assertEqual(hidden.varnames[:2], ('a', '.4'))

    def test_parenthesised_parameters(self):
        # Only a comma makes a tuple parameter; a parenthesised lone name keeps
        # its hidden slot but is stored as it is (2.3: f(5) returns 5).
        cases = [
            ('def f((x)): return x', ('.0', 'x'),
             [('LOAD_FAST', '.0'), ('STORE_FAST', 'x'), ('LOAD_FAST', 'x')]),
            ('def f(((x))): return x', ('.0', 'x'),
             [('LOAD_FAST', '.0'), ('STORE_FAST', 'x'), ('LOAD_FAST', 'x')]),
            ('def f((x,)): return x', ('.0', 'x'),
             [('LOAD_FAST', '.0'), ('UNPACK_SEQUENCE', 1), ('STORE_FAST', 'x')]),
            ('def f((a, (b))): return b', ('.0', 'a', 'b'),
             [('LOAD_FAST', '.0'), ('UNPACK_SEQUENCE', 2), ('STORE_FAST', 'a'),
              ('STORE_FAST', 'b')]),
            ('def f(((a), b)=(1,2)): return a', ('.0', 'a', 'b'),
             [('LOAD_FAST', '.0'), ('UNPACK_SEQUENCE', 2), ('STORE_FAST', 'a'),
              ('STORE_FAST', 'b')]),
            ('def f(((a,b))): return a', ('.0', 'a', 'b'),
             [('LOAD_FAST', '.0'), ('UNPACK_SEQUENCE', 2), ('STORE_FAST', 'a'),
              ('STORE_FAST', 'b')]),
            ('f = lambda (x): x', ('.0', 'x'),
             [('LOAD_FAST', '.0'), ('STORE_FAST', 'x'), ('LOAD_FAST', 'x')]),
            ('f = lambda ((x),): x', ('.0', 'x'),
             [('LOAD_FAST', '.0'), ('UNPACK_SEQUENCE', 1), ('STORE_FAST', 'x')]),
        ]
        for src, varnames, head in cases:
            with self.subTest(src=src):
                co = compile_src(src + '\n')
                f = [c for c in co.consts if isinstance(c, py23c.Code)][0]
                self.assertEqual((f.varnames, f.argcount), (varnames, 1))
                self.assertEqual(ops(f)[:len(head)], head)

    def test_docstring_without_and_with_oo(self):
        src = 'def f():\n  "doc"\nclass C:\n  "cdoc"\n'
        co = compile_src(src)
        self.assertEqual(code_const(co, 'f').consts[0], b'doc')
        c = code_const(co, 'C')
        self.assertEqual(c.consts[0], b'cdoc')
        self.assertEqual(ops(c)[:4], [('LOAD_GLOBAL', '__name__'), ('STORE_NAME', '__module__'),
                                      ('LOAD_CONST', b'cdoc'), ('STORE_NAME', '__doc__')])
        oo = compile_src('"mod"\n' + src, optimize=2)
        self.assertEqual(code_const(oo, 'f').consts[0], None)
        self.assertEqual(code_const(oo, 'C').consts[0], None)
        self.assertNotIn(b'mod', oo.consts)
        self.assertNotIn('__doc__', code_const(oo, 'C').names)

    def test_class_statement(self):
        co = compile_src('class C(B1, B2):\n  pass\n')
        self.assertEqual(opnames(co)[:9], ['LOAD_CONST', 'LOAD_NAME', 'LOAD_NAME',
                                           'BUILD_TUPLE', 'LOAD_CONST', 'MAKE_FUNCTION',
                                           'CALL_FUNCTION', 'BUILD_CLASS', 'STORE_NAME'])
        c = code_const(co, 'C')
        self.assertEqual((c.flags, c.nlocals, c.varnames), (0x42, 0, ()))
        self.assertEqual(ops(c)[-2:], [('LOAD_LOCALS',), ('RETURN_VALUE',)])

    def test_closures(self):
        src = ('def f(x, y):\n'
               '    z = 1\n'
               '    def g():\n'
               '        def h():\n'
               '            return x + z\n'
               '        return h\n'
               '    return g\n')
        f = code_const(compile_src(src), 'f')
        g = code_const(f, 'g')
        h = code_const(g, 'h')
        self.assertEqual(f.cellvars, ('x', 'z'))
        # 2.3 keeps a (never used) fast slot for each cell variable as well.
        self.assertEqual((f.varnames, f.nlocals), (('x', 'y', 'z', 'g'), 4))
        self.assertEqual((g.varnames, g.nlocals), (('h',), 1))
        self.assertEqual(f.flags, O.CO_OPTIMIZED | O.CO_NEWLOCALS)
        self.assertEqual(set(g.freevars), {'x', 'z'})
        self.assertEqual(set(h.freevars), {'x', 'z'})
        self.assertIn(('STORE_DEREF', 'z'), ops(f))
        self.assertEqual(ops(f)[2:4], [('LOAD_CLOSURE', g.freevars[0]),
                                       ('LOAD_CLOSURE', g.freevars[1])])
        self.assertEqual(opnames(f)[5], 'MAKE_CLOSURE')
        self.assertEqual(ops(h)[:2], [('LOAD_DEREF', 'x'), ('LOAD_DEREF', 'z')])

    def test_cell_variables_have_fast_slots(self):
        cases = [
            ('def f():\n y = 2\n def g(): return y\n', ('y', 'g'), ('y',)),
            ('def f(a):\n  def g(): return a\n  return g\n', ('a', 'g'), ('a',)),
            ('def f(*a, **k):\n  def g(): return a, k\n  return g\n', ('a', 'k', 'g'),
             ('a', 'k')),
            ('def f((a, b)):\n  def g(): return a\n  return g\n', ('.0', 'a', 'b', 'g'),
             ('a',)),
            ('def f():\n  [x for x in y]\n  def g(): return x\n  return g\n',
             ('_[1]', 'x', 'g'), ('x',)),
        ]
        for src, varnames, cellvars in cases:
            with self.subTest(src=src):
                f = code_const(compile_src(src), 'f')
                self.assertEqual((f.varnames, f.nlocals, f.cellvars),
                                 (varnames, len(varnames), cellvars))
                # ...but the code reaches them only through their cells.
                fast = [arg for op, *arg in ops(f) if op in ('LOAD_FAST', 'STORE_FAST')]
                self.assertFalse(set(cellvars) & {a[0] for a in fast})

    def test_class_scope_is_skipped_but_passes_free_variables(self):
        src = ('def f():\n'
               '    x = 1\n'
               '    class C:\n'
               '        x = 2\n'
               '        def m(self):\n'
               '            return x\n'
               '        y = x\n'
               '    return C\n')
        f = code_const(compile_src(src), 'f')
        c = code_const(f, 'C')
        m = code_const(c, 'm')
        self.assertEqual(c.freevars, ('x',))
        self.assertEqual(c.flags, O.CO_NEWLOCALS)
        self.assertIn(('LOAD_NAME', 'x'), ops(c))          # the class's own x
        self.assertIn(('LOAD_CLOSURE', 'x'), ops(c))       # passed on to m
        self.assertEqual(ops(m)[0], ('LOAD_DEREF', 'x'))

    def test_global_and_name_opcodes(self):
        src = ('def f():\n    global g\n    g = a\n    l = 1\n    return l\n'
               'def e():\n    exec "x"\n    return y\n')
        co = compile_src(src)
        f = code_const(co, 'f')
        self.assertEqual(ops(f)[:2], [('LOAD_GLOBAL', 'a'), ('STORE_GLOBAL', 'g')])
        e = code_const(co, 'e')
        self.assertFalse(e.flags & O.CO_OPTIMIZED)
        self.assertIn(('LOAD_NAME', 'y'), ops(e))
        self.assertEqual(ops(compile_src('None\n'))[0], ('LOAD_NAME', 'None'))

    def test_module_names_declared_global_elsewhere(self):
        # A global declaration in any function or class body (at any depth)
        # makes module-level code use the *_GLOBAL opcodes for that name.
        names = ('LOAD_NAME', 'STORE_NAME', 'DELETE_NAME',
                 'LOAD_GLOBAL', 'STORE_GLOBAL', 'DELETE_GLOBAL')
        decl = 'def f():\n    global x\n'
        cases = [
            (decl + 'x = 1\nprint x\ndel x\n',
             [('STORE_GLOBAL', 'x'), ('LOAD_GLOBAL', 'x'), ('DELETE_GLOBAL', 'x')]),
            ('x = 1\n' + decl,
             [('STORE_GLOBAL', 'x')]),
            ('class C:\n    global x\n    x = 1\nx = 2\n',
             [('STORE_GLOBAL', 'x')]),
            ('def f():\n    def g():\n        global x\nx = 2\n',
             [('STORE_GLOBAL', 'x')]),
            ('global x\nx = 1\n',
             [('STORE_GLOBAL', 'x')]),
            (decl + 'import x\nfrom m import x\nfor x in x: pass\nx += 1\n',
             [('STORE_GLOBAL', 'x'), ('STORE_GLOBAL', 'x'), ('LOAD_GLOBAL', 'x'),
              ('STORE_GLOBAL', 'x'), ('LOAD_GLOBAL', 'x'), ('STORE_GLOBAL', 'x')]),
            (decl + 'exec "x"\nfrom m import *\nprint x\n',
             [('LOAD_GLOBAL', 'x')]),
            # another name, and a class's own binding of x, are not affected
            (decl + 'y = 1\nclass C:\n    x = 1\n', [('STORE_NAME', 'y')]),
            ('def f():\n    global y\nx = 1\n', [('STORE_NAME', 'x')]),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                co = compile_src(src)
                got = [o for o in ops(co) if o[0] in names and o[1] in ('x', 'y')]
                self.assertEqual(got, expected)
                self.assertNotIn('x' if 'global x' in src else 'y', co.varnames)
        c = code_const(compile_src(decl + 'class C:\n    x = 1\n    print x\n'), 'C')
        self.assertEqual([o for o in ops(c) if o[1:] == ('x',)],
                         [('STORE_NAME', 'x'), ('LOAD_NAME', 'x')])

    def test_exec_with_namespaces_is_unoptimized(self):
        # Every exec form clears CO_OPTIMIZED: globals are read with LOAD_NAME,
        # locals stay fast, and cells still work (only bare exec is refused then).
        cases = [
            ('def f():\n    exec "a" in d\n    return y\n', 0x42,
             [('LOAD_CONST', b'a'), ('LOAD_NAME', 'd'), ('DUP_TOP',), ('EXEC_STMT',),
              ('LOAD_NAME', 'y')]),
            ('def f():\n    exec "a" in d, e\n    return y\n', 0x42,
             [('LOAD_CONST', b'a'), ('LOAD_NAME', 'd'), ('LOAD_NAME', 'e'), ('EXEC_STMT',),
              ('LOAD_NAME', 'y')]),
            ('def f():\n    exec "a"\n    return y\n', 0x42,
             [('LOAD_CONST', b'a'), ('LOAD_CONST', None), ('DUP_TOP',), ('EXEC_STMT',),
              ('LOAD_NAME', 'y')]),
            ('def f(d):\n    z = 1\n    exec "a" in d\n    return y, z\n', 0x42,
             [('LOAD_CONST', 1), ('STORE_FAST', 'z'), ('LOAD_CONST', b'a'),
              ('LOAD_FAST', 'd'), ('DUP_TOP',), ('EXEC_STMT',), ('LOAD_NAME', 'y'),
              ('LOAD_FAST', 'z')]),
            ('def f():\n    global y\n    exec "a" in d\n    return y\n', 0x42,
             [('LOAD_CONST', b'a'), ('LOAD_NAME', 'd'), ('DUP_TOP',), ('EXEC_STMT',),
              ('LOAD_GLOBAL', 'y')]),
            ('def f():\n    y = 2\n    exec "a" in {}\n    def g(): return y\n', 0x02,
             [('LOAD_CONST', 2), ('STORE_DEREF', 'y'), ('LOAD_CONST', b'a'),
              ('BUILD_MAP', 0), ('DUP_TOP',), ('EXEC_STMT',)]),
        ]
        for src, flags, head in cases:
            with self.subTest(src=src):
                f = code_const(compile_src(src), 'f')
                self.assertEqual(f.flags, flags)
                self.assertEqual(ops(f)[:len(head)], head)
        # A function nested in one using exec ... in ... is still optimized.
        f = code_const(compile_src('def f():\n    exec "a" in d\n    def g(): return q\n'), 'f')
        g = code_const(f, 'g')
        self.assertEqual((g.flags, ops(g)[0]), (0x43, ('LOAD_GLOBAL', 'q')))

    def test_name_mangling(self):
        co = compile_src('class C:\n  __a = 1\n  def m(self):\n    return self.__b, __c__\n')
        c = code_const(co, 'C')
        self.assertIn(('STORE_NAME', '_C__a'), ops(c))
        m = code_const(c, 'm')
        self.assertIn(('LOAD_ATTR', '_C__b'), ops(m))
        self.assertIn(('LOAD_GLOBAL', '__c__'), ops(m))

    def test_generator_flag(self):
        co = compile_src('def g():\n  yield 1\ndef h():\n  if 0:\n    yield 1\n')
        g, h = code_const(co, 'g'), code_const(co, 'h')
        self.assertTrue(g.flags & O.CO_GENERATOR)
        self.assertTrue(h.flags & O.CO_GENERATOR)
        self.assertEqual(ops(g)[:2], [('LOAD_CONST', 1), ('YIELD_VALUE',)])
        self.assertNotIn('YIELD_VALUE', opnames(h))

    def test_future_division(self):
        co = compile_src('"doc"\nfrom __future__ import division\nx = a / b\n'
                         'def f(a):\n  a /= 2\n')
        self.assertTrue(co.flags & O.CO_FUTURE_DIVISION)
        self.assertIn(('BINARY_TRUE_DIVIDE',), ops(co))
        f = code_const(co, 'f')
        self.assertTrue(f.flags & O.CO_FUTURE_DIVISION)
        self.assertIn(('INPLACE_TRUE_DIVIDE',), ops(f))
        self.assertIn(('LOAD_CONST', (b'division',)), ops(co))
        inherited = compile_src('x = a / b\n', flags=O.CO_FUTURE_DIVISION)
        self.assertIn(('BINARY_TRUE_DIVIDE',), ops(inherited))
        # 2.3 took a future import after an assignment as one
        late = compile_src('x = 1\nfrom __future__ import division\ny = a / b\n')
        self.assertIn(('BINARY_TRUE_DIVIDE',), ops(late))

    def test_compile_flags_stay_in_top_level_flags(self):
        for flag in (0x0010, 0x0100, 0x0200, 0x1000):
            with self.subTest(flag=flag):
                co = compile_src('def f(): pass\n', flags=flag)
                self.assertEqual(co.flags & flag, flag)
                self.assertEqual(code_const(co, 'f').flags & flag, 0)

    def test_shared_code_constants(self):
        co = compile_src('a = lambda: 0\nb = lambda: 0\nc = lambda: 1\n')
        self.assertEqual(sum(isinstance(c, py23c.Code) for c in co.consts), 2)

    def test_optimize_drops_asserts_and_debug_blocks(self):
        src = 'assert x\nif __debug__:\n  y = 1\n'
        plain = compile_src(src)
        self.assertIn(('LOAD_GLOBAL', 'AssertionError'), ops(plain))
        self.assertIn(('LOAD_NAME', '__debug__'), ops(plain))
        self.assertEqual(body_ops(compile_src(src, optimize=1)), [])


class StackSizeTest(unittest.TestCase):
    CASES = [
        ('', 1),
        ('x = 1', 1),
        ('try:\n  pass\nfinally:\n  pass', 3),
        ('for i in s:\n  try:\n    pass\n  except ValueError:\n    pass', 6),
        ('f(a, b, c)', 4),
        ('x = [1, (2, 3)]', 3),
        ('{1: 2}', 4),
        ('a[i:j] += v', 6),
        ('a < b < c', 3),
        ('print >>f, a', 3),
        ('x = [a for b in c]', 4),
        ('x = [a for b in c for d in e]', 5),
        ('def f(a=1, b=2): pass', 3),
    ]

    def test_module_stack_sizes(self):
        for src, size in self.CASES:
            with self.subTest(src=src):
                self.assertEqual(compile_src(src + '\n').stacksize, size)

    def test_function_stack_size_includes_handler_entry(self):
        f = code_const(compile_src('def f():\n  try:\n    g()\n  except:\n    pass\n'), 'f')
        self.assertEqual(f.stacksize, 3)


class LineNumberTest(unittest.TestCase):
    def test_def_body_on_next_line(self):
        f = code_const(compile_src('def f():\n  pass\n'), 'f')
        self.assertEqual((f.firstlineno, f.lnotab), (1, b'\x00\x01'))

    def test_module_first_line_skips_comments(self):
        co = compile_src('# comment\n\nx = 1\ny = 2\n')
        self.assertEqual((co.firstlineno, co.lnotab), (3, b'\x06\x01'))
        self.assertEqual(compile_src('# nothing\n').firstlineno, 0)

    def test_semicolons_share_one_entry(self):
        co = compile_src('a = 1; b = 2\nc = 3\n')
        self.assertEqual(co.lnotab, b'\x0c\x01')

    def test_large_gaps_are_split(self):
        co = compile_src('a = 1\n' + '\n' * 299 + 'b = 2\n')
        self.assertEqual(co.lnotab, b'\x06\xff\x00\x2d')
        big = compile_src('a = [' + '1, ' * 100 + ']\nb = 2\n')
        self.assertEqual(big.lnotab, b'\xff\x00\x33\x01')

    def test_while_and_for_events(self):
        co = compile_src('while x:\n  pass\n')
        self.assertEqual(co.lnotab, b'\x03\x00\x07\x01')
        co = compile_src('for i in s:\n  pass\n')
        self.assertEqual(co.lnotab, b'\x07\x00\x06\x01')

    # Strings that span lines count from the line they end on; expected
    # values are those of 2.3's own compiler.
    STRING_CASES = [
        ('exec', '"""doc\nmore"""\nx = 1\n', 2, b'\x06\x01'),
        ('exec', '"""a\\\nb"""\nx = 1\n', 2, b'\x06\x01'),
        ('exec', '"""a\nb"""; x = 1\ny = 2\n', 2, b'\x0c\x01'),
        ('exec', '"""a\nb"""\n', 2, b''),
        ('exec', 'x = 1\n"""a\nb"""\ny = 2\n', 1, b'\x06\x02\x00\x01'),
        ('exec', '"a" """\nb"""\nx = 1\n', 1, b'\x06\x02'),
        ('exec', 'f(1,\n  """a\nb""",\n  c)\n', 1, b'\x06\x02\x03\x01'),
        ('exec', 'if 1:\n  x = """\nb"""\n  y = 2\n', 1, b'\x07\x01\x06\x02'),
        ('single', '\n\n"""a\nb"""\n', 4, b''),
        ('eval', 'f(1,\n """a\nb""")\n', 3, b''),
    ]

    def test_strings_over_several_lines(self):
        for mode, src, first, lnotab in self.STRING_CASES:
            with self.subTest(src=src):
                co = compile_src(src, mode)
                self.assertEqual((co.firstlineno, co.lnotab), (first, lnotab))

    def test_docstrings_over_several_lines_in_functions_and_classes(self):
        f = code_const(compile_src('def f():\n  """a\n  b"""\n  return 1\n'), 'f')
        self.assertEqual((f.firstlineno, f.lnotab), (1, b'\x00\x02\x00\x01'))
        c = code_const(compile_src('class C:\n  """a\n  b"""\n  x = 1\n'), 'C')
        self.assertEqual((c.firstlineno, c.lnotab), (1, b'\x0c\x02\x00\x01'))

    def test_expressions_start_at_line_zero(self):
        for src in ('x\n', '\n\n1 / 0\n', '(1,\n 2)\n'):
            with self.subTest(src=src):
                co = compile_src(src, 'eval')
                self.assertEqual((co.firstlineno, co.lnotab), (0, b''))

    def test_errors_in_long_strings_point_at_their_start(self):
        with self.assertRaises(py23c.Py23SyntaxError) as cm:
            compile_src('x = 1\ny = """a\nb\\xZ"""\n')
        self.assertEqual((cm.exception.lineno, cm.exception.offset), (2, 5))

    def test_call_arguments_on_new_lines(self):
        co = compile_src('f(a,\n  b,\n  c)\n')
        self.assertEqual(co.lnotab, b'\x06\x01\x03\x01')
        self.assertEqual(co.addr_to_line(6), 2)


if __name__ == '__main__':
    unittest.main()
