"""strop: 2.3's obsolete string helpers (string.py still takes its tables
from here)."""
import re as _re

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import types23 as _t23
from ._shared import new_module as _new_module

_E = _exc.module

_WS = '\t\n\x0b\x0c\r '
_LOWER = ''.join(chr(c) for c in range(97, 123))
_UPPER = ''.join(chr(c) for c in range(65, 91))


def _s(name, v, k=1):
    if _t23.is_unicode(v):
        return str.__str__(v)
    if not isinstance(v, str):
        raise _E.TypeError('%s() argument %d must be string or read-only character buffer, '
                           'not %s' % (name, k, _exc.type_name(v)))
    return v


def _plain(name, v, k=1):
    if not isinstance(v, str) or _t23.is_unicode(v):
        raise _E.TypeError('%s() argument %d must be string, not %s'
                           % (name, k, _exc.type_name(v)))
    return v


def _ascii_lower(s):
    return ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in s)


def _ascii_upper(s):
    return ''.join(chr(ord(c) - 32) if 'a' <= c <= 'z' else c for c in s)


def _span(name, s, args):
    n = len(s)
    i = _m23.to_int(args[0]) if args else 0
    j = _m23.to_int(args[1]) if len(args) > 1 else 2 ** 31 - 1
    if j > n:
        j = n
    if j < 0:
        j = max(j + n, 0)
    if i < 0:
        i = max(i + n, 0)
    return i, j


_INT_RE = _re.compile(r'[+-]?[0-9a-zA-Z]+')


def _to_int(name, s, base, as_long):
    text = s.lstrip(_WS)
    if (base != 0 and base < 2) or base > 36:
        raise _E.ValueError('invalid base for %s()' % name)
    if as_long and not text:
        raise _E.ValueError('empty string for atol()')
    body = text.rstrip(_WS)
    # 2.3's long parser took a trailing L in every base
    if as_long and body[-1:] in ('l', 'L'):
        body = body[:-1]
    try:
        if base == 16 or base == 0:
            value = int(body, base if base == 16 else 0) if not (base == 0 and _re.match(
                r'[+-]?0[0-7]+$', body)) else int(body, 8)
        else:
            if not _INT_RE.fullmatch(body):
                raise ValueError
            value = int(body, base)
    except ValueError:
        raise _E.ValueError('invalid literal for %s(): %s' % (name, text[:200]))
    if as_long:
        return _t23.long23(value)
    if not -2 ** 31 <= value < 2 ** 31:
        raise _E.ValueError('atoi() literal too large: %s' % text[:200])
    return value


def make(importer):
    def fn(name, lo, hi):
        def deco(impl):
            def f(*args):
                _m23.count_check(name, args, lo, hi)
                return impl(*args)
            f.__name__ = f.__qualname__ = name
            setattr(mod, name, f)
            return f
        return deco

    mod = _new_module('strop', 'Common string manipulations, optimized for speed.\n\n'
                      'Always use "import string" rather than referencing\n'
                      'this module directly.')

    @fn('atoi', 1, 2)
    def atoi(s, base=10):
        return _to_int('atoi', _plain('atoi', s), _m23.to_int(base), False)

    @fn('atol', 1, 2)
    def atol(s, base=10):
        return _to_int('atol', _plain('atol', s), _m23.to_int(base), True)

    @fn('atof', 1, 1)
    def atof(s):
        text = _plain('atof', s).lstrip(_WS)
        if not text:
            raise _E.ValueError('empty string for atof()')
        try:
            return float(text.rstrip(_WS))
        except ValueError:
            raise _E.ValueError('invalid literal for atof(): %s' % text[:200])

    for name, f in (('lower', _ascii_lower), ('upper', _ascii_upper),
                    ('swapcase', lambda s: ''.join(
                        _ascii_lower(c) if 'A' <= c <= 'Z' else _ascii_upper(c) for c in s)),
                    ('capitalize', lambda s: _ascii_upper(s[:1]) + _ascii_lower(s[1:])),
                    ('strip', lambda s: s.strip(_WS)), ('lstrip', lambda s: s.lstrip(_WS)),
                    ('rstrip', lambda s: s.rstrip(_WS))):
        fn(name, 1, 1)(lambda s, f=f, name=name: f(_plain(name, s)))

    @fn('find', 2, 4)
    def find(s, sub, *rng):
        s, sub = _s('find', s), _s('find', sub, 2)
        i, j = _span('find', s, rng)
        return s.find(sub, i, j) if i <= j else -1

    @fn('rfind', 2, 4)
    def rfind(s, sub, *rng):
        s, sub = _s('rfind', s), _s('rfind', sub, 2)
        i, j = _span('rfind', s, rng)
        return s.rfind(sub, i, j) if i <= j else -1

    @fn('count', 2, 4)
    def count(s, sub, *rng):
        s, sub = _s('count', s), _s('count', sub, 2)
        i, j = _span('count', s, rng)
        if i > j:
            return 0
        if not sub:
            return j - i + 1
        return s.count(sub, i, j)

    def split(s, sep=None, maxsplit=0):
        s = _s('split', s)
        maxsplit = _m23.to_int(maxsplit)
        if sep is None:
            parts = s.split(None, maxsplit if maxsplit > 0 else -1)
            return parts
        sep = _s('split', sep, 2)
        if not sep:
            raise _E.ValueError('empty separator')
        return s.split(sep, maxsplit if maxsplit > 0 else -1)

    fn('split', 1, 3)(split)
    fn('splitfields', 1, 3)(split)

    def join(seq, sep=' '):
        sep = _s('join', sep, 2)
        if isinstance(seq, (list, tuple)):
            items = list(seq)
        else:
            if not hasattr(type(seq), '__len__'):
                raise _E.TypeError('len() of unsized object')
            try:
                items = list(seq)
            except TypeError:
                raise _E.TypeError('first argument must be a sequence')
        for x in items:
            if not isinstance(x, str) or _t23.is_unicode(x):
                raise _E.TypeError('first argument must be sequence of strings')
        return sep.join(items)

    fn('join', 1, 2)(join)
    fn('joinfields', 1, 2)(join)

    @fn('expandtabs', 1, 2)
    def expandtabs(s, tabsize=8):
        s, tabsize = _s('expandtabs', s), _m23.to_int(tabsize)
        if tabsize < 1:
            raise _E.ValueError('tabsize must be at least 1')
        return s.expandtabs(tabsize)

    @fn('replace', 3, 4)
    def replace(s, old, new, maxsplit=0):
        s, old, new = _s('replace', s), _s('replace', old, 2), _s('replace', new, 3)
        if not old:
            raise _E.ValueError('empty pattern string')
        n = _m23.to_int(maxsplit)
        return s.replace(old, new, n if n > 0 else -1)

    @fn('maketrans', 2, 2)
    def maketrans(frm, to):
        frm, to = _s('maketrans', frm), _s('maketrans', to, 2)
        if len(frm) != len(to):
            raise _E.ValueError('maketrans arguments must have same length')
        table = [chr(i) for i in range(256)]
        for a, b in zip(frm, to):
            table[ord(a)] = b
        return ''.join(table)

    @fn('translate', 2, 3)
    def translate(s, table, deletions=''):
        s = _plain('translate', s)
        table, deletions = _s('translate', table, 2), _s('translate', deletions, 3)
        if len(table) != 256:
            raise _E.ValueError('translation table must be 256 characters long')
        return ''.join(table[ord(c)] for c in s if c not in deletions)

    mod.whitespace = _WS
    mod.lowercase = _LOWER
    mod.uppercase = _UPPER
    return mod
