"""2.3's __import__ over the legacy registry, the built-in table and the archives."""

import types
import unittest

from legacy_fakes import fresh_world

from legacy23 import exceptions23 as X  # noqa: E402
from legacy23 import imports23  # noqa: E402

E = X.module


def package(mod):
    mod.__path__ = ['archive/' + mod.__name__.replace('.', '/')]


def plain(mod):
    mod.value = mod.__name__


def with_all(mod):
    package(mod)
    mod.__all__ = ['sub']


ARCHIVES = {'pkg': package, 'pkg.sub': plain, 'pkg.inner': package, 'pkg.inner.leaf': plain,
            'top': plain, 'pkg.top': None, 'star': with_all, 'star.sub': plain}


class ImportTest(unittest.TestCase):
    def setUp(self):
        archives = {k: v for k, v in ARCHIVES.items() if v is not None}
        self.native, self.modules, self.b = fresh_world(archives)
        self.imp = self.b['__import__']

    def test_always_present(self):
        for name in ('sys', '__builtin__', 'exceptions'):
            self.assertIs(self.imp(name), self.modules[name])
        self.assertIs(self.modules['exceptions'], E)
        self.assertEqual(self.native.imported, [])

    def test_builtin_table(self):
        m = self.imp('math')
        self.assertIs(self.modules['math'], m)
        self.assertEqual(m.floor(2.5), 2.0)
        self.assertIs(self.imp('math'), m)
        self.assertTrue(hasattr(self.imp('time'), 'clock'))
        main = self.imp('__main__')
        self.assertIs(main.__builtins__, self.modules['__builtin__'])
        self.assertEqual(self.imp('struct').calcsize('<l'), 4)
        with self.assertRaises(E.ImportError) as cm:
            self.imp('no_such_builtin')
        self.assertEqual(str(cm.exception), 'No module named no_such_builtin')

    def test_dotted_and_return_values(self):
        top = self.imp('pkg.inner.leaf')
        self.assertIs(top, self.modules['pkg'])
        self.assertIs(top.inner, self.modules['pkg.inner'])
        self.assertIs(top.inner.leaf, self.modules['pkg.inner.leaf'])
        self.assertIs(self.imp('pkg.inner.leaf', None, None, ['x']),
                      self.modules['pkg.inner.leaf'])
        self.assertIs(self.imp('pkg', None, None, ()), top)

    def test_fromlist_imports_submodules(self):
        pkg = self.imp('pkg', None, None, ('sub', 'missing'))
        self.assertIs(pkg.sub, self.modules['pkg.sub'])
        self.assertFalse(hasattr(pkg, 'missing'))
        star = self.imp('star', None, None, ('*',))
        self.assertIs(star.sub, self.modules['star.sub'])
        with self.assertRaises(E.TypeError) as cm:
            self.imp('pkg', None, None, [1])
        self.assertEqual(str(cm.exception), "Item in ``from list'' not a string")

    def test_implicit_relative(self):
        self.imp('pkg')
        g = {'__name__': 'pkg.sub'}
        self.assertIs(self.imp('inner', g, None, None), self.modules['pkg.inner'])
        self.assertNotIn('inner', self.modules)
        # a miss inside the package is remembered, then the top level is used
        self.assertIs(self.imp('top', g, None, None), self.modules['top'])
        self.assertIn('pkg.top', self.modules)
        self.assertIsNone(self.modules['pkg.top'])
        tries = len(self.native.imported)
        self.imp('top', g, None, None)
        self.assertEqual(len(self.native.imported), tries)
        # a package's own __init__ imports relative to itself
        pg = {'__name__': 'pkg', '__path__': ['x']}
        self.assertIs(self.imp('sub', pg, None, None), self.modules['pkg.sub'])

    def test_errors(self):
        cases = [(('nosuch',), E.ImportError, 'No module named nosuch'),
                 (('nosuch.sub',), E.ImportError, 'No module named nosuch.sub'),
                 (('pkg.nosuch',), E.ImportError, 'No module named nosuch'),
                 (('top.sub',), E.ImportError, 'No module named sub'),
                 (('',), E.ValueError, 'Empty module name'),
                 (('.a',), E.ValueError, 'Empty module name'),
                 (('pkg..sub',), E.ValueError, 'Empty module name'),
                 ((1,), E.TypeError, '__import__() argument 1 must be string, not int')]
        for args, cls, text in cases:
            with self.subTest(args=args):
                with self.assertRaises(cls) as cm:
                    self.imp(*args)
                self.assertEqual(str(cm.exception), text)

    def test_registry_none_means_missing(self):
        self.modules['ghost'] = None
        with self.assertRaises(E.ImportError):
            self.imp('ghost')
        self.assertNotIn('ghost', self.native.imported)

    def test_reload(self):
        reload = self.b['reload']
        top = self.imp('top')
        top.extra = 1
        top.value = 'changed'
        self.assertIs(reload(top), top)
        self.assertEqual((top.value, top.extra), ('top', 1))
        self.assertIs(self.modules['top'], top)
        sys_mod = self.modules['sys']
        self.assertIs(reload(sys_mod), sys_mod)
        with self.assertRaises(E.TypeError) as cm:
            reload(1)
        self.assertEqual(str(cm.exception), 'reload() argument must be module')
        stray = types.ModuleType('stray')
        with self.assertRaises(E.ImportError) as cm:
            reload(stray)
        self.assertEqual(str(cm.exception), 'reload(): module stray not in sys.modules')

    def test_register_builtin(self):
        made = []
        imports23.register_builtin('errno', lambda imp: made.append(1) or types.ModuleType('errno'))
        try:
            self.assertEqual(self.imp('errno').__name__, 'errno')
            self.assertEqual(made, [1])
        finally:
            imports23._factories.pop('errno')
        with self.assertRaises(ValueError):
            imports23.register_builtin('nosuchbuiltin', lambda imp: None)


if __name__ == '__main__':
    unittest.main()
