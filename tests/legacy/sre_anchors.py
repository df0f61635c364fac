# ^ and $ with and without MULTILINE, unicode too, against subjects with
# newlines at the ends and inside, and search/match/findall windows (pos,
# endpos) that cut them (patterns compiled by minire)
import minire

SUBJECTS = ['ab', 'ab\n', 'ab\n\n', '\nab', 'a\nb\n', '', '\n', 'ab\ncd\n']
for flags in (0, minire.M, minire.U, minire.M | minire.U):
    for text in ['^', '$', '^a', 'b$', '^b', 'a$', '^$', 'b\n$', '(?:^|x)a', 'b(?:$|x)', '.$', '^.']:
        p = minire.compile(text, flags)
        row = []
        for s in SUBJECTS:
            for subject in (s, unicode(s)):
                spans = [m.span() for m in [p.search(subject), p.match(subject)] if m]
                row.append((spans, p.findall(subject), p.search(subject, 1, 2) and p.search(subject, 1, 2).span(),
                            p.search(subject, 3) and p.search(subject, 3).span()))
        print flags, repr(text), row
