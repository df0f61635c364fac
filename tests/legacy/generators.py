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
