# raise forms, handler matching, exception values
class MyError(Exception):
    pass

class SubError(MyError):
    pass

def risky(kind):
    if kind == 1:
        raise MyError, "one"
    if kind == 2:
        raise SubError("two")
    if kind == 3:
        raise KeyError, ("k",)
    if kind == 4:
        return 1 / 0
    return "ok"

for kind in range(5):
    try:
        result = risky(kind)
    except (KeyError, ZeroDivisionError), e:
        print "builtin", e.__class__.__name__, e.args
    except MyError, e:
        print "mine", e.__class__.__name__, e
    else:
        print "no error", result

try:
    try:
        raise ValueError("inner")
    except ValueError:
        print "caught, re-raising"
        raise
except ValueError, e:
    print "outer got", e

try:
    [][1]
except IndexError, e:
    print "index:", e

try:
    {}["missing"]
except LookupError, e:
    print "lookup:", e.__class__.__name__

try:
    undefined_name
except NameError, e:
    print e

def g():
    try:
        raise TypeError("t")
    finally:
        print "finally before propagation"
try:
    g()
except TypeError, (msg,):
    print "unpacked", msg
