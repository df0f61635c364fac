"""The per-pass 2.3 ``long`` and ``unicode`` types.

The native side makes fresh types each pass and hands them over through
``set_types``; until it does (and in the unit tests) plain subclasses stand
in, so the rest of the package never has to import the native module.
"""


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
