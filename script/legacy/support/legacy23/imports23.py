"""2.3's import machinery over the legacy module registry.

Lookup order for one dotted component: the registry (None there means "known
not to exist"), the legacy built-in module table (top-level names only), then
the game archives through the native side, then packages (folders with an
__init__ module) in the program's folder and, for submodules, in the parent's
__path__, which the native side does not look into.
"""

import sys as _hsys
from . import hosttypes as _types

from . import exceptions23 as _exc
from . import modules23 as _modules23
from . import types23 as _t23

_E = _exc.module

# Names of 2.3's Windows built-in modules this runtime knows about.  A name
# with no factory yet is reported missing, as 2.3 reports a module it cannot
# find.
BUILTIN_TABLE = ('__builtin__', '__main__', 'sys', 'exceptions', 'cmath', 'errno',
                 'itertools', 'gc', '_sre', 'math', 'new', 'nt', 'operator', 'signal',
                 'strop', 'struct', 'time', 'cStringIO', 'cPickle', '_weakref', 'marshal',
                 'imp')

# name -> factory(importer) returning a fresh module; other parts of the
# runtime add theirs with register_builtin.
_factories = {
    'math': lambda imp: _modules23.make_math(),
    'time': lambda imp: _modules23.make_time(),
}


def _make_future():
    # 2.3's __future__ as data: the feature records a program can name.
    mod = _t23.module('__future__')
    mod.__file__ = '__future__.py'

    class _Feature:
        def __init__(self, optional, mandatory, flag):
            self.optional = optional
            self.mandatory = mandatory
            self.compiler_flag = flag

        def getOptionalRelease(self):
            return self.optional

        def getMandatoryRelease(self):
            return self.mandatory

        def __repr__(self):
            return '_Feature' + repr((self.optional, self.mandatory, self.compiler_flag))

    _Feature.__module__ = '__future__'
    mod._Feature = _Feature
    mod.all_feature_names = ['nested_scopes', 'generators', 'division']
    mod.__all__ = ['all_feature_names'] + mod.all_feature_names
    mod.nested_scopes = _Feature((2, 1, 0, 'beta', 1), (2, 2, 0, 'alpha', 0), 0x0010)
    mod.generators = _Feature((2, 2, 0, 'alpha', 1), (2, 3, 0, 'final', 0), 0x1000)
    mod.division = _Feature((2, 2, 0, 'alpha', 2), (3, 0, 0, 'alpha', 0), 0x2000)
    mod.CO_NESTED = 0x0010
    mod.CO_GENERATOR_ALLOWED = 0x1000
    mod.CO_FUTURE_DIVISION = 0x2000
    return mod


# The frozen modules every 2.3 build carried (its test of freezing): name ->
# (is a package, source). They come before the archives, as 2.3 looked for
# frozen modules before its path.
FROZEN = {
    '__hello__': (False, "print 'Hello world...'\n"),
    '__phello__': (True, "print 'Hello world...'\n"),
    '__phello__.spam': (False, "print 'Hello world...'\n"),
}


def frozen_code(native, name):
    """The code object of frozen module ``name`` (compiled as 2.3 froze it,
    from hello.py), or None."""
    entry = FROZEN.get(name)
    if entry is None:
        return None
    import py23c
    return native.loads(py23c.dumps(py23c.compile(entry[1].encode('latin-1'), 'hello.py')))


# Found only when neither the archives nor the program's folder hold one.
_fallbacks = {'__future__': _make_future}


def _path():
    # Only imports from folders need it: os brings collections.abc along.
    import os
    return os.path


def _lib_factory(name):
    """The maker of built-in module `name` from package lib23, if it has one:
    lib23/<name>.py defines make(importer) returning the module."""
    # importlib itself would bring the host's warnings module along.
    try:
        __import__('legacy23.lib23.' + name)
        mod = _hsys.modules['legacy23.lib23.' + name]
    except ModuleNotFoundError as e:
        if e.name == 'legacy23.lib23.' + name:
            return None
        raise
    return mod.make


def register_builtin(name, factory):
    """Makes ``import name`` build a module with ``factory(importer)`` (once per pass)."""
    if name not in BUILTIN_TABLE:
        raise ValueError('%r is not in the legacy built-in table' % name)
    _factories[name] = factory


current = None


class Importer:
    """One pass's import state: the native module, the registry and builtins."""

    def __init__(self, native, modules):
        self.native = native
        self.modules = modules
        self.builtins = None        # the __builtin__ dict, once made

    # -- finding one module

    def _builtin(self, name):
        if name == '__main__':
            main = _t23.module('__main__')
            main.__builtins__ = self.modules.get('__builtin__')
            return main
        factory = _factories.get(name) or _lib_factory(name)
        if factory is None:
            return None
        return _t23.builtin_functions(factory(self))

    def _find(self, fullname, top_level):
        """The module called fullname, or None when nothing provides it."""
        if top_level and fullname in BUILTIN_TABLE:
            mod = self._builtin(fullname)
            if mod is not None:
                self.modules[fullname] = mod
                return mod
        if fullname in FROZEN:
            return self.init_frozen(fullname)
        archive_import = getattr(self.native, 'archive_import', None)
        if archive_import is None:
            return None
        mod = archive_import(fullname)
        if mod is None:
            return self._fallback(fullname)
        # The native side registers the module; keep whatever it registered.
        return _t23.as_module(self.modules.get(fullname, mod))

    def init_frozen(self, fullname):
        """Runs frozen module ``fullname`` as a new module (registered first,
        as every import does); None when there is no such frozen module."""
        code = frozen_code(self.native, fullname)
        if code is None:
            return None
        mod = _types.ModuleType(fullname)
        mod.__file__ = '<frozen>'
        if FROZEN[fullname][0]:
            mod.__path__ = fullname     # a string, as 2.3 set it for frozen packages
        mod.__builtins__ = self.modules.get('__builtin__')
        self.modules[fullname] = mod
        self.native.run_code(code, vars(mod))
        return self.modules.get(fullname, mod)

    def _fallback(self, fullname):
        """Modules every 2.3 installation had, for content that ships no Lib."""
        factory = _fallbacks.get(fullname)
        if factory is None:
            return None
        mod = factory()
        self.modules[fullname] = mod
        return mod

    # -- packages and their modules in folders

    _SUFFIXES = ('.pyc', '.pyo', '.py')

    def _program_folders(self):
        argv = getattr(self.modules.get('sys'), 'argv', None)
        if not argv or not isinstance(argv[0], str) or not argv[0]:
            return []
        return [_path().dirname(argv[0]) or '.']

    def _locate(self, subname, folders):
        """(file, package folder or None) for subname in folders, or None."""
        for folder in folders:
            if not isinstance(folder, str):
                continue
            pkgdir = _path().join(folder, subname)
            if _path().isdir(pkgdir):
                for suffix in self._SUFFIXES:
                    init = _path().join(pkgdir, '__init__' + suffix)
                    if _path().isfile(init):
                        return init, pkgdir
            for suffix in self._SUFFIXES:
                path = _path().join(folder, subname + suffix)
                if _path().isfile(path):
                    return path, None
        return None

    def _code_of(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        if path.endswith('.py'):
            from . import builtins23
            return builtins23.compile_source(data, path, 'exec', optimize=0)
        if len(data) < 8 or data[:4] != b'\x3b\xf2\x0d\x0a':
            raise _E.ImportError('Bad magic number in %s' % path)
        return self.native.loads(data[8:])

    def _run_file(self, module, path):
        self.native.run_code(self._code_of(path), vars(module))

    def _find_in_folders(self, parent, subname, fullname):
        folders = self._program_folders() if parent is None else getattr(parent, '__path__', None)
        if not isinstance(folders, list):
            return None
        found = self._locate(subname, folders)
        if found is None:
            return None
        path, pkgdir = found
        mod = _t23.module(fullname)
        mod.__file__ = path
        if pkgdir is not None:
            mod.__path__ = [pkgdir]
        mod.__builtins__ = self.modules.get('__builtin__')
        # registered before it runs, and left registered if it fails, as in 2.3
        self.modules[fullname] = mod
        self._run_file(mod, path)
        return self.modules.get(fullname, mod)

    def import_submodule(self, parent, subname, fullname):
        """2.3's import_submodule: the module, or None when not found."""
        if fullname in self.modules:
            return self.modules[fullname]
        if parent is not None and not hasattr(parent, '__path__'):
            return None
        if parent is not None and isinstance(getattr(parent, '__path__', None), str):
            # a frozen package holds only frozen modules
            mod = self.init_frozen(fullname)
        elif parent is not None:
            mod = self._find_in_folders(parent, subname, fullname)
            if mod is None:
                mod = self._find(fullname, False)
        else:
            mod = self._find(fullname, True)
            if mod is None:
                mod = self._find_in_folders(None, subname, fullname)
        if mod is None:
            return None
        if parent is not None:
            setattr(parent, subname, mod)
        return mod

    # -- the dotted walk

    def _parent(self, globals):
        if not isinstance(globals, dict):
            return None
        name = globals.get('__name__')
        if not isinstance(name, str):
            return None
        if '__path__' not in globals:
            if '.' not in name:
                return None
            name = name.rsplit('.', 1)[0]
        # 2.3 raised SystemError for an unloaded parent; scripts never see
        # that, and treating it as "no parent" keeps absolute imports working.
        parent = self.modules.get(name)
        return parent

    def _load_next(self, mod, altmod, rest, prefix):
        """Imports the first component of ``rest`` below ``mod``; returns (module, name)."""
        head, _, _ = rest.partition('.')
        if not head:
            raise _E.ValueError('Empty module name')
        fullname = prefix + '.' + head if prefix else head
        result = self.import_submodule(mod, head, fullname)
        if result is None and altmod is not mod:
            result = self.import_submodule(altmod, head, head)
            if result is not None:
                self.modules[fullname] = None   # remember the relative miss
                fullname = head
        if result is None:
            raise _E.ImportError('No module named %s' % rest)
        return result, fullname

    def ensure_fromlist(self, mod, fullname, fromlist, recursive=False):
        if not hasattr(mod, '__path__'):
            return
        for item in fromlist:
            if not isinstance(item, str):
                raise _E.TypeError("Item in ``from list'' not a string")
            if item == '*':
                if recursive:
                    continue
                names = getattr(mod, '__all__', None)
                if names is not None:
                    self.ensure_fromlist(mod, fullname, names, True)
                continue
            if not hasattr(mod, item):
                self.import_submodule(mod, item, fullname + '.' + item)

    def import_module(self, name, globals=None, locals=None, fromlist=None):
        if not isinstance(name, str):
            raise _E.TypeError('__import__() argument 1 must be string, not %s'
                               % _exc.type_name(name))
        name = str(name)    # a 2.3 unicode name is converted like any 's' argument
        if not name:
            raise _E.ValueError('Empty module name')
        parent = self._parent(globals)
        prefix = parent.__name__ if parent is not None else ''
        head, fullname = self._load_next(parent, None, name, prefix)
        tail = head
        rest = name.partition('.')[2] if '.' in name else None
        while rest is not None:
            if not rest:
                raise _E.ValueError('Empty module name')
            tail, fullname = self._load_next(tail, tail, rest, fullname)
            rest = rest.partition('.')[2] if '.' in rest else None
        if not fromlist:
            return head
        self.ensure_fromlist(tail, fullname, fromlist)
        return tail

    def reload(self, module):
        if not isinstance(module, _types.ModuleType):
            raise _E.TypeError('reload() argument must be module')
        name = getattr(module, '__name__', None)
        if not isinstance(name, str) or self.modules.get(name) is not module:
            raise _E.ImportError('reload(): module %s not in sys.modules' % name)
        if name in ('sys', '__builtin__', 'exceptions', '__main__'):
            return module
        parent = None
        if '.' in name:
            parent = self.modules.get(name.rsplit('.', 1)[0])
            if parent is None:
                raise _E.ImportError('reload(): parent %s not in sys.modules'
                                     % name.rsplit('.', 1)[0])
        fresh = None
        path = getattr(module, '__file__', None)
        if '.' in name and isinstance(path, str) and _path().isfile(path):
            # a package module from a folder: run it again in its own namespace
            source = path[:-1] if path[-4:] in ('.pyc', '.pyo') else path
            self._run_file(module, source if _path().isfile(source) else path)
            return module
        if '.' not in name and name in _factories:
            fresh = _factories[name](self)
        else:
            archive_import = getattr(self.native, 'archive_import', None)
            if archive_import is not None:
                del self.modules[name]
                try:
                    fresh = archive_import(name)
                finally:
                    fresh = self.modules.get(name, fresh)
                    self.modules[name] = module
        if fresh is None:
            raise _E.ImportError('No module named %s' % name.rsplit('.', 1)[-1])
        # 2.3 re-runs the module in its old namespace: names it no longer
        # defines survive and the module object keeps its identity.
        if fresh is not module:
            vars(module).update(vars(fresh))
        return module


# sys names 2.3 set to None, and streams it put back, before clearing modules:
# user values hide there and their destructors would otherwise run last.
_SYS_DELETES = ('path', 'argv', 'ps1', 'ps2', 'exitfunc', 'exc_type', 'exc_value',
                'exc_traceback', 'last_type', 'last_value', 'last_traceback')
_SYS_FILES = (('stdin', '__stdin__'), ('stdout', '__stdout__'), ('stderr', '__stderr__'))
_KEPT = ('__builtin__', 'sys', 'exceptions')


def _clear_module(module):
    """Module teardown as 2.3 did it: names with one leading underscore become
    None first, then every name but __builtins__, so that the destructors of
    module globals run in a predictable order and while the module's other
    names still exist."""
    d = vars(module)
    for key in list(d):
        if key[:1] == '_' and key[1:2] != '_' and d.get(key) is not None:
            d[key] = None
    for key in list(d):
        if key != '__builtins__' and d.get(key) is not None:
            d[key] = None


def _only_in_registry(modules, name):
    # The registry's reference and getrefcount's own argument.
    return _hsys.getrefcount(modules[name]) <= 2


def cleanup(shared):
    """2.3's end of the interpreter over this pass's registry: the special
    names, __main__, then modules nobody else holds, repeatedly, then the
    rest. Modules in ``shared`` (the engine's, the same objects in the host
    world) and the ones the runtime itself needs stay as they are."""
    importer = current
    if importer is None:
        return
    modules = importer.modules
    builtin = modules.get('__builtin__')
    if isinstance(builtin, _types.ModuleType):
        vars(builtin)['_'] = None
    sysmod = modules.get('sys')
    if isinstance(sysmod, _types.ModuleType):
        d = vars(sysmod)
        for name in _SYS_DELETES:
            d[name] = None
        for name, saved in _SYS_FILES:
            d[name] = d.get(saved)

    def clearable(name):
        mod = modules.get(name)
        return (isinstance(mod, _types.ModuleType) and name not in _KEPT
                and name not in shared)

    def clear(name):
        mod = modules[name]
        _clear_module(mod)
        modules[name] = None
        del mod

    if clearable('__main__'):
        clear('__main__')
    done = True
    while done:
        done = False
        for name in list(modules):
            if clearable(name) and _only_in_registry(modules, name):
                clear(name)
                done = True
    for name in list(modules):
        if clearable(name):
            clear(name)


def make_registry(native):
    """A fresh legacy sys.modules for one pass (with ``exceptions`` in it)."""
    global current
    modules = {'exceptions': _exc.module}
    current = Importer(native, modules)
    return modules


def legacy_import(name, globals=None, locals=None, fromlist=None):
    """2.3's ``__import__``."""
    return current.import_module(name, globals, locals, fromlist)


legacy_import.__name__ = legacy_import.__qualname__ = '__import__'


def legacy_reload(module):
    return current.reload(module)


legacy_reload.__name__ = legacy_reload.__qualname__ = 'reload'
