"""The install tree: `cmake --install` into a temporary prefix (with a space
in its name), then the installed engine and tools run from another folder,
with nothing of the build tree on PATH.

usage: install_test.py CMAKE BUILD_DIR SOURCE_DIR
"""
import filecmp
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import host_pyc  # noqa: E402

CMAKE = BUILD = SOURCE = None
ICON_SIZES = (16, 24, 32, 48, 64, 96, 128, 256)


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vantrel-install-")
        cls.prefix = os.path.join(cls.tmp.name, "pre fix")
        r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
        # Python tools written in other branches are installed once their sources exist.
        cls.tools = ["stgtool", "py23run", "py23c"] + [
            t for t in ("fontgen", "seqgen", "vantrel-pack") if os.path.exists(os.path.join(SOURCE, "tools", t))]
        cls.elsewhere = os.path.join(cls.tmp.name, "elsewhere")
        cls.home = os.path.join(cls.tmp.name, "home")
        cls.runtime = os.path.join(cls.tmp.name, "run")
        os.makedirs(cls.elsewhere)
        os.makedirs(os.path.join(cls.home, ".config"))
        os.makedirs(cls.runtime, mode=0o700)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def env(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                "XDG_RUNTIME_DIR": self.runtime, "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}

    def run_here(self, *args, **kw):
        return subprocess.run(list(args), cwd=self.elsewhere, env=self.env(), capture_output=True, text=True,
                              timeout=120, **kw)

    def test_layout(self):
        engine = self.path("lib", "vantrel", "vantrel")
        self.assertTrue(os.access(engine, os.X_OK))
        self.assertTrue(filecmp.cmp(self.path("lib", "vantrel", "Vantrel.stg"),
                                    os.path.join(BUILD, "bin", "Vantrel.stg"), shallow=False))
        link = self.path("bin", "vantrel")
        self.assertTrue(os.path.islink(link))
        self.assertFalse(os.path.isabs(os.readlink(link)), "a relative link keeps the tree movable")
        self.assertEqual(os.path.realpath(link), os.path.realpath(engine))
        for tool in self.tools:
            with self.subTest(tool=tool):
                mode = os.stat(self.path("bin", tool)).st_mode
                self.assertTrue(stat.S_ISREG(mode) and mode & stat.S_IXOTH, tool)
        for doc in ("README.md", "docs/content-authoring.md", "docs/host-python.md",
                    "docs/examples/gems23/Main.py"):
            self.assertTrue(os.path.isfile(self.path("share", "doc", "vantrel", doc)), doc)

    def test_desktop_entry_and_icons(self):
        entry = self.path("share", "applications", "vantrel.desktop")
        with open(entry) as f:
            text = f.read()
        self.assertIn('\nExec="%s"\n' % self.path("bin", "vantrel"), text)
        self.assertIn('\nExec="%s" -c\n' % self.path("bin", "vantrel"), text)
        self.assertIn("\nIcon=vantrel\n", text)
        if shutil.which("desktop-file-validate"):
            r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            self.assertEqual((r.returncode, r.stdout.strip()), (0, ""), r.stdout + r.stderr)
        from PIL import Image
        for size in ICON_SIZES:
            with self.subTest(size=size):
                with Image.open(self.path("share", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                                          "vantrel.png")) as icon:
                    self.assertEqual((icon.format, icon.size, icon.mode), ("PNG", (size, size), "RGBA"))
                    # Transparent corners, an opaque middle: a drawn tile, not an empty canvas.
                    self.assertEqual(icon.getpixel((0, 0))[3], 0)
                    self.assertEqual(icon.getpixel((size // 2, size // 2))[3], 255)

    def test_manual_pages_and_metainfo(self):
        pages = sorted(os.listdir(os.path.join(SOURCE, "docs", "man")))
        self.assertIn("vantrel.6", pages)
        for page in pages:
            with self.subTest(page=page):
                self.assertTrue(filecmp.cmp(os.path.join(SOURCE, "docs", "man", page),
                                            self.path("share", "man", "man" + page[-1], page), shallow=False))
        for tool in self.tools:
            self.assertIn(tool + ".1", pages)
        metainfo = self.path("share", "metainfo", "example.vantrel.Vantrel.metainfo.xml")
        with open(metainfo) as f:
            text = f.read()
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(\w+ VERSION ([0-9.]+)", f.read()).group(1)
        self.assertIn('<release version="%s"' % version, text)
        self.assertIn("<launchable type=\"desktop-id\">vantrel.desktop</launchable>", text)
        for shot in ("title.png", "play.png", "over.png"):
            self.assertIn("/%s</image>" % shot, text)
        if shutil.which("appstreamcli"):
            r = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout)  # errors and warnings both fail

    def tracked(self, action, prefix, destdir=""):
        env = dict(os.environ, DESTDIR=destdir)
        return subprocess.run([CMAKE, "-DACTION=" + action, "-DBUILD_DIR=" + BUILD, "-DPREFIX=" + prefix,
                               "-P", os.path.join(SOURCE, "tools", "install", "tracked_install.cmake")],
                              env=env, capture_output=True, text=True)

    def test_uninstall_takes_away_exactly_what_install_added(self):
        def tree(top):
            found = set()
            for folder, dirs, files in os.walk(top):
                found |= {os.path.relpath(os.path.join(folder, n), top) for n in dirs + files}
            return found
        cases = (
            # A prefix that holds folders the install also uses, and a file in one of them.
            ("existing folders", os.path.join(self.tmp.name, "usr local"), "", ["share/applications", "bin"]),
            # A prefix under a DESTDIR staging root, as a packager installs.
            ("DESTDIR", "/usr", os.path.join(self.tmp.name, "dest"), []),
        )
        for name, prefix, destdir, folders in cases:
            with self.subTest(name):
                root = destdir + prefix
                os.makedirs(os.path.join(self.tmp.name, "dest"), exist_ok=True)
                for folder in folders:
                    os.makedirs(os.path.join(root, folder))
                if folders:
                    with open(os.path.join(root, folders[0], "other.desktop"), "w") as f:
                        f.write("[Desktop Entry]\n")
                top = os.path.dirname(root)
                before = tree(top)
                r = self.tracked("install", prefix, destdir)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertTrue(os.path.isfile(os.path.join(root, "lib", "vantrel", "Vantrel.stg")))
                with open(os.path.join(root, "share", "applications", "vantrel.desktop")) as f:
                    self.assertIn('\nExec="%s/bin/vantrel"\n' % prefix, f.read())
                # Installing twice still uninstalls everything.
                r = self.tracked("install", prefix, destdir)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertNotEqual(tree(top), before)
                r = self.tracked("uninstall", os.path.join(self.tmp.name, "elsewhere"), destdir)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("went elsewhere", r.stderr)
                r = self.tracked("uninstall", prefix, destdir)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(tree(top), before)
                r = self.tracked("uninstall", prefix, destdir)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("Nothing to uninstall", r.stderr)

    def test_engine_runs_its_bundled_archive_through_the_link(self):
        # Whatever the bundled game is, its frame loop keeps running until the quit signal;
        # an engine that found no archive, or a Main that failed, would have ended.
        game = subprocess.Popen([self.path("bin", "vantrel")], cwd=self.elsewhere, env=self.env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        try:
            with self.assertRaises(subprocess.TimeoutExpired):
                game.wait(timeout=3)
            game.send_signal(signal.SIGTERM)
            _, err = game.communicate(timeout=30)
            self.assertEqual(game.returncode, 0, err)
            self.assertNotIn("Traceback", err)
        finally:
            game.kill()
            game.wait()
            game.stderr.close()

    def test_settings_module_loads_from_the_engine_folder_and_the_engine_links_no_gtk(self):
        # With no display the sheet's module has loaded, then found nothing to show on:
        # a module the engine could not find or load says so instead.
        r = self.run_here(self.path("bin", "vantrel"), "-c")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("settings dialog needs a graphical display", r.stderr)
        needed = subprocess.run(["readelf", "-d", self.path("lib", "vantrel", "vantrel")], capture_output=True,
                                text=True, check=True).stdout
        self.assertIn("libSDL2", needed)
        for toolkit in ("libgtk", "libgdk", "libcairo", "libglib", "libgobject"):
            self.assertNotIn(toolkit, needed)

    def test_engine_finds_a_distr_archive_beside_the_real_executable(self):
        # A text of the bundled string table, whichever it holds first.
        with open(os.path.join(SOURCE, "content", "strings.tsv"), encoding="utf-8-sig") as f:
            rows = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]
        key, text = rows[1][0], rows[1][1]
        stage = os.path.join(self.tmp.name, "distr")
        os.makedirs(stage)
        # ".pyo" names are tried before ".pyc" ones in every archive, and the
        # bundled game's Main is a ".pyo": the patch takes the same name.
        with open(os.path.join(stage, "Main.pyo"), "wb") as f:
            f.write(host_pyc("import StrHost, sys\nprint('patched:', StrHost.StrGet(%r))\nsys.exit(3)\n" % key))
        distr = self.path("lib", "vantrel", "Distr.stg")
        self.assertEqual(self.run_here(self.path("bin", "stgtool"), "pack", stage, distr).returncode, 0)
        try:
            r = self.run_here(self.path("bin", "vantrel"))
        finally:
            os.remove(distr)
        # Main from Distr.stg, the strings from the bundled Vantrel.stg, the script's own status.
        self.assertEqual((r.returncode, r.stdout), (3, "patched: %s\n" % text), r.stderr)

    def test_a_prefix_a_desktop_entry_cannot_name_is_refused_before_copying(self):
        prefix = os.path.join(self.tmp.name, "cost$5")
        r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("that a desktop entry cannot name", r.stderr)
        self.assertFalse(os.path.exists(prefix))

    def test_tools_run_from_another_folder(self):
        with open(os.path.join(self.elsewhere, "hello.py"), "w") as f:
            f.write('import sys\nprint "hello", 7 / 2, sys.maxint\n')
        bin_ = lambda tool: self.path("bin", tool)
        # Compiling in a folder of a game's 2.3 library: the modules the host
        # imports for itself must not be taken from there.
        lib23 = os.path.join(self.elsewhere, "lib23")
        os.mkdir(lib23)
        for name in ("warnings", "types", "re", "os", "tokenize"):
            with open(os.path.join(lib23, name + ".py"), "w") as f:
                f.write('print "2.3 %s"\n' % name)
        for py23c in (os.path.join(BUILD, "bin", "py23c"), bin_("py23c")):
            r = subprocess.run([py23c, "-q", "-d", "out", "warnings.py", "re.py"], cwd=lib23, env=self.env(),
                               capture_output=True, text=True, timeout=60)
            self.assertEqual((r.returncode, sorted(os.listdir(os.path.join(lib23, "out")))),
                             (0, ["re.pyc", "warnings.pyc"]), r.stderr)
        r = self.run_here(bin_("py23c"), "-OO", "-d", "out", "hello.py")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_here(bin_("py23run"), "out/hello.pyo")
        self.assertEqual((r.returncode, r.stdout), (0, "hello 3 2147483647\n"), r.stderr)
        r = self.run_here(bin_("stgtool"), "pack", "out", "hello.stg")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = subprocess.run([bin_("stgtool"), "cat", "hello.stg", "HELLO.PYO"], cwd=self.elsewhere, env=self.env(),
                           capture_output=True, timeout=60)
        with open(os.path.join(self.elsewhere, "out", "hello.pyo"), "rb") as f:
            self.assertEqual((r.returncode, r.stdout), (0, f.read()))
        with open(os.path.join(self.elsewhere, "main.py"), "w") as f:
            f.write("import hello\n")
        r = self.run_here(bin_("py23run"), "--archive", "hello.stg", "main.py")
        self.assertEqual((r.returncode, r.stdout), (0, "hello 3 2147483647\n"), r.stderr)
        # vantrel-pack takes stgtool and py23c from the installed tree.
        game = os.path.join(self.elsewhere, "game")
        os.makedirs(os.path.join(game, "Lib"))
        for name, text in {"Main.py": "import hello2\nprint 'packed', hello2.N\n", "Lib/hello2.py": "N = 7 / 2\n",
                           "strings.tsv": "key\tEnglish\nHello\tHello\n"}.items():
            with open(os.path.join(game, name), "w") as f:
                f.write(text)
        r = self.run_here(bin_("vantrel-pack"), "game", "packed.stg")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_here(bin_("vantrel"), "packed.stg")
        self.assertEqual((r.returncode, r.stdout), (0, "packed 3\n"), r.stderr)
        # The installed package finds its native half beside it.
        lib = self.path("lib", "vantrel", "python")
        r = subprocess.run([sys.executable, "-I", "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
                            "import py23c; print(py23c.native.__file__)", lib],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(os.path.join(lib, "_py23c.")), r.stdout)
        # A launcher linked from elsewhere still finds the tool's code.
        os.symlink(bin_("py23c"), os.path.join(self.elsewhere, "my-py23c"))
        r = self.run_here("./my-py23c", "--dis", "out/hello.pyo")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("PRINT_ITEM", r.stdout)
        for tool in self.tools[2:]:  # the Python tools' launchers
            with self.subTest(tool=tool):
                r = self.run_here(bin_(tool), "--help")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("usage", (r.stdout + r.stderr).lower())


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    CMAKE, BUILD, SOURCE = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
