"""The engine's command line, where it looks for a game, how start-up
failures end, and every tool's --help: the real binaries, as a user runs them."""
import os
import subprocess
import sys
import unittest

import harness
from harness import Game

VERSION = None
BIN_DIR = None

STORAGE_FAILURE = "vantrel: Can't open storage file. Please reinstall application.\n"
WINDOW_FAILURE = "vantrel: Can't create main window. Please restart your computer and try again.\n"


def reports(main):
    """A Main that prints which archive it came from, and the Distr.stg
    override when there is one."""
    return ("import sys\ntry:\n    import Extra\n    extra = Extra.WHERE\nexcept ImportError:\n"
            "    extra = 'none'\nprint('game %s, extra %s' % (" + repr(main) + ", extra))\n")


class CliTest(unittest.TestCase):
    def setUp(self):
        self.game = Game()

    def tearDown(self):
        self.game.close()

    def run_engine(self, *args, **env):
        # A game installed on this machine is never the one a test finds.
        env.setdefault("XDG_DATA_DIRS", os.path.join(self.game.root, "share"))
        # From the test's own folder, so that relative GAME paths mean the same everywhere.
        return subprocess.run([self.game.exe, *args], env=self.game.env(**env), cwd=self.game.root,
                              capture_output=True, timeout=60, text=True, errors="replace")

    def place(self, where, main="Main.pyc", name="Vantrel.stg", **files):
        """A game that says where it is, in folder `where` (relative to the test's root)."""
        folder = os.path.join(self.game.root, where)
        self.game.archive({main: reports(where), **files}, name=name, folder=folder)
        return folder


class Options(CliTest):
    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["--version"], ["somewhere", "--help"]):
            with self.subTest(args):
                r = self.run_engine(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")
                if "--version" in args:
                    self.assertEqual(r.stdout, "vantrel %s\n" % VERSION)
                else:
                    self.assertTrue(r.stdout.startswith("usage: vantrel [OPTIONS] [GAME]\n"), r.stdout)
                    for text in ("-c, /c, \\c", "--version", "$XDG_DATA_HOME/Kestrix/Vantrel", "$XDG_DATA_DIRS"):
                        self.assertIn(text, r.stdout)

    def test_unusable_command_lines(self):
        self.place("bin")
        cases = [
            (["-x"], "unknown option -x"),
            (["--frobnicate"], "unknown option --frobnicate"),
            (["bin", "other"], "more than one game named: bin and other"),
            ([""], "the game's name is empty"),
        ]
        for args, message in cases:
            with self.subTest(args):
                r = self.run_engine(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stdout, "")


class FindingTheGame(CliTest):
    def test_where_the_game_is_found(self):
        # (what, folders holding a game, arguments, environment, the game that runs)
        cases = [
            ("beside the executable", ["bin", "data-home/Kestrix/Vantrel"], [], {"XDG_DATA_HOME": "{root}/data-home"},
             "bin"),
            ("GAME folder", ["bin", "mygame"], ["mygame"], {}, "mygame"),
            ("GAME folder, absolute", ["mygame"], ["{root}/mygame"], {}, "mygame"),
            ("GAME after --", ["-dash"], ["--", "-dash"], {}, "-dash"),
            ("XDG_DATA_HOME", ["data-home/Kestrix/Vantrel", "sys-data/Kestrix/Vantrel"], [],
             {"XDG_DATA_HOME": "{root}/data-home", "XDG_DATA_DIRS": "{root}/sys-data"}, "data-home/Kestrix/Vantrel"),
            ("the default data home", ["home/.local/share/Kestrix/Vantrel"], [], {}, "home/.local/share/Kestrix/Vantrel"),
            ("a relative XDG_DATA_HOME is ignored", ["home/.local/share/Kestrix/Vantrel", "rel/Kestrix/Vantrel"], [],
             {"XDG_DATA_HOME": "rel"}, "home/.local/share/Kestrix/Vantrel"),
            ("XDG_DATA_DIRS in order", ["sys-data/Kestrix/Vantrel", "data-home/x/Kestrix/Vantrel"], [],
             {"XDG_DATA_HOME": "{root}/data-home", "XDG_DATA_DIRS": "{root}/none:{root}/sys-data:{root}/data-home/x"},
             "sys-data/Kestrix/Vantrel"),
        ]
        for what, folders, args, env, runs in cases:
            with self.subTest(what):
                root = self.game.root
                for folder in folders:
                    self.place(folder)
                env = {k: v.format(root=root) for k, v in env.items()}
                r = self.run_engine(*(a.format(root=root) for a in args), **env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("game %s, extra none" % runs, r.stdout, r.stderr)
                for folder in folders:
                    os.remove(os.path.join(root, folder, "Vantrel.stg"))

    def test_a_storage_file_with_its_distr_beside_it(self):
        folder = self.place("shelf", name="Mine.stg")
        self.game.archive({"Extra.pyc": "WHERE = 'distr'"}, name="Distr.stg", strings=None, folder=folder)
        self.place("bin")
        for path in ("shelf/Mine.stg", os.path.join(folder, "Mine.stg")):
            with self.subTest(path):
                r = self.run_engine(path)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("game shelf, extra distr", r.stdout, r.stderr)

    def test_a_distr_named_as_the_game_is_not_mounted_twice(self):
        folder = self.place("shelf", name="Distr.stg")
        r = self.run_engine(os.path.join(folder, "Distr.stg"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("game shelf, extra none", r.stdout, r.stderr)

    def test_on_a_real_display_without_a_named_driver(self):
        self.place("bin")
        x = harness.XServer()
        try:
            r = self.run_engine(SDL_VIDEODRIVER=None, DISPLAY=x.display)
        finally:
            x.close()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("game bin, extra none", r.stdout, r.stderr)


def pyc_of_python(magic_number):
    return magic_number.to_bytes(2, "little") + b"\r\n" + b"\0" * 12 + b"\xe3junk"


class StartUpFailures(CliTest):
    def test_each_failure_ends_with_status_1_and_its_cause(self):
        host = "%d.%d" % sys.version_info[:2]
        other, other_magic = ("3.10", 3439) if host != "3.10" else ("3.9", 3425)
        # (what, the game's archive files or None for no archive, arguments,
        #  environment, the lines the error stream must hold)
        cases = [
            ("no archive anywhere", None, [], {"XDG_DATA_DIRS": "{root}/sys-data"},
             [STORAGE_FAILURE, "no Vantrel.stg in any of: {root}/bin/, {root}/home/.local/share/Kestrix/Vantrel, "
                               "{root}/sys-data/Kestrix/Vantrel\n"]),
            ("no archive, the default data folders", None, [], {"XDG_DATA_DIRS": None, "XDG_DATA_HOME": ""},
             [STORAGE_FAILURE, "{root}/home/.local/share/Kestrix/Vantrel, /usr/local/share/Kestrix/Vantrel, "
                               "/usr/share/Kestrix/Vantrel\n"]),
            ("a GAME that does not exist", None, ["{root}/elsewhere"], {},
             [STORAGE_FAILURE, "vantrel: {root}/elsewhere: No such file or directory\n"]),
            ("the settings dialog of a GAME that does not exist", None, ["-c", "{root}/elsewhere"], {},
             [STORAGE_FAILURE, "vantrel: {root}/elsewhere: No such file or directory\n"]),
            ("a GAME folder without the archive or any content", None, ["home"], {},
             [STORAGE_FAILURE, "vantrel: home: no Vantrel.stg, and no strings.tsv or strings.bin for a loose "
                               "content folder\n"]),
            ("not a storage file", b"not an archive", [], {},
             [STORAGE_FAILURE, "vantrel: {root}/bin/Vantrel.stg: not a storage file\n"]),
            ("no string table", {"Main.pyc": "print('ran')", "strings.bin": None}, [], {},
             [STORAGE_FAILURE, "no valid strings.bin"]),
            ("no Main", {"Other.pyc": "print('ran')"}, [], {},
             ['ModuleNotFoundError: CustomImport: module "Main" not found\n']),
            ("Main fails to import", {"Main.pyc": "import Nowhere\nprint('ran')"}, [], {},
             ['File "Main.pyc", line 1', 'CustomImport: module "Nowhere" not found\n']),
            ("Main raises", {"Main.pyc": "undefined_name\nprint('ran')"}, [], {},
             ["NameError: name 'undefined_name' is not defined"]),
            ("Main.pyc is no compiled module", {"Main.pyc": b"\x00\x01 garbage"}, [], {},
             ['CustomImport: module "Main" not found: Main.pyc is not a compiled Python module\n']),
            ("Main.pyo of another Python", {"Main.pyo": pyc_of_python(other_magic)}, [], {},
             ['CustomImport: module "Main" not found: Main.pyo was compiled by Python %s, and this engine runs '
              'Python %s\n' % (other, host)]),
            ("no display at all", {"Main.pyc": "print('ran')"}, [], {"SDL_VIDEODRIVER": None},
             ["vantrel: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set (SDL_VIDEODRIVER can name "
              "a video driver"]),
            ("a display that cannot be opened", {"Main.pyc": "print('ran')"}, [],
             {"SDL_VIDEODRIVER": None, "DISPLAY": ":4711"}, [WINDOW_FAILURE, "vantrel: DISPLAY=:4711: "]),
            ("the same through a named driver", {"Main.pyc": "print('ran')"}, [],
             {"SDL_VIDEODRIVER": "x11", "DISPLAY": ":4711"}, [WINDOW_FAILURE, "vantrel: SDL_VIDEODRIVER=x11: "]),
        ]
        for what, files, args, env, messages in cases:
            with self.subTest(what):
                archive = os.path.join(self.game.bin, "Vantrel.stg")
                if isinstance(files, bytes):
                    with open(archive, "wb") as f:
                        f.write(files)
                elif files is not None:
                    strings = None if "strings.bin" in files else harness.DEFAULT_STRINGS
                    self.game.archive({k: v for k, v in files.items() if v is not None}, strings=strings)
                root = self.game.root
                env = {k: v.format(root=root) if v else v for k, v in env.items()}
                r = self.run_engine(*(a.format(root=root) for a in args), **env)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertNotIn("ran", r.stdout)
                for message in messages:
                    self.assertIn(message.format(root=root), r.stderr)
                if "no display" in what:
                    self.assertNotIn("Can't create main window", r.stderr)
                if os.path.exists(archive):
                    os.remove(archive)

    def test_a_failed_start_keeps_the_settings(self):
        self.game.write_settings(['"Level"=dword:0000000c'])
        r = self.run_engine()
        self.assertEqual(r.returncode, 1)
        with open(self.game.user_reg) as f:
            self.assertIn('"Level"=dword:0000000c', f.read())


class ToolsHelp(unittest.TestCase):
    def test_every_tool_answers_help(self):
        tools = [
            ("stgtool", [os.path.join(BIN_DIR, "stgtool")], "usage: stgtool pack DIR OUT.stg"),
            ("py23c", [os.path.join(BIN_DIR, "py23c")], "usage: py23c"),
            ("py23run", [os.path.join(BIN_DIR, "py23run")], "usage: py23run"),
            ("fontgen", [os.path.join(BIN_DIR, "fontgen")], "usage: fontgen"),
            ("seqgen", [os.path.join(BIN_DIR, "seqgen")], "usage: seqgen"),
            ("vantrel-pack", [os.path.join(BIN_DIR, "vantrel-pack")], "usage: vantrel-pack"),
        ]
        for name, command, usage in tools:
            for option in ("--help", "-h"):
                with self.subTest(name + " " + option):
                    r = subprocess.run(command + [option], capture_output=True, text=True, timeout=60)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertTrue(r.stdout.startswith(usage), r.stdout)
                    self.assertEqual(r.stderr, "")


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    VERSION = sys.argv.pop(1)
    BIN_DIR = os.path.dirname(harness.STGTOOL)
    unittest.main()
