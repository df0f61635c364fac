"""Round trips through the stgtool command line: pack -> list/cat, strings -> table."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

STGTOOL = None


def run(*args):
    return subprocess.run([STGTOOL, *args], capture_output=True)


def read_table(data):
    count, texts, languages, names = struct.unpack_from("<4I", data, 8)
    def span(table, i):
        off, length = struct.unpack_from("<2I", data, table + 8 * i)
        return data[off:off + length]
    keys = [span(24, i) for i in range(count)]
    langs = [data[names + 32 * l:names + 32 * l + 32].split(b"\0")[0] for l in range(languages)]
    table = {keys[i]: [span(texts + 8 * count * l, i) for l in range(languages)] for i in range(count)}
    return keys, langs, table


class PackTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "content")
        self.files = {
            "Main.pyo": b"\x3b\xf2\x0d\x0a" + bytes(range(256)),
            "strings.bin": b"",
            "Lib/string.pyo": b"lib string",
            "Lib/deep/er/x.bin": os.urandom(5000),
            "gfx/back.jpg": b"\xff\xd8" * 1000,
        }
        for path, data in self.files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        self.archive = os.path.join(self.tmp.name, "Vantrel.stg")

    def tearDown(self):
        self.tmp.cleanup()

    def test_pack_list_cat(self):
        r = run("pack", self.root, self.archive)
        self.assertEqual(r.returncode, 0, r.stderr)
        listed = run("list", self.archive)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        rows = {}
        for line in listed.stdout.decode().splitlines():
            path, size, kind = line.split("\t")
            rows[path] = (int(size), kind)
        for path, data in self.files.items():
            self.assertEqual(rows[path], (len(data), "file"))
        for d in ("Lib", "Lib/deep", "Lib/deep/er", "gfx"):
            self.assertEqual(rows[d][1], "dir")
        self.assertEqual(len(rows), len(self.files) + 4)
        for path, data in self.files.items():
            for spelled in (path, path.replace("/", "\\").upper()):
                r = run("cat", self.archive, spelled)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, data, spelled)

    def test_cat_errors(self):
        self.assertEqual(run("pack", self.root, self.archive).returncode, 0)
        r = run("cat", self.archive, "Lib/missing.pyo")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"missing.pyo", r.stderr)
        not_archive = os.path.join(self.tmp.name, "junk.stg")
        with open(not_archive, "wb") as f:
            f.write(b"stg2\x02\0\0\0\0\0\0\0padding")
        r = run("cat", not_archive, "Main.pyo")
        self.assertEqual(r.returncode, 2)
        self.assertNotEqual(r.stderr, b"")

    def test_pack_refuses_case_twins(self):
        twin = os.path.join(self.root, "MAIN.PYO")
        with open(twin, "wb") as f:
            f.write(b"x")
        r = run("pack", self.root, self.archive)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"letter case", r.stderr)
        self.assertFalse(os.path.exists(self.archive))


class StringsTest(unittest.TestCase):
    def test_source_to_table(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "strings.tsv")
            out = os.path.join(tmp, "strings.bin")
            with open(src, "w", encoding="utf-8") as f:
                f.write("# texts\nkey\tEnglish\tDeutsch\n"
                        "CfgTitle\tSettings\tEinstellungen\n"
                        "Ok\tOK\tGr\u00fc\u00df dich \u20ac\n"
                        "Tab\ta\\tb\tc\\nd\n")
            r = run("strings", src, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                keys, langs, table = read_table(f.read())
            self.assertEqual(langs, [b"English", b"Deutsch"])
            self.assertEqual(keys, [b"Ok", b"Tab", b"CfgTitle"])
            self.assertEqual(table[b"Ok"], [b"OK", b"Gr\xfc\xdf dich \x80"])
            self.assertEqual(table[b"Tab"], [b"a\tb", b"c\nd"])

    def test_refuses_characters_outside_the_code_page(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "s.tsv")
            with open(src, "w", encoding="utf-8") as f:
                f.write("key\tEnglish\nSnow\t\u2603\n")
            r = run("strings", src, os.path.join(tmp, "s.bin"))
            self.assertEqual(r.returncode, 1)
            self.assertIn(b"U+2603", r.stderr)
            self.assertIn(b"line 2", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "s.bin")))


if __name__ == "__main__":
    STGTOOL = sys.argv.pop(1)
    unittest.main()
