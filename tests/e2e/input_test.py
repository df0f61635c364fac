"""Keys, mouse and focus against a real X window: the engine runs windowed
under Xvfb and xdotool plays the user."""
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
