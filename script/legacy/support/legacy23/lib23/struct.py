"""struct: 2.3's packing of C structures, with the sizes of 32-bit Windows.

Games built their save files and network records on the sizes of the
platform 2.3 ran on there: a native 'l' is 4 bytes and 'P' is 4 bytes, so
those are fixed here rather than taken from the host.
"""
import math as _math
import struct as _hs
from ._shared import new_module as _new_module

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import types23 as _t23

_E = _exc.module

_DOC = """Functions to convert between Python values and C structs.
Python strings are used to hold the data representing the C struct
and also as format strings to describe the layout of data in the C struct.

The optional first format char indicates byte order, size and alignment:
 @: native order, size & alignment (default)
 =: native order, std. size & alignment
 <: little-endian, std. size & alignment
 >: big-endian, std. size & alignment
 !: same as >

The remaining chars indicate types of args and must match exactly;
these can be preceded by a decimal repeat count:
 x: pad byte (no data); c:char; b:signed byte; B:unsigned byte;
 h:short; H:unsigned short; i:int; I:unsigned int;
 l:long; L:unsigned long; f:float; d:double.
Special cases (preceding decimal count indicates length):
 s:string (array of char); p: pascal string (with count byte).
Special case (only available in native format):
 P:an integer type that is wide enough to hold a pointer.
Special case (not in native mode unless 'long long' in platform C):
 q:long long; Q:unsigned long long
Whitespace between formats is ignored.

The variable struct.error is an exception raised on errors."""

# code -> size (alignment equals size in native mode on that platform)
_NATIVE = {'x': 1, 'c': 1, 'b': 1, 'B': 1, 'h': 2, 'H': 2, 'i': 4, 'I': 4, 'l': 4,
           'L': 4, 'q': 8, 'Q': 8, 'f': 4, 'd': 8, 's': 1, 'p': 1, 'P': 4}
_STANDARD = {'x': 1, 'c': 1, 'b': 1, 'B': 1, 'h': 2, 'H': 2, 'i': 4, 'I': 4, 'l': 4,
             'L': 4, 'q': 8, 'Q': 8, 'f': 4, 'd': 8, 's': 1, 'p': 1}

_LONG_MIN, _LONG_MAX = -2 ** 31, 2 ** 31 - 1
_SPACE = ' \t\n\r\x0b\x0c'


def _is_classic_instance(v):
    return _exc.is_classic_instance(v)


class _Layout:
    """One parsed format: byte order, whether native, and its (count, code) items."""

    def __init__(self, fmt):
        order = fmt[:1]
        self.native = order not in ('<', '>', '!', '=')
        self.big = order in ('>', '!')
        if order in ('@', '<', '>', '!', '='):
            fmt = fmt[1:]
        table = _NATIVE if self.native else _STANDARD
        self.items = []
        size = 0
        i, n = 0, len(fmt)
        while i < n:
            c = fmt[i]
            i += 1
            if c in _SPACE:
                continue
            if '0' <= c <= '9':
                num = ord(c) - 48
                while i < n and '0' <= fmt[i] <= '9':
                    num = num * 10 + ord(fmt[i]) - 48
                    if num > 2 ** 31 - 1:
                        raise _error('overflow in item count')
                    i += 1
                if i >= n:
                    # a count with no code after it is ignored, as in 2.3
                    break
                c = fmt[i]
                i += 1
            else:
                num = 1
            if c not in table:
                raise _error('bad char in struct format')
            item = table[c]
            if self.native:
                size = (size + item - 1) // item * item
            size += num * item
            if size > 2 ** 31 - 1:
                raise _error('total struct size too long')
            self.items.append((num, c))
        self.size = size


_error = None   # struct.error of the current pass, set by make()


def _c_long(v):
    """2.3's PyInt_AsLong as struct uses it: int, long in range, or __int__."""
    if isinstance(v, bool):
        return int(v)
    if isinstance(v, int):
        x = v
    elif isinstance(v, float):
        x = int(v) if _math.isfinite(v) else None
        if x is None:
            raise _E.OverflowError('cannot convert float infinity to long')
    elif isinstance(v, str) or not hasattr(type(v), '__int__'):
        raise _error('required argument is not an integer')
    else:
        x = int(v)
    if not _LONG_MIN <= x <= _LONG_MAX:
        raise _E.OverflowError('long int too large to convert to int')
    return int(x)


def _c_ulong(v):
    if isinstance(v, int) and not isinstance(v, bool) and _t23.is_long(v):
        if v < 0:
            raise _E.OverflowError("can't convert negative value to unsigned long")
        if v > 2 ** 32 - 1:
            raise _E.OverflowError('long int too large to convert')
        return int(v)
    return _c_long(v) & 0xFFFFFFFF


def _py_long(v):
    """2.3's get_pylong: ints, longs, and objects with a long conversion."""
    if isinstance(v, int):
        return int(v)
    if isinstance(v, float):
        if not _math.isfinite(v):
            raise _E.OverflowError('cannot convert float infinity to long')
        return int(v)
    conv = getattr(type(v), '__long__', None)
    if conv is not None:
        r = conv(v)
        if isinstance(r, int):
            return int(r)
    raise _error('cannot convert argument to long')


def _c_double(v):
    try:
        if isinstance(v, float):
            return v
        if isinstance(v, int):
            return float(v)
        if isinstance(v, str) or not hasattr(type(v), '__float__'):
            raise TypeError
        return float(v)
    except Exception:
        raise _error('required argument is not a float')


def _pack_float4(x):
    """2.3's portable float packing (little-endian bytes), rounding half up."""
    sign = 0
    if x < 0:
        sign, x = 1, -x
    f, e = _math.frexp(x)
    if 0.5 <= f < 1.0:
        f *= 2.0
        e -= 1
    elif f == 0.0:
        e = 0
    else:
        raise _E.SystemError('frexp() result out of range')
    if e >= 128:
        raise _E.OverflowError('float too large to pack with f format')
    elif e < -126:
        f = _math.ldexp(f, 126 + e)
        e = 0
    elif not (e == 0 and f == 0.0):
        e += 127
        f -= 1.0
    f *= 8388608.0
    fbits = int(f + 0.5)
    if fbits >> 23:
        fbits = 0
        e += 1
        if e >= 255:
            raise _E.OverflowError('float too large to pack with f format')
    word = (sign << 31) | (e << 23) | fbits
    return word.to_bytes(4, 'little')


def _pack_float8(x):
    if not _math.isfinite(x):
        raise _E.SystemError('frexp() result out of range')
    data = _hs.pack('<d', x)
    if x == 0.0:
        # 2.3 dropped the sign of a negative zero in this format
        return bytes(8)
    return data


def _unpack_float4(b):
    word = int.from_bytes(b, 'little')
    e = (word >> 23) & 0xFF
    f = (word & 0x7FFFFF) / 8388608.0
    if e == 0:
        e = -126
    else:
        f += 1.0
        e -= 127
    x = _math.ldexp(f, e)
    return -x if word >> 31 else x


def _unpack_float8(b):
    word = int.from_bytes(b, 'little')
    e = (word >> 52) & 0x7FF
    f = (word & 0xFFFFFFFFFFFFF) / 4503599627370496.0
    if e == 0:
        e = -1022
    else:
        f += 1.0
        e -= 1023
    try:
        x = _math.ldexp(f, e)
    except OverflowError:
        x = _math.inf
    return -x if word >> 63 else x


def _pack_one(lay, c, v):
    native = lay.native
    order = 'big' if lay.big else 'little'
    if c == 'c':
        if not isinstance(v, str) or _t23.is_unicode(v) or len(v) != 1:
            raise _error('char format require string of length 1')
        return v.encode('latin-1')
    if c in 'bhilBHP' and not (c in 'BH' and not native):
        x = _c_long(v)
        if native and c == 'b' and not -128 <= x <= 127:
            raise _error('byte format requires -128<=number<=127')
        if native and c == 'B' and not 0 <= x <= 255:
            raise _error('ubyte format requires 0<=number<=255')
        if native and c == 'h' and not -32768 <= x <= 32767:
            raise _error('short format requires SHRT_MIN<=number<=SHRT_MAX')
        if native and c == 'H' and not 0 <= x <= 0xFFFF:
            raise _error('short format requires 0<=number<=USHRT_MAX')
        size = _NATIVE[c]
        return (x & ((1 << (8 * size)) - 1)).to_bytes(size, order)
    if c in 'ILBH':
        size = _NATIVE[c]
        return (_c_ulong(v) & ((1 << (8 * size)) - 1)).to_bytes(size, order)
    if c in 'qQ':
        x = _py_long(v)
        if c == 'Q' and x < 0:
            raise _E.TypeError("can't convert negative long to unsigned")
        if not (-2 ** 63 <= x < 2 ** 63 if c == 'q' else x < 2 ** 64):
            raise _E.OverflowError('long too big to convert')
        return (x & (2 ** 64 - 1)).to_bytes(8, order)
    x = _c_double(v)
    if native:
        if c == 'f':
            try:
                return _hs.pack('<f', x)
            except OverflowError:
                # a C cast to float overflows to infinity
                return _hs.pack('<f', _math.copysign(_math.inf, x))
        return _hs.pack('<d', x)
    data = _pack_float4(x) if c == 'f' else _pack_float8(x)
    return data[::-1] if lay.big else data


def _unpack_one(lay, c, b):
    native = lay.native
    order = 'big' if lay.big else 'little'
    if c == 'c':
        return b.decode('latin-1')
    if c in 'bhilP':
        return int.from_bytes(b, order, signed=True)
    if c in 'BH':
        return int.from_bytes(b, order)
    if c in 'ILQ':
        return _t23.long23(int.from_bytes(b, order))
    if c == 'q':
        return _t23.long23(int.from_bytes(b, order, signed=True))
    if native:
        return _hs.unpack('<f' if c == 'f' else '<d', b)[0]
    if lay.big:
        b = b[::-1]
    return _unpack_float4(b) if c == 'f' else _unpack_float8(b)


def _format_arg(name, fmt):
    if _t23.is_unicode(fmt):
        return _ascii(fmt)
    if not isinstance(fmt, str):
        raise _E.TypeError('%s() argument 1 must be string, not %s'
                           % (name, _exc.type_name(fmt)))
    if '\0' in fmt:
        raise _E.TypeError('%s() argument 1 must be string without null bytes, not str'
                           % name)
    return fmt


def _ascii(u):
    try:
        return str(u).encode('ascii').decode('latin-1')
    except UnicodeEncodeError as e:
        raise _E.UnicodeEncodeError('ascii', _t23.to_unicode(str(u)), e.start, e.end,
                                    'ordinal not in range(128)')


def calcsize(*args):
    _m23.count_check('calcsize', args, 1, 1)
    return _Layout(_format_arg('calcsize', args[0])).size


def pack(*args):
    if not args:
        raise _E.TypeError('struct.pack requires at least one argument')
    fmt = args[0]
    if _t23.is_unicode(fmt):
        fmt = _ascii(fmt)
    elif not isinstance(fmt, str):
        raise _E.TypeError('expected string or Unicode object, %s found'
                           % _exc.type_name(fmt))
    # the C code stopped reading the format at its first NUL byte
    lay = _Layout(fmt.split('\0', 1)[0])
    out = bytearray()
    values = args[1:]
    k = 0
    for num, c in lay.items:
        if lay.native:
            size = _NATIVE[c]
            out.extend(bytes((-len(out)) % size))
        if num == 0 and c != 's':
            continue
        if c == 'x':
            out.extend(bytes(num))
            continue
        if c in 'sp':
            if k >= len(values):
                raise _error('insufficient arguments to pack')
            v = values[k]
            k += 1
            if not isinstance(v, str) or _t23.is_unicode(v):
                raise _error("argument for '%s' must be a string" % c)
            data = v.encode('latin-1')
            if c == 's':
                out.extend(data[:num].ljust(num, b'\0'))
            else:
                body = data[:num - 1]
                out.append(min(len(body), 255))
                out.extend(body.ljust(num - 1, b'\0'))
            continue
        for _ in range(num):
            if k >= len(values):
                raise _error('insufficient arguments to pack')
            out.extend(_pack_one(lay, c, values[k]))
            k += 1
    if k < len(values):
        raise _error('too many arguments for pack format')
    return out.decode('latin-1')


def _buffer_arg(v):
    if _t23.is_unicode(v):
        return _ascii(v).encode('latin-1')
    if isinstance(v, str):
        return v.encode('latin-1')
    if isinstance(v, (bytes, bytearray, memoryview)):
        return bytes(v)
    raise _E.TypeError('unpack() argument 2 must be string or read-only buffer, not %s'
                       % _exc.type_name(v))


def unpack(*args):
    _m23.count_check('unpack', args, 2, 2)
    fmt = _format_arg('unpack', args[0])
    data = _buffer_arg(args[1])
    lay = _Layout(fmt)
    if lay.size != len(data):
        raise _error('unpack str size does not match format')
    result = []
    pos = 0
    for num, c in lay.items:
        if lay.native:
            size = _NATIVE[c]
            pos += (-pos) % size
        if num == 0 and c != 's':
            continue
        if c == 'x':
            pos += num
        elif c == 's':
            result.append(data[pos:pos + num].decode('latin-1'))
            pos += num
        elif c == 'p':
            n = data[pos]
            if n >= num:
                n = num - 1
            result.append(data[pos + 1:pos + 1 + n].decode('latin-1'))
            pos += num
        else:
            size = _NATIVE[c]
            for _ in range(num):
                result.append(_unpack_one(lay, c, data[pos:pos + size]))
                pos += size
    return tuple(result)


def make(importer):
    global _error
    mod = _new_module('struct', _DOC)
    _error = _exc.classobj('error', (_E.Exception,), {'__module__': 'struct'})
    mod.error = _error
    for fn in (calcsize, pack, unpack):
        setattr(mod, fn.__name__, fn)
    return mod
