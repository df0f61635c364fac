#!/usr/bin/python3
"""Builds a game archive: compiles the scripts of a content folder for the
embedded interpreter, builds strings.bin from its text source and packs
everything with stgtool.

usage: build_archive.py STGTOOL CONTENT_DIR OUT.stg [EXTRA_DIR...]
Content folder: scripts/*.py (compiled to NAME.pyc at the archive root),
strings.tsv (optional), and any other files or folders, packed as they are.
Extra folders (content made during the build) are packed as they are too.
"""
import os
import py_compile
import shutil
import subprocess
import sys
import tempfile


def build(stgtool, content, out, *extra):
    with tempfile.TemporaryDirectory() as stage:
        for folder in extra:
            shutil.copytree(folder, stage, dirs_exist_ok=True)
        for entry in sorted(os.listdir(content)):
            src = os.path.join(content, entry)
            if entry == "scripts":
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
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    try:
        build(*sys.argv[1:])
    except (OSError, subprocess.CalledProcessError, py_compile.PyCompileError) as e:
        sys.exit("build_archive: %s" % e)
