# cPickle: 2.3's pickle formats.  Expected output comes from Python 2.3.
# A game's copy_reg, written here: 2.3's cPickle imports it when loaded,
# and new-style objects pickle through it.
import sys, new
_CR = """
dispatch_table = {}
_extension_registry = {}
_inverted_registry = {}
_extension_cache = {}
def pickle(ob_type, func, ctor=None):
    dispatch_table[ob_type] = func
def _reconstructor(cls, base, state):
    if base is object:
        return object.__new__(cls)
    obj = base.__new__(cls, state)
    base.__init__(obj, state)
    return obj
def __newobj__(cls, *args):
    return cls.__new__(cls, *args)
def _reduce_ex(self, proto):
    for base in self.__class__.__mro__:
        if hasattr(base, '__flags__') and not base.__flags__ & 512:
            break
    else:
        base = object
    if base is object:
        state = None
    else:
        if base is self.__class__:
            raise TypeError, "can't pickle %s objects" % base.__name__
        state = base(self)
    args = (self.__class__, base, state)
    try:
        getstate = self.__getstate__
    except AttributeError:
        try:
            d = self.__dict__
        except AttributeError:
            d = None
    else:
        d = getstate()
    if d:
        return _reconstructor, args, d
    return _reconstructor, args
def _slotnames(cls):
    names = []
    for c in cls.__mro__:
        if '__slots__' in c.__dict__:
            names.extend([n for n in c.__dict__['__slots__'] if n not in ('__dict__', '__weakref__')])
    return names
def add_extension(module, name, code):
    _extension_registry[(module, name)] = code
    _inverted_registry[code] = (module, name)
def pickle_complex(c):
    return complex, (c.real, c.imag)
pickle(complex, pickle_complex)
"""
cr = new.module('copy_reg')
exec _CR in cr.__dict__
sys.modules['copy_reg'] = cr

import cPickle, cStringIO
print cPickle.HIGHEST_PROTOCOL, cPickle.format_version, cPickle.compatible_formats
print issubclass(cPickle.PicklingError, cPickle.PickleError), issubclass(cPickle.UnpicklingError, cPickle.PickleError)
print issubclass(cPickle.UnpickleableError, cPickle.PicklingError), issubclass(cPickle.BadPickleGet, cPickle.UnpicklingError)

# ---- byte-identical dumps (dicts have one key: 2.3's dict order is its own)
class C:
    pass
class G:
    def __init__(self, a, b):
        self.a = a
        self.b = b
    def __getinitargs__(self):
        return (self.a, self.b)
class S:
    def __getstate__(self):
        return ('st', 1)
    def __setstate__(self, st):
        self.got = st
class N(object):
    pass
def func():
    pass
c = C(); c.v = 5
g = G('ab' + 'c', 2)
s = S()
n = N(); n.q = 'hello'
shared = 'sh' + 'ared'
values = [None, True, False, 0, 1, 255, 256, 65535, 65536, -1, -256, 2147483647, -2147483648,
          2147483648L, -2147483649L, 0L, 1L, -1L, 255L, -128L, 128L, 2 ** 70, -2 ** 64,
          0.0, -0.0, 0.1, 1.5, -2.25, 1e300, 1e-300, 3.141592653589793,
          '', 'a', 'ab', 'it\'s "q"\n\t\x00\xff', 'x' * 300,
          u'', u'a', u'ab', u'\xe9\u1234\n\\', u'\U00012345',
          (), (1,), (1, 2), (1, 2, 3), (1, 2, 3, 4), ((), ((),)),
          [], [1], [1, 2], range(5), [[]], {}, {'k': 'v'}, {1: [2]},
          [shared, shared], (shared, shared), [(shared,), (shared,)],
          c, g, s, [c, c], C, G, func, len, cPickle.dumps, n, [n, n], 1 + 2j, N,
          [u'uni', u'uni'], ('tu' + 'p', 'tu' + 'p')]
for v in values:
    for p in (0, 1, 2):
        print p, repr(cPickle.dumps(v, p))
big = range(2500)
for p in (1, 2):
    d = cPickle.dumps(big, p)
    print p, len(d), d.count('e'), d.count('(') , d[:12].encode('hex'), cPickle.loads(d) == big
bigd = {}
for i in range(1001):
    bigd[i] = i
d = cPickle.dumps(bigd, 1)
print len(d), d.count('u'), cPickle.loads(d) == bigd
print repr(cPickle.dumps(range(3), -1))
l = []
l.append(l)
for p in (0, 1, 2):
    print repr(cPickle.dumps(l, p))
t = ([],)
t[0].append(t)
for p in (0, 1, 2):
    print repr(cPickle.dumps(t, p))

# ---- pickles written by 2.3, loaded here
lits = [
    "(lp1\n(i__main__\nC\np2\n(dp3\nS'y'\n(dp4\nS'k'\nVv\xe9\np5\nssS'x'\n(lp6\nI1\naS'two'\np7\na(F3.5\nNtp8\nasbag2\na(I1\nI2\ntp9\na(dp10\nS'a'\nL1L\nsS'b'\nI-70000\nsaI01\naS'xxx'\np11\na.",
    ']q\x01((c__main__\nC\nq\x02oq\x03}q\x04(U\x01y}q\x05U\x01kX\x03\x00\x00\x00v\xc3\xa9q\x06sU\x01x]q\x07(K\x01U\x03twoq\x08(G@\x0c\x00\x00\x00\x00\x00\x00Ntq\teubh\x03(K\x01K\x02tq\n}q\x0b(U\x01aL1L\nU\x01bJ\x90\xee\xfe\xffuI01\nU\x03xxxq\x0ce.',
    '\x80\x02]q\x01((c__main__\nC\nq\x02oq\x03}q\x04(U\x01y}q\x05U\x01kX\x03\x00\x00\x00v\xc3\xa9q\x06sU\x01x]q\x07(K\x01U\x03twoq\x08G@\x0c\x00\x00\x00\x00\x00\x00N\x86q\teubh\x03K\x01K\x02\x86q\n}q\x0b(U\x01a\x8a\x01\x01U\x01bJ\x90\xee\xfe\xffu\x88U\x03xxxq\x0ce.',
]
for data in lits:
    r = cPickle.loads(data)
    inst = r[0]
    items = r[3].items()
    items.sort()
    keys = inst.__dict__.keys()
    keys.sort()
    print r[0] is r[1], r[2], items, r[4], r[5], inst.__class__.__name__
    print keys, inst.x, inst.y, type(inst.y['k'])
    print type(r[3]['a']), type(r[3]['b'])
print cPickle.loads("(S'a\\x41\\101\\n'\np1\ng1\nt.")
print cPickle.loads("I2147483648\n."), type(cPickle.loads("I2147483648\n."))  # 32-bit: past a C long there, so a long
print repr(cPickle.loads("F0.10000000000000001\n.")), repr(cPickle.loads("G?\xb9\x99\x99\x99\x99\x99\x9a."))
print repr(cPickle.loads("Vab\\u00e9\\u1234\n.")), repr(cPickle.loads("X\x02\x00\x00\x00\xc3\xa9."))
print cPickle.loads('\x80\x02\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x00\x01.'), cPickle.loads('\x8b\x02\x00\x00\x00\xff\x7f.')
print cPickle.loads("c__builtin__\nlen\n(S'abc'\ntR."), cPickle.loads('c__main__\nfunc\n.') is func
print cPickle.loads("(S'x'\nI3\ni__main__\nG\n(dp1\nS'a'\nS'x'\nsS'b'\nI3\nsb.").b
print cPickle.loads('\x80\x02c__main__\nN\nq\x01)\x81q\x02}q\x03U\x01qU\x05helloq\x04sb.').q
print cPickle.loads("(I1\nI2\nI3\n0I4\nt."), cPickle.loads("(I1\n(I2\n1I3\nt."), cPickle.loads("(I7\n2t.")

# ---- round trips
class K:
    def __init__(self, *a):
        self.a = a
for p in (0, 1, 2):
    x = [1, 2]
    obj = {'list': x, 'again': x, 'tup': (x, x), 'inst': G([3], 'q'), 'st': S(), 'k': K(1, 2),
           'new': n, 'uni': u'\u20ac', 'neg': -5, 'big': 10 ** 20, 'f': 2.5, 'nested': [[[[]]]]}
    y = cPickle.loads(cPickle.dumps(obj, p))
    print p, y['list'] is y['again'], y['tup'][0] is y['list'], y['tup'], y['inst'].a, y['inst'].b
    print y['st'].got, y['k'].a, y['new'].q, y['new'].__class__ is N, repr(y['uni']), y['big'], y['nested']
    rl = cPickle.loads(cPickle.dumps(l, p))
    print rl[0] is rl, len(rl)
    # 2.3's own loader could not read back its protocol 0 recursive tuple
    try:
        rt = cPickle.loads(cPickle.dumps(t, p))
        print rt[0][0] is rt, type(rt)
    except cPickle.UnpicklingError, e:
        print 'UnpicklingError', e

# ---- Pickler / Unpickler
f = cStringIO.StringIO()
pk = cPickle.Pickler(f, 1)
a = ['sh', 'are']
print pk.dump(a) is pk, len(pk.memo)
pk.dump(a)
pk.clear_memo()
pk.dump(a)
print repr(f.getvalue())
up = cPickle.Unpickler(cStringIO.StringIO(f.getvalue()))
r1 = up.load(); r2 = up.load(); r3 = up.load()
mk = up.memo.keys()
mk.sort()
print r1, r1 is r2, r1 is r3, mk
try:
    up.load()
except EOFError:
    print 'EOFError at end'
f = cStringIO.StringIO()
cPickle.dump({'x': 1}, f)
cPickle.dump([2], f, 2)
f.seek(0)
print cPickle.load(f), cPickle.load(f)
def pid(o):
    if isinstance(o, str) and o.startswith('ext:'):
        return o[4:]
    return None
for p in (0, 1):
    f = cStringIO.StringIO()
    pk = cPickle.Pickler(f, p)
    pk.persistent_id = pid
    pk.dump(['ext:one', 'plain', 'ext:two'])
    print repr(f.getvalue())
    up = cPickle.Unpickler(cStringIO.StringIO(f.getvalue()))
    up.persistent_load = lambda key: 'loaded ' + key
    print up.load()
    up = cPickle.Unpickler(cStringIO.StringIO(f.getvalue()))
    seen = []
    up.persistent_load = seen
    print up.load(), seen
try:
    cPickle.loads('P1\n.')
except cPickle.UnpicklingError, e:
    print 'UnpicklingError', e
pk = cPickle.Pickler(cStringIO.StringIO())
pk.fast = 1
deep = []
for i in range(60):
    deep = [deep]
pk.dump(deep)
cyc = []
for i in range(60):
    cyc = [cyc]
cyc[0][0].append(cyc)
try:
    pk.dump(cyc)
except ValueError, e:
    print 'ValueError', str(e)[:50]
up = cPickle.Unpickler(cStringIO.StringIO("c__main__\nC\n."))
up.find_global = None
try:
    up.load()
except cPickle.UnpicklingError, e:
    print 'UnpicklingError', e
up = cPickle.Unpickler(cStringIO.StringIO("c__main__\nC\n."))
up.find_global = lambda m, n: (m, n)
print up.load()
pk = cPickle.Pickler(2)
pk.dump(5)
print repr(pk.getvalue())

# ---- extension codes (protocol 2)
cr.add_extension('__main__', 'C', 240)
print repr(cPickle.dumps(C, 2)), repr(cPickle.dumps(C, 1)), cPickle.loads('\x80\x02\x82\xf0.') is C
try:
    cPickle.loads('\x80\x02\x82\x07.')
except ValueError, e:
    print 'ValueError', e

# ---- errors while pickling
def outer():
    def inner():
        pass
    return inner
for bad in (outer(), lambda: 1):
    try:
        cPickle.dumps(bad)
    except cPickle.PicklingError, e:
        print 'PicklingError', str(e).split(':')[0][:14], str(e).split(':')[1]
try:
    cPickle.dumps(1, 3)
except ValueError, e:
    print 'ValueError', e
deep = []
for i in range(2000):
    deep = [deep]
try:
    cPickle.dumps(deep)
except RuntimeError, e:
    print 'RuntimeError', e
try:
    cPickle.loads(u'N.')
except TypeError, e:
    print 'TypeError', e

# ---- damaged pickles
bad = ['', 'I1', 'I12x\n.', 'S\'abc\n.', 'Sabc\n.', 'q', '}q', '(t', 'a.', 's.', 'N', 'Z.', '0.', '2.', 'g5\n.', 'h\x05.', 'j\x05\x00\x00\x00.',  # 32-bit: I99999999999 gives a long
 '.', 'T\xff\xff\xff\xff', 'U\x05ab', '(1.', 'N1.', 'F1.5x\n.', 'L12x\n.', 'Lx\n.', '\x80\x03.', '\x00', 'N\x00', 'cno_such_mod\nx\n.', 'c__builtin__\nno_such\n.',
 'P12\n.', 'NQ.', ']N\x81.', 'N)\x81.', '\x8a\xff', '\x85.', 'X\x03\x00\x00\x00\xff\xfe\xfd.', 'Vab\\u12\n.', 'S"a\\x4"\n.', 'S"a\\"\n.', 'I\n.', 'Nb.', '(Nd.', 'N\x82\x01.', 'N\x82\x00.',
 'p1\n.', 'Nq\x01h\x01h\x01\x87.', 'I0x1f\n.', 'I017\n.', 'I 5\n.', 'I5L\n.', 'I99999999999\n.', 'L12L\n.', 'F1e999\n.', 'I01\n.', 'I00\n.', 'I1\n\x00', 'K\x01K\x02K\x03(K\x04u.', '}K\x01s.', ']K\x01K\x02(e.',
 'S"ab\\101\\n\\q"\n.', "S'a'   \n.", 'Vx\\\\u0041\\u0041\n.']
for b in bad:
    try:
        print repr(b), '->', repr(cPickle.loads(b))
    except Exception, e:
        print repr(b), '!!', e.__class__.__name__, e
print repr(cPickle.loads('(' * 5000 + 'l' * 5000 + '.'))[:10]
print len(cPickle.loads(']' + 'q\x00h\x00a' * 3 + '.'))
