"""The print statement: PRINT_ITEM / PRINT_NEWLINE and 2.3's softspace."""

import sys

from . import types23
from .reprs23 import str23


class LegacyStream:
    """A 2.3 file-like view of a host stream.

    A 2.3 str is written as the bytes of its code points, so binary data and
    latin-1 text pass through unchanged; every write is flushed so output
    interleaves correctly with what the engine writes from C.
    """

    def __init__(self, host, name='<stdout>', mode='w'):
        self._host = host
        self.name = name
        self.mode = mode
        self.softspace = 0
        # 2.3's file type: no universal-newline reading on these streams
        self.newlines = None

    @property
    def closed(self):
        return bool(getattr(self._host, 'closed', False))

    def write(self, s):
        if isinstance(s, types23.unicode23):
            data = _encode_ascii(s)
        elif isinstance(s, str):
            try:
                data = s.encode('latin-1')
            except UnicodeEncodeError:
                raise TypeError('argument 1 must be string or read-only character buffer, not str')
        else:
            from .reprs23 import typename23
            raise TypeError('argument 1 must be string or read-only character buffer, not %s'
                            % typename23(s))
        if self.closed:
            raise ValueError('I/O operation on closed file')
        buf = getattr(self._host, 'buffer', None)
        if buf is not None:
            self._host.flush()
            buf.write(data)
            buf.flush()
        else:
            self._host.write(data.decode('latin-1'))
            self._host.flush()

    def writelines(self, lines):
        for line in lines:
            if not isinstance(line, str):
                raise TypeError('writelines() argument must be a sequence of strings')
            self.write(line)

    def flush(self):
        if self.closed:
            raise ValueError('I/O operation on closed file')
        self._host.flush()

    def fileno(self):
        return self._host.fileno()

    def isatty(self):
        return bool(self._host.isatty())

    def __repr__(self):
        state = 'closed' if self.closed else 'open'
        return "<%s file '%s', mode '%s' at 0x%x>" % (state, self.name, self.mode, id(self))


def _encode_ascii(u):
    for i, c in enumerate(u):
        if ord(c) >= 128:
            raise UnicodeEncodeError('ascii', str(u), i, i + 1, 'ordinal not in range(128)')
    return str(u).encode('ascii')


_default_stdout = None


def _default_get_stdout():
    global _default_stdout
    if _default_stdout is None:
        _default_stdout = LegacyStream(sys.stdout)
    return _default_stdout


# The legacy sys module replaces this with a function returning its stdout.
get_stdout = _default_get_stdout


def _target(stream):
    if stream is None:
        stream = get_stdout()
        if stream is None:
            raise RuntimeError('lost sys.stdout')
    return stream


def _get_softspace(stream):
    try:
        v = stream.softspace
    except Exception:
        return 0
    return v if isinstance(v, int) else 0


def _set_softspace(stream, value):
    try:
        stream.softspace = value
    except Exception:
        pass


# The whitespace test 2.3 used on the last printed character (C isspace in
# the C locale, plus unicode's own whitespace for unicode values).
_C_SPACE = ' \t\n\r\x0b\x0c'


def print_item(stream, value):
    stream = _target(stream)
    if _get_softspace(stream):
        stream.write(' ')
    _set_softspace(stream, 0)
    if isinstance(value, types23.unicode23):
        text = value
    else:
        text = str23(value)
    stream.write(text)
    if isinstance(value, str) and value:
        last = value[-1]
        if isinstance(value, types23.unicode23):
            ends_in_space = last.isspace()
        else:
            ends_in_space = last in _C_SPACE
        if ends_in_space and last != ' ':
            return
    _set_softspace(stream, 1)


def print_newline(stream):
    stream = _target(stream)
    stream.write('\n')
    _set_softspace(stream, 0)
