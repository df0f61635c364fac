# 2.3's __getslice__ family: methods of list, str and unicode (taking plain
# ints, negatives counting as 0), called by slicing when a subclass
# overrides them; a classic instance without them gets a slice of resolved
# ints in __getitem__.

def show(label, thunk):
    try:
        r = repr(thunk())
    except Exception, e:
        r = 'raises %s %s' % (e.__class__.__name__, e)
    print label, r

for label, thunk in [
        ('list.__getslice__', lambda: list.__getslice__([1, 2, 3, 4], 1, 3)),
        ('bound, negative', lambda: [1, 2, 3].__getslice__(-1, 5)),
        ('str.__getslice__', lambda: str.__getslice__('hello', 1, 3)),
        ('str bound, negative end', lambda: 'hello'.__getslice__(1, -1)),
        ('unicode', lambda: u'abc'.__getslice__(1, 2)),
        ('wrong owner', lambda: list.__getslice__('abc', 0, 1)),
        ('not an int', lambda: [1].__getslice__('a', 1)),
        ('hasattr', lambda: (hasattr([], '__setslice__'), hasattr('', '__getslice__')))]:
    show(label, thunk)

x = [1, 2, 3]
x.__setslice__(0, 1, 'ab')
print x
x.__delslice__(1, 100)
print x

class L(list):
    def __getslice__(self, i, j):
        print 'getslice', i, j,
        return list.__getslice__(self, i, j)
    def __setslice__(self, i, j, v):
        print 'setslice', i, j, v
        list.__setslice__(self, i, j, v)
    def __delslice__(self, i, j):
        print 'delslice', i, j
        list.__delslice__(self, i, j)

l = L([1, 2, 3, 4])
print l[1:3], l[-1:], l[:]
l[1:2] = [9, 9]
del l[:2]
print l

class S(str):
    def __getslice__(self, i, j):
        return 'S%d:%d' % (i, j)
print S('hello')[1:3], S('hello')[:], S('hello')[-2:]

class Plain(str):
    pass
print repr(Plain('hello')[1:3]), Plain('hello').__getslice__(0, 2)

class Item:
    def __len__(self):
        return 10
    def __getitem__(self, i):
        return i
    def __setitem__(self, i, v):
        print 'setitem', i, v
    def __delitem__(self, i):
        print 'delitem', i

it = Item()
print it[:4], it[2:], it[-3:-1], it['a':'b'], it[1:2:3]
it[:42] = 'x'
del it[-1:]
