#!/usr/bin/python3
"""Builds the Debian packages from a copy of the source tree, so that the tree
itself stays clean and may hold uncommitted work.

usage: build_debs.py SOURCE_DIR OUT_DIR

The copy leaves out build folders, version control and what an earlier
package build left in debian/; dpkg-buildpackage -us -uc -b runs in
OUT_DIR/vantrel and writes the .deb, .buildinfo and .changes files into
OUT_DIR. Exit status: that of dpkg-buildpackage, 2 for bad usage.
"""
import os
import shutil
import subprocess
import sys

TOP_LEVEL_SKIPS = (".git", "build", "obj-")
DEBIAN_OUTPUTS = (".debhelper", "tmp", "vantrel", "vantrel-tools", "files", "debhelper-build-stamp")


def skipper(source):
    def ignored(folder, names):
        rel = os.path.relpath(folder, source)
        skip = {n for n in names if n in ("__pycache__", "Testing")}
        if rel == ".":
            skip |= {n for n in names if n.startswith(TOP_LEVEL_SKIPS)}
        elif rel == "debian":
            skip |= {n for n in names
                     if n in DEBIAN_OUTPUTS or n.endswith((".substvars", ".debhelper.log", ".debhelper"))}
        return skip
    return ignored


def build(source, out):
    tree = os.path.join(out, "vantrel")
    shutil.rmtree(tree, ignore_errors=True)
    for name in os.listdir(out) if os.path.isdir(out) else ():
        if name.endswith((".deb", ".buildinfo", ".changes")):
            os.remove(os.path.join(out, name))
    shutil.copytree(source, tree, symlinks=True, ignore=skipper(os.path.abspath(source)))
    env = dict(os.environ)
    env.setdefault("DEB_BUILD_OPTIONS", "parallel=%d" % min(4, os.cpu_count() or 1))
    return subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree, env=env).returncode


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    os.makedirs(sys.argv[2], exist_ok=True)
    sys.exit(build(sys.argv[1], os.path.abspath(sys.argv[2])))
