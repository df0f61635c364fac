"""Compiles every program of the legacy corpus with the py23c launcher, plain
and with -OO, and checks that each compiled file disassembles cleanly.

usage: corpus_check.py PY23C_LAUNCHER CORPUS_DIR
"""

import glob
import os
import subprocess
import sys
import tempfile


def package_modules(corpus):
    """Modules of the packages the programs import (sub-folders with __init__.py)."""
    found = []
    for root, dirs, files in os.walk(corpus):
        dirs.sort()
        if root == corpus:
            continue
        if '__init__.py' not in files:
            dirs[:] = []
            continue
        found.extend(os.path.join(root, f) for f in sorted(files) if f.endswith('.py'))
    return found


def check(launcher, corpus):
    failures = []
    programs = sorted(glob.glob(os.path.join(corpus, '*.py')))
    if not programs:
        return ['no corpus programs found in %s' % corpus]
    modules = package_modules(corpus)
    sources = programs + modules
    for src in sources:
        name = os.path.splitext(os.path.basename(src))[0]
        if src in programs and not os.path.exists(os.path.splitext(src)[0] + '.out'):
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
    print('%d corpus programs and %d package modules checked' % (len(programs), len(modules)))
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
