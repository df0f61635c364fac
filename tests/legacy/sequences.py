# lists, tuples, dicts and list comprehensions
l = [3, 1, 2]
l.append(5); l.extend([0]); l.insert(0, 9)
print l, len(l), l.pop(), l.pop(0), l
l.sort(); print l
l.reverse(); print l
print l.index(2), l.count(3), 3 in l, [1, 2] + [3], [0] * 3
del l[0]; print l
l[1:2] = ["a", "b"]; print l
del l[:1]; print l
t = (1, 2, 3)
a, b, c = t
print a + b + c, t[1:], t * 2, (1,), ()
d = {"one": 1, "two": 2}
d["three"] = 3
keys = d.keys(); keys.sort(); print keys
items = d.items(); items.sort(); print items
print d.get("one"), d.get("four"), d.get("four", 4), d.has_key("two"), "two" in d
del d["one"]
print len(d), d.setdefault("x", []), d.pop("x")
squares = [x * x for x in range(6) if x % 2 == 0]
print squares, x
pairs = [(i, j) for i in range(3) for j in range(i)]
print pairs
nested = [[c for c in w] for w in "ab", "cd"]
print nested
print [i for i in range(10) if i > 3 if i < 6]
print map(None, [1, 2], [3, 4]), zip("ab", [1, 2]), filter(None, [0, 1, "", "x"])
print reduce(lambda p, q: p * q, [1, 2, 3, 4]), max([3, 7, 1]), min(4, 2, 8)
print range(2, 10, 3), range(5)[-2:], tuple("xy"), list((1, 2))
print dict([("a", 1)]), dict(a=1).items(), {}.fromkeys(["k"]).items()

# --- dict methods (insertion order differs from 2.3's hash order: print sorted)
def items(d):
    r = d.items()
    r.sort()
    return r
d = {"a": 1, "b": 2}
k = d.keys(); v = d.values()
print type(k), type(d.items()), len(k), d.has_key("a"), d.has_key("z"), type(d.iteritems())
k.sort(); v.sort(); print k, v
pairs = [p for p in d.iteritems()]; pairs.sort(); print pairs
ik = list(d.iterkeys()); ik.sort(); iv = list(d.itervalues()); iv.sort(); print ik, iv
d.update({"c": 3, "a": 10}); print items(d)
print d.setdefault("a", 99), d.setdefault("n"), items(d)
print d.pop("n"), d.pop("zz", "dflt"), len(d)
try:
    d.pop("zz")
except KeyError, e:
    print "KeyError", e
x = {"only": 1}
print x.popitem(), x
try:
    x.popitem()
except KeyError, e:
    print "KeyError", e
print items(dict.fromkeys("ab")), items(dict.fromkeys([1, 2], 0)), items({}.fromkeys((3,), "v"))
c = d.copy(); c["a"] = -1; print d["a"], c["a"], c is d, c == d
d2 = {}; d2.update(c); print d2 == c, cmp({1: 2}, {1: 2}), {} == {}, {1: 1} != {1: 2}
print items(dict(a=1, b=2)), items(dict({"x": 1}, y=2)), items(dict([["k", "v"]])), dict()
c.clear(); print c, len(c), d.get("a"), d.get("missing", [])
print items(dict(zip("abc", range(3)))), {1: "one"}[1], {(1, 2): "t"}[1, 2], {1.0: "f"}[1], {1L: "l"}[True]
print "a" in d, "zz" not in d, [k for k in {"q": 1}], len({}), repr({}), repr({1: "x"}), str({"k": [1]})
try:
    {}[[1]] = 2
except TypeError, e:
    print "TypeError", e
try:
    d["nope"]
except KeyError, e:
    print "KeyError", e, e.args
try:
    {}[1, 2]
except KeyError, e:
    print "KeyError", e, e.args

# --- list sort: cmp functions, stability, mixed types
l = [5, 2, 8, 1, 9]
l.sort(lambda a, b: cmp(b, a)); print l
print [5, 3, 4].sort(), l.sort(), l
words = ["pear", "fig", "apple", "kiwi", "date", "banana", "plum"]
words.sort(lambda a, b: cmp(len(a), len(b))); print words
recs = [(2, "b"), (1, "x"), (2, "a"), (1, "y"), (0, "z")]
recs.sort(lambda p, q: cmp(p[0], q[0])); print recs
m = [3, "a", 1.5, None, [1], (2,), {}, 2L, u"b", "A", -1, 0.5, (), []]
m.sort(); print m
print None < 0, 0 < "", [] < "", {} < [], () > "", "a" < (), 1 < [], cmp(None, None), cmp([], {}), 2.0 < [0]
print [1, 2] < [1, 3], [1, 2] < [1, 2, 0], (1, "a") < (1, "b"), [3] > [2, 9], cmp([1], [1]), cmp((1, 2), (1,))
def bad_cmp(a, b):
    raise ValueError("cmp failed")
try:
    [2, 1].sort(bad_cmp)
except ValueError, e:
    print "ValueError", e
l = [3, 1, 2]
try:
    l.sort(lambda a, b: "x")
except TypeError, e:
    print "TypeError", e

# --- list methods
l = [1, 2, 3, 2, 1]
print l.index(2), l.count(2), l.remove(2), l, l.index(1, 1), l.pop(-2), l
l.insert(-1, "n"); l.insert(100, "end"); l.insert(-100, "start"); print l
l.extend("xy"); l.extend((7,)); print l, l.reverse(), l
try:
    l.remove("absent")
except ValueError, e:
    print "ValueError", e
try:
    l.index("absent")
except ValueError, e:
    print "ValueError", e
try:
    [].pop()
except IndexError, e:
    print "IndexError", e
try:
    [1].pop(5)
except IndexError, e:
    print "IndexError", e
a = [1, 2]; b = a; a += [3]; print b, a is b
a = a + [4]; print b, a, a * 2, 2 * [0], [[]] * 2, a * 0
print list(), list("abc"), list((1, 2)), [1, [2, [3]]][1][1][0], len([None] * 5)

# --- tuples
t = (1, 2, 3)
print t + (4,), t * 2, t[::-1], t[-2:], len(t), 2 in t, t.__len__(), t < (1, 2, 4), tuple([1]), tuple()
print (1, 2) == (1, 2), (1,) + (), ((1, 2),), tuple(t) is t, hasattr(t, "count"), hasattr(t, "index")
try:
    t[0] = 5
except TypeError, e:
    print "TypeError", e
try:
    t[9]
except IndexError, e:
    print "IndexError", e
x, (y, z) = 1, (2, 3); print x, y, z
try:
    a, b = (1, 2, 3)
except ValueError, e:
    print "ValueError", e

# --- slicing: negative, extended, assignment, deletion
s = range(10)
print s[-3:], s[:-3], s[-100:3], s[8:100], s[3:1], s[::3], s[::-3], s[7:2:-2], s[-1::-4], s[:]
s[2:5] = []; print s
s[1:1] = ["i", "j"]; print s
s[::2] = [0] * 5; print s
try:
    s[::2] = [1, 2]
except ValueError, e:
    print "ValueError", e
del s[::3]; print s
del s[-2:]; print s
s[-1:] = "zz"; print s
s[:0] = (9,); print s
t = range(5); t[3:] = t; print t

# --- xrange
print xrange(5), list(xrange(2, 10, 3)), list(xrange(5, 0, -2)), len(xrange(0, 10, 4)), xrange(3)[1], xrange(3)[-1]
print list(xrange(0)), list(xrange(-3)), repr(xrange(1, 7, 2)), type(xrange(2)), 2 in xrange(3)
try:
    xrange(1, 2, 0)
except ValueError, e:
    print "ValueError", e
try:
    xrange(3)[3]
except IndexError, e:
    print "IndexError", e

# --- zip/map/filter/reduce, enumerate, iter with sentinel
try:
    zip()
except TypeError, e:
    print "TypeError", e
print zip([1, 2, 3], "ab"), zip((1,)), map(lambda x: x * 2, (1, 2)), map(None, "ab"), map(None, [1], [])
print map(lambda a, b: (a, b), [1, 2], [3]), map(str, [1, 2]), map(len, ["ab", ""])
print filter(lambda x: x > 1, [1, 2, 3]), filter(None, (0, 1, 2)), filter(None, "a b"), filter(lambda c: c != "a", "banana")
print reduce(lambda a, b: a + b, [1, 2, 3], 10), reduce(lambda a, b: a + b, [], 0), reduce(lambda a, b: a * b, [5])
try:
    reduce(lambda a, b: a, [])
except TypeError, e:
    print "TypeError", e
print list(enumerate("abc")), [i * c for i, c in enumerate("xy")], type(enumerate([]))
e = enumerate(["p", "q"]); print iter(e) is e, list(e), list(e)
data = [1, 2, 3, 0, 4]
def pull():
    return data.pop(0)
print list(iter(pull, 0)), data
it = iter([1, 2]); print [x for x in it if x > 5], list(it)
print list(iter("ab")), list(iter((1,))), max([1, 3], [2]), min("b", "a"), max(xrange(4)), sum(xrange(5))
print len(range(0, 10, 3)), range(10, 0, -3), range(0), range(-2), range(1, 2, 5)
try:
    range(1, 2, 0)
except ValueError, e:
    print "ValueError", e
print [x for x in 1, 2], [(x, y) for x in "ab" for y in 1, 2 if y > 1]
# buffer: a read-only window on a string's bytes; slices and operators give str
b = buffer("hello world")
print len(b), b[0], b[-1], b[1:4], repr(b[2:]), str(b), repr(b[100:200]), b[-3:], repr(b[3:1])
print repr(b).startswith("<read-only buffer for 0x"), repr(b).endswith(">"), type(b), type(b).__name__
b2 = buffer("hello world", 6); b3 = buffer("hello world", 2, 3)
print str(b2), len(b2), str(b3), len(b3), b3 + "x", b3 * 2, 2 * b3, repr(b3 * -1), b + buffer("!!")
print str(buffer(b3, 1)), str(buffer(b3, 1, 10)), len(buffer("abc", 5)), str(buffer("a", 0, -2)), str(buffer("ab", 1, 0)) == ""
print b == buffer("hello world"), b < buffer("z"), b > buffer("hello"), b == "hello world", b != "hello world"
print hash(b) == hash("hello world"), [c for c in buffer("xyz")], len(buffer(u"ab")), repr(str(buffer(u"ab")))
print {buffer("k"): 1}[buffer("k")], type(b[0]), type(b[1:2]), isinstance(b, buffer)
for args in [(), (1,), ("a", -1), ([1],), (None,), ("abc", "x"), ("abc", 1, 2, 3)]:
    try:
        buffer(*args)
        print "no error", args
    except (TypeError, ValueError), e:
        print e.__class__.__name__, e
for f in (lambda: b[20], lambda: b[-20], lambda: b + 1, lambda: b * "x", lambda: "x" + b):
    try:
        f()
        print "no error"
    except (TypeError, IndexError), e:
        print e.__class__.__name__, e
try:
    b[0] = "x"
except TypeError, e:
    print "TypeError", e
try:
    del b[0]
except TypeError, e:
    print "TypeError", e
# Built-in iterators have 2.3's next().
it = iter([1, 2])
print it.next(), it.next(), enumerate("a").next(), {1: 2}.iteritems().next(), iter("xy").next()
try:
    it.next()
except StopIteration:
    print "exhausted"
