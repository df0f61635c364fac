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

# --- else clauses with break, nested loops
for i in range(3):
    for j in range(3):
        if j == 2:
            break
        if i == j:
            continue
        print "pair", i, j
    else:
        print "inner else never"
else:
    print "outer else", i
def find(seq, want):
    for x in seq:
        if x == want:
            print "found", x
            break
    else:
        print "missing", want
find([1, 2, 3], 2); find([1, 2, 3], 7); find([], 0)
n = 5
while n:
    n = n - 1
    if n == 2:
        break
else:
    print "while else skipped"
print "n", n
while 0:
    pass
else:
    print "while else on false start"

# --- break and continue through try/finally, finally ordering
log = []
for i in range(4):
    try:
        try:
            if i == 0:
                continue
            if i == 2:
                break
            log.append("body%d" % i)
        finally:
            log.append("inner%d" % i)
    finally:
        log.append("outer%d" % i)
print log
def nested_returns():
    out = []
    for i in range(3):
        try:
            try:
                if i == 1:
                    return out, "returned at", i
            finally:
                out.append("f%d" % i)
        except ZeroDivisionError:
            pass
    return out
print nested_returns()
def finally_overrides():
    try:
        return "try"
    finally:
        return "finally"
print finally_overrides()
def finally_swallows():
    for i in range(2):
        try:
            raise ValueError("lost")
        finally:
            break
    return "swallowed"
print finally_swallows()
def continue_in_finally_loop():
    out = []
    i = 0
    while i < 3:
        i = i + 1
        try:
            if i == 2:
                continue
            out.append(i)
        finally:
            out.append("f")
    return out
print continue_in_finally_loop()
def try_else(x):
    try:
        r = 10 / x
    except ZeroDivisionError:
        print "except", x
    else:
        print "else", r
    print "after", x
try_else(2); try_else(0)

# --- while with complex conditions, chained comparisons, and/or values
a, b = 0, 10
while a < b and b - a > 3:
    a, b = a + 1, b - 1
print a, b
print 1 and 2, 0 and 2, 1 or 2, 0 or "", None or [] or "last", not [], 1 < 2 < 3 > 2, 3 == 3 != 4
print [x for x in range(20) if x % 3 == 0 if x % 2], 5 in [1, 5] and "yes" or "no"
x = 3
if x < 0: print "neg"
elif x == 0: print "zero"
elif x < 5: print "small"
else: print "big"
i = 0
while 1:
    i = i + 1
    if i % 2: continue
    if i > 6: break
    print "even", i,
print
for i, (a, b) in enumerate([(1, 2), (3, 4)]):
    print i, a + b,
print
for k in "ab", "cd":
    for c in k:
        print c,
print
total = 0
for i in xrange(100):
    if i % 7: continue
    total = total + i
print total
pass
