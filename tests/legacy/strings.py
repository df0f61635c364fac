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
