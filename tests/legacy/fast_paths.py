# Cases the eval loop handles itself (small ints, floats, simple string
# formatting, len/int/ord/chr, calls of legacy functions and methods,
# attribute reads and stores on classic instances) next to their neighbours
# that it leaves to the general paths: both must keep 2.3's results.
import sys

def show(label, thunk):
    try:
        print label, repr(thunk())
    except Exception, e:
        print label, 'raises', e.__class__.__name__, e

# --- small ints and floats
for a, b in [(7, 3), (-7, 3), (7, -3), (-7, -3), (0, 5), (1073741823, 1073741823), (-1073741824, 2)]:
    print a + b, a - b, a * b, a / b, a % b, a // b, a & b, a < b, a == b, a >= b
show('int / 0', lambda: 7 / 0)
show('int % 0', lambda: 7 % 0)
show('int // 0', lambda: 7 // 0)
show('product beyond 32 bits', lambda: 65536 * 65536)  # 32-bit
show('sum beyond 32 bits', lambda: 2147483647 + 1)  # 32-bit
show('bool + int', lambda: True + 1)
show('long * int', lambda: 3L * 4)
show('long / int', lambda: 7L / 2)
show('float mix', lambda: (1.5 + 2, 2 - 0.25, 3 * 0.5, 7 / 2.0, 1 / 3.0, -0.0 * 1))
show('float / 0.0', lambda: 1.5 / 0.0)
show('int / 0.0', lambda: 1 / 0.0)
show('float / 0', lambda: 1.5 / 0)
show('float %', lambda: 7.5 % 2)
show('float //', lambda: 7.5 // 2)
show('compare mix', lambda: (1 < 2.5, 3 == 3.0, 2 > True, 1 is 1, None is not None))
x = 10
x += 5
x -= 3
x *= 2
x /= 5
x %= 3
print 'in place', x
f = 1.25
f *= 4
f /= 2
print 'in place float', f
s = 'ab'
s += 'cd'
print s + 'ef', s * 2

# --- string formatting
show('fmt1', lambda: '%s:%d:%5.2f:%x|%-6s' % ('item', 42, 10.5, 255, 'ab'))
show('fmt2', lambda: '%05d|%-5d|%5s|%.2s|%X|%%|%i' % (-42, 7, 'x', 'hello', 3054, 9))
show('fmt3', lambda: '%f %.0f %.1f %08.3f %-9.2f|' % (2.5, 0.5, 0.25, -3.14159, 1.005))
show('fmt single', lambda: 'n=%d' % 5)
show('fmt single str', lambda: '[%s]' % 'abc')
show('fmt str of int', lambda: '%s %5s %-5s|' % (12, -3, 4))
show('fmt negative hex', lambda: '%x' % -1)  # 32-bit
show('fmt long', lambda: '%d %s %x' % (5L, 6L, 255L))
show('fmt bool', lambda: '%s %d' % (True, False))
show('fmt float as s', lambda: '%s' % 1.5)
show('fmt big float', lambda: '%f' % 1e50)
show('fmt unicode arg', lambda: '%s-%s' % ('a', u'b'))
show('fmt too few', lambda: '%s %s' % ('a',))
show('fmt too many', lambda: '%s' % ('a', 'b'))
show('fmt no args left', lambda: 'plain' % ())
show('fmt bad char', lambda: '%y' % 3)
show('fmt incomplete', lambda: 'abc%' % ())
show('fmt mapping', lambda: '%(a)s/%(b)d' % {'a': 'x', 'b': 2})
show('fmt star', lambda: '%*d' % (5, 3))
show('fmt flags', lambda: '%+d % d %#x' % (5, 5, 255))
show('fmt float to d', lambda: '%d' % 3.7)
show('fmt tuple arg', lambda: '%s' % ((1, 2),))
show('fmt latin-1', lambda: '%s|%-4s|' % ('\xe9t\xe9', '\xff'))
show('fmt width', lambda: '%10.3f|%-10d|%3s' % (3.14159, 12, 'abcdef'))

# --- len, int, ord, chr
class Sized:
    def __len__(self):
        return 3
show('len', lambda: (len('abc'), len([1, 2]), len((1,)), len({1: 2}), len(u'\xe9'), len(Sized())))
show('len bad', lambda: len(5))
show('len none', lambda: len(None))
show('int', lambda: (int(5), int(-2.7), int(2.7), int('12'), int(7L), int(True), int(1e10)))  # 32-bit
show('int inf', lambda: int(1e400))
show('int str bad', lambda: int('x'))
show('ord', lambda: (ord('a'), ord('\xff'), ord(u'a')))
show('ord long', lambda: ord('ab'))
show('ord int', lambda: ord(5))
show('chr', lambda: (chr(65), chr(0), chr(255), chr(66L)))
show('chr 256', lambda: chr(256))
show('chr -1', lambda: chr(-1))
import __builtin__
saved = __builtin__.len
__builtin__.len = lambda x: 'rebound'
show('rebound len', lambda: len('abc'))
__builtin__.len = saved
show('restored len', lambda: len('abc'))

# --- calls
def f3(a, b, c=3, *rest, **kw):
    return a, b, c, rest, kw
def f2(a, b):
    return a - b
show('call exact', lambda: f2(5, 2))
show('call default', lambda: f3(1, 2))
show('call rest', lambda: f3(1, 2, 3, 4, z=5))
show('call keyword', lambda: f2(b=1, a=4))
show('call too few', lambda: f2(1))
show('call too many', lambda: f2(1, 2, 3))

class Base:
    kind = 'base'
    def __init__(self, v=0):
        self.v = v
    def get(self):
        return self.v
    def add(self, n, m=1):
        self.v = self.v + n * m
        return self.v
class Derived(Base):
    def get(self):
        return Base.get(self) * 10
b = Base(4)
d = Derived(5)
show('method', lambda: (b.get(), d.get(), b.add(2), b.add(1, m=3), d.add(1)))
show('unbound', lambda: Base.get(d))
show('bound too many', lambda: b.get(1))
m = d.get
show('held method', lambda: m())

# --- attributes of classic instances
show('missing', lambda: b.nothing)
b.extra = 1
del b.extra
show('deleted', lambda: b.extra)
def delete_missing():
    del b.never
show('delete missing', delete_missing)
show('class attr', lambda: (b.kind, d.kind))
d.kind = 'own'
show('shadowed', lambda: (d.kind, Derived.kind))
class Hooked:
    def __getattr__(self, name):
        return 'hook:' + name
h = Hooked()
h.real = 1
show('hooked', lambda: (h.real, h.other))
class Late:
    pass
l = Late()
l.a = 1
show('late before', lambda: l.b)
Late.__getattr__ = lambda self, name: 'late:' + name
show('late after', lambda: (l.a, l.b))
del Late.__getattr__
show('late removed', lambda: l.b)
class Guarded:
    def __setattr__(self, name, value):
        self.__dict__[name] = ('guarded', value)
g = Guarded()
g.x = 5
show('guarded', lambda: g.x)
class Plain:
    pass
p = Plain()
p.y = 1
Plain.__setattr__ = lambda self, name, value: self.__dict__.__setitem__(name, value * 2)
p.y = 4
show('setattr added', lambda: p.y)
del Plain.__setattr__
p.y = 4
show('setattr removed', lambda: p.y)
class NewStyle(object):
    def _get(self):
        return 'prop'
    prop = property(_get)
    def __getattr__(self, name):
        return 'new:' + name
n = NewStyle()
n.z = 3
show('new-style', lambda: (n.prop, n.z, n.missing))
def set_prop():
    n.prop = 1
show('set property', set_prop)
class Failing(Exception):
    pass
e = Failing('m')
e.code = 7
show('exception attrs', lambda: (e.code, e.args))
def dict_keys(obj):
    keys = obj.__dict__.keys()
    keys.sort()
    return keys
show('instance dict', lambda: dict_keys(b))
show('class swap', lambda: (b.__class__.__name__, d.__class__.__name__))
b.__class__ = Derived
show('after swap', lambda: b.get())

# --- global names (looked up again whenever either dict changes)
def use_name():
    return shadow
show('builtin missing', use_name)
shadow = 'global'
show('global made', use_name)
shadow = 'rebound'
show('global rebound', use_name)
del shadow
show('global deleted', use_name)
def use_len():
    return len('abcd')
show('builtin len', use_len)
len = lambda x: 'module len'
show('module shadows builtin', use_len)
del len
show('shadow deleted', use_len)
__builtin__.shadow = 'from builtins'
show('builtin added', use_name)
del __builtin__.shadow
show('builtin removed', use_name)
namespace = {'shadow': 'exec globals'}
exec 'def other():\n    return shadow\n' in namespace
show('other globals', namespace['other'])
show('own globals', use_name)
namespace['shadow'] = 'changed'
show('other changed', namespace['other'])
def counter():
    global tally
    tally = tally + 1
    return tally
tally = 0
for i in range(3):
    counter()
show('global updated in loop', lambda: tally)
