# An unbound method stored on a class again binds when fetched through an
# instance of that class or of a subclass, and stays unbound otherwise.
class C:
    def f(self): return 'f of', self.__class__.__name__
class D:
    pass
class E(C):
    pass
class N(object):
    def f(self): return 'N.f'
class M(N):
    pass

C.g = C.f
D.h = C.f
E.k = C.f
M.j = N.f
c = C()
m = c.g
print c.g()
print m.im_self is c, m.im_func is C.__dict__['f'], m.im_class
print C.g, C.g.im_self, C.g.im_class
print E().k(), E.k, E.k.im_class, E().k.im_class
print M().j(), M.j
print D.h, D().h
for args in [(), (D(),), (C(),), (E(),)]:
    try:
        print D().h(*args)
    except TypeError, e:
        print 'TypeError:', e
print C.f.__get__(None, D), C.f.__get__(None, E)
