# The methods and attributes of match objects, called well and badly, for a
# pattern with plain groups only and for one with named groups (the two kinds
# of match _sre makes), and findall, split and sub of patterns that never
# match empty (patterns compiled by minire).
import sys
import minire

def show(label, f):
    try:
        r = f()
    except:
        t, v = sys.exc_info()[:2]
        print label, '->', t.__name__, v
    else:
        print label, '=', repr(r)

CALLS = [
    ('group()', lambda m: m.group()),
    ('group(0, 2, 1)', lambda m: m.group(0, 2, 1)),
    ('group(True)', lambda m: m.group(True)),
    ('group(3)', lambda m: m.group(3)),
    ('group(-1)', lambda m: m.group(-1)),
    ('group(1.0)', lambda m: m.group(1.0)),
    ('group(None)', lambda m: m.group(None)),
    ("group('x')", lambda m: m.group('x')),
    ("group('g1')", lambda m: m.group('g1')),
    ('group(x=1)', lambda m: m.group(x=1)),
    ('groups()', lambda m: m.groups()),
    ("groups('-')", lambda m: m.groups('-')),
    ("groups(default='-')", lambda m: m.groups(default='-')),
    ('groups(1, 2)', lambda m: m.groups(1, 2)),
    ('groups(x=1)', lambda m: m.groups(x=1)),
    ('groupdict()', lambda m: m.groupdict()),
    ('start(), end(), span()', lambda m: (m.start(), m.end(), m.span())),
    ('start(2), end(2), span(2)', lambda m: (m.start(2), m.end(2), m.span(2))),
    ("start('x'), end('x')", lambda m: (m.start('x'), m.end('x'))),
    ('start(1, 2)', lambda m: m.start(1, 2)),
    ('end(1, 2)', lambda m: m.end(1, 2)),
    ('span(1, 2)', lambda m: m.span(1, 2)),
    ('span(5)', lambda m: m.span(5)),
    ('start(x=1)', lambda m: m.start(x=1)),
    ('attributes', lambda m: (m.string, m.pos, m.endpos, m.lastindex, m.lastgroup, m.regs)),
    ('type', lambda m: type(m).__name__),
    ('unknown attribute', lambda m: m.nothing),
]

for text in ['(a+)(b)?c', '(?P<x>a+)(b)?c']:
    p = minire.compile(text)
    for how in ('search', 'match'):
        m = getattr(p, how)('xaacd')
        if m is None:
            print text, how, None
            continue
        print text, how, m.re is p
        for label, f in CALLS:
            show('  ' + label, lambda f=f, m=m: f(m))

# findall, split and sub where no match can be empty
CASES = [
    ('\\d+', 'a1b22c333', 'd'),
    ('(\\d)(x)?', '1x23x', 'e'),
    ('(x)|(y)', 'axbyc', 'f'),
    ('[a-z]', '', 'g'),
    (',', 'a,b,,c,', 'h'),
]
for text, s, repl in CASES:
    p = minire.compile(text)
    print repr(text), repr(s)
    print '   ', p.findall(s), p.findall(s, 2), p.findall(s, 1, 4)
    print '   ', p.split(s), p.split(s, 1), p.split(s, -1), p.split(s, maxsplit=2)
    print '   ', p.sub(repl, s), p.subn(repl, s, 1), p.sub(repl, s, -1), p.subn(u'-', s)
    print '   ', p.split(u'1a,2'), p.findall(u'1,a')

# search and match called with keywords, too many or too few arguments
p = minire.compile('a')
KEYWORDS = [
    ("search('xa', x=1)", lambda: p.search('xa', x=1)),
    ("search('xa', 0, pos=1)", lambda: p.search('xa', 0, pos=1)),
    ('search()', lambda: p.search()),
    ("search('a', 0, 5, 6)", lambda: p.search('a', 0, 5, 6)),
    ("match(pattern='ba', pos=1)", lambda: p.match(pattern='ba', pos=1).span()),
    ("search('ba', endpos=1)", lambda: p.search('ba', endpos=1)),
    ('match(endpos=1)', lambda: p.match(endpos=1)),
    ("match('aa', 1, 2)", lambda: p.match('aa', 1, 2).span()),
    ('search(1)', lambda: p.search(1)),
    ("search(u'ba')", lambda: p.search(u'ba').group()),
]
for label, f in KEYWORDS:
    show(label, f)
