# An exception's __dict__ holds what 2.3 kept there: args and the fields of
# its class, and what the program stored, which stores into it reach.
for e in (Exception('x'), KeyError('k'), IOError(2, 'no'), IOError(2, 'no', 'f'), OSError('one'), SyntaxError('m'), SyntaxError('m', ('f', 1, 2, 't')), SystemExit(3), UnicodeDecodeError('ascii', 'x', 0, 1, 'bad')):
    d = e.__dict__.items(); d.sort()
    print e.__class__.__name__, d
e = Exception('x'); e.extra = 1
d = e.__dict__.items(); d.sort(); print d
e.__dict__['more'] = 2
print e.more
