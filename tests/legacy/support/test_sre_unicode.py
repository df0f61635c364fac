"""The shipped Unicode classes of the regular expression runtime
(lib23/_sre_unicode) against the host's Unicode 3.2 data they come from."""

import os
import sys
import unittest

import legacy_fakes  # noqa: F401  (puts the support package on the path)

from legacy23.lib23 import _sre  # noqa: E402
from legacy23.lib23 import _sre_unicode  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "sre"))
import unicode_tables  # noqa: E402


class ShippedTables(unittest.TestCase):
    def test_the_module_is_what_the_data_gives(self):
        with open(_sre_unicode.__file__, encoding="ascii") as f:
            self.assertEqual(f.read(), unicode_tables.module_text())

    def test_classes_as_2_3_had_them(self):
        # Characters whose class or case changed after Unicode 3.2, and the
        # ASCII edges the ranges must keep.
        cases = [
            ("word", 0x5f, True), ("word", 0x2d, False), ("word", 0xaa, True),
            ("word", 0x0221, False),   # assigned in Unicode 4.0: not a letter to 2.3
            ("word", 0x00b2, True),    # superscript two: a digit
            ("digit", 0x0660, True), ("digit", 0x0041, False),
            ("space", 0x1c, True), ("space", 0x200b, True), ("space", 0xa0, True), ("space", 0x85, True),
        ]
        for name, point, inside in cases:
            with self.subTest(name=name, point=hex(point)):
                self.assertEqual(_sre._contains(_sre._uni_table(name), point), inside)
        lower = _sre._uni_lower()
        self.assertEqual(lower[0x130], ord("i"))
        self.assertEqual(lower[0x41], 0x61)
        self.assertNotIn(0x61, lower)
        self.assertNotIn(0x1e9e, lower)   # capital sharp s came in Unicode 5.1


if __name__ == "__main__":
    unittest.main()
