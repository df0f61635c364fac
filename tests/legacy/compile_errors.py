# The SyntaxError 2.3 raised for compile(), exec and eval of bad source: its
# class, args and attributes, by the part of the compiler that found the fault.
import sys, new

def show(how, src, mode='exec'):
    try:
        if how == 'compile':
            compile(src, 'nofile.py', mode)
        elif how == 'exec':
            exec src in {}
        else:
            eval(src)
    except SyntaxError, e:
        print how, mode, repr(src)
        print '   ', e.__class__.__name__, repr(e.args)
        print '   ', repr((e.msg, e.filename, e.lineno, e.offset, e.text)), repr(str(e))
    else:
        print how, mode, repr(src), 'compiled'

CASES = [
    # the tokenizer and parser: a column, and no file name for exec and eval
    'a b\n',
    'def f():\nx = 1\n',
    'x = $\n',
    # the code generator: no column, the line read back from the file
    'return 1\n',
    '[x for x in x] = x\n',
    'del f()\n',
    'def f(a=1, b): pass\n',
    'def f():\n    yield 1\n    return 2\n',
    'f(a=1, 2)\n',
    # the symbol table and future checks: the message alone in args
    'def f(a, a): pass\n',
    'def f(a):\n    global a\n',
    'from __future__ import nosuch\n',
    'import os\nfrom __future__ import division\n',
    'x = 1\nfrom __future__ import division\n',
    'def f():\n    exec "y"\n    def g(): return len\n',
    'def f():\n    def g():\n        from string import *\n        return strip\n',
    'def f():\n    exec "y" in {}\n    def g(): return len\n',
]
for src in CASES:
    show('compile', src)
    show('exec', src)
for src in ['return 1\n', '1 = 2\n', 'def f():\n    yield 1\n    return 2\n']:
    show('compile', src, 'single')
# 'single' compiled the first statement and read no further
for src in ['x = 1\ny = 2\n', 'x = 1\n$$$\n', 'if 1:\n    x = 1\ny = 2\n',
            'from __future__ import braces\n']:
    try:
        print repr(src), compile(src, 'nofile.py', 'single').co_names
    except SyntaxError, e:
        print repr(src), e.__class__.__name__, repr(e.args)
# a bad escape was the string decoders' own error
try:
    compile("'\\x1'\n", 'nofile.py', 'exec')
except ValueError, e:
    print 'ValueError:', e
for src in [r"u'a\N{NOSUCH} b'", r"u'ab\x1'", r"u'\x1g'", r"u'\U00110000'", r"u'ab\N{x'",
            r"ur'\\\u12'", r"ur'\\u12'"]:
    try:
        compile(src + '\n', 'nofile.py', 'exec')
        print src, 'compiled'
    except UnicodeDecodeError, e:
        print src, repr(e.args)
for src in ["'abc", 'a b', '1 +\n', '1 +', '(1,\n\n', "'''ab\n"]:
    show('eval', src)

# Compile-time warnings go through the warnings module, whose filters may
# turn them into errors.
issued = []
fake = new.module('warnings')
def warn_explicit(message, category, filename, lineno, module=None, registry=None):
    issued.append((message, category.__name__, filename, lineno, module, registry))
    if filename == 'err.py':
        raise category(message)
fake.warn_explicit = warn_explicit
saved = sys.modules.get('warnings')
sys.modules['warnings'] = fake
try:
    compile('def f():\n    x = 1\n    global x\n', 'w.py', 'exec')
    compile('x = 0xffffffff\n', 'w.py', 'exec')  # 32-bit: a FutureWarning
    for item in issued:
        print 'warned', item
    try:
        compile('\ndef f():\n    y = 1\n    global y\n', 'err.py', 'exec')
    except SyntaxError, e:
        print 'as error', e.__class__.__name__, repr(e.args), repr((e.filename, e.lineno, e.offset))
    try:
        compile('x = 0xffffffff\n', 'err.py', 'exec')  # 32-bit: raised
    except FutureWarning, e:
        print 'as error', e.__class__.__name__, repr(e.args)
    # without warn_explicit 2.3 printed the bare message on sys.stderr
    sys.modules['warnings'] = new.module('warnings')
    class Err:
        def write(self, s):
            issued.append(s)
    del issued[:]
    sys.stderr = Err()
    try:
        compile('def f():\n    z = 1\n    global z\n', 'w.py', 'exec')
    finally:
        sys.stderr = sys.__stderr__
    print 'fallback', repr(issued)
finally:
    sys.modules['warnings'] = saved
