"""A game run from its unpacked folder (`vantrel DIR` without Vantrel.stg),
and the same folder packed by vantrel-pack."""
import os
import shutil
import subprocess
import sys
import unittest

import harness
from harness import Game, Lines, XServer

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "py23c"))
import py23c  # noqa: E402  (our 2.3 compiler, from the source tree)

PACK = None


def pyc23(source, filename):
    return py23c.pyc_bytes(py23c.compile(source, filename, "exec", optimize=2))


STRINGS = "key\tEnglish\nHello\tHello from the table\n"

# Each case: the folder's files (path -> text or bytes; None makes a link to
# a folder outside), the exit status, lines the output must hold, lines
# stderr must hold.
MAIN23 = "import App, StrHost\nimport helper\nprint 'main', helper.twice(21), StrHost.StrGet('Hello')\n"
CASES = [
    ("a 2.3 Main with a Lib module",
     {"Main.py": MAIN23, "Lib/helper.py": "def twice(x):\n    return x * 2\n", "strings.tsv": STRINGS},
     0, ["main 42 Hello from the table"], []),
    ("a 2.3 package under Lib",
     {"Main.py": "import pk.mod\nfrom pk import mod\nprint 'pk', pk.mod.V, mod.V, pk.X\n",
      "Lib/pk/__init__.py": "X = 'init'\n", "Lib/pk/mod.py": "V = 7\n", "strings.tsv": STRINGS},
     0, ["pk 7 7 init"], []),
    ("host Python by the marker",
     {"host-python": "", "Main.py": "import StrHost, helper\nprint(f'host {helper.x}', StrHost.StrGet('Hello'))\n",
      "Lib/helper.py": "x = [n * n for n in range(3)]\n", "strings.tsv": STRINGS},
     0, ["host [0, 1, 4] Hello from the table"], []),
    ("names in other letter cases and with backslashes",
     {"MAIN.PY": "import Helper\nprint 'found', Helper.V\nimport DDraw\nprint 'page', DDraw.PageMake('gfx\\\\DOT') is not None\n",
      "lib/HELPER.py": "V = 3\n", "Gfx/dot.png": None, "Strings.TSV": STRINGS},
     0, ["found 3", "page True"], []),
    ("compiled modules without their sources",
     {"Main.pyo": pyc23("import helper\nprint 'compiled', helper.V\n", "Main.py"),
      "Lib/helper.pyc": pyc23("V = 9\n", "helper.py"), "strings.tsv": STRINGS},
     0, ["compiled 9"], []),
    ("strings.bin when there is no strings.tsv",
     {"Main.py": "import StrHost\nprint StrHost.StrGet('hello')\n", "strings.bin": "table"},
     0, ["Hello from the table"], []),
    ("strings.tsv wins over a stale strings.bin, and a source over a stale .pyo",
     {"Main.py": "import StrHost\nprint 'fresh', StrHost.StrGet('Hello')\n", "Main.pyo": "stale",
      "strings.tsv": STRINGS, "strings.bin": "stale"},
     0, ["fresh Hello from the table"], []),
    ("a syntax error names the file and line",
     {"Main.py": "import helper\n", "Lib/helper.py": "def f():\n    return 1 +\n", "strings.tsv": STRINGS},
     1, [], ["Lib/helper.py:2:15: SyntaxError: invalid syntax", "    return 1 +", "ImportError"]),
    ("a host syntax error names the file and line",
     {"host-python": "", "Main.py": "x = = 1\n", "strings.tsv": STRINGS},
     1, [], ['File "Main.py", line 1', "SyntaxError: invalid syntax", 'module "Main" not found']),
    ("an uncaught exception shows its traceback",
     {"Main.py": "def f():\n    return {}['k']\nf()\n", "strings.tsv": STRINGS},
     1, [], ['  File "Main.py", line 3, in ?\n  File "Main.py", line 2, in f\nKeyError: ']),
    ("a bad strings.tsv is refused with its line",
     {"Main.py": "print 'never'\n", "strings.tsv": "key\tEnglish\nHello\n"},
     1, [], ["strings.tsv:line 2:", "no Vantrel.stg, and no strings.tsv or strings.bin"]),
    ("names that leave the folder are not found",
     {"Main.py": "import DDraw\n"
                 "def page(name):\n"
                 "    try:\n"
                 "        DDraw.PageMake(name)\n"
                 "        return 'ESCAPED'\n"
                 "    except ValueError:\n"
                 "        return 'refused'\n"
                 "try:\n"
                 "    DDraw.PageMake('INSIDE')\n"
                 "    print 'inside found'\n"
                 "except ValueError:\n"
                 "    pass\n"
                 "for name in ('..\\\\outside', '../outside', '/etc/passwd', 'link\\\\secret',\n"
                 "             'Lib\\\\..\\\\..\\\\outside', 'Pics/../inside'):\n"
                 "    print page(name), name\n",
      "link": None, "inside.png": None, "Pics/x.png": None, "strings.tsv": STRINGS},
     0, ["inside found", "refused Pics/../inside", "refused ..\\outside", "refused ../outside",
         "refused /etc/passwd", "refused link\\secret", "refused Lib\\..\\..\\outside"], []),
]


def dot_png():
    # The smallest grey PNG: one pixel.
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0\x80")) + chunk(b"IEND", b""))


class LooseFolder(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)

    def folder(self, files):
        d = os.path.join(self.game.root, "content")
        shutil.rmtree(d, ignore_errors=True)
        outside = os.path.join(self.game.root, "outside")
        os.makedirs(outside, exist_ok=True)
        for name in ("outside.png", "secret.png"):
            with open(os.path.join(outside, name), "wb") as f:
                f.write(dot_png())
        for path, text in files.items():
            full = os.path.join(d, *path.split("/"))
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if path == "link":
                os.symlink(outside, full)
            elif isinstance(text, bytes):
                with open(full, "wb") as f:
                    f.write(text)
            elif path.endswith(".png"):
                with open(full, "wb") as f:
                    f.write(dot_png())
            elif path == "strings.bin" and text == "table":
                src = os.path.join(self.game.root, "t.tsv")
                with open(src, "w") as f:
                    f.write(STRINGS)
                subprocess.run([harness.STGTOOL, "strings", src, full], check=True)
            else:
                with open(full, "w") as f:
                    f.write(text)
        return d

    def test_cases(self):
        for what, files, status, out, err in CASES:
            with self.subTest(what):
                r = self.game.run(self.folder(files))
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                for line in out:
                    self.assertIn(line + "\n", r.stdout, r.stderr)
                for text in err:
                    self.assertIn(text, r.stderr)
                self.assertNotIn("ESCAPED", r.stdout)

    def test_a_folder_with_vantrel_stg_is_a_packed_game(self):
        d = self.folder({"Main.py": "print 'loose'\n", "strings.tsv": STRINGS})
        self.game.archive({"Main.pyc": "print('packed')"}, folder=d)
        r = self.game.run(d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("packed", r.stdout)
        self.assertNotIn("loose", r.stdout)

    def test_pack_with_lib23_packs_the_transitive_imports_and_runs(self):
        d = self.folder({"Main.py": "import App\nimport pk.mod\nfrom pk.sub import deep\n"
                                    "try:\n    import absent\nexcept ImportError:\n    pass\n"
                                    "print 'packed', pk.mod.V, deep.W, pk.helped\n",
                         "strings.tsv": STRINGS})
        lib = os.path.join(self.game.root, "lib23")
        for path, text in {"pk/__init__.py": "import helper\nhelped = helper.N\n",  # 2.3's implicit relative import
                           "pk/helper.py": "N = 'near'\n", "pk/mod.py": "from far import V\n",
                           "far.py": "V = 5\n", "pk/sub/__init__.py": "", "pk/sub/deep.py": "try:\n    import os\nexcept ImportError:\n    pass\nW = 6\n",
                           "unused.py": "x = 1\n"}.items():
            full = os.path.join(lib, *path.split("/"))
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        out = os.path.join(self.game.bin, "Vantrel.stg")
        r = subprocess.run([PACK, "--lib23", lib, d, out], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Main.py imports absent, which is neither in", r.stderr)
        self.assertIn("Lib/pk/sub/deep.py imports os, which is neither in", r.stderr)
        listed = subprocess.run([harness.STGTOOL, "list", out], capture_output=True, text=True).stdout
        entries = {line.split("\t")[0] for line in listed.splitlines()}
        self.assertTrue({"Main.pyo", "strings.bin", "Lib/far.pyo", "Lib/pk/__init__.pyo", "Lib/pk/helper.pyo",
                         "Lib/pk/mod.pyo", "Lib/pk/sub/__init__.pyo", "Lib/pk/sub/deep.pyo"} <= entries, listed)
        self.assertNotIn("Lib/unused.pyo", entries)
        self.assertNotIn("strings.tsv", entries)
        r = self.game.run()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("packed 5 6 near\n", r.stdout)

    def test_pack_refusals(self):
        d = self.folder({"Main.py": "print 1 +\n", "strings.tsv": STRINGS})
        for args, message in [([d, os.path.join(self.game.root, "x.stg")], "Main.py:1:10: SyntaxError"),
                              (["/nowhere", "x.stg"], "/nowhere: not a folder"),
                              ([d, "/nowhere/x.stg"], "/nowhere/x.stg: the folder /nowhere does not exist"),
                              (["--host", "--lib23", d, d, "x.stg"], "--lib23 is for Python 2.3 content")]:
            r = subprocess.run([PACK, *args], capture_output=True, text=True)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("vantrel-pack: " + message, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.game.root, "x.stg")))
        # A folder that makes no game by itself is packed, with a warning (an update may be such).
        d = self.folder({"gfx/dot.png": None})
        r = subprocess.run([PACK, d, os.path.join(self.game.root, "Distr.stg")], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("has no Main module: this archive alone starts no game", r.stderr)
        self.assertIn("has no strings.tsv or strings.bin: this archive alone starts no game", r.stderr)


RELOADING = r'''
import App
import helper
print 'pass', helper.WORD
def cycle(ms):
    if not state:
        state.append(1)
        print 'READY'
def key(vk, down):
    print 'KEY', vk, down
state = []
App.Run(cycle, lambda: None, None, key, None, None)
print 'run ended'
'''


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool (tools/setup.sh)")
class Reload(unittest.TestCase):
    def test_ctrl_f5_starts_a_pass_that_reads_the_changed_folder(self):
        game = Game()
        self.addCleanup(game.close)
        d = os.path.join(game.root, "content")
        os.makedirs(os.path.join(d, "Lib"))
        for path, text in {"Main.py": RELOADING, "Lib/helper.py": "WORD = 'first'\n", "strings.tsv": STRINGS}.items():
            with open(os.path.join(d, path), "w") as f:
                f.write(text)
        game.write_settings(['"Gfx"=hex:20,06'])  # windowed
        x = XServer()
        self.addCleanup(x.close)
        proc = game.start(d, SDL_VIDEODRIVER="x11", DISPLAY=x.display, PYTHONUNBUFFERED="1")
        out = Lines(proc.stdout)
        try:
            def xdotool(*args):
                return subprocess.run(["xdotool", *args], env={"DISPLAY": x.display, "PATH": "/usr/bin:/bin"},
                                      check=True, capture_output=True, text=True).stdout.split()
            out.wait_for(lambda l: l == "pass first")
            out.wait_for(lambda l: l == "READY")
            wid = xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$")[0]
            xdotool("windowfocus", "--sync", wid)
            with open(os.path.join(d, "Lib", "helper.py"), "w") as f:
                f.write("WORD = 'second'\n")
            xdotool("key", "--window", wid, "ctrl+F5")
            out.wait_for(lambda l: l == "run ended")
            out.wait_for(lambda l: l == "pass second")
            out.wait_for(lambda l: l == "READY")
            wid = xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$")[0]
            xdotool("windowfocus", "--sync", wid)
            # The chord's F5 went to no script; without Ctrl, F5 is the game's key.
            self.assertNotIn("KEY 116 1", out.seen)
            xdotool("key", "--window", wid, "F5")
            out.wait_for(lambda l: l == "KEY 116 0")
            proc.terminate()
            self.assertEqual(proc.wait(timeout=30), 0)
            self.assertEqual(out.seen.count("READY"), 2, out.seen)
            self.assertEqual(out.seen.count("KEY 116 1"), 1, out.seen)
        finally:
            harness.end_process(proc)
            proc.stdout.close()
            proc.stderr.close()


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    PACK = sys.argv.pop(1)
    unittest.main()
