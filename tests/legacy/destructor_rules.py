# 2.3's rules for __del__: a cycle holding an object with a destructor is
# left in gc.garbage, a destructor runs again each time its resurrected
# object is let go, changes to __del__ reach instances of subclasses, and a
# destructor that fails deep in a recursion is reported once, not again each
# time the collector frees what its traceback held.
import gc, sys, cStringIO

class A:
    def __del__(self):
        print 'A del'
class B:
    pass
a = A(); a.a = a; id_a = id(a)
b = B(); b.b = b
gc.collect()
del a, b
print 'collected some', gc.collect() > 0
print 'in garbage', [id(x) == id_a for x in gc.garbage]
gc.garbage[0].a = None
del gc.garbage[:]

keep = []
class Again:
    times = 0
    def __del__(self):
        Again.times = Again.times + 1
        print 'Again del', Again.times
        if Again.times < 3:
            keep.append(self)
x = Again()
del x
while keep:
    keep.pop()

class C(A):
    pass
c = C()
del c
A.__del__ = lambda self: sys.stdout.write('new A del\n')
c = C()
del c
del A.__del__
c = C()
del c

class Deep:
    def __del__(self):
        def down(n):
            return down(n + 1)
        down(0)
captured = cStringIO.StringIO()
sys.stderr = captured
d = Deep()
del d
gc.collect()
gc.collect()
sys.stderr = sys.__stderr__
print 'reports', captured.getvalue().count('maximum recursion depth exceeded')
print 'end'
