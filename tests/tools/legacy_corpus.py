"""Runs every program of the legacy corpus on the legacy runtime and compares
its standard output, byte for byte, with the output Python 2.3 gave (NAME.out).

Each NAME.py runs twice: compiled by the py23c launcher into a .pyc that
py23run loads, and as source that py23run compiles in memory. A program ends
normally (exit status 0) unless it has NAME.err: then it is expected to die of
an uncaught exception (status 1), and its standard error must match NAME.err,
with the folders of the file names in traceback lines left out.

Packages the programs import (sub-folders with __init__.py) are compiled along
with the program for the compiled run, in the same layout.

usage: legacy_corpus.py PY23C PY23RUN CORPUS_DIR [NAME ...]
"""

import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120


def show(data):
    return data.decode('latin-1').splitlines(keepends=True)


_FILE_LINE = re.compile(rb'^(  File ")[^"]*[/\\]([^"/\\]+")', re.M)


_ADDRESS = re.compile(rb' at 0x[0-9a-f]+')


def normalise_stderr(data):
    """Traceback file names without their folders and object reprs without
    their addresses (both depend on where and how it ran)."""
    data = _FILE_LINE.sub(rb'\1\2', data.replace(b'\r\n', b'\n'))
    return _ADDRESS.sub(b' at 0x', data)


def diff_text(expected, actual, label):
    diff = difflib.unified_diff(show(expected), show(actual), 'expected', label, n=2)
    return ''.join(line if line.endswith('\n') else line + '\n\\ no newline\n'
                   for line in diff)


def compare(label, expected, result, expected_err=None):
    """Failure text for one run, or None when it matched."""
    problems = []
    if result.stdout != expected:
        problems.append(diff_text(expected, result.stdout, 'py23run'))
    want_status = 0 if expected_err is None else 1
    if result.returncode != want_status:
        problems.append('exit status %s, expected %d' % (result.returncode, want_status))
    if expected_err is not None:
        actual_err = normalise_stderr(result.stderr)
        if actual_err != normalise_stderr(expected_err):
            problems.append('stderr differs:\n' + diff_text(normalise_stderr(expected_err),
                                                           actual_err, 'py23run stderr'))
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


def packages(corpus):
    """Folders (relative to corpus) of the packages next to the programs."""
    found = []
    for root, dirs, files in os.walk(corpus):
        dirs.sort()
        if root != corpus and '__init__.py' in files:
            found.append(os.path.relpath(root, corpus))
        elif root != corpus:
            dirs[:] = []  # not a package: nothing below it is importable
    return found


def compile_packages(py23c, corpus, out):
    """Compiles every package module into out, in the corpus's layout; error text or None."""
    for folder in packages(corpus):
        sources = sorted(f for f in os.listdir(os.path.join(corpus, folder)) if f.endswith('.py'))
        target = os.path.join(out, folder)
        os.makedirs(target, exist_ok=True)
        c = subprocess.run([py23c, '-q', '-d', target] + [os.path.join(folder, f) for f in sources],
                           cwd=corpus, capture_output=True)
        if c.returncode != 0:
            return 'py23c failed on %s:\n%s' % (folder, c.stderr.decode('latin-1'))
    return None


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
        expected_err = None
        if os.path.exists(os.path.join(corpus, name + '.err')):
            with open(os.path.join(corpus, name + '.err'), 'rb') as f:
                expected_err = f.read()
        with tempfile.TemporaryDirectory() as out:
            # Compiled from the corpus folder under its own name, as 2.3 ran it.
            c = subprocess.run([py23c, '-q', '-d', out, name + '.py'], cwd=corpus,
                               capture_output=True)
            package_problem = compile_packages(py23c, corpus, out)
            if c.returncode != 0:
                failures.append('%s: py23c failed:\n%s' % (name, c.stderr.decode('latin-1')))
            elif package_problem:
                failures.append('%s: %s' % (name, package_problem))
            else:
                if expected_err is not None:
                    # the traceback quotes source lines, found next to the program
                    shutil.copy(src, out)
                runs += 1
                problem = compare('%s (compiled)' % name, expected,
                                  run([py23run, name + '.pyc'], out), expected_err)
                if problem:
                    failures.append(problem)
                print('%-20s compiled: %s' % (name, 'FAIL' if problem else 'ok'))
        runs += 1
        problem = compare('%s (source)' % name, expected, run([py23run, name + '.py'], corpus),
                          expected_err)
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
