# _sre.compile() called with the code of a pattern compiled before (the
# translation known) and with codes next to it: other item types, words out
# of range, other flags, group counts and group indexes, bad arguments
import _sre
import minire

def attempt(label, f):
    try:
        p = f()
    except Exception, e:
        print label, '->', e.__class__.__name__, e
        return
    m = p.search('xx ab12 cd')
    print label, '=', p.pattern, p.flags, p.groups, p.groupindex, m and (m.span(), m.groups(), m.lastindex)

code, groups, names = minire.compile_code('([a-z]+)([0-9]*)')
minire.compile('([a-z]+)([0-9]*)')
longs = [long(c) for c in code]
bools = [c == 1 and True or c for c in code]
wide = [c + 65536 for c in code]
CALLS = [
    ('again', lambda: _sre.compile('p', 0, code, groups, {}, [None] * (groups + 1))),
    ('named', lambda: _sre.compile('p', 0, code, groups, {'w': 1}, [None, 'w', None])),
    ('fewer groups', lambda: _sre.compile('p', 0, code, 1, {}, [None, None])),
    ('ignorecase', lambda: _sre.compile('p', 2, code, groups, {}, [None] * 3)),
    ('long flags', lambda: _sre.compile('p', 0L, code, groups, {}, [None] * 3)),
    ('long groups', lambda: _sre.compile('p', 0, code, 2L, {}, [None] * 3)),
    ('longs', lambda: _sre.compile('p', 0, longs, groups, {}, [None] * 3)),
    ('bools', lambda: _sre.compile('p', 0, bools, groups, {}, [None] * 3)),
    ('wide', lambda: _sre.compile('p', 0, wide, groups, {}, [None] * 3)),
    ('tuple', lambda: _sre.compile('p', 0, tuple(code), groups, {}, [None] * 3)),
    ('two', lambda: _sre.compile('p', 0)),
    ('seven', lambda: _sre.compile('p', 0, code, groups, {}, [None] * 3, 0)),
    ('bad flags', lambda: _sre.compile('p', 'x', code, groups, {}, [None] * 3)),
    ('unicode source', lambda: _sre.compile(u'p', 0, code, groups, {}, [None] * 3)),
]
for label, f in CALLS:
    attempt(label, f)
print repr(_sre.compile)[:27]
