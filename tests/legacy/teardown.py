# Destructors: errors in them are reported and ignored, and what the program
# leaves alive is destroyed at its end in 2.3's order of module clean-up.
import sys, cStringIO

def without_addresses(text):
    out = []
    for part in text.split(' at 0x'):
        if out:
            i = 0
            while i < len(part) and part[i] in '0123456789abcdef':
                i = i + 1
            part = part[i:]
        out.append(part)
    return ''.join(out)

class Raising:
    def __init__(self, how):
        self.how = how
    def __del__(self):
        if self.how == 'key':
            {}['k']
        elif self.how == 'zero':
            1 / 0
        elif self.how == 'raise':
            raise KeyError, 'raised'
        elif self.how == 'string':
            raise 'a string exception'

captured = cStringIO.StringIO()
sys.stderr = captured
for how in ('key', 'zero', 'raise', 'string'):
    r = Raising(how)
    del r
sys.stderr = sys.__stderr__
print without_addresses(captured.getvalue()),

class Noisy:
    def __init__(self, name):
        self.name = name
    def __del__(self):
        print 'del', self.name

kept = Noisy('kept')
_private = Noisy('_private')
print 'end of program'
