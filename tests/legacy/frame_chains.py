# Long chains of frames freed at once must not exhaust the C stack: each
# generator's frame holds the generator before it, each closure the one
# before it, each traceback the frames of its calls.
def hold(prev):
    yield prev
g = None
for i in range(200000):
    g = hold(g)
first = g.next()
print 'chain of generators made', first is not None
del g, first
print 'chain of generators freed'

def keep(prev):
    return lambda: prev
f = None
for i in range(200000):
    f = keep(f)
print 'chain of closures made', f() is not None
del f
print 'chain of closures freed'

import sys
def down(n):
    if n:
        return down(n - 1)
    raise ValueError('bottom')
sys.setrecursionlimit(5000)
try:
    down(4000)
except ValueError:
    tb = sys.exc_info()[2]
n = 0
while tb:
    n = n + 1
    tb = tb.tb_next
print 'traceback entries', n
sys.exc_clear()
print 'traceback freed'
