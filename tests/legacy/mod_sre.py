# _sre driven by a small front end of our own (minire), with 2.3's opcode
# numbers, and by code lists written by hand.
import _sre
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

def mrepr(m):
    if m is None:
        return None
    return (m.group(), m.groups(), m.span(), m.lastindex, m.lastgroup, m.regs)

def spans(it):
    # 2.3's finditer gave an empty match at the end again and again (it never
    # stopped); ours gives it once.  Reading stops at the first repeat.
    out = []
    for i in range(20):
        try:
            m = it.next()
        except StopIteration:
            break
        if out and out[-1] == m.span():
            break
        out.append(m.span())
    return out

print _sre.MAGIC, _sre.CODESIZE, _sre.getcodesize()
print [_sre.getlower(c, 0) for c in (65, 90, 97, 0xc0, 0x410)]
print [_sre.getlower(c, minire.L) for c in (65, 0xc0)]   # C locale
print [_sre.getlower(c, minire.U) for c in (65, 0xc0, 0xd7, 0x410, 0x3a3, 0x130, 0x212a)]
show('getlower no args', lambda: _sre.getlower())
show('compile bad code', lambda: _sre.compile('x', 0, (18, 120, 1)))

table = [
    ('abc', 'xxabcxx', 0), ('a.c', 'a\nc abc', 0), ('a.c', 'a\nc', minire.S),
    ('a*', 'baaa', 0), ('a+?', 'aaa', 0), ('a{2,3}', 'aaaaa', 0), ('a{2,}?', 'aaaa', 0),
    ('(a|b)+c', 'xababc', 0), ('(a)|(b)', 'b', 0), ('(?:ab)*', 'ababa', 0),
    ('(?P<w>\\w+)\\s(?P<n>\\d+)?', 'ab 12', 0), ('(?P<w>\\w+)\\s(?P<n>\\d+)?', 'ab x', 0),
    ('[a-c]+', 'xxbcay', 0), ('[^a-c]+', 'abxyc', 0), ('[\\d_]+', 'a1_2b', 0),
    ('[A-Z]+', 'abcXYZ', minire.I), ('abc', 'xABCx', minire.I), ('[^a]', 'A', minire.I),
    ('\\bab\\b', 'ab cab ab', 0), ('\\Bb', 'ab b', 0), ('\\b', '', 0), ('\\B', '', 0),
    ('^a', 'a\na', 0), ('^a', 'b\na', minire.M), ('a$', 'a\na\n', 0), ('a$', 'a\nb', minire.M),
    ('\\Aa', 'ba', 0), ('a\\Z', 'a\n', 0), ('(a)\\1', 'xaax', 0), ('(a)\\1', 'aA', minire.I),
    ('a(?=b)', 'acab', 0), ('a(?!b)', 'abac', 0), ('(?<=x)a', 'axa', 0), ('(?<!x)a', 'xaa', 0),
    ('x*', 'abc', 0), ('', 'ab', 0), ('(a*)(b*)', 'aabbc', 0), ('a|', 'baab', 0),
    ('\\w+', 'h\xe9llo', 0), ('\\w+', 'h\xe9llo', minire.U), ('\\s+', 'a\xa0b', 0),
    ('\\s+', 'a\xa0b', minire.U), ('\\d', '\xb2', 0), ('\\d', '\xb2', minire.U),
    ('\xe9', '\xc9', minire.I), ('\xe9', '\xc9', minire.I | minire.U),
    ('(a)(b)?(c)', 'ac', 0), ('((a)b)', 'ab', 0), ('(?:(a)|b)*', 'ab', 0),
    ('[ab]*?c', 'abc', 0), ('(ab|a)(bc|c)', 'abc', 0), ('\\d+', 'ab12cd345', 0),
]
for pat, s, flags in table:
    p = minire.compile(pat, flags)
    tag = '%r %r %d' % (pat, s, flags)
    show('match ' + tag, lambda: mrepr(p.match(s)))
    show('search ' + tag, lambda: mrepr(p.search(s)))
    show('findall ' + tag, lambda: p.findall(s))
    show('sub ' + tag, lambda: p.sub('-', s))
    show('subn ' + tag, lambda: p.subn('<>', s, 2))
    show('split ' + tag, lambda: p.split(s))
    show('finditer ' + tag, lambda: spans(p.finditer(s)))
    show('usearch ' + tag, lambda: mrepr(p.search(unicode(s, 'latin-1'))))
    show('usub ' + tag, lambda: p.sub(u'=', unicode(s, 'latin-1')))

p = minire.compile('(?P<first>\\w)(?P<second>\\d)?', minire.I)
print p.pattern, p.flags, p.groups
print p.groupindex.items() == [('first', 1), ('second', 2)] or p.groupindex.items() == [('second', 2), ('first', 1)]
m = p.search('--a1')
print m.group(), m.group(1), m.group('second'), m.group(0, 2, 'first')
print m.groups(), m.start(), m.end(), m.span(), m.start(2), m.end('first'), m.span('second')
print m.pos, m.endpos, m.string, m.re is p, m.lastindex, m.lastgroup, m.regs
d = m.groupdict()
print d['first'], d['second'], len(d)
m = p.match('b')
print m.groups(), m.groups('z'), m.groupdict('z')['second'], m.start(2), m.span(2)
show('group 3', lambda: m.group(3))
show('group -1', lambda: m.group(-1))
show('group name', lambda: m.group('third'))
show('start 5', lambda: m.start(5))
show('match kw', lambda: mrepr(p.match(pattern='xab1', pos=2)))
show('search kw endpos', lambda: mrepr(p.search('ab1', endpos=1)))
show('match pos', lambda: mrepr(p.match('ab1c', 1)))
show('match pos endpos', lambda: mrepr(p.match('ab1c', 1, 2)))
show('search neg pos', lambda: mrepr(p.search('ab1c', -5, 100)))
show('match pos>endpos', lambda: mrepr(p.match('ab1c', 3, 1)))
show('findall pos', lambda: p.findall('ab1c2', 1, 4))
show('match int', lambda: p.match(5))
show('match none', lambda: p.match(None))
show('match no args', lambda: p.match())
show('match bad kw', lambda: p.match('a', bogus=1))
show('findall list', lambda: p.findall(['a']))

q = minire.compile('a(.)')
show('sub fn', lambda: q.sub(lambda m: m.group(1).upper(), 'axayaz'))
show('sub fn none', lambda: q.sub(lambda m: None, 'bab_'))
show('sub fn int', lambda: q.sub(lambda m: 5, 'abab'))
show('sub count', lambda: q.subn('#', 'axayaz', 2))
show('sub neg count', lambda: q.subn('#', 'axayaz', -1))
show('sub unicode repl', lambda: q.sub(u'\u1234', 'xab'))
show('sub str repl in unicode', lambda: q.sub('\xe9', u'xab'))
show('sub no match', lambda: q.sub('-', 'bbb'))
show('split max', lambda: minire.compile(',').split('a,b,c,d', 2))
show('split groups', lambda: minire.compile('(,)|(;)').split('a,b;c'))
show('split unicode', lambda: minire.compile(',').split(u'a,b'))

# string templates go through sre._subx, match.expand through sre._expand
class FakeSre:
    def _subx(self, pattern, template):
        print '_subx called with', pattern is q, repr(template)
        if template == 'call\\':
            return lambda m: '[' + m.group(1) + ']'
        return 'lit' + template
    def _expand(self, pattern, match, template):
        print '_expand called with', pattern is q, match.group(), repr(template)
        return 'expanded'
sys.modules['sre'] = FakeSre()
show('sub template', lambda: q.sub('x\\1', 'abac'))
show('sub template callable', lambda: q.sub('call\\', 'abac'))
show('sub template nonstr', lambda: q.sub(7, 'ab'))
show('expand', lambda: q.match('ab').expand('\\1'))
del sys.modules['sre']

sc = minire.compile('a|').scanner('baab')
print sc.pattern.pattern
print [mrepr(sc.match()) for i in range(6)]
sc = minire.compile('a').scanner('bab')
print [mrepr(sc.match()) for i in range(4)]
sc = minire.compile('a').scanner('babaa', 1, 4)
print [mrepr(sc.search()) for i in range(4)]

# code lists written by hand
def hand(code, s, flags=0, groups=0):
    p = _sre.compile(None, flags, code, groups, {}, (None,) * (groups + 1))
    return p.findall(s)
bits = [0] * 16
for c in 'aeiou':
    bits[ord(c) >> 4] = bits[ord(c) >> 4] | (1 << (ord(c) & 15))
show('charset', lambda: hand([14, 19, 10] + bits + [0, 1], 'education'))
show('charset negated', lambda: hand([14, 20, 25, 10] + bits + [0, 1], 'education'))
# two blocks: block 0 empty, block 1 holding U+0101 and U+0102
mapping = [0] * 128
mapping[0] = 1 << 8            # high byte 1 uses block 1
block1 = [0] * 16
block1[0] = (1 << 1) | (1 << 2)
big = [2] + mapping + [0] * 16 + block1
show('bigcharset', lambda: hand([14, len(big) + 3, 11] + big + [0, 1], u'a\u0101\u0102\u0201\u0103'))
show('info block', lambda: hand([16, 4, 0, 1, 1, 18, ord('q'), 1], 'aqq'))
show('literal set', lambda: hand([14, 7, 18, ord('x'), 26, ord('0'), ord('2'), 0, 1], 'ax1y3x'))
show('not literal', lambda: hand([23, ord('a'), 1], 'aab'))
show('not literal ignore', lambda: hand([24, ord('a'), 1], 'aAb', minire.I))
show('category', lambda: hand([9, 0, 1], 'a1b2'))
show('category not word', lambda: hand([9, 5, 1], 'a b-c'))
show('at end line', lambda: hand([18, ord('a'), 6, 6, 1], 'a\nab', minire.M))
show('failure op', lambda: hand([0, 1], 'abc'))
show('marks', lambda: hand([20, 0, 18, ord('a'), 20, 1, 20, 2, 18, ord('b'), 20, 3, 1], 'xabab', 0, 2))
show('min until', lambda: hand([27, 6, 1, 3, 18, ord('a'), 2, 22, 18, ord('b'), 1], 'axbaxaxb'))
show('max until', lambda: hand([27, 6, 1, 3, 18, ord('a'), 2, 21, 1], 'axaxaxaxb'))
show('repeat one', lambda: hand([28, 5, 2, 65535, 18, ord('z'), 1, 1], 'zzzazz'))
show('code 16 bits', lambda: hand([18, 65536 + ord('q'), 1], 'aqq'))
# malformed lists: 2.3 read whatever the words said; all that matters is
# that the engine survives them
def survives(code, s, groups=0):
    try:
        hand(code, s, 0, groups)
    except RuntimeError:
        pass
    return 'survived'
show('broken code', lambda: survives([14, 3, 18], 'a'))
show('broken branch', lambda: survives([7, 4, 18, ord('a'), 0], 'a'))
show('mark without end', lambda: survives([20, 0, 18, ord('a'), 1], 'a', 1))
show('unknown op', lambda: hand([8, 2, 1], 'a'))
show('empty code', lambda: survives([], 'a'))
show('huge skip', lambda: survives([27, 60000, 0, 1, 1], 'a'))
show('none pattern sub', lambda: _sre.compile(None, 0, [18, 97, 1]).sub('-', 'xaxa'))
show('none pattern sub 1 piece', lambda: _sre.compile(None, 0, [18, 97, 1]).sub('-', 'a'))
show('unicode pattern sub', lambda: minire.compile(u'a').sub('-', 'xaxa'))
show('empty result', lambda: minire.compile(u'a').sub('', 'a'))
show('empty result 2', lambda: minire.compile(u'a').sub('', 'aa'))
