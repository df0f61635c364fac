#!/usr/bin/python3
"""Builds a game archive: compiles the scripts of a content folder for the
embedded interpreter, builds strings.bin from its text source and packs
everything with stgtool.

usage: build_archive.py [--py23c PY23C] STGTOOL CONTENT_DIR OUT.stg [EXTRA_DIR...]
Content folder: scripts/*.py (compiled to NAME.pyc at the archive root, or
with --py23c as Python 2.3 to NAME.pyo, optimized as the game ships them),
strings.tsv (optional), and any other files or folders, packed as they are.
Extra folders (content made during the build) are packed as they are too.

vantrel-pack builds through here too, from a folder laid out as the archive
(Main.py at the top, Lib/): see pack() below.
"""
import os
import py_compile
import shutil
import subprocess
import sys
import tempfile

# What a 2.3 script imports without the game shipping it: the engine's own
# modules and the legacy runtime's built-in and frozen ones.
ENGINE_MODULES = frozenset((
    "App", "DDraw", "StrHost", "DSound", "SoundMod", "GameBase",
    "__builtin__", "__main__", "sys", "exceptions", "cmath", "errno", "itertools", "gc", "_sre",
    "math", "new", "nt", "operator", "signal", "strop", "struct", "time", "cStringIO", "cPickle",
    "_weakref", "marshal", "imp", "__future__", "__hello__", "__phello__", "__phello__.spam"))

# Files of a content folder that are not the game's.
HOST_MARKER = "host-python"
IMPORT_NAME, IMPORT_FROM, EXTENDED_ARG, HAVE_ARGUMENT = 107, 108, 143, 90


def compile23(py23c, scripts, stage):
    names = sorted(n for n in os.listdir(scripts) if n.endswith(".py"))
    if names:
        # Run from the scripts folder so that tracebacks name the bare file.
        done = subprocess.run([py23c, "-OO", "-q", "-d", stage] + names, cwd=scripts,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise ValueError("py23c failed:\n" + done.stderr.strip())


def compile_host(src, dst, shown):
    py_compile.compile(src, cfile=dst, dfile=shown, doraise=True, optimize=2,
                       invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH)


def build(stgtool, content, out, *extra, py23c=None):
    with tempfile.TemporaryDirectory() as stage:
        for folder in extra:
            shutil.copytree(folder, stage, dirs_exist_ok=True)
        for entry in sorted(os.listdir(content)):
            if entry == "CMakeLists.txt":
                continue  # the build's own recipe, not content
            src = os.path.join(content, entry)
            if entry == "scripts" and py23c:
                compile23(py23c, src, stage)
            elif entry == "scripts":
                for name in sorted(os.listdir(src)):
                    if name.endswith(".py"):
                        compile_host(os.path.join(src, name), os.path.join(stage, name[:-3] + ".pyc"), name)
            elif entry == "strings.tsv":
                subprocess.run([stgtool, "strings", src, os.path.join(stage, "strings.bin")], check=True)
            elif os.path.isdir(src):
                shutil.copytree(src, os.path.join(stage, entry))
            else:
                shutil.copy(src, os.path.join(stage, entry))
        subprocess.run([stgtool, "pack", stage, out], check=True)


# --- the loose layout, for vantrel-pack

def imports_of(code):
    """(module, names asked from it) for every import in a py23c code object
    and the functions and classes inside it."""
    found = []
    todo = [code]
    while todo:
        c = todo.pop()
        todo.extend(k for k in c.consts if hasattr(k, "code") and hasattr(k, "names"))
        i, ext, current = 0, 0, None
        while i < len(c.code):
            op = c.code[i]
            arg = None
            if op >= HAVE_ARGUMENT:
                arg = c.code[i + 1] | c.code[i + 2] << 8 | ext
                i += 3
            else:
                i += 1
            ext = arg << 16 if op == EXTENDED_ARG else 0
            if op == IMPORT_NAME:
                current = [c.names[arg], []]
                found.append(current)
            elif op == IMPORT_FROM and current is not None:
                current[1].append(c.names[arg])
    return found


class Packer:
    """Stages a content folder laid out as the archive: every X.py becomes
    X.pyo (Python 2.3, -OO) or, for host content, X.pyc; scripts/NAME.py
    goes to the top as build() does; strings.tsv becomes strings.bin."""

    def __init__(self, py23c, stgtool, content, out, host=False, lib23=None, warn=None):
        self.py23c, self.stgtool, self.content, self.out = py23c, stgtool, content, os.path.abspath(out)
        self.host, self.lib23 = host, lib23
        self.warn = warn or (lambda text: print("vantrel-pack: warning: " + text, file=sys.stderr))
        self.codes = {}      # module name -> (code, shown file, package) of every 2.3 module compiled
        self.shipped = set()  # modules the folder holds compiled already
        self.stage = None

    def compile23(self, src, shown, dst):
        with open(src, "rb") as f:
            source = f.read()
        try:
            code = self.py23c.compile(source, shown, "exec", optimize=2, warnings=self.py23c.Warnings())
        except self.py23c.Py23SyntaxError as e:
            raise ValueError(e.format())
        except RecursionError:
            raise ValueError("%s: expression or statements nested too deeply" % shown)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(dst, "wb") as f:
            f.write(self.py23c.pyc_bytes(code, int(os.stat(src).st_mtime)))
        return code

    def add_script(self, src, rel):
        """rel: the archive path of the source, '/'-separated, e.g. Lib/a/b.py."""
        if self.host:
            compile_host(src, os.path.join(self.stage, rel[:-3] + ".pyc"), rel)
            return
        code = self.compile23(src, rel, os.path.join(self.stage, rel[:-3] + ".pyo"))
        parts = rel[:-3].split("/")
        if parts[0].lower() == "lib":
            parts = parts[1:]
        if parts and parts[-1] == "__init__":
            parts = parts[:-1]
        if parts:
            name = ".".join(parts)
            # 2.3 looks for a plain import inside a package in that package first.
            package = name if rel.endswith("/__init__.py") else name.rpartition(".")[0]
            self.codes[name] = (code, rel, package)

    def copy_tree(self, folder, rel):
        for entry in sorted(os.listdir(folder)):
            src = os.path.join(folder, entry)
            inner = rel + entry
            if os.path.abspath(src) == self.out or entry.endswith(".stg"):
                continue  # archives are never content, least of all the one being written
            if not rel and entry in ("CMakeLists.txt", HOST_MARKER):
                continue
            if os.path.isdir(src):
                if not rel and entry == "scripts":
                    for name in sorted(os.listdir(src)):
                        if name.endswith(".py"):
                            self.add_script(os.path.join(src, name), name)
                    continue
                os.makedirs(os.path.join(self.stage, inner), exist_ok=True)
                self.copy_tree(src, inner + "/")
            elif entry.endswith(".py"):
                self.add_script(src, inner)
            elif entry.endswith((".pyo", ".pyc")):
                self.shipped.add(inner[:-4].split("/", 1)[-1].replace("/", ".") if inner.lower().startswith("lib/")
                                 else inner[:-4].replace("/", "."))
                shutil.copy(src, os.path.join(self.stage, inner))
            elif not rel and entry == "strings.tsv":
                subprocess.run([self.stgtool, "strings", src, os.path.join(self.stage, "strings.bin")], check=True)
            else:
                shutil.copy(src, os.path.join(self.stage, inner))

    def lib_source(self, name):
        """(source path, archive path) of module `name` in the lib23 folder, or None."""
        parts = name.split(".")
        # A module inside a package needs every package above it.
        if not all(os.path.isfile(os.path.join(self.lib23, *parts[:k], "__init__.py")) for k in range(1, len(parts))):
            return None
        base = os.path.join(self.lib23, *parts)
        for path, rel in ((os.path.join(base, "__init__.py"), "/__init__.py"), (base + ".py", ".py")):
            if os.path.isfile(path):
                return path, "Lib/" + "/".join(parts) + rel
        return None

    def add_library(self):
        """Packs, under Lib, what the game's 2.3 modules import from the lib23
        folder, and what those import in turn."""
        done = set(self.shipped) | ENGINE_MODULES
        pending = list(self.codes.values())
        while pending:
            code, shown, package = pending.pop(0)
            for module, names in imports_of(code):
                if package and self.take(package + "." + module.split(".")[0], done, pending):
                    module = package + "." + module
                parts = module.split(".")
                for k in range(1, len(parts) + 1):
                    name = ".".join(parts[:k])
                    if not self.take(name, done, pending):
                        self.warn("%s imports %s, which is neither in %s nor built into the engine"
                                  % (shown, name, self.lib23))
                        done.add(name)
                        break
                for n in names:
                    if n != "*":  # a name from a package may be one of its modules
                        self.take(module + "." + n, done, pending)

    def take(self, name, done, pending):
        """Whether module `name` is packed, packing it from lib23 if needed."""
        if name in done or name in self.codes:
            return True
        found = self.lib_source(name)
        if found is None:
            return False
        done.add(name)
        self.add_script(*found)
        pending.append(self.codes[name])
        return True

    def pack(self):
        with tempfile.TemporaryDirectory() as stage:
            self.stage = stage
            self.copy_tree(self.content, "")
            if self.lib23 and not self.host:
                self.add_library()
            # An update (Distr.stg) may lack both; a game of its own may not.
            top = {name.lower() for name in os.listdir(stage)}
            if not top & {"main.pyo", "main.pyc"}:
                self.warn("%s has no Main module: this archive alone starts no game" % self.content)
            if "strings.bin" not in top:
                self.warn("%s has no strings.tsv or strings.bin: this archive alone starts no game" % self.content)
            subprocess.run([self.stgtool, "pack", stage, self.out], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    args = sys.argv[1:]
    py23c = None
    if args[:1] == ["--py23c"] and len(args) > 1:
        py23c = args[1]
        args = args[2:]
    if len(args) < 3:
        sys.exit(__doc__)
    try:
        build(*args, py23c=py23c)
    except (OSError, ValueError, subprocess.CalledProcessError, py_compile.PyCompileError) as e:
        sys.exit("build_archive: %s" % e)
