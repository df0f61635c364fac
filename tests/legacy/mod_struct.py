# struct: 2.3's formats, with 32-bit Windows sizes for native 'l', 'L' and 'P'.
import struct

def show(*args):
    try:
        print repr(apply(struct.pack, args))
    except struct.error, e:
        print 'struct.error:', e
    except (TypeError, OverflowError, SystemError), e:
        print e.__class__.__name__ + ':', e

def calc(fmt):
    try:
        print fmt, struct.calcsize(fmt)
    except struct.error, e:
        print fmt, 'struct.error:', e

def un(fmt, s):
    try:
        print repr(struct.unpack(fmt, s))
    except struct.error, e:
        print 'struct.error:', e
    except TypeError, e:
        print 'TypeError:', e

for f in ['', 'x', 'c', 'b', 'B', 'h', 'H', 'i', 'I', 'q', 'Q', 'f', 'd', '5s', '5p',
          'ci', 'bh', 'bq', 'cd', 'hxi', '3c2h', '<ci', '>bq', '!3h', '=cd', ' c  i ',
          '0s', '0i', 'ic', '<P', '<z', 'y', '3', '10x']:
    calc(f)
# native 'l' and 'L' are 4 bytes on 32-bit Windows (8 on the 64-bit build that made this file)
print 'l', struct.calcsize('l')       # 32-bit: hand-written
print 'cl', struct.calcsize('cl')     # 32-bit: hand-written
print 'P', struct.calcsize('P')       # 32-bit: hand-written
print '<l', struct.calcsize('<l'), '<L', struct.calcsize('<L')

show('<hHiI', -2, 65535, -3, 7)
show('>hHiI', -2, 65535, -3, 7)
show('!bB', -1, 255)
show('<q', -1)
show('>Q', 2L**64 - 1)
show('<Q', -1)
show('<q', 2L**63)
show('<f', 1.5)
show('>d', -2.25)
show('<f', 0.1)
show('<f', 1e300)
show('f', 1e300)
show('<f', 1e3000)
show('<d', -0.0)
show('cxc', 'a', 'b')
show('3s', 'abcdef')
show('6s', 'ab')
show('4p', 'abcdef')
show('4p', '')
show('c', 'ab')
show('c', 1)
show('s', 5)
show('p', u'x')
show('b', 128)
show('b', -129)
show('B', 256)
show('B', -1)
show('h', 40000)
show('H', -1)
show('H', 65536)
show('<b', 300)
show('<H', -1)
show('i', 'x')
show('<i', None)
show('i', 3.9)
show('q', 3.9)
show('q', 'x')
show('d', 'x')
show('d', 3)
show('f', 2L)
show('<I', -1)
show('<I', -1L)
show('<I', 2L**32)   # 32-bit: does not fit a C unsigned long there (hand-written expectation)
show('ii', 1)
show('i', 1, 2)
show('zz', 1)
show('2i', 1, 2)
show('xix', 7)
show('hi', 1, 2)
show('bd', 1, 2.0)
show('3')
show('i\0q', 1)
try:
    struct.pack()
except TypeError, e:
    print 'TypeError:', e
try:
    struct.pack(5)
except TypeError, e:
    print 'TypeError:', e
try:
    struct.calcsize(5)
except TypeError, e:
    print 'TypeError:', e

un('<hHiI', '\xfe\xff\xff\xff\xfd\xff\xff\xff\x07\x00\x00\x00')
un('>i', '\xff\xff\xff\xfe')
un('<I', '\xff\xff\xff\xff')
un('<B', '\xff')
un('<H', '\xff\xff')
un('>q', '\xff' * 8)
un('>Q', '\xff' * 8)
un('<f', '\x00\x00\x80\x7f')
un('<f', '\x00\x00\xc0\x3f')
un('>d', '@\x02\x00\x00\x00\x00\x00\x00')
un('5s', 'hello')
un('4p', '\x09abc')
un('4p', '\x01abc')
un('cxc', 'a\x00b')
un('hi', '\x01\x00\x00\x00\x02\x00\x00\x00')
un('bq', '\x01' + '\x00' * 7 + '\x02' + '\x00' * 7)
un('i', 'abc')
un('i', 'abcde')
un('i', 5)
un('i', u'abcd')
un('z', 'a')
un('0s', '')
x = struct.unpack('I', '\x01\x00\x00\x00')[0]
print type(x), type(struct.unpack('i', '\x01\x00\x00\x00')[0])
print type(struct.unpack('<L', '\x01\x00\x00\x00')[0]), type(struct.unpack('<H', '\x01\x00')[0])
print type(struct.unpack('<q', '\x01' + '\x00' * 7)[0])
print type(struct.pack('i', 1))
# native 'l' round trip; 4 bytes on 32-bit Windows (hand-written expectation)
print repr(struct.pack('l', -2)), struct.unpack('l', '\x05\x00\x00\x00')
print repr(struct.pack('L', 4000000000L)), struct.unpack('L', '\xff\xff\xff\xff')
# 2**31 is a long on 32-bit Windows and does not fit a C long (hand-written expectation)
show('i', 2**31)
show('<l', 2**31)

print struct.error.__module__, issubclass(struct.error, Exception)
try:
    struct.pack('q', 'a')
except Exception, e:
    print e.__class__, e.args
print struct.__doc__.split('\n')[0]
