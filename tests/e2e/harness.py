"""Runs the real engine binary beside archives built for one test, headless,
with a private home, configuration and runtime directory."""
import importlib.util
import marshal
import os
import shutil
import subprocess
import tempfile

VANTREL = os.environ.get("VANTREL_BIN")
STGTOOL = os.environ.get("STGTOOL_BIN")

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

    def close(self):
        self.tmp.cleanup()

    @property
    def user_reg(self):
        return os.path.join(self.config, "Kestrix", "Vantrel", "user.reg")

    def archive(self, files, name="Vantrel.stg", strings=DEFAULT_STRINGS):
        """files: archive path -> bytes, or str holding host Python source of
        a module (compiled to a host .pyc)."""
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
        subprocess.run([STGTOOL, "pack", stage, os.path.join(self.bin, name)], check=True)
        shutil.rmtree(stage)

    def env(self, **extra):
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "SDL_VIDEODRIVER": "dummy",
            "SDL_AUDIODRIVER": "dummy",
        }
        env.update(extra)
        return env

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
