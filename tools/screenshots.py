#!/usr/bin/env python3
"""Remakes the README's screenshots from the real engine: the bundled game
under a private Xvfb server, driven by xdotool, the screen grabbed with
Pillow: the title, a cascade on its way and the end of a game. The field is
seeded, so the same pictures come out every time.

Usage: tools/screenshots.py [BUILD_BIN] [OUT_DIR]
  BUILD_BIN defaults to build/bin, OUT_DIR to docs/screenshots."""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
from harness import Game, XServer  # noqa: E402

SEED = 19
LEFT, TOP, GEM = 208, 96, 48   # where the game draws its 8 x 8 field


def fail(message):
    print("screenshots: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
    out_dir = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "docs/screenshots")
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            fail("%s is missing (tools/setup.sh installs it)" % tool)
    harness.VANTREL = os.path.join(bin_dir, "vantrel")
    archive = os.path.join(bin_dir, "Vantrel.stg")
    if not (os.path.isfile(harness.VANTREL) and os.path.isfile(archive)):
        fail("no engine and archive in %s; run make build first" % bin_dir)

    os.makedirs(out_dir, exist_ok=True)
    with Session(archive, out_dir, []) as run:
        run.shot("title.png", settle=2.0)
        run.xdotool("key", "Return")
        run.out.wait_for(lambda line: line == "New game, seed %d" % SEED)
        run.xdotool("mousemove", "--window", run.wid, str(LEFT + 5 * GEM), str(TOP + 4 * GEM))
        run.xdotool("key", "F1", "space", "Right", "space")     # the hinted first move: a cascade
        run.shot("play.png", settle=0.85)                        # in its third round
        run.out.wait_for(lambda line: line.startswith("Score "), timeout=30)
    # One move a game, so that the cascade ends it.
    with Session(archive, out_dir, ['"GemMoves"=dword:00000001']) as run:
        run.xdotool("key", "Return")
        run.out.wait_for(lambda line: line == "New game, seed %d" % SEED)
        run.xdotool("mousemove", "--window", run.wid, "620", "520")
        run.xdotool("key", "F1", "space", "Right", "space")
        run.out.wait_for(lambda line: line.startswith("Game over"), timeout=30)
        run.out.wait_for(lambda line: line == "Press a key to go on")
        run.shot("over.png", settle=0.1)


class Session:
    """One run of the game under its own X server, the window at the top left."""

    def __init__(self, archive, out_dir, settings):
        self.archive, self.out_dir, self.settings = archive, out_dir, settings

    def __enter__(self):
        self.x, self.game, self.proc = XServer("800x600x24"), Game(), None
        try:
            shutil.copy(self.archive, os.path.join(self.game.bin, "Vantrel.stg"))
            self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"Gfx"=hex:20,06'] + self.settings)
            self.proc = self.game.start(SDL_VIDEODRIVER="x11", DISPLAY=self.x.display, NO_AT_BRIDGE="1")
            self.out = harness.Lines(self.proc.stdout)
            self.out.wait_for(lambda line: line == "Vantrel Gems is running.", timeout=60)
            self.wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
            self.xdotool("windowmove", "--sync", self.wid, "0", "0")
            self.xdotool("windowfocus", "--sync", self.wid)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        self.game.close()
        self.x.close()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"},
                              check=True, capture_output=True, text=True).stdout.strip()

    def shot(self, name, settle=1.0):
        from PIL import ImageGrab
        time.sleep(settle)
        path = os.path.join(self.out_dir, name)
        ImageGrab.grab(xdisplay=self.x.display).convert("RGB").save(path, optimize=True)
        print(path)


if __name__ == "__main__":
    main()
