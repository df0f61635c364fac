"""Runs every program of the legacy corpus on the legacy runtime and compares
its standard output, byte for byte, with the output Python 2.3 gave (NAME.out).

Each NAME.py runs twice: compiled by the py23c launcher into a .pyc that
py23run loads, and as source that py23run compiles in memory. Every corpus
program ends normally, so a non-zero exit status is a failure too.

usage: legacy_corpus.py PY23C PY23RUN CORPUS_DIR [NAME ...]
"""

import difflib
import glob
import os
import subprocess
import sys
import tempfile

TIMEOUT = 120


def show(data):
    return data.decode('latin-1').splitlines(keepends=True)


def compare(label, expected, result):
    """Failure text for one run, or None when it matched."""
    problems = []
    if result.stdout != expected:
        diff = difflib.unified_diff(show(expected), show(result.stdout),
                                    'expected', 'py23run', n=2)
        problems.append(''.join(line if line.endswith('\n') else line + '\n\\ no newline\n'
                                for line in diff))
    if result.returncode != 0:
        problems.append('exit status %d' % result.returncode)
    if not problems:
        return None
    stderr = result.stderr.decode('latin-1', 'replace')
    if stderr:
        problems.append('stderr:\n' + stderr[-3000:])
    return '%s:\n%s' % (label, '\n'.join(problems))


def run(command, cwd):
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(command, 'timeout after %ds' % TIMEOUT,
                                           e.stdout or b'', e.stderr or b'')


def check(py23c, py23run, corpus, names):
    failures = []
    sources = sorted(glob.glob(os.path.join(corpus, '*.py')))
    if names:
        sources = [s for s in sources if os.path.basename(s)[:-3] in names]
        missing = set(names) - {os.path.basename(s)[:-3] for s in sources}
        failures.extend('%s: no such corpus program' % n for n in sorted(missing))
    if not sources:
        return 0, failures or ['no corpus programs found in %s' % corpus]
    runs = 0
    for src in sources:
        name = os.path.basename(src)[:-3]
        try:
            with open(os.path.join(corpus, name + '.out'), 'rb') as f:
                expected = f.read()
        except OSError as e:
            failures.append('%s: cannot read %s.out: %s' % (name, name, e.strerror))
            continue
        with tempfile.TemporaryDirectory() as out:
            # Compiled from the corpus folder under its own name, as 2.3 ran it.
            c = subprocess.run([py23c, '-q', '-d', out, name + '.py'], cwd=corpus,
                               capture_output=True)
            if c.returncode != 0:
                failures.append('%s: py23c failed:\n%s' % (name, c.stderr.decode('latin-1')))
            else:
                runs += 1
                problem = compare('%s (compiled)' % name, expected,
                                  run([py23run, name + '.pyc'], out))
                if problem:
                    failures.append(problem)
                print('%-20s compiled: %s' % (name, 'FAIL' if problem else 'ok'))
        runs += 1
        problem = compare('%s (source)' % name, expected, run([py23run, name + '.py'], corpus))
        if problem:
            failures.append(problem)
        print('%-20s source:   %s' % (name, 'FAIL' if problem else 'ok'))
    return runs, failures


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    py23c, py23run, corpus = (os.path.abspath(a) for a in sys.argv[1:4])
    runs, failures = check(py23c, py23run, corpus, sys.argv[4:])
    for f in failures:
        print('\nFAIL ' + f)
    print('\n%d runs, %d failed' % (runs, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
