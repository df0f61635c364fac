# classic and new-style classes, special methods, private names
class Base:
    kind = "base"
    def __init__(self, name):
        self.name = name
        self.__secret = name.upper()
    def describe(self):
        return "%s(%s)" % (self.kind, self.name)
    def secret(self):
        return self.__secret
    def __str__(self):
        return "<" + self.name + ">"
    def __repr__(self):
        return "Base(%r)" % self.name

class Derived(Base):
    kind = "derived"
    def describe(self):
        return "D:" + Base.describe(self)

b = Base("b")
d = Derived("d")
print b.describe(), d.describe()
print b, `d`, [b, d]
print d.secret(), hasattr(d, "__secret"), d._Base__secret
print isinstance(d, Base), issubclass(Derived, Base)

class Vec(object):
    __slots__ = ("x", "y")
    def __init__(self, x, y):
        self.x, self.y = x, y
    def __add__(self, other):
        return Vec(self.x + other.x, self.y + other.y)
    def __eq__(self, other):
        return self.x == other.x and self.y == other.y
    def __len__(self):
        return 2
    def __getitem__(self, i):
        return (self.x, self.y)[i]

v = Vec(1, 2) + Vec(3, 4)
print v.x, v.y, len(v), list(v), v == Vec(4, 6)

class Prop(object):
    def __init__(self):
        self._v = 0
    def get(self):
        return self._v
    def set(self, v):
        self._v = v * 2
    value = property(get, set)
    def stat(a, b):
        return a + b
    stat = staticmethod(stat)

p = Prop()
p.value = 5
print p.value, Prop.stat(1, 2)

class Counter:
    count = 0
    def __init__(self):
        Counter.count = Counter.count + 1
Counter(); Counter()
print Counter.count

# --- classic MRO is depth-first, left to right
class A:
    def who(self): return "A"
    x = "A.x"
class B(A):
    pass
class C(A):
    def who(self): return "C"
    x = "C.x"
class D(B, C):
    pass
print D().who(), D.x, D.__bases__ == (B, C), [k.__name__ for k in D.__bases__], D.__name__, D.__module__
class NB(object):
    def who(self): return "NB"
class NC(NB):
    def who(self): return "NC"
class ND(NB):
    pass
class NE(ND, NC):
    pass
print NE().who(), [k.__name__ for k in NE.__mro__]

# --- attribute hooks
class Hooks:
    def __init__(self):
        self.__dict__["log"] = []
    def __getattr__(self, name):
        if name.startswith("auto_"):
            return name[5:]
        raise AttributeError, name
    def __setattr__(self, name, value):
        self.log.append(("set", name))
        self.__dict__[name] = value
    def __delattr__(self, name):
        self.log.append(("del", name))
        del self.__dict__[name]
h = Hooks()
h.a = 1
print h.a, h.auto_thing, getattr(h, "auto_x"), hasattr(h, "missing"), getattr(h, "missing", "dflt")
del h.a
print h.log, hasattr(h, "a")
try:
    h.nothing
except AttributeError, e:
    print "AttributeError", e
class Plain:
    cls_attr = 1
p = Plain()
try:
    p.missing
except AttributeError, e:
    print e
try:
    Plain.missing
except AttributeError, e:
    print e
try:
    del p.missing
except AttributeError, e:
    print e
try:
    (1).missing
except AttributeError, e:
    print e
try:
    object().missing
except AttributeError, e:
    print e
class NewPlain(object):
    pass
try:
    NewPlain().missing
except AttributeError, e:
    print e
p.inst = 2
print p.inst, p.cls_attr, p.__dict__, Plain.__dict__["cls_attr"], p.__class__ is Plain, Plain.__doc__

# --- comparisons, truth, length
class Cmp:
    def __init__(self, v): self.v = v
    def __cmp__(self, other):
        return cmp(self.v, getattr(other, "v", other))
    def __repr__(self): return "Cmp(%d)" % self.v
items = [Cmp(3), Cmp(1), Cmp(2)]
items.sort()
print items, Cmp(1) == Cmp(1), Cmp(1) < Cmp(2), Cmp(5) > 4, cmp(Cmp(2), Cmp(2)), max(items), Cmp(1) in items
class Truth:
    def __init__(self, v): self.v = v
    def __nonzero__(self): return self.v
class Sized:
    def __init__(self, n): self.n = n
    def __len__(self): return self.n
print bool(Truth(0)), bool(Truth(1)), not Truth(0), bool(Sized(0)), bool(Sized(2)), len(Sized(7))
if Sized(0): print "never"
else: print "empty is false"
print bool(Plain()), Truth(1) and "yes", Sized(0) or "fallback"
class RichNew(object):
    def __init__(self, v): self.v = v
    def __eq__(self, o): return self.v == o.v
    def __lt__(self, o): return self.v < o.v
    def __ne__(self, o): return not self == o
print RichNew(1) == RichNew(1), RichNew(1) != RichNew(2), RichNew(1) < RichNew(2), RichNew(3) > RichNew(2)

# --- sequence protocol on classic instances
class Seq:
    def __init__(self, n): self.n = n
    def __getitem__(self, i):
        if i >= self.n: raise IndexError, i
        return i * 10
print list(Seq(3)), [x for x in Seq(2)], 20 in Seq(3), 5 in Seq(3), tuple(Seq(1)), map(None, Seq(2))
a, b = Seq(2); print a, b
class Slicer:
    def __init__(self): self.data = range(10); self.log = []
    def __len__(self): return len(self.data)
    def __getslice__(self, i, j):
        self.log.append(("get", i, j)); return self.data[i:j]
    def __setslice__(self, i, j, v):
        self.log.append(("set", i, j)); self.data[i:j] = v
    def __delslice__(self, i, j):
        self.log.append(("del", i, j)); del self.data[i:j]
    def __getitem__(self, k):
        self.log.append(("item", k)); return self.data[k]
s = Slicer()
print s[2:4], s[:2], s[8:], s[-2:], s[-3:-1]
s[0:2] = ["a"]; del s[1:3]; del s[-1:]
print s.data, s.log
print s[::2]
class AssignItems:
    def __init__(self): self.d = {}
    def __setitem__(self, k, v): self.d[k] = v
    def __delitem__(self, k): del self.d[k]
    def __getitem__(self, k): return self.d[k]
ai = AssignItems(); ai[1] = "x"; ai["k"] = "y"; del ai[1]
print ai.d, ai["k"]

# --- numeric hooks: __coerce__, __div__, __add__/__radd__, in-place
def val(x):
    return getattr(x, "v", x)
class Num:
    def __init__(self, v): self.v = v
    def __add__(self, o): return Num(self.v + val(o))
    def __sub__(self, o): return Num(self.v - val(o))
    def __div__(self, o): return Num(self.v / val(o))
    def __radd__(self, o): return Num(val(o) + self.v)
    def __rdiv__(self, o): return Num(val(o) / self.v)
    def __mod__(self, o): return Num(self.v % val(o))
    def __neg__(self): return Num(-self.v)
    def __abs__(self): return Num(abs(self.v))
    def __int__(self): return int(self.v)
    def __float__(self): return float(self.v)
    def __repr__(self): return "Num(%r)" % (self.v,)
print Num(1) + 2, 3 + Num(4), Num(9) / 2, 9 / Num(2), Num(7) - 10, -Num(3), abs(Num(-2)), int(Num(5.5)), float(Num(2))
print Num(7) % 4, Num(1) + Num(2), Num(8) / Num(2)
class Coerced:
    def __init__(self, v): self.v = v
    def __coerce__(self, other):
        return self, Coerced(val(other))
    def __repr__(self): return "Coerced(%r)" % (self.v,)
print coerce(Coerced(1), 2), coerce(1, 2.5)
class OnlyDiv:
    def __init__(self, v): self.v = v
    def __div__(self, o): return "div"
    def __rdiv__(self, o): return "rdiv"
    def __truediv__(self, o): return "truediv"
    def __floordiv__(self, o): return "floordiv"
print OnlyDiv(1) / 2, 2 / OnlyDiv(1), OnlyDiv(1) // 2
class InPlace:
    def __init__(self): self.v = []
    def __iadd__(self, o): self.v.append(o); return self
ip = InPlace(); ip += 1; ip += 2; print ip.v
try:
    NewPlain() + 1
except TypeError, e:
    print "TypeError", e

# --- hashing rules
class HashDefault:
    pass
class HashEq:
    def __eq__(self, o): return 1
class HashCmp:
    def __cmp__(self, o): return 0
class HashBoth:
    def __cmp__(self, o): return 0
    def __hash__(self): return 42
for k in HashDefault, HashEq, HashCmp, HashBoth:
    try:
        hash(k())
        print k.__name__, "hashable"
    except TypeError, e:
        print k.__name__, "TypeError", e
print hash(HashBoth()), {HashBoth(): 1}.keys()[0].__class__.__name__
class NewHash(object):
    def __eq__(self, o): return True
print type(hash(NewHash())) is int

# --- __del__, __call__, __str__/__repr__ defaults
class Deleted:
    def __init__(self, name): self.name = name
    def __del__(self): print "del", self.name
d = Deleted("one")
del d
d = Deleted("two")
d = None
print "after dels"
class Callable:
    def __call__(self, *a, **k): return "called", a, k
print Callable()(1, x=2), callable(Callable()), callable(Plain()), callable(Plain)
class StrOnly:
    def __str__(self): return "str!"
print str(StrOnly()), "%s" % StrOnly(), StrOnly().__str__()
class ReprOnly:
    def __repr__(self): return "repr!"
print str(ReprOnly()), ReprOnly(), `ReprOnly()`, [ReprOnly()]

# --- new-style: object, __slots__, property, staticmethod, classmethod, super, __new__
class Slotted(object):
    __slots__ = ["a", "b"]
s = Slotted(); s.a = 1
try:
    s.c = 3
except AttributeError, e:
    print "AttributeError", e
try:
    s.b
except AttributeError, e:
    print "AttributeError", e
print s.a, hasattr(s, "__dict__"), Slotted.__slots__
class Temp(object):
    def __init__(self): self._c = 0
    def _get_f(self): return self._c * 9 / 5 + 32
    def _set_f(self, f): self._c = (f - 32) * 5 / 9
    def _del_f(self): print "deleting f"
    f = property(_get_f, _set_f, _del_f, "fahrenheit")
    ro = property(lambda self: "read only")
t = Temp(); t.f = 212; print t._c, t.f, Temp.f.__doc__, t.ro
del t.f
try:
    t.ro = 1
except AttributeError, e:
    print "AttributeError", e
class Methods(object):
    count = 0
    def create(cls, n):
        cls.count = cls.count + n
        return cls
    create = classmethod(create)
    def helper(x): return x * 2
    helper = staticmethod(helper)
class SubMethods(Methods):
    pass
print Methods.create(2).__name__, SubMethods.create(5).__name__, Methods.count, SubMethods.count
print Methods.helper(4), Methods().helper(5), Methods().create(1).count
class Base1(object):
    def hello(self): return ["Base1"]
class Left(Base1):
    def hello(self): return ["Left"] + super(Left, self).hello()
class Right(Base1):
    def hello(self): return ["Right"] + super(Right, self).hello()
class Bottom(Left, Right):
    def hello(self): return ["Bottom"] + super(Bottom, self).hello()
print Bottom().hello(), [c.__name__ for c in Bottom.__mro__]
class Single(object):
    _inst = None
    def __new__(cls, *args):
        if cls._inst is None:
            cls._inst = object.__new__(cls)
            cls._inst.made = args
        return cls._inst
print Single(1) is Single(2), Single().made
class Pos(int):
    def __new__(cls, v): return int.__new__(cls, abs(v))
    def double(self): return self * 2
print Pos(-5), Pos(-5).double(), type(Pos(3)).__name__, isinstance(Pos(1), int), Pos(2) + 1, type(Pos(2) + 1)

# --- subclassing built-in types
class MyList(list):
    def total(self): return sum(self)
ml = MyList([1, 2, 3]); ml.append(4)
print ml, ml.total(), len(ml), ml[1:3], type(ml[1:3]).__name__, isinstance(ml, list), type(ml).__name__
class DefaultDict(dict):
    def __init__(self, default):
        dict.__init__(self)
        self.default = default
    def __getitem__(self, k):
        if not self.has_key(k):
            return self.default
        return dict.__getitem__(self, k)
dd = DefaultDict(0); dd["a"] = 5
print dd["a"], dd["b"], dd.keys(), dd.get("b"), len(dd)
class Upper(str):
    def shout(self): return self.upper() + "!"
u = Upper("hey")
print u, u.shout(), u + "x", type(u + "x").__name__, len(u), u == "hey", repr(u)
class Temperature(float):
    def __str__(self): return "%.1f deg" % self
print Temperature(21.55), Temperature(1) + 1, str(Temperature(3))

# --- metaclass via __metaclass__
class Meta(type):
    def __new__(mcs, name, bases, ns):
        ns["tag"] = name.lower()
        return type.__new__(mcs, name, bases, ns)
class Tagged(object):
    __metaclass__ = Meta
class SubTagged(Tagged):
    pass
print Tagged.tag, SubTagged.tag, type(Tagged).__name__, type(SubTagged) is Meta
def func_meta(name, bases, ns):
    ns["made_by"] = "function"
    return type(name, (object,), ns)
class ByFunc:
    __metaclass__ = func_meta
print ByFunc.made_by, type(ByFunc).__name__
__metaclass__ = type
class ModuleLevelNew:
    pass
print type(ModuleLevelNew).__name__, isinstance(ModuleLevelNew(), object)
del __metaclass__
class ClassicAgain:
    pass
Dyn = type("Dyn", (object,), {"v": 7})
print Dyn.v, Dyn.__name__, Dyn().v

# --- type() and isinstance rules
class Old: pass
class New(object): pass
o, n = Old(), New()
print type(o).__name__, type(Old).__name__, type(n).__name__, type(New).__name__, type(n) is New, o.__class__.__name__
print isinstance(o, Old), isinstance(n, object), isinstance(o, object), isinstance(1, (str, int)), isinstance(Old, type)
print issubclass(New, object), issubclass(Old, Old), issubclass(bool, int), issubclass(D, (A, New))
print type(1) is int, type("") is str, type([]) == list, type(len).__name__, type(o.__class__).__name__
print type(New.__dict__), type(o.__dict__).__name__, type(len) is type(abs), type(map).__name__
try:
    isinstance(1, 2)
except TypeError, e:
    print "TypeError", e

# --- class attributes and unbound methods
class Account:
    rate = 0.5
    accounts = []
    def __init__(self, owner):
        self.owner = owner
        Account.accounts.append(owner)
    def interest(self, amount):
        return amount * self.rate
a1 = Account("ann"); a2 = Account("bob")
a2.rate = 0.25
print a1.interest(10), a2.interest(10), Account.rate, Account.accounts
Account.rate = 1.0
print a1.interest(10), a2.interest(10)
print Account.interest(a1, 4), Account.__dict__["interest"].__name__, Account.interest.__name__
m = a1.interest
print m(2), m == a1.interest
class Sub(Account):
    def interest(self, amount):
        return Account.interest(self, amount) + 1
print Sub("cy").interest(2), Account.accounts[-1]
# Operators on classic instances name them 'instance'; bound methods' im_*.
class Plain: pass
try:
    Plain() + 1
except TypeError, e:
    print e
try:
    2 * Plain()
except TypeError, e:
    print e
class WithM:
    def m(self): return 1
wm = WithM()
print wm.m.im_self is wm, wm.m.im_func.__name__, wm.m.im_class.__name__
# Binary operators reach a classic class through __coerce__ alone.
class Num:
    def __init__(self, v): self.v = v
    def __coerce__(self, other):
        if isinstance(other, int):
            return self.v, other
        return None
print "coerce:", Num(1) + 2, 3 * Num(4), Num(10) - 3, 7 % Num(4), divmod(Num(7), 2), pow(Num(2), 5)
try:
    Num(1) + "x"
except TypeError, e:
    print e
class Both:
    def __coerce__(self, other): return None
    def __add__(self, other): return "add"
    def __radd__(self, other): return "radd"
print Both() + 1, 1 + Both()
# Functions read through their class are unbound methods.
class A:
    def m(self): return "m of", self.__class__.__name__
class B(A):
    def m(self): return A.m(self)
print B().m(), A.m, A.m.im_self, A.m.im_class.__name__, A.m.__name__, A.m == A.m
try:
    A.m(5)
except TypeError, e:
    print e
try:
    A.m()
except TypeError, e:
    print e
class N(object):
    def f(self, x): return x
print N.f(N(), 3), N.f
