"""Python 2.3's marshal format and compiled-file header."""

import struct

from .code23 import Code
from .literals import Long

MAGIC = b'\x3b\xf2\x0d\x0a'
MAGIC_UNICODE = b'\x3c\xf2\x0d\x0a'


class MarshalError(ValueError):
    pass


def _float_text(x):
    s = '%.17g' % x
    if s.lstrip('-').isdigit():
        s += '.0'
    return s.encode('ascii')


def _name_bytes(s):
    try:
        return s.encode('latin-1')
    except UnicodeEncodeError:
        return s.encode('utf-8')


class Writer:
    def __init__(self):
        self.out = bytearray()

    def i32(self, v):
        self.out += struct.pack('<i', v)

    def bytes_(self, code, b):
        self.out += code
        self.i32(len(b))
        self.out += b

    def obj(self, v):
        out = self.out
        if v is None:
            out += b'N'
        elif v is True:
            out += b'T'
        elif v is False:
            out += b'F'
        elif v is Ellipsis:
            out += b'.'
        elif v is StopIteration:
            out += b'S'
        elif isinstance(v, Long):
            self.long(v)
        elif isinstance(v, int):
            if -2 ** 31 <= v < 2 ** 31:
                out += b'i'
                self.i32(v)
            else:
                self.long(v)
        elif isinstance(v, float):
            t = _float_text(v)
            out += b'f' + bytes((len(t),)) + t
        elif isinstance(v, complex):
            out += b'x'
            for part in (v.real, v.imag):
                t = _float_text(part)
                out += bytes((len(t),)) + t
        elif isinstance(v, (bytes, bytearray)):
            self.bytes_(b's', bytes(v))
        elif isinstance(v, str):
            self.bytes_(b'u', v.encode('utf-8', 'surrogatepass'))
        elif isinstance(v, tuple):
            out += b'('
            self.i32(len(v))
            for x in v:
                self.obj(x)
        elif isinstance(v, list):
            out += b'['
            self.i32(len(v))
            for x in v:
                self.obj(x)
        elif isinstance(v, dict):
            out += b'{'
            for k, x in v.items():
                self.obj(k)
                self.obj(x)
            out += b'0'
        elif isinstance(v, Code):
            self.code(v)
        else:
            raise MarshalError('unmarshallable object: %r' % (v,))

    def long(self, v):
        digits = []
        a = abs(int(v))
        while a:
            digits.append(a & 0x7FFF)
            a >>= 15
        self.out += b'l'
        self.i32(-len(digits) if v < 0 else len(digits))
        for d in digits:
            self.out += struct.pack('<h', d)

    def code(self, co):
        self.out += b'c'
        for f in (co.argcount, co.nlocals, co.stacksize, co.flags):
            self.i32(f)
        self.bytes_(b's', co.code)
        self.obj(co.consts)
        for names in (co.names, co.varnames, co.freevars, co.cellvars):
            self.out += b'('
            self.i32(len(names))
            for n in names:
                self.bytes_(b's', _name_bytes(n))
        self.bytes_(b's', _name_bytes(co.filename))
        self.bytes_(b's', _name_bytes(co.name))
        self.i32(co.firstlineno)
        self.bytes_(b's', co.lnotab)


def dumps(value):
    w = Writer()
    w.obj(value)
    return bytes(w.out)


def pyc_bytes(code, mtime=0, dumps=dumps):
    """A complete 2.3 compiled file: magic, 32-bit time stamp, marshalled code."""
    return MAGIC + struct.pack('<I', int(mtime) & 0xFFFFFFFF) + dumps(code)


class Reader:
    """Bounds-checked reader; every failure is a MarshalError naming the offset."""

    def __init__(self, data, pos=0):
        self.data = bytes(data)
        self.pos = pos

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise MarshalError('EOF read where object expected (offset %d)' % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def sized(self):
        n = self.i32()
        if n < 0:
            raise MarshalError('bad marshal data: negative size at offset %d' % (self.pos - 4))
        return self.take(n)

    def text(self, b):
        return b.decode('latin-1')

    def obj(self, depth=0):
        if depth > 200:
            raise MarshalError('bad marshal data: nesting too deep')
        start = self.pos
        t = self.take(1)
        if t == b'N':
            return None
        if t == b'T':
            return True
        if t == b'F':
            return False
        if t == b'.':
            return Ellipsis
        if t == b'S':
            return StopIteration
        if t == b'i':
            return self.i32()
        if t == b'I':
            lo, hi = struct.unpack('<Ii', self.take(8))
            return Long(hi * 2 ** 32 + lo)
        if t == b'l':
            n = self.i32()
            v = 0
            raw = self.take(2 * abs(n))
            for k in range(abs(n) - 1, -1, -1):
                d = struct.unpack_from('<h', raw, 2 * k)[0]
                if not 0 <= d < 0x8000:
                    raise MarshalError('bad marshal data: long digit out of range')
                v = (v << 15) | d
            return Long(-v if n < 0 else v)
        if t == b'f':
            return self.float_()
        if t == b'x':
            re_ = self.float_()
            return complex(re_, self.float_())
        if t == b's':
            return self.sized()
        if t == b'u':
            try:
                return self.sized().decode('utf-8', 'surrogatepass')
            except UnicodeDecodeError:
                raise MarshalError('bad marshal data: invalid UTF-8 at offset %d' % start)
        if t in (b'(', b'['):
            n = self.i32()
            if n < 0:
                raise MarshalError('bad marshal data: negative size at offset %d' % start)
            items = [self.obj(depth + 1) for _ in range(n)]
            return tuple(items) if t == b'(' else items
        if t == b'{':
            d = {}
            while True:
                if self.data[self.pos:self.pos + 1] == b'0':
                    self.pos += 1
                    return d
                k = self.obj(depth + 1)
                d[k] = self.obj(depth + 1)
        if t == b'c':
            return self.code(depth)
        raise MarshalError('bad marshal data: unknown type code %r at offset %d' % (t, start))

    def float_(self):
        n = self.take(1)[0]
        s = self.take(n).decode('ascii', 'replace')
        try:
            return float(s)
        except ValueError:
            raise MarshalError('bad marshal data: bad float text %r' % s)

    def names(self, depth):
        v = self.obj(depth + 1)
        if not isinstance(v, tuple) or not all(isinstance(x, bytes) for x in v):
            raise MarshalError('bad marshal data: code name table is not a tuple of str')
        return tuple(self.text(x) for x in v)

    def string(self, depth):
        v = self.obj(depth + 1)
        if not isinstance(v, bytes):
            raise MarshalError('bad marshal data: code field is not a str')
        return v

    def code(self, depth):
        argcount, nlocals, stacksize, flags = (self.i32() for _ in range(4))
        code = self.string(depth)
        consts = self.obj(depth + 1)
        if not isinstance(consts, tuple):
            raise MarshalError('bad marshal data: co_consts is not a tuple')
        names = self.names(depth)
        varnames = self.names(depth)
        freevars = self.names(depth)
        cellvars = self.names(depth)
        filename = self.text(self.string(depth))
        name = self.text(self.string(depth))
        firstlineno = self.i32()
        lnotab = self.string(depth)
        return Code(argcount, nlocals, stacksize, flags, code, consts, names, varnames,
                    freevars, cellvars, filename, name, firstlineno, lnotab)


def loads(data):
    r = Reader(data)
    v = r.obj()
    if r.pos != len(r.data):
        raise MarshalError('trailing data after the marshalled object (%d bytes)'
                           % (len(r.data) - r.pos))
    return v


def load_pyc(data):
    """Split a 2.3 compiled file into (magic, mtime, code object)."""
    if len(data) < 8:
        raise MarshalError('file too short for a compiled-file header')
    magic = bytes(data[:4])
    if magic not in (MAGIC, MAGIC_UNICODE):
        raise MarshalError('bad magic number %s (not a Python 2.3 compiled file)'
                           % magic.hex())
    mtime = struct.unpack('<I', data[4:8])[0]
    code = loads(data[8:])
    if not isinstance(code, Code):
        raise MarshalError('non-code object in compiled file')
    return magic, mtime, code
