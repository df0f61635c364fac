#!/usr/bin/env python3
"""Remakes the README's screenshots from the real engine: the bundled game
under a private Xvfb server, driven by xdotool, the screen grabbed with
Pillow. The field is seeded, so the same pictures come out every time.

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
    from PIL import ImageGrab

    os.makedirs(out_dir, exist_ok=True)
    x, game, proc = XServer("800x600x24"), Game(), None
    try:
        shutil.copy(archive, os.path.join(game.bin, "Vantrel.stg"))
        game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"Gfx"=hex:20,06'])
        proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=x.display, NO_AT_BRIDGE="1")
        out = harness.Lines(proc.stdout)
        out.wait_for(lambda line: line == "Vantrel Gems is running.", timeout=60)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env={"DISPLAY": x.display, "PATH": "/usr/bin:/bin"},
                                  check=True, capture_output=True, text=True).stdout.strip()

        def shot(name, settle=1.0):
            time.sleep(settle)
            path = os.path.join(out_dir, name)
            ImageGrab.grab(xdisplay=x.display).convert("RGB").save(path, optimize=True)
            print(path)

        wid = xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
        xdotool("windowmove", "--sync", wid, "0", "0")
        xdotool("windowfocus", "--sync", wid)
        shot("title.png", settle=2.0)
        xdotool("key", "Return")
        out.wait_for(lambda line: line == "New game, seed %d" % SEED)
        xdotool("key", "F1", "space", "Right", "space")     # the hinted first move: a cascade
        out.wait_for(lambda line: line.startswith("Score "), timeout=30)
        xdotool("mousemove", "--window", wid, str(LEFT + 5 * GEM), str(TOP + 4 * GEM))
        shot("play.png", settle=0.3)
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait(timeout=10)
        game.close()
        x.close()


if __name__ == "__main__":
    main()
