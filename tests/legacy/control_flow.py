# loops with else, break, continue (also inside try), try/finally ordering
for i in range(5):
    if i == 1:
        continue
    if i == 3:
        break
    print "for", i
else:
    print "not reached"

n = 0
while n < 3:
    n = n + 1
else:
    print "while done", n

for i in range(3):
    try:
        if i == 1:
            continue
        print "body", i
    finally:
        print "finally", i

def f():
    try:
        return "from try"
    finally:
        print "cleanup runs first"
print f()

for i in []:
    pass
else:
    print "empty loop else"

if 0:
    print "never"
elif 1:
    print "elif taken"
else:
    print "never"

x = 0
while 1:
    x = x + 1
    if x > 4:
        break
print "x is", x
