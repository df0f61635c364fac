# cStringIO: 2.3's input (StringI) and output (StringO) objects.
import cStringIO
import sys

def show(label, f):
    try:
        r = f()
    except:
        t, v = sys.exc_info()[:2]
        print label, '->', t.__name__, v
    else:
        print label, '=', repr(r)

# output objects
o = cStringIO.StringIO()
print type(o) is cStringIO.OutputType, type(o) is cStringIO.InputType
print cStringIO.OutputType.__name__, cStringIO.InputType.__name__
print o.softspace, o.closed, o.isatty(), o.tell(), repr(o.getvalue())
o.write('hello')
o.write(' world\n')
o.writelines(['a\n', 'b', 'c\n'])
print repr(o.getvalue()), o.tell()
o.seek(0)
print repr(o.read(5)), o.tell()
print repr(o.getvalue(1)), repr(o.getvalue(0)), repr(o.getvalue(None))
print repr(o.readline()), repr(o.readline()), repr(o.readline()), repr(o.readline())
o.seek(2)
o.write('XY')
print repr(o.getvalue()), o.tell()
o.seek(-3, 2)
print o.tell(), repr(o.read())
o.seek(-100, 1)
print o.tell()
o.seek(30)
o.write('!')
print repr(o.getvalue())
o.seek(5)
o.truncate()
print repr(o.getvalue()), o.tell()
o.truncate(2)
print repr(o.getvalue()), o.tell()
o.write('z')
print repr(o.getvalue())
o.reset()
print o.tell(), repr(o.read(0)), repr(o.read(-1)), repr(o.read())
o.seek(0)
print list(o)
o.seek(0)
for line in o:
    print repr(line)
o.softspace = 1
print o.softspace
o.softspace = 0
print o.flush()
show('write int', lambda: o.write(5))
show('write none', lambda: o.write(None))
show('write ascii unicode', lambda: o.write(u'abc'))
print repr(o.getvalue())
show('write non-ascii unicode', lambda: o.write(u'\xe9'))
show('write latin-1 str', lambda: o.write('\xe9\xff\x00'))
print repr(o.getvalue())
show('writelines ints', lambda: o.writelines([1, 2]))
show('writelines non-seq', lambda: o.writelines(5))
show('writelines gen', lambda: o.writelines(iter(['p', 'q'])))
show('seek no args', lambda: o.seek())
show('seek str', lambda: o.seek('a'))
show('read str', lambda: o.read('a'))
show('getvalue 2 args', lambda: o.getvalue(1, 2))
print o.close()
print o.closed
show('closed write', lambda: o.write('x'))
show('closed getvalue', lambda: o.getvalue())
show('closed read', lambda: o.read())
show('closed tell', lambda: o.tell())
show('closed flush', lambda: o.flush())
print o.close(), o.isatty()

# print >> works through softspace
o = cStringIO.StringIO()
print >> o, 'a', 1,
print >> o, 'b'
print >> o, 2.5, None
print repr(o.getvalue())

# readlines with hint
o = cStringIO.StringIO()
o.write('one\ntwo\nthree\nfour')
o.seek(0)
print o.readlines()
o.seek(0)
print o.readlines(5)
print o.readlines()
o.seek(0)
print repr(o.readline(2)), repr(o.readline(0)), repr(o.readline(-1)), repr(o.readline(100))

# input objects
i = cStringIO.StringIO('line1\nline2\n\nlast')
print type(i) is cStringIO.InputType, i.closed
show('input softspace', lambda: i.softspace)
show('input write', lambda: i.write('x'))
print repr(i.read(3)), i.tell()
print repr(i.readline()), repr(i.readline()), repr(i.readline())
print repr(i.readline()), repr(i.readline()), i.tell()
i.seek(0)
print i.readlines()
i.seek(-2, 2)
print repr(i.read())
i.seek(100)
print i.tell(), repr(i.read()), repr(i.readline())
i.seek(-5)
print i.tell()
i.seek(3, 1)
print i.tell()
i.reset()
print [x for x in i]
print repr(i.getvalue()), repr(i.getvalue(1))
i.seek(3)
print repr(i.getvalue(True))
i.truncate()
print repr(i.getvalue()), repr(i.read())
i.seek(0)
print repr(i.read())
i.close()
show('closed input read', lambda: i.read())
show('closed input seek', lambda: i.seek(0))
print i.closed

show('StringIO(5)', lambda: cStringIO.StringIO(5))
show('StringIO(None)', lambda: cStringIO.StringIO(None))
show('StringIO 2 args', lambda: cStringIO.StringIO('a', 'b'))
e = cStringIO.StringIO('')
print repr(e.read()), repr(e.readline()), e.readlines(), list(e)
b = cStringIO.StringIO('\x00\xff\x80abc')
print repr(b.read(2)), repr(b.read())
# a unicode input object exposes its internal buffer
u = cStringIO.StringIO(u'ab')
print len(u.getvalue())   # UCS-2 build, as on Windows
print repr(u.getvalue())
big = cStringIO.StringIO()
for n in range(1000):
    big.write('%d,' % n)
print len(big.getvalue()), big.getvalue()[-12:]
print hasattr(cStringIO, 'cStringIO_CAPI')
def setfoo():
    o = cStringIO.StringIO()
    o.foo = 1
show('set foo', setfoo)
o = cStringIO.StringIO()
o.write('abcdef')
o.truncate(2)
o.write('Z')            # the truncated bytes come back in 2.3
print repr(o.getvalue())
o.truncate(1)
o.seek(4)               # seeking past the end zero-fills the gap
o.write('Q')
print repr(o.getvalue())
print repr(o.read()), o.tell()
o.seek(0)
print o.next(), repr(o.read(2))
show('next at end', lambda: cStringIO.StringIO('').next())
x = cStringIO.StringIO()
x.write(u'uni')
print type(x.getvalue()).__name__, repr(x.getvalue())
x.writelines([u'a', 'b'])
print repr(x.getvalue())
show('writelines non-ascii', lambda: x.writelines(['a', u'\u1234']))
print repr(x.getvalue())
i = cStringIO.StringIO('abc')
print repr(i.read(1.7)), i.tell()
show("read big", lambda: i.read(2**40))  # 32-bit: a long there, refused as one
# a tuple reaches str.join as its argument list (2.3's call-with-format quirk)
show('writelines tuple', lambda: x.writelines(('c', 'd')))
show('writelines 1-tuple', lambda: x.writelines((['e', 'f'],)))
show('writelines 1-tuple str', lambda: x.writelines(('gh',)))
show('writelines empty tuple', lambda: x.writelines(()))
print repr(x.getvalue())
