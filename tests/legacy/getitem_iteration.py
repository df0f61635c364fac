# for loops over classic instances with only __getitem__: how the
# IndexError (or StopIteration) their __getitem__ raises ends the loop,
# what handlers, tracers and sys.exc_info see of it
import sys
class Seq:
    def __init__(self, d): self.data = d
    def __getitem__(self, i): return self.data[i]
class Raising:
    def __getitem__(self, i):
        if i > 2: raise IndexError, 'custom end %d' % i
        return i * 10
class Guarded:
    def __getitem__(self, i):
        try:
            return [1, 2][i]
        except IndexError:
            print 'handler saw', sys.exc_info()[0].__name__, sys.exc_info()[1]
            raise
class KeyErr:
    def __getitem__(self, i):
        if i == 1: return {}['k']
        return i
class Stops:
    def __getitem__(self, i):
        if i == 2: raise StopIteration
        return i
class Deep:
    def __getitem__(self, i):
        return Seq([5, 6])[i]
class Nested:
    def __getitem__(self, i):
        if i < 3: return [x for x in Seq(range(i + 1))][i]
        return [][0]
print [x for x in Seq([1, 2, 3])]
print [x for x in Seq([])]
print list(Seq('ab')), tuple(Seq((1,)))
print [x for x in Raising()]
print [x for x in Guarded()]
try:
    for x in KeyErr(): print 'got', x
except KeyError, e:
    print 'KeyError', repr(e.args)
print [x for x in Stops()]
print [x for x in Deep()], [x for x in Nested()]
s = Seq([1, 2])
it = iter(s)
print it.next(), it.next()
try:
    it.next()
except StopIteration:
    print 'stop'
# the class changing under the loop
class A:
    def __getitem__(self, i):
        if i == 1: A.__getitem__ = lambda self, i: [7, 8, 9][i]
        return i
print [x for x in A()]
def tracer(frame, event, arg):
    if event == 'exception' and frame.f_code.co_name == '__getitem__':
        print 'event', event, arg[0].__name__
    return tracer
sys.settrace(tracer)
for x in Seq([1]): pass
sys.settrace(None)
print 'exc_info after loop', sys.exc_info()[0].__name__
try:
    for x in 5: pass
except TypeError, e:
    print 'TypeError', e
