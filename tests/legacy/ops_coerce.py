# Classic instances with __coerce__: 2.3 asked it before comparisons and
# before every binary operator, in-place ones included, even those the class
# defines itself; x /= y is __idiv__; complex numbers still had // and %;
# a dict lookup took a key comparison that raised for "not equal".

def show(label, thunk):
    try:
        r = repr(thunk())
    except Exception, e:
        r = 'raises %s %s' % (e.__class__.__name__, e)
    print label, r

class Coerce:
    def __init__(self, arg):
        self.arg = arg
    def __repr__(self):
        return '<Coerce %r>' % (self.arg,)
    def __coerce__(self, other):
        if isinstance(other, Coerce):
            return self.arg, other.arg
        return self.arg, other

class Noisy:
    def __coerce__(self, other):
        print 'coerce', other,
        return self, other
    def __add__(self, other):
        print 'add', other,
        return 'sum'
    def __cmp__(self, other):
        print 'cmp', other,
        return 0

class Div:
    def __div__(self, other):
        return 'div'
    def __idiv__(self, other):
        return 'idiv'

class OnlyDiv:
    def __div__(self, other):
        return 'div'

c = Coerce(2)
for label, thunk in [
        ('2 == c', lambda: 2 == c), ('c == 2', lambda: c == 2), ('c != 2', lambda: c != 2),
        ('c < 3', lambda: c < 3), ('3 <= c', lambda: 3 <= c), ('cmp(2, c)', lambda: cmp(2, c)),
        ('cmp(c, 1)', lambda: cmp(c, 1)), ('c == Coerce(2)', lambda: c == Coerce(2)),
        ('c + 1', lambda: c + 1), ('1 - c', lambda: 1 - c), ('c * 2.5', lambda: c * 2.5),
        ('divmod(7, Coerce(2))', lambda: divmod(7, Coerce(2))), ('c ** 3', lambda: c ** 3),
        ('[c].index(2)', lambda: [c].index(2)), ('hash is usable', lambda: hash(c) == hash(c))]:
    show(label, thunk)

z = Coerce(2)
z += 2
show('z += 2', lambda: z)
z = Coerce(6)
z /= 4
show('z /= 4', lambda: z)

n = Noisy()
show('n + 1', lambda: n + 1)
show('n == 1', lambda: n == 1)
show('1 < n', lambda: 1 < n)
show('divmod(n, 1)', lambda: divmod(n, 1))

d = Div()
d /= 2
show('Div /=', lambda: d)
d = OnlyDiv()
d /= 2
show('OnlyDiv /=', lambda: d)

for label, thunk in [
        ('2 % 2j', lambda: 2 % 2j), ('4.5 // (1+1j)', lambda: 4.5 // (1+1j)),
        ('(5+3j) % 2', lambda: (5+3j) % 2), ('divmod(7j, 2)', lambda: divmod(7j, 2)),
        ('divmod(2, 0j)', lambda: divmod(2, 0j)), ('1j % 0', lambda: 1j % 0),
        ('1j // 0', lambda: 1j // 0), ('Coerce(3j) % 2', lambda: Coerce(3j) % 2)]:
    show(label, thunk)

x = 2L
x *= [1]
show('2L *= [1]', lambda: x)
x = 3
x *= (0,)
show('3 *= (0,)', lambda: x)

def in_function():
    z = 2
    exec 'z += 3'
    exec 'y = z * 2'
    print 'exec in a function', z
in_function()

# 2.3's dicts took a key comparison that raised for "not equal".
class BadKey:
    def __hash__(self):
        return 1
    def __cmp__(self, other):
        raise RuntimeError('gotcha')

k1, k2 = BadKey(), BadKey()
d = {}
d[k1] = 1
d[k2] = 2
print 'dict with failing key comparisons', len(d), d[k1], d[k2], k2 in d, BadKey() in d
del d[k2]
print len(d), d.keys()[0] is k1
show('k1 == k2 outside a dict', lambda: k1 == k2)
show('[k1].index(k2)', lambda: [k1].index(k2))
