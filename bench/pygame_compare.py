"""display_bench beside pygame drawing the same scene (bench/pygame_scene.py),
for N = 0, 200 and 500 sprites, under each display driver and SDL video
driver, the two programs run alternately; prints the medians and the ratios.

usage: /usr/bin/python3 bench/pygame_compare.py [BUILD_DIR] [--runs R] [--seconds S] [--rle]
Needs Debian's python3-pygame (tools/setup.sh bench), Xvfb and xdotool.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SPRITES = (0, 200, 500)
# (our display driver, its benchmark, SDL video driver, needs Xvfb)
ROWS = [
    ("software", "BM_SoftwareDriver", "dummy", False),
    ("software", "BM_SoftwareDriver", "x11", True),
    ("accelerated", "BM_AcceleratedDriver", "offscreen", False),
    ("accelerated", "BM_AcceleratedDriver", "x11", True),
]


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        # -noreset: a server that resets after each client turns the next one away.
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", "800x600x24",
                                      "-nolisten", "tcp"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        # The display number comes a moment before the first client is let in.
        for _ in range(50):
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=self.display),
                                   capture_output=True)
            if probe.returncode == 0:
                break
            time.sleep(0.1)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def ours(bench, benchmark, sprites, seconds, env):
    out = subprocess.run([bench, "--benchmark_filter=^%s/%d/" % (benchmark, sprites),
                          "--benchmark_min_time=%g" % seconds, "--benchmark_format=json"],
                         env=env, capture_output=True, text=True, check=True).stdout
    result = json.loads(out)["benchmarks"]
    if not result or "fps" not in result[0]:
        raise RuntimeError("%s/%d gave no result: %s" % (benchmark, sprites, result))
    return result[0]["fps"]


def pygame(sprites, seconds, env, rle):
    cmd = ["/usr/bin/python3", os.path.join(HERE, "pygame_scene.py"), str(sprites), str(seconds)]
    out = subprocess.run(cmd + (["--rle"] if rle else []), env=env, capture_output=True, text=True,
                         check=True).stdout
    return float(out.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=1.5)
    parser.add_argument("--rle", action="store_true", help="also pygame with RLE colour keys")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bin", "display_bench")

    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    header = "| our driver, SDL video driver | N | ours fps | pygame fps | ours / pygame |"
    if args.rle:
        header += " pygame RLE fps | ours / pygame RLE |"
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    for driver, benchmark, video, needs_x in ROWS:
        server = Xvfb() if needs_x else None
        try:
            env = dict(os.environ, SDL_VIDEODRIVER=video)
            if server:
                env["DISPLAY"] = server.display
            for sprites in SPRITES:
                mine, theirs, rle = [], [], []
                for _ in range(args.runs):
                    mine.append(ours(bench, benchmark, sprites, args.seconds, env))
                    theirs.append(pygame(sprites, args.seconds, env, False))
                    if args.rle:
                        rle.append(pygame(sprites, args.seconds, env, True))
                a, b = statistics.median(mine), statistics.median(theirs)
                line = "| %s, %s | %d | %.0f | %.0f | %.2f |" % (driver, video, sprites, a, b, a / b)
                if args.rle:
                    c = statistics.median(rle)
                    line += " %.0f | %.2f |" % (c, a / c)
                print(line, flush=True)
        finally:
            if server:
                server.close()
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    sys.exit(main())
