# Containers that hold themselves: 2.3 remembered the pairs it was comparing
# once nested deep, and a pair met again counted as equal (ordering one was
# a ValueError).

def show(label, thunk):
    try:
        r = repr(thunk())
    except Exception, e:
        r = 'raises %s %s' % (e.__class__.__name__, e)
    print label, r

l = []; l.append(l)
m = []; m.append(m)
d = {}; d['a'] = d
e = {}; e['a'] = e
n = [2]; n.append(n)

def sorted_copy(items):
    items = items[:]
    items.sort()
    return items

o = [1]; o.append(o)
t = [1, [2]]; t[1].append(t)
for label, thunk in [
        ('l == l', lambda: l == l), ('l == m', lambda: l == m), ('l != m', lambda: l != m),
        ('l < m', lambda: l < m), ('l <= m', lambda: l <= m), ('cmp(l, m)', lambda: cmp(l, m)),
        ('d == e', lambda: d == e), ('d != e', lambda: d != e), ('cmp(d, e)', lambda: cmp(d, e)),
        ('[1, l] == [1, m]', lambda: [1, l] == [1, m]), ('(l,) == (m,)', lambda: (l,) == (m,)),
        ('n == o', lambda: n == o), ('n > o', lambda: n > o), ('cmp(n, o)', lambda: cmp(n, o)),
        ('l == [l]', lambda: l == [l]), ('sorted', lambda: len(sorted_copy([m, l, m])))]:
    show(label, thunk)

print repr(l), str(m), d, t

# The same through 2.3 code: comparisons nested by __eq__ methods.
class Wrap:
    def __init__(self):
        self.data = []
    def __eq__(self, other):
        return self.data == other.data
    def __ne__(self, other):
        return self.data != other.data

a = Wrap(); a.data.append(a)
b = Wrap(); b.data.append(b)
print 'wrapped', a == b, a != b
a.data.append(1)
b.data.append(0)
print 'wrapped, differing', a == b, a != b

class Weird(object):
    def __eq__(self, other):
        return self != other
    def __ne__(self, other):
        return self == other
    def __lt__(self, other):
        return self > other
    def __gt__(self, other):
        return self < other

show('Weird() == Weird()', lambda: Weird() == Weird())
show('Weird() != Weird()', lambda: Weird() != Weird())
show('Weird() < Weird()', lambda: Weird() < Weird())
