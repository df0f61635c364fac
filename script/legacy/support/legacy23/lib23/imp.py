"""imp: 2.3's interface to the import machinery, over this runtime's importer.

Sources are compiled with py23c, the compiler the runtime uses for .py
modules; compiled files must carry 2.3's magic number.
"""
import os as _os
import threading as _threading

from .. import exceptions23 as _exc
from .. import imports23 as _imports
from .. import modules23 as _m23
from .. import types23 as _t23
from . import _winpath
from ._shared import new_module as _new_module

_E = _exc.module

SEARCH_ERROR, PY_SOURCE, PY_COMPILED, C_EXTENSION, PY_RESOURCE = 0, 1, 2, 3, 4
PKG_DIRECTORY, C_BUILTIN, PY_FROZEN, PY_CODERESOURCE, IMP_HOOK = 5, 6, 7, 8, 9

_MAGIC = '\x3b\xf2\x0d\x0a'
# Windows 2.3's table, in its search order
_SUFFIXES = (('.pyd', 'rb', C_EXTENSION), ('.dll', 'rb', C_EXTENSION), ('.py', 'U', PY_SOURCE),
             ('.pyw', 'U', PY_SOURCE), ('.pyc', 'rb', PY_COMPILED))


def _is(test, path):
    """test (isdir, isfile) on the Windows path ``path``."""
    try:
        return test(_winpath.host_path(path))
    except _winpath.BadPath:
        return False


def _str_arg(fname, v, k=1):
    if _t23.is_unicode(v):
        return str.__str__(v)
    if not isinstance(v, str):
        raise _E.TypeError('%s() argument %d must be string, not %s'
                           % (fname, k, _exc.type_name(v)))
    return v


def _file_type():
    from .. import builtins23
    return builtins23.file


def make(importer):
    lock = _threading.RLock()
    held = [0]
    mod = _new_module('imp', 'This module provides the components needed to build your own\n'
                      '__import__ function.  Undocumented functions are obsolete.')

    def export(name, lo, hi):
        def deco(impl):
            def f(*args):
                if hi == 0 and args:
                    raise _E.TypeError('%s() takes no arguments (%d given)' % (name, len(args)))
                _m23.count_check(name, args, lo, hi)
                return impl(*args)
            f.__name__ = f.__qualname__ = name
            setattr(mod, name, f)
            return f
        return deco

    @export('get_magic', 0, 0)
    def get_magic():
        return _MAGIC

    @export('get_suffixes', 0, 0)
    def get_suffixes():
        return [tuple(s) for s in _SUFFIXES]

    @export('new_module', 1, 1)
    def new_module(name):
        m = _new_module(_str_arg('new_module', name))
        return m

    def module_for(name):
        m = importer.modules.get(name)
        if m is None:
            m = _new_module(name)
            m.__builtins__ = importer.modules.get('__builtin__')
            importer.modules[name] = m
        return m

    def run(name, path, code):
        m = module_for(name)
        m.__file__ = path
        importer.native.run_code(code, vars(m))
        return importer.modules.get(name, m)

    def read(path, file, binary):
        if file is not None:
            data = file.read()
            return data.encode('latin-1') if isinstance(data, str) else bytes(data)
        try:
            with open(_winpath.host_path(path), 'rb') as f:
                return f.read()
        except (OSError, _winpath.BadPath) as e:
            raise _E.IOError(e.errno, e.strerror, path)

    @export('load_source', 2, 3)
    def load_source(name, path, file=None):
        name, path = _str_arg('load_source', name), _str_arg('load_source', path, 2)
        from .. import builtins23
        source = read(path, file, False)
        code = builtins23.compile_source(source, path, 'exec')
        return run(name, path, code)

    @export('load_compiled', 2, 3)
    def load_compiled(name, path, file=None):
        name, path = _str_arg('load_compiled', name), _str_arg('load_compiled', path, 2)
        data = read(path, file, True)
        if data[:4] != _MAGIC.encode('latin-1'):
            raise _E.ImportError('Bad magic number in %s' % path)
        try:
            code = importer.native.loads(data[8:])
        except ValueError:
            raise _E.ValueError('bad marshal data')
        return run(name, path, code)

    @export('load_package', 2, 2)
    def load_package(name, path):
        name, path = _str_arg('load_package', name), _str_arg('load_package', path, 2)
        m = module_for(name)
        m.__path__ = [path]
        m.__file__ = path
        found = find_in(['__init__'], [path])
        if found is None:
            raise _E.ImportError('No module named __init__')
        f, p, desc = found
        try:
            return load_module(name, f, p, desc)
        finally:
            if f is not None:
                f.close()

    @export('is_builtin', 1, 1)
    def is_builtin(name):
        name = _str_arg('is_builtin', name)
        if name in ('sys', '__builtin__'):
            return -1
        if name not in _imports.BUILTIN_TABLE or name == '__main__':
            return 0
        return 1

    @export('init_builtin', 1, 1)
    def init_builtin(name):
        name = _str_arg('init_builtin', name)
        if name in importer.modules:
            return importer.modules[name]
        if name not in _imports.BUILTIN_TABLE:
            return None
        m = importer._builtin(name)
        if m is not None:
            importer.modules[name] = m
        return m

    @export('is_frozen', 1, 1)
    def is_frozen(name):
        _str_arg('is_frozen', name)
        return False

    @export('init_frozen', 1, 1)
    def init_frozen(name):
        _str_arg('init_frozen', name)
        return None

    @export('get_frozen_object', 1, 1)
    def get_frozen_object(name):
        raise _E.ImportError('No such frozen object named %s' % _str_arg('get_frozen_object',
                                                                          name))

    def find_in(names, path):
        name = names[0]
        for folder in path:
            if not isinstance(folder, str):
                continue
            base = folder + '\\' + name if folder else name
            if _is(_os.path.isdir, base) and any(
                    _is(_os.path.isfile, base + '\\__init__' + s) for s in ('.py', '.pyc')):
                return None, _os.path.join(folder, name), ('', '', PKG_DIRECTORY)
            for suffix, mode, kind in _SUFFIXES:
                if _is(_os.path.isfile, base + suffix):
                    if kind == C_EXTENSION:
                        continue
                    pathname = _os.path.join(folder, name) + suffix
                    f = _file_type()(pathname, 'rb' if mode == 'rb' else 'r')
                    return f, pathname, (suffix, mode, kind)
        return None

    @export('find_module', 1, 2)
    def find_module(name, path=None):
        name = _str_arg('find_module', name)
        if path is None:
            if name in _imports.BUILTIN_TABLE and name != '__main__':
                return None, name, ('', '', C_BUILTIN)
            sysmod = importer.modules.get('sys')
            path = getattr(sysmod, 'path', None)
            if not isinstance(path, list):
                path = importer._program_folders()
        elif not isinstance(path, list):
            raise _E.ImportError('sys.path must be a list of directory names')
        found = find_in([name], path)
        if found is None:
            raise _E.ImportError('No module named %s' % name)
        return found

    @export('load_module', 4, 4)
    def load_module(name, file, pathname, description):
        name = _str_arg('load_module', name)
        pathname = _str_arg('load_module', pathname, 3)
        if not isinstance(description, tuple) or len(description) != 3:
            raise _E.TypeError('load_module() argument 4 must be sequence of length 3, not %s'
                               % _exc.type_name(description))
        kind = _m23.to_int(description[2])
        if file is not None and not isinstance(file, _file_type()):
            raise _E.TypeError('load_module() argument 2 must be file, not %s'
                               % _exc.type_name(file))
        if kind == PY_SOURCE:
            return load_source(name, pathname, file)
        if kind == PY_COMPILED:
            return load_compiled(name, pathname, file)
        if kind == PKG_DIRECTORY:
            return load_package(name, pathname)
        if kind == C_BUILTIN:
            m = init_builtin(name)
            if m is None:
                raise _E.ImportError('No module named %s' % name)
            return m
        raise _E.ImportError("Don't know how to import %s (type code %d)" % (name, kind))

    @export('lock_held', 0, 0)
    def lock_held():
        return held[0] > 0

    @export('acquire_lock', 0, 0)
    def acquire_lock():
        lock.acquire()
        held[0] += 1

    @export('release_lock', 0, 0)
    def release_lock():
        if held[0] <= 0:
            raise _E.RuntimeError('not holding the import lock')
        held[0] -= 1
        lock.release()

    for k in ('SEARCH_ERROR', 'PY_SOURCE', 'PY_COMPILED', 'C_EXTENSION', 'PY_RESOURCE',
              'PKG_DIRECTORY', 'C_BUILTIN', 'PY_FROZEN', 'PY_CODERESOURCE', 'IMP_HOOK'):
        setattr(mod, k, globals()[k])
    return mod
