# Attribute reads and stores on classic instances while their classes and
# instances change under them: attributes added, shadowed, deleted, moved
# into the instance's __dict__, classes changed and swapped.
class Point:
    kind = 'point'

    def __init__(self, x, y):
        self.x = x
        self.y = y

    def norm(self):
        return self.x * self.x + self.y * self.y

class Other:
    kind = 'other'

    def norm(self):
        return -1

def read(p, name):
    try:
        return getattr(p, name)
    except AttributeError, e:
        return 'AttributeError: %s' % e

def reads(p):
    return [read(p, n) for n in ('x', 'y', 'z', 'kind')]

a = Point(1, 2)
b = Point(3, 4)
b.z = 5
for i in range(3):
    a.x = a.x + 10
    b.y = b.y * 2
print reads(a), reads(b), a.norm(), b.norm()

# an instance attribute hides the class's, which shows again once deleted
a.kind = 'mine'
a.norm = lambda: 'own'
print reads(a), a.norm(), reads(b)
del a.kind
del a.norm
print reads(a), a.norm()

# methods replaced and added on the class after they were called
def norm(self):
    return 'replaced'
old_norm = Point.__dict__['norm']
for step in range(2):
    print a.norm(), b.norm(),
    Point.norm = norm
    Point.extra = lambda self: 'extra'
    print a.norm(), b.extra(),
    Point.norm = old_norm
    del Point.extra
print read(a, 'extra')

# a class attribute made after the instances: theirs still win
Point.x = 'class x'
Point.z = 'class z'
print reads(a), reads(b)
del Point.x
del Point.z
print reads(a), reads(b)

# deleted and stored again, in a loop
for i in range(3):
    del b.y
    print read(b, 'y'),
    b.y = i
    print read(b, 'y'),
print

# reads and stores through the instance's own __dict__
d = a.__dict__
d['x'] = 'via dict'
print reads(a)
a.y = 'stored'
print d['y'], reads(a)
a.__dict__ = {'x': 'new dict'}
print reads(a)

# the class swapped
c = Point(7, 8)
print c.norm(), reads(c)
c.__class__ = Other
print c.norm(), reads(c)
c.__class__ = Point
c.x = 0
print c.norm(), reads(c)

# __getattr__ for what the instance lacks, __setattr__ for every store
class Lazy:
    def __init__(self):
        self.a = 1

    def __getattr__(self, name):
        return 'lazy ' + name

class Logged:
    def __init__(self):
        self.a = 1

    def __setattr__(self, name, value):
        print 'set', name, value
        self.__dict__[name] = value

l = Lazy()
print l.a, l.b
del l.a
print l.a
g = Logged()
g.a = 2
g.a = 3
print g.a
