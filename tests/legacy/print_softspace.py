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
