"""The CPU the bundled game takes while it shows its title screen on a
private Xvfb, which has no vertical blank to wait for: the share of one core
the engine process used (utime + stime of /proc/PID/stat over wall time) and
the same for the X server, per display driver.

usage: python3 bench/idle_cpu.py [BUILD_DIR] [--seconds N] [--runs R]
       [--driver software|accelerated|both] [--full-screen] [--screen WxHxD]
Needs Xvfb. SDL_* and LP_* variables (SDL_RENDER_VSYNC=0, LP_NUM_THREADS=0)
are passed on to the engine.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import XServer  # noqa: E402  (the tests' private X server)
# 32 bits, lights on; bit 1 lets the accelerated driver be tried, bit 0 is full screen.
GFX = {"software": 4, "accelerated": 6}
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        # The command name may hold spaces; the fields after it are fixed.
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wait_for_line(stream, text, timeout):
    """Reads the engine's output on a thread until a line holds text."""
    seen = threading.Event()

    def pump():
        for line in stream:
            if text in line:
                seen.set()
    threading.Thread(target=pump, daemon=True).start()
    return seen.wait(timeout)


def measure(build, gfx, screen, seconds, settle=2.0):
    root = tempfile.mkdtemp(prefix="vantrel-idle-")
    x = XServer(screen)
    try:
        bindir, home = os.path.join(root, "bin"), os.path.join(root, "home")
        reg_dir = os.path.join(home, ".config", "Kestrix", "Vantrel")
        runtime = os.path.join(root, "run")
        for d in (bindir, reg_dir, runtime):
            os.makedirs(d)
        os.chmod(runtime, 0o700)
        for name in ("vantrel", "Vantrel.stg"):
            shutil.copy(os.path.join(build, "bin", name), bindir)
        with open(os.path.join(reg_dir, "user.reg"), "w") as f:
            f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n\"Gfx\"=hex:20,%02x\n" % gfx)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_RUNTIME_DIR": runtime, "DISPLAY": x.display, "SDL_VIDEODRIVER": "x11",
               "SDL_AUDIODRIVER": "dummy", "ALSOFT_DRIVERS": "no-such-driver"}
        env.update((k, v) for k, v in os.environ.items() if k.startswith(("SDL_", "LP_")) and k != "SDL_VIDEODRIVER")
        proc = subprocess.Popen([os.path.join(bindir, "vantrel")], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, errors="replace")
        try:
            if not wait_for_line(proc.stdout, "is running", 60):
                raise RuntimeError("the game did not reach its title screen")
            time.sleep(settle)  # past loading and the first uploads
            start, game0, server0 = time.monotonic(), cpu_seconds(proc.pid), cpu_seconds(x.proc.pid)
            time.sleep(seconds)
            wall = time.monotonic() - start
            game, server = cpu_seconds(proc.pid) - game0, cpu_seconds(x.proc.pid) - server0
            if proc.poll() is not None:
                raise RuntimeError("the game ended during the measurement")
            return game / wall, server / wall
        finally:
            proc.kill()
            proc.wait(timeout=10)
    finally:
        x.close()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--driver", choices=("software", "accelerated", "both"), default="both")
    parser.add_argument("--full-screen", action="store_true")
    parser.add_argument("--screen", default="800x600x24", help="the Xvfb screen (a larger one makes a full-screen "
                        "game scale its picture through a renderer)")
    args = parser.parse_args()
    drivers = ("software", "accelerated") if args.driver == "both" else (args.driver,)
    print("%-12s %10s %10s   (share of one core, median of %d runs of %g s)"
          % ("driver", "engine", "Xvfb", args.runs, args.seconds))
    for driver in drivers:
        gfx = GFX[driver] | (1 if args.full_screen else 0)
        runs = [measure(args.build, gfx, args.screen, args.seconds) for _ in range(args.runs)]
        print("%-12s %9.1f%% %9.1f%%" % (driver, 100 * statistics.median(r[0] for r in runs),
                                       100 * statistics.median(r[1] for r in runs)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
