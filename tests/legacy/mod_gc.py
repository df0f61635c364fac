# gc: 2.3's collector interface
import gc
print gc.isenabled()
gc.disable(); print gc.isenabled()
gc.enable(); print gc.isenabled()
# the starting thresholds are the host collector's own (3.13 starts at 2000)
print len(gc.get_threshold())
gc.set_threshold(100); print gc.get_threshold()
gc.set_threshold(700, 10, 10); print gc.get_threshold()
print gc.get_debug()
gc.set_debug(gc.DEBUG_STATS | gc.DEBUG_SAVEALL); print gc.get_debug()
gc.set_debug(0)
print gc.DEBUG_STATS, gc.DEBUG_COLLECTABLE, gc.DEBUG_UNCOLLECTABLE, gc.DEBUG_INSTANCES, gc.DEBUG_OBJECTS, gc.DEBUG_SAVEALL, gc.DEBUG_LEAK
print gc.garbage, type(gc.get_objects())
class A: pass
a = A(); b = A(); a.b = b; b.a = a
del a, b
print gc.collect() >= 2
print gc.collect()
l = [1]
holder = [l]
print holder in gc.get_referrers(l), gc.get_referents(holder) == [l]
for f, a in [(gc.collect, (1,)), (gc.set_threshold, ()), (gc.set_debug, ()), (gc.isenabled, (1,)), (gc.set_threshold, (1, 2, 3, 4))]:
    try:
        f(*a)
    except TypeError, e:
        print e
