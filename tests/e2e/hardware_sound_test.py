"""The hardware-mixing output end to end: OpenAL Soft's wave writer records
what the engine hands to OpenAL, SDL's disk driver what the software mixer
plays, and the settings decide which of the two the engine uses."""
import os
import struct
import sys
import unittest

import harness
import sound_test
from harness import CHECKS, Game
from sound_test import TIMELINE, TONE, WINDOW, Recording, near, sound_files

SCRIPT = CHECKS + r"""
import App, DSound
b = DSound.BuffMake("snd/tone_mono.ogg", 2)
STEPS = [(0, lambda: b.PlayPan(128, 0)), (1200, lambda: None)]
""" + TIMELINE + "done()\n"


class WaveRecording(Recording):
    """A WAV file as OpenAL Soft's wave writer leaves it: 16-bit stereo."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        at, fmt, samples = 12, None, b""
        while at + 8 <= len(data):
            tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
            body = data[at + 8:at + 8 + size]
            if tag == b"fmt ":
                fmt = struct.unpack("<HHIIHH", body[:16])
            elif tag == b"data":
                samples = data[at + 8:]  # the writer may leave the size unset until it closes
                break
            at += 8 + size + (size & 1)
        if fmt is None or fmt[1] != 2 or fmt[2] != 22050 or fmt[5] != 16:
            raise AssertionError("unexpected WAV format %r" % (fmt,))
        n = len(samples) // 4
        values = struct.unpack("<%dh" % (2 * n), samples[:4 * n])
        self.left, self.right, self.frames = values[0::2], values[1::2], n


class OutputChoiceTest(unittest.TestCase):
    def setUp(self):
        self.game = Game()
        self.wav = os.path.join(self.game.root, "openal.wav")
        self.raw = os.path.join(self.game.root, "sdl.raw")
        conf = os.path.join(self.game.root, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\nfrequency = 22050\nchannels = stereo\nsample-type = int16\n"
                    "[wave]\nfile = %s\n" % self.wav)
        files = sound_files()
        files["Main.pyc"] = SCRIPT
        self.game.archive(files)
        self.env = {"ALSOFT_CONF": conf, "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.raw}

    def tearDown(self):
        self.game.close()

    def run_game(self, openal_driver, allow):
        self.game.write_settings(['"Snd"=hex:80,80,%02x' % (1 if allow else 0)])
        r = self.game.run(ALSOFT_DRIVERS=openal_driver, timeout=60, **self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)

    def assert_left_tone(self, rec):
        levels = rec.windows()
        loud = [lv for lv in levels if lv[0] > TONE / 2]
        self.assertGreater(len(loud), 20, levels[:80])
        middle = loud[len(loud) // 2]
        self.assertTrue(near(middle[0], TONE), middle)
        self.assertLess(max(lv[1] for lv in levels), 5, "the right channel must stay silent")

    def test_allowed_plays_through_openal(self):
        self.run_game("wave", allow=True)
        self.assert_left_tone(WaveRecording(self.wav))
        self.assertFalse(os.path.exists(self.raw), "the software mixer must not open")

    def test_not_allowed_plays_through_the_software_mixer(self):
        self.run_game("wave", allow=False)
        self.assertFalse(os.path.exists(self.wav), "OpenAL must not open")
        self.assert_left_tone(Recording(self.raw))

    def test_openal_that_cannot_open_falls_back(self):
        self.run_game("no-such-driver", allow=True)
        self.assert_left_tone(Recording(self.raw))


class WithoutASoundCard(unittest.TestCase):
    """Both outputs try ALSA and find no card: the game runs silent and the
    console holds none of the libraries' complaints."""
    # OpenAL Soft 1.19 starts its lines with "AL lib:", 1.24 with "[ALSOFT]".
    NOISE = ("ALSA lib", "cannot find card", "AL lib", "[ALSOFT]", "(EE)")

    def setUp(self):
        self.game = Game()
        self.addCleanup(self.game.close)
        self.game.archive({"Main.pyc": CHECKS + "import DSound\nDSound.BuffMake('snd/tone_mono.ogg', 2).PlayPan(128, 0)\n"
                                       "done()\n", **sound_files()})
        # An ALSA configuration without a single device, whatever the machine has.
        self.no_cards = os.path.join(self.game.root, "asound.conf")
        open(self.no_cards, "w").close()

    def test_the_console_stays_quiet(self):
        for allow in (True, False):
            with self.subTest(openal=allow):
                self.game.write_settings(['"Snd"=hex:80,80,%02x' % (1 if allow else 0)])
                r = self.game.run(SDL_AUDIODRIVER="alsa", ALSOFT_DRIVERS="alsa", ALSA_CONFIG_PATH=self.no_cards)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
                for noise in self.NOISE:
                    self.assertNotIn(noise, r.stderr)

    def test_a_log_level_the_user_set_is_kept(self):
        self.game.write_settings(['"Snd"=hex:80,80,01'])
        r = self.game.run(ALSOFT_DRIVERS="alsa", ALSA_CONFIG_PATH=self.no_cards, ALSOFT_LOGLEVEL="3")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("(II)", r.stderr)  # OpenAL's information lines, which level 3 shows
        self.assertNotIn("ALSA lib", r.stderr)


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    sound_test.SOUNDS = sys.argv.pop(1)
    unittest.main()
