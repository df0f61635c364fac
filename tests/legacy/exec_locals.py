# exec without 'in' inside a function writes its changes back to the fast
# locals; names it deletes keep their slots. exec into a classic class's
# __dict__ defines methods on the class.

def writes_back():
    z = None
    del z
    exec 'z = 1 + 1'
    print 'z after exec:', z
    del z
    exec 'z = 3'
    print 'z again:', z
    y = 5
    exec 'y = 6; del y'
    print 'y kept its slot:', y
    exec 'w = 7'
    print 'new name:', w

writes_back()


class Holder:
    pass

for name in ('alpha', 'beta'):
    exec 'def %s(self): return %r' % (name, name) in Holder.__dict__
exec 'def __add__(self, other): return ("add", other)' in Holder.__dict__
h = Holder()
print h.alpha(), h.beta(), h + 1


class NewStyle(object):
    pass

try:
    exec 'x = 1' in NewStyle.__dict__
except TypeError, e:
    print 'TypeError:', e
try:
    exec 'x = 1' in {}, 3
except TypeError, e:
    print 'TypeError:', e
