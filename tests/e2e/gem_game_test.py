"""The bundled gem game under Xvfb, played by xdotool: a seeded field, one
move that sets off a cascade, a name typed into the high-score table, and the
table as the next run of the game shows it; a refused swap that goes back
with its sound, a dragged gem that follows the pointer, the key controls the
settings bind; a line of four that leaves a power gem and the power gem
going off, a level that ends at its target, a game against the clock that
ends on time; a pause when the window loses the focus, and the menu's way to
the settings sheet."""
import math
import os
import struct
import shutil
import subprocess
import sys
import time
import unittest

import harness
from harness import Game, XServer

ARCHIVE = None

# Seed 19 deals a field whose first move, (1, 0) with (2, 0), takes three
# rounds: 30 + 60 + 180 points (tests/gems/rules_cases.py checks the rules
# that give them; the game's field is 8 x 8 with 5 kinds).
SEED = 19
SCORE = 270
LEFT, TOP, GEM = 208, 96, 48
RATE = 22050
BUZZ = 140          # the refused swap's sound: square waves at 140 and 148 Hz
GREEN = lambda rgb: rgb[1] > 150 and rgb[0] < 110 and rgb[2] < 200   # gems of kind B


def centre(x, y):
    return str(LEFT + x * GEM + GEM // 2), str(TOP + y * GEM + GEM // 2)


def tone_level(samples, freq):
    """The amplitude of one frequency in a stretch of samples (Goertzel,
    through a Hann window so that other sounds leak little into it)."""
    k = 2 * math.cos(2 * math.pi * freq / RATE)
    n = len(samples)
    a = b = 0.0
    for i, v in enumerate(samples):
        a, b = v * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)) + k * a - b, a
    return math.sqrt(max(0.0, a * a + b * b - k * a * b)) * 4 / max(1, n)


def loudest_tone(path, start, end, freq, window=RATE // 10):
    """The strongest showing of freq, window by window, in the left channel
    of a recording (16-bit stereo) from frame start to frame end."""
    with open(path, "rb") as f:
        data = f.read()
    left = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])[0::2]
    end = min(end, len(left))
    return max([0.0] + [tone_level(left[i:i + window], freq) for i in range(start, end - window, window)])


def frames_in(path):
    return os.path.getsize(path) // 4 if os.path.exists(path) else 0


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool (tools/setup.sh)")
class GemGame(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.game = Game()
        shutil.copy(ARCHIVE, os.path.join(self.game.bin, "Vantrel.stg"))
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"GemMoves"=dword:00000001',
                                  '"Gfx"=hex:20,06'])  # windowed
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            harness.end_process(proc)
        self.game.close()
        self.x.close()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"},
                              check=True, capture_output=True, text=True).stdout.strip()

    def start(self, **env):
        self.proc = self.game.start(SDL_VIDEODRIVER="x11", DISPLAY=self.x.display, NO_AT_BRIDGE="1", **env)
        self.procs.append(self.proc)
        out = harness.Lines(self.proc.stdout)
        out.wait_for(lambda l: l == "Vantrel Gems is running.", timeout=60)
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
        self.xdotool("windowfocus", "--sync", wid)
        return wid, out

    def go_on(self, out):
        """Past the end-of-game screen, once it takes a key."""
        out.wait_for(lambda l: l == "Press a key to go on")
        self.xdotool("key", "Return")

    def keep_the_score_and_quit(self, out):
        """From the end of a game that made the table: the name as offered,
        the table, the title, and quit."""
        self.go_on(out)
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l.startswith("High scores 1 "))
        self.xdotool("key", "space")
        self.finish()

    def finish(self):
        self.xdotool("key", "Escape")       # from the title screen: quit
        status = self.proc.wait(timeout=30)
        err = self.proc.stderr.read()
        self.assertEqual(status, 0, err)
        self.assertNotIn("Traceback", err)

    def test_a_cascade_scores_and_the_high_score_keeps_its_name(self):
        wid, out = self.start()
        self.xdotool("mousemove", "--window", wid, "400", "300", "click", "1")   # title: play
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        self.xdotool("mousemove", "--window", wid, *centre(1, 0))
        self.xdotool("click", "1")                                               # select (1, 0)
        self.xdotool("key", "Right", "Right", "space")                           # swap with (2, 0)
        out.wait_for(lambda l: l.startswith("Game over"), timeout=30)
        self.assertEqual(out.seen[-1], "Game over, score %d" % SCORE)
        # Keys before the end-of-game screen takes them type nothing.
        self.xdotool("key", "x")
        self.go_on(out)
        self.xdotool("key", "a", "d", "BackSpace", "shift+d", "space", "a", "Return")
        out.wait_for(lambda l: l.startswith("High score saved"))
        self.assertEqual(out.seen[-1], "High score saved for aD a")
        first = out.wait_for(lambda l: l.startswith("High scores 1 "))
        self.assertEqual(first, "High scores 1 aD a %d" % SCORE)
        self.xdotool("key", "space")                                             # scores: back to the title
        self.finish()

        # The next run shows the same table from the menu of a new game.
        wid, out = self.start()
        self.xdotool("key", "space", "Escape", "Up", "Up", "Up", "Return")      # play, menu, High scores
        rows = [out.wait_for(lambda l: l.startswith("High scores %d " % n)) for n in range(1, 6)]
        self.assertEqual(rows, ["High scores 1 aD a %d" % SCORE, "High scores 2 Empty 25",
                                "High scores 3 Empty 20", "High scores 4 Empty 15", "High scores 5 Empty 10"])
        out.seen.clear()
        # Delete asks first; a key other than Y keeps the table.
        self.xdotool("key", "Delete")
        out.wait_for(lambda l: l == "Clear the high-score table?")
        self.xdotool("key", "n")
        out.wait_for(lambda l: l == "The table stays as it was")
        self.assertFalse([l for l in out.seen if l.startswith("High scores")])
        self.xdotool("key", "Delete")
        out.wait_for(lambda l: l == "Clear the high-score table?")
        self.xdotool("key", "y")
        rows = [out.wait_for(lambda l: l.startswith("High scores %d " % n)) for n in range(1, 6)]
        self.assertEqual(rows, ["High scores 1 Empty 25", "High scores 2 Empty 20", "High scores 3 Empty 15",
                                "High scores 4 Empty 10", "High scores 5 Empty 5"])
        # The table came from the menu of a game: leaving it goes back there.
        self.xdotool("key", "space", "Down", "Down", "Return")                   # scores, menu: Quit
        self.assertEqual(self.proc.wait(timeout=30), 0)

    def test_a_drag_and_a_hinted_move(self):
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"GemMoves"=dword:00000002',
                                  '"Gfx"=hex:20,06'])
        wid, out = self.start()
        self.xdotool("key", "Return")                                            # title: play
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        self.xdotool("mousemove", "--window", wid, *centre(1, 0))
        self.xdotool("mousedown", "1")
        self.xdotool("mousemove", "--window", wid, *centre(2, 0))
        self.xdotool("mouseup", "1")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Score ")), "Score %d" % SCORE)
        # The hint is the first move the rules find on the field now: (3, 0)
        # with (4, 0), worth 30 more.
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % (SCORE + 30))
        self.go_on(out)
        self.xdotool("key", "Return")                                            # the name as it stands
        self.assertEqual(out.wait_for(lambda l: l.startswith("High scores 1 ")),
                         "High scores 1 Player %d" % (SCORE + 30))
        self.xdotool("key", "space")
        self.finish()

    def test_a_whole_game_of_hinted_moves(self):
        # Twenty moves, each the first one the rules find (F1), ending the game
        # at the default move limit. Per move: the direction of its second gem
        # and the score after it, as Rules.Field(8, 8, 5, Random(19)) gives them
        # when its find_move() is played over and over.
        moves = [("Right", 270), ("Right", 300), ("Right", 330), ("Down", 480), ("Right", 540),
                 ("Down", 630), ("Down", 690), ("Right", 720), ("Down", 750), ("Right", 840),
                 ("Down", 870), ("Down", 900), ("Right", 930), ("Right", 960), ("Right", 990),
                 ("Right", 1020), ("Down", 1050), ("Right", 1080), ("Right", 1110), ("Right", 1140)]
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"Gfx"=hex:20,06'])
        wid, out = self.start()
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        for n, (direction, score) in enumerate(moves):
            self.xdotool("key", "F1", "space", direction, "space")
            self.assertEqual(out.wait_for(lambda l: l.startswith("Score ")), "Score %d" % score, "move %d" % (n + 1))
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score 1140")
        self.keep_the_score_and_quit(out)

    def test_a_refused_swap_goes_there_and_back_with_its_sound(self):
        # The music is silent and the effects are mixed into SDL's disk
        # driver, which records them as they play.
        record = os.path.join(self.game.root, "sound.raw")
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"GemMoves"=dword:00000001',
                                  '"Gfx"=hex:20,06', '"Snd"=hex:80,00,00'])
        wid, out = self.start(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=record)
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        time.sleep(0.5)
        quiet_until = frames_in(record)
        # (0, 0) and (1, 0) are both B: swapping them lines nothing up.
        self.xdotool("key", "space", "Right", "space")
        refused = out.wait_for(lambda l: l.startswith("No match"))
        went_out = time.monotonic()
        self.assertEqual(refused, "No match, the gems go back: 0 0 1 0")
        out.wait_for(lambda l: l == "Swapped back")
        self.assertGreater(time.monotonic() - went_out, 0.25)
        time.sleep(0.6)
        refused_until = frames_in(record)
        # The field and the move count are as they were: the one move the
        # game allows is still the cascade.
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % SCORE)
        time.sleep(1.0)
        self.go_on(out)
        # The buzz sounds with the refused swap, and not among the sounds
        # of the good move, its cascade and the end of the game.
        buzz = loudest_tone(record, quiet_until, refused_until, BUZZ)
        rest = loudest_tone(record, refused_until, frames_in(record), BUZZ)
        self.assertGreater(buzz, 5000)
        self.assertLess(rest, 1000)
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l.startswith("High scores 1 "))
        self.xdotool("key", "space")
        self.finish()

    def test_a_dragged_gem_follows_the_pointer_and_goes_home_when_let_go(self):
        from PIL import ImageGrab
        wid, out = self.start()
        self.xdotool("windowmove", "--sync", wid, "0", "0")
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        x, y = (int(v) for v in centre(1, 0))

        def green_middle():
            """Where the green gems are, left to right, in cells (1, 0) and (2, 0)."""
            time.sleep(0.3)
            shot = ImageGrab.grab(xdisplay=self.x.display).convert("RGB")
            xs = [px for px in range(LEFT + GEM, LEFT + 3 * GEM) for py in range(TOP + 8, TOP + GEM - 8)
                  if GREEN(shot.getpixel((px, py)))]
            self.assertGreater(len(xs), 100)
            return sum(xs) / len(xs)

        self.xdotool("mousemove", "--window", wid, str(x), str(y), "mousedown", "1")
        home = green_middle()
        self.xdotool("mousemove", "--window", wid, str(x + 20), str(y + 3))
        self.assertAlmostEqual(green_middle() - home, 20, delta=3)
        self.xdotool("mousemove", "--window", wid, str(x + 12), str(y - 2))
        self.assertAlmostEqual(green_middle() - home, 12, delta=3)
        self.xdotool("mouseup", "1")
        self.assertAlmostEqual(green_middle(), home, delta=1)
        # Nothing was swapped: the first move is still the cascade.
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % SCORE)
        self.keep_the_score_and_quit(out)

    def test_the_hint_comes_by_itself_after_a_while_without_a_move(self):
        wid, out = self.start()
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        started = time.monotonic()
        time.sleep(3)
        self.xdotool("key", "Down", "Up")                                        # a key starts the wait again
        keyed = time.monotonic()
        self.assertEqual(out.wait_for(lambda l: l.startswith("A move"), timeout=15), "A move to try: 1 0 2 0")
        self.assertGreater(time.monotonic() - keyed, 5.5)
        self.assertGreater(time.monotonic() - started, 8.5)
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % SCORE)
        self.keep_the_score_and_quit(out)

    def test_the_key_controls_are_the_keys_the_settings_bind(self):
        # Left A, right D, up W, down S, fire F; the arrows and space are free.
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"GemMoves"=dword:00000001', '"Gfx"=hex:20,06',
                                  '"Game"=hex:00,00,00,00,41,44,57,53,46,00,01,02,03,04,00'])
        wid, out = self.start()
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        self.xdotool("key", "d", "Right", "s", "Down", "a", "w")
        self.assertEqual([out.wait_for(lambda l: l.startswith("Cursor")) for n in range(4)],
                         ["Cursor at 1 0", "Cursor at 1 1", "Cursor at 0 1", "Cursor at 0 0"])
        # The hint puts the frame on (1, 0); space picks nothing, F does.
        self.xdotool("key", "F1", "space", "f", "d", "f")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Cursor")), "Cursor at 2 0")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % SCORE)
        self.keep_the_score_and_quit(out)

    def test_the_scores_from_the_menu_leave_the_game_as_it_was(self):
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"GemMoves"=dword:00000002', '"Gfx"=hex:20,06'])
        wid, out = self.start()
        self.xdotool("mousemove", "--window", wid, "400", "320", "click", "1")   # title: Play
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Score ")), "Score %d" % SCORE)
        self.xdotool("key", "Escape", "Up", "Up", "Up", "Return")               # menu: High scores
        out.wait_for(lambda l: l.startswith("High scores 5 "))
        self.xdotool("key", "space", "Escape")                                  # back to the menu, the game
        # The second move is the one the field after the cascade allows.
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % (SCORE + 30))
        self.keep_the_score_and_quit(out)

    def test_a_line_of_four_leaves_a_power_gem_that_clears_its_row(self):
        # Seed 214's first move, (4, 1) with (4, 2), lines up four in row 2;
        # (4, 4) with (4, 5) then takes the power gem in a column of three,
        # and its row goes with it: 100 points, and 60 for the cascade.
        self.game.write_settings(['"GemSeed"=dword:%08x' % 214, '"GemMoves"=dword:00000002', '"Gfx"=hex:20,06'])
        wid, out = self.start()
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l == "New game, seed 214")
        self.xdotool("key", "F1", "space", "Down", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Power gem")), "Power gem made: row 4 2")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Score ")), "Score 240")
        self.xdotool("key", "Down", "Down", "space", "Down", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Power gem")), "Power gem fired: row 4 2")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score 400")
        self.keep_the_score_and_quit(out)

    def test_a_level_ends_at_its_target_and_gives_its_moves_again(self):
        # A first target of 200: the cascade of 270 ends level 1, the one
        # move of a level comes back, and level 2 wants 2 x 200 + 500.
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"GemMoves"=dword:00000001',
                                  '"GemTarget"=dword:000000c8', '"Gfx"=hex:20,06'])
        wid, out = self.start()
        self.xdotool("key", "Return")
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Score ")), "Score %d" % SCORE)
        self.assertEqual(out.wait_for(lambda l: l.startswith("Level ")), "Level 2, target 900")
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % (SCORE + 30))
        self.keep_the_score_and_quit(out)

    def test_a_game_against_the_clock_ends_on_time(self):
        self.game.write_settings(['"GemSeed"=dword:%08x' % SEED, '"GemTime"=dword:00000003', '"Gfx"=hex:20,06'])
        wid, out = self.start()
        self.xdotool("key", "Down", "Return")                                    # title: Against the clock
        out.wait_for(lambda l: l == "New game, seed %d" % SEED)
        started = time.monotonic()
        self.assertEqual(out.wait_for(lambda l: l.startswith("Against")), "Against the clock, seconds: 3")
        # A move on the way counts its points but buys no time.
        self.xdotool("key", "F1", "space", "Right", "space")
        self.assertEqual(out.wait_for(lambda l: l.startswith("Score ")), "Score %d" % SCORE)
        out.wait_for(lambda l: l == "Time is up", timeout=15)
        self.assertGreater(time.monotonic() - started, 2.5)
        self.assertEqual(out.wait_for(lambda l: l.startswith("Game over")), "Game over, score %d" % SCORE)
        self.keep_the_score_and_quit(out)

    def test_focus_loss_pauses_and_the_settings_entry_restarts_through_the_sheet(self):
        wid, out = self.start()
        self.xdotool("key", "space")                                             # title: play
        time.sleep(0.5)
        self.xdotool("windowunmap", "--sync", wid)
        self.xdotool("windowmap", "--sync", wid)
        out.wait_for(lambda l: l == "Paused: press a key")
        self.xdotool("windowfocus", "--sync", wid)
        self.xdotool("key", "space")                                             # resume
        self.xdotool("key", "Escape", "Down", "Down", "Down", "Return")         # menu: Settings
        sheet = None
        end = time.monotonic() + 30
        while sheet is None and time.monotonic() < end:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantrel settings$"],
                                   env={"DISPLAY": self.x.display, "PATH": "/usr/bin:/bin"},
                                   capture_output=True, text=True).stdout.split()
            sheet = found[0] if found else None
            time.sleep(0.1)
        self.assertIsNotNone(sheet, "the settings sheet never appeared")
        self.xdotool("windowfocus", "--sync", sheet)
        self.xdotool("key", "Escape")
        out.wait_for(lambda l: l == "Vantrel Gems is running.", timeout=60)     # the next pass
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
        self.xdotool("windowfocus", "--sync", wid)
        self.finish()


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    ARCHIVE = sys.argv.pop(1)
    unittest.main()
