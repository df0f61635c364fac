# marshal: 2.3's format both ways, files, and its errors on damaged data.
import marshal
try:
    import nt as osmod
except ImportError:
    import posix as osmod

values = [0, 1, -1, 2147483647, -2147483648, 5L, -5L, 2L**100, -(2L**31), 'abc', '',
          '\x00\xff', u'\xe9t\xe9', u'', 1.5, -0.25, 1e100, 1j, 2.5-1j, None, True, False,
          Ellipsis, (), (1, 'a'), [1, [2, (3,)]], {'a': 1}, {1: [2]},
          ((1, 2), {'k': (u'v',)})]
for v in values:
    s = marshal.dumps(v)
    back = marshal.loads(s)
    print repr(s), repr(back), back == v, type(back) is type(v)

bad = ['', 'Z', 'y', '?', 's\x05\x00\x00\x00ab', '(\x02\x00\x00\x00i\x01\x00\x00\x00',
       '[\x03\x00\x00\x00N', '{N', 'c', 's\xff\xff\xff\xff', 'u\x02\x00\x00\x00a',
       'f\x091.5']
for s in bad:
    try:
        print repr(marshal.loads(s))
    except (ValueError, EOFError), e:
        print e.__class__.__name__, e
print repr(marshal.loads('i\x01\x00\x00\x00trailing'))
print repr(marshal.loads('{i\x01\x00\x00\x00N0'))
print marshal.loads('S') is StopIteration, marshal.dumps(StopIteration)
print marshal.loads(marshal.dumps([StopIteration]))[0] is StopIteration

try:
    marshal.dumps(object())
except ValueError, e:
    print 'ValueError', e
try:
    marshal.dumps([1, open])
except ValueError, e:
    print 'ValueError', e
try:
    marshal.dumps(1, 2)
except TypeError, e:
    print 'TypeError', e
try:
    marshal.loads(5)
except TypeError, e:
    print 'TypeError', e
try:
    marshal.dump(1, 'notafile')
except TypeError, e:
    print 'TypeError', e
try:
    marshal.load('notafile')
except TypeError, e:
    print 'TypeError', e

name = 'mod_marshal.tmp'
f = open(name, 'wb')
marshal.dump((1, 'two'), f)
marshal.dump([3.0], f)
marshal.dump(u'four', f)
f.close()
f = open(name, 'rb')
print repr(marshal.load(f)), f.tell()
print repr(marshal.load(f)), f.tell()
print repr(marshal.load(f)), f.tell()
try:
    marshal.load(f)
except EOFError, e:
    print 'EOFError', e
f.close()
osmod.remove(name)

def f(a, b=2):
    return a + b
code = marshal.loads(marshal.dumps(f.func_code))
print code.co_name, code.co_argcount, code.co_varnames
import new
g = new.function(code, globals())
print g(40, 2), g.func_name, g.func_defaults
print new.function(code, globals(), 'h', (5,))(1), new.function(code, {}, 'h', (5,)).func_name
# 2**40 is a long on 32-bit Windows: written with the 'l' code (hand-written expectation)
print repr(marshal.dumps(2**40))
print repr(marshal.dumps(-2**31)), repr(marshal.dumps(2**31))   # 32-bit: 2**31 is a long, and so is its negation
print [n for n in dir(marshal) if not n.startswith('_')]
