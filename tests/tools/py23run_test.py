"""Command-line behaviour of py23run: usage, bad input, exit statuses,
argv, sys.exitfunc, and where imports are found.

usage: py23run_test.py PY23RUN PY23C STGTOOL
"""

import os
import subprocess
import sys
import tempfile

MAGIC = bytes([0x3B, 0xF2, 0x0D, 0x0A])


def compiled(py23c, folder, name, source):
    """Compiles `source` with the py23c launcher into folder/name.pyc; its bytes."""
    with tempfile.TemporaryDirectory() as src:
        path = os.path.join(src, name + '.py')
        with open(path, 'w') as f:
            f.write(source)
        subprocess.run([py23c, '-q', '-d', folder, path], check=True)
    with open(os.path.join(folder, name + '.pyc'), 'rb') as f:
        return f.read()


JUMP_INTO_INSTRUCTION = r'''import sys, new
def f():
    a = 1
    b = 2
    return a + b
c = f.func_code
for lnotab in ['\x00\x01\x01\x01\x05\x01', '\x00\x01\x02\x01\x04\x01']:
    code = new.code(c.co_argcount, c.co_nlocals, c.co_stacksize, c.co_flags, c.co_code,
                    c.co_consts, c.co_names, c.co_varnames, c.co_filename, c.co_name,
                    c.co_firstlineno, lnotab)
    g = new.function(code, globals())
    def tr(frame, event, arg):
        if event == 'line' and frame.f_code is g.func_code and frame.f_lineno == c.co_firstlineno + 1:
            try:
                frame.f_lineno = c.co_firstlineno + 2
            except ValueError, e:
                print 'ValueError', e
        return tr
    sys.settrace(tr)
    print g()
    sys.settrace(None)
'''

NEW_CODE_GARBAGE = r'''import new
bogus = new.code(0, 3, 1, 3, '\xff\x01\x02|\x09\x00', (None,), (), (), 'b.py', 'bogus', 1, '')
print bogus.co_name, bogus.co_nlocals
try:
    new.function(bogus, {})()
except SystemError, e:
    print 'SystemError', e
'''

# (name, files {relative path: text or bytes}, archives {archive: {entry: source}},
#  arguments after py23run, expected status, expected stdout (or ('has', text) it
#  must hold), text stderr must hold). COMPILE:NAME compiles NAME.py with py23c
#  and passes the .pyc instead.
CASES = [
    ('no arguments', {}, {}, [], 2, '', 'usage: py23run'),
    ('help', {}, {}, ['--help'], 0, ('has', 'usage: py23run [--archive X.stg]...'), ''),
    ('unknown option', {}, {}, ['--frobnicate', 'p.py'], 2, '', 'unknown option --frobnicate'),
    ('archive without name', {}, {}, ['--archive'], 2, '', '--archive needs a file name'),
    ('missing program', {}, {}, ['absent.pyc'], 2, '', 'absent.pyc: No such file or directory'),
    ('program is a folder', {'sub/x.py': ''}, {}, ['sub'], 2, '', 'sub: Is a directory'),
    ('missing archive', {'p.py': 'print 1\n'}, {}, ['--archive', 'none.stg', 'p.py'], 2, '',
     'none.stg: No such file or directory'),
    ('not an archive', {'p.py': 'print 1\n', 'fake.stg': 'stg2 but not really'}, {},
     ['--archive', 'fake.stg', 'p.py'], 2, '', 'fake.stg: not an archive'),
    ('pyc without magic', {'p.pyc': b'print 1\n'}, {}, ['p.pyc'], 2, '',
     'p.pyc: not a Python 2.3 compiled file'),
    ('pyo with 2.2 magic', {'p.pyo': bytes([0x2D, 0xED, 0x0D, 0x0A, 0, 0, 0, 0, 0x4E])}, {},
     ['p.pyo'], 2, '', 'p.pyo: not a Python 2.3 compiled file'),
    ('shorter than header', {'p.pyc': MAGIC + b'\0'}, {}, ['p.pyc'], 2, '',
     'p.pyc: damaged compiled file'),
    ('damaged body', {'p.pyc': MAGIC + b'\0\0\0\0c\x01\x02'}, {}, ['p.pyc'], 2, '',
     'p.pyc: damaged compiled file'),
    ('not code', {'p.pyc': MAGIC + b'\0\0\0\0N'}, {}, ['p.pyc'], 2, '',
     'p.pyc: damaged compiled file'),
    ('syntax error', {'p.py': 'x = 1\nif x\n    print x\n'}, {}, ['p.py'], 1, '',
     '  File "p.py", line 2\n'),
    ('indentation error', {'p.py': 'if 1:\nprint 2\n'}, {}, ['p.py'], 1, '',
     'IndentationError: expected an indented block'),
    # From here on the runtime runs the program.
    ('argv', {'p.py': 'import sys\nprint sys.argv\n'}, {}, ['p.py', 'a', '--archive'], 0,
     "['p.py', 'a', '--archive']\n", ''),
    ('end of options', {'-p.py': 'print "dash"\n'}, {}, ['--', '-p.py'], 0, 'dash\n', ''),
    ('main module', {'p.py': 'print __name__, __file__\n'}, {}, ['p.py'], 0,
     '__main__ p.py\n', ''),
    ('system exit code', {'p.py': 'import sys\nprint "a"\nsys.exit(3)\n'}, {}, ['p.py'], 3,
     'a\n', ''),
    ('system exit text', {'p.py': 'raise SystemExit("bye")\n'}, {}, ['p.py'], 1, '', 'bye'),
    ('uncaught exception', {'p.py': 'print 1\n{}["k"]\n'}, {}, ['p.py'], 1, '1\n',
     'KeyError'),
    ('exitfunc', {'p.py': 'import sys\ndef bye():\n    print "exitfunc"\n'
                          'sys.exitfunc = bye\nprint "body"\n'}, {}, ['p.py'], 0,
     'body\nexitfunc\n', ''),
    ('exitfunc after exit', {'p.py': 'import sys\ndef bye():\n    print "exitfunc"\n'
                                     'sys.exitfunc = bye\nsys.exit(4)\n'}, {}, ['p.py'], 4,
     'exitfunc\n', ''),
    ('module beside the program', {'p.py': 'import helper\nprint helper.VALUE\n',
                                   'helper.py': 'VALUE = "folder"\n'}, {}, ['p.py'], 0,
     'folder\n', ''),
    ('archive before the folder', {'p.py': 'import helper\nprint helper.VALUE\n',
                                   'helper.py': 'VALUE = "folder"\n'},
     {'one.stg': {'helper': 'VALUE = "archive"\n'}}, ['--archive', 'one.stg', 'p.py'], 0,
     'archive\n', ''),
    ('archives in order', {'p.py': 'import helper\nprint helper.VALUE\n'},
     {'one.stg': {'helper': 'VALUE = "first"\n'}, 'two.stg': {'helper': 'VALUE = "second"\n'}},
     ['--archive=two.stg', '--archive', 'one.stg', 'p.py'], 0, 'second\n', ''),
    ('compiled program', {'p.py': 'print "compiled", 6 * 7\n'}, {}, ['COMPILE:p'], 0,
     'compiled 42\n', ''),
    # A damaged co_lnotab puts a line inside an instruction: a debugger's
    # jump there is refused (2.3 ran the argument bytes).
    ('jump into an instruction', {'p.py': JUMP_INTO_INSTRUCTION}, {}, ['p.py'], 0,
     "ValueError can't jump to 'except' line as there's no exception\n3\n"
     "ValueError can't jump into the middle of a block\n3\n", ''),
    # new.code makes code from any bytes, as 2.3 did (2.3 then ran them and
    # crashed): such code exists, and refuses to run.
    ('unverifiable new.code', {'p.py': NEW_CODE_GARBAGE}, {}, ['p.py'], 0,
     "bogus 3\nSystemError code object does not verify: it cannot be run\n", ''),
]


def run_case(py23run, py23c, stgtool, case):
    name, files, archives, args, status, stdout, stderr_part = case
    with tempfile.TemporaryDirectory() as work:
        for rel, content in files.items():
            path = os.path.join(work, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(content if isinstance(content, bytes) else content.encode('latin-1'))
        for archive, entries in archives.items():
            with tempfile.TemporaryDirectory() as tree:
                for module, source in entries.items():
                    compiled(py23c, tree, module, source)
                subprocess.run([stgtool, 'pack', tree, os.path.join(work, archive)],
                               check=True, capture_output=True)
        argv = []
        for a in args:
            if a.startswith('COMPILE:'):
                module = a[len('COMPILE:'):]
                with open(os.path.join(work, module + '.py')) as f:
                    source = f.read()
                out = os.path.join(work, 'out')
                os.makedirs(out, exist_ok=True)
                compiled(py23c, out, module, source)
                a = os.path.join('out', module + '.pyc')
            argv.append(a)
        try:
            r = subprocess.run([py23run] + argv, cwd=work, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return '%s: timed out' % name
    out = r.stdout.decode('latin-1')
    err = r.stderr.decode('latin-1')
    problems = []
    if r.returncode != status:
        problems.append('status %d, expected %d' % (r.returncode, status))
    if isinstance(stdout, tuple):
        if stdout[1] not in out:
            problems.append('stdout lacks %r' % stdout[1])
    elif out != stdout:
        problems.append('stdout %r, expected %r' % (out, stdout))
    if stderr_part not in err:
        problems.append('stderr lacks %r' % stderr_part)
    if r.returncode < 0:
        problems.append('killed by signal %d' % -r.returncode)
    if problems:
        return '%s: %s\n  stderr: %s' % (name, '; '.join(problems), err.strip()[-800:])
    return None


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    py23run, py23c, stgtool = (os.path.abspath(a) for a in sys.argv[1:])
    failures = []
    for case in CASES:
        problem = run_case(py23run, py23c, stgtool, case)
        print('%-28s %s' % (case[0], 'FAIL' if problem else 'ok'))
        if problem:
            failures.append(problem)
    for f in failures:
        print('\nFAIL ' + f)
    print('\n%d cases, %d failed' % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
