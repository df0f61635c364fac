"""2.3's ``__builtin__`` namespace, ``exec`` and the ``file`` type.

``make_builtins(native, modules)`` builds the namespace for one pass.  The
names whose 2.3 meaning differs from the host's (str, unicode, int, long,
type, basestring) are host classes with a small metaclass: called, they give
2.3's results; with isinstance/issubclass they follow 2.3's type relations;
subclassed, they behave as ordinary host classes.
"""

import builtins as _host
import gc as _gc
import math as _math
import sys as _hsys
import types as _types

from . import exceptions23 as _exc
from . import imports23 as _imports
from . import modules23 as _m23
from . import types23 as _t23
from .lib23 import _winpath

_E = _exc.module
_classes = _exc._classes
_optional = _exc._optional

INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1
CO_FUTURE_DIVISION = 0x2000
PyCF_DONT_IMPLY_DEDENT = 0x200
PyCF_SOURCE_IS_UTF8 = 0x100
# The engine ran its scripts with -OO: no asserts, no __debug__ blocks, no docstrings.
OPTIMIZE = 2

_state = None   # the pass's _World, set by make_builtins


class _World:
    def __init__(self, native, modules):
        self.native = native
        self.modules = modules
        self.builtins = None
        self.module = None


def _typename(obj):
    return _exc.type_name(obj)


def _argtype(obj):
    # argument-conversion messages name None itself rather than its type
    return 'None' if obj is None else _exc.type_name(obj)


def _is_long(v):
    return isinstance(v, int) and not isinstance(v, bool) and _t23.is_long(v)


def _str23(obj):
    reprs = _optional('reprs23')
    return reprs.str23(obj) if reprs is not None else _host.str(obj)


def _repr23(obj):
    reprs = _optional('reprs23')
    return reprs.repr23(obj) if reprs is not None else _host.repr(obj)


def _named(name):
    def deco(f):
        f.__name__ = f.__qualname__ = name
        return f
    return deco


def _no_kw(name, kw):
    if kw:
        raise _E.TypeError('%s() takes no keyword arguments' % name)


def _caller():
    """The legacy frame that called the builtin being run."""
    return _state.native.getframe(0)


# ---------------------------------------------------------------- number parsing

_DIGITS = '0123456789abcdefghijklmnopqrstuvwxyz'
_C_SPACE = ' \t\n\v\f\r'


def _parse_int(s, base, kind):
    """2.3's string-to-integer rules for int() (kind 'int') and long() (kind 'long')."""
    text = _host.str(s)
    # int() quoted the text from its first non-blank character, long() all of it;
    # "blank" is C's isspace, not the host's wider idea of white space.
    t = text.strip(_C_SPACE)
    sign = 1
    if t[:1] in ('+', '-'):
        sign = -1 if t[0] == '-' else 1
        t = t[1:].lstrip(_C_SPACE)
    if kind == 'long' and t[-1:] in ('l', 'L'):
        t = t[:-1]
    prefixed = False
    if base == 0:
        if t[:2].lower() == '0x':
            base, t, prefixed = 16, t[2:], True
        elif t[:1] == '0' and len(t) > 1:
            base, t, prefixed = 8, t[1:], True
        else:
            base = 10
    elif base == 16 and t[:2].lower() == '0x':
        t = t[2:]
    if not t or any(_DIGITS.find(c) < 0 or _DIGITS.find(c) >= base for c in t.lower()):
        shown = text.lstrip(_C_SPACE) if kind == 'int' else text
        raise _E.ValueError('invalid literal for %s(): %s' % (kind, shown))
    value = sign * _host.int(t, base)
    if prefixed and kind == 'int' and INT_MAX < value <= 0xFFFFFFFF:
        # 2.3 read unsigned 32-bit hex/octal literals back as negative ints.
        value -= 2 ** 32
    return value


def _check_base(x, base):
    if not isinstance(x, _host.str):
        raise _E.TypeError("int() can't convert non-string with explicit base")
    base = _m23.to_int(base)
    if base != 0 and not 2 <= base <= 36:
        raise _E.ValueError('int() base must be >= 2 and <= 36')
    return base


def _float_to_int(x, kind):
    if _math.isinf(x):
        raise _E.OverflowError('cannot convert float infinity to long')
    if _math.isnan(x):
        raise _E.ValueError('cannot convert float NaN to integer')
    return _host.int(x)


def _via_method(x, name, kind):
    if _exc.is_classic_instance(x):
        # 2.3 handed back whatever a classic instance's method returned
        return getattr(x, name)()
    else:
        meth = getattr(type(x), name, None)
        if meth is None or isinstance(x, (_host.str, _host.bytes)):
            raise _E.TypeError('%s() argument must be a string or a number' % kind)
        r = meth(x)
    if not isinstance(r, int):
        raise _E.TypeError('nb_%s should return %s object' % (kind, kind))
    return r


_MISSING = object()


def _kw_args(name, args, kw, names):
    """Positional arguments of a builtin that 2.3 also let be given by keyword."""
    if not kw:
        return args
    args = list(args)
    for key in kw:
        if key not in names:
            raise _E.TypeError("'%s' is an invalid keyword argument for this function" % key)
    for i, key in enumerate(names):
        if key in kw:
            if i < len(args):
                raise _E.TypeError("keyword parameter '%s' was given by position and by name"
                                   % key)
            # an optional argument left out before it stays unset
            args.extend([_MISSING] * (i - len(args)))
            args.append(kw[key])
    return tuple(args)


def int23(*args, **kw):
    """2.3's int(x[, base])."""
    args = _kw_args('int', args, kw, ('x', 'base'))
    _m23.count_check('int', args, 0, 2)
    if args and args[0] is _MISSING:
        return 0
    if not args:
        return 0
    x = args[0]
    if len(args) == 2:
        return _parse_int(x, _check_base(x, args[1]), 'int')
    if isinstance(x, bool):
        return _host.int(x)
    if isinstance(x, int):
        return _host.int(x)
    if isinstance(x, float):
        return _float_to_int(x, 'int')
    if isinstance(x, _host.str):
        return _parse_int(x, 10, 'int')
    r = _via_method(x, '__int__', 'int')
    return r if _exc.is_classic_instance(x) else _host.int(r)


def long23(*args, **kw):
    """2.3's long(x[, base])."""
    args = _kw_args('long', args, kw, ('x', 'base'))
    _m23.count_check('long', args, 0, 2)
    L = _t23.long23
    if not args or args[0] is _MISSING:
        return L(0)
    x = args[0]
    if len(args) == 2:
        return L(_parse_int(x, _check_base(x, args[1]), 'long'))
    if isinstance(x, int):
        return L(x)
    if isinstance(x, float):
        return L(_float_to_int(x, 'long'))
    if isinstance(x, _host.str):
        return L(_parse_int(x, 10, 'long'))
    r = _via_method(x, '__long__', 'long')
    return r if _exc.is_classic_instance(x) else L(r)


def unicode23(*args, **kw):
    """2.3's unicode([obj[, encoding[, errors]]])."""
    _no_kw('unicode', kw)
    _m23.count_check('unicode', args, 0, 3)
    U = _t23.to_unicode
    if not args:
        return U('')
    obj = args[0]
    for i, a in enumerate(args[1:]):
        if not isinstance(a, _host.str):
            raise _E.TypeError('unicode() argument %d must be string, not %s'
                               % (i + 2, _argtype(a)))
    if len(args) > 1:
        if _t23.is_unicode(obj):
            raise _E.TypeError('decoding Unicode is not supported')
        if not isinstance(obj, _host.str):
            raise _E.TypeError('coercing to Unicode: need string or buffer, %s found'
                               % _typename(obj))
        return U(_decode(obj, args[1], args[2] if len(args) > 2 else 'strict'))
    if _t23.is_unicode(obj):
        return obj if type(obj) is _t23.unicode23 else U(_host.str.__str__(obj))
    if isinstance(obj, _host.str):
        return U(_decode(obj, 'ascii', 'strict'))
    hook = None
    try:
        hook = getattr(obj, '__unicode__')
    except AttributeError:
        pass
    if hook is not None and callable(hook):
        r = hook()
    else:
        r = _str23(obj)
    if not isinstance(r, _host.str):
        raise _E.TypeError('coercing to Unicode: need string or buffer, %s found'
                           % _typename(r))
    if _t23.is_unicode(r):
        return r
    return U(_decode(r, 'ascii', 'strict'))


def _decode(s, encoding, errors):
    try:
        return _host.str(s).encode('latin-1').decode(encoding, errors)
    except LookupError as e:
        raise _E.LookupError(_host.str(e))
    except UnicodeError as e:
        raise _exc.translate_exc(e)


def _encode_ascii(u):
    try:
        u.encode('ascii')
    except UnicodeEncodeError as e:
        raise _exc.translate_exc(e)
    return _host.str.__str__(u)


def str23(*args, **kw):
    _no_kw('str', kw)
    _m23.count_check('str', args, 0, 1)
    return _str23(args[0]) if args else ''


def _type_of(obj):
    """2.3's type(obj), with the builtin aliases standing for str, int & co."""
    t = _classes.type23(obj) if _classes is not None else type(obj)
    alias = _state.aliases if _state is not None else {}
    if t is _host.int:
        return alias.get('long' if _is_long(obj) else 'int', t)
    if t is _t23.long23:
        return alias.get('long', t)
    if t is _host.str:
        return alias.get('str', t)
    if t is _t23.unicode23:
        return alias.get('unicode', t)
    if t is _host.type or t is _Alias:
        return alias.get('type', t)
    if t is getattr(_state.native, 'Unbound', None) if _state is not None else False:
        # 2.3's bound and unbound methods were of one type
        return _types.MethodType
    if t is _types.FunctionType and str(getattr(obj, '__module__', '')).startswith('legacy23'):
        # our Python stand-ins for 2.3's C builtins (len, map, ...)
        return _types.BuiltinFunctionType
    return t


def type23(*args, **kw):
    _no_kw('type', kw)
    if len(args) == 1:
        return _type_of(args[0])
    if len(args) != 3:
        raise _E.TypeError('type() takes 1 or 3 arguments')
    name, bases, ns = args
    if not isinstance(name, _host.str):
        raise _E.TypeError('type() argument 1 must be string, not %s' % _argtype(name))
    if not isinstance(bases, tuple):
        raise _E.TypeError('type() argument 2 must be tuple, not %s' % _argtype(bases))
    if not isinstance(ns, dict):
        raise _E.TypeError('type() argument 3 must be dict, not %s' % _argtype(ns))
    if bases and all(_exc.is_classic_class(b) for b in bases):
        raise _E.TypeError("a new-style class can't have only classic bases")
    ns = dict(ns)
    if '__module__' not in ns:
        try:
            caller_globals = _caller().f_globals
        except Exception:
            caller_globals = {}
        if '__name__' in caller_globals:
            ns['__module__'] = caller_globals['__name__']
    if _classes is not None:
        _classes.map_special_methods(ns)
    return _host.type(_host.str(name), bases or (object,), ns)


def _no_basestring(*args, **kw):
    raise _E.TypeError('The basestring type cannot be instantiated')


class _Alias(type):
    """Metaclass of the builtin names that stand for host types with 2.3 rules."""

    def __call__(cls, *args, **kw):
        make = cls.__dict__.get('_make23')
        if make is not None:
            return make(*args, **kw)
        return type.__call__(cls, *args, **kw)

    def __instancecheck__(cls, obj):
        test = cls.__dict__.get('_isinstance23')
        if test is not None:
            return test(obj)
        return type.__instancecheck__(cls, obj)

    def __subclasscheck__(cls, sub):
        test = cls.__dict__.get('_issubclass23')
        if test is not None:
            return test(sub)
        return type.__subclasscheck__(cls, sub)


def _sub(sub, host, *excluded):
    if not isinstance(sub, type):
        return False
    return issubclass(sub, host) and not any(issubclass(sub, e) for e in excluded)


def _make_aliases():
    U, L = _t23.unicode23, _t23.long23
    classobj = _exc.classobj

    def alias(name, base, make, isinst, issub):
        ns = {'__module__': '__builtin__', '__doc__': getattr(base, '__doc__', None),
              '_make23': staticmethod(make), '_isinstance23': staticmethod(isinst),
              '_issubclass23': staticmethod(issub)}
        return _Alias(name, (base,), ns)

    aliases = {}
    aliases['str'] = alias('str', _host.str, str23,
                           lambda o: isinstance(o, _host.str) and not isinstance(o, U),
                           lambda s: _sub(s, _host.str, U))
    aliases['unicode'] = alias('unicode', U, unicode23, lambda o: isinstance(o, U),
                               lambda s: _sub(s, U))
    aliases['basestring'] = alias('basestring', _host.str, _no_basestring,
                                  lambda o: isinstance(o, _host.str),
                                  lambda s: _sub(s, _host.str))
    aliases['int'] = alias('int', _host.int, int23,
                           lambda o: isinstance(o, _host.int) and not _is_long(o),
                           lambda s: _sub(s, _host.int, L))
    aliases['long'] = alias('long', L, long23, _is_long, lambda s: _sub(s, L))
    aliases['type'] = alias('type', _host.type, type23,
                            lambda o: isinstance(o, _host.type) and not isinstance(o, classobj),
                            lambda s: _sub(s, _host.type, classobj))
    return aliases


# ---------------------------------------------------------------- sequences

def _iterate(obj, message):
    try:
        it = iter(obj)
    except TypeError:
        if isinstance(obj, _exc.Exception):
            raise
        raise _E.TypeError(message)
    if not hasattr(type(it), '__iter__'):
        # 2.3 accepted an __iter__ returning an object with only next();
        # the host's own loops would ask it for an iterator again
        it = _stepping(it)
    return it


def _stepping(it):
    while True:
        try:
            value = next(it)
        except StopIteration:
            return
        yield value


def _int_arg(x, which, name):
    if isinstance(x, float):
        from . import warnings23
        warnings23.warn('DeprecationWarning', 'integer argument expected, got float')
        return _host.int(x)
    if isinstance(x, int):
        return _host.int(x)
    raise _E.TypeError('%s() integer %s argument expected, got %s.' % (name, which, _typename(x)))


def range23(*args, **kw):
    _no_kw('range', kw)
    _m23.unpack_check('range', args, 1, 3)
    if len(args) == 1:
        start, stop, step = 0, _int_arg(args[0], 'end', 'range'), 1
    else:
        start = _int_arg(args[0], 'start', 'range')
        stop = _int_arg(args[1], 'end', 'range')
        step = _int_arg(args[2], 'step', 'range') if len(args) == 3 else 1
    if step == 0:
        raise _E.ValueError('range() step argument must not be zero')
    r = _host.range(start, stop, step)
    if len(r) > INT_MAX:
        raise _E.OverflowError('range() result has too many items')
    if len(r) > INT_MAX // 4:
        # the list's item pointers would pass what a 32-bit 2.3 could allocate
        raise _E.MemoryError()
    return list(r)


def _c_long(x):
    v = _m23.to_int(x)
    return v


class xrange(object):
    """2.3's lazy range (a 32-bit C-long sequence)."""
    __slots__ = ('_r',)

    def __new__(cls, *args, **kw):
        _no_kw('xrange', kw)
        if not 1 <= len(args) <= 3:
            raise _E.TypeError('xrange() requires 1-3 int arguments')
        vals = [_c_long(a) for a in args]
        if len(vals) == 1:
            start, stop, step = 0, vals[0], 1
        else:
            start, stop = vals[0], vals[1]
            step = vals[2] if len(vals) == 3 else 1
        if step == 0:
            raise _E.ValueError('xrange() arg 3 must not be zero')
        r = _host.range(start, stop, step)
        if len(r) > INT_MAX:
            raise _E.OverflowError('xrange() result has too many items')
        self = object.__new__(cls)
        self._r = _host.range(start, start + len(r) * step, step)
        return self

    def __len__(self):
        return len(self._r)

    def __getitem__(self, i):
        if isinstance(i, bool) or not isinstance(i, int):
            raise _E.TypeError('sequence index must be integer')
        if not -len(self._r) <= i < len(self._r):
            raise _E.IndexError('xrange object index out of range')
        return self._r[i]

    def __iter__(self):
        return iter(self._r)

    def __reversed__(self):
        return reversed(self._r)

    def __contains__(self, x):
        return any(v == x for v in self._r)

    def __repr__(self):
        r = self._r
        if not r:
            return 'xrange(0)'
        if r.start == 0 and r.step == 1:
            return 'xrange(%d)' % r.stop
        if r.step == 1:
            return 'xrange(%d, %d)' % (r.start, r.stop)
        return 'xrange(%d, %d, %d)' % (r.start, r.stop, r.step)

    def __reduce__(self):
        raise _E.TypeError("can't pickle xrange objects")


def _buffer_bytes(obj):
    """The bytes 2.3's read-buffer slot gave for obj, or None when it had none."""
    if isinstance(obj, buffer):
        return obj._bytes()
    if isinstance(obj, _t23.unicode23):
        # 2.3 on Windows stored unicode as UCS-2; the buffer saw those bytes.
        return str.__str__(obj).encode('utf-16-le', 'surrogatepass')
    if isinstance(obj, str):
        return obj.encode('latin-1')
    if isinstance(obj, (bytes, bytearray, memoryview)):
        return bytes(obj)
    return None


class buffer(object):
    """2.3's read-only buffer object: a window on a string's bytes."""
    __slots__ = ('_base', '_offset', '_size', '_data')

    def __new__(cls, *args, **kw):
        # 2.3 parsed only the positional tuple: keywords were ignored.
        _m23.count_check('buffer', args, 1, 3)
        base = args[0]
        offset = _m23.to_int(args[1]) if len(args) > 1 else 0
        size = _m23.to_int(args[2]) if len(args) > 2 else -1
        data = _buffer_bytes(base)
        if data is None:
            raise _E.TypeError('buffer object expected')
        if offset < 0:
            raise _E.ValueError('offset must be zero or positive')
        count = len(data)
        # any negative size meant "to the end" in 2.3, not only -1
        if size < 0:
            size = count
        offset = min(offset, count)
        size = min(size, count - offset)
        if isinstance(base, buffer):
            offset += base._offset
            base = base._base
        self = object.__new__(cls)
        self._base = base
        self._offset = offset
        self._size = size
        mutable = isinstance(base, (bytearray, memoryview))
        self._data = None if mutable else _buffer_bytes(base)[offset:offset + size]
        return self

    def _bytes(self):
        if self._data is not None:
            return self._data
        return _buffer_bytes(self._base)[self._offset:self._offset + self._size]

    def _text(self):
        return self._bytes().decode('latin-1')

    def __len__(self):
        return self._size

    def __getitem__(self, i):
        if isinstance(i, slice):
            if i.step is not None:
                raise _E.TypeError('sequence index must be integer')
            start, stop, _ = i.indices(self._size)
            return self._text()[start:max(start, stop)]
        if not isinstance(i, int):
            raise _E.TypeError('sequence index must be integer')
        if i < 0:
            i += self._size
        if not 0 <= i < self._size:
            raise _E.IndexError('buffer index out of range')
        return chr(self._bytes()[i])

    def __setitem__(self, i, value):
        raise _E.TypeError('buffer is read-only')

    def __delitem__(self, i):
        raise _E.TypeError('buffer is read-only')

    def __iter__(self):
        return iter(self._text())

    def __str__(self):
        return self._text()

    def __repr__(self):
        # the pointer is made up: the host has no address for the bytes
        return '<read-only buffer for 0x%x, ptr 0x%x, size %d at 0x%x>' % (
            id(self._base), id(self._base) + 20 + self._offset, self._size, id(self))

    def __hash__(self):
        return hash23(self._text())

    def _cmp(self, other):
        a, b = self._bytes(), other._bytes()
        return (a > b) - (a < b)

    def __eq__(self, other):
        return self._cmp(other) == 0 if isinstance(other, buffer) else NotImplemented

    def __ne__(self, other):
        return self._cmp(other) != 0 if isinstance(other, buffer) else NotImplemented

    def __lt__(self, other):
        return self._cmp(other) < 0 if isinstance(other, buffer) else NotImplemented

    def __le__(self, other):
        return self._cmp(other) <= 0 if isinstance(other, buffer) else NotImplemented

    def __gt__(self, other):
        return self._cmp(other) > 0 if isinstance(other, buffer) else NotImplemented

    def __ge__(self, other):
        return self._cmp(other) >= 0 if isinstance(other, buffer) else NotImplemented

    def __add__(self, other):
        data = _buffer_bytes(other)
        if data is None:
            raise _E.TypeError('bad argument type for built-in operation')
        if self._size == 0:
            # 2.3 handed the other operand back unchanged
            return other
        return (self._bytes() + data).decode('latin-1')

    def __mul__(self, n):
        if not isinstance(n, int):
            raise _E.TypeError("can't multiply sequence to non-int")
        return self._text() * max(_m23.to_int(n), 0)

    __rmul__ = __mul__

    def __reduce__(self):
        raise _E.TypeError("can't pickle buffer objects")


def map23(*args, **kw):
    _no_kw('map', kw)
    if len(args) < 2:
        raise _E.TypeError('map() requires at least two args')
    func, seqs = args[0], args[1:]
    its = [_iterate(s, 'argument %d to map() must support iteration' % (i + 2))
           for i, s in enumerate(seqs)]
    if len(its) == 1:
        if func is None:
            return list(its[0])
        # the host's map lets go of each item before the next is made, as
        # 2.3's did (enumerate reuses its tuple then)
        return list(_host.map(func, its[0]))
    out = []
    live = len(its)
    done = [False] * len(its)
    while True:
        items = []
        for i, it in enumerate(its):
            if done[i]:
                items.append(None)
                continue
            try:
                items.append(next(it))
            except StopIteration:
                done[i] = True
                live -= 1
                items.append(None)
        if not live:
            return out
        out.append(tuple(items) if func is None else func(*items))


class enumerate23(_host.enumerate):
    """enumerate(iterable) -> iterator for index, value of iterable"""

    def __new__(cls, *args, **kw):
        # 2.3's took the one sequence only (by position or as sequence=)
        if kw and (args or list(kw) != ['sequence']):
            raise _E.TypeError("'%s' is an invalid keyword argument for this function"
                               % [k for k in kw if k != 'sequence' or args][0])
        if kw:
            args = (kw['sequence'],)
        if len(args) != 1:
            raise _E.TypeError('enumerate() takes exactly 1 argument (%d given)' % len(args))
        return _host.enumerate.__new__(cls, args[0])


enumerate23.__name__ = enumerate23.__qualname__ = 'enumerate'
enumerate23.__module__ = '__builtin__'


def filter23(*args, **kw):
    _no_kw('filter', kw)
    _m23.count_check('filter', args, 2, 2)
    func, seq = args
    test = bool if func is None else (lambda x: func(x))
    if isinstance(seq, _host.str) and type(seq) in (_host.str, _t23.unicode23):
        kept = ''.join(c for c in seq if test(c))
        return _t23.to_unicode(kept) if _t23.is_unicode(seq) else kept
    items = [x for x in _iterate(seq, 'iteration over non-sequence') if test(x)]
    if isinstance(seq, tuple):
        return tuple(items)
    return items


def zip23(*args, **kw):
    _no_kw('zip', kw)
    if not args:
        raise _E.TypeError('zip() requires at least one sequence')
    its = [_iterate(s, 'zip argument #%d must support iteration' % (i + 1))
           for i, s in enumerate(args)]
    return list(_host.zip(*its))


def reduce23(*args, **kw):
    _no_kw('reduce', kw)
    _m23.count_check('reduce', args, 2, 3)
    func, seq = args[0], args[1]
    it = _iterate(seq, 'reduce() arg 2 must support iteration')
    if len(args) == 3:
        acc = args[2]
    else:
        try:
            acc = next(it)
        except StopIteration:
            raise _E.TypeError('reduce() of empty sequence with no initial value')
    for x in it:
        acc = func(acc, x)
    return acc


def apply23(*args, **kw):
    _no_kw('apply', kw)
    _m23.count_check('apply', args, 1, 3)
    func = args[0]
    pos = args[1] if len(args) > 1 else ()
    kwargs = args[2] if len(args) > 2 else None
    if not isinstance(pos, tuple):
        if isinstance(pos, _host.str) or not hasattr(pos, '__getitem__') and not hasattr(pos, '__iter__'):
            raise _E.TypeError('apply() arg 2 expected sequence, found %s' % _typename(pos))
        pos = tuple(pos)
    if kwargs is not None and not isinstance(kwargs, dict):
        raise _E.TypeError('apply() arg 3 expected dictionary, found %s' % _typename(kwargs))
    return func(*pos, **(kwargs or {}))


def _greater(a, b):
    try:
        return a > b
    except TypeError:
        methods = _optional('methods23')
        if methods is None:
            raise
        return methods.cmp23(a, b) > 0


def _minmax(name, args, kw, pick):
    _no_kw(name, kw)
    if not args:
        raise _E.TypeError('%s expected 1 arguments, got 0' % name)
    seq = args[0] if len(args) == 1 else args
    it = _iterate(seq, 'iteration over non-sequence')
    best = _missing = object()
    for x in it:
        if best is _missing or pick(x, best):
            best = x
    if best is _missing:
        raise _E.ValueError('min() or max() arg is an empty sequence')
    return best


def max23(*args, **kw):
    return _minmax('max', args, kw, _greater)


def min23(*args, **kw):
    return _minmax('min', args, kw, lambda x, best: _greater(best, x))


def sum23(*args, **kw):
    _no_kw('sum', kw)
    _m23.unpack_check('sum', args, 1, 2)
    total = args[1] if len(args) > 1 else 0
    if isinstance(total, _host.str):
        raise _E.TypeError("sum() can't sum strings [use ''.join(seq) instead]")
    longs = isinstance(total, _t23.long23)
    for x in _iterate(args[0], 'iteration over non-sequence'):
        longs = longs or isinstance(x, _t23.long23)
        total = total + x
    if longs and isinstance(total, int) and not isinstance(total, _t23.long23):
        total = _t23.long23(total)
    return total


# ---------------------------------------------------------------- numbers

def _keep_long(result, *operands):
    """2.3 kept results of operations with a long operand long."""
    # An int too wide for 32 bits was already a long in 2.3.
    if any(_is_long(o) for o in operands):
        if isinstance(result, int) and not isinstance(result, _t23.long23):
            return _t23.long23(result)
        if isinstance(result, tuple):
            return tuple(_keep_long(r, *operands) for r in result)
    return result


def abs23(*args, **kw):
    _no_kw('abs', kw)
    _m23.count_check('abs', args, 1, 1)
    x = args[0]
    try:
        return _keep_long(abs(x), x)
    except TypeError:
        if isinstance(x, _exc.Exception):
            raise
        raise _E.TypeError('bad operand type for abs()')


def divmod23(*args, **kw):
    _no_kw('divmod', kw)
    _m23.unpack_check('divmod', args, 2, 2)
    a, b = args
    try:
        return _keep_long(_classes.divmod23(a, b), a, b)
    except ZeroDivisionError:
        if isinstance(a, complex) or isinstance(b, complex):
            raise _E.ZeroDivisionError('complex divmod()')
        if isinstance(a, float) or isinstance(b, float):
            raise _E.ZeroDivisionError('float divmod()')
        if isinstance(a, _t23.long23) or isinstance(b, _t23.long23):
            raise _E.ZeroDivisionError('long division or modulo by zero')
        raise _E.ZeroDivisionError('integer division or modulo by zero')


def pow23(*args, **kw):
    _no_kw('pow', kw)
    _m23.unpack_check('pow', args, 2, 3)
    if len(args) == 3 and args[2] is not None:
        x, y, z = args
        if not all(isinstance(v, int) for v in (x, y, z)):
            raise _E.TypeError('pow() 3rd argument not allowed unless all arguments are '
                               'integers')
        if y < 0:
            raise _E.TypeError('pow() 2nd argument cannot be negative when 3rd argument '
                               'specified')
        if z == 0:
            raise _E.ValueError('pow() 3rd argument cannot be 0')
        return _keep_long(pow(x, y, z), x, y, z)
    x, y = args[0], args[1]
    if isinstance(x, int) and isinstance(y, int) and y < 0:
        if x == 0:
            raise _E.ZeroDivisionError('0.0 cannot be raised to a negative power')
        return float(x) ** y
    if isinstance(x, float) and x < 0 and isinstance(y, float) and y != int(y):
        raise _E.ValueError('negative number cannot be raised to a fractional power')
    return _keep_long(pow(x, y), x, y)


def round23(*args, **kw):
    _no_kw('round', kw)
    _m23.count_check('round', args, 1, 2)
    x = _m23.to_float(args[0])
    n = _m23.to_int(args[1]) if len(args) > 1 else 0
    f = 1.0
    for _ in range(abs(n)):
        f *= 10.0
    y = x / f if n < 0 else x * f
    if _math.isfinite(y):
        # C's floor/ceil keep the sign of a zero result: round(-0.4) is -0.0.
        y = _math.copysign(float(_math.floor(y + 0.5) if y >= 0 else _math.ceil(y - 0.5)), y)
    try:
        return float(y * f if n < 0 else y / f)
    except OverflowError:
        raise _E.OverflowError('rounded value too large to represent')


def _hexoct(name, x, fmt_int, fmt_long, hook):
    if isinstance(x, int):
        if _is_long(x):
            sign = '-' if x < 0 else ''
            return sign + fmt_long(abs(x)) + 'L'
        if x < 0:
            # 2.3 showed negative ints as unsigned 32-bit values.
            from . import warnings23
            warnings23.warn('FutureWarning', 'hex()/oct() of negative int will return '
                            'a signed string in Python 2.4 and up')
            x += 2 ** 32
        return fmt_int(_host.int(x))
    if _exc.is_classic_instance(x):
        return getattr(x, hook)()
    meth = getattr(type(x), hook, None)
    if meth is None or isinstance(x, float):
        raise _E.TypeError("%s() argument can't be converted to %s" % (name, name))
    return meth(x)


def hex23(*args, **kw):
    _no_kw('hex', kw)
    _m23.count_check('hex', args, 1, 1)
    return _hexoct('hex', args[0], lambda v: '0x%x' % v, lambda v: '0x%X' % v, '__hex__')


def oct23(*args, **kw):
    _no_kw('oct', kw)
    _m23.count_check('oct', args, 1, 1)
    return _hexoct('oct', args[0], lambda v: '0%o' % v if v else '0',
                   lambda v: '0%o' % v if v else '0', '__oct__')


def chr23(*args, **kw):
    _no_kw('chr', kw)
    _m23.count_check('chr', args, 1, 1)
    i = _m23.to_int(args[0])
    if not 0 <= i < 256:
        raise _E.ValueError('chr() arg not in range(256)')
    return _host.chr(i)


def unichr23(*args, **kw):
    _no_kw('unichr', kw)
    _m23.count_check('unichr', args, 1, 1)
    i = _m23.to_int(args[0])
    if not 0 <= i <= 0xFFFF:
        raise _E.ValueError('unichr() arg not in range(0x10000) (narrow Python build)')
    return _t23.to_unicode(_host.chr(i))


def ord23(*args, **kw):
    _no_kw('ord', kw)
    _m23.count_check('ord', args, 1, 1)
    c = args[0]
    if not isinstance(c, _host.str):
        raise _E.TypeError('ord() expected string of length 1, but %s found' % _typename(c))
    if len(c) != 1:
        raise _E.TypeError('ord() expected a character, but string of length %d found' % len(c))
    return _host.ord(c)


def intern23(*args, **kw):
    _no_kw('intern', kw)
    _m23.count_check('intern', args, 1, 1)
    s = args[0]
    if not isinstance(s, _host.str) or _t23.is_unicode(s):
        raise _E.TypeError('intern() argument 1 must be string, not %s' % _argtype(s))
    if type(s) is not _host.str:
        raise _E.TypeError("can't intern subclass of string")
    return _hsys.intern(s)


def cmp23(*args, **kw):
    _no_kw('cmp', kw)
    _m23.unpack_check('cmp', args, 2, 2)
    methods = _optional('methods23')
    if methods is not None:
        return methods.cmp23(args[0], args[1])
    a, b = args
    return (a > b) - (a < b)


def coerce23(*args, **kw):
    _no_kw('coerce', kw)
    _m23.unpack_check('coerce', args, 2, 2)
    return _classes.coerce23(args[0], args[1])


# ---------------------------------------------------------------- objects

def _attr_name(name, who):
    if not isinstance(name, _host.str):
        raise _E.TypeError(who)
    if _t23.is_unicode(name):
        return _encode_ascii(name)
    return _host.str(name)


def _method_table_lookup(obj, name):
    methods = _optional('methods23')
    if methods is None:
        return None
    if name in methods.hidden_methods.get(type(obj), ()):
        raise _E.AttributeError("'%s' object has no attribute '%s'" % (_typename(obj), name))
    table = methods.method_tables.get(type(obj))
    if not table or name not in table:
        return None
    return _types.MethodType(table[name], obj)


_MISSING = object()


def getattr23(*args, **kw):
    _no_kw('getattr', kw)
    _m23.unpack_check('getattr', args, 2, 3)
    obj = args[0]
    name = _attr_name(args[1], 'getattr(): attribute name must be string')
    bound = _method_table_lookup(obj, name)
    if bound is not None:
        return bound
    read = getattr(_state.native, 'getattr', getattr) if _state is not None else getattr
    try:
        return read(obj, name)
    except AttributeError:
        if len(args) == 3:
            return args[2]
        raise


def hasattr23(*args, **kw):
    _no_kw('hasattr', kw)
    _m23.unpack_check('hasattr', args, 2, 2)
    name = _attr_name(args[1], 'hasattr(): attribute name must be string')
    try:
        getattr23(args[0], name)
    except (Exception, _exc.LegacyRaise):
        # 2.3 answered False whatever the lookup raised.
        return False
    return True


def setattr23(*args, **kw):
    _no_kw('setattr', kw)
    _m23.unpack_check('setattr', args, 3, 3)
    setattr(args[0], _attr_name(args[1], 'attribute name must be string'), args[2])


def delattr23(*args, **kw):
    _no_kw('delattr', kw)
    _m23.unpack_check('delattr', args, 2, 2)
    delattr(args[0], _attr_name(args[1], 'attribute name must be string'))


# host-only names that 2.3's dir() never showed
_NOT_23 = frozenset(('__init_subclass__', '__subclasshook__', '__format__', '__sizeof__',
                     '__dir__', '__class_getitem__', '__getstate__', '__bool__', '__next__',
                     '__truediv__', '__rtruediv__', '__itruediv__', '__qualname__',
                     '__weakref__', '__dict__', '__round__', '__trunc__', '__floor__',
                     '__ceil__', '__index__', '__getnewargs__', '__length_hint__',
                     '__annotations__', '__slots__', '__match_args__', '__firstlineno__',
                     '__static_attributes__'))


def _is_mapped(v):
    if getattr(v, 'legacy_glue', False) is True:
        return True
    return _classes is not None and _classes.is_mapped(v)


def _classic_names(cls, out):
    for k, v in vars(cls).items():
        if k not in ('__dict__', '__weakref__') and not _is_mapped(v):
            out.add(k)
    for b in cls.__bases__:
        if _exc.is_classic_class(b):
            _classic_names(b, out)


def dir23(*args, **kw):
    _no_kw('dir', kw)
    _m23.count_check('dir', args, 0, 1)
    if not args:
        return sorted(_caller().f_locals.keys())
    obj = args[0]
    names = set()
    if isinstance(obj, _types.ModuleType):
        d = getattr(obj, '__dict__', None)
        if not isinstance(d, dict):
            raise _E.TypeError('<module>.__dict__ is not a dictionary')
        names.update(d)
    elif _exc.is_classic_class(obj):
        _classic_names(obj, names)
    elif _exc.is_classic_instance(obj):
        names.update(getattr(obj, '__dict__', {}))
        _classic_names(type(obj), names)
    else:
        names.update(n for n in _host.dir(obj) if n not in _NOT_23)
        methods = _optional('methods23')
        if methods is not None:
            _builtin_type_names(obj if isinstance(obj, type) else type(obj), names, methods)
    return sorted(n for n in names if isinstance(n, _host.str))


# What 2.3's built-in types listed that the host's do not (their slice slots).
_SLICE_NAMES = {list: ('__getslice__', '__setslice__', '__delslice__'),
                tuple: ('__getslice__',), str: ('__getslice__',)}


def _builtin_type_names(t, names, methods):
    """Turns the host's names of t's built-in bases into 2.3's."""
    own = set()
    for k in t.__mro__:
        if isinstance(k, _Alias):
            # str, int & co. of __builtin__: their machinery is no 2.3 name
            names.difference_update(('_make23', '_isinstance23', '_issubclass23', '__module__'))
            continue
        if k.__flags__ & (1 << 9):      # a class of the script: its names stay
            own.update(k.__dict__)
            continue
        names.difference_update(n for n in methods.hidden_methods.get(k, ()) if n not in own)
        names.difference_update(n for n in ('__reversed__',) if n not in own and k in (list, dict))
        names.update(methods.method_tables.get(k, ()))
        names.update(_SLICE_NAMES.get(k, ()))


def vars23(*args, **kw):
    _no_kw('vars', kw)
    _m23.count_check('vars', args, 0, 1)
    if not args:
        return _caller().f_locals
    try:
        return args[0].__dict__
    except AttributeError:
        raise _E.TypeError('vars() argument must have __dict__ attribute')


def iter23(*args, **kw):
    _no_kw('iter', kw)
    _m23.count_check('iter', args, 1, 2)
    if len(args) == 1:
        return _iterate(args[0], 'iteration over non-sequence')
    if not callable(args[0]):
        raise _E.TypeError('iter(v, w): v must be callable')
    return iter(args[0], args[1])


def _classic_len(obj):
    r = obj.__len__()
    if not isinstance(r, int) or _t23.is_long(r):
        raise _E.TypeError('__len__() should return an int')
    if r < 0:
        raise _E.ValueError('__len__() should return >= 0')
    return int(r)


def len23(*args, **kw):
    _no_kw('len', kw)
    _m23.count_check('len', args, 1, 1)
    if _exc.is_classic_instance(args[0]):
        return _classic_len(args[0])
    try:
        return len(args[0])
    except TypeError:
        if isinstance(args[0], _exc.Exception) or _exc.is_classic_instance(args[0]):
            raise
        raise _E.TypeError('len() of unsized object')


def callable23(*args, **kw):
    _no_kw('callable', kw)
    _m23.count_check('callable', args, 1, 1)
    obj = args[0]
    if _exc.is_classic_instance(obj):
        try:
            _classes.classic_getattr(obj, '__call__')
        except AttributeError:
            return False
        return True
    return callable(obj)


def isinstance23(*args, **kw):
    _no_kw('isinstance', kw)
    _m23.count_check('isinstance', args, 2, 2)
    obj, cls = args
    return _isinstance(obj, cls)


def _isinstance(obj, cls):
    if isinstance(cls, tuple):
        return any(_isinstance(obj, c) for c in cls)
    if not isinstance(cls, type):
        bases = getattr(cls, '__bases__', None)
        if not isinstance(bases, tuple):
            raise _E.TypeError('isinstance() arg 2 must be a class, type, or tuple of classes '
                               'and types')
        return _abstract_subclass(getattr(obj, '__class__', None), cls)
    if cls is _types.MethodType and _state is not None \
            and type(obj) is getattr(_state.native, 'Unbound', None):
        return True
    return isinstance(obj, cls)


def _abstract_subclass(derived, cls):
    if derived is cls:
        return True
    bases = getattr(derived, '__bases__', None)
    if not isinstance(bases, tuple):
        return False
    return any(_abstract_subclass(b, cls) for b in bases)


def issubclass23(*args, **kw):
    _no_kw('issubclass', kw)
    _m23.count_check('issubclass', args, 2, 2)
    sub, cls = args
    if not isinstance(sub, type):
        if not isinstance(getattr(sub, '__bases__', None), tuple):
            raise _E.TypeError('issubclass() arg 1 must be a class')
    return _issubclass(sub, cls)


def _issubclass(sub, cls):
    if isinstance(cls, tuple):
        return any(_issubclass(sub, c) for c in cls)
    if not isinstance(cls, type):
        if not isinstance(getattr(cls, '__bases__', None), tuple):
            raise _E.TypeError('issubclass() arg 2 must be a class or tuple of classes')
        return _abstract_subclass(sub, cls)
    if not isinstance(sub, type):
        return _abstract_subclass(sub, cls)
    if _exc.is_classic_class(sub) and not _exc.is_classic_class(cls):
        # A classic class derives from no type in 2.3 (host bases of the
        # exception classes are an implementation detail).
        return False
    return issubclass(sub, cls)


def globals23(*args, **kw):
    _no_kw('globals', kw)
    _m23.count_check('globals', args, 0, 0)
    return _caller().f_globals


def locals23(*args, **kw):
    _no_kw('locals', kw)
    _m23.count_check('locals', args, 0, 0)
    return _caller().f_locals


def id23(obj):
    return _host.id(obj)


def hash23(obj):
    # 2.3's hashes were C longs (32 bits); the host's are wider, and a wider
    # value would show up as a 2.3 long.
    h = _host.hash(obj)
    if not INT_MIN <= h <= INT_MAX:
        h = (h + 2 ** 31) % 2 ** 32 - 2 ** 31
        if h == -1:
            h = -2
    return h


# ---------------------------------------------------------------- compile / eval / exec

def _py23c():
    import py23c
    return py23c


def _source_text(src, who):
    """Source for py23c: str as latin-1 bytes (as 2.3 saw them), unicode as text."""
    if _t23.is_unicode(src):
        return _host.str.__str__(src)
    if '\0' in src:
        raise _E.TypeError('%s expected string without null bytes' % who)
    return src.encode('latin-1')


def _full_line(source, lineno, text):
    """The error line as 2.3 reported it: with its newline when the source had one."""
    if not isinstance(text, _host.str) or text.endswith('\n') or not isinstance(lineno, int):
        return text
    parts = source.split(b'\n' if isinstance(source, bytes) else '\n')
    return text + '\n' if 0 < lineno < len(parts) else text


_INDENT_MESSAGES = ('expected an indented block', 'unexpected indent', 'unexpected unindent',
                    'unindent does not match any outer indentation level',
                    'too many levels of indentation')


def _message23(msg):
    """2.3's parser message for py23c's more specific one."""
    if msg.startswith('invalid syntax:') or msg.startswith('unmatched '):
        return 'invalid syntax'
    if msg.startswith('invalid token'):
        # a stray character reached 2.3's parser as an operator
        return 'invalid syntax' if msg[13:15] in (" '", ' "') else 'invalid token'
    if msg == 'unexpected character after line continuation character':
        return 'invalid token'
    if msg == 'EOF in multi-line statement':
        return 'unexpected EOF while parsing'
    return msg


def _program_text(filename, lineno):
    """The line 2.3 read back from the named file for an error of its compiler (or None)."""
    if not isinstance(lineno, int) or lineno < 1:
        return None
    try:
        with _host.open(filename, 'rb') as f:
            for i, line in enumerate(f, 1):
                if i == lineno:
                    return line.decode('latin-1').lstrip(' \t\f')
    except (OSError, ValueError, TypeError):
        pass
    return None


_EOF = 'unexpected EOF while parsing'


def _eol_place(src, lineno, col):
    """Where 2.3's tokenizer stopped in an unfinished string starting at (lineno, col)."""
    first = 0
    for _ in range(lineno - 1):
        first = src.index('\n', first) + 1
    n = len(src)
    p = first + col
    while p < n and src[p] not in '\'"':
        p += 1
    p += 1
    while p < n and src[p] != '\n':
        if src[p] == '\\' and p + 1 < n:
            if src[p + 1] == '\n' and p + 2 < n:
                lineno += 1
            p += 1
        p += 1
    if p < n:
        return lineno, p - first, src[first:p + 1]
    return lineno, n - first, src[first:]


def _parse_place23(e, source):
    """(message, line, offset, text) of a parse error as 2.3's tokenizer left them.

    2.3 gave the offset just past the token its parser refused; at the end of
    the input that is the end of the last line, and on the first line the
    message became "unexpected EOF" whatever the fault.
    """
    msg = _message23(e.msg)
    lineno, offset = e.lineno, e.offset
    text = _full_line(source, lineno, e.text)
    src = source.decode('latin-1') if isinstance(source, bytes) else source
    ends_line = src.endswith('\n')
    last_line = src.count('\n') + (0 if ends_line else 1)
    at_eof = getattr(e, 'at_eof', False)
    end = getattr(e, 'end', None)
    if end is None and e.msg.startswith('unmatched '):
        end = offset            # 2.3's parser refused the bracket itself
    if not at_eof and end is not None and not ends_line and isinstance(text, _host.str):
        # the newline py23c adds at the end is where 2.3 met the end of the input
        at_eof = lineno == last_line and end > len(text)
    if at_eof:
        lineno = last_line
        text = src.split('\n')[lineno - 1] + ('\n' if ends_line else '') if lineno else ''
        offset = len(text)
        if lineno <= 1:
            msg = _EOF
        elif msg == _EOF:
            msg = 'invalid syntax'
    elif msg == 'unexpected indent':
        # 2.3's parser refused the indentation itself
        msg, offset = 'invalid syntax', offset - 1
    elif msg.startswith('unindent does not match') and isinstance(text, _host.str):
        offset = len(text)
    elif msg.startswith('EOL while scanning') and isinstance(lineno, int) and offset:
        lineno, offset, text = _eol_place(src, lineno, offset - 1)
    elif msg.startswith('EOF while scanning') and isinstance(lineno, int) and lineno > 0:
        # the rest of the source from the string's line on, up to its end
        text = src.split('\n', lineno - 1)[-1]
        lineno, offset = last_line, len(text)
    elif end is not None:
        offset = end
        if '\n' not in src and isinstance(text, _host.str) and offset >= len(text.rstrip()):
            msg = _EOF
    return msg, lineno, offset, text


_HEX = '0123456789abcdefABCDEF'
_HEX_DIGITS = {'x': (2, 'truncated \\xXX escape'), 'u': (4, 'truncated \\uXXXX escape'),
               'U': (8, 'truncated \\UXXXXXXXX escape')}


def _unicode_literal_fault(token):
    """(codec, body, start, end, reason) of 2.3's decoder for a bad unicode literal, or None."""
    prefix = token[:len(token) - len(token.lstrip('uUrR'))].lower()
    if 'u' not in prefix:
        return None
    body = token[len(prefix):]
    quote = 3 if body[:3] in ("'" * 3, '"' * 3) and len(body) >= 6 else 1
    body = body[quote:len(body) - quote]
    if 'r' in prefix:
        codec, where = 'rawunicodeescape', _raw_escape_fault(body)
    else:
        codec, where = 'unicodeescape', _escape_fault(body)
    if where is None:
        return None
    return (codec, body.encode('latin-1')) + where


def _escape_fault(s):
    """(start, end, reason) of the first escape 2.3's unicode-escape decoder refused."""
    import unicodedata
    n, i = len(s), 0
    while i < n:
        if s[i] != '\\':
            i += 1
            continue
        start, c = i, s[i + 1:i + 2]
        i += 2
        if c in _HEX_DIGITS:
            digits, reason = _HEX_DIGITS[c]
            if i + digits > n:
                return start, n, 'end of string in escape sequence'
            for k in range(digits):
                if s[i + k] not in _HEX:
                    return start, i + k + 1, reason
            i += digits
            if int(s[i - digits:i], 16) > 0x10FFFF:
                return start, i, 'illegal Unicode character'
        elif c == 'N':
            reason = 'malformed \\N character escape'
            if i < n and s[i] == '{':
                first = i + 1
                while i < n and s[i] != '}':
                    i += 1
                if first < i < n:
                    i += 1
                    try:
                        unicodedata.lookup(s[first:i - 1])
                        continue
                    except KeyError:
                        reason = 'unknown Unicode character name'
            return start, i, reason
        elif c in '01234567':
            while i < n and i < start + 4 and s[i] in '01234567':
                i += 1
    return None


def _raw_escape_fault(s):
    """(start, end, reason) of the first \\u or \\U 2.3's raw-unicode-escape decoder refused."""
    n, i = len(s), 0
    while i < n:
        if s[i] != '\\':
            i += 1
            continue
        start = i
        while i < n and s[i] == '\\':
            i += 1
        if (i - start) % 2 == 0 or i >= n or s[i] not in 'uU':
            continue
        digits = 4 if s[i] == 'u' else 8
        i += 1
        for k in range(digits):
            if i + k >= n or s[i + k] not in _HEX:
                return start, i + k, 'truncated \\uXXXX' if digits == 4 else 'truncated \\UXXXXXXXX'
        i += digits
        if int(s[i - digits:i], 16) > 0x10FFFF:
            return start, i, '\\Uxxxxxxxx out of range'
    return None


def syntax_error23(e, source, mode, from_string=False):
    """The 2.3 exception for py23c's error ``e``: its class, args and attributes as 2.3 made them.

    ``from_string``: exec and eval of a string, whose parse errors 2.3 reported
    without a file name.
    """
    origin = getattr(e, 'origin', 'parse')
    msg = e.msg
    if origin == 'literal' and msg == 'invalid \\x escape':
        return _E.ValueError(msg)
    if origin == 'literal' and getattr(e, 'token', None):
        fault = _unicode_literal_fault(e.token)
        if fault is not None:
            # the host's error; it becomes 2.3's on its way into the legacy frame
            return UnicodeDecodeError(*fault)
    if origin in ('parse', 'literal'):
        msg, lineno, offset, text = _parse_place23(e, source)
        cls = _E.SyntaxError
        if msg in _INDENT_MESSAGES:
            cls = _E.IndentationError
        elif msg.startswith('inconsistent use of tabs'):
            cls = _E.TabError
        return cls(msg, (None if from_string else e.filename, lineno, offset, text))
    if origin == 'compile' and mode == 'single' and getattr(e, 'top_level', True):
        return _E.SyntaxError(msg)
    text = _program_text(e.filename, e.lineno)
    if origin == 'compile':
        return _E.SyntaxError(msg, (e.filename, e.lineno, None, text))
    err = _E.SyntaxError(msg)
    err.filename, err.lineno, err.offset, err.text = e.filename, e.lineno, None, text
    return err


class _CompileWarnings:
    """py23c's warnings of one compile, every one kept: 2.3 gave its compiler no registry."""

    def __init__(self):
        self.items = []

    def warn(self, category, message, filename, lineno):
        self.items.append((category, message, filename, lineno))


def _issue_compile_warnings(items):
    """Each warning as 2.3's compiler issued it: through the 2.3 warnings module when loaded."""
    from . import warnings23
    for category, message, filename, lineno in items:
        cls = getattr(_E, category, _E.RuntimeWarning)
        try:
            warnings23.warn_explicit(cls, message, filename, lineno)
        except _E.SyntaxWarning:
            if category != 'SyntaxWarning':
                raise
            err = _E.SyntaxError(message)
            err.filename, err.lineno, err.offset = filename, lineno, None
            err.text = _program_text(filename, lineno)
            raise err from None


def compile_source(source, filename, mode, flags=0, from_string=False, optimize=None):
    """A legacy code object compiled by py23c (2.3 SyntaxErrors on bad source)."""
    py23c = _py23c()
    warnings = _CompileWarnings()
    if isinstance(source, _host.str):
        flags |= PyCF_SOURCE_IS_UTF8        # unicode source, as 2.3 marked it
    try:
        code = py23c.compile(source, filename, mode,
                             optimize=OPTIMIZE if optimize is None else optimize,
                             flags=flags, warnings=warnings)
    except py23c.Py23SyntaxError as e:
        _issue_compile_warnings(warnings.items)
        raise syntax_error23(e, source, mode, from_string) from None
    except RecursionError:
        raise _E.MemoryError()
    _issue_compile_warnings(warnings.items)
    return _state.native.loads(py23c.dumps(code))


def _inherited_flags():
    try:
        frame = _caller()
    except Exception:
        return 0
    code = getattr(frame, 'f_code', None)
    return getattr(code, 'co_flags', 0) & CO_FUTURE_DIVISION


def compile23(*args, **kw):
    _no_kw('compile', kw)
    _m23.count_check('compile', args, 3, 5)
    source, filename, mode = args[:3]
    flags = _m23.to_int(args[3]) if len(args) > 3 else 0
    dont_inherit = _m23.to_int(args[4]) if len(args) > 4 else 0
    if not isinstance(source, _host.str):
        raise _E.TypeError('expected a readable buffer object')
    if not isinstance(filename, _host.str):
        raise _E.TypeError('compile() argument 2 must be string, not %s' % _argtype(filename))
    if not isinstance(mode, _host.str):
        raise _E.TypeError('compile() argument 3 must be string, not %s' % _argtype(mode))
    if mode not in ('exec', 'eval', 'single'):
        raise _E.ValueError("compile() arg 3 must be 'exec' or 'eval' or 'single'")
    if flags & ~(CO_FUTURE_DIVISION | 0x1000 | 0x0010 | PyCF_DONT_IMPLY_DEDENT):
        raise _E.ValueError('compile(): unrecognised flags')
    if not dont_inherit:
        flags |= _inherited_flags()
    if mode == 'eval':
        _refuse_indented_expression(source, filename)
    return compile_source(_source_text(source, 'compile()'), _host.str(filename),
                          _host.str(mode), flags)


def _refuse_indented_expression(source, filename):
    # py23c skips the blanks before an expression as eval() did; compile() did not.
    line = source.split('\n', 1)[0]
    body = line.lstrip(' \t')
    if body == line or not body.strip() or body.startswith('#'):
        return
    text = line + '\n' if '\n' in source else line
    raise _E.SyntaxError('invalid syntax', (_host.str(filename), 1, len(line) - len(body), text))


def _is_code(obj):
    return type(obj).__name__ == 'code' and hasattr(obj, 'co_code') \
        and not isinstance(obj, _types.CodeType)


def _ensure_builtins(g):
    if '__builtins__' not in g:
        g['__builtins__'] = _state.builtins


def _frame_namespaces():
    frame = _caller()
    return frame.f_globals, frame.f_locals


def eval23(*args, **kw):
    _no_kw('eval', kw)
    _m23.count_check('eval', args, 1, 3)
    src = args[0]
    if len(args) > 1 and not isinstance(args[1], dict):
        raise _E.TypeError('eval() argument 2 must be dict, not %s' % _argtype(args[1]))
    if len(args) > 2 and not isinstance(args[2], dict):
        raise _E.TypeError('eval() argument 3 must be dict, not %s' % _argtype(args[2]))
    if len(args) == 1:
        g, l = _frame_namespaces()
    else:
        g = args[1]
        l = args[2] if len(args) > 2 else g
    _ensure_builtins(g)
    if _is_code(src):
        if getattr(src, 'co_freevars', ()):
            raise _E.TypeError('code object passed to eval() may not contain free variables')
        return _state.native.run_code(src, g, l)
    if not isinstance(src, _host.str):
        raise _E.TypeError('eval() arg 1 must be a string or code object')
    code = compile_source(_source_text(src, 'eval()'), '<string>', 'eval',
                          _inherited_flags(), True)
    return _state.native.run_code(code, g, l)


def _read_source_file(path, who):
    try:
        with _host.open(_winpath.host_path(path), 'rb') as f:
            return f.read()
    except (OSError, _winpath.BadPath) as e:
        raise _E.IOError(e.errno, e.strerror, path)


def execfile23(*args, **kw):
    _no_kw('execfile', kw)
    _m23.count_check('execfile', args, 1, 3)
    path = args[0]
    if not isinstance(path, _host.str):
        raise _E.TypeError('execfile() argument 1 must be string, not %s' % _argtype(path))
    if len(args) > 1 and not isinstance(args[1], dict):
        raise _E.TypeError('execfile() argument 2 must be dict, not %s' % _argtype(args[1]))
    if len(args) == 1 or args[1] is None:
        g, l = _frame_namespaces()
    else:
        g = args[1]
        l = args[2] if len(args) > 2 and args[2] is not None else g
    _ensure_builtins(g)
    data = _read_source_file(_host.str(path), 'execfile')
    code = compile_source(data, _host.str(path), 'exec', _inherited_flags())
    _state.native.run_code(code, g, l)


def _classic_class_of(proxy):
    """(the classic class whose __dict__ ``proxy`` shows, that dict), or (None, None)."""
    inner = _gc.get_referents(proxy)
    if len(inner) != 1 or not isinstance(inner[0], dict):
        return None, None
    # a rare statement: a search of the heap costs less than a registry of classes
    for r in _gc.get_referrers(inner[0]):
        if isinstance(r, _classes.classobj) and _gc.get_referents(r.__dict__)[0] is inner[0]:
            return r, inner[0]
    return None, None


class _ClassNamespace:
    """Locals that store into a classic class through setattr, so its host slots follow."""

    def __init__(self, cls):
        self.cls = cls

    def __getitem__(self, name):
        return self.cls.__dict__[name]

    def __setitem__(self, name, value):
        setattr(self.cls, name, value)

    def __delitem__(self, name):
        if name not in self.cls.__dict__:
            raise KeyError(name)
        delattr(self.cls, name)

    def keys(self):
        return list(self.cls.__dict__.keys())


def _exec_in_class(prog, proxy, locals):
    """``exec prog in C.__dict__`` for a classic class C: 2.3 ran it in the class's own dict."""
    cls, inner = _classic_class_of(proxy)
    if cls is None:
        raise _E.TypeError('exec: arg 2 must be a dictionary or None')
    if '__builtins__' not in inner:
        setattr(cls, '__builtins__', _state.builtins)
    if locals is None or locals is proxy:
        locals = _ClassNamespace(cls)
    elif not isinstance(locals, dict):
        raise _E.TypeError('exec: arg 3 must be a dictionary or None')
    _state.native.run_code(_exec_code(prog), inner, locals)


def exec23(prog, globals, locals):
    """The exec statement once the loop has resolved the plain and tuple forms."""
    if not (isinstance(prog, _host.str) or isinstance(prog, file) or _is_code(prog)):
        raise _E.TypeError('exec: arg 1 must be a string, file, or code object')
    if type(globals).__name__ == 'mappingproxy':
        return _exec_in_class(prog, globals, locals)
    if not isinstance(globals, dict):
        raise _E.TypeError('exec: arg 2 must be a dictionary or None')
    if locals is None:
        locals = globals
    if not isinstance(locals, dict):
        raise _E.TypeError('exec: arg 3 must be a dictionary or None')
    _ensure_builtins(globals)
    _state.native.run_code(_exec_code(prog), globals, locals)


def _exec_code(prog):
    if _is_code(prog):
        if getattr(prog, 'co_freevars', ()):
            raise _E.TypeError('code object passed to exec may not contain free variables')
        return prog
    if isinstance(prog, file):
        return compile_source(prog.read().encode('latin-1'), prog.name, 'exec',
                              _inherited_flags())
    return compile_source(_source_text(prog, 'exec'), '<string>', 'exec',
                          _inherited_flags(), True)


def _legacy_sys():
    s = _state.modules.get('sys')
    if s is None:
        raise _E.RuntimeError('lost sys module')
    return s


def raw_input23(*args, **kw):
    _no_kw('raw_input', kw)
    if len(args) > 1:
        raise _E.TypeError('[raw_]input expected at most 1 arguments, got %d' % len(args))
    s = _legacy_sys()
    out = s.__dict__.get('stdout')
    inp = s.__dict__.get('stdin')
    if out is None:
        raise _E.RuntimeError('lost sys.stdout')
    if inp is None:
        raise _E.RuntimeError('lost sys.stdin')
    if args:
        out.write(_str23(args[0]))
    if hasattr(out, 'flush'):
        out.flush()
    line = inp.readline()
    if not line:
        raise _E.EOFError('EOF when reading a line')
    if line.endswith('\n'):
        line = line[:-1]
    return line


def input23(*args, **kw):
    line = raw_input23(*args, **kw)
    g, l = _frame_namespaces()
    _ensure_builtins(g)
    code = compile_source(_source_text(line, 'eval()'), '<string>', 'eval',
                          _inherited_flags(), True)
    return _state.native.run_code(code, g, l)


# ---------------------------------------------------------------- file

def _parse_mode(mode):
    """(host mode, text mode, universal newlines) of a 2.3 mode string, read as
    MSVC's fopen read it: r, w or a, then '+', one of 'b'/'t' and its cache
    flags in any order, the rest ignored.  None for a mode fopen refused."""
    universal = 'U' in mode
    if mode in ('U', 'rU'):
        return 'rb', False, True
    if mode[:1] not in ('r', 'w', 'a'):
        return None
    plus = binary = text = False
    for c in mode[1:]:
        if c == '+' and not plus:
            plus = True
        elif c in 'bt' and not (binary or text):
            binary, text = c == 'b', c == 't'
        elif c not in 'cnSRTD':
            break
    # universal reading already turns \r\n into \n
    return mode[0] + ('+' if plus else '') + 'b', not binary and not universal, universal


def _io_error(e, filename=None):
    if filename is not None:
        return _E.IOError(e.errno, e.strerror, filename)
    return _E.IOError(e.errno, e.strerror)


class file(object):
    """2.3's file type over a host binary file; reads give latin-1 str."""

    def __init__(self, *args, **kw):
        names = ('name', 'mode', 'buffering')
        for k in kw:
            if k not in names:
                raise _E.TypeError("'%s' is an invalid keyword argument for this function" % k)
        params = dict(zip(names, args))
        params.update(kw)
        if len(args) > 3:
            raise _E.TypeError('file() takes at most 3 arguments (%d given)' % len(args))
        if 'name' not in params:
            raise _E.TypeError("Required argument 'name' (pos 1) not found")
        name = params['name']
        mode = params.get('mode', 'r')
        if not isinstance(name, _host.str):
            raise _E.TypeError('coercing to Unicode: need string or buffer, %s found'
                               % _typename(name))
        if not isinstance(mode, _host.str):
            raise _E.TypeError('file() argument 2 must be string, not %s' % _argtype(mode))
        if '\0' in name:
            raise _E.TypeError('file() argument 1 must be (encoded string without NULL '
                               'bytes), not str')
        host_mode = self._setup(name, mode)
        try:
            path = _winpath.host_path(name, devices=True)
        except _winpath.BadPath as e:
            raise _E.IOError(e.errno, e.strerror, name)
        import os
        if os.path.isdir(path):
            # Windows opens no folder as a file
            raise _E.IOError(13, 'Permission denied', name)
        try:
            self._f = _host.open(path, host_mode)
        except OSError as e:
            raise _io_error(e, name)

    def _setup(self, name, mode):
        self._f = None
        self.name = name
        self.mode = mode
        self.softspace = 0
        self.encoding = None
        self._newlines = set()
        parsed = _parse_mode(mode)
        if parsed is None:
            raise _E.IOError('invalid mode: %s' % mode)
        host_mode, self._text_mode, self._universal = parsed
        self._reading = 'r' in host_mode or '+' in host_mode
        self._writing = host_mode[0] in 'wa' or '+' in host_mode
        return host_mode

    # -- state

    @property
    def closed(self):
        return self._f is None or self._f.closed

    # a member of the type in 2.3 (inspect calls it a data descriptor)
    softspace = property(lambda self: self._softspace,
                         lambda self, value: setattr(self, '_softspace', value))

    @property
    def newlines(self):
        seen = [n for n in ('\r', '\n', '\r\n') if n in self._newlines]
        if not seen:
            return None
        return seen[0] if len(seen) == 1 else tuple(seen)

    def _check(self):
        if self.closed:
            raise _E.ValueError('I/O operation on closed file')

    def __repr__(self):
        state = 'closed' if self.closed else 'open'
        return "<%s file %s, mode %s at 0x%x>" % (state, _repr23(self.name),
                                                   _repr23(self.mode), id(self))

    # -- reading

    def _raw_read(self, n):
        if not self._reading:
            raise _E.IOError(9, 'Bad file descriptor')
        try:
            return self._f.read(n) if n >= 0 else self._f.read()
        except OSError as e:
            raise _io_error(e)

    def _raw_readline(self, limit=-1):
        if not self._reading:
            raise _E.IOError(9, 'Bad file descriptor')
        try:
            return self._f.readline(limit)
        except OSError as e:
            raise _io_error(e)

    def _text(self, data):
        return data.decode('latin-1')

    def _crlf_tail(self, data):
        """Text mode: a chunk's last \\r and the \\n after it read as one \\n."""
        if data.endswith(b'\r') and self._f.peek(1)[:1] == b'\n':
            self._f.read(1)
            data = data[:-1] + b'\n'
        return data

    def _text_read(self, n):
        """Text mode as MSVC's CRT read it: each \\r\\n on disk is one \\n."""
        out = bytearray()
        while n < 0 or len(out) < n:
            chunk = self._raw_read(n - len(out) if n >= 0 else -1)
            if not chunk:
                break
            out += self._crlf_tail(chunk).replace(b'\r\n', b'\n')
            if n < 0:
                break
        return bytes(out)

    def _universal_line(self, limit):
        """One line with \\r, \\n and \\r\\n all read as \\n."""
        out = bytearray()
        while limit < 0 or len(out) < limit:
            # what the buffer holds, up to the first line end, in one step
            ahead = self._raw_peek()
            if not ahead:
                break
            if limit >= 0:
                ahead = ahead[:limit - len(out)]
            ends = [i for i in (ahead.find(b'\r'), ahead.find(b'\n')) if i >= 0]
            if not ends:
                out += self._f.read(len(ahead))
                continue
            out += self._f.read(min(ends))
            if self._f.read(1) == b'\n':
                self._newlines.add('\n')
            elif self._raw_peek()[:1] == b'\n':
                self._f.read(1)
                self._newlines.add('\r\n')
            else:
                self._newlines.add('\r')
            out += b'\n'
            break
        return bytes(out)

    def _raw_peek(self):
        if not self._reading:
            raise _E.IOError(9, 'Bad file descriptor')
        try:
            return self._f.peek(1)
        except OSError as e:
            raise _io_error(e)

    def read(self, *args):
        self._check()
        _m23.count_check('read', args, 0, 1)
        n = _m23.to_int(args[0]) if args else -1
        if self._universal:
            out = []
            total = 0
            while n < 0 or total < n:
                line = self._universal_line(n - total if n >= 0 else -1)
                if not line:
                    break
                out.append(line)
                total += len(line)
            return self._text(b''.join(out))
        if self._text_mode:
            return self._text(self._text_read(n))
        return self._text(self._raw_read(n))

    def readline(self, *args):
        self._check()
        _m23.count_check('readline', args, 0, 1)
        limit = _m23.to_int(args[0]) if args else -1
        if limit == 0:
            return ''
        if self._universal:
            return self._text(self._universal_line(limit))
        line = self._raw_readline(limit if limit > 0 else -1)
        if self._text_mode:
            line = self._crlf_tail(line)
            if line.endswith(b'\r\n'):
                line = line[:-2] + b'\n'
        return self._text(line)

    def readlines(self, *args):
        self._check()
        _m23.count_check('readlines', args, 0, 1)
        hint = _m23.to_int(args[0]) if args else 0
        lines, total = [], 0
        while True:
            line = self.readline()
            if not line:
                break
            lines.append(line)
            total += len(line)
            if 0 < hint <= total:
                break
        return lines

    def xreadlines(self):
        self._check()
        return self

    def __iter__(self):
        self._check()
        return self

    def next(self):
        self._check()
        line = self.readline()
        if not line:
            raise _E.StopIteration()
        return line

    __next__ = next

    # -- writing

    def _bytes_of(self, s, who):
        if _t23.is_unicode(s):
            return _encode_ascii(s).encode('ascii')
        if isinstance(s, _host.str):
            try:
                return s.encode('latin-1')
            except UnicodeEncodeError as e:
                raise _exc.translate_exc(e)
        raise _E.TypeError(who % _typename(s))

    def _raw_write(self, data):
        if not self._writing:
            raise _E.IOError(9, 'Bad file descriptor')
        if self._text_mode:
            data = data.replace(b'\n', b'\r\n')
        try:
            self._f.write(data)
        except OSError as e:
            raise _io_error(e)

    def write(self, *args):
        self._check()
        _m23.count_check('write', args, 1, 1)
        self._raw_write(self._bytes_of(
            args[0], 'argument 1 must be string or read-only character buffer, not %s'))

    def writelines(self, *args):
        self._check()
        _m23.count_check('writelines', args, 1, 1)
        try:
            items = list(args[0])
        except TypeError:
            raise _E.TypeError('writelines() requires an iterable argument')
        data = []
        for s in items:
            if not isinstance(s, _host.str):
                raise _E.TypeError('writelines() argument must be a sequence of strings')
            data.append(self._bytes_of(s, '%s'))
        self._raw_write(b''.join(data))

    # -- positioning and the rest

    def seek(self, *args):
        self._check()
        _m23.count_check('seek', args, 1, 2)
        offset = args[0]
        if isinstance(offset, float):
            offset = _host.int(offset)
        if not isinstance(offset, int):
            raise _E.TypeError('an integer is required')
        whence = _m23.to_int(args[1]) if len(args) > 1 else 0
        if whence not in (0, 1, 2):
            raise _E.IOError(22, 'Invalid argument')
        try:
            self._f.seek(offset, whence)
        except (OSError, ValueError):
            raise _E.IOError(22, 'Invalid argument')

    def tell(self):
        self._check()
        try:
            return self._f.tell()
        except OSError as e:
            raise _io_error(e)

    def flush(self):
        self._check()
        try:
            self._f.flush()
        except OSError as e:
            raise _io_error(e)

    def truncate(self, *args):
        self._check()
        _m23.count_check('truncate', args, 0, 1)
        if not self._writing:
            raise _E.IOError(22, 'Invalid argument')
        try:
            self._f.flush()
            self._f.truncate(_m23.to_int(args[0]) if args else self._f.tell())
        except OSError as e:
            raise _io_error(e)

    def fileno(self):
        self._check()
        return self._f.fileno()

    def isatty(self):
        self._check()
        return self._f.isatty()

    _on_close = None   # what closing the descriptor must do besides

    def _closed_now(self):
        done, self._on_close = self._on_close, None
        if done is not None:
            done()

    def close(self):
        if self._f is not None and not self._f.closed:
            try:
                self._f.close()
            except OSError as e:
                raise _io_error(e)
            finally:
                self._closed_now()

    def __del__(self):
        f = getattr(self, '_f', None)
        if f is not None:
            try:
                f.close()
                self._closed_now()
            except Exception:
                pass


def file_of_fd(fd, mode, name='<fdopen>'):
    """A file over descriptor fd, as os.fdopen and os.tmpfile made one."""
    f = file.__new__(file)
    host_mode = f._setup(name, mode)
    try:
        f._f = _host.open(fd, host_mode)
    except OSError as e:
        raise _E.OSError(e.errno, e.strerror)
    except ValueError:
        # a negative descriptor
        raise _E.OSError(9, 'Bad file descriptor')
    return f


# ---------------------------------------------------------------- the namespace

def make_builtins(native, modules):
    """The __builtin__ dict of one pass (its module is registered in ``modules``)."""
    global _state
    previous = _state
    _state = _World(native, modules)
    _state.aliases = _make_aliases()
    if _imports.current is None or _imports.current.modules is not modules:
        _imports.current = _imports.Importer(native, modules)
    reprs = _optional('reprs23')
    if reprs is not None and isinstance(getattr(reprs, '_TYPE_NAMES', None), dict):
        # The aliases are heap classes; 2.3 showed these as built-in types
        # ("<type 'str'>", 'str' in messages).
        if previous is not None:
            for cls in previous.aliases.values():
                reprs._TYPE_NAMES.pop(cls, None)
        for name, cls in _state.aliases.items():
            reprs._TYPE_NAMES[cls] = name
        reprs._TYPE_NAMES[xrange] = 'xrange'
        reprs._TYPE_NAMES[buffer] = 'buffer'
        reprs._TYPE_NAMES[enumerate23] = 'enumerate'
    b = {}
    b.update(_state.aliases)
    functions = {
        '__import__': _imports.legacy_import, 'reload': _imports.legacy_reload,
        'abs': abs23, 'apply': apply23, 'callable': callable23, 'chr': chr23, 'cmp': cmp23,
        'coerce': coerce23, 'compile': compile23, 'delattr': delattr23, 'dir': dir23,
        'divmod': divmod23, 'eval': eval23, 'execfile': execfile23, 'filter': filter23,
        'getattr': getattr23, 'globals': globals23, 'hasattr': hasattr23, 'hash': hash23,
        'hex': hex23, 'id': id23, 'input': input23, 'intern': intern23,
        'isinstance': isinstance23, 'issubclass': issubclass23, 'iter': iter23, 'len': len23,
        'locals': locals23, 'map': map23, 'max': max23, 'min': min23, 'oct': oct23,
        'ord': ord23, 'pow': pow23, 'range': range23, 'raw_input': raw_input23,
        'reduce': reduce23, 'repr': _named('repr')(lambda obj: _repr23(obj)),
        'round': round23, 'setattr': setattr23, 'sum': sum23, 'unichr': unichr23,
        'vars': vars23, 'zip': zip23,
    }
    for name, f in functions.items():
        if getattr(f, '__name__', None) != name and not isinstance(f, type):
            try:
                f.__name__ = name
            except (AttributeError, TypeError):
                pass
        b[name] = f
    b.update({
        'None': None, 'Ellipsis': Ellipsis, 'NotImplemented': NotImplemented,
        'True': True, 'False': False, '__debug__': False,
        'object': object, 'property': property, 'staticmethod': staticmethod,
        'classmethod': classmethod, 'super': super, 'enumerate': enumerate23, 'slice': slice,
        'complex': complex, 'float': float, 'bool': bool, 'dict': dict, 'list': list,
        'tuple': tuple, 'xrange': xrange, 'buffer': buffer, 'file': file, 'open': file,
    })
    for name in _exc.NAMES:
        b[name] = getattr(_exc.module, name)
    b['__name__'] = '__builtin__'
    b['__doc__'] = ("Built-in functions, exceptions, and other objects.\n\n"
                    "Noteworthy: None is the `nil' object; Ellipsis represents `...' "
                    "in slices.")
    mod = _t23.module('__builtin__')
    for host_only in ('__loader__', '__spec__', '__package__'):
        vars(mod).pop(host_only, None)
    vars(mod).update(b)
    _t23.builtin_functions(mod)
    # The module's own dict is the builtins dict frames and modules share.
    b = vars(mod)
    _state.builtins = b
    _state.module = mod
    _imports.current.builtins = b
    modules['__builtin__'] = mod
    return b
