#!/usr/bin/python3
"""The bundled game's theme, a FastTracker 2 module composed here: six
channels (lead, keys, bass, kick, snare, hi-hat), instruments whose samples
are synthesised below, and six patterns in an order list of eight (about
61 s) that ends on the chord leading back into its start.

usage: make_music.py OUT.xm
"""
import math
import os
import struct
import sys

MOD_RATE = 8363       # a sample's rate at C-4 with no relative note
SPEED, BPM = 6, 125   # a row is a sixteenth note, 0.12 s
ROWS = 64             # four bars of 4/4 a pattern
KEY_OFF = 97


# ---- the module writer ----

class Instrument:
    """One sample and how it sounds: 16-bit data (ints), its loop (in
    samples; length 0 for none), its default level (the patterns give every
    note its own), panning, the note that plays it at its own rate
    (relative to C-4), and a volume envelope of (tick, level) points."""

    def __init__(self, name, data, loop=(0, 0), volume=64, panning=128, relative_note=0,
                 envelope=(), sustain=None, fadeout=0):
        self.name, self.data, self.loop = name, data, loop
        self.volume, self.panning, self.relative_note = volume, panning, relative_note
        self.envelope, self.sustain, self.fadeout = list(envelope), sustain, fadeout

    def header(self):
        env = self.envelope
        assert len(env) <= 12 and all(a[0] < b[0] for a, b in zip(env, env[1:]))
        assert all(0 <= y <= 64 for _, y in env) and 0 <= self.fadeout <= 0xFFF
        points = b"".join(struct.pack("<HH", x, y) for x, y in env).ljust(48, b"\0")
        env_type = (1 if env else 0) | (2 if self.sustain is not None else 0)
        out = struct.pack("<I", 263) + self.name.ljust(22, b"\0") + b"\0" + struct.pack("<HI", 1, 40)
        out += bytes(96) + points + bytes(48)
        out += bytes([len(env), 0, self.sustain or 0, 0, 0, 0, 0, 0, env_type, 0, 0, 0, 0, 0])
        out += struct.pack("<HH", self.fadeout, 0)
        return out.ljust(263, b"\0")

    def sample(self):
        start, length = self.loop
        assert start + length <= len(self.data)
        kind = 0x10 | (1 if length else 0)   # 16-bit, forward loop
        out = struct.pack("<IIIBbBBbB", 2 * len(self.data), 2 * start, 2 * length, self.volume, 0, kind,
                          self.panning, self.relative_note, 0) + self.name.ljust(22, b"\0")
        prev = 0
        deltas = bytearray()
        for s in self.data:
            deltas += struct.pack("<h", ((s - prev + 32768) & 0xFFFF) - 32768)
            prev = s
        return out + bytes(deltas)


def pattern_bytes(rows, channels):
    """rows: lists of {channel: (note, instrument, volume column, effect,
    parameter)}, packed as trackers store them: a mask byte, then only the
    fields that are set."""
    data = bytearray()
    for row in rows:
        for ch in range(channels):
            cell = row.get(ch, (0, 0, 0, 0, 0))
            assert 0 <= cell[0] <= KEY_OFF and (not cell[2] or 0x10 <= cell[2] <= 0x50)
            mask = sum(1 << i for i, v in enumerate(cell) if v)
            data += bytes([0x80 | mask] + [v for v in cell if v])
    return struct.pack("<IBHH", 9, 0, len(rows), len(data)) + data


def xm_module(name, channels, patterns, orders, instruments, restart=0):
    assert channels % 2 == 0 and channels <= 32 and 0 < len(orders) <= 256 and restart < len(orders)
    assert all(o < len(patterns) for o in orders) and all(0 < len(p) <= 256 for p in patterns)
    out = bytearray(b"Extended Module: " + name.ljust(20, b"\0")[:20] + b"\x1a")
    out += b"make_music".ljust(20, b"\0") + struct.pack("<H", 0x0104)
    # Flag 1: FastTracker 2's linear frequency table.
    out += struct.pack("<IHHHHHHHH", 276, len(orders), restart, channels, len(patterns), len(instruments), 1,
                       SPEED, BPM)
    out += bytes(orders).ljust(256, b"\0")
    for rows in patterns:
        out += pattern_bytes(rows, channels)
    for inst in instruments:
        out += inst.header() + inst.sample()
    return bytes(out)


# ---- the instruments ----

def normalized(values, peak=30000):
    top = max(abs(v) for v in values) or 1
    return [int(round(v * peak / top)) for v in values]


def noise(seed):
    """A fixed sequence of values in -1 ... 1 (xorshift), the same on every build."""
    x = seed
    while True:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        yield x / 2147483648.0 - 1.0


def fm_voice(period, attack_periods, index_from, index_to, ratio=1):
    """A two-operator FM tone: the modulator's depth falls from index_from to
    index_to over the attack, and the last period, at the final depth, is
    the loop. A whole number of periods, so the loop joins without a click."""
    out = []
    n = period * (attack_periods + 1)
    for i in range(n):
        t = min(1.0, i / float(period * attack_periods))
        index = index_to + (index_from - index_to) * (1 - t) ** 2
        phase = 2 * math.pi * i / period
        out.append(math.sin(phase + index * math.sin(ratio * phase)))
    return normalized(out), (period * attack_periods, period)


def bass_voice(period, attack_periods):
    """A band-limited saw whose upper harmonics fade during the attack."""
    out = []
    for i in range(period * (attack_periods + 1)):
        t = min(1.0, i / float(period * attack_periods))
        v = 0.0
        for k in range(1, 9):
            v += math.sin(2 * math.pi * k * i / period) / k * (1.0 if k < 3 else 0.35 + 0.65 * (1 - t))
        out.append(v)
    return normalized(out), (period * attack_periods, period)


def kick(rate):
    """A sine falling from about 150 to 45 Hz, with a short click."""
    out, phase, rnd = [], 0.0, noise(7)
    for i in range(int(0.3 * rate)):
        t = i / float(rate)
        phase += 2 * math.pi * (45 + 105 * math.exp(-t / 0.035)) / rate
        out.append(math.sin(phase) * math.exp(-t / 0.12) + 0.3 * next(rnd) * math.exp(-t / 0.003))
    return normalized(out)


def snare(rate):
    """Filtered noise over a 190 Hz body."""
    out, rnd, low = [], noise(11), 0.0
    for i in range(int(0.2 * rate)):
        t = i / float(rate)
        white = next(rnd)
        low += 0.45 * (white - low)
        out.append(0.9 * (white - 0.5 * low) * math.exp(-t / 0.055) +
                   0.5 * math.sin(2 * math.pi * 190 * t) * math.exp(-t / 0.04))
    return normalized(out)


def hat(rate):
    """High-passed noise, short."""
    out, rnd, prev = [], noise(23), 0.0
    for i in range(int(0.06 * rate)):
        white = next(rnd)
        out.append((white - prev) * math.exp(-i / (0.014 * rate)))
        prev = white
    return normalized(out, 24000)


def instruments():
    # Pitched samples hold 32 points a period at 8363 Hz (or 64 at twice
    # that), so each note plays at its own pitch: C-4 is middle C.
    lead, lead_loop = fm_voice(32, 24, 2.6, 0.7)
    keys, keys_loop = fm_voice(32, 40, 1.4, 0.25, ratio=2)
    bass, bass_loop = bass_voice(64, 10)
    drum_rate = 2 * MOD_RATE    # played at C-4, one octave up
    return [
        Instrument(b"lead", lead, lead_loop, volume=30, panning=112,
                   envelope=[(0, 64), (3, 50), (12, 34), (30, 24), (70, 14), (140, 6), (220, 0)], fadeout=0x800),
        Instrument(b"keys", keys, keys_loop, volume=24, panning=150,
                   envelope=[(0, 64), (4, 44), (16, 26), (48, 12), (100, 0)], fadeout=0x400),
        Instrument(b"bass", bass, bass_loop, volume=40, relative_note=12,
                   envelope=[(0, 64), (6, 52), (20, 40), (60, 30), (140, 18)], sustain=4, fadeout=0x600),
        Instrument(b"kick", kick(drum_rate), volume=46, relative_note=12),
        Instrument(b"snare", snare(drum_rate), volume=40, relative_note=12),
        Instrument(b"hat", hat(drum_rate), volume=22, panning=168, relative_note=12),
    ]


LEAD, KEYS, BASS, KICK, SNARE, HAT = range(1, 7)
CHANNELS = 6


# ---- the composition ----

NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    """The module's note number of a name such as A4 or C#5; octave 4 holds middle C."""
    semitone = NAMES[name[0]] + name[1:].count("#")
    return 12 * int(name[-1]) + semitone + 1


def track(text, instrument, volume):
    """One row a token: a note name, "." for nothing, "^" for key off; a note
    may carry its level after a colon (0 ... 64)."""
    cells = []
    for token in text.split():
        if token == ".":
            cells.append(None)
        elif token == "^":
            cells.append((KEY_OFF, 0, 0, 0, 0))
        else:
            name, _, level = token.partition(":")
            cells.append((note(name), instrument, 0x10 + int(level or volume), 0, 0))
    return cells


def drums(text):
    """One row a letter: k kick, s snare, g ghost snare, h hat, o accented hat."""
    out = {KICK: [], SNARE: [], HAT: []}
    for letter in text.replace(" ", ""):
        for inst in out:
            out[inst].append(None)
        if letter != ".":
            inst = {"k": KICK, "s": SNARE, "g": SNARE, "h": HAT, "o": HAT}[letter]
            out[inst][-1] = (note("C4"), inst, 0x10 + DRUM_LEVELS[letter], 0, 0)
    return out


DRUM_LEVELS = {"k": 46, "s": 40, "g": 16, "h": 22, "o": 32}

CHORDS = {"Am": ("A", "C", "E"), "F": ("F", "A", "C"), "C": ("C", "E", "G"), "G": ("G", "B", "D"),
          "Dm": ("D", "F", "A"), "Em": ("E", "G", "B")}


def bass_bar(chord, busy=True):
    root, _, fifth = CHORDS[chord]
    if busy:
        return "%s2 . . %s2 . . %s2 . %s3:30 . %s2 . %s2:32 . %s2 ." % (root, root, root, root, root, fifth, root)
    return "%s2 . . . . . . . %s2 . . . %s2 . . ." % (root, root, fifth)


def keys_bar(chord, octave=3, every=2):
    """The chord broken root, fifth, third, fifth, each above the root."""
    root, third, fifth = CHORDS[chord]
    up = lambda name: "%s%d" % (name, octave + (NAMES[name] < NAMES[root]))
    tones = [up(root), up(fifth), up(third), up(fifth)]
    cells = []
    for i in range(16):
        cells.append(tones[(i // every) % 4] if i % every == 0 else ".")
    return " ".join(cells)


MELODY = {
    "A": ["E5 . . . A4 . C5 . E5 . . . D5 . C5 .",
          "C5 . . . A4 . . . F4 . A4 . C5 . . .",
          "G4 . . . C5 . E5 . G5 . . . E5 . D5 .",
          "D5 . . . B4 . . . G4 . . . ^ . . ."],
    "A2": ["E5 . . . A5 . G5 . E5 . . . C5 . D5 .",
           "C5 . A4 . . . C5 . F5 . E5 . C5 . . .",
           "E5 . . . G5 . . . C6 . . . B5 . G5 .",
           "A5 . . . G5 . D5 . B4 . . . ^ . . ."],
    "B": ["A4 . C5 . F5 . . . E5 . F5 . A5 . . .",
          "G5 . . . D5 . . . B4 . D5 . G5 . . .",
          "E5 . G5 . B5 . . . A5 . G5 . E5 . . .",
          "C5 . . . . . B4 . A4 . . . . . ^ ."],
    "C": ["D5 . . . F5 . . . A5 . . . F5 . . .",
          "E5 . . . G5 . . . B5 . . . G5 . . .",
          "F5 . . . A5 . . . C6 . . . A5 . F5 .",
          "G5 . . . . . . . D5 . B4 . G4 . ^ ."],
    "End": ["E5 . . . . . . . . . . . ^ . . .",
            "C5 . . . . . . . A4 . . . ^ . . .",
            "G4 . . . . . . . C5 . . . E5 . . .",
            "D5 . . . . . . . . . . . ^ . . ."],
}

BEATS = {
    "intro": "k...h...k...h...",
    "basic": "k.h.s.h.k.k.s.ho",
    "busy": "khhhs.hok.khs.ho",
    "half": "k.h.h.h.s.h.h.h.",
    "fill": "k.h.s.s.kgs.sgss",
}


def pattern(chords, melody=None, beat="basic", last_beat=None, busy_bass=True, keys_every=2):
    """Four bars, one chord a bar: the melody, the broken chord, the bass and the drums."""
    columns = {ch: [] for ch in range(CHANNELS)}
    for bar, chord in enumerate(chords):
        if melody:
            columns[0] += track(MELODY[melody][bar], LEAD, 30)
        else:
            columns[0] += [None] * 16
        columns[1] += track(keys_bar(chord, every=keys_every), KEYS, 24)
        columns[2] += track(bass_bar(chord, busy_bass), BASS, 40)
        kit = drums(BEATS[last_beat if last_beat and bar == 3 else beat])
        for ch, inst in ((3, KICK), (4, SNARE), (5, HAT)):
            columns[ch] += kit[inst]
    rows = []
    for i in range(ROWS):
        rows.append({ch: col[i] for ch, col in columns.items() if col[i]})
    return rows


VERSE = ["Am", "F", "C", "G"]
CHORUS = ["F", "G", "Em", "Am"]
BRIDGE = ["Dm", "Em", "F", "G"]


def theme():
    patterns = [
        pattern(VERSE, None, "intro", busy_bass=False, keys_every=4),   # 0: bass, keys, kick
        pattern(VERSE, "A"),                                             # 1
        pattern(VERSE, "A2", "busy"),                                    # 2
        pattern(CHORUS, "B", "basic", "fill"),                           # 3
        pattern(BRIDGE, "C", "half", busy_bass=False),                   # 4
        pattern(VERSE, "End", "basic", "fill", keys_every=1),            # 5: leads back to the start
    ]
    orders = [0, 1, 2, 3, 4, 3, 2, 5]
    return xm_module(b"Vantrel Gems", CHANNELS, patterns, orders, instruments())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(os.path.dirname(sys.argv[1]) or ".", exist_ok=True)
    with open(sys.argv[1], "wb") as f:
        f.write(theme())
