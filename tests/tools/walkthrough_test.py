"""The content authors' walk-throughs in docs/, run as written: every ```sh
block of a page, in order, in a copy of its example folder, with the given
bin folder first on PATH. A ```text block right after a command block is that
command's exact output. A block that is one `vantrel` command starts the
game, as the page's last block does; it runs headless until the game has
drawn, then gets the quit signal.

usage: walkthrough_test.py BIN_DIR DOCS_DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Lines, XServer, end_process  # noqa: E402

BIN_DIR = DOCS_DIR = None

# page, example folder, lines the game prints before and after its first
# frame, a click (x, y) and the line it must print at once.
CASES = [
    ("content-authoring.md", "gems23",
     ["Gems, a Vantrel example. Click joined gems; Escape quits.", "The board is ready."],
     None, re.compile(r"^(\d+) gems taken, score (\d+)$")),
    ("host-python.md", "gems-host",
     ["Drifting gems, written in Python 3. Click to add one; Escape quits.", "12 gems are drifting."],
     (400, 300), re.compile(r"^13 gems$")),
]

# The gems23 board, 12 x 9 gems of 48 pixels centred on the 800 x 600 screen.
GEMS23_CELLS = [(112 + 48 * x + 24, 84 + 48 * y + 24) for y in range(9) for x in range(12)]


def blocks(page):
    """[(commands, expected output or None)] of a page, in order."""
    with open(page, encoding="utf-8") as f:
        fences = re.findall(r"^```(\w*)\n(.*?)^```$", f.read(), re.M | re.S)
    out = []
    for i, (kind, body) in enumerate(fences):
        if kind == "sh":
            follows = fences[i + 1] if i + 1 < len(fences) else None
            out.append((body, follows[1] if follows and follows[0] == "text" else None))
    return out


def is_game(commands):
    """Whether a block is one command that starts the game."""
    lines = commands.strip().splitlines()
    return len(lines) == 1 and lines[0].split()[0] == "vantrel" and "-c" not in lines[0].split()


class Walkthrough:
    """A private copy of one example with its own home, configuration and run folders."""

    def __init__(self, example):
        self.tmp = tempfile.TemporaryDirectory(prefix="vantrel-doc-")
        self.work = os.path.join(self.tmp.name, example)
        shutil.copytree(os.path.join(DOCS_DIR, "examples", example), self.work)
        self.home = os.path.join(self.tmp.name, "home")
        self.runtime = os.path.join(self.tmp.name, "run")
        os.makedirs(os.path.join(self.home, ".config"))
        os.makedirs(self.runtime, mode=0o700)

    def env(self, **extra):
        env = {"PATH": BIN_DIR + ":/usr/bin:/bin", "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config"), "XDG_RUNTIME_DIR": self.runtime,
               "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "LC_ALL": "C.UTF-8"}
        env.update(extra)
        return env

    def run(self, commands):
        return subprocess.run(["sh", "-eu", "-c", commands], cwd=self.work, env=self.env(),
                              capture_output=True, text=True, timeout=120)

    def start(self, command, **env):
        # exec: the quit signal must reach the game, not a shell waiting for it.
        return subprocess.Popen(["sh", "-c", "exec " + command], cwd=self.work, env=self.env(**env),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")


class Pages(unittest.TestCase):
    def build(self, page, example, greeting):
        """Runs the page's commands up to the last; returns the copy and the last command."""
        steps = blocks(os.path.join(DOCS_DIR, page))
        self.assertGreater(len(steps), 1, page)
        w = Walkthrough(example)
        self.addCleanup(w.tmp.cleanup)
        for commands, expected in steps[:-1]:
            if is_game(commands):
                self.play(w.start(commands.strip()), greeting)
                continue
            r = w.run(commands)
            self.assertEqual(r.returncode, 0, "%s: %s\n%s" % (page, commands, r.stderr))
            if expected is not None:
                self.assertEqual(r.stdout, expected, "%s: output of %s" % (page, commands))
        last, _ = steps[-1]
        self.assertEqual(len(last.strip().splitlines()), 1, "the last block starts the game alone")
        return w, last.strip()

    def finish(self, game, lines):
        """Asks the game to quit and checks it ended cleanly."""
        game.send_signal(signal.SIGTERM)
        self.assertEqual(game.wait(timeout=30), 0, "\n".join(lines.seen))
        err = game.stderr.read()
        self.assertNotIn("Traceback", err)

    def play(self, game, greeting):
        """Waits for the game's greeting, then asks it to quit."""
        lines = Lines(game.stdout)
        try:
            for want in greeting:
                lines.wait_for(lambda line: line == want)
            self.finish(game, lines)
        finally:
            end_process(game)

    def test_each_page_builds_a_game_that_runs_headless(self):
        for page, example, greeting, _, _ in CASES:
            with self.subTest(page=page):
                w, command = self.build(page, example, greeting)
                self.play(w.start(command), greeting)

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
    def test_each_game_answers_a_click_in_a_real_window(self):
        for page, example, greeting, click, answer in CASES:
            with self.subTest(page=page):
                w, command = self.build(page, example, greeting)
                settings = os.path.join(w.home, ".config", "Kestrix", "Vantrel", "user.reg")
                os.makedirs(os.path.dirname(settings), exist_ok=True)  # an earlier run of the page saved there
                with open(settings, "w") as f:  # windowed
                    f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n"Gfx"=hex:20,06\n')
                x = XServer()
                self.addCleanup(x.close)
                game = w.start(command, SDL_VIDEODRIVER="x11", DISPLAY=x.display)
                lines = Lines(game.stdout)
                try:
                    lines.wait_for(lambda line: line == greeting[-1])

                    def xdo(*args):
                        return subprocess.run(["xdotool", *args], env={"DISPLAY": x.display, "PATH": "/usr/bin:/bin"},
                                              check=True, capture_output=True, text=True).stdout.split()
                    wid = xdo("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$")[0]
                    xdo("windowfocus", "--sync", wid)
                    # The gems23 board is random: some cell in it starts a group of two or more.
                    for cx, cy in [click] if click else GEMS23_CELLS:
                        xdo("mousemove", "--window", wid, str(cx), str(cy), "click", "1")
                    got = answer.match(lines.wait_for(lambda line: answer.match(line) is not None))
                    if example == "gems23":
                        taken, score = int(got.group(1)), int(got.group(2))
                        self.assertGreaterEqual(taken, 2)
                        self.assertEqual(score, taken * taken, "the first group scores its size squared")
                    self.finish(game, lines)
                finally:
                    end_process(game)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    BIN_DIR, DOCS_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
