# getattr, hasattr, int() and str() of their common arguments, which the
# runtime answers without the general versions, next to the calls that still
# take those: both must keep 2.3's results and messages.

def show(label, thunk):
    try:
        print label, repr(thunk())
    except Exception, e:
        print label, 'raises', e.__class__.__name__, e

class Plain:
    x = 1
    def m(self):
        return 'm'

class Hooked(Plain):
    def __getattr__(self, name):
        if name == 'boom':
            raise ValueError('boom')
        return 'hooked ' + name

class Raising(object):
    def bad(self):
        raise KeyError('k')
    bad = property(bad)

p, h, r = Plain(), Hooked(), Raising()
p.y = 2
for label, obj, name in [('instance', p, 'y'), ('class attr', p, 'x'), ('missing', p, 'z'),
                         ('hook', h, 'z'), ('hook raises', h, 'boom'), ('property raises', r, 'bad'),
                         ('tuple.count', (1,), 'count'), ('int.bit_length', 5, 'bit_length'),
                         ('int.real', 5, 'real'), ('float.hex', 1.5, 'hex'), ('str.format', 'a', 'format'),
                         ('list.copy', [], 'copy'), ('str.upper', 'a', 'upper'), ('dict.has_key', {}, 'has_key'),
                         ('tuple.__len__', (), '__len__'), ('unicode.lower', u'A', 'lower')]:
    show(label + ' hasattr', lambda: hasattr(obj, name))
    show(label + ' getattr', lambda: getattr(obj, name, 'default') == 'default')
show('bound method', lambda: getattr(p, 'm')())
show('unicode name', lambda: getattr(p, u'y'))
show('unicode name hasattr', lambda: hasattr(p, u'zz'))
show('non-ascii unicode name', lambda: getattr(p, u'\xe9'))
show('int name', lambda: getattr(p, 1))
show('int name hasattr', lambda: hasattr(p, 1))
show('one arg', lambda: getattr(p))
show('four args', lambda: getattr(p, 'x', 1, 2))
show('hasattr three args', lambda: hasattr(p, 'x', 1))
show('keywords', lambda: getattr(p, 'x', default=1))
show('missing, no default', lambda: getattr(p, 'zz'))
show('class getattr', lambda: getattr(Plain, 'zz'))
show('changed class', lambda: ('w' in Plain.__dict__, setattr(Plain, 'w', 3), hasattr(p, 'w'), getattr(p, 'w')))

for text in ['0', '7', '12', '000000007', '123456789', '1234567890', '99999', '-5', '+5', ' 5', '5 ',
             '', ' ', '1_0', '12a', 'a', '\xb2', '0x10', '1e3', '1.5', '-', '\t7\n']:
    show('int(%r)' % text, lambda: int(text))
show('int(u)', lambda: int(u'42'))
show('int base', lambda: int('77', 8))
show('long', lambda: long('123456789'))
for value in [0, 7, -7, 123456789, -2147483647, 2147483647, True, 'text', u'uni', 2L, 1.5, None, (1,)]:
    show('str(%r)' % (value,), lambda: str(value))

# dict's keys/values/items/has_key, which are C methods here as in 2.3
d = {1: 2}
for label, f in [('keys(1)', lambda: d.keys(1)), ('has_key()', lambda: d.has_key()),
                 ('has_key(1, 2)', lambda: d.has_key(1, 2)), ('items(1, 2)', lambda: d.items(1, 2)),
                 ('has_key([])', lambda: d.has_key([])), ('has_key({})', lambda: {}.has_key({})),
                 ('unbound keys', lambda: dict.keys(d)), ('values', lambda: d.values()),
                 ('items', lambda: d.items()), ('has_key hit', lambda: d.has_key(1)),
                 ('has_key miss', lambda: d.has_key(3))]:
    show(label, f)
class MyDict(dict):
    def keys(self):
        return 'own keys'
class Plain(dict):
    pass
show('subclass own keys', lambda: MyDict.keys(MyDict(a=1)))
show('subclass inherited keys', lambda: Plain.keys(Plain(a=1)))
show('str.join', lambda: str.join('-', ['a', 'b']))
show('str.split', lambda: str.split('a b'))
show('list.sort unbound', lambda: (list.sort([2, 1]), 0)[1])
class Counted(dict):
    pass
c = Counted(a=1)
show('subclass instance keys', lambda: (c.keys(), c.items(), c.values(), c.has_key('a'), c.has_key('b')))
show('subclass instance keys(1)', lambda: c.keys(1))
class Late:
    pass
late = Late()
show('miss, then the class gains it', lambda: (hasattr(late, 'q'), setattr(Late, 'q', 1), hasattr(late, 'q')))
show('miss, then the instance gains it', lambda: (hasattr(late, 'r'), setattr(late, 'r', 1), hasattr(late, 'r')))
show('miss, then __getattr__ comes', lambda: (hasattr(late, 's'), setattr(Late, '__getattr__', lambda self, n: n), hasattr(late, 's')))

# Reads from classic classes themselves
class Base:
    kind = 'base'
    def m(self, x):
        return ('m', x)
class Derived(Base):
    def __getattr__(self, name):
        return 'instance hook ' + name
    def m(self, x):
        return Base.m(self, x) + ('derived',)
show('class value', lambda: (Derived.kind, Base.kind))
show('unbound call', lambda: Derived().m(2))
show('unbound repr', lambda: repr(Base.m)[:22])
show('class names', lambda: (Derived.__name__, Derived.__module__, [b.__name__ for b in Derived.__bases__]))
show('class dict', lambda: ('m' in Derived.__dict__, 'kind' in Derived.__dict__))
show('class miss', lambda: Derived.nothing)
show('class miss getattr', lambda: getattr(Derived, 'nothing', 'dflt'))
show('class miss hasattr', lambda: hasattr(Derived, 'nothing'))
Base.later = 5
show('class value added later', lambda: (Derived.later, Base.later))
del Base.later
show('class value deleted', lambda: Derived.later)
