"""Keys, mouse and focus against a real X window: the engine runs windowed
under Xvfb and xdotool plays the user."""
import shutil
import subprocess
import sys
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
        wid = self.xdotool("search", "--sync", "--name", "^Vantrel Window$").split()[0]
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


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    unittest.main()
