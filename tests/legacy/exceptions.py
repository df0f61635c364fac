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

# --- every raise form
import sys
Oops = "Oops"
try:
    raise Oops
except Oops:
    print "string exception caught by identity", sys.exc_info()[0] is Oops, sys.exc_info()[1]
try:
    raise Oops, "with value"
except "Oops" + "":
    print "not matched by equality"
except Oops, v:
    print "string exception value", v
try:
    raise ValueError
except ValueError, e:
    print "class alone", e.__class__.__name__, e.args, repr(str(e))
try:
    raise ValueError, "v"
except ValueError, e:
    print "class, value", e.args
try:
    raise ValueError, ("a", 1)
except ValueError, e:
    print "class, tuple", e.args, str(e)
try:
    raise ValueError("inst")
except ValueError, e:
    print "instance", e
try:
    raise KeyError, KeyError("already")
except KeyError, e:
    print "class, instance", e.args
try:
    try:
        1 / 0
    except ZeroDivisionError:
        t, v, tb = sys.exc_info()
        raise ValueError, "replaced", tb
except ValueError, e:
    print "3-arg raise", e, sys.exc_info()[2] is not None
class Plain:
    pass
try:
    raise Plain()
except Plain, p:
    print "classic non-exception instance", p.__class__.__name__
try:
    raise Plain
except Plain, p:
    print "classic class raised", isinstance(p, Plain)

# --- exception objects
e = Exception("a", "b")
print e.args, str(e), e[0], e[1], len(e.args), str(Exception()), str(Exception("one")), repr(str(Exception(1, 2)))
e = EnvironmentError(2, "No such file")
print e.errno, e.strerror, e.filename, str(e), e.args
e = EnvironmentError(2, "No such file", "f.txt")
print str(e), e.filename
print isinstance(KeyError(), LookupError), issubclass(ZeroDivisionError, ArithmeticError), issubclass(IOError, EnvironmentError), issubclass(Exception, StandardError)
print issubclass(StopIteration, StandardError), issubclass(KeyboardInterrupt, StandardError), issubclass(UnicodeDecodeError, ValueError)
class WithInit(Exception):
    def __init__(self, code, msg):
        Exception.__init__(self, code, msg)
        self.code = code
try:
    raise WithInit(4, "four")
except Exception, e:
    print e.code, e.args, str(e)
class WithStr(Exception):
    def __str__(self):
        return "custom text"
try:
    raise WithStr()
except WithStr, e:
    print e, str(e), e.args

# --- sys.exc_info inside and after handlers
print sys.exc_info()[0] is not None
def clear_state():
    try:
        raise IndexError("x")
    except IndexError:
        pass
    return sys.exc_info()[0].__name__
print clear_state()
def inner_handler():
    try:
        raise TypeError("t")
    except TypeError:
        t, v, tb = sys.exc_info()
        return t.__name__, str(v), tb.tb_lineno > 0, tb.tb_frame.f_code.co_name
print inner_handler()
try:
    raise NameError("outer")
except NameError:
    try:
        raise KeyError("inner")
    except KeyError:
        print sys.exc_info()[0].__name__,
    print sys.exc_info()[0].__name__

# --- nested try/except/finally, return/break/continue through finally
def nested(kind):
    out = []
    try:
        try:
            if kind == 1:
                raise ValueError
            if kind == 2:
                raise TypeError
            out.append("body")
        except ValueError:
            out.append("inner-except")
        else:
            out.append("inner-else")
    finally:
        out.append("outer-finally")
    return out
print nested(0), nested(1)
try:
    nested(2)
except TypeError:
    print "TypeError escaped the nest"
def raise_in_finally():
    try:
        raise ValueError("first")
    finally:
        raise KeyError("second")
try:
    raise_in_finally()
except KeyError, e:
    print "finally's exception wins", e
except ValueError:
    print "not this"
def raise_in_except():
    try:
        raise ValueError("first")
    except ValueError:
        raise KeyError("from handler")
try:
    raise_in_except()
except KeyError, e:
    print "handler's exception", e
for i in range(3):
    try:
        try:
            raise ValueError(i)
        finally:
            if i == 1:
                break
    except ValueError, e:
        print "escaped", e
print "stopped at", i
def return_swallows():
    try:
        raise ValueError
    finally:
        return "returned"
print return_swallows()

# --- builtins' errors and their 2.3 texts (each lambda differs in its
# constants: 2.3 merged code objects that compared equal, 1 == 1L == 1.0)
def show(f):
    try:
        f()
    except Exception, e:
        print "%s: %s" % (e.__class__.__name__, e)
show(lambda: {}["key"])
show(lambda: {}[(1, 2)])
show(lambda: [1][5])
show(lambda: "abc"[10])
show(lambda: (1,)[2])
show(lambda: [].pop())
show(lambda: 1 + "a")
show(lambda: "a" + 1)
show(lambda: [] + ())
show(lambda: 1 - "a")
show(lambda: "a" * "b")
show(lambda: -"a")
show(lambda: len(5))
show(lambda: iter(5))
show(lambda: 5[0])
show(lambda: None.attr)
show(lambda: Plain().attr)
show(lambda: Plain.attr)
show(lambda: sys.no_attr)
show(lambda: 1 / 0)
show(lambda: 10L / 0)
show(lambda: 2.0 / 0)
show(lambda: 1 % 0)
show(lambda: 1.5 % 0)
show(lambda: 1 // 0.0)
show(lambda: int("x"))
show(lambda: chr(300))
show(lambda: ord("ab"))
show(lambda: hash([]))
show(lambda: {[]: 1})
show(lambda: undefined_thing)
show(lambda: float("x"))
show(lambda: getattr(1, "x"))
show(lambda: setattr(1, "x", 2))
show(lambda: [1, 2].index(3))
show(lambda: "abc".index("z"))
show(lambda: unichr(-1))
show(lambda: [][1:2:0])
show(lambda: max([]))
show(lambda: reduce(None, []))
show(lambda: divmod(1, 0))
show(lambda: 2 ** -1 ** 0.5 and None ** 2)
show(lambda: cmp(1, 2, 3))
show(lambda: "%d" % "x")

# --- the uncaught exception at the end: its traceback goes to stderr (exceptions.err)
def level_two(x):
    return {"a": 1}[x]
def level_one():
    return level_two("missing")
print "about to fail"
level_one()
print "never printed"
