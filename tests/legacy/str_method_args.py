# The common str methods over a table of arguments: plain str and int
# arguments, unicode ones (which make the result unicode), longs, bools,
# out-of-range and negative bounds, wrong types and counts (2.3's errors)
import sys

def pieces():
    yield 'p'
    yield 'q'

CASES = [
    ('abcabc', 'find', ('c',)), ('abcabc', 'find', ('c', 3)), ('abcabc', 'find', ('c', -2)),
    ('abcabc', 'find', ('', 6)), ('abcabc', 'find', ('', 7)), ('abcabc', 'find', ('b', 1, -5)),
    ('abcabc', 'find', ('b', 2L, 5L)), ('abcabc', 'find', ('b', True)), ('abcabc', 'find', ('c', -2L ** 40)),
    ('abcabc', 'find', ('c', 0, 2L ** 40)), ('abcabc', 'find', (u'c',)), ('abcabc', 'find', (5,)),
    ('abcabc', 'find', ()), ('abcabc', 'find', ('a', 1, 2, 3)), ('abcabc', 'find', ('a', 'x')),
    ('abcabc', 'find', ('a', None)), ('abcabc', 'find', ('a', 1.5)),
    ('abcabc', 'rfind', ('b',)), ('abcabc', 'rfind', ('', 2, 4)), ('abcabc', 'rfind', ('b', 0, -2)),
    ('abcabc', 'rfind', (u'b',)), ('abcabc', 'index', ('c', 3)), ('abcabc', 'index', ('z',)),
    ('abcabc', 'rindex', ('a',)), ('abcabc', 'rindex', ('a', 1, 3)), ('abcabc', 'index', (u'z',)),
    ('abcabc', 'count', ('b',)), ('abcabc', 'count', ('',)), ('abcabc', 'count', ('', 10)),
    ('abcabc', 'count', ('', 2, 1)), ('abcabc', 'count', ('', -100)), ('abcabc', 'count', ('bc', -4)),
    ('abcabc', 'count', ('', 2L ** 40)), ('abcabc', 'count', (u'',)), ('', 'count', ('',)),
    ('abcabc', 'replace', ('b', 'X')), ('abcabc', 'replace', ('b', 'X', 1)),
    ('abcabc', 'replace', ('b', 'X', 0)), ('abcabc', 'replace', ('b', 'X', -1)),
    ('abcabc', 'replace', ('', '-')), ('abcabc', 'replace', ('', '-', 2)), ('', 'replace', ('', 'x')),
    ('', 'replace', ('a', 'x')), ('abc', 'replace', ('', '')), ('abcabc', 'replace', ('b', u'X')),
    ('abcabc', 'replace', (u'b', 'X')), ('abcabc', 'replace', ('b', 5)), ('abcabc', 'replace', ('b',)),
    ('abcabc', 'replace', ('b', 'X', 'y')), ('abcabc', 'replace', ('b', 'X', 2L)),
    ('abcabc', 'startswith', ('ab',)), ('abcabc', 'startswith', ('ca', 2)),
    ('abcabc', 'startswith', ('', 6)), ('abcabc', 'startswith', ('', 7)),
    ('abcabc', 'startswith', ('c', -1)), ('abcabc', 'startswith', ('ab', 0, 1)),
    ('abcabc', 'startswith', (u'ab',)), ('abcabc', 'startswith', (1,)), ('abcabc', 'startswith', ()),
    ('abcabc', 'endswith', ('bc',)), ('abcabc', 'endswith', ('ab', 0, 2)),
    ('abcabc', 'endswith', ('a', 0, -5)), ('abcabc', 'endswith', (u'c',)), ('abcabc', 'endswith', ('', 3, 2)),
    (' \t ab c\x0b\x0c\n\r', 'strip', ()), ('\x1c\xa0 a \xa0\x1c', 'strip', ()), ('xxaxx', 'strip', ('x',)),
    ('xxaxx', 'strip', (None,)), ('xxaxx', 'lstrip', ('x',)), ('xxaxx', 'rstrip', ('x',)),
    ('  a  ', 'lstrip', ()), ('  a  ', 'rstrip', ()), ('ab', 'strip', ('',)), ('xax', 'strip', (u'x',)),
    ('xax', 'strip', (5,)), ('xax', 'strip', ('x', 'y')), ('', 'strip', ()), ('   ', 'strip', ()),
    (' a b\t\x0bc\x1cd\xa0e ', 'split', ()), ('  a b  c  ', 'split', (None, 1)),
    ('  a b  c  ', 'split', (None, 0)), ('  a b  c  ', 'split', (None, -1)), ('a,b,,c', 'split', (',',)),
    ('a,b,,c', 'split', (',', 1)), ('a,b,,c', 'split', (',', 0)), ('a,b,,c', 'split', (',', -3)),
    ('a,b', 'split', ('',)), ('a,b', 'split', (u',',)), ('a,b', 'split', (1,)), ('a,b', 'split', (',', 'x')),
    ('', 'split', ()), ('', 'split', (',',)), ('a b', 'split', (None, 2L)),
    ('-', 'join', (['a', 'b', 'c'],)), ('-', 'join', (('a',),)), ('-', 'join', ([],)),
    ('-', 'join', (['a', u'b'],)), ('-', 'join', (['a', 3],)), ('-', 'join', ('xyz',)),
    ('-', 'join', (pieces(),)), ('-', 'join', ()), ('-', 'join', (5,)),
    ('AbC\xc0\xe0z', 'lower', ()), ('AbC\xc0\xe0z', 'upper', ()), ('', 'lower', ()), ('a', 'upper', (1,)),
    ('@[`{', 'lower', ()), ('@[`{', 'upper', ()),
]

def show(args):
    # objects whose repr has an address are shown by their type
    out = []
    for a in args:
        if type(a) in (str, unicode, int, long, bool, float, list, type(None)):
            out.append(repr(a))
        else:
            out.append(type(a).__name__)
    return '(' + ', '.join(out) + ')'

for s, name, args in CASES:
    try:
        r = getattr(s, name)(*args)
    except Exception, e:
        r = '%s: %s' % (e.__class__.__name__, e)
    print repr(s), name, show(args), '->', repr(r)

# the bound methods are built-in methods of the string
m = 'abc'.find
print type(m).__name__, m.__name__, m.__self__, m('c')
print 'xyz'.join.__name__, callable('a'.split)
