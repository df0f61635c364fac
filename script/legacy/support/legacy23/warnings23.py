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
    stream = vars(sysmod).get('stderr') if sysmod is not None else _hsys.stderr
    if stream is not None:
        stream.write('warning: %s\n' % message)


def _category(category):
    if isinstance(category, str):
        return getattr(_E, category)
    return category


def _function(name):
    """``name`` of the 2.3 program's warnings module, or None without one."""
    modules = current_modules
    module = modules.get('warnings') if modules is not None else None
    return getattr(module, name, None) if module is not None else None


def warn(category, message, stacklevel=1):
    """Issues a 2.3 warning from the 2.3 code running now; raises what the
    program's filters make of it."""
    func = _function('warn')
    if func is None:
        _fallback(message)
        return
    func(message, _category(category), stacklevel)


def warn_explicit(category, message, filename, lineno, module=None, registry=None):
    """As warn, for a place the caller names (the compiler's warnings)."""
    func = _function('warn_explicit')
    if func is None:
        _fallback(message)
        return
    func(message, _category(category), filename, lineno, module, registry)
