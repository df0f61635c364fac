# new: making interpreter objects from their parts
import new
class C:
    def __init__(self):
        print 'init ran'
    def hello(self, x):
        return 'hello %s %s' % (self.name, x)
i = new.instance(C, {'name': 'bob'})
print i.name, i.__class__ is C, isinstance(i, C)
j = new.instance(C)
print j.__dict__
m = new.instancemethod(C.__dict__['hello'], i, C)
print m('x')
def f(a, b=2):
    return a * b
g = new.function(f.func_code, {'__builtins__': __builtins__})
print g(3, 4), g.func_name, g.func_defaults
h = new.function(f.func_code, globals(), 'h', (10,))
print h(3), h.func_name, h.func_defaults
mod = new.module('mymod')
print mod.__name__, mod.__doc__, type(mod)
mod2 = new.module('m2', 'docs')
print mod2.__doc__
K = new.classobj('K', (C,), {'x': 5})
k = K()
print K.__name__, k.x, isinstance(k, C), K.__bases__ == (C,)
co = f.func_code
c2 = new.code(co.co_argcount, co.co_nlocals, co.co_stacksize, co.co_flags, co.co_code,
              co.co_consts, co.co_names, co.co_varnames, co.co_filename, 'renamed',
              co.co_firstlineno, co.co_lnotab)
print c2.co_name, c2.co_varnames, new.function(c2, {})(6, 7)
for fn, a in [(new.instance, (5,)), (new.function, (1, {})), (new.module, ()), (new.instancemethod, (1, 2))]:
    try:
        fn(*a)
    except TypeError, e:
        print 'TypeError'

# Code with more local slots than names, as new.code allows: a nameless
# slot read unbound fails as 2.3's lookup of its name failed.
code = new.code(1, 2, 1, 3, '|\x01\x00S', (None,), (), ('a',), 'nc.py', 'f', 1, '')
f = new.function(code, {})
try:
    f(5)
except IndexError, e:
    print 'IndexError', e
try:
    f(a=5)
except IndexError, e:
    print 'IndexError', e
try:
    f(b=5)
except TypeError, e:
    print 'TypeError', e
nameless = new.code(3, 3, 3, 3, 'd\x00\x00S', (None,), (), (), '<string>', '<name>', 1, '')
print nameless.co_nlocals, nameless.co_varnames
