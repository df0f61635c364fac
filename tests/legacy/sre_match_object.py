# What a match object is, for the kinds of match _sre makes (a whole str
# searched by a pattern with plain groups, with named groups, from a
# position, of a unicode subject): its type, dir(), attributes, copies
# refused, unknown attributes, and matches kept after their pattern is gone
import minire

def attempt(label, f):
    try:
        r = f()
    except Exception, e:
        print label, '->', e.__class__.__name__, e
    else:
        print label, '=', repr(r)

kinds = [
    ('plain', lambda: minire.compile('(a)(b)?(c)').search('xac')),
    ('named', lambda: minire.compile('(?P<x>a)(b)?(c)').search('xac')),
    ('from 1', lambda: minire.compile('(a)(b)?(c)').search('xac', 1)),
    ('unicode', lambda: minire.compile('(a)(b)?(c)').search(unicode('xac'))),
    ('match', lambda: minire.compile('(a)(b)?(c)').match('ac!')),
]
for label, make in kinds:
    m = make()
    print '--', label, type(m), repr(m)[:22]
    print dir(m)
    for name in ['group()', 'group(1, 3)', 'group(2)', 'groups()', "groups('-')", 'start()', 'end(3)',
                 'span(1)', 'string', 'pos', 'endpos', 're.pattern', 'lastindex', 'lastgroup', 'regs',
                 'groupdict()', '__copy__()', '__deepcopy__({})', 'nothing', 'group(5)',
                 'start(1, 2)', 'group(x=1)']:
        attempt(name, lambda: eval('m.' + name))
    attempt('len', lambda: len(m))
    attempt('truth', lambda: not m)

attempt('type() of a plain match', lambda: type(minire.compile('a').search('a'))())

# a match outlives its pattern
m = minire.compile('(b+)').search('abbbc')
print m.group(1), m.re.pattern, m.span(1)
