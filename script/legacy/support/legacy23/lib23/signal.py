"""signal: 2.3's handler registry, with Windows' signal numbers.

Handlers are recorded and reported back but no operating-system handler is
installed: the engine owns SIGINT and SIGTERM for its own shutdown, and a
script must not be able to take them over.
"""
from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import types23 as _t23
from ._shared import new_module as _new_module

_E = _exc.module

# MSVC's <signal.h>
_SIGNALS = {'SIGINT': 2, 'SIGILL': 4, 'SIGFPE': 8, 'SIGSEGV': 11, 'SIGTERM': 15,
            'SIGBREAK': 21, 'SIGABRT': 22}
_NSIG = 23
SIG_DFL, SIG_IGN = 0, 1


def make(importer):
    mod = _new_module('signal')

    def default_int_handler(*args):
        raise _E.KeyboardInterrupt()

    default_int_handler.__name__ = default_int_handler.__qualname__ = 'default_int_handler'
    default_int_handler = _t23.builtin(default_int_handler, 'signal')
    handlers = {n: SIG_DFL for n in range(1, _NSIG)}
    handlers[_SIGNALS['SIGINT']] = default_int_handler

    def number(v):
        n = _m23.to_int(v)
        if not 1 <= n < _NSIG:
            raise _E.ValueError('signal number out of range')
        return n

    def signal(*args):
        _m23.count_check('signal', args, 2, 2)
        n = number(args[0])
        handler = args[1]
        if handler is SIG_IGN or handler is SIG_DFL or (isinstance(handler, int) and
                                                        handler in (0, 1)):
            pass
        elif not callable(handler):
            raise _E.TypeError('signal handler must be signal.SIG_IGN, signal.SIG_DFL, '
                               'or a callable object')
        if n not in _SIGNALS.values():
            # Windows' signal() refuses numbers it does not define
            raise _E.RuntimeError(22, 'Invalid argument')
        old = handlers[n]
        handlers[n] = handler
        return old

    def getsignal(*args):
        _m23.count_check('getsignal', args, 1, 1)
        return handlers[number(args[0])]

    mod.signal = signal
    mod.getsignal = getsignal
    mod.default_int_handler = default_int_handler
    mod.SIG_DFL, mod.SIG_IGN, mod.NSIG = SIG_DFL, SIG_IGN, _NSIG
    for k, v in _SIGNALS.items():
        setattr(mod, k, v)
    return mod
