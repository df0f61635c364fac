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
