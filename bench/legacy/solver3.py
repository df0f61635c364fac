# The work of solver23.py, translated to Python 3 for the host interpreter;
# the checksum it prints must equal the legacy run's.
#
# usage: solver3.py [N] [ROUNDS]
import sys
import time


class Orders:
    def __init__(self, n):
        self.n = n
        self.used = [0] * (n + 2)
        self.seq = []
        self.count = 0
        self.kept = []
        self.weight = 0

    def fits(self, v):
        if self.used[v]:
            return 0
        k = len(self.seq)
        if v == k + 1:
            return 0
        if k:
            d = self.seq[-1] - v
            if d == 1 or d == -1:
                return 0
        return 1

    def found(self):
        self.count = self.count + 1
        s = self.seq
        self.weight = (self.weight * 7 + s[0] * 3 + s[-1]) % 1000003
        if len(self.kept) < 30:
            self.kept.append(s[:])
            self.kept.sort()
        elif s < self.kept[-1]:
            self.kept[-1] = s[:]
            self.kept.sort()

    def solve(self):
        if len(self.seq) == self.n:
            self.found()
            return
        for v in range(1, self.n + 1):
            if self.fits(v):
                self.used[v] = 1
                self.seq.append(v)
                self.solve()
                self.seq.pop()
                self.used[v] = 0


def main(n, rounds):
    start = time.process_time()
    acc = 0
    for r in range(rounds):
        o = Orders(n)
        o.solve()
        acc = (acc * 31 + o.count + o.weight) % 1000003
        for s in o.kept:
            for i in range(len(s)):
                acc = (acc + s[i] * (i + 1)) % 1000003
    elapsed = time.process_time() - start
    print('solver23: n %d, %d rounds, checksum %d' % (n, rounds, acc))
    print('elapsed %.3f' % elapsed)


n = 8
rounds = 4
if len(sys.argv) > 1:
    n = int(sys.argv[1])
if len(sys.argv) > 2:
    rounds = int(sys.argv[2])
main(n, rounds)
