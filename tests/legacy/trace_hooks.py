# sys.settrace, sys.setprofile and frame.f_lineno jumps, as debuggers
# (bdb, pdb, profile) use them.
import sys

def rel(frame):
    return frame.f_lineno - frame.f_code.co_firstlineno

def show(arg):
    if type(arg) is type(()) and len(arg) == 3:
        # exception events: (type, value, traceback)
        return 'exc %s' % arg[0].__name__
    if callable(arg):
        return 'a function'
    return repr(arg)

class Recorder:
    def __init__(self, only=None):
        self.events = []
        self.only = only
    def trace(self, frame, event, arg):
        name = frame.f_code.co_name
        if self.only and name not in self.only:
            return None
        self.events.append('%s %s %d %s' % (event, name, rel(frame), show(arg)))
        return self.trace
    def run(self, title, func, *args):
        sys.settrace(self.trace)
        try:
            try:
                func(*args)
            except Exception, e:
                self.events.append('escaped %s' % e.__class__.__name__)
        finally:
            sys.settrace(None)
        print '--', title
        for e in self.events:
            print '  ', e

# line events: only where execution reaches the start of a line
def branches(n):
    x = 0
    for i in range(n):
        if i:
            x = 1
        else:
            x = 2
    while 0:
        pass
    return x

def raiser():
    raise KeyError('k')

def catcher():
    try:
        raiser()
    except KeyError:
        x = 1
    try:
        1 / 0
    finally:
        x = 2

def gen(n):
    i = 0
    while i < n:
        yield i
        i = i + 1

def use_gen():
    for v in gen(2):
        pass
    return [v for v in gen(1)]

class Body:
    a = 1
    def m(self):
        return lambda: 1

def classes():
    b = Body()
    return b.m()()

Recorder(['branches']).run('branches', branches, 2)
Recorder(['catcher', 'raiser']).run('exceptions', catcher)
Recorder(['use_gen', 'gen']).run('generators', use_gen)
Recorder().run('class and lambda', classes)

# a local trace function: the global one decides per frame; None keeps
# the frame's current one
lines = []
def local(frame, event, arg):
    lines.append((event, rel(frame)))
    return None
def chooser(frame, event, arg):
    if frame.f_code.co_name == 'branches':
        return local
    return None
sys.settrace(chooser)
branches(1)
sys.settrace(None)
print '-- local trace returning None:', lines

# f_trace and f_lineno of the frame as the trace function sees it
def probe(frame, event, arg):
    if frame.f_code.co_name == 'target':
        print '  ', event, rel(frame), frame.f_trace is None
    return probe
def target():
    a = 1
    return a
print '-- f_trace, f_lineno'
sys.settrace(probe)
target()
sys.settrace(None)

# bdb's set_trace: the caller's frame is traced from the next line on
def set_trace_like(func):
    caller = sys._getframe(1)
    caller.f_trace = func
    sys.settrace(func)
def stepped():
    set_trace_like(rec.trace)
    x = 1
    y = x + 1
    return y
rec = Recorder()
print '-- set_trace'
stepped()
sys.settrace(None)
for e in rec.events:
    print '  ', e

# the trace function changes a local (pdb's "!x = 5")
def changer(frame, event, arg):
    if event == 'line' and frame.f_code.co_name == 'changed' and rel(frame) == 2:
        frame.f_locals['x'] = 5
    return changer
def changed():
    x = 1
    return x
sys.settrace(changer)
print '-- f_locals written back:', changed()
sys.settrace(None)

# a trace function that raises is removed; its error goes to the frame
def failing(frame, event, arg):
    if event == 'line' and frame.f_code.co_name == 'victim' and rel(frame) == 2:
        raise ValueError('from trace')
    return failing
def victim():
    a = 1
    b = 2
    return a + b
def call_victim():
    try:
        victim()
    except ValueError, e:
        return 'caught %s' % e
sys.settrace(failing)
print '-- raising trace function:', call_victim(), victim()
sys.settrace(None)

# sys.call_tracing runs traced code from inside a trace function
inner = []
def outer_trace(frame, event, arg):
    inner.append(frame.f_code.co_name)
    if frame.f_code.co_name == 'target' and len(inner) == 1:
        sys.call_tracing(target, ())
    return None
sys.settrace(outer_trace)
target()
sys.settrace(None)
print '-- call_tracing:', inner

# the profile function: calls and returns of 2.3 functions only
prof = []
def profiler(frame, event, arg):
    prof.append('%s %s %r' % (event, frame.f_code.co_name, arg))
def profiled():
    len([1, 2])
    try:
        raiser()
    except KeyError:
        pass
    for v in gen(1):
        pass
    return 7
sys.setprofile(profiler)
profiled()
sys.setprofile(None)
print '-- profile'
for p in prof:
    print '  ', p

# f_lineno jumps from a line event
class Jumper:
    def __init__(self, func, jump_from, jump_to):
        self.code = func.func_code
        self.jump_from, self.jump_to = jump_from, jump_to
        self.result = 'no jump'
    def trace(self, frame, event, arg):
        if frame.f_code is self.code and event == 'line' and rel(frame) == self.jump_from:
            try:
                if type(self.jump_to) is type(1):
                    frame.f_lineno = frame.f_code.co_firstlineno + self.jump_to
                else:
                    frame.f_lineno = self.jump_to
                self.result = 'jumped to %d' % rel(frame)
            except ValueError, e:
                self.result = 'ValueError: %s' % e
            self.code = None
        return self.trace

def forwards(out):
    out.append(1)
    out.append(2)
    out.append(3)

def backwards(out):
    out.append(1)
    out.append(2)

def out_of_loop(out):
    for i in 1, 2:
        out.append(2)
        for j in [3]:
            out.append(4)
    out.append(5)

def codeless(out):
    out.append(1)
    # a comment
    out.append(3)

def with_blocks(out):
    try:
        out.append(2)
    except ValueError:
        out.append(4)
    for i in [1]:
        out.append(6)
    try:
        out.append(8)
    finally:
        out.append(10)
        out.append(11)

def in_finally(out):
    try:
        out.append(2)
    finally:
        out.append(4)
        try:
            out.append(6)
        finally:
            out.append(8)
        out.append(9)

print '-- jumps'
cases = [
    (forwards, 1, 3), (backwards, 2, 1), (out_of_loop, 3, 5), (codeless, 1, 2),
    (forwards, 2, 2), (in_finally, 4, 9),
    (with_blocks, 2, 4), (with_blocks, 2, 6), (with_blocks, 6, 8), (with_blocks, 10, 2),
    (with_blocks, 8, 10), (forwards, 1, 9), (forwards, 1, -5), (forwards, 1, 'x'),
    (forwards, 1, 2L),
]
for func, a, b in cases:
    j = Jumper(func, a, b)
    out = []
    sys.settrace(j.trace)
    try:
        func(out)
    except ValueError, e:
        out.append('ValueError')
    sys.settrace(None)
    print '  ', func.__name__, a, b, out, j.result

def no_trace():
    f = sys._getframe()
    try:
        f.f_lineno = f.f_lineno
    except ValueError, e:
        return str(e)
print '-- jump without a trace function:', no_trace()

# the recursion depth is restored when a "call" event raises
def bad_call(frame, event, arg):
    raise RuntimeError('no calls')
def plain():
    return 1
for i in range(sys.getrecursionlimit() + 5):
    sys.settrace(bad_call)
    try:
        plain()
    except RuntimeError:
        pass
print '-- call event raising, depth kept:', plain()

# the value in "exception" events: what raised it decides, as in 2.3 (a
# raise statement gives the instance; an operation gives its raw value
# until an except clause catches the exception)
def show_value(frame, event, arg):
    if event == 'exception':
        value = arg[1]
        if isinstance(value, Exception):
            value = 'instance'
        else:
            value = repr(value)
        print '  ', frame.f_code.co_name, arg[0].__name__, value
    return show_value
def raw_inner(k):
    if k == 0: 1/0
    if k == 1: {}['key']
    if k == 2: raise ValueError, 'plain'
    if k == 3: iter([]).next()
    if k == 4: open('/nonexistent/x')
    if k == 5: raise KeyError
def raw_outer(k):
    try:
        raw_inner(k)
    except:
        raise
def raw_top(k):
    try:
        raw_outer(k)
    except Exception:
        pass
print '-- exception values'
sys.settrace(show_value)
for k in range(6):
    raw_top(k)
sys.settrace(None)

# f_trace can be read, set and deleted; a trace function that cannot be
# called fails the first call and is gone after it
def own(frame, event, arg):
    return own
here = sys._getframe()
print '-- f_trace:', here.f_trace,
here.f_trace = own
print here.f_trace is own,
del here.f_trace
print here.f_trace
sys.settrace(42)
try:
    plain()
except TypeError, e:
    print '-- uncallable trace function:', e, plain()
