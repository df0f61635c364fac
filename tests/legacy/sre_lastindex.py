# lastindex and lastgroup when the code marks more groups than the pattern
# declares (sre's Scanner compiles its lexicon so, and reads lastindex to
# pick the action), and for the usual declared groups
import _sre
import minire

def show(label, p, s):
    m = p.match(s)
    if m is None:
        print label, repr(s), None
    else:
        print label, repr(s), m.lastindex, m.lastgroup, m.span(), m.regs, m.groups()

for text in ['([a-z]+)|([0-9]+)|( +)', '(?P<w>[a-z]+)|(?P<n>[0-9]+)', '(a)(b)?', '((a)b)', 'x']:
    code, groups, names = minire.compile_code(text)
    declared = minire.compile(text)
    undeclared = _sre.compile(text, 0, code, 0, {}, [None] * (groups + 1))
    for s in ['abc 12', '12 abc', '  x', 'ab', 'a', 'x', '']:
        show('declared  ', declared, s)
        show('undeclared', undeclared, s)
