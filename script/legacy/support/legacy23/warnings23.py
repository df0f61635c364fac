"""Warnings the runtime itself gives, the way 2.3's interpreter gave them.

2.3 handed every warning of its own (a float where an int was expected, hex()
of a negative int, a left shift losing bits ...) to ``warnings.warn`` of the
2.3 ``warnings`` module, which it imported at start-up from the library
(a game ships it under Lib).  Without that module the warning was one line,
"warning: MESSAGE", on standard error.  Either way the filters are the 2.3
program's own: ``filterwarnings("error")`` turns the warning into the
exception it names.
"""

import sys as _hsys

from . import exceptions23 as _exc

_E = _exc.module

current_modules = None      # this pass's legacy sys.modules


def _fallback(message):
    sysmod = current_modules.get('sys') if current_modules is not None else None
    stream = getattr(sysmod, 'stderr', None) or _hsys.stderr
    stream.write('warning: %s\n' % message)


def _category(category):
    if isinstance(category, str):
        return getattr(_E, category)
    return category


def warn(category, message, stacklevel=1):
    """Issues a 2.3 warning from the 2.3 code running now; raises what the
    program's filters make of it."""
    category = _category(category)
    modules = current_modules
    module = modules.get('warnings') if modules is not None else None
    func = getattr(module, 'warn', None) if module is not None else None
    if func is None:
        _fallback(message)
        return
    func(message, category, stacklevel)


def warn_explicit(category, message, filename, lineno, module=None, registry=None):
    """As warn, for a place the caller names (the compiler's warnings)."""
    category = _category(category)
    modules = current_modules
    mod = modules.get('warnings') if modules is not None else None
    func = getattr(mod, 'warn_explicit', None) if mod is not None else None
    if func is None:
        _fallback(message)
        return
    func(message, category, filename, lineno, module, registry)
