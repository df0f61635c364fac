"""What the engine refuses, and what it says about it: App.Run's callables,
pages, sounds and music that cannot be used, settings that cannot be saved.
Scripts see the game's own terse errors; the author reads the reason on the
error stream."""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import harness
from harness import CHECKS, Game, Lines, XServer

SOUNDS = None


def png(colour_type, width=4, height=4, palette=True):
    """A small PNG of the given colour type, written by hand."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + bytes(i % 256 for i in range(width * channels)) for _ in range(height))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if colour_type == 3 and palette:
        out += chunk(b"PLTE", bytes(range(48)))
    return out + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def corrupt(data, at):
    return data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = (crc << 1 ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def ogg_page(packet):
    """One Ogg page holding one short packet, with a correct checksum."""
    header = b"OggS\0\x02" + b"\0" * 8 + struct.pack("<II", 7, 0) + b"\0\0\0\0" + bytes([1, len(packet)])
    crc = ogg_crc(header + packet)
    return header[:22] + struct.pack("<I", crc) + header[26:] + packet


def sound_file(path):
    with open(os.path.join(SOUNDS, path), "rb") as f:
        return f.read()


class Refusals(unittest.TestCase):
    def setUp(self):
        self.game = Game()

    def tearDown(self):
        self.game.close()

    def run_script(self, body, files=None, **env):
        self.game.archive({"Main.pyc": CHECKS + body, **(files or {})})
        r = self.game.run(**env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("CHECK-FAIL", r.stdout, r.stdout + r.stderr)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
        return r

    def assert_reported(self, stderr, cases):
        lines = [l for l in stderr.splitlines() if l.startswith("vantrel: ")]
        for what, fragments in cases:
            with self.subTest(what):
                matching = [l for l in lines if all(f in l for f in fragments)]
                self.assertEqual(len(matching), 1, (fragments, stderr))


class RunArguments(Refusals):
    # (arguments as the script writes them, the argument named in the error)
    REFUSED = [
        ("None, draw", "cycle"),
        ("frame, None", "render"),
        ("3, draw", "cycle"),
        ("frame, 'draw'", "render"),
        ("frame, draw, 1, None, None, None", "mouse_button"),
        ("frame, draw, None, [], None, None", "key"),
        ("frame, draw, None, None, object(), None", "joystick"),
        ("frame, draw, None, None, None, 'move'", "mouse_move"),
    ]

    def test_non_callables_are_refused_before_the_loop(self):
        lines = ["import App",
                 "frames = []",
                 "def frame(ms):",
                 "    frames.append(ms)",
                 "    App.Break()",
                 "def draw(): pass"]
        for args, name in self.REFUSED:
            lines.append("raises_mentioning(%r, TypeError, %r, lambda: App.Run(%s))"
                         % (args, "app run: %s must be callable" % name, args))
        lines += ["check('no frame ran', frames, [])",
                  "check('all None', App.Run(frame, draw, None, None, None, None), None)",
                  "check('two only', App.Run(frame, draw), None)",
                  "check('frames', len(frames), 2)",
                  "done()"]
        r = self.run_script("\n".join(lines) + "\n")
        self.assertNotIn("Traceback", r.stderr)


# Input callables: "-" stands for None. The pointer moved into the bottom
# right corner ends the game, which the script sees in the input state alone.
DELIVERY = r'''
import App
state = {"ready": False, "active": False}
def cycle(ms):
    if not state["ready"]:
        state["ready"] = True
        print("READY", flush=True)
    if App.IsActive() and not state["active"]:
        state["active"] = True
        print("ACTIVE", flush=True)
    if App.CtrlMouseXGet() >= 780 and App.CtrlMouseYGet() >= 580:
        App.Break()
def button(x, y, b, down):
    print("BUTTON", b, down, flush=True)
def key(vk, down):
    print("KEY", vk, down, flush=True)
def move(x, y):
    print("MOVE", x, y, flush=True)
given = {"b": button, "k": key, "m": move, "-": None}
b, k, m = [given[c] for c in CASE]
App.Run(cycle, lambda: None, b, k, None, m)
print("END", flush=True)
'''


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool (tools/setup.sh)")
class RunDelivery(unittest.TestCase):
    # (mouse button, key, mouse move): b, k, m given, "-" None
    CASES = ["---", "b--", "-k-", "--m", "bkm"]

    def xdotool(self, display, *args):
        return subprocess.run(["xdotool", *args], env={"DISPLAY": display, "PATH": "/usr/bin:/bin"},
                              check=True, capture_output=True, text=True).stdout.strip()

    def play(self, x, case):
        game = Game()
        proc = None
        try:
            game.archive({"Main.pyc": "CASE = %r\n" % case + DELIVERY})
            game.write_settings(['"Gfx"=hex:20,06'])  # windowed
            proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=x.display)
            out = Lines(proc.stdout)
            out.wait_for(lambda l: l == "READY")
            wid = self.xdotool(x.display, "search", "--sync", "--onlyvisible", "--name", "^Vantrel Window$").split()[0]
            self.xdotool(x.display, "windowfocus", "--sync", wid)
            out.wait_for(lambda l: l == "ACTIVE")
            self.xdotool(x.display, "mousemove", "--window", wid, "100", "50")
            self.xdotool(x.display, "click", "1")
            self.xdotool(x.display, "key", "a")
            self.xdotool(x.display, "mousemove", "--window", wid, "790", "590")
            out.wait_for(lambda l: l == "END")
            self.assertEqual(proc.wait(timeout=20), 0)
            return out.seen, proc.stderr.read()
        finally:
            if proc:
                harness.end_process(proc)
            game.close()

    def test_none_means_the_event_is_not_delivered(self):
        x = XServer()
        try:
            for case in self.CASES:
                with self.subTest(case=case):
                    seen, stderr = self.play(x, case)
                    self.assertNotIn("Error", stderr)
                    want = {"BUTTON": ["BUTTON 0 1", "BUTTON 0 0"], "KEY": ["KEY 65 1", "KEY 65 0"],
                            "MOVE": ["MOVE 100 50"]}
                    for kind, given in zip(("BUTTON", "KEY", "MOVE"), case):
                        got = [l for l in seen if l.startswith(kind)]
                        if given == "-":
                            self.assertEqual(got, [], seen)
                        else:
                            self.assertEqual(got[:len(want[kind])], want[kind], seen)
        finally:
            x.close()


class PageRefusals(Refusals):
    # (page name, archive entries, what the error line must say)
    CASES = [
        ("missing", {}, ["no entry missing.png or missing.jpg"]),
        ("rgb", {"rgb.png": png(2)}, ["rgb.png", "true-colour (RGB) PNG"]),
        ("rgba", {"rgba.png": png(6)}, ["rgba.png", "(RGBA) PNG"]),
        ("greyalpha", {"greyalpha.png": png(4)}, ["greyalpha.png", "grey with alpha PNG"]),
        ("nopalette", {"nopalette.png": png(3, palette=False)}, ["nopalette.png", "unreadable PNG", "Missing PLTE"]),
        ("crc", {"crc.png": corrupt(png(3), 45)}, ["crc.png", "unreadable PNG", "CRC error"]),
        ("cut", {"cut.png": png(3)[:60]}, ["cut.png", "unreadable PNG (truncated)"]),
        ("gif", {"gif.png": b"GIF89a" + b"\0" * 40}, ["gif.png", "not a PNG file"]),
        ("junk", {"junk.jpg": b"\xff\xd8\xff\xe0" + b"\0" * 40}, ["junk.jpg", "unreadable JPEG"]),
        ("big", {"big.png": png(0, width=20000, height=1)}, ["big.png", "unreadable PNG", "Invalid IHDR data"]),
    ]

    def test_refused_pages_raise_the_bare_error_and_say_why(self):
        files = {}
        lines = ["import DDraw"]
        for name, entries, _ in self.CASES:
            files.update(entries)
            lines.append("raises(%r, ValueError, '', DDraw.PageMake, %r)" % (name, name))
        files["good.png"] = png(3)
        lines += ["check('a good page', DDraw.PageMake('good').SizeX, 4)", "done()"]
        r = self.run_script("\n".join(lines) + "\n", files)
        self.assert_reported(r.stderr, [(name, ['PageMake("%s") refused' % name] + said)
                                        for name, _, said in self.CASES])
        self.assertNotIn("good", r.stderr)


class SoundRefusals(Refusals):
    def files(self):
        mono = sound_file("snd/tone_mono.ogg")
        return {
            "snd/tone.ogg": mono,
            "snd/beep.wav": b"RIFF\x24\0\0\0WAVEfmt " + b"\0" * 40,
            "snd/cut.ogg": mono[:120],
            "snd/other.ogg": ogg_page(b"\x80theora" + b"\0" * 40),
            "music/tune.xm": sound_file("music/orders.xm"),
            "music/junk.xm": b"Extended Module: " + b"\0" * 80,
            "music/cut.it": sound_file("music/orders.it")[:200],
        }

    # (script call, what the error line must say)
    SOUNDS = [
        ('DSound.BuffMake("snd/none.ogg")', ['BuffMake("snd/none.ogg")', "no such entry"]),
        ('DSound.BuffMake("snd/beep.wav")', ['BuffMake("snd/beep.wav")', "not an Ogg file"]),
        ('DSound.BuffMake("snd/cut.ogg")', ['BuffMake("snd/cut.ogg")', "truncated Vorbis headers"]),
        ('DSound.BuffMake("snd/other.ogg")', ['BuffMake("snd/other.ogg")', "without Vorbis sound"]),
        ('DSound.BuffMake("snd/tone.ogg", 5000)', ['BuffMake("snd/tone.ogg")', "too many voices"]),
        ('DSound.StreamMake("snd/none.ogg")', ['StreamMake("snd/none.ogg")', "no such entry"]),
        ('DSound.StreamMake("snd/beep.wav")', ['StreamMake("snd/beep.wav")', "not an Ogg file"]),
        ('DSound.StreamMake("snd/cut.ogg")', ['StreamMake("snd/cut.ogg")', "truncated Vorbis headers"]),
    ]
    # (module name, what Open returns, what the error line must say)
    MUSIC = [
        ("music/none", False, ["no entry music/none.xm or music/none.it"]),
        ("music/junk", True, ["music/junk.xm", "not a whole FastTracker 2 module"]),
        ("music/cut", True, ["music/cut.it", "not a whole Impulse Tracker module"]),
    ]

    def test_refused_sounds_and_music_say_why(self):
        lines = ["import DSound, SoundMod"]
        for call, _ in self.SOUNDS:
            lines.append("raises_mentioning(%r, ValueError, \"can't init\", lambda: %s)" % (call, call))
        lines.append("m = SoundMod.ModType()")
        for name, found, _ in self.MUSIC:
            lines.append("check(%r, m.Open(%r), %r)" % (name, name, found))
            lines.append("raises(%r, ValueError, \"can't start playing\", m.Start)" % (name + " start"))
        lines += ["check('good sound', type(DSound.BuffMake('snd/tone.ogg')).__name__, 'GLSoundBuff')",
                  "check('good music', m.Open('music/tune'), True)",
                  "m.Start()", "m.Close()", "done()"]
        r = self.run_script("\n".join(lines) + "\n", self.files())
        self.assert_reported(r.stderr, [(c, said) for c, said in self.SOUNDS] +
                             [(name, ['Open("%s")' % name] + said) for name, _, said in self.MUSIC])
        # The good sound and music pass without a word.
        self.assertEqual(r.stderr.count("snd/tone.ogg"), 1, r.stderr)
        self.assertNotIn("tune", r.stderr)


def put32(data, at, value):
    data[at:at + 4] = struct.pack("<I", value)


def it_sample(data):
    """Where the make_sounds IT module's one sample header starts."""
    return struct.unpack_from("<I", data, 192 + struct.unpack_from("<H", data, 0x20)[0])[0]


def it_pattern(data):
    return struct.unpack_from("<I", data, 192 + struct.unpack_from("<H", data, 0x20)[0] + 4)[0]


class DamagedTrackerModules(Refusals):
    """Modules that made DUMB divide by zero, end the process, loop forever
    or write into the working folder, next to ones it plays."""
    # (name, damage to the IT module, refused)
    CASES = [
        ("tempo31", lambda d: d.__setitem__(0x33, 31), False),
        ("rate_zero", lambda d: put32(d, it_sample(d) + 0x3C, 0), True),
        ("rate_huge", lambda d: put32(d, it_sample(d) + 0x3C, 0x7FFFFFFF), True),
        ("packed_stereo", lambda d: d.__setitem__(it_sample(d) + 0x12, d[it_sample(d) + 0x12] | 12), True),
        # The first row's end becomes a second event for its channel.
        ("two_events", lambda d: d.__setitem__(it_pattern(d) + 12, 1), True),
    ]

    def test_refused_or_played_and_the_game_goes_on(self):
        files = {"music/slide_down.xm": sound_file("music/slide_down.xm")}
        lines = ["import App, SoundMod", "m = SoundMod.ModType()"]
        for name, damage, refused in self.CASES:
            data = bytearray(sound_file("music/orders.it"))
            damage(data)
            files["music/%s.it" % name] = bytes(data)
            lines.append("check(%r, m.Open('music/%s'), True)" % (name, name))
            if refused:
                lines.append("raises(%r, ValueError, \"can't start playing\", m.Start)" % (name + " start"))
            else:
                lines += ["m.Start()", "m.Close()"]
        lines += ["check('slide', m.Open('music/slide_down'), True)",
                  # DUMB would read before its order list.
                  "raises('order -1', ValueError, \"can't start playing\", m.Start, 1, 1.0, -1)",
                  "m.Start()", "m.Close()",
                  "App.RCfgIntSet('Level', 9)", "done()"]
        folder = tempfile.mkdtemp(dir=self.game.root)
        here = os.getcwd()
        os.chdir(folder)
        try:
            r = self.run_script("\n".join(lines) + "\n", files)
        finally:
            os.chdir(here)
        self.assert_reported(r.stderr, [(name, ['Open("music/%s")' % name, "music/%s.it" % name,
                                                "not a whole Impulse Tracker module"])
                                        for name, _, refused in self.CASES if refused])
        self.assertEqual([l for l in r.stderr.splitlines() if "tempo31" in l or "slide_down" in l], [], r.stderr)
        self.assertNotIn("contact", r.stderr)
        self.assertEqual(os.listdir(folder), [])
        with open(self.game.user_reg) as f:
            self.assertIn('"Level"=dword:00000009', f.read())


class UnsavedSettings(Refusals):
    OLD = ['"Level"=dword:00000007']
    # Each value set is saved at once; the settings record at the end.
    SCRIPT = ("import App\nApp.RCfgIntSet('Level', 9)\nApp.RCfgStrSet('Note', 'x' * 2000)\n"
              "App.HScoreNameSet(0, 'Tester')\ndone()\n")

    def assert_unsaved(self, stderr, why):
        # One line for each of the two values and one for the record at the end.
        want = "vantrel: settings not saved to %s: %s (the old file is kept)" % (self.game.user_reg, why)
        self.assertEqual([l for l in stderr.splitlines() if "not saved" in l], [want] * 3, stderr)

    def old_file(self):
        self.game.write_settings(self.OLD)
        with open(self.game.user_reg, "rb") as f:
            return f.read()

    def unchanged(self, before):
        with open(self.game.user_reg, "rb") as f:
            self.assertEqual(f.read(), before)
        folder = os.path.dirname(self.game.user_reg)
        self.assertEqual(sorted(os.listdir(folder)), ["user.reg"])

    def run_limited(self, preexec):
        self.game.archive({"Main.pyc": CHECKS + self.SCRIPT})
        r = subprocess.run([self.game.exe], env=self.game.env(), capture_output=True, text=True, timeout=60,
                           preexec_fn=preexec)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def test_a_full_disk_keeps_the_old_file(self):
        # A file the engine reads, and one it cannot read, which a save would
        # otherwise first move aside as .bak.
        for what, damaged in (("readable", False), ("damaged", True)):
            with self.subTest(what):
                before = self.old_file()
                if damaged:
                    before = b"\xff\xfe garbage\n"
                    with open(self.game.user_reg, "wb") as f:
                        f.write(before)

                def limit_file_size():
                    # Writes past the limit then fail with EFBIG instead of killing.
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (len(before) - 1, len(before) - 1))

                r = self.run_limited(limit_file_size)
                self.assert_unsaved(r.stderr, "writing: File too large")
                self.unchanged(before)

    def test_an_unwritable_folder_keeps_the_old_file(self):
        before = self.old_file()
        folder = os.path.dirname(self.game.user_reg)
        # Root writes anywhere: the engine then runs as nobody, owning the tree
        # but not allowed to write into the settings folder.
        nobody = 65534 if os.geteuid() == 0 else None
        if nobody is not None:
            for top, dirs, names in os.walk(self.game.root):
                for n in [top] + [os.path.join(top, x) for x in dirs + names]:
                    os.chown(n, nobody, nobody)
        os.chmod(folder, 0o555)

        def drop():
            if nobody is not None:
                os.setgroups([])
                os.setgid(nobody)
                os.setuid(nobody)

        try:
            r = self.run_limited(drop)
        finally:
            os.chmod(folder, 0o755)
        self.assert_unsaved(r.stderr, "making a new file beside it: Permission denied")
        self.unchanged(before)

    def test_a_folder_that_cannot_be_made(self):
        # A file where the vendor folder belongs.
        with open(os.path.join(self.game.config, "Kestrix"), "w") as f:
            f.write("not a folder")
        r = self.run_script(self.SCRIPT)
        self.assert_unsaved(r.stderr, "making its folder: Not a directory")
        with open(os.path.join(self.game.config, "Kestrix")) as f:
            self.assertEqual(f.read(), "not a folder")


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    SOUNDS = sys.argv.pop(1)
    unittest.main()
