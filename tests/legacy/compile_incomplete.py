# What codeop relies on: compile() with PyCF_DONT_IMPLY_DEDENT (0x200), the
# line, offset and text of errors at the end of unfinished input, and code
# objects that compare equal when compiled from the same source.
PyCF_DONT_IMPLY_DEDENT = 0x200

SOURCES = [
    "x = (1,\n", "x = (1,\n\n", "x = (1,", "(a **", "(a **\n", "(a **\n\n",
    "if 1:", "if 1:\n", "if 1:\n\n", "def x():\n  pass", "def x():\n  pass\n",
    "a = 9+ \\", "a = 9+ \\\n", "a = 9+ \\\n\n", "a = 'a\\", "a = 'a\\ ", "a = 'a\\\n",
    "a = 'a\\\n\n", "a = '''xy", "a = '''xy\n", "a = '''xy\n\n", "x = '''a\nb\n\nc\n",
    "a b", "a b\n", "(\n\n\n", "lambda z: \\", "1 +", "1 +\n", "def x():\n\npass\n",
    "x = [1,\n 2,\n", "  x = 1\n", "\t 1 + 2", "\n\n if 1: pass\n\npass", "if 1:\n    x\n  yyy = 2\n",
    "a = 1\n", "a = (", "]", "())", "[}", "9+",
]

for src in SOURCES:
    for mode in ('single', 'exec', 'eval'):
        for flag in (0, PyCF_DONT_IMPLY_DEDENT):
            try:
                compile(src, '<input>', mode, flag)
                result = 'ok'
            except SyntaxError, e:
                result = '%s %r' % (e.__class__.__name__, (e.msg, e.lineno, e.offset, e.text))
            print repr(src), mode, flag, result

a = compile('x = 1\n', '<input>', 'single', PyCF_DONT_IMPLY_DEDENT)
b = compile('x = 1\n', '<input>', 'single')
c = compile('x = 2\n', '<input>', 'single')
d = compile('x = 1\n', 'other', 'exec')
print a == b, a != b, a == c, a == d, hash(a) == hash(b)
print {a: 1}.get(b), a is b
try:
    compile('x', '<input>', 'exec', 0x100)
except ValueError, e:
    print 'ValueError:', e
