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
