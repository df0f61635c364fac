# len() and truth of classic instances: what __len__ and __nonzero__ may
# return, and 2.3's errors for the rest.
class L:
    def __init__(self, v): self.v = v
    def __len__(self): return self.v
class Z:
    def __init__(self, v): self.v = v
    def __nonzero__(self): return self.v
class Bare:
    pass
class Both:
    def __nonzero__(self): return 0
    def __len__(self): return 1
class LenOnly(Z):
    def __len__(self): return 1
def show(what, f, x):
    try:
        r = repr(f(x))
        print what, r
    except Exception, e:
        print what, e.__class__.__name__ + ':', e
def truth(x):
    if x: return 'true'
    return 'false'
def lengths(v):
    show('len %r' % (v,), len, L(v))
    show('bool %r' % (v,), bool, L(v))
    show('if %r' % (v,), truth, L(v))
for v in ['3', 5L, -1, -1L, 0, 7, True, 3.5, None]:
    lengths(v)
lengths(2**31)  # 32-bit: a long
lengths(2**40)  # 32-bit: a long
for v in ['3', 5L, -1, 0, 7, True, 3.5, None, []]:
    show('nonzero %r' % (v,), bool, Z(v))
show('nonzero 2**31', bool, Z(2**31))  # 32-bit: a long
show('bare len', len, Bare())
show('bare bool', bool, Bare())
show('both', bool, Both())
show('inherited nonzero first', bool, LenOnly(0))
LenOnly.__nonzero__ = lambda self: -2
show('nonzero set later', bool, LenOnly(0))
del LenOnly.__len__
show('len deleted', bool, LenOnly(0))
Bare.__len__ = lambda self: 0
show('len set later', bool, Bare())
