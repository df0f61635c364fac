"""True division through the __future__ statement."""
from __future__ import division
print 7 / 2, 7 // 2, -7 / 2, 8 / 4
x = 9
x /= 2
print x
def inner():
    return 1 / 4
print inner()
exec "print 3 / 2"
print eval("5 / 2")
