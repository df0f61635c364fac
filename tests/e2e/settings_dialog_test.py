"""The settings sheet of `vantrel -c` on a real X server: xdotool plays the
user, the saved settings file tells what the sheet stored."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import harness
from harness import Game, XServer

TITLE = "Vantrel settings"
TEST_TITLE = "Graphics test"
TEST_WINDOW = "Gfx test window"
STRINGS = ("key\tEnglish\n"
           "CfgTitle\t%s\n"
           "CfgCfxMode\t%%d bits\n"
           "CfgCfxTestTitle\t%s\n"
           "CfgCfxTestPrompt\tRun the test?\n"
           "CfgGfxTestFailed\tThe test failed.\n" % (TITLE, TEST_TITLE))


def test_card():
    """An 800 x 600 JPEG page for the graphics test."""
    from PIL import Image
    import io
    out = io.BytesIO()
    Image.new("RGB", (800, 600), (40, 160, 90)).save(out, "JPEG")
    return out.getvalue()


def reg_value(text, name):
    m = re.search(r'^"%s"=hex:([0-9a-f,]*)$' % name, text, re.M)
    return bytes(int(b, 16) for b in m.group(1).split(",")) if m else None


class NoDisplay(unittest.TestCase):
    def test_unreachable_display_fails_cleanly_and_keeps_the_settings(self):
        game = Game()
        self.addCleanup(game.close)
        game.archive({"Main.pyc": "print('game ran')"}, strings=STRINGS)
        game.write_settings(['"Snd"=hex:10,20,00', '"Mine"=dword:00000007'])
        with open(game.user_reg) as f:
            before = f.read()
        for env in ({"DISPLAY": ":4711"}, {"WAYLAND_DISPLAY": "nowhere-4711"}, {}):
            r = game.run("-c", **env)
            self.assertNotEqual(r.returncode, 0, env)
            self.assertIn("settings dialog needs a graphical display", r.stderr, env)
            self.assertNotIn("game ran", r.stdout)
            with open(game.user_reg) as f:
                text = f.read()
            self.assertEqual(reg_value(text, "Snd"), reg_value(before, "Snd"))
            self.assertIn('"Mine"=dword:00000007', text)


class MissingModule(unittest.TestCase):
    """The sheet is a module loaded when it opens; without a usable one the
    sheet says why and the settings stay as they were."""

    def test_each_unusable_module_is_named_and_ends_with_status_1(self):
        libogg = "/usr/lib/x86_64-linux-gnu/libogg.so.0"
        cases = [
            ("missing", None, "is missing"),
            ("not a shared library", b"not an ELF file\n", "could not be loaded"),
            ("a library without the entry", libogg, "is not a settings dialog module"),
        ]
        for what, replacement, message in cases:
            with self.subTest(what):
                game = Game()
                self.addCleanup(game.close)
                game.archive({"Main.pyc": "print('game ran')"}, strings=STRINGS)
                game.write_settings(['"Mine"=dword:00000007'])
                module = os.path.join(game.bin, harness.SETTINGS_MODULE)
                os.remove(module)
                if isinstance(replacement, bytes):
                    with open(module, "wb") as f:
                        f.write(replacement)
                elif replacement:
                    if not os.path.exists(replacement):
                        self.skipTest(replacement + " is not installed")
                    shutil.copy(replacement, module)
                r = game.run("-c", DISPLAY=":4711")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("the settings dialog cannot be shown", r.stderr)
                self.assertIn(message, r.stderr)
                self.assertIn(module if replacement is None else harness.SETTINGS_MODULE, r.stderr)
                self.assertNotIn("game ran", r.stdout)
                with open(game.user_reg) as f:
                    self.assertIn('"Mine"=dword:00000007', f.read())


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool (tools/setup.sh)")
class Sheet(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.close)
        self.game = Game()
        self.addCleanup(self.game.close)
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            # Still running: the test stopped half-way; its output may tell why.
            self.proc.kill()
            out, err = self.proc.communicate(timeout=10)
            sys.stderr.write(out + err)

    def run_xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"},
                              capture_output=True, text=True, timeout=20)

    def xdotool(self, *args, check=True):
        r = self.run_xdotool(*args)
        if check and r.returncode != 0:
            raise AssertionError("xdotool %s: %s" % (" ".join(args), r.stderr))
        return r.stdout.split()

    def windows(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name, check=False)

    def wait_window(self, name, present=True, timeout=20, besides=()):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = [w for w in self.windows(name) if w not in besides]
            if bool(found) == present:
                return found
            time.sleep(0.05)
        why = "window %r %s" % (name, "never appeared" if present else "never went away")
        if self.proc and self.proc.poll() is not None:
            out, err = self.proc.communicate()
            why += "; the engine had ended with status %s:\n%s%s" % (self.proc.returncode, out, err)
        raise AssertionError(why)

    def keys(self, *names):
        for name in names:
            self.xdotool("key", name)
            time.sleep(0.15)

    def focus(self, name, besides=()):
        # SDL may replace a new window by another one when its renderer
        # starts: a window found a moment ago can be gone, so try until one
        # takes the focus.
        end = time.monotonic() + 20
        while time.monotonic() < end:
            for wid in self.wait_window(name, besides=besides):
                if self.run_xdotool("windowfocus", "--sync", wid).returncode == 0:
                    time.sleep(0.2)
                    return wid
            time.sleep(0.1)
        raise AssertionError("window %r never took the focus" % name)

    def open_sheet(self, files=None, settings=None):
        archive = {"Main.pyc": "print('game ran')", **(files or {})}
        self.game.archive(archive, strings=STRINGS)
        if settings:
            self.game.write_settings(settings)
        self.proc = self.game.start("-c", SDL_VIDEODRIVER="x11", DISPLAY=self.x.display, NO_AT_BRIDGE="1")
        self.focus(TITLE)

    def finish(self):
        out, err = self.proc.communicate(timeout=30)
        self.assertEqual(self.proc.returncode, 0, err)
        self.assertNotIn("game ran", out)
        with open(self.game.user_reg) as f:
            return f.read()

    def test_a_script_leaving_rstcfg_gets_the_sheet_and_the_next_pass_its_settings(self):
        script = (
            "import App\n"
            "n = App.RCfgIntGet('Passes', 0) + 1\n"
            "App.RCfgIntSet('Passes', n)\n"
            "print('pass', n, 'fullscreen', App.CfgCfgFScreenGet(), flush=True)\n"
            "if n <= 2:\n"
            "    App.Run(lambda ms: App.Restart(App.RstCfg), lambda: None)\n")
        self.game.archive({"Main.pyc": script}, strings=STRINGS)
        self.proc = self.game.start(SDL_VIDEODRIVER="x11", DISPLAY=self.x.display, NO_AT_BRIDGE="1")
        first = self.focus(TITLE)
        self.keys("ctrl+Next", "ctrl+Next", "Tab", "Tab", "Tab", "space")  # Graphics: windowed
        self.keys("alt+o")
        self.wait_window(TITLE, present=False)
        self.focus(TITLE, besides=[first])  # the sheet again, after the second pass
        self.keys("Escape")
        out, err = self.proc.communicate(timeout=60)
        self.assertEqual(self.proc.returncode, 0, err)
        self.assertIn("pass 1 fullscreen True", out, err)
        self.assertIn("pass 2 fullscreen False", out, err)
        self.assertIn("pass 3 fullscreen False", out, err)
        self.assertNotIn("Gtk-", err)
        with open(self.game.user_reg) as f:
            self.assertEqual(reg_value(f.read(), "Gfx"), bytes([32, 6]))

    def test_keys_bound_with_the_capture_control_are_saved_on_ok(self):
        self.open_sheet()
        self.keys("ctrl+Next", "Tab")          # Controls, focus on the Left control
        self.keys("space", "a")                # Space arms and captures; A binds
        self.keys("Tab", "space", "Tab")       # Right: Tab is captured, not a focus move
        self.keys("Tab", "space", "a")         # Up takes A; Left loses it
        self.keys("Tab", "space", "Escape")    # Down: Escape keeps the old key, sheet stays
        self.keys("alt+o")
        text = self.finish()
        self.assertEqual(list(reg_value(text, "Game")[4:9]), [255, 9, 65, 40, 32])

    def test_cancel_after_moving_a_slider_saves_the_settings_unchanged(self):
        # "Gfx" is missing from the file: a save puts it there.
        settings = ['"Snd"=hex:40,40,01']
        for close, want in (("Escape", bytes([64, 64, 1])), ("alt+o", bytes([69, 64, 1]))):
            self.open_sheet(settings=settings)
            self.keys("ctrl+Next", "ctrl+Next", "ctrl+Next", "Tab", "Tab")  # Sound, its first slider
            self.keys("Right", "Right", "Right", "Right", "Right", close)
            text = self.finish()
            self.assertEqual(reg_value(text, "Snd"), want, close)
            self.assertEqual(reg_value(text, "Gfx"), bytes([32, 7]), close)
            os.remove(self.game.user_reg)

    def start_graphics_test(self):
        """Answers the question with OK; returns the question's window."""
        self.keys("ctrl+Next", "ctrl+Next", "Tab", "Tab", "space")  # Graphics, Test
        question = self.focus(TEST_TITLE)
        self.keys("Return")
        return question

    def assert_no_message(self):
        time.sleep(0.5)
        self.assertEqual(self.windows(TEST_TITLE), [], "no message after a test that ran")

    def wait_test_window_gone(self, timeout=30, settle=1.0):
        """When the test window went for good: the window may be replaced by
        another when the display device starts, so a short gap does not count."""
        end = time.monotonic() + timeout
        gone = None
        while time.monotonic() < end:
            if self.windows(TEST_WINDOW):
                gone = None
            elif gone is None:
                gone = time.monotonic()
            elif time.monotonic() - gone >= settle:
                return gone
            time.sleep(0.05)
        raise AssertionError("the test window never went away")

    def test_graphics_test_ends_on_a_key_and_after_its_time(self):
        self.open_sheet(files={"GfxTest.jpg": test_card()})
        self.start_graphics_test()
        self.wait_window(TEST_WINDOW)
        start = time.monotonic()
        # Until the window that the device kept has the focus, a key may go
        # nowhere: press until the window is gone.
        last_seen = start
        while time.monotonic() - last_seen < 1 and time.monotonic() - start < 5:
            for wid in self.windows(TEST_WINDOW):
                last_seen = time.monotonic()
                self.run_xdotool("windowfocus", "--sync", wid)
                self.run_xdotool("key", "x")
            time.sleep(0.2)
        self.assertLess(self.wait_test_window_gone() - start, 5)
        self.assert_no_message()

        self.focus(TITLE)
        self.keys("space")  # the Test button kept the sheet's focus
        self.focus(TEST_TITLE)
        self.keys("Return")
        self.wait_window(TEST_WINDOW)
        start = time.monotonic()
        ran = self.wait_test_window_gone() - start
        self.assertTrue(6 < ran < 12, ran)
        self.assert_no_message()
        self.focus(TITLE)
        self.keys("Escape")
        self.finish()

    def test_graphics_test_without_its_picture_reports_the_failure(self):
        self.open_sheet()
        question = self.start_graphics_test()
        self.focus(TEST_TITLE, besides=[question])  # the failure message, under the same caption
        self.keys("Return")
        self.wait_window(TEST_TITLE, present=False)
        self.focus(TITLE)
        self.keys("Escape")
        self.finish()


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    unittest.main()
