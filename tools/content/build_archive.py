#!/usr/bin/python3
"""Builds a game archive: compiles the scripts of a content folder for the
embedded interpreter, builds strings.bin from its text source and packs
everything with stgtool.

usage: build_archive.py [--py23c PY23C] STGTOOL CONTENT_DIR OUT.stg [EXTRA_DIR...]
Content folder: scripts/*.py (compiled to NAME.pyc at the archive root, or
with --py23c as Python 2.3 to NAME.pyo, optimized as the game ships them),
strings.tsv (optional), and any other files or folders, packed as they are.
Extra folders (content made during the build) are packed as they are too.
"""
import os
import py_compile
import shutil
import subprocess
import sys
import tempfile


def compile23(py23c, scripts, stage):
    names = sorted(n for n in os.listdir(scripts) if n.endswith(".py"))
    if names:
        # Run from the scripts folder so that tracebacks name the bare file.
        done = subprocess.run([py23c, "-OO", "-q", "-d", stage] + names, cwd=scripts,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise ValueError("py23c failed:\n" + done.stderr.strip())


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
                        py_compile.compile(
                            os.path.join(src, name),
                            cfile=os.path.join(stage, name[:-3] + ".pyc"),
                            dfile=name, doraise=True, optimize=2,
                            invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH)
            elif entry == "strings.tsv":
                subprocess.run([stgtool, "strings", src, os.path.join(stage, "strings.bin")], check=True)
            elif os.path.isdir(src):
                shutil.copytree(src, os.path.join(stage, entry))
            else:
                shutil.copy(src, os.path.join(stage, entry))
        subprocess.run([stgtool, "pack", stage, out], check=True)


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
