"""Runs the real engine binary beside archives built for one test, headless,
with a private home, configuration and runtime directory."""
import importlib.util
import marshal
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time

VANTREL = os.environ.get("VANTREL_BIN")
STGTOOL = os.environ.get("STGTOOL_BIN")

SETTINGS_MODULE = "vantrel-settings-gtk.so"

DEFAULT_STRINGS = "key\tEnglish\tDeutsch\nHello\tHello\tHallo\n"


def host_pyc(source, filename="Main.py"):
    """A compiled module in the embedded interpreter's own format."""
    code = compile(source, filename, "exec", optimize=2)
    return importlib.util.MAGIC_NUMBER + b"\0" * 12 + marshal.dumps(code)


class Game:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="vantrel-e2e-")
        self.root = self.tmp.name
        self.bin = os.path.join(self.root, "bin")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.root, "run")
        for d in (self.bin, self.config, self.runtime):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)
        # The engine finds its archives beside its own executable, so it runs from a copy.
        self.exe = os.path.join(self.bin, "vantrel")
        shutil.copy(VANTREL, self.exe)
        # So is the settings dialog's module, found beside the executable.
        module = os.path.join(os.path.dirname(VANTREL), SETTINGS_MODULE)
        if os.path.exists(module):
            shutil.copy(module, self.bin)

    def close(self):
        self.tmp.cleanup()

    @property
    def user_reg(self):
        return os.path.join(self.config, "Kestrix", "Vantrel", "user.reg")

    def archive(self, files, name="Vantrel.stg", strings=DEFAULT_STRINGS, folder=None):
        """files: archive path -> bytes, or str holding host Python source of
        a module (compiled to a host .pyc). The archive lands beside the
        executable unless another folder is given."""
        stage = tempfile.mkdtemp(dir=self.root)
        if strings is not None:
            src = os.path.join(self.root, "strings.tsv")
            with open(src, "w", encoding="utf-8") as f:
                f.write(strings)
            subprocess.run([STGTOOL, "strings", src, os.path.join(stage, "strings.bin")], check=True)
        for path, data in files.items():
            if isinstance(data, str):
                data = host_pyc(data, os.path.basename(path))
            full = os.path.join(stage, *path.replace("\\", "/").split("/"))
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        folder = folder or self.bin
        os.makedirs(folder, exist_ok=True)
        subprocess.run([STGTOOL, "pack", stage, os.path.join(folder, name)], check=True)
        shutil.rmtree(stage)

    def env(self, **extra):
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "SDL_VIDEODRIVER": "dummy",
            "SDL_AUDIODRIVER": "dummy",
            # OpenAL opens only where a test asks for it, so that a machine
            # with a sound card plays tests through SDL as one without does.
            "ALSOFT_DRIVERS": "no-such-driver",
        }
        # Sanitizer builds pass their settings through to the engine.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra)
        # None takes a variable out, as a test of an unset one needs.
        return {k: v for k, v in env.items() if v is not None}

    def run(self, *args, timeout=60, **env):
        return subprocess.run([self.exe, *args], env=self.env(**env), capture_output=True,
                              timeout=timeout, text=True, errors="replace")

    def start(self, *args, **env):
        return subprocess.Popen([self.exe, *args], env=self.env(**env), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace")

    def write_settings(self, lines):
        os.makedirs(os.path.dirname(self.user_reg), exist_ok=True)
        with open(self.user_reg, "w") as f:
            f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrix\\Vantrel]\n")
            f.write("".join(line + "\n" for line in lines))


# A prelude for game scripts that check things themselves and report each
# failure on standard output; the test then looks for "DONE 0".
CHECKS = r"""
failures = []
def check(what, got, want):
    if got != want:
        failures.append(what)
        print("CHECK-FAIL %s: got %r, want %r" % (what, got, want))
def _raises(what, exc, accept, fn, args):
    try:
        fn(*args)
    except exc as e:
        if not accept(str(e)):
            failures.append(what)
            print("CHECK-FAIL %s: message %r" % (what, str(e)))
        return
    except Exception as e:
        failures.append(what)
        print("CHECK-FAIL %s: raised %r, want %s" % (what, e, exc.__name__))
        return
    failures.append(what)
    print("CHECK-FAIL %s: no exception" % what)
def raises(what, exc, message, fn, *args):
    # message None accepts any text; otherwise it must match exactly.
    _raises(what, exc, lambda text: message is None or text == message, fn, args)
def raises_mentioning(what, exc, fragment, fn, *args):
    _raises(what, exc, lambda text: fragment in text, fn, args)
def done():
    print("DONE %d" % len(failures))
"""


def end_process(proc):
    """Kills an engine started with pipes if it still runs, and reaps it."""
    if proc.poll() is None:
        proc.kill()
    proc.wait(timeout=10)
    proc.stdout.close()
    proc.stderr.close()


class XServer:
    """A private X server; the display number is chosen by Xvfb itself."""

    def __init__(self, screen="1024x768x24"):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen,
                                      "-nolisten", "tcp"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Lines:
    """Reads a process's output on a thread so that waits can time out."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self._pump, args=(stream,), daemon=True).start()

    def _pump(self, stream):
        for line in stream:
            self.queue.put(line.rstrip("\n"))
        self.queue.put(None)

    def wait_for(self, predicate, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = self.queue.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
            if predicate(line):
                return line
        raise AssertionError("not seen; output so far:\n" + "\n".join(self.seen))
