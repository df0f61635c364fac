"""Windows paths of 2.3 scripts on the host file system (lib23/_winpath)."""

import codecs
import os
import tempfile
import unittest

import legacy_fakes  # noqa: F401  (puts the support package on the path)

from legacy23 import types23  # noqa: E402
from legacy23.lib23 import _winpath as W  # noqa: E402


class HostTree(unittest.TestCase):
    """A real folder, entered as the working folder, with host names that a
    Windows script cannot name."""

    def setUp(self):
        self.old = os.getcwd()
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.tmp.name)
        os.chdir(self.root)
        for d in ('Data', 'Data/sub', 'twins', 'a'):
            os.mkdir(d)
        for f in ('Data/sub/Level.txt', 'a\\b', 'a/b', 'twins/x', 'twins/X', 'twins/Ab', 'twins/aB',
                  'q?', '...', 'aux.c', 'Nul'):
            with open(f, 'w') as fp:
                fp.write(f)

    def tearDown(self):
        os.chdir(self.old)
        self.tmp.cleanup()

    def host(self, path):
        return W.host_path(path).decode()

    def test_lookup(self):
        r = self.root
        cases = [
            ('Data\\sub\\Level.txt', r + '/Data/sub/Level.txt'),
            ('DATA/SUB\\level.TXT', r + '/Data/sub/Level.txt'),
            ('data\\new.txt', r + '/Data/new.txt'),          # to be made
            ('data\\nope\\deeper', r + '/Data/nope/deeper'),
            ('twins\\x', r + '/twins/x'), ('twins\\X', r + '/twins/X'),
            ('TWINS\\ab', r + '/twins/Ab'),                    # first in NTFS order
            ('a\\b', r + '/a/b'),                              # never the host's "a\b"
            ('Data' + '\\..' * 20 + r.replace('/', '\\') + '\\a\\b', r + '/a/b'),
            ('\\..\\..\\..' + r.replace('/', '\\') + '\\a', r + '/a'),
            ('C:\\' + r[1:] + '\\a', r + '/a'), ('c:a', r + '/a'),
            ('...', r + '/...'),
            (types23.to_unicode('Data/Sub'), r + '/Data/sub'),
        ]
        for path, want in cases:
            with self.subTest(path=path):
                self.assertEqual(self.host(path), want)

    def test_nothing_here(self):
        for path in ('', 'D:\\Data', 'd:Data', '\\\\server\\share\\Data', '//server/share',
                     'q?', 'Data\\*', 'Data:stream', 'Data\\\x01', 'aux.c', 'nul',
                     'con\\Data', 'Data\\LPT1.txt', types23.to_unicode('Data\\\ud800')):
            with self.subTest(path=path):
                with self.assertRaises(W.BadPath):
                    W.host_path(path)

    def test_null_device(self):
        for path in ('nul', 'Data\\NUL.txt', 'no\\such\\nul'):
            with self.subTest(path=path):
                self.assertEqual(W.host_path(path, devices=True), os.devnull.encode())
        with self.assertRaises(W.BadPath):
            W.host_path('con', devices=True)

    def test_listing_hides_what_windows_cannot_hold(self):
        self.assertEqual(W.listing(b'.'), ['...', 'a', 'Data', 'twins'])
        self.assertEqual(W.listing(b'twins'), ['Ab', 'aB', 'X', 'x'])
        self.assertEqual(W.listing(b'a'), ['b'])

    def test_names_are_utf8_and_mbcs(self):
        # str paths are ANSI (cp1252) bytes; unicode paths the names themselves
        os.mkdir('caf\xe9 \u20ac'.encode('utf-8'))
        self.assertEqual(self.host('CAF\xc9 \x80'), self.root + '/caf\xe9 \u20ac')
        self.assertEqual(self.host(types23.to_unicode('caf\xe9 \u20ac')),
                         self.root + '/caf\xe9 \u20ac')
        self.assertEqual(W.as_given('caf\xe9 \u20ac \u4e00', ''), 'caf\xe9 \x80 ?')

    def test_cwd(self):
        self.assertEqual(W.cwd_name(), 'C:' + self.root.replace('/', '\\'))


class FullName(unittest.TestCase):
    def test_table(self):
        cwd = 'C:' + os.getcwd().replace('/', '\\').rstrip('\\')
        cases = [
            ('C:\\', 'C:\\'), ('c:\\a\\..\\..\\b\\', 'c:\\b\\'), ('D:x\\.\\y', 'D:\\x\\y'),
            ('/a//b/', 'C:\\a\\b\\'), ('\\\\srv\\share\\..\\x', '\\\\srv\\share\\x'),
            ('x', cwd + '\\x'), ('c:x', cwd + '\\x'), ('.', cwd),
        ]
        for path, want in cases:
            with self.subTest(path=path):
                self.assertEqual(W.full_name(path), want)


class Mbcs(unittest.TestCase):
    def test_codec(self):
        self.assertEqual(codecs.lookup('MBCS').name, 'mbcs')
        self.assertEqual(codecs.lookup('dbcs').name, 'mbcs')
        self.assertEqual(bytes(range(0x80, 0xa0)).decode('mbcs'),
                         '\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160'
                         '\u2039\u0152\x8d\u017d\x8f\x90\u2018\u2019\u201c\u201d\u2022'
                         '\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178')
        data = bytes(range(256))
        self.assertEqual(data.decode('mbcs').encode('mbcs'), data)
        self.assertEqual('\u4e00\x80'.encode('mbcs', 'strict'), b'??')


if __name__ == '__main__':
    unittest.main()
