"""The Debian packages: built by tools/build_debs.py from a copy of the source
tree, then what each .deb holds, what the engine's binary keeps of its debug
information, and lintian's verdict.

usage: package_test.py SOURCE_DIR WORK_DIR
Ends with status 77 (skipped) where dpkg-buildpackage or debhelper is missing.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = WORK = None
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
TOOLS = ("stgtool", "py23c", "py23run", "fontgen", "seqgen")


def deb_listing(deb):
    """{path: link target or None} of a .deb, paths without the leading '.'."""
    out = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    entries = {}
    for line in out.splitlines():
        mode, path = line.split()[0], line.split(None, 5)[5]
        target = None
        if mode.startswith("l"):
            path, target = path.split(" -> ")
        path = path.lstrip(".").strip("/")
        if path:
            entries[path] = target
    return entries


def deb_field(deb, field):
    return subprocess.run(["dpkg-deb", "-f", deb, field], capture_output=True, text=True, check=True).stdout.strip()


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(\w+ VERSION ([0-9.]+)", f.read()).group(1)


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        rc = subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "build_debs.py"), SOURCE, WORK]).returncode
        if rc != 0:
            raise AssertionError("dpkg-buildpackage failed with status %d" % rc)
        cls.version = project_version()
        cls.debs = {}
        for deb in glob.glob(os.path.join(WORK, "*.deb")):
            cls.debs[deb_field(deb, "Package")] = deb
        cls.engine = deb_listing(cls.debs["vantrel"]) if "vantrel" in cls.debs else {}
        cls.tools = deb_listing(cls.debs["vantrel-tools"]) if "vantrel-tools" in cls.debs else {}

    def test_both_packages_and_their_debug_symbols_carry_the_projects_version(self):
        self.assertEqual(sorted(self.debs), ["vantrel", "vantrel-dbgsym", "vantrel-tools", "vantrel-tools-dbgsym"])
        for name, deb in self.debs.items():
            with self.subTest(package=name):
                self.assertEqual(deb_field(deb, "Version"), self.version)

    def test_the_engine_package(self):
        want = ["usr/lib/vantrel/vantrel", "usr/lib/vantrel/Vantrel.stg", "usr/share/applications/vantrel.desktop",
                "usr/share/metainfo/example.vantrel.Vantrel.metainfo.xml", "usr/share/man/man6/vantrel.6.gz",
                "usr/share/doc/vantrel/copyright", "usr/share/doc/vantrel/README.md.gz"]
        want += ["usr/share/icons/hicolor/%dx%d/apps/vantrel.png" % (s, s) for s in ICON_SIZES]
        for path in want:
            self.assertIn(path, self.engine)
        self.assertTrue({"usr/share/doc/vantrel/docs/content-authoring.md",
                         "usr/share/doc/vantrel/docs/content-authoring.md.gz"} & set(self.engine))
        # Debian's games live in /usr/games; the link stays relative, as the
        # engine finds its archive beside the file the link resolves to.
        self.assertEqual(self.engine.get("usr/games/vantrel"), "../lib/vantrel/vantrel")
        self.assertFalse([p for p in self.engine if p.startswith("usr/bin/")])
        self.assertFalse([p for p in self.engine if p.startswith(("usr/lib/vantrel/python", "usr/lib/vantrel/tools"))])
        depends = deb_field(self.debs["vantrel"], "Depends")
        for lib in ("libsdl2-2.0-0", "libpython3", "libgtk-3-0", "libopenal1"):
            self.assertIn(lib, depends)

    def test_the_tools_package_with_a_manual_page_for_each_command(self):
        commands = sorted(p[len("usr/bin/"):] for p in self.tools if p.startswith("usr/bin/") and p != "usr/bin")
        for tool in TOOLS:
            self.assertIn(tool, commands)
        pages = sorted(os.path.basename(p)[:-len(".1")] for p in glob.glob(os.path.join(SOURCE, "docs", "man", "*.1")))
        self.assertEqual(commands, pages, "every command has its page in docs/man, every page its command")
        for page in pages:
            self.assertIn("usr/share/man/man1/%s.1.gz" % page, self.tools)
        self.assertTrue(any(re.match(r"usr/lib/vantrel/python/_py23c\..*\.so$", p) for p in self.tools))
        self.assertIn("usr/lib/vantrel/python/py23c/__main__.py", self.tools)
        self.assertIn("usr/lib/vantrel/tools/content/palette_page.py", self.tools)
        shared = {p for p in set(self.engine) & set(self.tools) if not self.is_folder(p)}
        self.assertEqual(shared, set())
        depends = deb_field(self.debs["vantrel-tools"], "Depends")
        self.assertIn("python3-pil", depends)
        self.assertRegex(depends, r"python3\.\d+")

    def is_folder(self, path):
        return any(p.startswith(path + "/") for p in list(self.engine) + list(self.tools))

    def test_binaries_are_stripped_and_their_debug_information_is_in_dbgsym(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name in ("vantrel", "vantrel-dbgsym"):
                subprocess.run(["dpkg-deb", "-x", self.debs[name], tmp], check=True)
            sections = subprocess.run(["readelf", "-S", "-W", os.path.join(tmp, "usr/lib/vantrel/vantrel")],
                                      capture_output=True, text=True, check=True).stdout
            self.assertNotIn(".debug_info", sections)
            self.assertNotIn(".symtab", sections)
            build_id = re.search(r"Build ID: ([0-9a-f]+)", subprocess.run(
                ["readelf", "-n", os.path.join(tmp, "usr/lib/vantrel/vantrel")],
                capture_output=True, text=True, check=True).stdout).group(1)
            debug = os.path.join(tmp, "usr/lib/debug/.build-id", build_id[:2], build_id[2:] + ".debug")
            sections = subprocess.run(["readelf", "-S", "-W", debug], capture_output=True, text=True,
                                      check=True).stdout
            self.assertIn(".debug_info", sections)

    def test_the_desktop_entry_starts_the_packaged_command_and_the_metainfo_validates(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["dpkg-deb", "-x", self.debs["vantrel"], tmp], check=True)
            with open(os.path.join(tmp, "usr/share/applications/vantrel.desktop")) as f:
                self.assertIn('\nExec="/usr/games/vantrel"\n', f.read())
            metainfo = os.path.join(tmp, "usr/share/metainfo/example.vantrel.Vantrel.metainfo.xml")
            with open(metainfo) as f:
                self.assertIn('<release version="%s"' % self.version, f.read())
            if shutil.which("appstreamcli"):
                r = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout)  # errors and warnings both fail

    def test_lintian_finds_no_errors(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        changes = glob.glob(os.path.join(WORK, "vantrel_*.changes"))
        self.assertEqual(len(changes), 1, changes)
        r = subprocess.run(["lintian", "--fail-on", "error", changes[0]], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotRegex(r.stdout, r"(?m)^E:", r.stdout)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    SOURCE, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = [tool for tool in ("dpkg-buildpackage", "dh") if not shutil.which(tool)]
    if missing:
        print("skipped: %s not installed (tools/setup.sh package installs them)" % ", ".join(missing))
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
