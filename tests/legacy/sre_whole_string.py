# search, match, findall, sub and split of a whole str next to the calls
# beside it: positions, keywords, unicode and str-subclass subjects, named
# groups, patterns that can match empty, replacement callables (patterns
# compiled by minire)
import sys
import minire

class Text(str):
    pass

def show(label, f):
    try:
        r = f()
    except:
        t, v = sys.exc_info()[:2]
        print label, '->', t.__name__, v
        return
    if hasattr(r, 'span'):
        r = ('match', r.span(), r.groups(), type(r.string).__name__, r.pos, r.endpos)
    print label, '=', repr(r)

CALLS = [
    ('search(s)', lambda p, s: p.search(s)),
    ('match(s)', lambda p, s: p.match(s)),
    ('search(s, 2)', lambda p, s: p.search(s, 2)),
    ('match(s, 1, 5)', lambda p, s: p.match(s, 1, 5)),
    ('search(pattern=s)', lambda p, s: p.search(pattern=s)),
    ('search(s, pos=3)', lambda p, s: p.search(s, pos=3)),
    ('search()', lambda p, s: p.search()),
    ('match(s, 1, 2, 3)', lambda p, s: p.match(s, 1, 2, 3)),
    ('search(5)', lambda p, s: p.search(5)),
    ('search(unicode)', lambda p, s: p.search(unicode(s))),
    ('match(Text)', lambda p, s: p.match(Text(s))),
    ('findall(s)', lambda p, s: p.findall(s)),
    ('findall(unicode)', lambda p, s: p.findall(unicode(s))),
    ('findall(Text)', lambda p, s: p.findall(Text(s))),
    ('findall(s, 3)', lambda p, s: p.findall(s, 3)),
    ('split(s)', lambda p, s: p.split(s)),
    ('split(s, 1)', lambda p, s: p.split(s, 1)),
    ('split(unicode)', lambda p, s: p.split(unicode(s))),
    ('split(Text)', lambda p, s: p.split(Text(s))),
    ("sub('#', s)", lambda p, s: p.sub('#', s)),
    ("sub('#', unicode)", lambda p, s: p.sub('#', unicode(s))),
    ("sub('#', Text)", lambda p, s: p.sub('#', Text(s))),
    ("sub('#', s, 1)", lambda p, s: p.sub('#', s, 1)),
    ('sub(callable, s)', lambda p, s: p.sub(lambda m: '[' + m.group() + ']', s)),
    ("sub('#')", lambda p, s: p.sub('#')),
    ("sub('#', 5)", lambda p, s: p.sub('#', 5)),
]

for text in ['[0-9]+', '([a-z])([0-9])', '(?P<d>[0-9])', 'x*', '']:
    p = minire.compile(text)
    for s in ['ab12c3 d45', '']:
        print '--', repr(text), repr(s)
        for label, f in CALLS:
            show(label, lambda: f(p, s))

# the match knows its pattern and string
p = minire.compile('([0-9])')
s = 'a1b2'
m = p.search(s)
print m.re is p, m.string is s, m.group(1), m.start(1), m.lastindex
m = p.match('1')
print m.re is p, m.span(), m.regs
