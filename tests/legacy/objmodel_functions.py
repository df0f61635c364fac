# Functions and modules as 2.3's library code pokes at them: new.function
# with closures, a writable func_code, the interactive compile of nested
# code, sys's hooks and exec over a dict subclass.
import sys, new, cStringIO

def outer(x):
    def inner(y):
        return x + y
    return inner
g = outer(4)
print new.function(g.func_code, {}, 'blah', (2,), g.func_closure)()
g3 = new.function(g.func_code, {}, 'named', None, g.func_closure)
print g3(5), g3.func_name, len(g3.func_closure)
print new.function(outer.func_code, {}, 'plain')(1)(2)
for closure, what in ((None, 'none'), ((1,), 'not a cell'), ((1, 1), 'too long')):
    try:
        new.function(g.func_code, {}, '', None, closure)
    except (TypeError, ValueError), e:
        print what, e.__class__.__name__, e
try:
    new.function(outer.func_code, {}, '', None, g.func_closure)
except ValueError, e:
    print 'no free variables:', e

def f():
    return 'f'
def h():
    return 'h'
f.func_code = h.func_code
print f(), f.__name__
for bad in (None, 1):
    try:
        f.func_code = bad
    except TypeError, e:
        print e

# code compiled for one interactive command prints only its own values
exec compile('def quiet():\n    "doc"\n    "no print"\n    return 3\n', '<s>', 'single')
print quiet()
exec compile('"shown"\n', '<s>', 'single')

# sys.excepthook writes to the sys.stderr of the moment
saved = sys.stderr
sys.stderr = cStringIO.StringIO()
try:
    raise ValueError(42)
except ValueError:
    sys.__excepthook__(*sys.exc_info())
text = sys.stderr.getvalue()
sys.stderr = saved
print text.splitlines()[0], text.splitlines()[-1]

hook = sys.displayhook
del sys.displayhook
try:
    eval(compile('42', '<s>', 'single'))
except RuntimeError, e:
    print 'RuntimeError:', e
sys.displayhook = hook

# exec reads a dict subclass as a dict: no __getitem__ for names
class Defaulting(dict):
    def __getitem__(self, key):
        try:
            return dict.__getitem__(self, key)
        except KeyError:
            return 'default'
d = Defaulting()
exec 'x = 3; print x' in d
print d['missing']
try:
    exec 'print missing' in d
except NameError, e:
    print 'NameError:', e

# dir() of built-in types lists 2.3's names
for t in (list, tuple, str, dict):
    names = dir(t)
    print t.__name__, [n for n in ('__getslice__', '__setslice__', '__reversed__', 'copy',
                                   'clear', 'sort', 'has_key') if n in names]
class MyList(list):
    def copy(self):
        return MyList(self)
print 'copy' in dir(MyList), 'clear' in dir(MyList)
