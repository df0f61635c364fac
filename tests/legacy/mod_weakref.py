# _weakref: references, proxies, counts and what cannot be referenced
import _weakref
class C:
    def m(self): return 'm'
    def __call__(self): return 'called'
class N(object): pass
def f(): return 1
c = C()
r = _weakref.ref(c)
print r() is c, _weakref.getweakrefcount(c), _weakref.getweakrefs(c) == [r]
print type(r) is _weakref.ReferenceType
p = _weakref.proxy(c)
print p.m(), type(p) is _weakref.CallableProxyType, p()
n = N()
pn = _weakref.proxy(n)
print type(pn) is _weakref.ProxyType
print _weakref.ref(f)() is f, _weakref.ref(n)() is n
seen = []
def cb(ref):
    seen.append(ref)
d = C()
rd = _weakref.ref(d, cb)
del d
print rd(), len(seen), seen[0] is rd
del n
try:
    pn.x
except ReferenceError, e:
    print 'ReferenceError', e
for v in [1, 'a', (), [], {}, None]:
    try:
        _weakref.ref(v)
    except TypeError, e:
        print e
try:
    _weakref.ref()
except TypeError, e:
    print e
print hasattr(_weakref, 'ReferenceError')
print _weakref.getweakrefcount(1)
