# Each attribute read and store of the loop remembers what it found on the
# last classes it met; every change 2.3 code can make to a class or an
# instance must be seen at once. Each case runs the same instruction (in a
# function called again and again) across the change.
import sys

def read(o):
    return o.x
def call(o):
    return o.m()
def store(o, v):
    o.x = v
def show(label, thunk):
    try:
        result = repr(thunk())
    except Exception, e:
        print label, 'raises', e.__class__.__name__, e
    else:
        print label, result

class A:
    x = 'class x'
    def m(self):
        return 'A.m'
class B(A):
    def m(self):
        return 'B.m'
class Other:
    x = 'other x'
    def m(self):
        return 'Other.m'

a = A()
print read(a), call(a)
a.x = 'own x'
print read(a), read(A())
del a.x
print read(a)
A.x = 'new class x'
print read(a), read(B())
B.x = 'B x'
print read(B()), read(a)
del B.x
print read(B())
del A.x
show('class attribute deleted', lambda: read(a))
A.x = 'back'
print read(a)

# methods: replaced on the class, on a base, shadowed on the instance
b = B()
print call(a), call(b), call(a), call(b)
B.m = lambda self: 'B.m replaced'
print call(b)
del B.m
print call(b)
A.m = lambda self: 'A.m replaced'
print call(b), call(a)
b.m = lambda: 'instance m'
print call(b), call(B())
del b.m
print call(b)

# __class__ assignment and changed bases
c = A()
c.x = 'c own'
print read(c), call(c)
c.__class__ = Other
print read(c), call(c)
del c.x
print read(c)
c.__class__ = A
print read(c)
class Base1:
    def m(self):
        return 'Base1.m'
    x = 'Base1 x'
class Base2:
    def m(self):
        return 'Base2.m'
    x = 'Base2 x'
class Kid(Base1):
    pass
k = Kid()
print call(k), read(k)
Kid.__bases__ = (Base2,)
print call(k), read(k)

# __getattr__ and __setattr__ added to a class later, then removed
class H:
    pass
h = H()
h.x = 1
print read(h)
del h.x
show('no x yet', lambda: read(h))
H.__getattr__ = lambda self, name: 'getattr ' + name
print read(h)
h.x = 2
print read(h)
del H.__getattr__
del h.x
show('getattr removed', lambda: read(h))
log = []
def setter(self, name, value):
    log.append((name, value))
store(h, 1)
store(h, 2)
H.__setattr__ = setter
store(h, 3)
print read(h), log
del H.__setattr__
store(h, 4)
print read(h), log

# stores into instances of two classes in turn, and of an instance whose
# attributes moved into a dict of its own
class P:
    def __init__(self):
        self.x = 0
class Q:
    def __init__(self):
        self.y = 0
        self.x = 0
ps = [P(), Q(), P(), Q()]
for i in range(3):
    for o in ps:
        store(o, i)
print [read(o) for o in ps]
d = ps[0].__dict__
store(ps[0], 'after __dict__')
print read(ps[0]), d
ps[1].__dict__ = {'x': 'replaced dict'}
print read(ps[1])
store(ps[1], 'into the new dict')
print ps[1].__dict__

# a class value that is a function stored on the instance, and class values
# of every kind
class V:
    x = len
    def m(self):
        return 'V.m'
v = V()
show('function class value', lambda: read(v))
V.x = staticmethod(lambda: 'static')
show('staticmethod', lambda: read(v)())
V.x = classmethod(lambda cls: cls.__name__)
show('classmethod', lambda: read(v)())
V.x = property(lambda self: 'property')
show('property', lambda: read(v))
V.x = 42
print read(v)
v.m = 'not callable'
show('instance value called', lambda: call(v))

# many attributes, added in different orders on instances of one class
class Many:
    pass
objs = []
for i in range(4):
    o = Many()
    names = ['a', 'b', 'c', 'x']
    names = names[i:] + names[:i]
    for n in names:
        setattr(o, n, n + str(i))
    objs.append(o)
print [read(o) for o in objs]

# globals and builtins the loop reads
def glob():
    return gvalue, len('ab')
gvalue = 1
print glob()
gvalue = 2
print glob()
import __builtin__
reallen = __builtin__.len
__builtin__.len = lambda s: 'patched len'
print glob()
del __builtin__.len
show('builtin deleted', glob)
__builtin__.len = __builtin__.abs
show('builtin replaced by another', glob)

# a global that shadows a builtin later, and goes again; keys made at run
# time (equal to the name, not the same string); the globals table growing
# and shrinking under a cached read; the same code with other globals
def lenOf():
    return len('abc')
__builtin__.len = reallen
print lenOf()
len = lambda s: 'global len'
print lenOf()
del len
print lenOf()
globals()['l' + 'en'] = lambda s: 'computed key'
print lenOf()
del globals()['le' + 'n']
print lenOf()
gvalue = 'before'
print glob()[0]
for i in range(200):
    globals()['filler%d' % i] = i
print glob()[0], lenOf()
for i in range(200):
    del globals()['filler%d' % i]
gvalue = 'after'
print glob()[0], lenOf()
import new
other = new.function(glob.func_code, {'gvalue': 'other globals', '__builtins__': __builtin__})
print other(), glob()
mine = {'__builtins__': {'len': lambda s: 'own builtins'}, 'gvalue': 0}
print new.function(lenOf.func_code, mine)(), lenOf()

# Instances whose attributes leave the class's shared storage: read through
# __dict__, written through it, grown past what the class's instances share,
# and given a dict of their own.
class Slotted:
    def __init__(self):
        self.a = 1
        self.b = 2
    def get(self):
        return self.a, self.b
s1, s2, s3 = Slotted(), Slotted(), Slotted()
d = s1.__dict__
d['a'] = 'through the dict'
print s1.get(), s2.get()
for i in range(40):
    setattr(s2, 'extra%d' % i, i)
s2.a = 'grown'
print s1.get(), s2.get(), s2.extra39, s3.get()
s3.__dict__ = {'a': 'own dict', 'b': 0}
print s3.get(), s3.__dict__['a']
s4 = Slotted()
for i in range(40):
    setattr(s4, 'more%d' % i, i)
s5 = Slotted()
print s4.get(), s5.get(), s5.__dict__.keys()
