"""Helpers the lib23 modules share (not a 2.3 module itself: the import
machinery only serves names listed in its built-in table)."""
import types as _types


def new_module(name, doc=None):
    """A module object that lists only what 2.3's module of that name had:
    the host's import bookkeeping attributes would show up in dir()."""
    mod = _types.ModuleType(name, doc)
    for key in ('__loader__', '__package__', '__spec__'):
        vars(mod).pop(key, None)
    return mod
