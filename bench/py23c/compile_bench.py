"""Compile speed of py23c against Python 2.3's own compiler on the same sources.

The sources are the project's own 2.3 programs: the legacy corpus (tests/legacy,
packages included) and the legacy runtime's benchmark programs (bench/legacy).
Each measurement compiles every file ROUNDS times in one process and takes the
CPU time of the compiling alone (files are read beforehand, nothing is written).
py23c and, when --python23 names a Python 2.3 interpreter, 2.3's built-in
compile() run alternately RUNS times each; the medians and their ratio are printed.

usage: compile_bench.py [--runs N] [--rounds N] [--pkg DIR] [--native DIR | --pure]
                        [--python23 PATH]
    --pkg DIR     folder holding the py23c package (default: tools/py23c)
    --native DIR  folder holding the built _py23c module (default: build/lib/python)
    --pure        measure the Python modules alone, without _py23c
"""

import argparse
import glob
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Runs in the measured interpreter; written in the Python both sides share.
_PY23C_RUN = r'''
import sys, time
sys.path[:0] = [sys.argv[1], sys.argv[2]]
import py23c
if sys.argv[2] == '-':
    py23c.native = None
elif py23c.native is None:
    sys.exit('no _py23c module in ' + sys.argv[2])
rounds = int(sys.argv[3])
srcs = [(p, open(p, 'rb').read()) for p in sys.argv[4:]]
t = time.process_time()
for _ in range(rounds):
    for p, s in srcs:
        py23c.compile(s, p, 'exec')
print(time.process_time() - t)
'''

_PY23_RUN = r'''
import sys, time
rounds = int(sys.argv[1])
srcs = []
for p in sys.argv[2:]:
    s = open(p, 'rU').read()
    if not s.endswith('\n'):
        s = s + '\n'
    srcs.append((p, s))
t = time.clock()
for i in range(rounds):
    for p, s in srcs:
        compile(s, p, 'exec')
print time.clock() - t
'''


def sources():
    files = []
    for top in ('tests/legacy', 'bench/legacy'):
        top = os.path.join(ROOT, top)
        for d, dirs, fs in os.walk(top):
            dirs.sort()
            if d != top and '__init__.py' not in fs:
                dirs[:] = []        # a helper folder, not a 2.3 package
                continue
            files += [os.path.join(d, f) for f in sorted(fs) if f.endswith('.py')]
    # NAME3.py beside NAME23.py is a host-interpreter translation, not 2.3 source.
    return [f for f in files if not (f.endswith('3.py') and os.path.exists(f[:-4] + '23.py'))]


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit('compile_bench: %s failed:\n%s' % (cmd[0], r.stderr))
    return float(r.stdout.split()[-1])


def main():
    ap = argparse.ArgumentParser(description='py23c compile speed')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--rounds', type=int, default=10)
    ap.add_argument('--pkg', default=os.path.join(ROOT, 'tools', 'py23c'))
    ap.add_argument('--native', default=os.path.join(ROOT, 'build', 'lib', 'python'))
    ap.add_argument('--pure', action='store_true')
    ap.add_argument('--python23')
    a = ap.parse_args()
    files = sources()
    nlines = sum(open(f, 'rb').read().count(b'\n') for f in files)
    print('%d files, %d lines, %d rounds per run' % (len(files), nlines, a.rounds))
    ours, theirs = [], []
    for _ in range(a.runs):
        ours.append(run([sys.executable, '-B', '-c', _PY23C_RUN, a.pkg,
                         '-' if a.pure else a.native, str(a.rounds)] + files))
        if a.python23:
            theirs.append(run([a.python23, '-W', 'ignore', '-c', _PY23_RUN, str(a.rounds)]
                              + files))
    mine = statistics.median(ours)
    print('py23c%s %.3f s CPU per run (median of %d; least %.3f)'
          % (' (pure)' if a.pure else '       ', mine, a.runs, min(ours)))
    if theirs:
        ref = statistics.median(theirs)
        print('Python 2.3   %.3f s CPU per run (median of %d; least %.3f)' % (ref, a.runs, min(theirs)))
        # Runs alternate, so a run of each side shares the machine's mood.
        pairs = sorted(o / t for o, t in zip(ours, theirs))
        print('ratio py23c / 2.3: %.2f (of medians); per pair of runs %.2f to %.2f, median %.2f'
              % (mine / ref, pairs[0], pairs[-1], statistics.median(pairs)))


if __name__ == '__main__':
    main()
