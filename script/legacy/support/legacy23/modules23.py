"""2.3's built-in ``math`` and ``time`` modules, made fresh for each pass."""

import math as _m
import time as _t

from . import exceptions23 as _exc
from . import types23 as _types23

_E = _exc.module


# 2.3's builtins taking one object without a format string worded the count
# error their own way.
_ONE_ARG_BUILTINS = frozenset(('abs', 'callable', 'hash', 'hex', 'id', 'len', 'oct', 'ord',
                               'reload', 'repr'))


def count_check(name, args, lo, hi):
    """2.3's PyArg_ParseTuple count error for NAME() with lo..hi arguments."""
    n = len(args)
    if lo <= n <= hi:
        return
    if lo == hi:
        how = 'exactly'
    elif n < lo:
        how = 'at least'
    else:
        how = 'at most'
    want = lo if n < lo else hi
    if name in _ONE_ARG_BUILTINS:
        raise _E.TypeError('%s() takes exactly one argument (%d given)' % (name, n))
    raise _E.TypeError('%s() takes %s %d argument%s (%d given)'
                       % (name, how, want, '' if want == 1 else 's', n))


def unpack_check(name, args, lo, hi):
    """2.3's PyArg_UnpackTuple count error ('NAME expected N arguments, got G')."""
    n = len(args)
    if lo <= n <= hi:
        return
    if lo == hi:
        how = ''
    elif n < lo:
        how = 'at least '
    else:
        how = 'at most '
    raise _E.TypeError('%s expected %s%d arguments, got %d' % (name, how, lo if n < lo else hi, n))


def to_float(x):
    """2.3's 'd' conversion: numbers and objects with __float__; otherwise TypeError."""
    if isinstance(x, float):
        return x
    if isinstance(x, int):
        try:
            return float(x)
        except OverflowError:
            raise _E.OverflowError('long int too large to convert to float')
    if isinstance(x, str) or not hasattr(type(x), '__float__'):
        raise _E.TypeError('a float is required')
    try:
        return float(x)
    except (TypeError, ValueError):
        raise _E.TypeError('a float is required')


def to_int(x):
    """2.3's 'i' conversion (floats truncate, with 2.3's warning)."""
    if isinstance(x, float):
        from . import warnings23
        warnings23.warn('DeprecationWarning', 'integer argument expected, got float')
        x = int(x)
    if isinstance(x, int) and not isinstance(x, bool):
        if not -2 ** 31 <= x < 2 ** 31:
            raise _E.OverflowError('long int too large to convert to int')
        return int(x)
    if isinstance(x, bool):
        return int(x)
    if hasattr(type(x), '__int__') and not isinstance(x, str):
        return to_int(int(x))
    raise _E.TypeError('an integer is required')


# ---------------------------------------------------------------- math

def _math_call(fn, *xs):
    try:
        r = fn(*xs)
    except ValueError:
        raise _E.ValueError('math domain error')
    except OverflowError:
        raise _E.OverflowError('math range error')
    if isinstance(r, float) and _m.isinf(r) and not any(_m.isinf(x) for x in xs):
        raise _E.OverflowError('math range error')
    return r


def _unary(name, fn):
    def f(*args):
        count_check(name, args, 1, 1)
        return _math_call(fn, to_float(args[0]))
    f.__name__ = f.__qualname__ = name
    return f


def _binary(name, fn):
    def f(*args):
        count_check(name, args, 2, 2)
        return _math_call(fn, to_float(args[0]), to_float(args[1]))
    f.__name__ = f.__qualname__ = name
    return f


def _big_log(x, fn):
    # 2.3 takes logarithms of longs of any size (beyond float range).
    if isinstance(x, _types23.long23) and x <= 0:
        raise _E.ValueError('math domain error')
    if isinstance(x, int) and not isinstance(x, bool) and x > 0:
        try:
            return fn(float(x))
        except OverflowError:
            pass
        shift = x.bit_length() - 60
        return fn(float(x >> shift)) + shift * fn(2.0)
    x = to_float(x)
    if x == 0:
        raise _E.OverflowError('math range error')
    return _math_call(fn, x)


def _log(*args):
    unpack_check('log', args, 1, 2)
    num = _big_log(args[0], _m.log)
    if len(args) == 1:
        return num
    den = _big_log(args[1], _m.log)
    if den == 0:
        raise _E.ZeroDivisionError('float division')
    return num / den


def _log10(*args):
    count_check('log10', args, 1, 1)
    return _big_log(args[0], _m.log10)


def _pow(*args):
    count_check('pow', args, 2, 2)
    x, y = to_float(args[0]), to_float(args[1])
    if x == 0 and y < 0:
        raise _E.OverflowError('math range error')
    return _math_call(_m.pow, x, y)


def _frexp(*args):
    count_check('frexp', args, 1, 1)
    return _m.frexp(to_float(args[0]))


def _ldexp(*args):
    count_check('ldexp', args, 2, 2)
    return _math_call(_m.ldexp, to_float(args[0]), to_int(args[1]))


def _modf(*args):
    count_check('modf', args, 1, 1)
    return _m.modf(to_float(args[0]))


_MATH_UNARY = ('acos', 'asin', 'atan', 'cos', 'cosh', 'exp', 'fabs', 'sin', 'sinh', 'sqrt',
               'tan', 'tanh', 'degrees', 'radians')


def make_math():
    mod = _types23.module('math', 'This module is always available.  It provides access '
                           'to the\nmathematical functions defined by the C standard.')
    for name in _MATH_UNARY:
        setattr(mod, name, _unary(name, getattr(_m, name)))
    mod.ceil = _unary('ceil', lambda x: float(_m.ceil(x)) if _m.isfinite(x) else x)
    mod.floor = _unary('floor', lambda x: float(_m.floor(x)) if _m.isfinite(x) else x)
    mod.atan2 = _binary('atan2', _m.atan2)
    mod.fmod = _binary('fmod', _m.fmod)
    mod.hypot = _binary('hypot', _m.hypot)
    mod.pow = _pow
    mod.log = _log
    mod.log10 = _log10
    mod.frexp = _frexp
    mod.ldexp = _ldexp
    mod.modf = _modf
    mod.pi = _m.pi
    mod.e = _m.e
    return mod


# ---------------------------------------------------------------- time

_FIELDS = ('tm_year', 'tm_mon', 'tm_mday', 'tm_hour', 'tm_min', 'tm_sec', 'tm_wday',
           'tm_yday', 'tm_isdst')


class struct_time(tuple):
    """2.3's time tuple: a 9-tuple whose items are also tm_* attributes."""
    __slots__ = ()
    n_fields = n_sequence_fields = 9
    n_unnamed_fields = 0

    def __new__(cls, seq):
        seq = tuple(seq)
        if len(seq) != 9:
            raise _E.TypeError('time.struct_time() takes a 9-sequence (%d-sequence given)'
                               % len(seq))
        return tuple.__new__(cls, seq)

    def __repr__(self):
        return repr(tuple(self))

    def __reduce__(self):
        return (struct_time, (tuple(self),))


struct_time.__module__ = 'time'
for _i, _f in enumerate(_FIELDS):
    setattr(struct_time, _f, property(lambda self, _i=_i: tuple.__getitem__(self, _i)))


def _secs(name, args):
    count_check(name, args, 0, 1)
    if not args:
        return _t.time()
    return to_float(args[0])


def _as_tm(name, args, argno=1):
    """A host struct_time from an optional 2.3 time tuple argument."""
    if len(args) < argno:
        return _t.localtime()
    t = args[argno - 1]
    if not isinstance(t, (tuple, list)) or isinstance(t, str):
        raise _E.TypeError('%s() argument %d must be sequence of length 9, not %s'
                           % (name, argno, _exc.type_name(t)))
    if len(t) != 9:
        raise _E.TypeError('argument must be sequence of length 9, not %d' % len(t))
    vals = [to_int(v) for v in t]
    if 0 <= vals[0] < 100:
        # accept2dyear: 2.3 maps 0-68 to 20xx and 69-99 to 19xx.
        vals[0] += 2000 if vals[0] < 69 else 1900
    try:
        return _t.struct_time(vals)
    except (TypeError, ValueError) as e:
        raise _E.ValueError(str(e))


def _convert(fn, name):
    def f(*args):
        try:
            return struct_time(fn(_secs(name, args)))
        except (OverflowError, OSError, ValueError):
            raise _E.ValueError('timestamp out of range for platform time_t')
    f.__name__ = f.__qualname__ = name
    return f


def _tm_check(tm):
    if not 1 <= tm.tm_mon <= 12 or not 1 <= tm.tm_mday <= 31 or not 0 <= tm.tm_hour <= 23 \
            or not 0 <= tm.tm_min <= 59 or not 0 <= tm.tm_sec <= 61 \
            or not 1 <= tm.tm_yday <= 366 or not 0 <= tm.tm_wday <= 6:
        raise _E.ValueError('argument out of range')


def _strftime(*args):
    count_check('strftime', args, 1, 2)
    fmt = args[0]
    if not isinstance(fmt, str):
        raise _E.TypeError('strftime() argument 1 must be string, not %s' % _exc.type_name(fmt))
    tm = _as_tm('strftime', args, 2)
    if len(args) > 1:
        _tm_check(tm)
    try:
        return _t.strftime(fmt, tm)
    except ValueError as e:
        raise _E.ValueError(str(e))


def _asctime(*args):
    count_check('asctime', args, 0, 1)
    tm = _as_tm('asctime', args)
    try:
        return _t.asctime(tm)
    except (ValueError, OverflowError) as e:
        raise _E.ValueError(str(e))


def _ctime(*args):
    secs = _secs('ctime', args)
    try:
        return _t.ctime(secs)
    except (ValueError, OverflowError, OSError):
        raise _E.ValueError('unconvertible time')


def _mktime(*args):
    count_check('mktime', args, 1, 1)
    tm = _as_tm('mktime', args)
    try:
        return _t.mktime(tm)
    except (OverflowError, ValueError):
        raise _E.OverflowError('mktime argument out of range')


def _sleep(*args):
    count_check('sleep', args, 1, 1)
    secs = to_float(args[0])
    if secs < 0:
        raise _E.IOError(22, 'Invalid argument')
    _t.sleep(secs)


def _time(*args):
    count_check('time', args, 0, 0)
    return _t.time()


def _make_clock():
    start = []

    def clock(*args):
        count_check('clock', args, 0, 0)
        now = _t.perf_counter()
        if not start:
            start.append(now)
        return now - start[0]
    return clock


def _strptime(*args):
    count_check('strptime', args, 1, 2)
    for i, a in enumerate(args):
        if not isinstance(a, str):
            raise _E.TypeError('strptime() argument %d must be string, not %s'
                               % (i + 1, _exc.type_name(a)))
    fmt = args[1] if len(args) > 1 else '%a %b %d %H:%M:%S %Y'
    try:
        return struct_time(_t.strptime(args[0], fmt))
    except ValueError as e:
        raise _E.ValueError(str(e))


def make_time():
    mod = _types23.module('time', 'This module provides various functions to manipulate '
                           'time values.')
    mod.time = _time
    mod.clock = _make_clock()
    mod.sleep = _sleep
    mod.gmtime = _convert(_t.gmtime, 'gmtime')
    mod.localtime = _convert(_t.localtime, 'localtime')
    mod.mktime = _mktime
    mod.strftime = _strftime
    mod.strptime = _strptime
    mod.asctime = _asctime
    mod.ctime = _ctime
    mod.struct_time = struct_time
    mod.timezone = _t.timezone
    mod.altzone = _t.altzone
    mod.daylight = _t.daylight
    mod.tzname = tuple(_t.tzname)
    mod.accept2dyear = 1
    return mod
