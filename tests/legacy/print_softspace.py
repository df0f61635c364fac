# print statement forms and the softspace rules
import sys
print 1, 2, 3
print "a", "b",
print "c"
print "x\n", "y"
print "tab\t",
print "z"
print
print >>sys.stdout, "to", "stdout"
print >>sys.stdout, "no newline",
print >>sys.stdout
print (1, 2), [3, 4], "s", 'q'
print `1 + 2`, `"s"`
x = 5; y = 6; print x, y

# --- print >> to file-like objects, softspace with sys.stdout replaced
class Collector:
    def __init__(self):
        self.parts = []
    def write(self, s):
        self.parts.append(s)
c = Collector()
print >> c, "a", 1,
print >> c, "b"
print >> c
print >> c, "x\t",
print >> c, "y"
print c.parts, c.softspace
saved = sys.stdout
sys.stdout = c
print "hidden", 2,
print "line"
sys.stdout = saved
print c.parts[-5:]
print "after restore"
print >> sys.stderr and None or sys.stdout, "None target means stdout"
print >> None, "to None"
class NoWrite:
    pass
try:
    print >> NoWrite(), "x"
except AttributeError, e:
    print "AttributeError", e
print "a\n",
print "b"
print "tab\t", "end"
print "", "empty first"
print 1.0, 0.1, 1e20, 1L, -0.5, None, True, u"uni"
sys.stdout.write("raw ")
print "then print"
sys.stdout.softspace = 1
print "forced softspace"
class Pair:
    def __str__(self): return "<pair>"
print Pair(), [Pair()] != [], "%s" % Pair()
