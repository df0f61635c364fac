# A pystone-like workload for the legacy runtime, in Python 2.3: calls,
# attribute access on classic-class instances, integer and float arithmetic,
# list and dict work, then a loop of string formatting. pystone3.py does the
# same work on the host; both print the same checksum.
#
# usage: pystone23.py [LOOPS]
import sys
import time


class Record:
    kind = 'plain'

    def __init__(self, ident, value):
        self.ident = ident
        self.value = value
        self.link = None
        self.tag = 'A'

    def bump(self, amount):
        self.value = self.value + amount
        return self.value

    def weight(self):
        if self.tag == 'A':
            return self.value * 2
        return self.value


class Marked(Record):
    kind = 'marked'

    def weight(self):
        return Record.weight(self) + 1


class Counter:
    def __init__(self):
        self.total = 0
        self.calls = 0

    def add(self, n):
        self.total = (self.total + n) & 0xFFFFFF
        self.calls = self.calls + 1


def mix(a, b, c):
    return (a * 3 + b * 7 - c) % 1009


def chain(rec, depth):
    while depth > 0:
        following = Record(rec.ident + 1, rec.value + depth)
        following.link = rec
        rec = following
        depth = depth - 1
    return rec


def walk(rec):
    n = 0
    while rec is not None:
        n = n + rec.value
        rec = rec.link
    return n


def one_round(i, counter, table, items):
    if i % 3:
        r = Record(i, i % 97)
    else:
        r = Marked(i, i % 89)
        r.tag = 'B'
    r.bump(mix(i, r.value, 5))
    counter.add(r.weight() & 255)
    items.append(r.value)
    if len(items) > 40:
        del items[:20]
    key = i % 113
    table[key] = table.get(key, 0) + r.value
    if r.kind == 'marked':
        counter.add(items[0] + items[-1])
    x = i * 0.5 + r.value / 3.0
    return int(x) % 7


def main(loops):
    counter = Counter()
    table = {}
    items = []
    acc = 0
    start = time.clock()
    i = 0
    while i < loops:
        acc = acc + one_round(i, counter, table, items)
        if i % 100 == 0:
            acc = (acc + walk(chain(Record(i, 1), 20))) % 1000003
        i = i + 1
    keys = table.keys()
    keys.sort()
    for k in keys:
        acc = (acc * 31 + table[k]) % 1000003
    for i in range(loops // 4):
        s = '%s:%d:%5.2f:%x|%-6s' % ('item', i, i / 4.0, i, 'ab'[i % 2:])
        acc = (acc + len(s) * 7 + ord(s[-1])) % 1000003
    elapsed = time.clock() - start
    # (a long from the start: on 32-bit 2.3 the product overflows, and
    # without a warnings module each overflow prints a line)
    checksum = (long(acc) * 1000003 + counter.total + counter.calls) % 2147483647
    print 'pystone23: %d loops, checksum %d' % (loops, checksum)
    print 'elapsed %.3f' % elapsed


if len(sys.argv) > 1:
    main(int(sys.argv[1]))
else:
    main(100000)
