"""Sound end to end: the engine plays into SDL's disk audio driver, which
records the output in real time, and the recording is measured."""
import math
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

import harness
from harness import CHECKS, Game, Lines, XServer

SOUNDS = None
RATE = 22050
TONE = 0.5 * 32767 / math.sqrt(2)   # RMS of the 0.5 sine tones
LOOP = 0.4 * 32767 / math.sqrt(2)   # RMS of the looping stream's tone
WINDOW = 441                         # 20 ms


def sound_files():
    files = {}
    for folder, _, names in os.walk(SOUNDS):
        for name in names:
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, SOUNDS).replace(os.sep, "/")] = f.read()
    return files


# A script that runs the given steps at the given frame-clock times (ms after
# the first frame) and ends at the last one.
TIMELINE = r"""
import App, DSound, SoundMod
clock = [0]
upcoming = [0]
def cycle(ms):
    clock[0] += ms
    while upcoming[0] < len(STEPS) and STEPS[upcoming[0]][0] <= clock[0]:
        STEPS[upcoming[0]][1]()
        upcoming[0] += 1
    if upcoming[0] == len(STEPS):
        App.Break()
App.Run(cycle, lambda: None, None, None, None, None)
"""


class Recording:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        n = len(data) // 4
        self.left = struct.unpack("<%dh" % (2 * n), data[:4 * n])[0::2]
        self.right = struct.unpack("<%dh" % (2 * n), data[:4 * n])[1::2]
        self.frames = n

    def rms(self, channel, start, count=WINDOW):
        part = channel[start:start + count]
        return math.sqrt(sum(x * x for x in part) / max(1, len(part)))

    def windows(self):
        """(left RMS, right RMS) of each 20 ms window."""
        return [(self.rms(self.left, i), self.rms(self.right, i))
                for i in range(0, self.frames - WINDOW + 1, WINDOW)]

    def frequency(self, channel, start, count):
        part = channel[start:start + count]
        crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
        return crossings * RATE / 2.0 / len(part)


def runs(levels, classify):
    """Collapses per-window levels into [kind, count] runs."""
    out = []
    for level in levels:
        kind = classify(level)
        if out and out[-1][0] == kind:
            out[-1][1] += 1
        else:
            out.append([kind, 1])
    return out


def long_kinds(seen, shortest=10):
    """The kinds of the runs of at least shortest windows, repeats merged."""
    out = []
    for kind, n in seen:
        if n >= shortest and (not out or out[-1] != kind):
            out.append(kind)
    return out


def near(value, want, tolerance=0.12):
    return abs(value - want) <= tolerance * want


class SoundTest(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.out = os.path.join(self.game.root, "out.raw")

    def tearDown(self):
        self.game.close()

    def play(self, steps, extra_files=None):
        files = sound_files()
        files.update(extra_files or {})
        files["Main.pyc"] = CHECKS + "import App, DSound, SoundMod\n" + steps + TIMELINE + "done()\n"
        self.game.archive(files)
        r = self.game.run(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.out, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
        return Recording(self.out)

    def test_tone_level_channel_pan_and_volume(self):
        rec = self.play(r"""
b = DSound.BuffMake("snd/tone_mono.ogg", 2)
stereo = DSound.BuffMake("snd/tone_left.ogg")
def third():
    DSound.VolSet(DSound.VolTypeSnd, 64)
    b.Play()
STEPS = [(0, lambda: b.PlayPan(128, 0)), (1500, lambda: b.PlayPan(0, 128)), (3000, third),
         (4500, lambda: stereo.PlayPan(0, 128)), (6000, lambda: stereo.PlayPan(128, -5)), (7500, lambda: None)]
""")
        def kind(level):
            l, r = level
            if max(l, r) < 30:
                return "silent"
            for name, want in (("left", (TONE, 0)), ("right", (0, TONE)), ("half", (TONE / 2, TONE / 2))):
                if all((near(v, w) if w else v < 30) for v, w in zip(level, want)):
                    return name
            return "other"
        seen = long_kinds(runs(rec.windows(), kind))
        # The stereo file's right channel is silent, so panned right nothing
        # is heard; a negative volume plays at full level.
        self.assertEqual(seen, ["silent", "left", "silent", "right", "silent", "half", "silent", "left", "silent"])

    def test_looping_stream_volume_change_and_stop(self):
        rec = self.play(r"""
s = DSound.StreamMake("snd/loop.ogg")
STEPS = [(0, lambda: s.Play(1)), (1500, lambda: DSound.VolSet(DSound.VolTypeMus, 64)),
         (3000, s.Stop), (4000, lambda: None)]
""")
        def kind(level):
            l, r = level
            if l == 0 and r == 0:
                return "zero"
            if near(l, LOOP, 0.15) and near(r, LOOP, 0.15):
                return "full"
            if near(l, LOOP / 2, 0.15) and near(r, LOOP / 2, 0.15):
                return "half"
            return "other"
        seen = runs(rec.windows(), kind)
        # Transitions may leave a window or two between the levels; the
        # loop seams (every 0.4 s) must leave none.
        long_runs = [(k, n) for k, n in seen if k != "other"]
        self.assertTrue(all(n <= 2 for k, n in seen if k == "other"), seen)
        kinds = [k for k, n in long_runs]
        self.assertEqual(kinds, ["zero", "full", "half", "zero"], seen)
        self.assertGreater(long_runs[1][1], 60, seen)   # 1.5 s of the looped tone, no gap
        self.assertGreater(long_runs[2][1], 60, seen)
        self.assertGreater(long_runs[3][1], 25, seen)   # stopped: exact silence to the end

    def test_stream_without_loop_ends_and_plays_again(self):
        rec = self.play(r"""
s = DSound.StreamMake("snd/loop.ogg", DSound.VolTypeSnd)
STEPS = [(0, lambda: s.Play(0)), (1000, lambda: s.Play()), (2000, lambda: None)]
""")
        seen = runs(rec.windows(), lambda lv: "zero" if lv == (0, 0) else "sound")
        sound = [n for k, n in seen if k == "sound"]
        self.assertEqual(len(sound), 2, seen)
        for n in sound:
            self.assertTrue(19 <= n <= 22, seen)   # 0.4 s each

    def test_restarting_a_playing_stream_leaves_no_gap(self):
        # The stream is stopped, its file reopened and played again; a
        # feeding pass in between once left a 23 ms hole in about one
        # restart in thirty.
        rec = self.play(r"""
s = DSound.StreamMake("snd/loop.ogg")
STEPS = [(i * 150, lambda: s.Play(1)) for i in range(60)] + [(60 * 150, lambda: None)]
""")
        left = rec.left
        sounding = [i for i, v in enumerate(left) if v != 0]
        self.assertTrue(sounding, "nothing was heard")
        holes, run = [], 0
        for i in range(sounding[0], sounding[-1]):
            run = run + 1 if left[i] == 0 else 0
            if run == 40:   # 2 ms: a sine tone never stays at zero that long
                holes.append(i - 39)
        self.assertEqual(holes, [], "silent stretches at frames %s" % holes)

    def music_frequencies(self, steps, files=None):
        rec = self.play(steps, files)
        first = next(i for i in range(0, rec.frames, WINDOW) if rec.rms(rec.left, i) > 200)
        return rec, first

    def test_music_starts_at_the_requested_order(self):
        # Each order of a module holds one note an octave above the last; the
        # IT module is an octave above the XM. "music/orders" has both.
        base = 8363 / 64.0
        cases = (("music/orders", 1, 2, 2, 3), ("music/orders", 1, 0, 0, 1),
                 # An IT module loops at the end of its orders even without the loop flag.
                 ("music/only_it", 0, 3, 4, 1))
        for name, loop, order, octave, next_octave in cases:
            with self.subTest(name=name, order=order):
                rec, first = self.music_frequencies(
                    "m = SoundMod.ModType(%r)\nSTEPS = [(0, lambda: m.Start(%d, 1.0, %d)), (2000, lambda: None)]\n"
                    % (name, loop, order), {"music/only_it.it": sound_files()["music/orders.it"]})
                got = rec.frequency(rec.left, first + WINDOW, RATE // 2)
                self.assertAlmostEqual(got, base * 2 ** octave, delta=base * 2 ** octave * 0.04)
                # The next order follows about 0.96 s later. The game goes on
                # well past the window: the last pass leaves the output paused,
                # and what was still queued is not heard.
                got = rec.frequency(rec.left, first + int(1.1 * RATE), RATE // 5)
                want = base * 2 ** next_octave
                self.assertAlmostEqual(got, want, delta=want * 0.05)

    def test_music_volume_restart_and_stop(self):
        rec, first = self.music_frequencies(r"""
song = SoundMod.ModType("music/orders")
STEPS = [(0, lambda: song.Start(1, 1.0, 1)), (1000, lambda: song.Start(1, 0.5)),
         (2000, lambda: DSound.VolSet(DSound.VolTypeMus, 64)), (3000, song.Stop), (4000, lambda: None)]
""")
        def level(at):
            return rec.rms(rec.left, first + int(at * RATE), int(0.6 * RATE))
        full, half, quarter = level(0.2), level(1.2), level(2.2)
        # Start keeps the song's place and takes the new volume; the music
        # volume reaches the playing stream at once.
        self.assertAlmostEqual(half / full, 0.5, delta=0.05)
        self.assertAlmostEqual(quarter / full, 0.25, delta=0.03)
        tail = rec.left[first + int(3.3 * RATE):]
        self.assertGreater(len(tail), 0)
        self.assertEqual(max(abs(v) for v in tail), 0)

    def test_music_speed_zero_ends_only_without_loop(self):
        rec = self.play(r"""
once = SoundMod.ModType("music/speedzero")
again = SoundMod.ModType()
check("open missing", again.Open("music/nothing"), False)
raises("start without module", ValueError, "can't start playing", again.Start)
check("open found", again.Open("music/speedzero"), True)
STEPS = [(0, lambda: once.Start(0)), (1500, lambda: again.Start(1)), (3500, lambda: None)]
""")
        seen = runs(rec.windows(), lambda lv: "zero" if max(lv) < 1 else "sound")
        kinds = [(k, n) for k, n in seen if n >= 3]
        # The last pass leaves the output paused: the recording goes on in
        # silence until the process has ended, however long that takes.
        if kinds[-1][0] == "zero":
            kinds.pop()
        self.assertEqual([k for k, n in kinds], ["zero", "sound", "zero", "sound"], seen)
        self.assertTrue(20 <= kinds[1][1] <= 30, seen)   # four rows, then the song ends
        self.assertGreater(kinds[3][1], 50, seen)        # with the loop flag it plays on, past row five

    def test_module_errors_and_values(self):
        rec = self.play(r"""
check("vol max", DSound.VolMaxGet(), 128)
for bad in (2, -1):
    raises("vol get %d" % bad, ValueError, "vol type not valid", DSound.VolGet, bad)
    raises("vol set %d" % bad, ValueError, "vol type not valid", DSound.VolSet, bad, 5)
    raises("buff type %d" % bad, ValueError, "vol type not valid", DSound.BuffMake, "snd/tone_mono.ogg", 1, bad)
raises("missing buff", ValueError, 'can\'t init buff "snd/none.ogg"', DSound.BuffMake, "snd/none.ogg")
raises("missing stream", ValueError, 'can\'t init stream "snd/none.ogg"', DSound.StreamMake, "snd/none.ogg")
raises("not ogg", ValueError, 'can\'t init buff "snd/junk.ogg"', DSound.BuffMake, "snd/junk.ogg")
raises("not ogg stream", ValueError, 'can\'t init stream "snd/junk.ogg"', DSound.StreamMake, "snd/junk.ogg")
raises("missing module", ValueError, 'can\'t open file "music/none"', SoundMod.ModType, "music/none")
raises_mentioning("args", TypeError, "sound buff new", DSound.BuffMake)
DSound.VolSet(DSound.VolTypeMus, 77)
check("vol get", DSound.VolGet(DSound.VolTypeMus), 77)
check("types", (DSound.DSoundBuff.__name__, DSound.DSoundStream.__name__), ("GLSoundBuff", "GLSoundStream"))
raises("many voices", ValueError, 'can\'t init buff "snd/tone_mono.ogg"', DSound.BuffMake, "snd/tone_mono.ogg", 2000000000)
zero = DSound.BuffMake("snd/tone_mono.ogg", 0)
zero.Play()
class Song(SoundMod.ModType):
    pass
song = Song("music/orders")
App.CfgSave()
STEPS = [(0, lambda: song.Start(1, 0.5)), (300, lambda: None)]
""", {"snd/junk.ogg": b"OggS" + b"\0" * 300})
        with open(self.game.user_reg) as f:
            self.assertIn('"Snd"=hex:80,4d', f.read())


class SilentGame(unittest.TestCase):
    def test_without_output_scripts_play_silently(self):
        game = Game()
        try:
            game.archive({"Main.pyc": CHECKS + r"""
import DSound, SoundMod
b = DSound.BuffMake("snd/none.ogg", 3)
b.Play()
b.PlayPan(128, 0, DSound.ReUseNone)
s = DSound.StreamMake("snd/none.ogg")
s.Play(1)
s.Stop()
m = SoundMod.ModType("music/none")
check("open", m.Open("music/none"), True)
m.Start(1, 1.0, 2)
m.Stop()
m.Close()
DSound.VolSet(DSound.VolTypeSnd, 40)
check("vol", DSound.VolGet(DSound.VolTypeSnd), 40)
raises("vol type", ValueError, "vol type not valid", DSound.VolGet, 2)
done()
"""})
            # A driver SDL does not have: nothing opens and no other is tried.
            r = game.run(SDL_AUDIODRIVER="no-such-driver")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
        finally:
            game.close()


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool (tools/setup.sh)")
class FocusTest(unittest.TestCase):
    def test_focus_loss_pauses_the_output(self):
        x = XServer()
        game = Game()
        try:
            files = sound_files()
            files["Main.pyc"] = r"""
import App, DSound
s = DSound.StreamMake("snd/loop.ogg")
s.Play(1)
state = {"ready": False}
def cycle(ms):
    if not state["ready"]:
        state["ready"] = True
        print("READY", flush=True)
def key(vk, down):
    if vk == App.VK_ESCAPE and not down:
        App.Break()
App.Run(cycle, lambda: None, None, key, None, None)
print("END", flush=True)
"""
            game.archive(files)
            game.write_settings(['"Gfx"=hex:20,06'])  # windowed
            out = os.path.join(game.root, "out.raw")
            proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=x.display, SDL_AUDIODRIVER="disk",
                              SDL_DISKAUDIOFILE=out)
            lines = Lines(proc.stdout)

            def xdotool(*args):
                return subprocess.run(["xdotool", *args], env={"DISPLAY": x.display, "PATH": "/usr/bin:/bin"},
                                      check=True, capture_output=True, text=True).stdout.strip()
            try:
                lines.wait_for(lambda l: l == "READY")
                wid = xdotool("search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
                xdotool("windowfocus", "--sync", wid)
                time.sleep(1.0)
                xdotool("windowunmap", "--sync", wid)
                xdotool("windowmap", "--sync", wid)
                time.sleep(1.5)
                xdotool("windowfocus", "--sync", wid)
                time.sleep(1.0)
                xdotool("key", "Escape")
                lines.wait_for(lambda l: l == "END")
            finally:
                harness.end_process(proc)
            rec = Recording(out)
            seen = runs(rec.windows(), lambda lv: "zero" if lv == (0, 0) else "sound")
            long_runs = [(k, n) for k, n in seen if n >= 5]
            # Sound, a paused stretch of silence, and the stream going on.
            self.assertEqual([k for k, n in long_runs][-3:], ["sound", "zero", "sound"], seen)
            self.assertGreater(long_runs[-2][1], 25, seen)
        finally:
            game.close()
            x.close()


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    SOUNDS = sys.argv.pop(1)
    unittest.main()
