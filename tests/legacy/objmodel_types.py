# The 2.3 object model as library code sees it: one module type, built-in
# functions of their own type, bound and unbound methods of one type.
import sys, new, imp, strop, pkgdemo.helper

module = type(sys)
builtin = type(len)
print module, builtin
for name, m in [('sys', sys), ('package', pkgdemo), ('from a file', pkgdemo.helper),
                ('new.module', new.module('x')), ('imp.new_module', imp.new_module('y')),
                ('__builtin__', __import__('__builtin__')), ('strop', strop)]:
    print name, type(m) is module, isinstance(m, module)

# a bare module has no dict until __init__ runs, and keeps it afterwards
bare = module.__new__(module)
print bare.__dict__, bare.__doc__ == module.__doc__
m = module('m', 'doc')
d = m.__dict__
keys = d.keys()
keys.sort()
print keys
m.__init__('m', 'again')
print m.__dict__ is d, m.__doc__

# sys.exc_type & co. follow the handled exception, and only sys has them
try:
    raise KeyError, 3
except KeyError:
    print sys.exc_type, sys.exc_value
print hasattr(strop, 'exc_type')

# built-in functions
for f in (len, map, sys.exit, strop.upper, [].append, __import__, imp.new_module):
    print type(f), isinstance(f, builtin)
print len, sys.exit, [len.__name__, sys.exit.__name__, len.__module__, sys.exit.__module__]
print sys.displayhook is sys.__displayhook__, sys.excepthook is sys.__excepthook__

class C:
    size = len           # a built-in does not bind
    def m(self):
        "method doc"
print C().size([1, 2])
class N(object):
    def m(self): pass
method = type(C().m)
for meth in (C.m, C().m, N.m, N().m):
    print type(meth), isinstance(meth, method)
print type(C.m) is method, type(N.m) is method
print C.m.__doc__, C().m.__doc__
for name in ('im_func', 'im_self', 'im_class'):
    print name, hasattr(C().m, name), hasattr(C.m, name)

# new.instancemethod around a built-in binds like a method
C.ident = new.instancemethod(id, None, C)
c = C()
print c.ident() == id(c)
for attempt in ('C.ident.foo', 'c.ident.foo'):
    try:
        eval(attempt)
    except AttributeError:
        print attempt, 'AttributeError'
try:
    C.ident.foo = 1
except (AttributeError, TypeError):
    print 'read-only'
