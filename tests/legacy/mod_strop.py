# strop: 2.3's string helpers and the tables string.py takes from it
import strop
print repr(strop.whitespace), strop.lowercase, strop.uppercase
print strop.atoi('42'), strop.atoi(' -17 '), strop.atoi('ff', 16), strop.atoi('0x1F', 16), strop.atoi('010', 0), strop.atoi('0x10', 0), strop.atoi('z', 36)
print strop.atol('123'), strop.atol('-99999999999999999999'), strop.atol('10L', 0)
print strop.atof('1.5'), strop.atof(' -2e3 ')
for f, a in [(strop.atoi, ('x',)), (strop.atoi, ('1', 1)), (strop.atoi, ('',)), (strop.atol, ('',)), (strop.atol, ('12L',)), (strop.atof, ('',)), (strop.atof, ('1.5x',)), (strop.split, ('a', '')), (strop.maketrans, ('ab', 'c')), (strop.translate, ('a', 'b')), (strop.replace, ('a', '', 'b')), (strop.expandtabs, ('a', 0)), (strop.join, ([1, 2],)), (strop.join, (5,))]:
    try:
        print f(*a)
    except (ValueError, TypeError), e:
        print e.__class__.__name__, e
print strop.lower('AbC1'), strop.upper('aBc1'), strop.swapcase('aBc'), strop.capitalize('hELLO wORLD')
print repr(strop.strip(' \t x y \n')), repr(strop.lstrip('  x ')), repr(strop.rstrip('  x '))
print strop.find('abcabc', 'c'), strop.find('abcabc', 'c', 3), strop.find('abc', 'z'), strop.rfind('abcabc', 'b'), strop.rfind('abcabc', 'b', 0, 3), strop.find('abc', 'c', -1)
print strop.count('aaaa', 'a'), strop.count('aaaa', 'aa'), strop.count('abc', ''), strop.count('abcabc', 'b', 2)
print strop.split('a b  c'), strop.split('a,b,,c', ','), strop.split('a,b,c', ',', 1), strop.split(' a b c ', None, 1), strop.splitfields('a:b', ':')
print strop.join(['a', 'b', 'c']), strop.join(('a', 'b'), '-'), strop.joinfields(['x', 'y'], ''), strop.join([])
print repr(strop.expandtabs('a\tb')), repr(strop.expandtabs('a\tb', 4))
print strop.replace('aaaa', 'a', 'b'), strop.replace('aaaa', 'a', 'b', 2)
t = strop.maketrans('abc', 'xyz')
print len(t), repr(t[97:100]), strop.translate('aabbcc', t), strop.translate('aabbcc', t, 'b')
# 32-bit: 99999999999 does not fit a C long (hand-written expectation)
try:
    strop.atoi('99999999999')
except ValueError, e:
    print e
