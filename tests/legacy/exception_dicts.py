# An exception's __dict__ holds what 2.3 kept there: args and the fields of
# its class, and what the program stored, which stores into it reach.
for e in (Exception('x'), KeyError('k'), IOError(2, 'no'), IOError(2, 'no', 'f'), OSError('one'), SyntaxError('m'), SyntaxError('m', ('f', 1, 2, 't')), SystemExit(3), UnicodeDecodeError('ascii', 'x', 0, 1, 'bad')):
    d = e.__dict__.items(); d.sort()
    print e.__class__.__name__, d
e = Exception('x'); e.extra = 1
d = e.__dict__.items(); d.sort(); print d
e.__dict__['more'] = 2
print e.more

# A class's own __setattr__ and __delattr__ storing through __dict__: the
# stores are plain ones, and raising and catching it calls neither.
class Logged(Exception):
    def __setattr__(self, k, v):
        print 'setattr', k
        self.__dict__[k] = v
    def __delattr__(self, k):
        print 'delattr', k
        del self.__dict__[k]
e = Logged(1, 2)
print e.args, e.__dict__
e.extra = 5
e.__dict__['args'] = ('new',)
print e.args, str(e), e.extra
del e.extra
print e.__dict__
i = IOError(2, 'No such', 'f')
i.__dict__['errno'] = 7
i.__dict__['other'] = 1
print i.errno, i.other, i.__dict__.has_key('other'), str(i)
def raises():
    raise Logged('raised')
try:
    raises()
except Logged, x:
    print 'caught', x.args, x.__dict__
