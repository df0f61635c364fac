# str operations, formatting and literals as 2.3 has them
s = "Hello, World"
print s.lower(), s.upper(), s.swapcase()
print s[0], s[-1], s[7:], s[:5], s[::-1], s[1:10:3]
print s.find("o"), s.rfind("o"), s.count("l"), s.index("W")
print s.split(", "), "a b  c".split(), "1,2,,3".split(",")
print "-".join(["a", "b", "c"]), s.replace("l", "L", 2)
print "  pad  ".strip(), "xxhixx".strip("x"), "[" + "abc".center(7) + "]"
print "%s|%5d|%-5d|%05.1f|%x|%o|%c|%%" % ("s", 42, 42, 3.14159, 255, 8, 65)
print "%(name)s is %(age)d" % {"name": "Ann", "age": 7}
print repr("quote's"), repr('dq"'), repr("tab\there"), repr("\x00\xff")
print len("\n\t\\"), "\x41\102\u0041", r"\n", 'a' 'b' "c"
print """triple
quoted""", '''single triple'''
print "abc" < "abd", "b" > "abc", "a" * 3, "x" in "xyz"
print str(12), int("42"), float("2.5"), int("ff", 16), hex(255), oct(8)
print ord("A"), chr(66), "Ab1".isalnum(), "12".isdigit(), " ".isspace()
print u"unicode", repr(u"u\xe9"), len(u"\u1234\n")
print "abc".startswith("ab"), "abc".endswith("bc"), "abc"[5:], "ok"

# --- more str methods as 2.3 has them
s = "  Mixed Case words here  "
print s.title(), "|" + s.lstrip() + "|", "|" + s.rstrip() + "|", s.strip().capitalize()
print "hello world".title(), "it's a TEST".title(), "ABC".capitalize(), "aBC dEF".swapcase()
print "a,b,c".split(",", 1), "a b c".split(None, 1), "  a  b  ".split(), "abc".split("x")
print "a\nb\r\nc\n".splitlines(), "a\nb\n".splitlines(1), "".splitlines(), "x".split()
print hasattr("", "rsplit"), hasattr("", "decode"), hasattr([], "sorted")
print "-".join("abc"), "".join([]), ", ".join(("x", "y")), "ab".join("123")
print "abcabc".replace("b", ""), "aaa".replace("a", "b", 0), "aaa".replace("", "-")
print "abc".ljust(6) + "|", "abc".rjust(6), "abc".center(6, ) + "|", "ab".center(7), "toolong".ljust(3)
print "42".zfill(5), "-42".zfill(5), "+7".zfill(4), "abc".zfill(5)
print "a\tb\tc".expandtabs(), "a\tb".expandtabs(4), "12345678\tx".expandtabs()
print "abcdef".find("cd", 1), "abcdef".find("cd", 3), "abc".find(""), "abc".rfind(""), "abc".find("c", -1)
print "abcabc".count("abc"), "aaaa".count("aa"), "abc".count(""), "abcabc".index("c", 3), "abcabc".rindex("a")
print "abc".startswith("bc", 1), "abc".endswith("ab", 0, 2), "abc".startswith(""), "".endswith("")
print "xyzzy".lstrip("xy"), "xyzzy".rstrip("zy"), "  \t\n x \n".strip(), "abc".strip("")
print "ABC".lower(), "abc".islower(), "ABC".isupper(), "Ab".isupper(), "Title Case".istitle(), "Not title".istitle()
print "abc".isalpha(), "ab1".isalpha(), "".isalpha(), "".isdigit(), "123".isalnum(), " \t".isspace(), "".isspace()
# bytes >= 128: 2.3 used the C locale, where they are neither letters nor spaces
print "\xe9".isalpha(), "\xe9".isupper(), "\xe9".islower(), "\xa0".isspace(), "\xc9t\xe9".upper() == "\xc9T\xe9", "\xe9".upper() == "\xe9"
print "\xb2".isdigit(), "\xe9a".isalnum(), repr("\xe9\xc9".swapcase()), repr("\xe9t\xe9".title()), repr("\x85 x \x85".strip())
print repr("caf\xe9".capitalize()), repr("\xe9\xe9".split()), repr("a\xa0b".split())

# --- repr escapes
print repr("\n\r\t\\\x7f\x80\x1b'"), repr('"'), repr("'\""), repr(""), repr("\x00")
print repr(u"\n\u20ac\xe9'"), repr(u'"'), repr(u"'\""), repr(u""), repr(u"\x7f\x80\uffff")
print `"a"`, `u"a"`, str(u"abc"), repr(str(u"x")), repr([u"x", "y"]), repr({"k": u"v"})

# --- unicode mixing
u = u"abc"
print repr(u + "def"), repr("def" + u), repr(u * 2), repr(u[1:]), repr(u.upper()), type(u + "")
print repr("-".join([u"a", "b"])), repr(u"-".join(["a", "b"])), repr("%s" % u"x"), repr("%s-%s" % ("a", u"b"))
print repr(u"a,b".split(",")), repr("a,b".split(u",")), repr("abc".replace("b", u"X")), u"b" in "abc", "b" in u"abc"
print u"abc" == "abc", u"a" < "b", repr(unicode("xyz")), repr(unicode("\xe9", "latin-1")), len(u"\u20ac")
print repr(u"\xe9".encode("latin-1")), repr(u"\u20ac".encode("utf-8")), repr("\xc3\xa9".decode("utf-8")), repr(str(u"plain"))
# a str byte >= 128 meeting unicode is decoded as ASCII and fails
for mix in [lambda: "-".join([u"a", "\xe9"]), lambda: "\xe9%s" % u"a", lambda: u"%s" % "\xe9",
            lambda: "\xe9".replace("a", u"b"), lambda: "a\xe9".split(u"a"), lambda: u"x".find("\xe9")]:
    try:
        print repr(mix())
    except UnicodeError, e:
        print "UnicodeError", e.__class__.__name__, e
try:
    str(u"\xe9")
except UnicodeError, e:
    print e.__class__.__name__, e
try:
    u"\u20ac".encode("ascii")
except UnicodeError, e:
    print e.__class__.__name__, e
print repr(u"\u20ac".encode("ascii", "replace")), repr(u"\xe9x".encode("ascii", "ignore")), repr("\xe9x".decode("ascii", "replace"))
print repr(unichr(233)), ord(u"\u20ac"), repr(u"%d%%" % 5), repr(u"%5s|" % "ab"), repr(u"abc".center(7))

# --- % formatting edge cases
print "%d %i %u" % (-3, 4.9, 5), "%s %r" % ("x", "x"), "%5.2s|" % "abcdef", "%-6s|" % "ab"
print "%+d % d %+d % d" % (5, 5, -5, -5), "%+.2f % .1f" % (1.5, 2.25), "%#x %#o %#X" % (255, 8, 255)
print "%x %X %o" % (255L, 255L, 8L), "%d" % 2L ** 40, "%d" % 3.99, "%s" % 2L, "%r" % 2L
print "%c%c" % ("a", 98), "%%%s%%" % "p", "%.0f %.0f %.0f" % (0.5, 1.5, 2.5), "%e" % 0, "%.3e" % 1234567
print "%(a)s-%(b)r-%(a)s" % {"a": 1, "b": "q"}, "%(x)5d|%(x)-5d|" % {"x": 7}, "%*d|%-*d|" % (4, 1, 3, 2)
print "%.*f" % (2, 3.14159), "%s" % (None,), "%s" % [1, 2], "%s" % ((1, 2),), "%s and %s" % (1, (2,))
print "%5.1f|%-8.3e|%08.2f|%+08d|%-05d|" % (3.14159, 3.14159, -3.14159, 42, 42)
print "%x" % -255, "%o" % -8  # 32-bit: a negative int shows as an unsigned 32-bit value
print "%s" % u"uni", type("%s" % u"uni"), "%r" % u"\xe9", "%s %s" % (1.0, 0.1), "%r" % 0.1, "%.12g" % 0.1
print "%3c|" % "x", "%-3c|" % 65, "%i" % True, "%s" % True, "%d" % False, "%f" % 1, "%.2f" % 1L
for fmt, args in [("%d", "x"), ("%s %s", (1,)), ("%s", (1, 2)), ("%(k)s", (1,)), ("%(k)s", {}), ("%z", 1), ("%c", "ab"), ("%d", (None,)), ("%", ()), ("%x", 1.5)]:
    try:
        print repr(fmt % args)
    except (TypeError, ValueError, KeyError), e:
        print fmt, "->", e.__class__.__name__, e

# --- slicing, comparisons, conversions
t = "0123456789"
print t[-3:], t[:-7], t[::2], t[1::3], t[-1:-4:-1], t[8:2:-2], t[100:], t[-100:2], t[5:2], repr(t[3:3])
print t[2:8:-1] == "", "abc" < "abcd", "" < "a", "Z" < "a", cmp("a", "b"), cmp("b", "a"), cmp("x", "x"), max("hello"), min("hello")
print str(None), str(1.5), str([1, "a"]), str((1,)), repr("a" * 3), len(str(10 ** 20)), str(-0.0)
print "%s" % "a\nb", list("ab"), tuple("ab"), " ".join(map(str, range(5))), "abc" * 0, "ab" * -1
print ord("\xff"), repr(chr(0)), repr(chr(255)), "x".__len__(), "abc".__getitem__(1), "ab".__add__("c"), "a".__mul__(3)
print "The %s is %d years and %.1f%% done" % ("job", 3, 45.678)
# A str mixed with unicode is decoded as ASCII: bytes above 127 are errors.
for mix in [lambda: u"x" + "\xe9", lambda: "\xe9" + u"x", lambda: "\xe9" == u"\xe9", lambda: u"a" in "\xe9"]:
    try:
        print mix()
    except UnicodeDecodeError, e:
        print "UnicodeDecodeError", e
print u"x" + "a", "a" == u"a", "a" in u"abc"
