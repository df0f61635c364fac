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
