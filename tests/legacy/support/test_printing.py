"""The print statement's softspace protocol and LegacyStream."""

import io
import unittest

from legacy23 import printing23, types23
from legacy23.printing23 import LegacyStream, print_item, print_newline

U = types23.unicode23


class Recorder:
    """A non-file stream: 2.3 passes unicode through and uses its softspace attribute."""

    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)


class Softspace(unittest.TestCase):
    def test_sequence_recorded_from_2_3(self):
        # print >>w, 'a', 1, 'b\t', 'c', u'd\n', '', 2.5
        # print >>w, 'x',
        # print >>w, 'y\n',
        # print >>w, 'z'
        w = Recorder()
        for v in ('a', 1, 'b\t', 'c', U('d\n'), '', 2.5):
            print_item(w, v)
        print_newline(w)
        print_item(w, 'x')
        print_item(w, 'y\n')
        print_item(w, 'z')
        print_newline(w)
        self.assertEqual(w.parts, ['a', ' ', '1', ' ', 'b\t', 'c', ' ', 'd\n', '', ' ',
                                   '2.5', '\n', 'x', ' ', 'y\n', 'z', '\n'])
        self.assertIs(type(w.parts[7]), U)
        self.assertEqual(w.softspace, 0)

    def test_softspace_after_item(self):
        cases = [('a', 1), ('a ', 1), ('a\n', 0), ('a\r', 0), ('\x0b', 0), ('', 1),
                 (5, 1), (U('a\u2028'), 0), ('a\xa0', 1)]
        for value, want in cases:
            with self.subTest(value=value):
                w = Recorder()
                print_item(w, value)
                self.assertEqual(w.softspace, want)

    def test_bad_softspace_counts_as_zero_and_errors_ignored(self):
        class Locked:
            __slots__ = ('parts',)

            def __init__(self):
                self.parts = []

            def write(self, s):
                self.parts.append(s)
        w = Recorder()
        w.softspace = 'yes'
        print_item(w, 'a')
        self.assertEqual(w.parts, ['a'])
        locked = Locked()
        print_item(locked, 'a')
        print_item(locked, 'b')
        self.assertEqual(locked.parts, ['a', 'b'])

    def test_none_means_legacy_stdout(self):
        w = Recorder()
        saved = printing23.get_stdout
        printing23.get_stdout = lambda: w
        try:
            print_item(None, 'hi')
            print_newline(None)
            printing23.get_stdout = lambda: None
            with self.assertRaises(RuntimeError) as cm:
                print_item(None, 'x')
            self.assertEqual(str(cm.exception), 'lost sys.stdout')
        finally:
            printing23.get_stdout = saved
        self.assertEqual(w.parts, ['hi', '\n'])


class Streams(unittest.TestCase):
    def make(self):
        raw = io.BytesIO()
        host = io.TextIOWrapper(raw, encoding='utf-8')
        return raw, LegacyStream(host)

    def test_bytes_written_as_code_points(self):
        raw, s = self.make()
        print_item(s, '\xe9\x00')
        print_item(s, U('ok'))
        print_newline(s)
        s.writelines(['a', 'b'])
        self.assertEqual(raw.getvalue(), b'\xe9\x00 ok\nab')

    def test_unicode_must_be_ascii(self):
        raw, s = self.make()
        with self.assertRaises(UnicodeEncodeError):
            s.write(U('\xe9'))
        with self.assertRaises(TypeError):
            s.write(5)

    def test_attributes(self):
        raw, s = self.make()
        self.assertEqual((s.name, s.mode, s.softspace, s.closed), ('<stdout>', 'w', 0, False))
        self.assertFalse(s.isatty())
        s.flush()
        raw.close()
        self.assertTrue(s.closed)
        with self.assertRaises(ValueError):
            s.write('x')

    def test_text_only_host(self):
        host = io.StringIO()
        s = LegacyStream(host)
        s.write('a\xe9')
        self.assertEqual(host.getvalue(), 'a\xe9')


if __name__ == '__main__':
    unittest.main()
