#!/usr/bin/env python3
"""Keeps the script API reference (docs/api/*.md) in step with the engine.

    apidoc.py [--bin DIR] [--docs DIR] [--check]

Runs the engine (DIR/vantrel, headless) with a small Main that lists the
public names of the six native modules with their docstrings, then for each
module page: refreshes the generated block under every name's heading (the
call form and summary, taken from the docstring, or a constant's value), adds
a section for each name the page lacks, and reports headings of names the
engine no longer has. Everything outside the generated blocks is prose
written by hand and is left as it is. With --check nothing is written; the
exit status is 1 when a page lacks a name or a generated block is stale.
"""
import argparse
import importlib.util
import json
import marshal
import os
import re
import shutil
import subprocess
import sys
import tempfile

MODULES = ("App", "DDraw", "DSound", "SoundMod", "StrHost", "GameBase")

# Runs inside the engine. Module and type dictionaries keep the order of the
# engine's tables, which is the order the pages list the names in.
INVENTORY_MAIN = r'''
import json, sys
import App, DDraw, DSound, SoundMod, StrHost, GameBase
def entry(name, value):
    if isinstance(value, type):
        members = [{"name": n, "doc": getattr(value, n).__doc__}
                   for n in vars(value) if not n.startswith("_")]
        return {"name": name, "kind": "type", "doc": value.__doc__, "members": members}
    if isinstance(value, int):
        return {"name": name, "kind": "constant", "value": value}
    return {"name": name, "kind": "function", "doc": value.__doc__}
out = {}
for m in (App, DDraw, DSound, SoundMod, StrHost, GameBase):
    names = [entry(n, v) for n, v in vars(m).items() if not n.startswith("_")]
    out[m.__name__] = {"doc": m.__doc__, "names": names}
sys.stdout.write("APIDOC " + json.dumps(out) + "\n")
'''


def host_pyc(source):
    code = compile(source, "Main.py", "exec", optimize=2)
    return importlib.util.MAGIC_NUMBER + b"\0" * 12 + marshal.dumps(code)


def inventory(bindir):
    """The engine's public names: {module: {"doc", "names": [entry]}}."""
    with tempfile.TemporaryDirectory(prefix="apidoc-") as root:
        exe_dir, stage, home = (os.path.join(root, d) for d in ("bin", "stage", "home"))
        for d in (exe_dir, stage, home):
            os.makedirs(d)
        os.chmod(home, 0o700)
        shutil.copy(os.path.join(bindir, "vantrel"), exe_dir)
        stgtool = os.path.join(bindir, "stgtool")
        with open(os.path.join(root, "strings.tsv"), "w") as f:
            f.write("key\tEnglish\n")
        subprocess.run([stgtool, "strings", os.path.join(root, "strings.tsv"),
                        os.path.join(stage, "strings.bin")], check=True)
        with open(os.path.join(stage, "Main.pyc"), "wb") as f:
            f.write(host_pyc(INVENTORY_MAIN))
        subprocess.run([stgtool, "pack", stage, os.path.join(exe_dir, "Vantrel.stg")], check=True,
                       stdout=subprocess.DEVNULL)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CONFIG_HOME": home, "XDG_RUNTIME_DIR": home,
               "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "ALSOFT_DRIVERS": "no-such-driver"}
        run = subprocess.run([os.path.join(exe_dir, "vantrel")], env=env, capture_output=True, text=True,
                             timeout=60)
    for line in run.stdout.splitlines():
        if line.startswith("APIDOC "):
            return json.loads(line[len("APIDOC "):])
    sys.exit("apidoc: the engine listed no names (status %d):\n%s" % (run.returncode, run.stderr))


# ---- pages ----

HEADING = re.compile(r"^(#{2,4}) +`?([A-Za-z_][\w.]*)`?")
BEGIN, END = "<!-- generated from the engine -->", "<!-- end generated -->"


def generated(module, e):
    if e["kind"] == "constant":
        body = "Value: `%d`" % e["value"]
    else:
        body = "```text\n%s\n```" % (e.get("doc") or "(no docstring)").rstrip()
    return [BEGIN] + body.split("\n") + [END]


def sections(module, info):
    """(heading, generated lines) per public name, in table order; the page
    groups functions, then constants, then types with their members."""
    order = {"function": 0, "constant": 1, "type": 2}
    out = []
    for e in sorted(info["names"], key=lambda e: order[e["kind"]]):
        out.append(("### %s.%s" % (module, e["name"]), generated(module, e)))
        for m in e.get("members", []):
            out.append(("#### %s.%s" % (e["name"], m["name"]), generated(module, dict(m, kind="member"))))
    return out


def heading_key(line):
    m = HEADING.match(line)
    return m and m.group(2)


def skeleton(module, info):
    lines = ["# %s" % module, "", info.get("doc") or "", ""]
    group = None
    for heading, gen in sections(module, info):
        level = heading.split()[0]
        if level == "###":
            kind = next(e["kind"] for e in info["names"] if "%s.%s" % (module, e["name"]) == heading_key(heading))
            title = {"function": "Functions", "constant": "Constants", "type": "Types"}[kind]
            if title != group:
                lines += ["## " + title, ""]
                group = title
        lines += [heading, ""] + gen + [""]
    return lines


def refresh(lines, module, info):
    """Refreshes the generated blocks of a page; returns (lines, missing, stale, unknown)."""
    wanted = sections(module, info)
    known = {heading_key(h) for h, _ in wanted}
    missing, stale = [], []
    out = list(lines)
    for index, (heading, gen) in enumerate(wanted):
        key = heading_key(heading)
        at = next((i for i, l in enumerate(out) if heading_key(l) == key), None)
        if at is None:
            missing.append(key)
            # After the section of the nearest earlier name the page has.
            after = len(out)
            for prev, _ in reversed(wanted[:index]):
                p = next((i for i, l in enumerate(out) if heading_key(l) == heading_key(prev)), None)
                if p is not None:
                    after = next((i for i in range(p + 1, len(out)) if HEADING.match(out[i])), len(out))
                    break
            out[after:after] = [heading, ""] + gen + [""]
            continue
        end = next((i for i in range(at + 1, len(out)) if HEADING.match(out[i])), len(out))
        if BEGIN in out[at:end]:
            b = out.index(BEGIN, at, end)
            e = out.index(END, b, end)
            if out[b:e + 1] != gen:
                stale.append(key)
                out[b:e + 1] = gen
        else:
            stale.append(key)
            out[at + 1:at + 1] = [""] + gen
    unknown = [heading_key(l) for l in out
               if l.startswith("###") and heading_key(l) and heading_key(l) not in known]
    return out, missing, stale, unknown


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "build", "bin"))
    parser.add_argument("--docs", default=os.path.join(here, "..", "docs", "api"))
    parser.add_argument("--check", action="store_true", help="report only; status 1 when a page is behind")
    args = parser.parse_args()
    names = inventory(args.bin)
    behind = False
    for module in MODULES:
        path = os.path.join(args.docs, module + ".md")
        if os.path.exists(path):
            with open(path) as f:
                lines = f.read().split("\n")
            new, missing, stale, unknown = refresh(lines, module, names[module])
        else:
            new, missing, stale, unknown = skeleton(module, names[module]), ["(whole page)"], [], []
        for what, keys in (("added", missing), ("refreshed", stale), ("not in the engine", unknown)):
            if keys:
                print("%s.md: %s: %s" % (module, what, ", ".join(keys)))
        behind = behind or bool(missing or stale)
        if not args.check and (missing or stale):
            os.makedirs(args.docs, exist_ok=True)
            with open(path, "w") as f:
                f.write("\n".join(new).rstrip("\n") + "\n")
    return 1 if args.check and behind else 0


if __name__ == "__main__":
    sys.exit(main())
