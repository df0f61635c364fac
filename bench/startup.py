"""Start-up time of the engine: start, one frame and exit of a Main that ends
after its first frame, against a bare `python3 -I -S -c pass`, the two run
alternately; prints the medians of the wall times and their ratio.

usage: python3 bench/startup.py [BUILD_DIR] [--runs N] [--engine PATH]
       [--against PATH ...] [--kind host|legacy|both] [--breakdown]

BUILD_DIR defaults to build/ (build-release/ for `make install`'s Release
build); --engine runs another engine binary (an installed P/bin/vantrel,
say). --against adds engines (a build of another commit, the other build
type) to the same alternation, so that before and after are measured under
the same load. --kind chooses the Main: compiled by the
embedded CPython (host), by py23c (legacy, as the bundled game is), or both.
--breakdown adds where the time goes: the dynamic linker's own statistics
(LD_DEBUG=statistics), `vantrel --version` (exec, linking and static set-up
alone), and the run's user and system CPU time.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools", "py23c"))
import harness  # noqa: E402  (how the tests make archives)
import py23c  # noqa: E402  (our 2.3 compiler, from the source tree)

PYTHON = "/usr/bin/python3"
HOST_MAIN = "import App\nApp.Run(lambda ms: App.Break(), lambda: None)\n"
LEGACY_MAIN = "import App\ndef cycle(ms):\n    App.Break()\nApp.Run(cycle, lambda: None)\n"


def make_game(folder, stgtool, kind):
    """A game folder holding only Main and a one-line string table."""
    stage = folder + ".stage"
    os.makedirs(stage)
    os.makedirs(folder)
    if kind == "host":
        name, data = "Main.pyc", harness.host_pyc(HOST_MAIN)
    else:
        name, data = "Main.pyo", py23c.pyc_bytes(py23c.compile(LEGACY_MAIN, "Main.py", "exec", optimize=2))
    with open(os.path.join(stage, name), "wb") as f:
        f.write(data)
    strings = folder + ".tsv"
    with open(strings, "w", encoding="utf-8") as f:
        f.write(harness.DEFAULT_STRINGS)
    subprocess.run([stgtool, "strings", strings, os.path.join(stage, "strings.bin")], check=True)
    subprocess.run([stgtool, "pack", stage, os.path.join(folder, "Vantrel.stg")], check=True)


def environment(home):
    env = {
        "PATH": "/usr/bin:/bin",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_RUNTIME_DIR": home,
        "SDL_VIDEODRIVER": "dummy",
        "SDL_AUDIODRIVER": "dummy",
        "ALSOFT_DRIVERS": "no-such-driver",
    }
    return env


def timed(cmd, env):
    """Wall seconds of one run, and its user and system CPU seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("startup.py: %s ended with %d:\n%s" % (cmd[0], done.returncode, done.stderr.decode(errors="replace")))
    return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def median_ms(values):
    return statistics.median(values) * 1000


def linker_statistics(cmd, env):
    """The dynamic linker's own account of its start-up work."""
    env = dict(env, LD_DEBUG="statistics")
    done = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = []
    for line in done.stderr.splitlines():
        text = line.split(":", 1)[-1].strip()
        if text and ("time needed" in text or "total startup" in text or "number of" in text or text.startswith("time spent")
                     or text.startswith("(") or "final number" in text):
            lines.append(text)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--engine")
    parser.add_argument("--against", action="append", default=[], metavar="PATH")
    parser.add_argument("--kind", choices=("host", "legacy", "both"), default="both")
    parser.add_argument("--breakdown", action="store_true")
    args = parser.parse_args()
    engine = args.engine or os.path.join(args.build, "bin", "vantrel")
    stgtool = os.path.join(args.build, "bin", "stgtool")
    for tool in [engine, stgtool, PYTHON] + args.against:
        if not os.access(tool, os.X_OK):
            sys.exit("startup.py: %s is missing (build the engine first)" % tool)
    kinds = ("host", "legacy") if args.kind == "both" else (args.kind,)

    with tempfile.TemporaryDirectory(prefix="vantrel-startup-") as tmp:
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        env = environment(home)
        commands = {"python3 -I -S -c pass": [PYTHON, "-I", "-S", "-c", "pass"]}
        for kind in kinds:
            folder = os.path.join(tmp, kind)
            make_game(folder, stgtool, kind)
            commands["vantrel, %s Main" % kind] = [engine, folder]
            for i, other in enumerate(args.against, 1):
                commands["against %d, %s Main" % (i, kind)] = [other, folder]
        if args.breakdown:
            commands["vantrel --version"] = [engine, "--version"]
        # One untimed round fills the page cache.
        for cmd in commands.values():
            timed(cmd, env)
        results = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, cmd in commands.items():
                results[name].append(timed(cmd, env))

        bare = median_ms([r[0] for r in results["python3 -I -S -c pass"]])
        print("%d runs each, alternating; medians (ms)" % args.runs)
        for i, other in enumerate(args.against, 1):
            print("against %d: %s" % (i, other))
        print("%-26s %8s %8s %8s %7s" % ("command", "wall", "user", "system", "ratio"))
        for name, runs in results.items():
            wall = median_ms([r[0] for r in runs])
            user = median_ms([r[1] for r in runs])
            system = median_ms([r[2] for r in runs])
            print("%-26s %8.1f %8.1f %8.1f %7.2f" % (name, wall, user, system, wall / bare))

        if args.breakdown:
            for kind in kinds:
                print("\ndynamic linker, %s Main (LD_DEBUG=statistics):" % kind)
                for line in linker_statistics(commands["vantrel, %s Main" % kind], env):
                    print("  " + line)
            print("\nshared libraries the engine needs (readelf -d):")
            needed = subprocess.run(["readelf", "-d", engine], capture_output=True, text=True).stdout
            print("  " + " ".join(line.split("[")[1].rstrip("]") for line in needed.splitlines() if "(NEEDED)" in line))


if __name__ == "__main__":
    main()
