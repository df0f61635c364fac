# generators: yield statements, iteration protocol, StopIteration
def count_to(n):
    i = 0
    while i < n:
        yield i
        i = i + 1

for v in count_to(3):
    print v,
print

g = count_to(2)
print g.next(), g.next()
try:
    g.next()
except StopIteration:
    print "stopped"

def evens(seq):
    for x in seq:
        if x % 2:
            continue
        yield x
    return

print list(evens(range(10)))

def with_finally():
    try:
        yield "in try"
    except ValueError:
        pass
    yield "after"
print list(with_finally())

def fib():
    a, b = 0, 1
    while 1:
        yield a
        a, b = b, a + b
out = []
for n in fib():
    if n > 50:
        break
    out.append(n)
print out
print iter(count_to(1)).next()

# --- yield in nested loops, try/except inside, the iterator protocol
def grid(w, h):
    for y in range(h):
        for x in range(w):
            if x == y:
                continue
            yield x, y
print list(grid(3, 2))
def guarded(seq):
    for item in seq:
        try:
            yield 10 / item
        except ZeroDivisionError:
            yield "div0"
print list(guarded([1, 0, 5]))
def except_gen():
    try:
        yield 1
        raise KeyError("k")
    except KeyError, e:
        yield "caught " + str(e)
    yield 3
for v in except_gen():
    print "got", v
def early_return(n):
    for i in range(n):
        if i == 2:
            return
        yield i
print list(early_return(5)), list(early_return(1))
g = early_return(3)
print iter(g) is g, type(g).__name__, hasattr(g, "next"), g.next(), [x for x in g]
try:
    g.next()
except StopIteration, e:
    print "StopIteration again", e.args
def raiser():
    yield 1
    raise ValueError("inside generator")
r = raiser()
print r.next()
try:
    r.next()
except ValueError, e:
    print "ValueError", e
try:
    r.next()
except StopIteration:
    print "finished after raising"
def running():
    yield me.next()
me = running()
try:
    me.next()
except ValueError, e:
    print "ValueError", e
def stateful():
    total = 0
    while 1:
        total = total + 1
        yield total
s = stateful()
print [s.next() for i in range(4)], s.next()
def chain(*seqs):
    for seq in seqs:
        for x in seq:
            yield x
print list(chain("ab", [1, 2], (), xrange(2))), "b" in chain("abc"), max(chain([3, 9], [4]))
def gen_with_args(a, b=2, *rest):
    yield a
    yield b
    for r in rest:
        yield r
print list(gen_with_args(1)), list(gen_with_args(1, 3, 5, 7)), tuple(gen_with_args("x", "y"))
class Countdown:
    def __init__(self, n): self.n = n
    def __iter__(self): return self
    def next(self):
        if self.n <= 0:
            raise StopIteration
        self.n = self.n - 1
        return self.n
print list(Countdown(3)), [x * 2 for x in Countdown(2)], sum(Countdown(4))
class GenMethod:
    def __init__(self, items): self.items = items
    def __iter__(self):
        for i in self.items:
            yield i.upper()
print list(GenMethod(["a", "b"])), map(None, GenMethod("xy")), dict([(k, 1) for k in GenMethod("q")])
a, b, c = gen_with_args(1, 2, 3)
print a, b, c
def closure_gen(n):
    def inner():
        for i in range(n):
            yield i * n
    return inner
print list(closure_gen(3)())
def nested_gens():
    for g in [count_to(2), count_to(3)]:
        for v in g:
            yield v
print list(nested_gens())
