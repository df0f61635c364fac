# Calls and conversions as 2.3 reported and did them: keyword clashes named
# for the last keyword written, a 2.3 function refusing keywords that are no
# strings, builtins named as functions, list.sort throwing away what its
# comparisons add, int() and float() of a classic instance giving what its
# method gave.

def show(label, thunk):
    try:
        r = repr(thunk())
    except Exception, e:
        r = 'raises %s %s' % (e.__class__.__name__, e)
    print label, r

def g(x, *y, **z):
    return x, y, z

def f(a, b=2):
    return a, b

class C:
    def m(self, **kw):
        return kw

for label, thunk in [
        ('clash', lambda: g(1, 2, 3, a=4, b=5, *(6, 7), **{'a': 8, 'b': 9})),
        ('positional clash', lambda: g(1, 2, 3, **{'x': 4, 'y': 5})),
        ('not a string', lambda: f(**{1: 2})),
        ('method, not a string', lambda: C().m(**{1: 2})),
        ('builtin after *', lambda: dir(*None)),
        ('builtin after **', lambda: dir(**None)),
        ('builtin clash', lambda: dir(b=1, **{'b': 2})),
        ('fine', lambda: f(b=3, **{'a': 1}))]:
    show(label, thunk)

z = range(5)
def growing(a, b):
    z.append(1)
    return cmp(a, b)
show('sort that grows the list', lambda: z.sort(growing))
print z
w = [3, 1, 2]
lengths = {}
def seen_empty(a, b):
    lengths[len(w)] = 1
    return cmp(a, b)
w.sort(seen_empty)
print w, lengths.keys()

class Odd:
    def __int__(self):
        return 'not an int'
    def __long__(self):
        return None
    def __float__(self):
        return [1.5]
class Bare:
    pass

def booh(self):
    raise AttributeError('booh')

class Prop:
    a = property(booh)

for label, thunk in [('int(Odd())', lambda: int(Odd())), ('long(Odd())', lambda: long(Odd())),
                     ('float(Odd())', lambda: float(Odd())), ('float(Bare())', lambda: float(Bare())),
                     ('property raising AttributeError', lambda: Prop().a)]:
    show(label, thunk)
