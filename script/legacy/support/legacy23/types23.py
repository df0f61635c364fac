"""The per-pass 2.3 ``long`` and ``unicode`` types.

The native side makes fresh types each pass and hands them over through
``set_types``; until it does (and in the unit tests) plain subclasses stand
in, so the rest of the package never has to import the native module.

Also the one module type of the legacy world, and the maker of 2.3's
built-in functions.
"""
from . import hosttypes as _types
import _weakref


class long(int):
    """Stand-in 2.3 long until the native side provides its own."""
    __slots__ = ()


class unicode(str):
    """Stand-in 2.3 unicode until the native side provides its own."""
    __slots__ = ()


long23 = long
unicode23 = unicode

INT_MIN = -2 ** 31
INT_MAX = 2 ** 31 - 1


_listeners = []


def on_set_types(callback):
    """Registers callback() to run after set_types (tables keyed by type)."""
    _listeners.append(callback)


def set_types(long_type, unicode_type):
    global long23, unicode23
    long23 = long_type
    unicode23 = unicode_type
    for callback in _listeners:
        callback()


def is_long(v):
    """True when v, a host int, is a 2.3 long (explicitly or by size)."""
    return isinstance(v, long23) or not INT_MIN <= v <= INT_MAX


def is_unicode(v):
    return isinstance(v, unicode23)


def to_unicode(s):
    """Wraps a host str as a 2.3 unicode (already-unicode values pass through)."""
    if type(s) is unicode23:
        return s
    return unicode23(s)


class WeakKeys:
    """The little of WeakKeyDictionary and WeakSet the support code uses;
    weakref.py would bring collections.abc into every start."""

    def __init__(self):
        entries = self._entries = {}

        def forget(key):
            entries.pop(key, None)
        self._forget = forget

    def __setitem__(self, key, value):
        self._entries[_weakref.ref(key, self._forget)] = value

    def get(self, key, default=None):
        return self._entries.get(_weakref.ref(key), default)

    def add(self, key):
        self[key] = None

    def discard(self, key):
        self._entries.pop(_weakref.ref(key), None)

    def __contains__(self, key):
        try:
            wr = _weakref.ref(key)
        except TypeError:
            return False
        return wr in self._entries


# module -> callable(name) giving the attributes it computes when read
_computed = WeakKeys()


def _computed_attr(name):
    # sys.exc_type & co.: a value stored in the module wins, as 2.3's did
    def get(self):
        d = self.__dict__
        if name in d:
            return d[name]
        compute = _computed.get(self)
        if compute is None:
            raise AttributeError("'module' object has no attribute '%s'" % name)
        return compute(name)

    def set(self, value):
        self.__dict__[name] = value

    def delete(self):
        self.__dict__.pop(name, None)
    return property(get, set, delete)


# modules made by module.__new__ whose __init__ has not run yet
_blank = WeakKeys()
_host_dict = _types.ModuleType.__dict__['__dict__'].__get__


class module(_types.ModuleType):
    exc_type = _computed_attr('exc_type')
    exc_value = _computed_attr('exc_value')
    exc_traceback = _computed_attr('exc_traceback')

    def __new__(cls, *args, **kw):
        mod = _types.ModuleType.__new__(cls, *args, **kw)
        _blank.add(mod)
        return mod

    @property
    def __dict__(self):
        # 2.3 made a module's dict in __init__: a bare one had none
        return None if self in _blank else _host_dict(self)

    def __init__(self, name, doc=None):
        _blank.discard(self)
        _types.ModuleType.__init__(self, name, doc)
        # the host's import bookkeeping would show in dir(); 2.3 had none
        d = vars(self)
        for key in ('__loader__', '__package__', '__spec__'):
            d.pop(key, None)


module.__module__ = '__builtin__'
module.__doc__ = ('module(name[, doc])\n\nCreate a module object.\nThe name must be a '
                  'string; the optional doc argument can have any type.')


def new_module(name, doc=None):
    return module(name, doc)


def compute_attrs(mod, compute):
    """Makes ``mod`` answer sys's exc_* names with ``compute(name)``."""
    _computed[mod] = compute


def as_module(mod):
    """A host module seen by the legacy world becomes one of its modules."""
    if type(mod) is _types.ModuleType:
        mod.__class__ = module
    return mod


_make_builtin = None
_body_type = None


def set_builtin_maker(make):
    global _make_builtin, _body_type
    _make_builtin = make
    _body_type = type(make(len, '__builtin__').__self__) if make is not None else None


def is_builtin_body(obj):
    """True for the __self__ of a built-in function made by builtin_functions."""
    return _body_type is not None and type(obj) is _body_type


def builtin(func, module_name):
    """``func`` as a built-in function of module ``module_name``: for a
    module that also keeps the function itself (and compares with it)."""
    return func if _make_builtin is None else _make_builtin(func, module_name)


def builtin_functions(mod, module_name=None):
    """Turns the support code's Python functions in ``mod`` (a module or a
    dict) into host builtin_function_or_method objects, the type 2.3's C
    functions had; a function named twice stays one object."""
    if _make_builtin is None:
        return mod
    d = mod if isinstance(mod, dict) else vars(mod)
    if module_name is None:
        module_name = d.get('__name__')
    made = {}
    for key, value in list(d.items()):
        if type(value) is not _types.FunctionType:
            continue
        if not str(getattr(value, '__module__', '')).startswith('legacy23'):
            continue
        f = made.get(id(value))
        if f is None:
            f = made[id(value)] = _make_builtin(value, module_name)
        d[key] = f
    return mod
