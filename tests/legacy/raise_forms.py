# The forms of the raise statement the runtime makes its exception for
# itself, next to those it leaves to the general path, and the host errors
# it turns into 2.3's without the general translation.
import sys

class MyError(Exception):
    def __init__(self, *args):
        Exception.__init__(self, *args)
        self.made = len(args)

class Sub(MyError):
    pass

class Bad(Exception):
    def __init__(self):
        raise ValueError('from __init__')

class NotAnException:
    pass

def clean(text):
    # instance reprs without their addresses
    text = str(text)
    while 1:
        i = text.find(' at 0x')
        if i < 0:
            return text
        j = i + 6
        while j < len(text) and text[j] in '0123456789abcdef':
            j = j + 1
        text = text[:i] + text[j:]

def catch(label, thunk):
    try:
        thunk()
    except:
        t, v = sys.exc_info()[:2]
        name = getattr(t, '__name__', t)
        print label, name, clean(getattr(v, 'args', v)), clean(v), getattr(v, 'made', '-')

def raising(*form):
    def thunk():
        if len(form) == 1:
            raise form[0]
        raise form[0], form[1]
    return thunk

e = MyError('kept')
catch('instance', raising(e))
catch('same instance again', raising(e))
catch('class', raising(MyError))
catch('class, value', raising(MyError, 'v'))
catch('class, tuple', raising(MyError, ('a', 'b')))
catch('class, empty tuple', raising(MyError, ()))
catch('class, own instance', raising(MyError, e))
catch('class, subclass instance', raising(MyError, Sub('s')))
catch('subclass, base instance', raising(Sub, e))
catch('class, None', raising(MyError, None))
catch('builtin class', raising(KeyError, 'k'))
catch('__init__ raises', raising(Bad))
catch('instance with a value', raising(e, 'extra'))
catch('string', raising('oops'))
catch('string, value', raising('oops', 5))
catch('classic non-exception class', raising(NotAnException))
catch('classic non-exception instance', raising(NotAnException()))
catch('tuple of classes', raising((KeyError, ValueError), 'first'))
catch('int', raising(5))
try:
    raise MyError('with tb')
except MyError:
    tb = sys.exc_info()[2]
try:
    raise MyError, 'again', tb
except MyError, x:
    print 'three-argument raise', x.args, sys.exc_info()[2].tb_next is not None

d = {(1, 2): 'x'}
for label, thunk in [('missing key', lambda: {}['k']), ('missing tuple key', lambda: {}[(1, 2)]),
                     ('missing empty tuple key', lambda: {}[()]), ('list index', lambda: [][3]),
                     ('tuple index', lambda: ()[0]), ('str index', lambda: 'ab'[5]),
                     ('next of an exhausted iterator', lambda: iter([]).next()),
                     ('dict pop', lambda: {1: 2}.pop('p')), ('list pop', lambda: [].pop())]:
    catch(label, thunk)
try:
    {}['k']
except LookupError, x:
    print 'caught as LookupError', x.__class__.__name__, x.args, isinstance(x, KeyError)
try:
    [][1]
except IndexError, x:
    print 'raised again:',
    try:
        raise x
    except IndexError, y:
        print y is x, y.args

# An error nobody can catch: 2.3 showed a raise statement's exception as the
# instance and a native error as its bare value.
class Noisy:
    def __init__(self, how):
        self.how = how
    def __del__(self):
        if self.how == 'raise':
            raise MyError('from __del__')
        {}['native key']
class Cleaned:
    def write(self, text):
        sys.stdout.write(clean(text))
sys.stderr = Cleaned()
Noisy('raise')
Noisy('native')
sys.stderr = sys.__stderr__
print 'done'
