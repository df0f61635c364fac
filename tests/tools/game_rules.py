"""Runs the bundled game's rules cases on the legacy runtime and compares the
output, byte for byte, with the expected one (NAME.out next to each case).

The game's modules (content/scripts/*.py) and each case program are put in one
folder and run twice: compiled by py23c -OO as the archive ships them, and as
source compiled in memory by py23run.

usage: game_rules.py PY23C PY23RUN SCRIPTS_DIR CASES_DIR
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from legacy_corpus import compare, run  # noqa: E402


def check(py23c, py23run, scripts, cases):
    failures = []
    programs = sorted(glob.glob(os.path.join(cases, '*.py')))
    if not programs:
        return 0, ['no case programs in %s' % cases]
    runs = 0
    for program in programs:
        name = os.path.basename(program)[:-3]
        try:
            with open(os.path.join(cases, name + '.out'), 'rb') as f:
                expected = f.read()
        except OSError as e:
            failures.append('%s: cannot read %s.out: %s' % (name, name, e.strerror))
            continue
        for mode in ('compiled', 'source'):
            with tempfile.TemporaryDirectory() as stage:
                for src in glob.glob(os.path.join(scripts, '*.py')) + [program]:
                    shutil.copy(src, stage)
                target = name + '.py'
                if mode == 'compiled':
                    sources = sorted(f for f in os.listdir(stage) if f.endswith('.py'))
                    c = subprocess.run([py23c, '-OO', '-q'] + sources, cwd=stage,
                                       capture_output=True)
                    if c.returncode != 0:
                        failures.append('%s: py23c failed:\n%s' % (name, c.stderr.decode('latin-1')))
                        continue
                    for src in sources:
                        os.remove(os.path.join(stage, src))
                    target = name + '.pyo'
                runs += 1
                problem = compare('%s (%s)' % (name, mode), expected, run([py23run, target], stage))
                if problem:
                    failures.append(problem)
                print('%-20s %-8s: %s' % (name, mode, 'FAIL' if problem else 'ok'))
    return runs, failures


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    runs, failures = check(*(os.path.abspath(a) for a in sys.argv[1:5]))
    for f in failures:
        print('\nFAIL ' + f)
    print('\n%d runs, %d failed' % (runs, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
