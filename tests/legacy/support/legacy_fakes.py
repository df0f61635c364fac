"""A stand-in for the native module ``_legacy`` in the support package's tests.

It provides only what the pure-Python parts call: frames with f_globals /
f_locals / f_code, exc_info, recursion limits, loads/run_code that record
their arguments (no 2.3 code is run: the eval loop is C++), and
archive_import backed by a dict of module factories.
"""

import os
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))
for p in (os.path.join(ROOT, 'script', 'legacy', 'support'), os.path.join(ROOT, 'tools', 'py23c')):
    if p not in sys.path:
        sys.path.insert(0, p)


class FakeCode:
    def __init__(self, data, flags=0, freevars=()):
        self.data = data
        self.co_flags = flags
        self.co_freevars = freevars
        self.co_code = b''


FakeCode.__name__ = 'code'


class FakeFrame:
    def __init__(self, g=None, l=None, flags=0, filename='f.py', name='?', back=None):
        self.f_globals = g if g is not None else {'__name__': '__main__'}
        self.f_locals = l if l is not None else self.f_globals
        self.f_code = types.SimpleNamespace(co_flags=flags, co_filename=filename, co_name=name)
        self.f_back = back
        self.f_lineno = 1


class FakeNative:
    def __init__(self, archives=None):
        self.frame = FakeFrame()
        self.runs = []
        self.archives = archives or {}
        self.modules = None          # set by tests that use archive_import
        self.imported = []
        self.limit = 1000
        self.exc = (None, None, None)
        self.cleared = 0
        self.hooks = []

    def getframe(self, depth=0):
        if depth != 0:
            raise ValueError('call stack is not deep enough')
        return self.frame

    def loads(self, data):
        if not isinstance(data, bytes):
            raise ValueError('bad marshal data')
        return FakeCode(data)

    def run_code(self, code, g, l):
        self.runs.append((code, g, l))
        return 'result'

    def exc_info(self):
        return self.exc

    def exc_clear(self):
        self.cleared += 1
        self.exc = (None, None, None)

    def settrace(self, func):
        self.hooks.append(('trace', func))

    def setprofile(self, func):
        self.hooks.append(('profile', func))

    def call_tracing(self, func, args):
        self.hooks.append(('call_tracing', func, args))
        return func(*args)

    def get_recursion_limit(self):
        return self.limit

    def set_recursion_limit(self, n):
        self.limit = n

    def archive_import(self, name):
        self.imported.append(name)
        factory = self.archives.get(name)
        if factory is None:
            return None
        mod = types.ModuleType(name)
        factory(mod)
        self.modules[name] = mod
        return mod


def fresh_world(archives=None):
    """(native, modules, builtins) of a freshly initialised legacy package."""
    import legacy23
    native = FakeNative(archives)
    legacy23.init(native)
    native.modules = legacy23.modules
    return native, legacy23.modules, legacy23.builtins
