"""The script API reference against the running engine: every public name of
the six native modules (module attributes, and the attributes of their
types) has a heading on its page in docs/api and a docstring that starts
with its call form, the page's generated block matches that docstring, and a
Python 2.3 game sees the same names with the same docstrings."""
import os
import re
import sys
import unittest

import harness
from harness import Game

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "py23c"))
import py23c  # noqa: E402  (our 2.3 compiler, from the source tree)

DOCS = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "api")
MODULES = ("App", "DDraw", "DSound", "SoundMod", "StrHost", "GameBase")

# One line per public name: "Module Owner.name kind repr(doc)", where Owner
# is the module for its own attributes and the type for a type's. The same
# text is valid Python 2.3 and 3, so both worlds print it.
LISTING = r'''
import App, DDraw, DSound, SoundMod, StrHost, GameBase
for m in (App, DDraw, DSound, SoundMod, StrHost, GameBase):
    for n in dir(m):
        if n[:1] == "_":
            continue
        v = getattr(m, n)
        if isinstance(v, type(0)):
            print("%s %s.%s constant %d" % (m.__name__, m.__name__, n, v))
            continue
        if isinstance(v, type(int)):
            print("%s %s.%s type %r" % (m.__name__, m.__name__, n, v.__doc__))
            for a in dir(v):
                if a[:1] != "_":
                    d = getattr(v, a)
                    kind = "attribute"
                    if callable(d):
                        kind = "method"
                    print("%s %s.%s %s %r" % (m.__name__, n, a, kind, d.__doc__))
            continue
        print("%s %s.%s function %r" % (m.__name__, m.__name__, n, v.__doc__))
print("LISTED")
'''

LINE = re.compile(r"^(\w+) ([\w.]+) (constant|type|method|attribute|function) (.*)$")


def listing(game, world):
    if world == "host":
        game.archive({"Main.pyc": LISTING})
    else:
        code = py23c.pyc_bytes(py23c.compile(LISTING, "Main.py", "exec", optimize=2))
        game.archive({"Main.pyo": code})
    run = game.run()
    assert "LISTED" in run.stdout, "%s listing failed:\n%s\n%s" % (world, run.stdout, run.stderr)
    names = {}
    for line in run.stdout.splitlines():
        m = LINE.match(line)
        if m:
            module, key, kind, rest = m.groups()
            value = int(rest) if kind == "constant" else eval(rest)  # a repr the engine printed
            names[key] = (module, kind, value)
    return names


HEADING = re.compile(r"^#{2,4} +`?([A-Za-z_][\w.]*)`?")


def page_sections(text):
    """{heading name: the lines up to the next heading}."""
    out, key = {}, None
    for line in text.split("\n"):
        m = HEADING.match(line)
        if m:
            key = m.group(1)
            out[key] = []
        elif key:
            out[key].append(line)
    return out


def generated_text(section):
    lines = section[section.index("<!-- generated from the engine -->") + 1:
                    section.index("<!-- end generated -->")]
    if lines and lines[0] == "```text":
        lines = lines[1:-1]
    return "\n".join(lines)


def problems(names, pages):
    """What the pages or the docstrings lack, one line per name."""
    out = []
    for key, (module, kind, doc) in sorted(names.items()):
        section = pages.get(module, {}).get(key)
        if section is None:
            out.append("%s: no heading on %s.md" % (key, module))
        short = key.split(".")[-1]
        if kind == "constant":
            want = "Value: `%d`" % doc
        elif not doc or not doc.strip():
            out.append("%s: no docstring" % key)
            continue
        elif kind in ("function", "method") and not doc.startswith(short + "("):
            out.append("%s: docstring does not start with its call form %s(...)" % (key, short))
            continue
        else:
            want = doc.rstrip()
        if section is not None:
            try:
                got = generated_text(section)
            except ValueError:
                got = None
            if got != want:
                out.append("%s: the generated block on %s.md is not the engine's (run tools/apidoc.py)"
                           % (key, module))
    return out


def read_pages():
    pages = {}
    for module in MODULES:
        path = os.path.join(DOCS, module + ".md")
        if os.path.exists(path):
            with open(path) as f:
                pages[module] = page_sections(f.read())
    return pages


class ApiReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.names = {}
        for world in ("host", "legacy"):
            game = Game()
            try:
                cls.names[world] = listing(game, world)
            finally:
                game.close()

    def test_every_name_has_a_heading_and_a_docstring(self):
        found = problems(self.names["host"], read_pages())
        self.assertEqual(found, [], "\n" + "\n".join(found))

    def test_the_listing_covers_the_modules(self):
        # A broken listing would pass the check above with nothing to check.
        modules = {module for module, _, _ in self.names["host"].values()}
        self.assertEqual(modules, set(MODULES))
        for key in ("App.Run", "App.VK_ESCAPE", "ProfTimerType.Start", "DDrawPage.SizeX",
                    "ObjBaseType.fX", "GameBase.EvOnKill", "ModType.Open"):
            self.assertIn(key, self.names["host"])

    def test_a_legacy_game_sees_the_same_names_and_docstrings(self):
        host, legacy = self.names["host"], self.names["legacy"]
        differ = sorted(k for k in set(host) | set(legacy) if host.get(k) != legacy.get(k))
        self.assertEqual(differ, [])
        self.assertTrue(legacy["App.Run"][2].startswith("Run(cycle, render"))

    def test_the_check_names_what_is_missing(self):
        page = "\n".join([
            "# Mod", "## Functions",
            "### Mod.Good", "<!-- generated from the engine -->", "```text", "Good(x)", "", "Does.", "```",
            "<!-- end generated -->", "Prose.",
            "### Mod.Stale", "<!-- generated from the engine -->", "```text", "Stale()", "", "Old.", "```",
            "<!-- end generated -->",
            "### Mod.Undocumented",
            "### Mod.NoForm",
            "### Mod.K", "<!-- generated from the engine -->", "Value: `3`", "<!-- end generated -->",
            "#### T.attr", "<!-- generated from the engine -->", "```text", "int: a size.", "```",
            "<!-- end generated -->",
        ])
        names = {
            "Mod.Good": ("Mod", "function", "Good(x)\n\nDoes."),
            "Mod.Stale": ("Mod", "function", "Stale()\n\nNew."),
            "Mod.Undocumented": ("Mod", "function", None),
            "Mod.NoForm": ("Mod", "function", "Does something."),
            "Mod.K": ("Mod", "constant", 4),
            "Mod.Missing": ("Mod", "function", "Missing()\n\nNot on the page."),
            "T.attr": ("Mod", "attribute", "int: a size."),
            "T.Other": ("Mod", "method", "Other()\n\nNot on the page either."),
        }
        self.assertEqual(problems(names, {"Mod": page_sections(page)}), [
            "Mod.K: the generated block on Mod.md is not the engine's (run tools/apidoc.py)",
            "Mod.Missing: no heading on Mod.md",
            "Mod.NoForm: docstring does not start with its call form NoForm(...)",
            "Mod.Stale: the generated block on Mod.md is not the engine's (run tools/apidoc.py)",
            "Mod.Undocumented: no docstring",
            "T.Other: no heading on Mod.md",
        ])

if __name__ == "__main__":
    harness.VANTREL, harness.STGTOOL = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
