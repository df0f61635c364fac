#!/usr/bin/python3
"""Makes sound content from nothing: Ogg Vorbis files of synthesized tones
(through oggenc, 22050 Hz, as the engine plays them) and small FastTracker 2
and Impulse Tracker modules from our own writer.

usage: make_sounds.py OUT_DIR [test|game]
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050
CYCLE = 64            # samples in the modules' one looped wave cycle
MOD_RATE = 8363       # the trackers' playback rate at their reference note


# ---- Ogg Vorbis ----

def tone_samples(seconds, freq, amplitude):
    n = int(seconds * RATE)
    return [amplitude * math.sin(2 * math.pi * freq * i / RATE) for i in range(n)]


def write_ogg(path, channels, quality=4):
    """channels: one list of floats (mono) or two of equal length (stereo)."""
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for ch in channels:
            data += struct.pack("<h", max(-32767, min(32767, int(round(ch[i] * 32767)))))
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(len(channels))
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(bytes(data))
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "-o", path, wav], check=True)


# ---- modules ----

def cycle_wave():
    return [int(round(100 * math.sin(2 * math.pi * i / CYCLE))) for i in range(CYCLE)]


def module_tone(octaves_up):
    """The frequency a pattern's note plays at, octaves above the reference."""
    return MOD_RATE / CYCLE * 2 ** octaves_up


def xm_bytes(patterns, orders, speed=6, bpm=125, channels=2, name=b"vantrel test", linear=True, restart=0):
    """patterns: lists of rows; a row is {channel: (note, instrument, volume,
    effect, parameter)}. Notes count from 1 = C-0; 49 = C-4 plays the
    sample at its own rate. linear=False asks for Amiga (period) slides;
    the song loops back to the order restart."""
    out = bytearray()
    out += b"Extended Module: " + name.ljust(20, b"\0")[:20] + b"\x1a"
    out += b"make_sounds".ljust(20, b"\0") + struct.pack("<H", 0x0104)
    out += struct.pack("<IHHHHHHHH", 276, len(orders), restart, channels, len(patterns), 1, int(linear), speed, bpm)
    out += bytes(orders).ljust(256, b"\0")
    for rows in patterns:
        data = bytearray()
        for row in rows:
            for ch in range(channels):
                # Packed, as trackers write it: only the fields present follow.
                cell = row.get(ch, (0, 0, 0, 0, 0))
                mask = sum(1 << i for i, v in enumerate(cell) if v)
                data += bytes([0x80 | mask] + [v for v in cell if v])
        out += struct.pack("<IBHH", 9, 0, len(rows), len(data)) + data
    # One instrument with one looped 8-bit sample.
    inst = bytearray(struct.pack("<I", 263) + b"tone".ljust(22, b"\0") + b"\0" + struct.pack("<HI", 1, 40))
    inst += bytes(96 + 48 + 48 + 2 + 6 + 2 + 4) + struct.pack("<HH", 0, 0)
    out += inst.ljust(263, b"\0")
    samples = cycle_wave()
    out += struct.pack("<IIIBbBBbB", len(samples), 0, len(samples), 64, 0, 1, 128, 0, 0) + b"tone".ljust(22, b"\0")
    prev = 0
    for s in samples:
        out.append((s - prev) & 0xFF)
        prev = s
    return bytes(out)


def it_bytes(patterns, orders, speed=6, tempo=125):
    """patterns: lists of rows; a row is {channel: note} (60 = C-5 plays the
    sample at its own rate)."""
    header = bytearray(b"IMPM" + b"vantrel test".ljust(26, b"\0"))
    header += struct.pack("<HHHHHHHHH", 0x1004, len(orders) + 1, 0, 1, len(patterns), 0x0214, 0x0214, 0x09, 0)
    header += struct.pack("<BBBBBBHII", 128, 48, speed, tempo, 128, 0, 0, 0, 0)
    header += bytes([32, 32] + [32 + 128] * 62) + bytes([64] * 64)
    assert len(header) == 192
    order_bytes = bytes(orders) + b"\xff"
    table_at = 192 + len(order_bytes)
    sample_at = table_at + 4 + 4 * len(patterns)
    data_at = sample_at + 80
    samples = cycle_wave()
    pattern_at = data_at + len(samples)
    blobs = []
    offsets = []
    for rows in patterns:
        data = bytearray()
        for row in rows:
            for ch, note in sorted(row.items()):
                data += bytes([(ch + 1) | 128, 0x03, note, 1])
            data.append(0)
        offsets.append(pattern_at + sum(len(b) for b in blobs))
        blobs.append(struct.pack("<HHI", len(data), len(rows), 0) + data)
    imps = bytearray(b"IMPS" + b"tone.raw".ljust(12, b"\0") + b"\0" + bytes([64, 0x11, 64]))
    imps += b"tone".ljust(26, b"\0") + bytes([1, 32])
    imps += struct.pack("<IIIIIII", len(samples), 0, len(samples), MOD_RATE, 0, 0, data_at) + bytes(4)
    assert len(imps) == 80
    out = header + order_bytes + struct.pack("<I", sample_at)
    out += b"".join(struct.pack("<I", o) for o in offsets) + imps
    out += bytes(s & 0xFF for s in samples) + b"".join(blobs)
    return bytes(out)


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def xm_orders(rows=8):
    """Four patterns, each holding one note an octave above the one before."""
    return [[{0: (49 + 12 * k, 1, 0, 0, 0)}] + [{}] * (rows - 1) for k in range(4)]


def it_orders(rows=8):
    """As xm_orders, an octave higher, so that the two can be told apart."""
    return [[{0: 72 + 12 * k}] + [{}] * (rows - 1) for k in range(4)]


def xm_speed_zero():
    """One note; the fifth row sets speed zero, which ends the song."""
    rows = [{0: (61, 1, 0, 0, 0)}] + [{}] * 3 + [{1: (0, 0, 0, 0x0F, 0)}] + [{}] * 3
    return xm_bytes([rows], [0])


def xm_slide_down():
    """One note, then a song that slides it down as fast as it can for good,
    with Amiga slides."""
    down = {0: (0, 0, 0, 2, 0xFF)}
    first = [{0: (49, 1, 0, 2, 0xFF)}] + [down] * 63
    return xm_bytes([first, [down] * 64], [0, 1], speed=31, bpm=255, linear=False, restart=1)


def xm_amiga_glide():
    """Amiga slides that stay within their notes: a tone portamento from one
    note to the next, then vibrato."""
    rows = [{0: (49, 1, 0, 0, 0)}, {0: (61, 0, 0, 3, 0x20)}] + [{0: (0, 0, 0, 3, 0)}] * 6 + [{0: (0, 0, 0, 4, 0x44)}] * 8
    return xm_bytes([rows], [0], linear=False)


# ---- sets ----

def make_test(out):
    write_ogg(os.path.join(out, "snd", "tone_mono.ogg"), [tone_samples(1.0, 440, 0.5)])
    left = tone_samples(1.0, 440, 0.5)
    write_ogg(os.path.join(out, "snd", "tone_left.ogg"), [left, [0.0] * len(left)])
    # A whole number of cycles, so that the loop seam is smooth.
    write_ogg(os.path.join(out, "snd", "loop.ogg"), [tone_samples(0.4, 550, 0.4)])
    write(os.path.join(out, "music", "orders.xm"), xm_bytes(xm_orders(), [0, 1, 2, 3]))
    write(os.path.join(out, "music", "orders.it"), it_bytes(it_orders(), [0, 1, 2, 3]))
    write(os.path.join(out, "music", "speedzero.xm"), xm_speed_zero())
    write(os.path.join(out, "music", "slide_down.xm"), xm_slide_down())
    write(os.path.join(out, "music", "amiga_glide.xm"), xm_amiga_glide())


def chime(pitches, step, decay):
    """Decaying sine notes, one every step samples, summed."""
    length = step * (len(pitches) - 1) + int(decay * 6)
    samples = [0.0] * length
    for n, pitch in enumerate(pitches):
        for i in range(length - n * step):
            samples[n * step + i] += 0.4 * math.sin(2 * math.pi * pitch * i / RATE) * math.exp(-i / decay)
    return samples


def noise(seconds, seed):
    """White noise from a fixed generator, so that the build makes the same sound every time."""
    state = seed
    samples = []
    for i in range(int(seconds * RATE)):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        samples.append((state >> 15) / 32768.0 - 0.5)
    return samples


def sweep(seconds, start, end, amplitude, decay):
    """A sine gliding from start to end Hz, fading with decay samples."""
    samples = []
    phase = 0.0
    n = int(seconds * RATE)
    for i in range(n):
        phase += 2 * math.pi * (start + (end - start) * i / n) / RATE
        samples.append(amplitude * math.sin(phase) * math.exp(-i / decay))
    return samples


def buzz(seconds, freq, amplitude):
    """A soft-edged square wave: the flat sound of a refused move."""
    n = int(seconds * RATE)
    out = []
    level = 0.0
    for i in range(n):
        square = 1.0 if (i * 2 * freq // RATE) % 2 else -1.0
        level += (square - level) * 0.25
        envelope = min(1.0, i / 200.0) * min(1.0, (n - i) / 800.0)
        out.append(amplitude * level * envelope)
    return out


def mix(*parts):
    length = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(length)]


def make_effects(out):
    """The effects beside Click, Match and Over, each its own sound."""
    snd = os.path.join(out, "snd")
    write_ogg(os.path.join(snd, "Swap.ogg"), [sweep(0.12, 300, 700, 0.4, 1500.0)])
    write_ogg(os.path.join(snd, "Invalid.ogg"), [buzz(0.25, 140, 0.35)])
    write_ogg(os.path.join(snd, "Special.ogg"), [chime([784, 988, 1175, 1568], RATE // 25, 2500.0)])
    hiss = noise(0.5, 7)
    write_ogg(os.path.join(snd, "Blast.ogg"),
              [mix([0.8 * v * math.exp(-i / 3000.0) for i, v in enumerate(hiss)], sweep(0.5, 900, 120, 0.4, 4000.0))])
    write_ogg(os.path.join(snd, "Level.ogg"), [[0.6 * v for v in chime([523, 659, 784, 1047, 784, 1047], RATE // 9, 4000.0)]])
    write_ogg(os.path.join(snd, "Tick.ogg"), [[0.5 * v * math.exp(-i / 250.0) for i, v in enumerate(noise(0.06, 3))]])
    write_ogg(os.path.join(snd, "Cheer.ogg"), [[0.45 * v for v in chime([392, 523, 659, 784, 1047, 1319], RATE // 14, 5000.0)]])


def make_game(out):
    make_effects(out)
    click = [0.6 * math.sin(2 * math.pi * 880 * i / RATE) * math.exp(-i / 1500.0) for i in range(RATE // 5)]
    write_ogg(os.path.join(out, "snd", "Click.ogg"), [click])
    write_ogg(os.path.join(out, "snd", "Match.ogg"), [chime([660, 830, 990], RATE // 20, 1800.0)])
    write_ogg(os.path.join(out, "snd", "Over.ogg"), [chime([523, 440, 349, 262], RATE // 6, 3000.0)])
    from make_music import theme
    write(os.path.join(out, "music", "Theme.xm"), theme())


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    kind = sys.argv[2] if len(sys.argv) == 3 else "test"
    if kind not in ("game", "test"):
        sys.exit("make_sounds: unknown set %r (game or test)" % kind)
    (make_game if kind == "game" else make_test)(sys.argv[1])
