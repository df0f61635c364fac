"""Compiles every program of the legacy corpus with the py23c launcher, plain
and with -OO, and checks that each compiled file disassembles cleanly.

usage: corpus_check.py PY23C_LAUNCHER CORPUS_DIR
"""

import glob
import os
import subprocess
import sys
import tempfile


def check(launcher, corpus):
    failures = []
    sources = sorted(glob.glob(os.path.join(corpus, '*.py')))
    if not sources:
        return ['no corpus programs found in %s' % corpus]
    for src in sources:
        name = os.path.splitext(os.path.basename(src))[0]
        if not os.path.exists(os.path.splitext(src)[0] + '.out'):
            failures.append('%s: missing expected output %s.out' % (src, name))
        for opts, suffix in (([], '.pyc'), (['-OO'], '.pyo')):
            with tempfile.TemporaryDirectory() as out:
                r = subprocess.run([launcher] + opts + ['-d', out, src],
                                   capture_output=True, text=True)
                if r.returncode != 0:
                    failures.append('%s %s: compile failed:\n%s' % (src, opts, r.stderr))
                    continue
                compiled = os.path.join(out, name + suffix)
                d = subprocess.run([launcher, '--dis', compiled], capture_output=True,
                                   text=True)
                if d.returncode != 0 or d.stderr or 'Code object ?' not in d.stdout:
                    failures.append('%s %s: disassembly failed:\n%s' % (src, opts, d.stderr))
    print('%d corpus programs checked' % len(sources))
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    failures = check(sys.argv[1], sys.argv[2])
    for f in failures:
        print('FAIL:', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
