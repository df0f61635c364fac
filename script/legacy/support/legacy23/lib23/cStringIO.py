"""cStringIO: 2.3's in-memory files over legacy strings.

Contents are kept as latin-1 bytes: a legacy str is a host str of code points
0-255, so every character is one byte, as in 2.3's char buffer.  The output
object keeps its whole buffer, not only the visible part, because 2.3 let
bytes cut off by truncate() reappear when a later write went past them.
"""

import types as _types

from .. import builtins23 as _builtins23
from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import reprs23 as _reprs
from .. import types23 as _t23

_E = _exc.module


def _closed_error():
    return _E.ValueError('I/O operation on closed file')


def _no_attr(obj, name):
    return _E.AttributeError("'cStringIO.%s' object has no attribute '%s'"
                             % (type(obj).__name__, name))


def _write_bytes(value):
    """The bytes 2.3's 't#' conversion gives for write()."""
    if isinstance(value, _t23.unicode23):
        # the default encoding: ASCII, failing like 2.3 on anything else
        return str.__str__(value).encode('ascii')
    if isinstance(value, str):
        return value.encode('latin-1')
    if isinstance(value, _builtins23.buffer):
        return value._bytes()
    # 2.3's argument parser named None by itself, every other type by its name
    what = 'None' if value is None else _reprs.typename23(value)
    raise _E.TypeError('write() argument 1 must be string or read-only character buffer, '
                       'not %s' % what)


class _Common(object):
    """Reading, positioning and inspection shared by both kinds."""
    __slots__ = ('_buf', '_size', '_pos', '_open')

    def _check(self):
        if not self._open:
            raise _closed_error()

    def __getattr__(self, name):
        raise _no_attr(self, name)

    def __setattr__(self, name, value):
        if name not in type(self)._settable and name not in _Common.__slots__:
            raise _no_attr(self, name)
        object.__setattr__(self, name, value)

    @property
    def closed(self):
        return not self._open

    def flush(self, *args):
        _m23.count_check('flush', args, 0, 0)
        self._check()

    def isatty(self, *args):
        _m23.count_check('isatty', args, 0, 0)
        return False

    def getvalue(self, *args):
        self._check()
        _m23.unpack_check('getval', args, 0, 1)
        end = self._size
        if args and args[0]:
            end = min(self._pos, self._size)
        return self._buf[:end].decode('latin-1')

    def read(self, *args):
        _m23.count_check('read', args, 0, 1)
        n = _m23.to_int(args[0]) if args else -1
        self._check()
        left = max(self._size - self._pos, 0)
        if n < 0 or n > left:
            n = left
        start = self._pos
        self._pos += n
        return self._buf[start:start + n].decode('latin-1')

    def _line(self):
        self._check()
        start = self._pos
        if start >= self._size:
            return ''
        nl = self._buf.find(b'\n', start, self._size)
        end = self._size if nl < 0 else nl + 1
        self._pos = end
        return self._buf[start:end].decode('latin-1')

    def readline(self, *args):
        _m23.count_check('readline', args, 0, 1)
        limit = _m23.to_int(args[0]) if args else -1
        line = self._line()
        if 0 <= limit < len(line):
            # the rest of the line stays to be read
            self._pos -= len(line) - limit
            line = line[:limit]
        return line

    def readlines(self, *args):
        _m23.count_check('readlines', args, 0, 1)
        hint = _m23.to_int(args[0]) if args else 0
        lines = []
        total = 0
        while True:
            line = self._line()
            if not line:
                break
            lines.append(line)
            total += len(line)
            if 0 < hint <= total:
                break
        return lines

    def reset(self, *args):
        _m23.count_check('reset', args, 0, 0)
        self._check()
        self._pos = 0

    def tell(self, *args):
        _m23.count_check('tell', args, 0, 0)
        self._check()
        return self._pos

    def truncate(self, *args):
        self._check()
        _m23.count_check('truncate', args, 0, 1)
        pos = _m23.to_int(args[0]) if args else -1
        if pos < 0:
            pos = self._pos
        if self._size > pos:
            self._size = pos

    def _seek_args(self, args):
        self._check()
        _m23.count_check('seek', args, 1, 2)
        position = _m23.to_int(args[0])
        mode = _m23.to_int(args[1]) if len(args) > 1 else 0
        if mode == 2:
            position += self._size
        elif mode == 1:
            position += self._pos
        return position

    def __iter__(self):
        return self

    def __next__(self):
        line = self.readline()
        if not line:
            raise StopIteration
        return line

    def next(self):
        return self.__next__()


class StringO(_Common):
    """Simple type for output to strings."""
    __slots__ = ('softspace',)
    _settable = frozenset(('softspace',))

    def __init__(self):
        object.__setattr__(self, '_buf', bytearray())
        object.__setattr__(self, '_size', 0)
        object.__setattr__(self, '_pos', 0)
        object.__setattr__(self, '_open', True)
        object.__setattr__(self, 'softspace', 0)

    def seek(self, *args):
        position = self._seek_args(args)
        if position < 0:
            position = 0
        if position > self._size:
            # 2.3 zeroed the gap between the end of the data and the new position
            if len(self._buf) < position:
                self._buf.extend(bytes(position - len(self._buf)))
            self._buf[self._size:position] = bytes(position - self._size)
        object.__setattr__(self, '_pos', position)

    def _write(self, data):
        self._check()
        pos = self._pos
        if len(self._buf) < pos:
            self._buf.extend(bytes(pos - len(self._buf)))
        self._buf[pos:pos + len(data)] = data
        object.__setattr__(self, '_pos', pos + len(data))
        if self._size < self._pos:
            object.__setattr__(self, '_size', self._pos)

    def write(self, *args):
        _m23.count_check('write', args, 1, 1)
        self._write(_write_bytes(args[0]))

    def writelines(self, *args):
        _m23.count_check('writelines', args, 1, 1)
        seq = args[0]
        if isinstance(seq, tuple):
            # 2.3 passed the sequence through a call format that spreads a
            # tuple into join()'s argument list
            if len(seq) != 1:
                raise _E.TypeError('join() takes exactly one argument (%d given)' % len(seq))
            seq = seq[0]
        try:
            len(seq)
        except TypeError:
            raise _E.TypeError('len() of unsized object') from None
        parts = []
        as_unicode = False
        for i, item in enumerate(seq):
            if isinstance(item, _t23.unicode23):
                as_unicode = True
            elif not isinstance(item, str):
                raise _E.TypeError('sequence item %d: expected string, %s found'
                                   % (i, _reprs.typename23(item)))
            parts.append(str.__str__(item))
        joined = ''.join(parts)
        self.write(_t23.unicode23(joined) if as_unicode else joined)

    def close(self, *args):
        _m23.count_check('close', args, 0, 0)
        object.__setattr__(self, '_buf', bytearray())
        object.__setattr__(self, '_size', 0)
        object.__setattr__(self, '_pos', 0)
        object.__setattr__(self, '_open', False)


class StringI(_Common):
    """Simple type for treating strings as input file streams"""
    __slots__ = ()
    _settable = frozenset()

    def __init__(self, source):
        if isinstance(source, _t23.unicode23):
            # 2.3 read the unicode object's own buffer: UCS-2, little-endian
            data = str.__str__(source).encode('utf-16-le', 'surrogatepass')
        elif isinstance(source, str):
            data = source.encode('latin-1')
        elif isinstance(source, _builtins23.buffer):
            data = source._bytes()
        else:
            raise _E.TypeError('expected read buffer, %s found' % _reprs.typename23(source))
        object.__setattr__(self, '_buf', bytes(data))
        object.__setattr__(self, '_size', len(data))
        object.__setattr__(self, '_pos', 0)
        object.__setattr__(self, '_open', True)

    def seek(self, *args):
        position = self._seek_args(args)
        object.__setattr__(self, '_pos', max(position, 0))

    def close(self, *args):
        _m23.count_check('close', args, 0, 0)
        object.__setattr__(self, '_buf', b'')
        object.__setattr__(self, '_size', 0)
        object.__setattr__(self, '_pos', 0)
        object.__setattr__(self, '_open', False)


for _cls in (StringO, StringI):
    _cls.__module__ = 'cStringIO'
    _cls.__qualname__ = _cls.__name__
del _cls


def _stringio(*args):
    _m23.unpack_check('StringIO', args, 0, 1)
    if args:
        return StringI(args[0])
    return StringO()


_stringio.__name__ = _stringio.__qualname__ = 'StringIO'
_stringio.__doc__ = 'StringIO([s]) -- Return a StringIO-like stream for reading or writing'


def make(importer):
    mod = _t23.module('cStringIO')
    mod.StringIO = _stringio
    mod.InputType = StringI
    mod.OutputType = StringO
    # 2.3 exported its C entry points as a CObject; scripts only test for it
    mod.cStringIO_CAPI = object()
    return mod
