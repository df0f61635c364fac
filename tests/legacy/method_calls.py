# Method calls the loop makes without a bound method object (obj.name(args)
# on classic instances and on str, list and dict) next to the cases it must
# leave to a plain attribute read: both must keep 2.3's results and errors.
import sys

def show(label, thunk):
    try:
        result = repr(thunk())
    except Exception, e:
        print label, 'raises', e.__class__.__name__, e
    else:
        print label, result

class C:
    def __init__(self, tag):
        self.tag = tag
    def f(self, x):
        return (self.tag, 'f', x)
    def g(self, *args):
        return (self.tag, 'g', args)
    def h(self, a, b=2):
        return (self.tag, 'h', a, b)

class D(C):
    def f(self, x):
        return (self.tag, 'D.f', x)

o = C('o')
print o.f(1), o.g(), o.g(1, 2, 3), o.h(1), o.h(1, 3), o.h(b=4, a=5)
print o.f(o.f(o.h(0)))
print o.f(o.g(o.tag, o.f(2)), ) == o.f((o.tag, 'g', (o.tag, (o.tag, 'f', 2))))

# shadowed by the instance, restored by deleting it
o.f = lambda x: ('instance', x)
print o.f(1)
del o.f
print o.f(1)

# the class's function replaced, and the class of the instance changed
def other(self, x):
    return ('replaced', self.tag, x)
C.f = other
print o.f(2)
o.__class__ = D
print o.f(3), o.g(3)
o.__class__ = C

# an argument that rebinds the method: the function read before the
# arguments is the one called, as in 2.3
def rebind():
    C.f = lambda self, x: ('rebound', x)
    return 'arg'
print o.f(rebind()), o.f(4)
def shadow():
    o.f = lambda x: ('shadow', x)
    return 'arg'
print o.f(shadow()), o.f(5)
del o.f
del C.f
show('deleted method', lambda: o.f(6))
C.f = lambda self, x: (self.tag, 'f again', x)

# values that are not methods of the class
o.cb = len
print o.cb('abc')
o.num = 3
show('int attribute called', lambda: o.num(1))
show('missing attribute', lambda: o.nothing(1))

# wrong argument counts name the function as for any call
show('too many', lambda: o.h(1, 2, 3))
show('too few', lambda: o.h())
show('unexpected keyword', lambda: o.h(1, c=2))

# __getattr__, present from the start and added later
class G:
    def __getattr__(self, name):
        return lambda *args: ('getattr', name, args)
    def real(self):
        return 'real'
gi = G()
print gi.real(), gi.other(1, 2)
class H:
    def m(self):
        return 'm'
hi = H()
show('before __getattr__', lambda: hi.later(1))
H.__getattr__ = lambda self, name: lambda *args: ('late', name, args)
print hi.m(), hi.later(1)

# a callable instance kept on the instance and on the class
class Callable:
    def __call__(self, *args):
        return ('called', args)
class K:
    c = Callable()
ki = K()
ki.d = Callable()
print ki.c(1), ki.d(2)

# bound and unbound methods taken apart by hand still work
m = o.h
print m(7), C.h(o, 8), C.g(o, 9)
show('unbound with wrong self', lambda: C.h(1, 2))

# built-in types: host methods and 2.3's own
l = [3, 1, 2]
l.append(0)
l.sort(lambda a, b: cmp(b, a))
print l, l.index(2), l.pop(), l.count(3)
show('append no argument', lambda: l.append())
show('append two', lambda: l.append(1, 2))
d = {'a': 1}
print d.has_key('a'), d.get('b', 5), d.keys(), d.setdefault('c', 3), d.items()
s = 'a-b-c'
print s.split('-'), '+'.join(['x', 'y']), s.upper(), s.replace('-', ''), s.startswith('a')
u = u'x,y'
print u.split(u','), u.upper(), repr(u.encode('latin-1'))
show('str method bad argument', lambda: s.split(1))

# exceptions raised while the arguments are computed, and inside the method
def fails():
    try:
        o.f(1, [][1])
    except IndexError, e:
        print 'caught in args', e
    try:
        o.cb([][2])
    except IndexError, e:
        print 'caught in args of a plain value', e
    for i in range(3):
        try:
            l.append(o.h(i, {}[i]))
        except KeyError, e:
            print 'caught in loop', e
fails()

class Deep:
    def down(self, n):
        return self.down(n + 1)
def depth():
    try:
        Deep().down(0)
    except RuntimeError, e:
        return str(e)
print depth()

class Raiser:
    def boom(self, x):
        raise ValueError(x)
def where():
    try:
        Raiser().boom(
            'arg')
    except ValueError:
        tb = sys.exc_info()[2]
        lines = []
        while tb:
            lines.append(tb.tb_lineno - tb.tb_frame.f_code.co_firstlineno)
            tb = tb.tb_next
        return lines
print 'traceback lines', where()

# generators making method calls between their yields
class Gen:
    def __init__(self):
        self.out = []
    def run(self):
        for i in range(3):
            self.out.append(i)
            yield self.tag(i, -i)
            self.out.append(self.tag(-i, i))
    def tag(self, a, b):
        return (a, b)
gn = Gen()
it = gn.run()
print it.next(), it.next(), list(it)
print gn.out

# call events of a trace function
events = []
def tracer(frame, event, arg):
    if event == 'call':
        events.append(frame.f_code.co_name)
    return None
sys.settrace(tracer)
o.h(o.g(1))
'x'.join(['a'])
sys.settrace(None)
print events

# line events inside a call's arguments spread over several lines
def spread(o):
    x = o.g(1,
            2,
            [i for i in
             range(2)])
    y = o.g(lambda: 1,
            3)
    return x, y[2][1]
def lines(frame, event, arg):
    if frame.f_code.co_name == 'spread':
        print event, frame.f_lineno - frame.f_code.co_firstlineno
    return lines
sys.settrace(lines)
print spread(o)
sys.settrace(None)
