"""Keys, mouse and focus against a real X window: the engine runs windowed
under Xvfb and xdotool plays the user."""
import math
import shutil
import subprocess
import sys
import time
import unittest

import harness
from harness import Game, Lines, XServer

SCRIPT = r'''
import App
state = {"ready": False, "active": None}
def cycle(ms):
    if not state["ready"]:
        state["ready"] = True
        print("READY", flush=True)
    if App.IsActive() != state["active"]:
        state["active"] = App.IsActive()
        print("ACTIVE", state["active"], flush=True)
    if not state["active"]:
        print("INACTIVE", ms, App.TimeCycle(), flush=True)
    elif state.get("was_inactive"):
        print("BACK", ms, flush=True)
    state["was_inactive"] = not state["active"]
def key(vk, down):
    print("KEY", vk, down, App.VKeyCheck(vk), App.VKeyToChar(vk), flush=True)
    if vk == App.VK_ESCAPE and not down:
        App.Break()
def button(x, y, b, down):
    print("BUTTON", x, y, b, down, App.CtrlMouseIsPressed(b), flush=True)
def move(x, y):
    print("MOVE", x, y, flush=True)
App.Run(cycle, lambda: None, button, key, None, move)
print("END", flush=True)
'''


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool (tools/setup.sh)")
class RealWindow(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.game = Game()
        self.game.archive({"Main.pyc": SCRIPT})
        self.game.write_settings(['"Gfx"=hex:20,06'])  # windowed
        self.proc = self.game.start(SDL_VIDEODRIVER="x11", DISPLAY=self.x.display)
        self.out = Lines(self.proc.stdout)

    def tearDown(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.game.close()
        self.x.close()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"},
                              check=True, capture_output=True, text=True).stdout.strip()

    def test_keys_mouse_and_focus(self):
        self.out.wait_for(lambda l: l == "READY")
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
        geometry = self.xdotool("getwindowgeometry", wid)
        self.assertIn("800x600", geometry)
        self.xdotool("windowfocus", "--sync", wid)
        self.out.wait_for(lambda l: l == "ACTIVE True")

        self.xdotool("mousemove", "--window", wid, "100", "50")
        self.out.wait_for(lambda l: l == "MOVE 100 50")
        self.xdotool("click", "1")
        self.out.wait_for(lambda l: l == "BUTTON 100 50 0 1 False")
        self.out.wait_for(lambda l: l == "BUTTON 100 50 0 0 True")
        self.xdotool("click", "3")
        self.out.wait_for(lambda l: l == "BUTTON 100 50 1 1 False")

        self.xdotool("key", "a")
        self.out.wait_for(lambda l: l == "KEY 65 1 True 97")
        self.out.wait_for(lambda l: l == "KEY 65 0 True 97")
        self.xdotool("key", "shift+a")
        self.out.wait_for(lambda l: l.startswith("KEY 65 1 True 65"))
        self.xdotool("key", "F1")
        self.out.wait_for(lambda l: l == "KEY 112 1 True None")

        self.xdotool("key", "Escape")
        self.out.wait_for(lambda l: l == "END")
        status = self.proc.wait(timeout=20)
        self.assertEqual(status, 0, self.proc.stderr.read())


    def test_characters_follow_the_keyboard_layout(self):
        self.out.wait_for(lambda l: l == "READY")
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
        self.xdotool("windowfocus", "--sync", wid)
        self.out.wait_for(lambda l: l == "ACTIVE True")
        # (keys as xdotool names them, virtual key, character) per layout; the
        # German layout is switched to while the game runs.
        layouts = [
            ("us", [("2", 50, 50), ("shift+2", 50, 64), ("shift+apostrophe", 222, 34), ("a", 65, 97),
                    ("shift+a", 65, 65), ("ctrl+a", 65, 1)]),
            ("de", [("2", 50, 50), ("shift+2", 50, 34), ("shift+7", 55, 47), ("ssharp", 189, 223),
                    ("shift+ssharp", 189, 63), ("ISO_Level3_Shift+q", 81, 64), ("odiaeresis", 186, 246),
                    ("a", 65, 97), ("shift+a", 65, 65), ("ctrl+a", 65, 1)]),
        ]
        for layout, keys in layouts:
            subprocess.run(["setxkbmap", "-display", self.x.display, layout], check=True)
            for keys_pressed, vk, char in keys:
                with self.subTest(layout=layout, keys=keys_pressed):
                    self.xdotool("key", keys_pressed)
                    want = "KEY %d 1 True %d" % (vk, char)
                    self.out.wait_for(lambda l, vk=vk: l.startswith("KEY %d 1 " % vk))
                    self.assertEqual(self.out.seen[-1], want)
        self.xdotool("key", "Escape")
        self.out.wait_for(lambda l: l == "END")

    def test_inactive_game_runs_frames_only_on_events(self):
        self.out.wait_for(lambda l: l == "READY")
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
        self.xdotool("windowfocus", "--sync", wid)
        self.out.wait_for(lambda l: l == "ACTIVE True")
        # Hiding and showing the window takes the focus away; SDL reports the
        # loss once the window is back. It settles focus changes over a short
        # delay, hence the pause first.
        time.sleep(0.5)
        self.xdotool("windowunmap", "--sync", wid)
        self.xdotool("windowmap", "--sync", wid)
        self.out.wait_for(lambda l: l == "ACTIVE False")
        self.out.wait_for(lambda l: l == "INACTIVE 0 0")
        # Nothing arrives while the game is inactive: it sleeps instead of
        # running frames (an active game runs hundreds in this time).
        time.sleep(1.0)
        self.xdotool("windowfocus", "--sync", wid)
        back = self.out.wait_for(lambda l: l.startswith("BACK"))
        inactive = [l for l in self.out.seen if l.startswith("INACTIVE")]
        self.assertLess(len(inactive), 20, inactive)
        self.assertTrue(all(l == "INACTIVE 0 0" for l in inactive), inactive)
        # The first elapsed time counts from the activation, not from the
        # last frame a second ago.
        self.assertLess(int(back.split()[1]), 500, back)
        self.xdotool("key", "Escape")
        self.out.wait_for(lambda l: l == "END")


POINTER_SCRIPT = r'''
import App
state = {"ready": False, "active": None}
def cycle(ms):
    if not state["ready"]:
        state["ready"] = True
        print("READY", flush=True)
    if App.IsActive() != state["active"]:
        state["active"] = App.IsActive()
        print("ACTIVE", state["active"], App.CtrlMouseXGet(), App.CtrlMouseYGet(), flush=True)
def key(vk, down):
    if not down:
        return
    if vk == App.VK_ESCAPE:
        App.Break()
    elif vk == ord("W"):
        App.CtrlMouseSet(200, 150)
        print("SET", App.CtrlMouseXGet(), App.CtrlMouseYGet(), flush=True)
    elif vk == ord("P"):
        print("POS", App.CtrlMouseXGet(), App.CtrlMouseYGet(), flush=True)
def move(x, y):
    print("MOVE", x, y, flush=True)
App.Run(cycle, lambda: None, lambda x, y, b, down: None, key, None, move)
print("END", flush=True)
'''


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool (tools/setup.sh)")
class FullScreenPointer(unittest.TestCase):
    """Full screen (the default) on desktops of other sizes than the game's
    800 x 600: the picture is scaled and, unless the aspect matches,
    letterboxed; the scripts must see the pointer in game coordinates."""

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"},
                              check=True, capture_output=True, text=True).stdout.strip()

    def pointer(self):
        fields = dict(f.split(":") for f in self.xdotool("getmouselocation").split())
        return int(fields["x"]), int(fields["y"])

    def run_on(self, width, height):
        self.x = XServer("%dx%dx24" % (width, height))
        game = Game()
        proc = None
        try:
            game.archive({"Main.pyc": POINTER_SCRIPT})
            proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=self.x.display)
            out = Lines(proc.stdout)
            out.wait_for(lambda l: l == "READY")
            wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
            self.assertIn("%dx%d" % (width, height), self.xdotool("getwindowgeometry", wid))
            self.xdotool("windowfocus", "--sync", wid)
            out.wait_for(lambda l: l.startswith("ACTIVE True"))

            # Where the scaled picture lies on the screen: the letterbox of a
            # uniform scale, centred.
            scale = min(width / 800, height / 600)
            left = (width - math.floor(800 * scale)) // 2
            top = (height - math.floor(600 * scale)) // 2

            # Near game pixel (123, 456); the scripts hear of it in game
            # coordinates (SDL converts motion events itself).
            self.xdotool("mousemove", str(left + round(123 * scale)), str(top + round(456 * scale)))
            moved = out.wait_for(lambda l: l.startswith("MOVE"))
            gx, gy = map(int, moved.split()[1:])
            self.assertLessEqual(abs(gx - 123), 1, moved)
            self.assertLessEqual(abs(gy - 456), 1, moved)

            # Reading the position on activation agrees with the last motion
            # reported. (Mapping the window again makes SDL compute its scale
            # anew, in the game's rounding mode, which can move the pointer's
            # game position by a pixel: hence the last motion, not the first.)
            time.sleep(0.5)
            self.xdotool("windowunmap", "--sync", wid)
            self.xdotool("windowmap", "--sync", wid)
            out.wait_for(lambda l: l.startswith("ACTIVE False"))
            self.xdotool("windowfocus", "--sync", wid)
            active = out.wait_for(lambda l: l.startswith("ACTIVE True"))
            last_move = [l for l in out.seen if l.startswith("MOVE")][-1]
            self.assertEqual(active.split()[2:], last_move.split()[1:])

            # Setting the position puts the pointer over that game pixel, and
            # the motion that follows is no news to the scripts.
            self.xdotool("key", "w")
            self.assertEqual(out.wait_for(lambda l: l.startswith("SET")), "SET 200 150")
            x, y = self.pointer()
            self.assertLessEqual(abs(x - (left + 200 * scale)), 1, (x, y))
            self.assertLessEqual(abs(y - (top + 150 * scale)), 1, (x, y))
            self.xdotool("key", "p")
            pos = out.wait_for(lambda l: l.startswith("POS"))
            self.assertEqual(pos, "POS 200 150")
            after_set = out.seen[out.seen.index("SET 200 150"):]
            self.assertEqual([l for l in after_set if l.startswith("MOVE")], [])

            self.xdotool("key", "Escape")
            out.wait_for(lambda l: l == "END")
            self.assertEqual(proc.wait(timeout=20), 0)
        finally:
            if proc:
                harness.end_process(proc)
            game.close()
            self.x.close()

    def test_pointer_in_game_coordinates(self):
        # same aspect (scale only), bars left and right, bars above and below
        for width, height in [(1024, 768), (1280, 800), (1280, 1024)]:
            with self.subTest(desktop="%dx%d" % (width, height)):
                self.run_on(width, height)


@unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb (tools/setup.sh)")
class SmallDesktop(unittest.TestCase):
    def test_windowed_mode_is_refused_and_the_switch_saved(self):
        x = XServer("640x480x24")
        game = Game()
        try:
            game.archive({"Main.pyc": "import App\nprint('fullscreen', App.CfgCfgFScreenGet())\n"})
            game.write_settings(['"Gfx"=hex:20,04'])
            r = game.run(SDL_VIDEODRIVER="x11", DISPLAY=x.display)
            self.assertIn("fullscreen True", r.stdout, r.stderr)
            with open(game.user_reg) as f:
                self.assertIn('"Gfx"=hex:20,05', f.read())
        finally:
            game.close()
            x.close()


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    unittest.main()
