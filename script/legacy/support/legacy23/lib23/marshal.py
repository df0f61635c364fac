"""marshal: 2.3's value serialisation, over the native reader and writer.

The native side already reads and writes 2.3's format for code objects;
this module only gives it 2.3's interface and 2.3's exceptions.
"""
from ._shared import new_module as _new_module

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import types23 as _t23

_E = _exc.module

_DOC = None     # 2.3's built-in marshal had no docstring

_EOF_TEXT = 'EOF read where object expected'


def _translate(err):
    """The 2.3 exception for a native reader failure."""
    text = str(err)
    # 2.3 reported a string or object cut short by the end of the data as EOF
    if _EOF_TEXT in text or 'larger than the data' in text:
        return _E.EOFError(_EOF_TEXT)
    if 'nesting too deep' in text:
        return _E.ValueError('bad marshal data')
    return _E.ValueError('bad marshal data')


def _data_of(v, who):
    if _t23.is_unicode(v):
        try:
            return str(v).encode('ascii')
        except UnicodeEncodeError as e:
            raise _E.UnicodeEncodeError('ascii', v, e.start, e.end, 'ordinal not in range(128)')
    if isinstance(v, str):
        return v.encode('latin-1')
    if isinstance(v, (bytes, bytearray, memoryview)):
        return bytes(v)
    raise _E.TypeError('%s() argument 1 must be string or read-only buffer, not %s'
                       % (who, _exc.type_name(v)))


def _swap(v, old, new):
    """v with the class `old` replaced by `new` inside tuples, lists and dicts.

    2.3 wrote its StopIteration as a marshal code of its own; the native side
    knows the host's class for it and the scripts see the legacy one."""
    if v is old:
        return new
    t = type(v)
    if t is tuple:
        return tuple(_swap(x, old, new) for x in v)
    if t is list:
        return [_swap(x, old, new) for x in v]
    if t is dict:
        return {_swap(k, old, new): _swap(x, old, new) for k, x in v.items()}
    return v


def _file_type():
    from .. import builtins23
    return builtins23.file


def make(importer):
    native = importer.native

    def read_one(data):
        if not data:
            raise _E.EOFError(_EOF_TEXT)
        try:
            value = native.loads(data)
        except _E.Exception:
            raise
        except (ValueError, EOFError) as e:
            raise _translate(e)
        if b'S' in data:
            value = _swap(value, StopIteration, _E.StopIteration)
        return value

    def write_one(value):
        try:
            try:
                data = native.dumps(value)
            except ValueError:
                data = native.dumps(_swap(value, _E.StopIteration, StopIteration))
        except _E.Exception:
            raise
        except RecursionError:
            raise _E.ValueError('object too deeply nested to marshal')
        except ValueError as e:
            if 'deeply' in str(e):
                raise _E.ValueError('object too deeply nested to marshal')
            raise _E.ValueError('unmarshallable object')
        return data.decode('latin-1')

    def dumps(*args):
        _m23.count_check('dumps', args, 1, 1)
        return write_one(args[0])

    def loads(*args):
        _m23.count_check('loads', args, 1, 1)
        return read_one(_data_of(args[0], 'loads'))

    def dump(*args):
        _m23.count_check('dump', args, 2, 2)
        value, f = args
        if not isinstance(f, _file_type()):
            raise _E.TypeError('marshal.dump() 2nd arg must be file')
        f.write(write_one(value))

    def load(*args):
        _m23.count_check('load', args, 1, 1)
        f = args[0]
        if not isinstance(f, _file_type()):
            raise _E.TypeError('marshal.load() arg must be file')
        start = f.tell()
        data = f.read().encode('latin-1')
        value = read_one(data)
        # The reader takes one object and ignores the rest, so a prefix loads
        # exactly when it holds the whole first object: find the shortest one
        # to leave the file just after it, as 2.3 did.
        lo, hi = 1, len(data)
        while lo < hi:
            mid = (lo + hi) // 2
            try:
                native.loads(data[:mid])
            except Exception:
                lo = mid + 1
            else:
                hi = mid
        f.seek(start + hi)
        return value

    mod = _new_module('marshal', _DOC)
    for fn in (dump, dumps, load, loads):
        fn.__name__ = fn.__qualname__ = fn.__name__
        setattr(mod, fn.__name__, fn)
    return mod
