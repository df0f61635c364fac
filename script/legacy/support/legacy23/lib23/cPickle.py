"""cPickle: 2.3's pickle formats (protocols 0, 1 and 2) over legacy values.

Written output aims to be byte-identical with 2.3's cPickle.  The one thing
2.3 decided from outside the object graph is memoization: strings, tuples,
empty containers, instances and reduced objects got a PUT only when their
reference count was at least 2.  The host objects here carry real
reference counts that follow the same ownership as 2.3's (a literal is held
by its code object, a variable by its frame, a list item by its list), so
the count is read from the host and corrected, at each place the pickler
looks at it, for the references this module's own code holds minus the
ones 2.3's C code held at the same moment (a list or dict item being saved
was held once more by 2.3's batching, an __getinitargs__ element twice).
Where the host keeps an object alive that 2.3 did not (or the reverse) the
output differs only by a PUT; it still loads to the same values, and shared
objects always get one since each holder counts.

Loading is one loop over the opcodes with an explicit stack: nesting costs
no recursion, every opcode does work bounded by the input it consumed or by
the stack items it removes, and damaged data raises 2.3's errors.
"""

import itertools as _it
import math as _math
import re as _re
import struct as _hs
import sys as _hsys
import types as _types

from ._shared import new_module as _new_module

from .. import classes23 as _classes
from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import reprs23 as _reprs
from .. import types23 as _t23

_E = _exc.module

BATCHSIZE = 1000
FAST_LIMIT = 50
INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1

MARK, STOP, POP, POP_MARK, DUP = '(', '.', '0', '1', '2'
FLOAT, INT, BININT, BININT1, LONG, BININT2 = 'F', 'I', 'J', 'K', 'L', 'M'
NONE, PERSID, BINPERSID, REDUCE = 'N', 'P', 'Q', 'R'
STRING, BINSTRING, SHORT_BINSTRING = 'S', 'T', 'U'
UNICODE, BINUNICODE = 'V', 'X'
APPEND, BUILD, GLOBAL, DICT, EMPTY_DICT, APPENDS = 'a', 'b', 'c', 'd', '}', 'e'
GET, BINGET, INST, LONG_BINGET, LIST, EMPTY_LIST = 'g', 'h', 'i', 'j', 'l', ']'
OBJ, PUT, BINPUT, LONG_BINPUT, SETITEM, TUPLE = 'o', 'p', 'q', 'r', 's', 't'
EMPTY_TUPLE, SETITEMS, BINFLOAT = ')', 'u', 'G'
PROTO, NEWOBJ, EXT1, EXT2, EXT4 = '\x80', '\x81', '\x82', '\x83', '\x84'
TUPLE1, TUPLE2, TUPLE3, NEWTRUE, NEWFALSE, LONG1, LONG4 = \
    '\x85', '\x86', '\x87', '\x88', '\x89', '\x8a', '\x8b'

_getrefcount = _hsys.getrefcount


def _le(n, size):
    """n as size little-endian bytes, as a legacy str."""
    return (n & ((1 << (8 * size)) - 1)).to_bytes(size, 'little').decode('latin-1')


def _unle(s, signed):
    return int.from_bytes(s.encode('latin-1'), 'little', signed=signed)


def _is_int23(v):
    return type(v) is int and INT_MIN <= v <= INT_MAX


def _is_long23(v):
    return isinstance(v, int) and not isinstance(v, bool) and not _is_int23(v) \
        and (type(v) is int or isinstance(v, _t23.long23))


def _ucs2_units(u):
    """The 16-bit units 2.3 on Windows stored for a unicode string."""
    for ch in str.__str__(u):
        c = ord(ch)
        if c > 0xFFFF:
            c -= 0x10000
            yield 0xD800 + (c >> 10)
            yield 0xDC00 + (c & 0x3FF)
        else:
            yield c


def _raw_unicode_escape(u):
    # 2.3 escaped backslash and newline too, so that the text stays one line
    out = []
    for c in _ucs2_units(u):
        if c >= 256 or c == 0x5C or c == 0x0A:
            out.append('\\u%04X' % c)
        else:
            out.append(chr(c))
    return ''.join(out)


_RAW_U = _re.compile(r'(\\+)u')


def _raw_unicode_unescape(s):
    """2.3's raw-unicode-escape decoding: only an odd run of backslashes
    before 'u' starts an escape, and it needs exactly four hex digits."""
    out = []
    pos = 0
    for m in _RAW_U.finditer(s):
        if len(m.group(1)) % 2 == 0:
            continue
        start = m.end(1) - 1
        out.append(s[pos:start])
        digits = s[m.end():m.end() + 4]
        if len(digits) < 4 or any(c not in '0123456789abcdefABCDEF' for c in digits):
            raise _E.UnicodeDecodeError('rawunicodeescape', s.encode('latin-1'), start,
                                        m.end() + len(digits), 'truncated \\uXXXX')
        out.append(chr(int(digits, 16)))
        pos = m.end() + 4
    out.append(s[pos:])
    return _t23.to_unicode(_join_surrogates(''.join(out)))


def _join_surrogates(s):
    # a pair of escaped surrogate halves was one character to 2.3's UCS-2
    if not any(0xD800 <= ord(c) <= 0xDBFF for c in s):
        return s
    return s.encode('utf-16-le', 'surrogatepass').decode('utf-16-le', 'surrogatepass')


_SIMPLE_ESCAPES = {'n': '\n', 't': '\t', '\\': '\\', "'": "'", '"': '"', 'a': '\a',
                   'b': '\b', 'f': '\f', 'v': '\v', 'r': '\r', '\n': ''}
_OCT = '01234567'
_HEX = '0123456789abcdefABCDEF'


def _decode_escape(s):
    """2.3's decoding of a str literal's body (PyString_DecodeEscape)."""
    if '\\' not in s:
        return s
    out = []
    i, n = 0, len(s)
    while i < n:
        c = s[i]
        if c != '\\':
            j = s.find('\\', i)
            if j < 0:
                j = n
            out.append(s[i:j])
            i = j
            continue
        i += 1
        if i >= n:
            raise _E.ValueError('Trailing \\ in string')
        c = s[i]
        i += 1
        if c in _SIMPLE_ESCAPES:
            out.append(_SIMPLE_ESCAPES[c])
        elif c in _OCT:
            j = i
            while j < n and j < i + 2 and s[j] in _OCT:
                j += 1
            out.append(chr(int(c + s[i:j], 8) & 0xFF))
            i = j
        elif c == 'x':
            if i + 1 < n + 0 and s[i] in _HEX and s[i + 1] in _HEX:
                out.append(chr(int(s[i:i + 2], 16)))
                i += 2
            else:
                raise _E.ValueError('invalid \\x escape')
        else:
            out.append('\\' + c)
    return ''.join(out)


_C_SPACE = ' \t\n\v\f\r'
_FLOAT_RE = _re.compile(r'[ \t\n\v\f\r]*([+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?'
                        r'|inf(?:inity)?|nan))', _re.I)
_STRTOL_RE = _re.compile(r'[ \t\n\v\f\r]*([+-]?)(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9]\d*)')
_LONG_RE = _re.compile(r'[ \t\n\v\f\r]*([+-]?)[ \t\n\v\f\r]*'
                       r'(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9]\d*)([lL]?)')


def _c_int_value(sign, digits):
    if digits[:2] in ('0x', '0X'):
        v = int(digits[2:], 16)
    elif digits[:1] == '0' and len(digits) > 1:
        v = int(digits[1:], 8)
    else:
        v = int(digits)
    return -v if sign == '-' else v


def _load_int_text(line):
    """INT's argument: strtol with base 0 on 2.3's 32-bit C long, then
    long() syntax when that did not take the whole line."""
    m = _STRTOL_RE.match(line)
    if m and line[m.end():] == '\n':
        if len(m.group(2)) > 4000:
            raise _E.ValueError('could not convert string to int')
        v = _c_int_value(m.group(1), m.group(2))
        if INT_MIN <= v <= INT_MAX:
            if len(line) == 3 and v in (0, 1):
                return bool(v)
            return v
    m = _LONG_RE.match(line)
    if not m or line[m.end():].strip(_C_SPACE) != '' or len(m.group(2)) > 4000:
        raise _E.ValueError('could not convert string to int')
    return _t23.long23(_c_int_value(m.group(1), m.group(2)))


def _load_long_text(line):
    m = _LONG_RE.match(line)
    if not m or line[m.end():].strip(_C_SPACE) != '' or len(m.group(2)) > 4000:
        raise _E.ValueError('invalid literal for long(): %s' % line[:200])
    return _t23.long23(_c_int_value(m.group(1), m.group(2)))


_UTF8_REASONS = {'invalid start byte': 'unexpected code byte',
                 'invalid continuation byte': 'invalid data'}


def _utf8_decode(data):
    b = data.encode('latin-1')
    try:
        return b.decode('utf-8', 'surrogatepass')
    except UnicodeDecodeError as e:
        raise _E.UnicodeDecodeError('utf8', data, e.start, e.end,
                                    _UTF8_REASONS.get(e.reason, e.reason)) from None


def _load_float_text(line):
    m = _FLOAT_RE.match(line)
    if m and line[m.end():] == '\n':
        try:
            v = float(m.group(1))
        except ValueError:
            v = None
        if v is not None and not (_math.isinf(v) and 'n' not in m.group(1).lower()):
            return v
    raise _E.ValueError('could not convert string to float')


def _float_text(x):
    if x != x:
        return 'nan'
    if _math.isinf(x):
        return 'inf' if x > 0 else '-inf'
    return '%.17g' % x


def _long_bytes(v):
    """LONG1/LONG4's payload: little-endian two's complement, shortest form."""
    if v == 0:
        return ''
    n = (v.bit_length() >> 3) + 1
    data = v.to_bytes(n, 'little', signed=True)
    if v < 0 and n > 1 and data[-1] == 0xFF and data[-2] & 0x80:
        data = data[:-1]
    return data.decode('latin-1')


def _typename(obj):
    return _reprs.typename23(obj)


# ---------------------------------------------------------------- input

class _StrReader(object):
    """Reading a pickle held in a legacy str."""
    __slots__ = ('data', 'pos')

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def read(self, n):
        p = self.pos
        if n < 0 or p + n > len(self.data):
            self.pos = len(self.data)
            raise _E.EOFError()
        self.pos = p + n
        return self.data[p:p + n]

    def readline(self):
        p = self.pos
        j = self.data.find('\n', p)
        j = len(self.data) if j < 0 else j + 1
        self.pos = j
        return self.data[p:j]


class _FileReader(object):
    """Reading through a file-like object's read and readline."""
    __slots__ = ('read_f', 'readline_f')

    def __init__(self, read_f, readline_f):
        self.read_f = read_f
        self.readline_f = readline_f

    def read(self, n):
        if n == 0:
            return ''
        s = self.read_f(n)
        if not isinstance(s, str) or len(s) != n:
            raise _E.EOFError()
        return str.__str__(s)

    def readline(self):
        s = self.readline_f()
        if not isinstance(s, str):
            raise _E.TypeError('expected string')
        return str.__str__(s)


def make(importer):
    mod = _new_module('cPickle', 'C implementation and optimization of the '
                      'Python pickle module\n\n'
                      'cPickle.c,v 1.150 2003/06/16 20:19:49 jhylton Exp\n')
    W = _types.SimpleNamespace(copy_reg=None, copy_reg_tried=False)

    # ---------------------------------------------------------- exceptions

    def _err_init(self, *args):
        self.args = args

    def _err_str(self):
        a = self.args
        return ('%s' % _reprs.str23(a[0])) if a else '(what)'

    def _unpickleable_str(self):
        a = self.args
        what = _reprs.str23(_classes.type23(a[0])) if a else '(what)'
        return 'Cannot pickle %s objects' % what

    def _cls(name, base, ns):
        ns = dict(ns)
        ns['__module__'] = 'cPickle'
        return _exc.classobj(name, (base,), ns)

    PickleError = _cls('PickleError', _E.Exception, {'__init__': _err_init,
                                                    '__str__': _err_str})
    PicklingError = _cls('PicklingError', PickleError, {})
    UnpickleableError = _cls('UnpickleableError', PicklingError,
                             {'__init__': _err_init, '__str__': _unpickleable_str})
    UnpicklingError = _cls('UnpicklingError', PickleError, {})
    BadPickleGet = _cls('BadPickleGet', UnpicklingError, {})

    def _import(name):
        return importer.import_module(name, None, None, ['__doc__'])

    def _copy_reg():
        """The game's copy_reg, imported through the legacy world on first
        need; None when it has none (then built-in types still pickle)."""
        cr = importer.modules.get('copy_reg')
        if cr is not None:
            return cr
        if not W.copy_reg_tried:
            W.copy_reg_tried = True
            try:
                W.copy_reg = _import('copy_reg')
            except _E.ImportError:
                W.copy_reg = None
        return W.copy_reg

    def _registry(name):
        cr = _copy_reg()
        table = getattr(cr, name, None) if cr is not None else None
        return table if isinstance(table, dict) else {}

    # ---------------------------------------------------------- globals

    def _host_module_name(m):
        return not isinstance(m, str) or m == 'builtins' or m.startswith('legacy23')

    def whichmodule(obj, name):
        m = getattr(obj, '__module__', None)
        if m is not None and not (_host_module_name(m) and m not in importer.modules):
            return m
        # host-made objects (the built-in functions and types) carry the
        # host's module names: find them where the legacy world has them
        for mname, module in list(importer.modules.items()):
            if mname == '__main__' or module is None:
                continue
            try:
                if getattr(module, name) is obj:
                    return mname
            except Exception:
                continue
        return '__main__'

    # ---------------------------------------------------------- pickler

    def _newobj(cls, *args):
        return cls.__new__(cls, *args)
    _newobj.__name__ = '__newobj__'

    def _slotnames(cls):
        names = []
        for c in getattr(cls, '__mro__', ()):
            slots = c.__dict__.get('__slots__') if isinstance(c, type) else None
            if slots is None:
                continue
            if isinstance(slots, str):
                slots = (slots,)
            for s in slots:
                if s in ('__dict__', '__weakref__'):
                    continue
                if s.startswith('__') and not s.endswith('__'):
                    s = '_%s%s' % (c.__name__.lstrip('_'), s)
                names.append(s)
        return names

    def _reduce_2(obj):
        cls = obj.__class__
        getnewargs = getattr(obj, '__getnewargs__', None)
        if getnewargs is not None:
            args = getnewargs()
            if not isinstance(args, tuple):
                raise _E.TypeError('__getnewargs__ should return a tuple')
        else:
            args = ()
        getstate = getattr(obj, '__getstate__', None)
        if getstate is not None:
            state = getstate()
        else:
            try:
                state = obj.__dict__
            except AttributeError:
                state = None
            cr = _copy_reg()
            names = cr._slotnames(cls) if hasattr(cr, '_slotnames') else _slotnames(cls)
            if names:
                slots = {}
                for n in names:
                    try:
                        slots[n] = getattr(obj, n)
                    except AttributeError:
                        pass
                if slots:
                    state = (state, slots)
        listitems = iter(obj) if isinstance(obj, list) else None
        dictitems = iter(dict.items(obj)) if isinstance(obj, dict) else None
        cr = _copy_reg()
        newobj = getattr(cr, '__newobj__', None) if cr is not None else None
        return (newobj or _newobj, (cls,) + args, state, listitems, dictitems)

    def _defining(cls, name):
        for c in getattr(cls, '__mro__', (cls,)):
            if name in getattr(c, '__dict__', {}):
                return c
        return None

    def _reduce_ex(obj, proto):
        """2.3's object.__reduce_ex__: an overriding __reduce__ wins, then
        reduce_2 for protocol 2 and copy_reg._reduce_ex before it."""
        cls = type(obj)
        if _defining(cls, '__reduce__') not in (None, object):
            return obj.__reduce__()
        if proto >= 2:
            return _reduce_2(obj)
        cr = _copy_reg()
        if cr is None or not hasattr(cr, '_reduce_ex'):
            if not cls.__flags__ & (1 << 9):
                raise _E.TypeError("can't pickle %s objects" % _reprs.type_name(cls))
            raise _E.ImportError('No module named copy_reg')
        return cr._reduce_ex(obj, proto)

    class Pickler(object):
        def __init__(self, file, proto):
            if proto < 0:
                proto = 2
            if proto > 2:
                raise _E.ValueError('pickle protocol %d asked for; the highest '
                                    'available protocol is 2' % proto)
            self.proto = proto
            self.binary = proto > 0
            self.fast = 0
            self.memo = {}
            self._pers = None
            self._inst_pers = None
            self._out = []
            self._file = file
            self._write = None
            self._pending = []     # dumps since the last getvalue, when no file
            if file is not None and not isinstance(file, _NoFile):
                w = getattr(file, 'write', None)
                if w is None:
                    raise _E.TypeError("argument must have 'write' attribute")
                self._write = w

        # attributes 2.3 exposed
        @property
        def persistent_id(self):
            if self._pers is None:
                raise _E.AttributeError('persistent_id')
            return self._pers

        @persistent_id.setter
        def persistent_id(self, f):
            self._pers = f

        @property
        def inst_persistent_id(self):
            raise _E.AttributeError('inst_persistent_id')

        @inst_persistent_id.setter
        def inst_persistent_id(self, f):
            self._inst_pers = f

        @property
        def PicklingError(self):
            return PicklingError

        def __setattr__(self, name, value):
            if name == 'memo' and not isinstance(value, dict):
                raise _E.TypeError('memo must be a dictionary')
            if name in ('binary', 'fast') and not isinstance(value, int):
                raise _E.TypeError('an integer is required')
            object.__setattr__(self, name, value)

        def clear_memo(self, *args):
            _m23.count_check('clear_memo', args, 0, 0)
            self.memo.clear()

        def dump(self, *args):
            _m23.count_check('dump', args, 1, 2)
            get = _m23.to_int(args[1]) if len(args) > 1 else 0
            self._dump(args[0], _TOP_DUMP)
            if get:
                return self.getvalue()
            return self

        def getvalue(self, *args):
            _m23.count_check('getvalue', args, 0, 1)
            if self._write is not None:
                raise _E.AttributeError('getvalue')
            s = ''.join(self._pending)
            if not args or args[0]:
                self._pending = []
            return s

        # -- the work

        def _dump(self, obj, adj):
            self._out = out = []
            self._w = out.append
            self._nesting = 0
            self._fast_container = 0
            self._fast_memo = {}
            self._limit = _legacy_limit()
            if self.proto >= 2:
                self._w(PROTO + chr(self.proto))
            old = _hsys.getrecursionlimit()
            need = self._limit * 4 + 200
            if old < need:
                _hsys.setrecursionlimit(need)
            try:
                self._save(obj, adj)
            finally:
                if old < need:
                    _hsys.setrecursionlimit(old)
            self._w(STOP)
            data = ''.join(out)
            self._out = []
            if self._write is not None:
                self._write(data)
            else:
                self._pending.append(data)

        def _rc(self, obj, adj):
            # refs 2.3 would have seen: the host count less this module's
            # frames (the caller's accounting is in adj)
            return _getrefcount(obj) - 3 + adj

        def _put(self, obj, rc):
            if rc < 2 or self.fast:
                return
            self._put2(obj)

        def _put2(self, obj):
            if self.fast:
                return
            n = len(self.memo) + 1
            self.memo[id(obj)] = (n, obj)
            if not self.binary:
                self._w('p%d\n' % n)
            elif n < 256:
                self._w(BINPUT + chr(n))
            else:
                self._w(LONG_BINPUT + _le(n, 4))

        def _get(self, key):
            n = self.memo[key][0]
            if not isinstance(n, int):
                raise PicklingError('no int where int expected in memo')
            if not self.binary:
                self._w('g%d\n' % n)
            elif n < 256:
                self._w(BINGET + chr(n & 0xFF))
            else:
                self._w(LONG_BINGET + _le(n, 4))

        def _save_pers(self, obj, f):
            pid = f(obj)
            if pid is None:
                return False
            if not self.binary:
                if not isinstance(pid, str) or _t23.is_unicode(pid):
                    raise PicklingError('persistent id must be string')
                self._w(PERSID + pid + '\n')
            else:
                self._save(pid, 0, True)
                self._w(BINPERSID)
            return True

        def _fast_enter(self, obj):
            self._fast_container += 1
            if self._fast_container >= FAST_LIMIT:
                if id(obj) in self._fast_memo:
                    raise _E.ValueError("fast mode: can't pickle cyclic objects including "
                                        "object type %s at 0x%x" % (_typename(obj), id(obj)))
                self._fast_memo[id(obj)] = obj

        def _fast_leave(self, obj):
            if self._fast_container >= FAST_LIMIT:
                self._fast_memo.pop(id(obj), None)
            self._fast_container -= 1

        def _save(self, obj, adj, pers_save=False):
            self._nesting += 1
            try:
                if self._nesting > self._limit:
                    raise _E.RuntimeError('maximum recursion depth exceeded')
                if not pers_save and self._pers is not None:
                    if self._save_pers(obj, self._pers):
                        return
                w = self._w
                t = type(obj)
                if obj is None:
                    w(NONE)
                    return
                if t is bool:
                    if self.proto >= 2:
                        w(NEWTRUE if obj else NEWFALSE)
                    else:
                        w('I01\n' if obj else 'I00\n')
                    return
                if t is int or t is _t23.long23:
                    if t is int and INT_MIN <= obj <= INT_MAX:
                        self._save_int(obj)
                    else:
                        self._save_long(obj)
                    return
                if t is float:
                    if self.binary:
                        # 2.3's packing lost the sign of a zero
                        w(BINFLOAT + _hs.pack('>d', obj or 0.0).decode('latin-1'))
                    else:
                        w(FLOAT + _float_text(obj) + '\n')
                    return
                if t is tuple and not obj:
                    w(EMPTY_TUPLE if self.proto else MARK + TUPLE)
                    return
                if (t is str or t is _t23.unicode23) and len(obj) < 2 \
                        and not (t is not str and obj and ord(obj) > 0xFFFF):
                    self._save_text(obj, t, 0)
                    return
                rc = self._rc(obj, adj)
                if rc > 1 and id(obj) in self.memo:
                    self._get(id(obj))
                    return
                if t is str or t is _t23.unicode23:
                    self._save_text(obj, t, rc)
                elif t is tuple:
                    self._save_tuple(obj, rc)
                elif t is list:
                    self._save_list(obj, rc)
                elif t is dict:
                    self._save_dict(obj, rc)
                elif _classes.is_classic_instance(obj):
                    self._save_inst(obj, rc)
                elif _classes.is_classic_class(obj) or _is_function(obj, importer.native):
                    self._save_global(obj, None, rc)
                else:
                    if not pers_save and self._inst_pers is not None:
                        if self._save_pers(obj, self._inst_pers):
                            return
                    if isinstance(obj, type):
                        self._save_global(obj, None, rc)
                    else:
                        self._save_reduced(obj, rc)
            finally:
                self._nesting -= 1

        def _save_int(self, v):
            if not self.binary:
                self._w('I%d\n' % v)
            elif 0 <= v < 256:
                self._w(BININT1 + chr(v))
            elif 0 <= v < 65536:
                self._w(BININT2 + _le(v, 2))
            else:
                self._w(BININT + _le(v, 4))

        def _save_long(self, v):
            if self.proto >= 2:
                data = _long_bytes(int(v))
                if len(data) < 256:
                    self._w(LONG1 + chr(len(data)) + data)
                else:
                    self._w(LONG4 + _le(len(data), 4) + data)
            else:
                self._w('L%dL\n' % v)

        def _save_text(self, s, t, rc):
            w = self._w
            if t is str:
                if not self.binary:
                    w(STRING + _reprs.repr23(s) + '\n')
                elif len(s) < 256:
                    w(SHORT_BINSTRING + chr(len(s)) + s)
                else:
                    w(BINSTRING + _le(len(s), 4) + s)
            elif not self.binary:
                w(UNICODE + _raw_unicode_escape(s) + '\n')
            else:
                data = str.__str__(s).encode('utf-8', 'surrogatepass').decode('latin-1')
                w(BINUNICODE + _le(len(data), 4) + data)
            self._put(s, rc)

        def _save_tuple(self, t, rc):
            w = self._w
            n = len(t)
            key = id(t)
            if n <= 3 and self.proto >= 2:
                for i in range(n):
                    self._save(t[i], 0)
                if key in self.memo:
                    # the tuple was reached from inside itself
                    w(POP * n)
                    self._get(key)
                    return
                w((TUPLE1, TUPLE2, TUPLE3)[n - 1])
            else:
                w(MARK)
                for i in range(n):
                    self._save(t[i], 0)
                if key in self.memo:
                    w(POP_MARK if self.binary else POP * (n + 1))
                    self._get(key)
                    return
                w(TUPLE)
            self._put(t, rc)

        def _batch_list(self, it):
            w = self._w
            save = self._save
            if self.proto == 0:
                for x in it:
                    save(x, 0)
                    w(APPEND)
                return
            while True:
                batch = list(_it.islice(it, BATCHSIZE))
                n = len(batch)
                if n > 1:
                    w(MARK)
                    for i in range(n):
                        save(batch[i], 0)
                    w(APPENDS)
                elif n == 1:
                    save(batch[0], 0)
                    w(APPEND)
                if n < BATCHSIZE:
                    return

        def _pair(self, p):
            if not isinstance(p, tuple) or len(p) != 2:
                raise _E.TypeError('dict items iterator must return 2-tuples')
            return p

        def _batch_dict(self, it):
            w = self._w
            save = self._save
            if self.proto == 0:
                for p in it:
                    p = self._pair(p)
                    save(p[0], 0)
                    save(p[1], 0)
                    w(SETITEM)
                return
            while True:
                batch = [self._pair(p) for p in _it.islice(it, BATCHSIZE)]
                n = len(batch)
                if n > 1:
                    w(MARK)
                    for i in range(n):
                        p = batch[i]
                        save(p[0], 0)
                        save(p[1], 0)
                    w(SETITEMS)
                elif n == 1:
                    p = batch[0]
                    save(p[0], 0)
                    save(p[1], 0)
                    w(SETITEM)
                if n < BATCHSIZE:
                    return

        def _save_list(self, lst, rc):
            if self.fast:
                self._fast_enter(lst)
            self._w(EMPTY_LIST if self.binary else MARK + LIST)
            if not lst:
                self._put(lst, rc)
            else:
                self._put2(lst)
                self._batch_list(iter(lst))
            if self.fast:
                self._fast_leave(lst)

        def _save_dict(self, d, rc):
            if self.fast:
                self._fast_enter(d)
            self._w(EMPTY_DICT if self.binary else MARK + DICT)
            if not d:
                self._put(d, rc)
            else:
                self._put2(d)
                self._batch_dict(iter(dict.items(d)))
            if self.fast:
                self._fast_leave(d)

        def _save_inst(self, inst, rc):
            if self.fast:
                self._fast_enter(inst)
            w = self._w
            w(MARK)
            cls = inst.__class__
            if self.binary:
                self._save(cls, -1)
            getinitargs = _attr_or_none(inst, '__getinitargs__')
            if getinitargs is not None:
                rc += 1     # the bound method 2.3 kept holds the instance
                args = getinitargs()
                for i in range(len(args)):
                    self._save(args[i], 1)
            if not self.binary:
                name = cls.__name__
                w(INST + whichmodule(cls, name) + '\n' + name + '\n')
            else:
                w(OBJ)
            getstate = _attr_or_none(inst, '__getstate__')
            if getstate is not None:
                rc += 1
                state = getstate()
            else:
                state = _attr_or_none(inst, '__dict__')
                if state is None:
                    if self.fast:
                        self._fast_leave(inst)
                    return
            if not isinstance(state, dict):
                self._put2(inst)
            else:
                self._put(inst, rc)
            self._save(state, 0)
            w(BUILD)
            if self.fast:
                self._fast_leave(inst)

        def _save_global(self, obj, name, rc):
            if name is None:
                name = getattr(obj, '__name__')
            module = whichmodule(obj, name)
            try:
                m = _import(module)
            except _E.ImportError:
                m = None
            except Exception:
                m = None
            if m is None:
                raise PicklingError("Can't pickle %s: import of module %s failed"
                                    % (_reprs.repr23(obj), module))
            try:
                found = getattr(m, name)
            except Exception:
                raise PicklingError("Can't pickle %s: attribute lookup %s.%s failed"
                                    % (_reprs.repr23(obj), module, name))
            if found is not obj:
                raise PicklingError("Can't pickle %s: it's not the same object as %s.%s"
                                    % (_reprs.repr23(obj), module, name))
            if self.proto >= 2:
                code = _registry('_extension_registry').get((module, name))
                if code is not None:
                    if not isinstance(code, int):
                        raise PicklingError("Can't pickle %s: extension code %s isn't an "
                                            "integer" % (_reprs.repr23(obj),
                                                         _reprs.repr23(code)))
                    if not 0 < code <= 0x7FFFFFFF:
                        raise PicklingError("Can't pickle %s: extension code %d is out of "
                                            "range" % (_reprs.repr23(obj), code))
                    if code <= 0xFF:
                        self._w(EXT1 + chr(code))
                    elif code <= 0xFFFF:
                        self._w(EXT2 + _le(code, 2))
                    else:
                        self._w(EXT4 + _le(code, 4))
                    return
            self._w(GLOBAL + module + '\n' + name + '\n')
            self._put(obj, rc)

        def _save_reduced(self, obj, rc):
            t = type(obj)
            table = _registry('dispatch_table')
            reducer = table.get(t)
            if reducer is not None:
                r = reducer(obj)
            elif t is complex:
                # what copy_reg registered for complex, for games shipping no copy_reg
                r = (complex, (obj.real, obj.imag))
            else:
                own = _defining(t, '__reduce_ex__')
                if own is not None and own is not object:
                    reducer = obj.__reduce_ex__
                    r = reducer(self.proto)
                else:
                    reducer = getattr(obj, '__reduce_ex__', None)
                    r = _reduce_ex(obj, self.proto)
            if isinstance(r, str) and not _t23.is_unicode(r):
                self._save_global(obj, r, rc)
                return
            shown = _reprs.repr23(reducer)
            if not isinstance(r, tuple):
                raise PicklingError('Value returned by %s must be string or tuple' % shown)
            if not 2 <= len(r) <= 5:
                raise PicklingError('tuple returned by %s must contain 2 through 5 '
                                    'elements' % shown)
            if not (isinstance(r[1], tuple) or r[1] is None):
                raise PicklingError('Second element of tuple returned by %s must be '
                                    'a tuple' % shown)
            self._save_reduce(r, obj, rc)

        def _save_reduce(self, r, obj, rc):
            if len(r) < 2 or len(r) > 5:
                raise _E.TypeError('save_reduce expected at most 5 arguments, got %d' % len(r))
            callable_ = r[0]
            state = r[2] if len(r) > 2 else None
            listitems = r[3] if len(r) > 3 else None
            dictitems = r[4] if len(r) > 4 else None
            use_newobj = self.proto >= 2 and getattr(callable_, '__name__', None) == '__newobj__'
            if use_newobj:
                argtup = r[1]
                if not argtup:
                    raise PicklingError('__newobj__ arglist is empty')
                cls = argtup[0]
                if not hasattr(cls, '__new__'):
                    raise PicklingError('args[0] from __newobj__ args has no __new__')
                if getattr(obj, '__class__', None) is not cls:
                    raise PicklingError('args[0] from __newobj__ args has the wrong class')
                self._save(argtup[0], 0)
                self._save(argtup[1:], 0)
                self._w(NEWOBJ)
            else:
                self._save(r[0], 0)
                self._save(r[1], 0)
                self._w(REDUCE)
            if listitems is not None or dictitems is not None:
                rc += 1     # 2.3's item iterators held the object
            if state is not None and not isinstance(state, dict):
                self._put2(obj)
            else:
                self._put(obj, rc)
            if listitems is not None:
                self._batch_list(iter(listitems))
            if dictitems is not None:
                self._batch_dict(iter(dictitems))
            if state is not None:
                self._save(state, 0)
                self._w(BUILD)

    class _NoFile(object):
        pass

    def _legacy_limit():
        sysmod = importer.modules.get('sys')
        f = getattr(sysmod, 'getrecursionlimit', None)
        try:
            n = f() if f is not None else 1000
        except Exception:
            n = 1000
        return max(10, min(int(n), 20000))

    # the host references dumps, dump and Pickler.dump hold on the top object
    # beyond the legacy caller's (found by pickling a literal and a temporary)
    _TOP_DUMPS = -2
    _TOP_DUMP = -2

    # ---------------------------------------------------------- unpickler

    class Unpickler(object):
        def __init__(self, reader):
            self._reader = reader
            self.memo = {}
            self._pers = None
            self._find_global = None
            self._has_find_global = False

        @property
        def persistent_load(self):
            if self._pers is None:
                raise _E.AttributeError('persistent_load')
            return self._pers

        @persistent_load.setter
        def persistent_load(self, f):
            self._pers = f

        @property
        def find_global(self):
            if not self._has_find_global:
                raise _E.AttributeError('find_global')
            return self._find_global

        @find_global.setter
        def find_global(self, f):
            self._find_global = f
            self._has_find_global = True

        @property
        def UnpicklingError(self):
            return UnpicklingError

        def __setattr__(self, name, value):
            if name == 'memo' and not isinstance(value, dict):
                raise _E.TypeError('memo must be a dictionary')
            object.__setattr__(self, name, value)

        def load(self, *args):
            _m23.count_check('load', args, 0, 0)
            return _load(self, False)

        def noload(self, *args):
            _m23.count_check('noload', args, 0, 0)
            return _load(self, True)

    def _find_class(u, module, name):
        if u._has_find_global:
            fc = u._find_global
            if fc is None:
                raise UnpicklingError('Global and instance pickles are not supported.')
            return fc(module, name)
        m = importer.modules.get(module)
        if m is None:
            m = _import(module)
        try:
            return getattr(m, name)
        except AttributeError:
            raise _E.AttributeError("'module' object has no attribute '%s'" % name)

    def _instance_new(cls, args):
        if _classes.is_classic_class(cls):
            if not isinstance(args, tuple):
                raise _E.TypeError('argument list must be a tuple')
            if not args and _attr_or_none(cls, '__getinitargs__') is None:
                return object.__new__(cls)
            return cls(*args)
        if args is None:
            return cls.__basicnew__()
        if not isinstance(args, tuple):
            raise _E.TypeError('argument list must be a tuple')
        return cls(*args)

    _DEPTH_LIMIT = 5000

    def _load(u, noload):
        r = u._reader
        read = r.read
        readline = r.readline
        stack = []
        marks = []
        memo = u.memo
        push = stack.append
        # nesting depth of the tuples built here: hashing one as a dict key
        # recurses in the host, so overly deep ones are refused as 2.3's
        # recursion limit would have
        depth = {}

        def underflow():
            return UnpicklingError('unpickling stack underflow')

        def pop():
            if not stack:
                raise UnpicklingError('bad pickle data')
            return stack.pop()

        def marker():
            if not marks:
                raise UnpicklingError('could not find MARK')
            return marks.pop()

        def line():
            s = readline()
            if len(s) < 2:
                raise UnpicklingError('pickle data was truncated')
            return s

        def pop_items(start):
            if start > len(stack):
                raise underflow()
            items = stack[start:]
            del stack[start:]
            return items

        def track(obj):
            # a tuple made by a called global is as deep as its items say
            if type(obj) is tuple and obj and id(obj) not in depth:
                make_tuple(obj, obj)
            return obj

        def make_tuple(items, t=None):
            if t is None:
                t = tuple(items)
            d = 0
            for x in items:
                if type(x) is tuple:
                    d = max(d, depth.get(id(x), (1, None))[0])
            if d:
                depth[id(t)] = (d + 1, t)
            return t

        def check_key(k):
            if type(k) is tuple and depth.get(id(k), (0, None))[0] > _DEPTH_LIMIT:
                raise _E.RuntimeError('maximum recursion depth exceeded')

        def new_unicode(s):
            return _t23.to_unicode(s)

        def pers(pid):
            f = u._pers
            if f is None:
                raise UnpicklingError('A load persistent id instruction was encountered,\n'
                                      'but no persistent_load function was specified.')
            if isinstance(f, list):
                f.append(pid)
                return pid
            return f(pid)

        def global_(module, name):
            if noload:
                return None
            return _find_class(u, module, name)

        def ext(code):
            if code <= 0:
                raise UnpicklingError('EXT specifies code <= 0')
            cache = _registry('_extension_cache')
            if code in cache:
                return cache[code]
            pair = _registry('_inverted_registry').get(code)
            if pair is None:
                raise _E.ValueError('unregistered extension code %d' % code)
            if not (isinstance(pair, tuple) and len(pair) == 2
                    and all(isinstance(x, str) and not _t23.is_unicode(x) for x in pair)):
                raise _E.ValueError("_inverted_registry[%d] isn't a 2-tuple of strings" % code)
            obj = global_(pair[0], pair[1])
            if not noload:
                cache[code] = obj
            return obj

        def build(inst, state):
            if noload:
                return
            setstate = _attr_or_none(inst, '__setstate__')
            if setstate is not None:
                setstate(state)
                return
            slotstate = None
            if type(state) is tuple and len(state) == 2:
                state, slotstate = state
            if state is not None:
                if not isinstance(state, dict):
                    raise UnpicklingError('state is not a dictionary')
                d = inst.__dict__
                for k, v in list(state.items()):
                    d[k] = v
            if slotstate is not None:
                if not isinstance(slotstate, dict):
                    raise UnpicklingError('slot state is not a dictionary')
                for k, v in list(slotstate.items()):
                    setattr(inst, k, v)

        while True:
            c = read(1)
            if c == NONE:
                push(None)
            elif c == BININT:
                push(_unle(read(4), True))
            elif c == BININT1:
                push(ord(read(1)))
            elif c == BININT2:
                push(_unle(read(2), False))
            elif c == INT:
                push(_load_int_text(line()))
            elif c == LONG:
                push(_load_long_text(line()))
            elif c == LONG1 or c == LONG4:
                n = _unle(read(1), False) if c == LONG1 else _unle(read(4), True)
                if n < 0:
                    raise UnpicklingError('LONG pickle has negative byte count')
                push(_t23.long23(_unle(read(n), True) if n else 0))
            elif c == FLOAT:
                push(_load_float_text(line()))
            elif c == BINFLOAT:
                push(_hs.unpack('>d', read(8).encode('latin-1'))[0])
            elif c == STRING:
                s = line()
                s = s.rstrip(''.join(chr(i) for i in range(33)))
                if len(s) >= 2 and s[0] == s[-1] and s[0] in '"\'':
                    push(_decode_escape(s[1:-1]))
                else:
                    raise _E.ValueError('insecure string pickle')
            elif c == BINSTRING:
                n = _unle(read(4), True)
                if n < 0:
                    raise UnpicklingError('BINSTRING pickle has negative byte count')
                push(read(n))
            elif c == SHORT_BINSTRING:
                push(read(ord(read(1))))
            elif c == UNICODE:
                s = readline()
                if len(s) < 1:
                    raise UnpicklingError('pickle data was truncated')
                push(_raw_unicode_unescape(s[:-1]))
            elif c == BINUNICODE:
                n = _unle(read(4), True)
                if n < 0:
                    raise UnpicklingError('BINUNICODE pickle has negative byte count')
                push(new_unicode(_utf8_decode(read(n))))
            elif c == TUPLE:
                push(make_tuple(pop_items(marker())))
            elif c == EMPTY_TUPLE:
                push(())
            elif c == TUPLE1 or c == TUPLE2 or c == TUPLE3:
                n = ord(c) - 0x84
                if len(stack) < n:
                    raise UnpicklingError('bad pickle data')
                push(make_tuple(pop_items(len(stack) - n)))
            elif c == EMPTY_LIST:
                push([])
            elif c == LIST:
                push(pop_items(marker()))
            elif c == EMPTY_DICT:
                push({})
            elif c == DICT:
                i = marker()
                items = pop_items(i)
                d = {}
                for k in range(1, len(items), 2):
                    check_key(items[k - 1])
                    d[items[k - 1]] = items[k]
                push(d)
            elif c == INST:
                i = marker()
                module = line()[:-1]
                name = line()[:-1]
                cls = global_(module, name)
                args = tuple(pop_items(i))
                push(None if noload else track(_instance_new(cls, args)))
            elif c == OBJ:
                i = marker()
                if i + 1 > len(stack):
                    raise underflow()
                args = tuple(pop_items(i + 1))
                cls = pop()
                push(None if noload else track(_instance_new(cls, args)))
            elif c == NEWOBJ:
                args = pop()
                if type(args) is not tuple:
                    raise UnpicklingError('NEWOBJ expected an arg tuple.')
                cls = pop()
                if noload:
                    push(None)
                    continue
                if not isinstance(cls, type) or _classes.is_classic_class(cls):
                    raise UnpicklingError("NEWOBJ class argument isn't a type object")
                push(track(cls.__new__(cls, *args)))
            elif c == GLOBAL:
                module = line()[:-1]
                name = line()[:-1]
                push(global_(module, name))
            elif c == EXT1:
                push(ext(_unle(read(1), False)))
            elif c == EXT2:
                push(ext(_unle(read(2), False)))
            elif c == EXT4:
                push(ext(_unle(read(4), True)))
            elif c == REDUCE:
                args = pop()
                func = pop()
                push(None if noload else track(_instance_new(func, args)))
            elif c == PERSID:
                pid = line()[:-1]
                push(None if noload else pers(pid))
            elif c == BINPERSID:
                pid = pop()
                push(None if noload else pers(pid))
            elif c == POP:
                if not stack:
                    raise underflow()
                if marks and marks[-1] == len(stack):
                    marks.pop()
                else:
                    stack.pop()
            elif c == POP_MARK:
                del stack[marker():]
            elif c == DUP:
                if not stack:
                    raise underflow()
                push(stack[-1])
            elif c == GET:
                key = line()[:-1]
                if key not in memo:
                    raise BadPickleGet(key)
                push(memo[key])
            elif c == BINGET or c == LONG_BINGET:
                key = ord(read(1)) if c == BINGET else _unle(read(4), True)
                if key not in memo:
                    raise BadPickleGet(key)
                push(memo[key])
            elif c == PUT:
                key = line()[:-1]
                if not stack:
                    raise underflow()
                memo[key] = stack[-1]
            elif c == BINPUT or c == LONG_BINPUT:
                key = ord(read(1)) if c == BINPUT else _unle(read(4), True)
                if not stack:
                    raise underflow()
                memo[key] = stack[-1]
            elif c == APPEND or c == APPENDS:
                x = len(stack) - 1 if c == APPEND else marker()
                if not (len(stack) >= x > 0):
                    raise underflow()
                if len(stack) == x:
                    continue
                target = stack[x - 1]
                items = pop_items(x)
                if noload:
                    continue
                if type(target) is list:
                    target.extend(items)
                else:
                    append = getattr(target, 'append')
                    for v in items:
                        append(v)
            elif c == SETITEM or c == SETITEMS:
                x = len(stack) - 2 if c == SETITEM else marker()
                if not (len(stack) >= x > 0):
                    raise underflow()
                target = stack[x - 1]
                items = pop_items(x)
                if noload:
                    continue
                for k in range(1, len(items), 2):
                    check_key(items[k - 1])
                    target[items[k - 1]] = items[k]
            elif c == BUILD:
                if len(stack) < 2:
                    raise underflow()
                state = stack.pop()
                build(stack[-1], state)
            elif c == MARK:
                marks.append(len(stack))
            elif c == STOP:
                return pop()
            elif c == PROTO:
                v = ord(read(1))
                if v > 2:
                    raise _E.ValueError('unsupported pickle protocol: %d' % v)
            elif c == NEWTRUE:
                push(True)
            elif c == NEWFALSE:
                push(False)
            elif c == '\0':
                raise _E.EOFError()
            else:
                raise UnpicklingError("invalid load key, '%s'." % c)

    # ---------------------------------------------------------- module functions

    def _proto_arg(args, i, name):
        return _m23.to_int(args[i]) if len(args) > i else 0

    def dumps(*args):
        _m23.count_check('dumps', args, 1, 2)
        p = Pickler(_NoFile(), _proto_arg(args, 1, 'dumps'))
        p._dump(args[0], _TOP_DUMPS)
        return p.getvalue()

    def dump(*args):
        if len(args) < 2:
            raise _E.TypeError('function takes at least 2 arguments (%d given)' % len(args))
        if len(args) > 3:
            raise _E.TypeError('function takes at most 3 arguments (%d given)' % len(args))
        p = Pickler(args[1], _proto_arg(args, 2, 'dump'))
        p._dump(args[0], _TOP_DUMPS)
        return None

    def _reader_for(f):
        read = getattr(f, 'read', None)
        readline = getattr(f, 'readline', None)
        if read is None or readline is None:
            raise _E.TypeError("argument must have 'read' and 'readline' attributes")
        return _FileReader(read, readline)

    def loads(*args):
        _m23.count_check('loads', args, 1, 1)
        s = args[0]
        if not isinstance(s, str) or _t23.is_unicode(s):
            raise _E.TypeError('loads() argument 1 must be string, not %s'
                               % ('None' if s is None else _typename(s)))
        return _load(Unpickler(_StrReader(str.__str__(s))), False)

    def load(*args):
        _m23.count_check('load', args, 1, 1)
        return _load(Unpickler(_reader_for(args[0])), False)

    def make_pickler(*args):
        # 2.3 also took Pickler() and Pickler(protocol): no file, getvalue() reads it
        if len(args) <= 1 and all(isinstance(a, int) for a in args):
            return Pickler(_NoFile(), _m23.to_int(args[0]) if args else 0)
        _m23.count_check('Pickler', args, 1, 2)
        return Pickler(args[0], _proto_arg(args, 1, 'Pickler'))

    def make_unpickler(*args):
        _m23.count_check('Unpickler', args, 1, 1)
        return Unpickler(_reader_for(args[0]))

    make_pickler.__name__ = 'Pickler'
    make_unpickler.__name__ = 'Unpickler'
    Pickler.__name__ = Pickler.__qualname__ = 'Pickler'
    Unpickler.__name__ = Unpickler.__qualname__ = 'Unpickler'

    for f in (dumps, dump, loads, load):
        setattr(mod, f.__name__, f)
    mod.Pickler = make_pickler
    mod.Unpickler = make_unpickler
    mod.PickleError = PickleError
    mod.PicklingError = PicklingError
    mod.UnpicklingError = UnpicklingError
    mod.UnpickleableError = UnpickleableError
    mod.BadPickleGet = BadPickleGet
    mod.HIGHEST_PROTOCOL = 2
    mod.format_version = '2.0'
    mod.compatible_formats = ['1.0', '1.1', '1.2', '1.3', '2.0']
    mod.__version__ = '1.71'
    return mod


def _attr_or_none(obj, name):
    try:
        return getattr(obj, name)
    except AttributeError:
        return None


_FUNCTION_TYPES = (_types.FunctionType, _types.BuiltinFunctionType)


def _is_function(obj, native):
    """2.3 functions and built-in functions (pickled by name)."""
    legacy = getattr(native, 'Function', None)
    return isinstance(obj, _FUNCTION_TYPES) or (legacy is not None and isinstance(obj, legacy))
