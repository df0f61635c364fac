"""2.3 methods of built-in types that the host lacks or does differently.

``method_tables[host type][name]`` is consulted by LOAD_ATTR before the host
attributes; ``hidden_methods[host type]`` lists host methods 2.3 did not
have, which must raise AttributeError.  ``cmp23`` is 2.3's cmp().
"""

import codecs
import _functools  # cmp_to_key alone: functools would bring collections along

from . import types23
from .classes23 import classic_getattr, instance_compare, is_classic_instance, is_mapped, InstanceType
from .reprs23 import typename23, type_name

_U = lambda s: types23.to_unicode(s)


def _is_u(x):
    return isinstance(x, types23.unicode23)


def _decode_ascii(s):
    """A 2.3 str turned into unicode with the default (ASCII) encoding."""
    if _is_u(s):
        return s
    for i, c in enumerate(s):
        if ord(c) >= 128:
            raise UnicodeDecodeError('ascii', s.encode('latin-1', 'replace'), i, i + 1,
                                     'ordinal not in range(128)')
    return _U(s)


def _encode_ascii(u):
    for i, c in enumerate(u):
        if ord(c) >= 128:
            raise UnicodeEncodeError('ascii', str(u), i, i + 1, 'ordinal not in range(128)')
    return str(u)


def _arity(name, args, low, high):
    n = len(args)
    if low <= n <= high:
        return
    if low == high:
        raise TypeError('%s() takes exactly %d argument%s (%d given)'
                        % (name, low, '' if low == 1 else 's', n))
    if n < low:
        raise TypeError('%s() takes at least %d argument%s (%d given)'
                        % (name, low, '' if low == 1 else 's', n))
    raise TypeError('%s() takes at most %d argument%s (%d given)'
                    % (name, high, '' if high == 1 else 's', n))


def _need_buffer(x, uni=False):
    if not isinstance(x, str):
        raise TypeError('expected a character buffer object')


# ---------------------------------------------------------------------------
# 2.3's cmp()

def _is_number(x):
    if isinstance(x, (int, float, complex)):
        return True
    if is_classic_instance(x):
        return True
    return any('__int__' in k.__dict__ or '__float__' in k.__dict__
               for k in type(x).__mro__ if k is not object and k is not InstanceType)


def _user_method(obj, name):
    """A comparison method 2.3 code defined for obj (classic or new-style)."""
    if is_classic_instance(obj):
        try:
            return classic_getattr(obj, name)
        except AttributeError:
            return None
    for k in type(obj).__mro__:
        v = k.__dict__.get(name)
        if v is not None and not is_mapped(v) and k.__flags__ & (1 << 9):
            return v.__get__(obj, type(obj)) if hasattr(v, '__get__') else v
        if v is not None:
            return None
    return None


_REFLECT = {'__eq__': '__eq__', '__lt__': '__gt__', '__gt__': '__lt__'}


def _try_rich(a, b, op):
    m = _user_method(a, op)
    if m is not None:
        r = m(b)
        if r is not NotImplemented:
            return bool(r)
    m = _user_method(b, _REFLECT[op])
    if m is not None:
        r = m(a)
        if r is not NotImplemented:
            return bool(r)
    return None


def _cmp_result(r):
    if not isinstance(r, int) or types23.is_long(r):
        raise TypeError('comparison did not return an int')
    return (r > 0) - (r < 0)


def _try_cmp_method(a, b):
    if is_classic_instance(a) or is_classic_instance(b):
        return instance_compare(a, b)
    m = _user_method(a, '__cmp__')
    if m is not None:
        r = m(b)
        if r is not NotImplemented:
            return _cmp_result(r)
    m = _user_method(b, '__cmp__')
    if m is not None:
        r = m(a)
        if r is not NotImplemented:
            return -_cmp_result(r)
    return None


def _type_key(x):
    from .classes23 import type23
    return type23(x)


def _default_order(a, b):
    ta, tb = _type_key(a), _type_key(b)
    if ta is tb:
        return (id(a) > id(b)) - (id(a) < id(b))
    if a is None:
        return -1
    if b is None:
        return 1
    na = '' if _is_number(a) else type_name(ta)
    nb = '' if _is_number(b) else type_name(tb)
    if na != nb:
        return -1 if na < nb else 1
    return -1 if id(ta) < id(tb) else 1


def _seq_cmp(a, b):
    for x, y in zip(a, b):
        c = cmp23(x, y)
        if c:
            return c
    return (len(a) > len(b)) - (len(a) < len(b))


def _dict_first_diff(a, b):
    best = None
    for k, v in a.items():
        if best is not None and cmp23(k, best[0]) >= 0:
            continue
        if k not in b or cmp23(v, b[k]) != 0:
            best = (k, v)
    return best


def _dict_cmp(a, b):
    if len(a) != len(b):
        return -1 if len(a) < len(b) else 1
    da = _dict_first_diff(a, b)
    if da is None:
        return 0
    db = _dict_first_diff(b, a)
    if db is None:
        return 0
    return cmp23(da[0], db[0]) or cmp23(da[1], db[1])


def _builtin_cmp(a, b):
    """Comparison of built-in values of compatible kinds, or None."""
    na = isinstance(a, (int, float)) and not is_classic_instance(a)
    nb = isinstance(b, (int, float)) and not is_classic_instance(b)
    if na and nb:
        return (a > b) - (a < b)
    if isinstance(a, complex) or isinstance(b, complex):
        if (na or isinstance(a, complex)) and (nb or isinstance(b, complex)):
            if a == b:
                return 0
            raise TypeError('cannot compare complex numbers using <, <=, >, >=')
        return None
    if isinstance(a, str) and isinstance(b, str):
        if _is_u(a) != _is_u(b):
            a, b = _decode_ascii(a), _decode_ascii(b)
        a, b = str(a), str(b)
        return (a > b) - (a < b)
    for kind in (list, tuple):
        if isinstance(a, kind) and isinstance(b, kind):
            return _seq_cmp(a, b)
    if isinstance(a, dict) and isinstance(b, dict):
        return _dict_cmp(a, b)
    return None


# 2.3 compared containers nested deeper than this while remembering the
# pairs in progress, so that self-referencing ones compare without end:
# a pair met again counts as equal.
_NESTING_LIMIT = 20
_nesting = 0
_in_progress = set()


def _guarded(a, b, op, compare, again):
    """compare(a, b), or again() when the pair is already being compared."""
    global _nesting
    _nesting += 1
    try:
        if _nesting <= _NESTING_LIMIT or not isinstance(a, (list, dict, tuple)) or \
                type(a) is tuple:
            return compare(a, b)
        key = (id(a), id(b), op) if id(a) > id(b) else (id(b), id(a), _SWAPPED[op])
        if key in _in_progress:
            return again()
        _in_progress.add(key)
        try:
            return compare(a, b)
        finally:
            _in_progress.discard(key)
    finally:
        _nesting -= 1


_EQ, _NE = 2, 3
_SWAPPED = {-1: -1, 0: 4, 1: 5, 2: 2, 3: 3, 4: 0, 5: 1}
_ORDER_OPS = (lambda a, b: a < b, lambda a, b: a <= b, lambda a, b: a == b,
              lambda a, b: a != b, lambda a, b: a > b, lambda a, b: a >= b)
_FROM_CMP = (lambda c: c < 0, lambda c: c <= 0, lambda c: c == 0,
             lambda c: c != 0, lambda c: c > 0, lambda c: c >= 0)


def _recursive_order():
    raise ValueError("can't order recursive values")


def richcmp23(a, b, op):
    """``a op b`` (op 0-5, as COMPARE_OP) for containers the host gave up
    on: 2.3's comparison of lists, tuples and dicts that hold themselves."""
    again = (lambda: op == _EQ) if op in (_EQ, _NE) else _recursive_order
    return _guarded(a, b, op, lambda x, y: _richcmp(x, y, op), again)


def _richcmp(a, b, op):
    if isinstance(a, (list, tuple)) and type(a) is type(b):
        if len(a) != len(b) and op in (_EQ, _NE):
            return op == _NE
        for x, y in zip(a, b):
            if x is not y and not richcmp23(x, y, _EQ):
                if op in (_EQ, _NE):
                    return op == _NE
                return richcmp23(x, y, op)
        return _ORDER_OPS[op](len(a), len(b))
    if isinstance(a, dict) and isinstance(b, dict) and op in (_EQ, _NE):
        if len(a) != len(b):
            return op == _NE
        for k, v in a.items():
            if k not in b or (v is not b[k] and not richcmp23(v, b[k], _EQ)):
                return op == _NE
        return op == _EQ
    try:
        return _ORDER_OPS[op](a, b)
    except TypeError:
        if op in (_EQ, _NE):
            raise
    return _FROM_CMP[op](cmp23(a, b))


def cmp23(a, b):
    """2.3's cmp(a, b)."""
    if a is b:
        return 0
    kind = type(a)
    if kind is type(b) and (kind is int or kind is str or kind is float):
        # what the rich comparisons below end in for two plain numbers or
        # two 8-bit strings (a NaN included: neither order holds, 0)
        return (a > b) - (a < b)
    return _guarded(a, b, -1, _cmp23, lambda: 0)


def _cmp23(a, b):
    for op, result in (('__eq__', 0), ('__lt__', -1), ('__gt__', 1)):
        if _try_rich(a, b, op):
            return result
    r = _try_cmp_method(a, b)
    if r is not None:
        return r
    r = _builtin_cmp(a, b)
    if r is not None:
        return r
    return _default_order(a, b)


# ---------------------------------------------------------------------------
# dict

def _dict_update(self, *args):
    if len(args) != 1:
        raise TypeError('update() takes exactly one argument (%d given)' % len(args))
    other = args[0]
    if isinstance(other, dict):
        dict.update(self, other)
        return None
    keys = getattr(other, 'keys', None)
    if keys is None:
        raise AttributeError('keys')
    for k in list(keys()):
        self[k] = other[k]
    return None


dict_methods = {
    'has_key': lambda self, key: key in self,
    'keys': lambda self: list(dict.keys(self)),
    'values': lambda self: list(dict.values(self)),
    'items': lambda self: list(dict.items(self)),
    'iterkeys': lambda self: iter(dict.keys(self)),
    'itervalues': lambda self: iter(dict.values(self)),
    'iteritems': lambda self: iter(dict.items(self)),
    'update': _dict_update,
}


# ---------------------------------------------------------------------------
# list

def _plain_order(items):
    """True when the host's own comparisons order these items as 2.3's did:
    all exact ints, all exact strs, all exact floats (none a NaN), or lists
    or tuples of exact ints."""
    if not items:
        return True
    kind = type(items[0])
    if kind is int or kind is str:
        return all(type(x) is kind for x in items)
    if kind is float:
        return all(type(x) is float and x == x for x in items)
    if kind is list or kind is tuple:
        return all(type(x) is kind and all(type(y) is int for y in x) for x in items)
    return False


def _list_sort(self, *args):
    if not args and _plain_order(self):
        # the host's comparisons of these run no code: nothing can look at
        # the list while it is sorted in place
        list.sort(self)
        return None
    if len(args) > 1:
        from .modules23 import unpack_check   # (2.3 unpacked sort's argument tuple)
        unpack_check('sort', args, 0, 1)
    func = args[0] if args else None
    if func is None:
        key = None if _plain_order(self) else _functools.cmp_to_key(cmp23)
    else:
        def checked(a, b):
            r = func(a, b)
            if not isinstance(r, int) or types23.is_long(r):
                raise TypeError('comparison function must return int')
            return r
        key = _functools.cmp_to_key(checked)
    # 2.3 sorted the items away from the list, which looked empty meanwhile;
    # whatever the comparisons put into it is dropped and reported
    items = list.copy(self)
    list.clear(self)
    try:
        items.sort(key=key)
    finally:
        modified = len(self) != 0
        list.__setitem__(self, slice(None), items)
    if modified:
        raise ValueError('list modified during sort')
    return None


def _slice_bound(v):
    # the int arguments of 2.3's slice methods: a negative one meant 0, as
    # the method left it to the sequence's own clipping
    if isinstance(v, bool) or not isinstance(v, int):
        raise TypeError('an integer is required')
    return min(max(v, 0), 2 ** 31 - 1)


def _owner_check(name, kind, self):
    if not isinstance(self, kind):
        raise TypeError("descriptor '%s' requires a '%s' object but received a '%s'"
                        % (name, type_name(kind), typename23(self)))


def _slice_methods(kind, result=None):
    def __getslice__(self, *args):
        _owner_check('__getslice__', kind, self)
        _arity('__getslice__', args, 2, 2)
        r = self[_slice_bound(args[0]):_slice_bound(args[1])]
        return r if result is None else result(r)

    def __setslice__(self, *args):
        _owner_check('__setslice__', kind, self)
        _arity('__setslice__', args, 3, 3)
        self[_slice_bound(args[0]):_slice_bound(args[1])] = args[2]

    def __delslice__(self, *args):
        _owner_check('__delslice__', kind, self)
        _arity('__delslice__', args, 2, 2)
        del self[_slice_bound(args[0]):_slice_bound(args[1])]

    if kind is not list:
        return {'__getslice__': __getslice__}
    return {'__getslice__': __getslice__, '__setslice__': __setslice__,
            '__delslice__': __delslice__}


list_methods = {'sort': _list_sort}
list_methods.update(_slice_methods(list))


# ---------------------------------------------------------------------------
# str (2.3 byte strings, C-locale character classes)

_C_SPACE = ' \t\n\r\x0b\x0c'
_LOWER = 'abcdefghijklmnopqrstuvwxyz'
_UPPER = _LOWER.upper()
_TO_LOWER = str.maketrans(_UPPER, _LOWER)
_TO_UPPER = str.maketrans(_LOWER, _UPPER)
_SWAP = str.maketrans(_LOWER + _UPPER, _UPPER + _LOWER)


def _all(s, chars):
    return bool(s) and all(c in chars for c in s)


def _cased_test(s, want, other):
    cased = False
    for c in s:
        if c in other:
            return False
        if c in want:
            cased = True
    return cased


def _istitle(s, upper, lower):
    cased = prev_cased = False
    for c in s:
        if c in upper:
            if prev_cased:
                return False
            prev_cased = cased = True
        elif c in lower:
            if not prev_cased:
                return False
            prev_cased = cased = True
        else:
            prev_cased = False
    return cased


def _title(s):
    out, prev_cased = [], False
    for c in s:
        if c in _LOWER:
            out.append(c if prev_cased else c.upper())
            prev_cased = True
        elif c in _UPPER:
            out.append(c.lower() if prev_cased else c)
            prev_cased = True
        else:
            out.append(c)
            prev_cased = False
    return ''.join(out)


def _capitalize(s):
    return s[:1].translate(_TO_UPPER) + s[1:].translate(_TO_LOWER)


def _ws_split(s, maxsplit, spaces):
    out, i, n = [], 0, len(s)
    while True:
        while i < n and s[i] in spaces:
            i += 1
        if i >= n:
            return out
        if maxsplit >= 0 and len(out) >= maxsplit:
            # the remainder keeps its trailing whitespace, as in 2.3
            out.append(s[i:])
            return out
        j = i
        while j < n and s[j] not in spaces:
            j += 1
        out.append(s[i:j])
        i = j


def _split_args(name, args):
    _arity(name, args, 0, 2)
    sep = args[0] if args else None
    maxsplit = args[1] if len(args) > 1 else -1
    if not isinstance(maxsplit, int):
        raise TypeError('an integer is required')
    return sep, maxsplit


def _str_split(self, *args):
    sep, maxsplit = _split_args('split', args)
    if sep is None:
        return _ws_split(self, maxsplit, _C_SPACE)
    _need_buffer(sep)
    if _is_u(sep):
        return _uni_split(_decode_ascii(self), sep, maxsplit)
    return str.split(self, sep, maxsplit)


def _strip_with(how):
    def strip(self, *args):
        _arity(how, args, 0, 1)
        chars = args[0] if args else None
        if chars is None:
            return getattr(str, how)(str(self), _C_SPACE)
        if not isinstance(chars, str):
            raise TypeError('%s arg must be None, str or unicode' % how)
        if _is_u(chars):
            return _U(getattr(str, how)(str(_decode_ascii(self)), chars))
        return getattr(str, how)(self, chars)
    return strip


def _slice_indices(args):
    for a in args:
        if not isinstance(a, int):
            raise TypeError('slice indices must be integers')


# the name 2.3's argument errors gave each search method
_SEARCH_LABEL = {'find': 'find/rfind/index/rindex', 'rfind': 'find/rfind/index/rindex',
                 'index': 'find/rfind/index/rindex', 'rindex': 'find/rfind/index/rindex',
                 'count': 'count'}


def _search_args(name, args):
    if name == 'replace':
        _arity(name, args, 2, 3)
        if len(args) > 2 and not isinstance(args[2], int):
            raise TypeError('an integer is required')
    else:
        _arity(_SEARCH_LABEL[name], args, 1, 3)
        _slice_indices(args[1:])


def _promoting(name):
    """A search/replace method: a unicode argument makes self unicode first."""
    def method(self, *args):
        _search_args(name, args)
        if any(_is_u(a) for a in args):
            return unicode_methods[name](_decode_ascii(self), *args)
        for a in args[:2 if name == 'replace' else 1]:
            _need_buffer(a)
        return getattr(str, name)(self, *args)
    return method


def _padder(name):
    def pad(self, *args):
        _arity(name, args, 1, 1)
        width = args[0]
        if not isinstance(width, int):
            raise TypeError('an integer is required')
        r = getattr(str, name)(str(self), width)
        return _U(r) if _is_u(self) else r
    return pad


def _edge_test(name):
    def test(self, *args):
        _arity(name, args, 1, 3)
        _need_buffer(args[0])
        _slice_indices(args[1:])
        if _is_u(args[0]) and not _is_u(self):
            self = _decode_ascii(self)
        return getattr(str, name)(str(self), str(args[0]), *args[1:])
    return test


def _str_translate(self, *args):
    _arity('translate', args, 1, 2)
    table = args[0]
    _need_buffer(table)
    if len(table) != 256:
        raise ValueError('translation table must be 256 characters long')
    delete = args[1] if len(args) > 1 else ''
    _need_buffer(delete)
    gone = set(delete)
    return ''.join(table[ord(c)] for c in self if c not in gone)


def _join(self, seq, uni):
    try:
        items = list(seq)
    except TypeError:
        if uni:
            raise
        raise TypeError('sequence expected, %s found' % typename23(seq)) from None
    if not uni and any(_is_u(x) for x in items):
        return _join(_decode_ascii(self), items, True)
    out = []
    for i, x in enumerate(items):
        if not isinstance(x, str):
            raise TypeError('sequence item %d: expected string%s, %s found'
                            % (i, ' or Unicode' if uni else '', typename23(x)))
        out.append(str(_decode_ascii(x)) if uni else x)
    r = str(self).join(out)
    return _U(r) if uni else r


def _str_join(self, *args):
    if len(args) != 1:
        raise TypeError('join() takes exactly one argument (%d given)' % len(args))
    return _join(self, args[0], False)


def _lines(s, keepends, breaks):
    out, i, n = [], 0, len(s)
    start = 0
    while i < n:
        c = s[i]
        if c in breaks:
            end = i + 1
            if c == '\r' and end < n and s[end] == '\n':
                end += 1
            out.append(s[start:end] if keepends else s[start:i])
            start = i = end
        else:
            i += 1
    if start < n:
        out.append(s[start:])
    return out


def _codec(enc):
    if enc is None:
        enc = 'ascii'
    _need_buffer(enc)
    try:
        return codecs.lookup(enc)
    except LookupError:
        raise LookupError('unknown encoding: %s' % enc)


def _bytes_codec(info):
    return not getattr(info, '_is_text_encoding', True)


def _as_str23(data):
    return data.decode('latin-1') if isinstance(data, (bytes, bytearray)) else data


def _str_decode(self, *args):
    _arity('decode', args, 0, 2)
    info = _codec(args[0] if args else None)
    errors = args[1] if len(args) > 1 else 'strict'
    r = info.decode(self.encode('latin-1'), errors)[0]
    if isinstance(r, (bytes, bytearray)):
        return _as_str23(r)
    return _U(r)


def _str_encode(self, *args):
    _arity('encode', args, 0, 2)
    info = _codec(args[0] if args else None)
    errors = args[1] if len(args) > 1 else 'strict'
    if _bytes_codec(info):
        return _as_str23(info.encode(self.encode('latin-1'), errors)[0])
    return _as_str23(info.encode(str(_decode_ascii(self)), errors)[0])


def _named(name, func):
    def method(self, *args):
        if args:
            raise TypeError('%s() takes no arguments (%d given)' % (name, len(args)))
        return func(self)
    return method


def _splitlines(breaks, uni):
    def splitlines(self, *args):
        _arity('splitlines', args, 0, 1)
        r = _lines(str(self), bool(args[0]) if args else False, breaks)
        return [_U(x) for x in r] if uni else r
    return splitlines


str_methods = {
    'isalpha': _named('isalpha', lambda s: _all(s, _LOWER + _UPPER)),
    'isdigit': _named('isdigit', lambda s: _all(s, '0123456789')),
    'isalnum': _named('isalnum', lambda s: _all(s, _LOWER + _UPPER + '0123456789')),
    'isspace': _named('isspace', lambda s: _all(s, _C_SPACE)),
    'islower': _named('islower', lambda s: _cased_test(s, _LOWER, _UPPER)),
    'isupper': _named('isupper', lambda s: _cased_test(s, _UPPER, _LOWER)),
    'istitle': _named('istitle', lambda s: _istitle(s, _UPPER, _LOWER)),
    'lower': _named('lower', lambda s: s.translate(_TO_LOWER)),
    'upper': _named('upper', lambda s: s.translate(_TO_UPPER)),
    'swapcase': _named('swapcase', lambda s: s.translate(_SWAP)),
    'capitalize': _named('capitalize', _capitalize),
    'title': _named('title', _title),
    'split': _str_split,
    'strip': _strip_with('strip'), 'lstrip': _strip_with('lstrip'),
    'rstrip': _strip_with('rstrip'),
    'ljust': _padder('ljust'), 'rjust': _padder('rjust'), 'center': _padder('center'),
    'startswith': _edge_test('startswith'), 'endswith': _edge_test('endswith'),
    'translate': _str_translate,
    'splitlines': _splitlines('\n\r', False),
    'join': _str_join,
    'decode': _str_decode, 'encode': _str_encode,
}
for _name in ('count', 'find', 'index', 'rfind', 'rindex', 'replace'):
    str_methods[_name] = _promoting(_name)


# ---------------------------------------------------------------------------
# unicode (results wrapped back into the 2.3 unicode type)

def _uarg(x):
    """A str or unicode argument of a unicode method, as a host str."""
    _need_buffer(x)
    return str(_decode_ascii(x))


def _uni_split(self, sep, maxsplit):
    if sep is None:
        r = str.split(str(self), None, maxsplit)
    else:
        r = str.split(str(self), _uarg(sep), maxsplit)
    return [_U(x) for x in r]


def _u_split(self, *args):
    sep, maxsplit = _split_args('split', args)
    return _uni_split(self, sep, maxsplit)


def _u_wrap(name, nargs=(0, 0)):
    def method(self, *args):
        _arity(name, args, *nargs)
        return _U(getattr(str, name)(str(self), *[_uarg(a) if isinstance(a, str) else a
                                                  for a in args]))
    return method


def _u_search(name):
    def method(self, *args):
        args = [_uarg(a) if isinstance(a, str) else a for a in args[:1]] + list(args[1:])
        r = getattr(str, name)(str(self), *args)
        return _U(r) if isinstance(r, str) else r
    return method


def _u_strip(how):
    def strip(self, *args):
        _arity(how, args, 0, 1)
        chars = args[0] if args else None
        return _U(getattr(str, how)(str(self), None if chars is None else _uarg(chars)))
    return strip


def _u_encode(self, *args):
    _arity('encode', args, 0, 2)
    info = _codec(args[0] if args else None)
    errors = args[1] if len(args) > 1 else 'strict'
    return _as_str23(info.encode(str(self), errors)[0])


def _u_capitalize(s):
    return _U(s[:1].upper() + s[1:].lower())


unicode_methods = {
    'lower': _u_wrap('lower'), 'upper': _u_wrap('upper'),
    'swapcase': _u_wrap('swapcase'), 'title': _u_wrap('title'),
    'capitalize': _named('capitalize', _u_capitalize),
    'strip': _u_strip('strip'), 'lstrip': _u_strip('lstrip'), 'rstrip': _u_strip('rstrip'),
    'ljust': _padder('ljust'), 'rjust': _padder('rjust'), 'center': _padder('center'),
    'zfill': _u_wrap('zfill', (1, 1)), 'expandtabs': _u_wrap('expandtabs', (0, 1)),
    'split': _u_split,
    'splitlines': _splitlines('\n\r\x1c\x1d\x1e\x85\u2028\u2029', True),
    'join': lambda self, seq: _join(self, seq, True),
    'startswith': _edge_test('startswith'), 'endswith': _edge_test('endswith'),
    'translate': lambda self, table: _U(str.translate(str(self), table)),
    'encode': _u_encode,
}
for _name in ('count', 'find', 'index', 'rfind', 'rindex', 'replace'):
    unicode_methods[_name] = _u_search(_name)
str_methods.update(_slice_methods(str))
unicode_methods.update(_slice_methods(str, _U))


# ---------------------------------------------------------------------------
# Tables

_NEWER_STR = {'format', 'format_map', 'casefold', 'partition', 'rpartition', 'rsplit',
              'isidentifier', 'isprintable', 'isascii', 'removeprefix', 'removesuffix',
              'maketrans'}

hidden_methods = {
    str: _NEWER_STR | {'isdecimal', 'isnumeric'},
    list: {'copy', 'clear'},
    tuple: {'count', 'index'},
    int: {'bit_length', 'bit_count', 'to_bytes', 'from_bytes', 'as_integer_ratio',
          'conjugate', 'real', 'imag', 'numerator', 'denominator'},
    float: {'as_integer_ratio', 'is_integer', 'hex', 'fromhex', 'conjugate', 'real', 'imag'},
}


def _build_tables():
    tables = {dict: dict(dict_methods), list: dict(list_methods), str: dict(str_methods)}
    tables[types23.unicode23] = dict(unicode_methods)
    hidden_methods[types23.unicode23] = set(_NEWER_STR)
    return tables


method_tables = _build_tables()
types23.on_set_types(lambda: refresh())


def refresh():
    """Re-keys the unicode entries after types23.set_types() changed the type."""
    for key in [k for k in method_tables if k not in (dict, list, str)]:
        del method_tables[key]
        hidden_methods.pop(key, None)
    method_tables[types23.unicode23] = dict(unicode_methods)
    hidden_methods[types23.unicode23] = set(_NEWER_STR)
