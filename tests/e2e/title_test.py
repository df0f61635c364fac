"""The bundled game's title screen under Xvfb: its font, its turning star
and, with the accelerated driver, its lights show over the background."""
import io
import os
import shutil
import subprocess
import sys
import time
import unittest

import harness
from harness import Game, XServer

try:
    from PIL import Image, ImageChops, ImageGrab
except ImportError:  # tools/setup.sh installs python3-pil
    Image = None

ARCHIVE = None
STGTOOL = None


def run_title(gfx):
    """A screenshot about 1.5 s into the title screen: the game prints its
    greeting once it has loaded, just before its first frame."""
    x = XServer("800x600x24")
    game = Game()
    try:
        shutil.copy(ARCHIVE, os.path.join(game.bin, "Vantrel.stg"))
        game.write_settings(['"Gfx"=hex:' + gfx])
        proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=x.display)
        try:
            harness.Lines(proc.stdout).wait_for(lambda line: "is running" in line, timeout=60)
            time.sleep(1.5)
            return ImageGrab.grab(xdisplay=x.display).convert("RGB")
        finally:
            harness.end_process(proc)
    finally:
        game.close()
        x.close()


def changed(shot, box, threshold=40):
    """Pixels in box that differ from the game's background picture by more than threshold."""
    data = subprocess.run([STGTOOL, "cat", ARCHIVE, "gfx/Back.jpg"], check=True, capture_output=True).stdout
    back = Image.open(io.BytesIO(data)).convert("RGB")
    diff = ImageChops.difference(shot.crop(box), back.crop(box)).convert("L")
    return sum(1 for v in diff.getdata() if v > threshold // 3)


@unittest.skipUnless(Image is not None and shutil.which("Xvfb"), "needs Pillow and Xvfb (tools/setup.sh)")
class Title(unittest.TestCase):
    TEXT = (300, 110, 500, 150)     # the title centred at 400 on baseline 140
    STAR = (370, 210, 430, 270)     # the star turning at 400, 240
    LIGHTS = (0, 200, 250, 460)     # lights drift up through here, left of the menu; nothing else is drawn there
    QUIET = (580, 70, 800, 460)     # lights stay left of here: the bare background

    def test_accelerated_driver_shows_text_star_and_lights(self):
        shot = run_title("20,06")
        self.assertLess(changed(shot, self.QUIET), 50)
        self.assertGreater(changed(shot, self.TEXT), 300)
        self.assertGreater(changed(shot, self.STAR), 800)
        self.assertGreater(changed(shot, self.LIGHTS), 3000)

    def test_software_driver_shows_text_and_star_without_lights(self):
        shot = run_title("20,04")
        self.assertLess(changed(shot, self.QUIET), 50)
        self.assertGreater(changed(shot, self.TEXT), 300)
        self.assertGreater(changed(shot, self.STAR), 800)
        self.assertLess(changed(shot, self.LIGHTS), 50)


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    ARCHIVE = sys.argv.pop(1)
    STGTOOL = sys.argv.pop(1)
    unittest.main()
