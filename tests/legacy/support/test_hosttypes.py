"""The host types the support code tests against (hosttypes) are the ones the
standard library's types module names."""

import types
import unittest

import legacy_fakes  # noqa: F401  (puts the support package on the path)

from legacy23 import hosttypes  # noqa: E402


class SameAsTheLibrary(unittest.TestCase):

    def test_every_name(self):
        names = ('ModuleType', 'BuiltinFunctionType', 'MappingProxyType', 'SimpleNamespace',
                 'FunctionType', 'LambdaType', 'CodeType', 'FrameType', 'GeneratorType',
                 'CellType', 'MethodType', 'MemberDescriptorType', 'TracebackType')
        for name in names:
            with self.subTest(name=name):
                self.assertIs(getattr(hosttypes, name), getattr(types, name))

    def test_every_name_the_support_code_uses_is_there(self):
        # The modules that imported types use it under these names.
        import ast
        import os
        root = os.path.dirname(hosttypes.__file__)
        aliases = {'types', '_types', '_htypes'}
        used = set()
        for dirpath, _, files in os.walk(root):
            for f in files:
                if not f.endswith('.py'):
                    continue
                with open(os.path.join(dirpath, f), encoding='utf-8') as fp:
                    tree = ast.parse(fp.read())
                imported = {a.asname or a.name for node in ast.walk(tree)
                            if isinstance(node, ast.ImportFrom) and node.module in (None, '') and node.level == 1
                            for a in node.names if a.name == 'hosttypes'}
                for node in ast.walk(tree):
                    if (isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name)
                            and node.value.id in aliases & imported):
                        used.add(node.attr)
        self.assertTrue(used)
        self.assertEqual(sorted(n for n in used if not hasattr(hosttypes, n)), [])


if __name__ == '__main__':
    unittest.main()
