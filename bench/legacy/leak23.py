# Memory flatness of the legacy runtime (Python 2.3): a million rounds of
# calls, raised and caught exceptions, generators and class instantiation.
# Resident memory is printed at 10%, 50% and 100%; the three figures should
# be about equal once the first 10% has warmed the allocator up.
#
# usage: leak23.py [ROUNDS]
import sys


def resident_kb():
    for line in open('/proc/self/status').read().split('\n'):
        if line.startswith('VmRSS:'):
            return int(line.split()[1])
    return -1


class Failure(Exception):
    pass


class Node:
    def __init__(self, value, parent=None):
        self.value = value
        self.parent = parent

    def depth(self):
        if self.parent is None:
            return 0
        return self.parent.depth() + 1


class Holder:
    pass


def countdown(n):
    while n > 0:
        yield n
        n = n - 1


def risky(i):
    if i % 3 == 0:
        raise Failure('round %d' % i)
    if i % 3 == 1:
        raise KeyError(i)
    return i


def keyword_call(a, b=2, *rest, **named):
    return a + b + len(rest) + len(named)


def one_round(i):
    total = keyword_call(i, 3, 4, 5, flag=1)
    try:
        total = total + risky(i)
    except Failure, e:
        total = total + len(str(e))
    except KeyError:
        total = total + 1
    for n in countdown(3):
        total = total + n
    node = Node(i, Node(i + 1, Node(i + 2)))
    total = total + node.depth()
    # A cycle each round: only the collector can free it.
    h = Holder()
    h.self_ref = h
    h.data = [i, (i, i), {'k': i}]
    return total


def main(rounds):
    marks = {rounds // 10: '10%', rounds // 2: '50%', rounds: '100%'}
    check = 0
    i = 1
    while i <= rounds:
        check = (check + one_round(i)) % 1000003
        if marks.has_key(i):
            print '%-4s rounds %7d  VmRSS %6d kB' % (marks[i], i, resident_kb())
            sys.stdout.flush()
        i = i + 1
    print 'check', check


if len(sys.argv) > 1:
    main(int(sys.argv[1]))
else:
    main(1000000)
