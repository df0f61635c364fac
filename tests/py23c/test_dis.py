import os
import struct
import subprocess
import sys
import tempfile
import unittest

from support import py23c, compile_src, PKG_PARENT
from py23c import Long, marshal23
from py23c.dis23 import disassemble, dis_pyc, instructions, DisError

PROGRAM = '''"""doc"""
from __future__ import division
import os.path as p
def f(a, (b, c)=(1, 2), *args, **kw):
    "fdoc"
    def g(): return a + b
    for i in range(3):
        try:
            yield g()
        except (KeyError, IndexError), e:
            continue
class C(object):
    __slots = u'\\u00e9'
    x = [y for y in 1L, 2.5, 3j, -7, 0xFFFFFFFF]
print >>p, C, f, 1 / 2, `a`, a[1:2, ...]
'''


def fields(co):
    out = []
    for f in py23c.Code.FIELDS:
        v = getattr(co, f)
        if f == 'consts':
            v = tuple(fields(c) if isinstance(c, py23c.Code) else c for c in v)
        out.append(v)
    return tuple(out)


class MarshalTest(unittest.TestCase):
    CASES = [
        (None, b'N'), (True, b'T'), (Ellipsis, b'.'),
        (1, b'i\x01\x00\x00\x00'), (-1, b'i\xff\xff\xff\xff'),
        (Long(0), b'l\x00\x00\x00\x00'),
        (Long(1), b'l\x01\x00\x00\x00\x01\x00'),
        (Long(-32768), b'l\xfe\xff\xff\xff\x00\x00\x01\x00'),
        (2 ** 31, b'l\x03\x00\x00\x00\x00\x00\x00\x00\x02\x00'),
        (5.0, b'f\x035.0'), (-2.0, b'f\x04-2.0'), (0.1, b'f\x130.10000000000000001'),
        (1j, b'x\x030.0\x031.0'),
        (b'ab', b's\x02\x00\x00\x00ab'),
        ('\u00e9', b'u\x02\x00\x00\x00\xc3\xa9'),
        ((b'x',), b'(\x01\x00\x00\x00s\x01\x00\x00\x00x'),
        ([1], b'[\x01\x00\x00\x00i\x01\x00\x00\x00'),
        ({b'k': None}, b'{s\x01\x00\x00\x00kN0'),
    ]

    def test_encodings(self):
        for value, data in self.CASES:
            with self.subTest(value=value):
                self.assertEqual(marshal23.dumps(value), data)
                back = marshal23.loads(data)
                self.assertEqual(back, value)
                self.assertIs(type(back), Long if isinstance(value, int) and
                              not isinstance(value, bool) and type(value) is not int
                              or value == 2 ** 31 else type(value))

    def test_code_round_trip(self):
        co = compile_src(PROGRAM)
        data = marshal23.dumps(co)
        back = marshal23.loads(data)
        self.assertEqual(fields(back), fields(co))
        self.assertEqual(marshal23.dumps(back), data)

    def test_pyc_header(self):
        data = py23c.pyc_bytes(compile_src('x = 1\n'), 0x12345678)
        self.assertEqual(data[:8], b'\x3b\xf2\x0d\x0a' + struct.pack('<I', 0x12345678))
        self.assertEqual(data[8:9], b'c')
        magic, mtime, co = marshal23.load_pyc(data)
        self.assertEqual((mtime, co.names), (0x12345678, ('x',)))

    def test_bad_data_is_a_clean_error(self):
        good = py23c.pyc_bytes(compile_src('x = 1\n'))
        for bad in [b'', b'\x3b\xf2\x0d\x0a', b'XXXX\0\0\0\0c', good[:-1], good + b'N',
                    good[:8] + b'q', good[:8] + b's\xff\xff\xff\xff',
                    good[:8] + b'i\x01\x00\x00\x00']:
            with self.subTest(bad=bad[:12]):
                with self.assertRaises(marshal23.MarshalError):
                    marshal23.load_pyc(bad)


class DisassemblerTest(unittest.TestCase):
    def test_listing_resolves_arguments(self):
        text = dis_pyc(py23c.pyc_bytes(compile_src(PROGRAM), 7))
        self.assertTrue(text.startswith('magic 3bf20d0a  mtime 7\n'))
        for fragment in ["LOAD_CONST               0 ('doc')",
                         'STORE_NAME               0 (__doc__)',
                         "IMPORT_NAME              3 (os.path)",
                         'BINARY_TRUE_DIVIDE',
                         'COMPARE_OP              10 (exception match)',
                         'LOAD_CLOSURE             0 (a)',
                         'LOAD_DEREF               1 (b)',
                         'YIELD_VALUE',
                         "LOAD_CONST               1 (u'\\xe9')",
                         'STORE_NAME               2 (_C__slots)',
                         'LOAD_CONST               2 (1L)',
                         'LOAD_CONST               5 (-7)',
                         'LOAD_CONST               6 (-1)',
                         'Code object f (file "test.py", line 4)',
                         'flags 0x202f (OPTIMIZED NEWLOCALS VARARGS VARKEYWORDS GENERATOR '
                         'FUTURE_DIVISION)',
                         'Code object g (file "test.py", line 6)',
                         'varnames: a, .2, args, kw, b, c, g, i, e']:
            with self.subTest(fragment=fragment):
                self.assertIn(fragment, text)

    def test_jump_targets_and_lines(self):
        co = compile_src('x = 1\nwhile x:\n  x = x - 1\n')
        lines = disassemble(co).split('\n')
        self.assertIn('  lnotab: (6,1) (3,0) (7,1)', lines)
        for expected in ['    2        6 SETUP_LOOP              22 (to 31)',
                         '      >>     9 LOAD_NAME                0 (x)',
                         '    3       16 LOAD_NAME                0 (x)',
                         '            26 JUMP_ABSOLUTE            9 (to 9)',
                         '      >>    29 POP_TOP']:
            self.assertIn(expected, lines)

    def test_instructions_fold_extended_arg(self):
        src = 'x = (' + ', '.join(str(i) for i in range(70000)) + ',)\n'
        co = compile_src(src)
        insts = instructions(co)
        self.assertEqual(insts[-4][2:], ('BUILD_TUPLE', 70000))
        self.assertEqual(co.code[insts[-4][0]], 143)           # EXTENDED_ARG first
        self.assertIn('LOAD_CONST           65536 (65536)', disassemble(co))

    def test_bad_code_is_reported(self):
        co = compile_src('x = 1\n')
        for code, msg in [(b'\x06', 'unknown opcode'), (b'\x64\x00', 'truncated'),
                          (b'\x64\x09\x00', 'constant index 9 out of range'),
                          (b'\x6e\xff\x00', 'jump target')]:
            with self.subTest(code=code):
                co.code = code
                with self.assertRaises(DisError) as cm:
                    disassemble(co)
                self.assertIn(msg, str(cm.exception))


class CommandLineTest(unittest.TestCase):
    def run_py23c(self, *args):
        env = dict(os.environ, PYTHONPATH=PKG_PARENT)
        return subprocess.run([sys.executable, '-B', '-m', 'py23c'] + list(args),
                              capture_output=True, text=True, env=env)

    def test_compile_outputs_and_dis(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, 'mod.py')
            with open(src, 'w') as f:
                f.write('"doc"\nassert x\nprint 0x80000000\n')
            r = self.run_py23c(src)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn('mod.py:3: FutureWarning: hex/oct constants', r.stderr)
            with open(os.path.join(d, 'mod.pyc'), 'rb') as f:
                plain = marshal23.load_pyc(f.read())[2]
            self.assertEqual(plain.consts[0], b'doc')
            self.assertEqual(self.run_py23c('-OO', '-q', '-d', os.path.join(d, 'out'),
                                            src).returncode, 0)
            with open(os.path.join(d, 'out', 'mod.pyo'), 'rb') as f:
                oo = marshal23.load_pyc(f.read())[2]
            self.assertNotIn(b'doc', oo.consts)
            self.assertNotIn('AssertionError', oo.names)
            out = os.path.join(d, 'custom.bin')
            self.assertEqual(self.run_py23c('-O', '-o', out, src).returncode, 0)
            r = self.run_py23c('--dis', out)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn('PRINT_ITEM', r.stdout)
            self.assertIn('AssertionError', self.run_py23c('--dis', os.path.join(
                d, 'mod.pyc')).stdout)

    def test_errors_are_reported_without_traceback(self):
        with tempfile.TemporaryDirectory() as d:
            bad = os.path.join(d, 'bad.py')
            with open(bad, 'w') as f:
                f.write('def f():\n    x = 1 if y else 2\n')
            junk = os.path.join(d, 'junk.pyc')
            with open(junk, 'wb') as f:
                f.write(b'\x3b\xf2\x0d\x0a\0\0\0\0cjunk')
            for args, expect in [((bad,), bad + ':2:11: SyntaxError: invalid syntax: '
                                           'conditional expressions are not Python 2.3 syntax'),
                                 (('--dis', junk), 'junk.pyc: EOF read'),
                                 ((os.path.join(d, 'missing.py'),), 'No such file')]:
                with self.subTest(args=args):
                    r = self.run_py23c(*args)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(expect, r.stderr)
                    self.assertNotIn('Traceback', r.stderr)
            self.assertFalse(os.path.exists(os.path.join(d, 'bad.pyc')))


if __name__ == '__main__':
    unittest.main()
