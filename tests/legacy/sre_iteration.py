# findall, sub, subn and split of _sre patterns over subjects where matches
# are empty, adjacent, limited by count or maxsplit, with groups unset, and
# the group methods of the matches (patterns compiled by minire).
import minire

PATTERNS = [r'x*', r'a|', r'\d+', r'(a)(b)?', r'(\w+)=(\w*)', r'', r'b*', r'\b', r'\B',
            r'(,)', r'a+|b*', r'(x)|(y)', r'\s*', r'(a|b)c']
SUBJECTS = ['', 'abc', 'aaa', 'xaxbx', 'a=1,b=,c=3', 'ab ab  a', 'yxy', ' a b ', 'a,b,,c',
            'acbc', u'abxa']

for p in PATTERNS:
    r = minire.compile(p)
    for s in SUBJECTS:
        print repr((p, s)), repr((r.findall(s), r.sub('-', s), r.subn('#', s, 2),
                                  r.split(s), r.split(s, 1), r.sub('', s, -1)))
        m = r.search(s)
        if m:
            print '   ', repr((m.groups(), m.group(0), m.span(), m.lastindex,
                              [m.group(i) for i in range(r.groups + 1)], m.groups('-')))
r = minire.compile(u'a')
print repr(r.sub('-', 'banana')), repr(minire.compile('a').sub(u'-', 'banana'))
