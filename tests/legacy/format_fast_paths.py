# % formatting with the cases the runtime does natively (%(key), str() of
# any value for %s) next to those it leaves to the general version: each
# __str__ runs once, in order, and only for formats it completes.
class S:
    def __init__(self, t): self.t = t
    def __str__(self):
        print '[str %s]' % self.t,
        return self.t
class U:
    def __str__(self):
        print '[str U]',
        return u'uni'
class Bad:
    def __str__(self): return 5
class Plain: pass
def show(label, f):
    try:
        print label, repr(f())
    except Exception, e:
        print label, 'raises', e.__class__.__name__, e
show('inst', lambda: '%s' % S('a'))
show('inst tuple', lambda: '<%s|%5s|%-5s|%.1s>' % (S('ab'), S('cd'), S('ef'), S('gh')))
show('inst then r', lambda: '%s %r' % (S('x'), 'y'))
show('inst then unicode', lambda: '%s %s' % (S('x'), U()))
show('inst then bad', lambda: '%s %s' % (S('x'), Bad()))
show('float s', lambda: '%s %s' % (1.5, 1.0 / 3))
show('none list dict', lambda: '%s %s %s' % (None, [1, 'a'], {'k': 2}))
show('long s', lambda: '%s' % 5L)
show('plain inst', lambda: ('%s' % Plain())[:18])
show('dict', lambda: '%(a)s-%(b)d-%(c)5.2f-%(a)r' % {'a': 'x', 'b': 3, 'c': 1.5})
show('dict simple', lambda: '%(a)s %(b)s' % {'a': 1, 'b': S('z')})
show('dict missing', lambda: '%(zz)s' % {'a': 1})
show('dict nested key', lambda: '%(a(b))s' % {'a(b)': 7})
show('dict no specs', lambda: 'plain' % {'a': 1})
show('dict positional', lambda: '%s' % {'a': 1})
show('tuple extra', lambda: '%s' % (1, 2))
show('tuple short', lambda: '%s %s' % (1,))
show('keyed tuple', lambda: '%(a)s' % (1,))
show('single dict extra spec', lambda: '%s %s' % {'a': 1})
show('unicode arg', lambda: '%s' % u'u')
show('zero pad s', lambda: '%05s|%05d|%-05d' % ('ab', 42, 42))
show('nonstr key dict', lambda: '%(1)s' % {1: 'one'})
show('unicode among others', lambda: '%s-%s-%s' % (S('q'), u'b', 1))
show('unicode key', lambda: '%(a)s' % {'a': u'v'})
