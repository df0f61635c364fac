# The runtime's own warnings without a warnings module (the program's folder
# holds none): 2.3's fallback line on sys.stderr, once per warning, whatever
# the place. The values are 32-bit Windows 2.3's.
import sys, cStringIO
captured = cStringIO.StringIO()
sys.stderr = captured
print hex(-1), oct(-8), hex(255)            # 32-bit
print "%x|%o|%u|%d|%x" % (-1, -1, -1, -1, 255)  # 32-bit
print 1 << 31, 3 << 30, 1 << 32, -1 << 31, 1 << 30, 0 << 40  # 32-bit
print chr(65.0), range(2.0)
sys.stderr = sys.__stderr__
print captured.getvalue(),
