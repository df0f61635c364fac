"""One icon everywhere, on a real X server: the game window's icon, the
settings sheet's icon and the picture on its About page hold the very pixels
of the desktop icon that the install tree ships."""
import os
import shutil
import subprocess
import sys
import time
import unittest

import harness
from harness import Game, XServer

try:
    from PIL import Image, ImageGrab
except ImportError:  # tools/setup.sh installs python3-pil
    Image = None

ICONS = None  # the build's hicolor folder
TITLE = "Vantrel settings"
STRINGS = "key\tEnglish\nCfgTitle\t%s\n" % TITLE
READY = r"""
import App
print("window up", flush=True)
App.Run(lambda ms: None, lambda: None, None, None, None, None)
"""


def desktop_icon(size):
    with Image.open(os.path.join(ICONS, "%dx%d" % (size, size), "apps", "vantrel.png")) as icon:
        return icon.convert("RGBA")


def window_icons(display, wid):
    """The pictures of a window's _NET_WM_ICON: {size: [(r, g, b, a), ...]}."""
    out = subprocess.run(["xprop", "-id", wid, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                         env={"DISPLAY": display, "PATH": "/usr/bin:/bin"}, capture_output=True, text=True,
                         check=True, timeout=20).stdout
    _, _, numbers = out.partition("=")
    values = [int(v) for v in numbers.replace(",", " ").split()]
    icons = {}
    while len(values) >= 2:
        w, h = values[:2]
        argb = values[2:2 + w * h]
        icons[w] = [(v >> 16 & 255, v >> 8 & 255, v & 255, v >> 24 & 255) for v in argb]
        values = values[2 + w * h:]
    return icons


def differing(got, want):
    return sum(1 for a, b in zip(got, want) if a != b) + abs(len(got) - len(want))


def find_picture(shot, icon, box):
    """Where inside box the screen shows every opaque pixel of icon exactly, or None."""
    solid = [(x, y, icon.getpixel((x, y))[:3]) for y in range(icon.height) for x in range(icon.width)
             if icon.getpixel((x, y))[3] == 255]
    fx, fy, first = solid[0]
    pixels = shot.load()
    left, top, right, bottom = box
    for y in range(top, bottom - icon.height + 1):
        for x in range(left, right - icon.width + 1):
            if pixels[x + fx, y + fy] == first and all(pixels[x + px, y + py] == c for px, py, c in solid):
                return x, y
    return None


@unittest.skipUnless(Image is not None and shutil.which("Xvfb") and shutil.which("xdotool")
                     and shutil.which("xprop"), "needs Pillow, Xvfb, xdotool and xprop (tools/setup.sh)")
class OneIcon(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.close)
        self.game = Game()
        self.addCleanup(self.game.close)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"},
                              capture_output=True, text=True, check=True, timeout=30).stdout.split()

    def start(self, *args):
        proc = self.game.start(*args, SDL_VIDEODRIVER="x11", DISPLAY=self.x.display, NO_AT_BRIDGE="1")
        self.addCleanup(harness.end_process, proc)
        return proc

    def test_game_window_shows_the_desktop_icon(self):
        self.game.archive({"Main.pyc": READY})
        proc = self.start()
        harness.Lines(proc.stdout).wait_for(lambda line: line == "window up", timeout=60)
        # SDL may replace its window when the renderer starts: a window found
        # a moment ago can be gone, so look again until one answers.
        for _ in range(20):
            wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$")[0]
            try:
                icons = window_icons(self.x.display, wid)
                break
            except subprocess.CalledProcessError:
                time.sleep(0.1)
        else:
            self.fail("the game window never answered xprop")
        self.assertEqual(sorted(icons), [64])
        self.assertEqual(differing(icons[64], list(desktop_icon(64).getdata())), 0)

    def test_settings_sheet_and_its_about_page_show_the_desktop_icon(self):
        self.game.archive({"Main.pyc": "print('game ran')"}, strings=STRINGS)
        self.start("-c")
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % TITLE)[0]
        icons = window_icons(self.x.display, wid)
        self.assertIn(48, icons)
        self.assertEqual(differing(icons[48], list(desktop_icon(48).getdata())), 0)
        # The sheet opens on its About page, whose picture is the icon at 96 pixels.
        geometry = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", wid))
        left, top = int(geometry["X"]), int(geometry["Y"])
        box = (left, top, left + int(geometry["WIDTH"]), top + int(geometry["HEIGHT"]))
        icon = desktop_icon(96)
        for _ in range(50):
            shot = ImageGrab.grab(xdisplay=self.x.display).convert("RGB")
            if find_picture(shot, icon, box):
                break
            time.sleep(0.1)
        self.assertIsNotNone(find_picture(shot, icon, box), "no exact copy of the 96-pixel icon on the sheet")


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    ICONS = sys.argv.pop(1)
    unittest.main()
