"""_sre: 2.3's regular expression engine, for 2.3's own sre_compile.py.

2.3's compiler hands us its code list.  We do not run that list with a
matcher of our own: we turn it back into a host pattern in which nothing is
left to the host's own reading of syntax or flags.  Every character set
(literal sets, categories, case-insensitive literals and sets) becomes an
explicit list of code point ranges computed with 2.3's rules, every anchor
and word boundary becomes explicit lookarounds with 2.3's definitions, every
group becomes a named group called after 2.3's mark numbers.  What stays
with the host engine is the backtracking order (alternatives left to right,
greedy and lazy repeats), which both engines share.

The iteration rules around the matcher (findall, finditer, sub, subn,
split, scanners), where 2.3 differs from today's engine on empty matches,
are 2.3's own and are written out here.

Known differences from 2.3:
2.3 recursed in C and gave up with "maximum recursion limit exceeded" on
long subjects for some patterns, and looped until that limit on repeats
whose body can match empty (``(a?)*``); the host engine just matches.
Case-insensitive back references under the UNICODE flag use the host's
case folding.  LOCALE means the C locale (2.3 on Windows never changed it).
A match of a pattern without group names takes a long as a group number
(the host's own group methods answer it); 2.3 looked a long up as a name.
"""

from array import array as _array
import bisect as _bisect
from operator import attrgetter as _attrgetter
import types as _types

from .. import exceptions23 as _exc
from .. import reprs23 as _reprs
from .. import types23 as _t23

import re as _host_re

_E = _exc.module

MAGIC = 20030419
# sizeof(SRE_CODE): 2.3 used 16-bit code words on narrow (UCS-2) builds such
# as the Windows one, so sre_compile packs charsets 16 bits a word.
CODESIZE = 2
_MAXREPEAT = 65535
_MAXINT = 2 ** 31 - 1

# 2.3's opcode numbers (sre_constants.py)
(FAILURE, SUCCESS, ANY, ANY_ALL, ASSERT, ASSERT_NOT, AT, BRANCH, CALL, CATEGORY,
 CHARSET, BIGCHARSET, GROUPREF, GROUPREF_IGNORE, IN, IN_IGNORE, INFO, JUMP,
 LITERAL, LITERAL_IGNORE, MARK, MAX_UNTIL, MIN_UNTIL, NOT_LITERAL, NOT_LITERAL_IGNORE,
 NEGATE, RANGE, REPEAT, REPEAT_ONE, SUBPATTERN, MIN_REPEAT_ONE) = range(31)

_FLAG_IGNORECASE, _FLAG_LOCALE, _FLAG_UNICODE = 2, 4, 32

_TOP = 0x10FFFF

# The host's groups are named after 2.3's numbers with a prefix outside the
# BMP, which no 2.3 string (8-bit, or UCS-2 unicode) can spell: a name given
# to the host match's own methods never finds one of them, as in 2.3.
_NAME = '\U0001d4d6'


class _Refused(Exception):
    """Code we cannot express on the host engine (or that 2.3 itself could
    not run: a malformed list)."""


# ---------------------------------------------------------------- range sets
# A set of code points is a sorted list of disjoint (lo, hi) pairs.

def _norm(ranges):
    out = []
    for lo, hi in sorted(ranges):
        if lo > hi:
            continue
        if out and lo <= out[-1][1] + 1:
            if hi > out[-1][1]:
                out[-1] = (out[-1][0], hi)
        else:
            out.append((lo, hi))
    return out


def _complement(ranges):
    out = []
    nxt = 0
    for lo, hi in ranges:
        if lo > nxt:
            out.append((nxt, lo - 1))
        nxt = hi + 1
    if nxt <= _TOP:
        out.append((nxt, _TOP))
    return out


def _subtract(a, b):
    return _intersect(a, _complement(b))


def _intersect(a, b):
    out = []
    i = j = 0
    while i < len(a) and j < len(b):
        lo = max(a[i][0], b[j][0])
        hi = min(a[i][1], b[j][1])
        if lo <= hi:
            out.append((lo, hi))
        if a[i][1] < b[j][1]:
            i += 1
        else:
            j += 1
    return out


def _contains(ranges, c):
    k = _bisect.bisect_right(ranges, (c, _TOP + 1)) - 1
    return k >= 0 and ranges[k][0] <= c <= ranges[k][1]


def _from_points(points):
    return _norm((p, p) for p in points)


# ---------------------------------------------------------------- 2.3's tables

_ASCII_DIGIT = [(48, 57)]
_ASCII_SPACE = [(9, 13), (32, 32)]
_ASCII_WORD = [(48, 57), (65, 90), (95, 95), (97, 122)]
_LINEBREAK = [(10, 10)]
# 2.3's Unicode line breaks: bidirectional class B, and U+2028 (Zl)
_UNI_LINEBREAK = _from_points([10, 13, 0x1c, 0x1d, 0x1e, 0x85, 0x2028, 0x2029])

_uni_cache = {}
_uni_lower_map = None


def _runs(points):
    """The range set of code points given in ascending order."""
    out = []
    for p in points:
        if out and out[-1][1] == p - 1:
            out[-1] = (out[-1][0], p)
        else:
            out.append((p, p))
    return out


def _uni_table(name):
    """2.3's Unicode character classes over the BMP (2.3 on Windows was a
    UCS-2 build), from the Unicode 3.2 data 2.3 was built with."""
    got = _uni_cache.get(name)
    if got is None:
        from . import _sre_unicode
        got = _uni_cache[name] = list(getattr(_sre_unicode, name.upper()))
    return got


def _uni_lower():
    """code point -> its lower case, for the characters 2.3's Unicode 3.2
    data gave one (simple one-to-one mappings only)."""
    global _uni_lower_map
    if _uni_lower_map is None:
        from . import _sre_unicode
        _uni_lower_map = dict(_sre_unicode.LOWER)
    return _uni_lower_map


def _lower_table(flags):
    """The characters whose lower case differs, with it, under these flags."""
    if flags & _FLAG_LOCALE or not flags & _FLAG_UNICODE:
        # ASCII (and the C locale): only A-Z change
        return _ASCII_LOWER
    return _uni_lower()


_ASCII_LOWER = dict((c, c + 32) for c in range(65, 91))


def _getlower(ch, flags):
    return _lower_table(flags).get(ch, ch)


def _category(code, flags):
    if code in (0, 1):
        base = _ASCII_DIGIT
    elif code in (2, 3):
        base = _ASCII_SPACE
    elif code in (4, 5, 8, 9):
        base = _ASCII_WORD     # LOC_WORD: the C locale's alnum is ASCII's
    elif code in (6, 7):
        base = _LINEBREAK
    elif code in (10, 11):
        base = _uni_table('digit')
    elif code in (12, 13):
        base = _uni_table('space')
    elif code in (14, 15):
        base = _uni_table('word')
    elif code in (16, 17):
        base = _UNI_LINEBREAK
    else:
        raise _Refused('unknown category %d' % code)
    return _complement(base) if code & 1 else base


# ---------------------------------------------------------------- host syntax

def _esc(c):
    if 48 <= c <= 57 or 65 <= c <= 90 or 97 <= c <= 122:
        # letters and digits mean themselves anywhere in a host pattern
        # (which is never compiled IGNORECASE), and read faster plain
        return chr(c)
    if c < 0x100:
        return '\\x%02x' % c
    if c < 0x10000:
        return '\\u%04x' % c
    return '\\U%08x' % c


def _items(ranges):
    parts = []
    for lo, hi in ranges:
        if lo == hi:
            parts.append(_esc(lo))
        else:
            parts.append(_esc(lo) + '-' + _esc(hi))
    return ''.join(parts)


def _cls(ranges):
    if not ranges:
        return '(?!)'
    if ranges[-1][1] == _TOP:
        # A set reaching the last code point is written as the complement
        # of what it lacks: the same set, which the host compiles in a small
        # fraction of the time it takes over ranges up to U+10FFFF.
        rest = _complement(ranges)
        return '[^' + _items(rest) + ']' if rest else '(?s:.)'
    return '[' + _items(ranges) + ']'


def _caseless(ranges, flags):
    """The characters x with lower(x) in ranges: what 2.3 matched when it
    lowered the subject character before testing it."""
    table = _lower_table(flags)
    changed = _from_points(table)
    keep = _subtract(ranges, changed)
    extra = [c for c, low in table.items() if _contains(ranges, low)]
    return _norm(keep + [(c, c) for c in extra])


# ---------------------------------------------------------------- translation

class _Translator:
    def __init__(self, code, flags, groups):
        self.code = code
        self.flags = flags
        self.groups = groups
        self.defined = set()      # groups whose MARK pair has been emitted
        self.open = []            # groups being emitted
        self.repeat_depth = 0

    def at(self, i):
        if i < 0 or i >= len(self.code):
            raise _Refused('code ends too early')
        return self.code[i]

    def translate(self):
        text, i = self.seq(0, len(self.code), None)
        return text

    def _word(self, code):
        if code in (10, 11):
            return _uni_table('word')
        return _ASCII_WORD

    def _at(self, code):
        if code in (0, 2):
            return '\\A'
        # the host's own anchors (the pattern is never compiled MULTILINE)
        # test what 2.3's did, and its search runs them faster than lookarounds
        if code == 1:
            return '(?m:^)'
        if code == 5:
            return '$'
        if code == 6:
            return '(?m:$)'
        if code == 7:
            return '\\Z'
        if code in (3, 4, 8, 9) and not self.flags & _FLAG_UNICODE:
            # the host's own ASCII boundaries (the pattern is compiled with
            # re.ASCII then) say the same, and its search runs them faster;
            # it finds no boundary in an empty string, as 2.3 did, and for
            # the non-boundary the guard keeps that on any host
            return '\\b' if code in (3, 8) else '(?!\\A\\Z)\\B'
        if code in (3, 4, 8, 9, 10, 11):
            w = _cls(self._word(code))
            # 2.3 found no boundary of either kind in an empty string
            boundary = code in (3, 8, 10)
            if boundary:
                return '(?!\\A\\Z)(?:(?<=%s)(?!%s)|(?<!%s)(?=%s))' % (w, w, w, w)
            return '(?!\\A\\Z)(?:(?<=%s)(?=%s)|(?<!%s)(?!%s))' % (w, w, w, w)
        raise _Refused('unknown position code %d' % code)

    def charset(self, i, end):
        """The set an IN block tests (its items from i up to FAILURE)."""
        ok = True
        covered = []
        result = []
        while True:
            if i >= end:
                raise _Refused('set without its end')
            op = self.at(i)
            if op == FAILURE:
                break
            if op == NEGATE:
                ok = not ok
                i += 1
                continue
            if op == LITERAL:
                item = [(self.at(i + 1), self.at(i + 1))]
                i += 2
            elif op == RANGE:
                item = _norm([(self.at(i + 1), self.at(i + 2))])
                i += 3
            elif op == CHARSET:
                words = [self.at(i + 1 + k) for k in range(16)]
                item = _runs(c for c in range(256) if words[c >> 4] & (1 << (c & 15)))
                i += 17
            elif op == BIGCHARSET:
                count = self.at(i + 1)
                blocks = []
                for k in range(128):
                    w = self.at(i + 2 + k)
                    # sre_compile packed the block numbers as bytes into
                    # little-endian 16-bit words
                    blocks.append(w & 0xff)
                    blocks.append(w >> 8)
                base = i + 130
                points = []
                for hi_byte, block in enumerate(blocks):
                    if block >= count:
                        raise _Refused('bad charset block')
                    words = [self.at(base + block * 16 + k) for k in range(16)]
                    for lo_byte in range(256):
                        if words[lo_byte >> 4] & (1 << (lo_byte & 15)):
                            points.append(hi_byte * 256 + lo_byte)
                item = _runs(points)
                i = base + count * 16
            elif op == CATEGORY:
                item = _category(self.at(i + 1), self.flags)
                i += 2
            else:
                raise _Refused('set item %d' % op)
            fresh = _subtract(item, covered)
            if ok:
                result = _norm(result + fresh)
            covered = _norm(covered + item)
            continue
        if not ok:
            # nothing matched and the last NEGATE left the answer "yes"
            result = _norm(result + _complement(covered))
        return result

    def quant(self, lo, hi, lazy):
        if hi != _MAXREPEAT and lo > hi:
            raise _Refused('repeat bounds')
        if hi == _MAXREPEAT:
            q = '{%d,}' % lo
        else:
            q = '{%d,%d}' % (lo, hi)
        return q + ('?' if lazy else '')

    def seq(self, i, end, stop_mark):
        out = []
        code = self.code
        while i < end:
            op = code[i]
            if op == SUCCESS:
                return ''.join(out), i + 1
            if op == JUMP:
                return ''.join(out), i
            if op == FAILURE:
                out.append('(?!)')
                i += 1
            elif op == ANY:
                out.append('[^\\n]')
                i += 1
            elif op == ANY_ALL:
                out.append('(?s:.)')
                i += 1
            elif op in (ASSERT, ASSERT_NOT):
                skip = self.at(i + 1)
                back = self.at(i + 2)
                body, _ = self.seq(i + 3, i + 1 + skip, None)
                kind = ('(?<=' if back else '(?=') if op == ASSERT else \
                    ('(?<!' if back else '(?!')
                out.append(kind + body + ')')
                i = i + 1 + skip
            elif op == AT:
                out.append(self._at(self.at(i + 1)))
                i += 2
            elif op == BRANCH:
                alts = []
                j = i + 1
                while self.at(j):
                    skip = self.at(j)
                    body, k = self.seq(j + 1, j + skip, None)
                    if k != j + skip - 2 or self.at(k) != JUMP:
                        raise _Refused('branch layout')
                    alts.append(body)
                    j += skip
                out.append('(?:' + '|'.join(alts) + ')')
                i = j + 1
            elif op == CATEGORY:
                out.append(_cls(_category(self.at(i + 1), self.flags)))
                i += 2
            elif op in (GROUPREF, GROUPREF_IGNORE):
                g = self.at(i + 1) + 1
                if g in self.defined:
                    ref = '(?P=%s%d)' % (_NAME, g)
                    if op == GROUPREF_IGNORE:
                        ref = '(?i:' + ref + ')'
                    out.append(ref)
                elif self.repeat_depth == 0:
                    # the group cannot have matched yet: 2.3 failed here
                    out.append('(?!)')
                else:
                    raise _Refused('reference to a group not yet closed')
                i += 2
            elif op in (IN, IN_IGNORE):
                skip = self.at(i + 1)
                ranges = self.charset(i + 2, i + 1 + skip)
                if op == IN_IGNORE:
                    ranges = _caseless(ranges, self.flags)
                out.append(_cls(ranges))
                i = i + 1 + skip
            elif op == INFO:
                i = i + 1 + self.at(i + 1)
            elif op in (LITERAL, NOT_LITERAL, LITERAL_IGNORE, NOT_LITERAL_IGNORE):
                c = self.at(i + 1)
                ranges = [(c, c)]
                if op in (LITERAL_IGNORE, NOT_LITERAL_IGNORE):
                    ranges = _caseless(ranges, self.flags)
                if op in (NOT_LITERAL, NOT_LITERAL_IGNORE):
                    ranges = _complement(ranges)
                out.append(_cls(ranges) if len(ranges) != 1 or ranges[0][0] != ranges[0][1]
                           else _esc(ranges[0][0]))
                i += 2
            elif op == MARK:
                n = self.at(i + 1)
                if n == stop_mark:
                    return ''.join(out), i + 2
                if n & 1:
                    raise _Refused('group end without its start')
                g = n // 2 + 1
                if g in self.defined or g in self.open:
                    raise _Refused('group %d marked twice' % g)
                self.open.append(g)
                body, i = self.seq(i + 2, end, n + 1)
                if self.code[i - 2:i] != [MARK, n + 1]:
                    raise _Refused('group start without its end')
                self.open.pop()
                self.defined.add(g)
                out.append('(?P<%s%d>%s)' % (_NAME, g, body))
            elif op in (REPEAT_ONE, MIN_REPEAT_ONE, REPEAT):
                skip = self.at(i + 1)
                lo, hi = self.at(i + 2), self.at(i + 3)
                self.repeat_depth += 1
                body, k = self.seq(i + 4, i + 1 + skip, None)
                self.repeat_depth -= 1
                if op == REPEAT:
                    until = self.at(i + 1 + skip)
                    if until not in (MAX_UNTIL, MIN_UNTIL) or k != i + 1 + skip:
                        raise _Refused('repeat without its end')
                    lazy = until == MIN_UNTIL
                    i = i + 2 + skip
                else:
                    lazy = op == MIN_REPEAT_ONE
                    i = i + 1 + skip
                out.append('(?:' + body + ')' + self.quant(lo, hi, lazy))
            else:
                raise _Refused('opcode %d' % op)
        if stop_mark is not None:
            raise _Refused('group start without its end')
        return ''.join(out), i


_host_cache = {}
_HOST_CACHE_SIZE = 1000


def _host_pattern(code, flags, groups):
    key = (code.tobytes(), flags & (_FLAG_LOCALE | _FLAG_UNICODE | _FLAG_IGNORECASE), groups)
    got = _host_cache.get(key)
    if got is not None:
        return got
    try:
        text = _Translator(list(code), flags, groups).translate()
        host_flags = 0 if flags & _FLAG_UNICODE and not flags & _FLAG_LOCALE else int(_host_re.ASCII)
        compiled, never_empty = _host_compile(text, host_flags)
    except (_Refused, _host_re.error, RecursionError, OverflowError) as e:
        # 2.3 reported code it could not run with this one message
        raise _E.RuntimeError('internal error in regular expression engine') from None
    index = [None] * (groups + 1)
    for name, number in compiled.groupindex.items():
        g = int(name[1:])
        if g <= groups:
            index[g] = number
    index = tuple(index)
    # the host group a match's lastindex names -> 2.3's, for every group the
    # code marks (2.3's lastindex named one past the declared count too, as
    # sre's Scanner relies on)
    last = dict((number, int(name[1:])) for name, number in compiled.groupindex.items())
    # the host numbers the groups as 2.3 did: its own group methods answer
    plain = index == (None,) + tuple(range(1, groups + 1)) and compiled.groups == groups
    got = (compiled, index, last, plain, never_empty)
    if len(_host_cache) >= _HOST_CACHE_SIZE:
        # the oldest goes: a program cycling through more patterns than 2.3's
        # own cache holds still finds most of its translations here
        del _host_cache[next(iter(_host_cache))]
    _host_cache[key] = got
    return got


def _host_compile(text, host_flags):
    """The host pattern, and whether no match of it can be empty (then the
    host's own iteration, findall, sub and split, is 2.3's, which differs
    only there), from one reading of the text: the host's re.compile would
    read it again, and a third of a cold compile was that second reading."""
    tree = _host_re._parser.parse(text, host_flags)
    never_empty = tree.getwidth()[0] > 0
    return _host_re._compiler.compile(tree, host_flags), never_empty


# ---------------------------------------------------------------- arguments

def _args(name, args, kw, names, required):
    """2.3's PyArg_ParseTupleAndKeywords for our methods (values unconverted)."""
    if not kw and required <= len(args) <= len(names):
        return list(args) + [_MISSING] * (len(names) - len(args))
    if len(args) > len(names):
        raise _E.TypeError('%s() takes at most %d argument%s (%d given)'
                           % (name, len(names), '' if len(names) == 1 else 's',
                              len(args) + len(kw)))
    values = list(args) + [_MISSING] * (len(names) - len(args))
    for key, value in kw.items():
        if key not in names:
            raise _E.TypeError("'%s' is an invalid keyword argument for this function" % key)
        k = names.index(key)
        if values[k] is not _MISSING:
            raise _E.TypeError('keyword parameter \'%s\' was given by position and by name'
                               % key)
        values[k] = value
    for k in range(required):
        if values[k] is _MISSING:
            given = len(args) + len(kw)
            if len(names) == required:
                raise _E.TypeError('%s() takes exactly %d argument%s (%d given)'
                                   % (name, required, '' if required == 1 else 's', given))
            raise _E.TypeError('%s() takes at least %d argument%s (%d given)'
                               % (name, required, '' if required == 1 else 's', given))
    return values


_MISSING = object()


def _int_arg(v, default):
    if v is _MISSING:
        return default
    if isinstance(v, float):
        v = int(v)       # 2.3 truncated a float here (with a warning)
    if not isinstance(v, int):
        raise _E.TypeError('an integer is required')
    v = int(v)
    if not -2 ** 31 <= v <= _MAXINT:
        raise _E.OverflowError('long int too large to convert to int')
    return v


def _subject(s):
    if not isinstance(s, str):
        raise _E.TypeError('expected string or buffer')
    return s


def _wrapper(s):
    if type(s) is not str and isinstance(s, _t23.unicode23):
        return _t23.unicode23
    return None


def _clamp(pos, endpos, n):
    pos = 0 if pos < 0 else min(pos, n)
    endpos = 0 if endpos < 0 else min(endpos, n)
    return pos, endpos


def _sre_module():
    from .. import imports23
    return imports23.current.import_module('sre')


# ---------------------------------------------------------------- objects

class SRE_Pattern(object):
    __slots__ = ('pattern', 'flags', 'groups', '_groupindex', '_indexgroup', '_host',
                 '_index', '_last', '_same', '_fast', '_whole', '__weakref__')

    def __getattr__(self, name):
        raise _E.AttributeError(name)

    @property
    def groupindex(self):
        g = self._groupindex
        return g if g is not None else {}

    def _state(self, string, pos, endpos):
        s = _subject(string)
        plain = str.__str__(s)
        pos, endpos = _clamp(pos, endpos, len(plain))
        return plain, pos, endpos

    def _one(self, how, string, pos, endpos, more):
        # Keywords are the host's to bind (the parameters carry 2.3's names);
        # the checks that remain are 2.3's.
        if more:
            raise _E.TypeError('%s() takes at most 3 arguments (%d given)' % (how, 3 + len(more)))
        if string is _MISSING:
            raise _E.TypeError('%s() takes at least 1 argument (0 given)' % how)
        pos, endpos = _int_arg(pos, 0), _int_arg(endpos, _MAXINT)
        plain, pos, endpos = self._state(string, pos, endpos)
        m = getattr(self._host, how)(plain, pos, endpos)
        if m is None:
            return None
        return SRE_Match(self, m, string, pos, endpos)

    def _whole_match(self, m, string):
        if not self._fast:
            return SRE_Match(self, m, string, 0, len(string))
        r = _new(_HostMatch)
        r.re = self
        r._m = m
        r._sp = None
        return r

    def match(self, pattern=_MISSING, pos=_MISSING, endpos=_MISSING, *more):
        if type(pattern) is str and pos is _MISSING and endpos is _MISSING:
            # the common call, a whole str, without the argument handling
            m = self._host.match(pattern)
            return None if m is None else self._whole_match(m, pattern)
        return self._one('match', pattern, pos, endpos, more)

    def search(self, pattern=_MISSING, pos=_MISSING, endpos=_MISSING, *more):
        if type(pattern) is str and pos is _MISSING and endpos is _MISSING:
            m = self._host.search(pattern)
            return None if m is None else self._whole_match(m, pattern)
        return self._one('search', pattern, pos, endpos, more)

    def findall(self, *args, **kw):
        if len(args) == 1 and not kw and type(args[0]) is str:
            if self._whole:
                return self._host.findall(args[0])
            # a whole str, without the argument handling
            string = plain = args[0]
            start, end = 0, len(plain)
        else:
            string, pos, endpos = _args('findall', args, kw, ('source', 'pos', 'endpos'), 1)
            pos, endpos = _int_arg(pos, 0), _int_arg(endpos, _MAXINT)
            plain, start, end = self._state(string, pos, endpos)
        wrap = _wrapper(string)
        if self._whole and not wrap:
            return self._host.findall(plain, start, end)
        out = []
        if self._same and not wrap:
            # Up to the first empty match the host iterates as 2.3 did.
            for m in self._host.finditer(plain, start, end):
                if m.start() == m.end():
                    start = m.start()
                    break
                if self.groups == 0:
                    out.append(m.group())
                else:
                    item = m.groups('')
                    out.append(item[0] if self.groups == 1 else item)
                start = m.end()
            else:
                return out
        while start <= end:
            m = self._host.search(plain, start, end)
            if m is None:
                break
            if self.groups == 0:
                item = plain[m.start():m.end()]
                item = wrap(item) if wrap else item
            else:
                parts = []
                for g in range(1, self.groups + 1):
                    h = self._index[g]
                    v = m.group(h) if h is not None else None
                    v = '' if v is None else v      # unset groups read as empty
                    parts.append(wrap(v) if wrap else v)
                item = parts[0] if self.groups == 1 else tuple(parts)
            out.append(item)
            # after an empty match 2.3 went on one character later
            start = m.end() + 1 if m.start() == m.end() else m.end()
        return out

    def scanner(self, *args):
        if not 1 <= len(args) <= 3:
            _args('scanner', args, {}, ('string', 'pos', 'endpos'), 1)
        string = args[0]
        pos = _int_arg(args[1], 0) if len(args) > 1 else 0
        endpos = _int_arg(args[2], _MAXINT) if len(args) > 2 else _MAXINT
        plain, pos, endpos = self._state(string, pos, endpos)
        return SRE_Scanner(self, string, plain, pos, endpos)

    def finditer(self, *args):
        return _FindIter(self.scanner(*args))

    def _subx(self, name, args, kw):
        if len(args) == 2 and not kw and type(args[1]) is str:
            template, string, count = args[0], args[1], 0
            plain, start, end = string, 0, len(string)
        else:
            template, string, count = _args(name, args, kw, ('repl', 'string', 'count'), 2)
            count = _int_arg(count, 0)
            plain, start, end = self._state(string, 0, _MAXINT)
        if callable(template):
            filt, call = template, True
        else:
            literal = isinstance(template, str) and '\\' not in template
            if literal:
                filt, call = template, False
            else:
                filt = _sre_module()._subx(self, template)
                call = callable(filt)
        if (not call and count >= 0 and type(string) is str and type(filt) is str
                and type(self.pattern) is str):
            # The host replaces as 2.3 did unless a match is empty.
            if self._whole:
                return self._host.subn(filt.replace('\\', '\\\\'), plain, count)
            try:
                return self._host.subn(_literal_unless_empty(filt), plain, count)
            except _EmptyMatch:
                pass
        wrap = _wrapper(string) or (lambda v: v)
        pieces = []
        n = i = 0
        while not count or n < count:
            m = self._host.search(plain, start, end)
            if m is None:
                break
            b, e = m.span()
            if i < b:
                pieces.append(wrap(plain[i:b]))
            elif i == b == e and n > 0:
                # an empty match right after the previous one is skipped
                start = e + 1
                if start > end:
                    break
                continue
            if call:
                item = filt(SRE_Match(self, m, string, 0, end))
                if item is not None:
                    pieces.append(item)
            else:
                pieces.append(filt)
            i = e
            n += 1
            start = e + 1 if b == e else e
            if start > end:
                break
        if i < end:
            pieces.append(wrap(plain[i:end]))
        return _join(pieces, self.pattern), n

    def sub(self, *args, **kw):
        if (len(args) == 2 and not kw and self._whole and type(args[0]) is str
                and type(args[1]) is str and type(self.pattern) is str and '\\' not in args[0]):
            # a literal replacement in a whole str: the host's, as _subx finds
            return self._host.sub(args[0], args[1])
        return self._subx('sub', args, kw)[0]

    def subn(self, *args, **kw):
        return self._subx('subn', args, kw)

    def split(self, *args, **kw):
        if len(args) == 1 and not kw and type(args[0]) is str:
            if self._whole:
                return self._host.split(args[0])
            string = plain = args[0]
            maxsplit, start, end = 0, 0, len(plain)
        else:
            string, maxsplit = _args('split', args, kw, ('source', 'maxsplit'), 1)
            maxsplit = _int_arg(maxsplit, 0)
            plain, start, end = self._state(string, 0, _MAXINT)
        wrap = _wrapper(string) or (lambda v: v)
        out = []
        n = 0
        last = start
        if self._whole and not _wrapper(string):
            return self._host.split(plain, maxsplit)
        if self._same and not _wrapper(string):
            # The host's iteration up to the first empty match, which 2.3's
            # loop below takes from there.
            empty = False
            for m in self._host.finditer(plain, start, end):
                if maxsplit and n >= maxsplit:
                    break
                b, e = m.span()
                if b == e:
                    start, empty = b, True
                    break
                out.append(plain[last:b])
                out.extend(m.groups())
                n += 1
                last = start = e
            if not empty:
                out.append(plain[last:end])
                return out
        while not maxsplit or n < maxsplit:
            if start > end:
                break
            m = self._host.search(plain, start, end)
            if m is None:
                break
            b, e = m.span()
            if b == e:
                # 2.3 never split on an empty match
                if last == end:
                    break
                start = e + 1
                continue
            out.append(wrap(plain[last:b]))
            for g in range(1, self.groups + 1):
                h = self._index[g]
                v = m.group(h) if h is not None else None
                out.append(wrap(v) if v is not None else None)
            n += 1
            last = start = e
        out.append(wrap(plain[last:end]))
        return out

    def __copy__(self, *args):
        raise _E.TypeError('cannot copy this pattern object')

    def __deepcopy__(self, *args):
        raise _E.TypeError('cannot deepcopy this pattern object')


class _EmptyMatch(Exception):
    pass


def _literal_unless_empty(text):
    def replace(m):
        if m.start() == m.end():
            raise _EmptyMatch
        return text
    return replace


def _join(pieces, pattern):
    """2.3's join_list: the pieces joined by an empty slice of the pattern's
    source string (not of the subject)."""
    if len(pieces) == 1:
        return pieces[0]
    if not isinstance(pattern, str):
        raise _E.TypeError('unsliceable object')
    if not pieces:
        return _t23.unicode23('') if isinstance(pattern, _t23.unicode23) else ''
    as_unicode = isinstance(pattern, _t23.unicode23)
    for k, p in enumerate(pieces):
        if isinstance(p, _t23.unicode23):
            as_unicode = True
        elif not isinstance(p, str):
            raise _E.TypeError('sequence item %d: expected string%s, %s found'
                               % (k, ' or Unicode' if as_unicode else '',
                                  _reprs.typename23(p)))
    if not as_unicode:
        return ''.join(pieces)
    out = []
    for p in pieces:
        if not isinstance(p, _t23.unicode23):
            # the default encoding, ASCII, turned a str piece into unicode
            str.__str__(p).encode('latin-1').decode('ascii')
        out.append(str.__str__(p))
    return _t23.unicode23(''.join(out))


class SRE_Match(object):
    # The host's match is kept, and 2.3's spans (by 2.3's group numbers) are
    # worked out from it only when asked for: most matches are only tested,
    # or asked for their whole span.
    __slots__ = ('re', 'string', 'pos', 'endpos', '_m', '_sp', '__weakref__')

    def __init__(self, pattern, m, string, pos, endpos):
        self.re = pattern
        self.string = string
        self.pos = pos
        self.endpos = endpos
        self._m = m
        self._sp = None

    @property
    def _spans(self):
        spans = self._sp
        if spans is None:
            regs = self._m.regs
            spans = [regs[0]]
            for h in self.re._index[1:]:
                spans.append(regs[h] if h is not None else (-1, -1))
            self._sp = spans
        return spans

    def __getattr__(self, name):
        raise _E.AttributeError(name)

    def _index(self, g):
        if isinstance(g, int) and not isinstance(g, _t23.long23):
            i = int(g)
        else:
            i = -1
            gi = self.re._groupindex
            if gi is not None:
                try:
                    v = gi[g]
                except Exception:
                    v = None
                if isinstance(v, int) and not isinstance(v, _t23.long23):
                    i = int(v)
        if i < 0 or i >= len(self._spans):
            raise _E.IndexError('no such group')
        return i

    def _slice(self, i, default):
        a, b = self._spans[i]
        if a < 0:
            return default
        s = str.__str__(self.string)[a:b]
        wrap = _wrapper(self.string)
        return wrap(s) if wrap else s

    def group(self, *args):
        if len(args) == 1 and type(args[0]) is int and self.re._same and type(self.string) is str \
                and 0 <= args[0] <= self.re.groups:
            return self._m.group(args[0])
        if not args:
            if type(self.string) is str:
                return self._m.group()
            return self._slice(0, None)
        if len(args) == 1:
            return self._slice(self._index(args[0]), None)
        return tuple(self._slice(self._index(g), None) for g in args)

    def groups(self, *args, **kw):
        if not args and not kw and self.re._same and type(self.string) is str:
            return self._m.groups()
        default = None
        if args or kw:
            (default,) = _args('groups', args, kw, ('default',), 0)
            default = None if default is _MISSING else default
        return tuple(self._slice(i, default) for i in range(1, len(self._spans)))

    def groupdict(self, *args, **kw):
        (default,) = _args('groupdict', args, kw, ('default',), 0)
        default = None if default is _MISSING else default
        out = {}
        gi = self.re._groupindex
        if gi:
            for name in list(gi.keys()):
                out[name] = self._slice(self._index(name), default)
        return out

    def _one_index(self, name, args):
        if len(args) > 1:
            raise _E.TypeError('%s() takes at most 1 argument (%d given)' % (name, len(args)))
        return self._index(args[0]) if args else 0

    def start(self, *args):
        if not args:
            return self._m.start()
        return self._spans[self._one_index('start', args)][0]

    def end(self, *args):
        if not args:
            return self._m.end()
        return self._spans[self._one_index('end', args)][1]

    def span(self, *args):
        if not args:
            return self._m.span()
        return tuple(self._spans[self._one_index('span', args)])

    def expand(self, *args):
        if len(args) != 1:
            raise _E.TypeError('expand() takes exactly 1 argument (%d given)' % len(args))
        return _sre_module()._expand(self.re, self, args[0])

    @property
    def lastindex(self):
        h = self._m.lastindex
        return None if h is None else self.re._last.get(h)

    @property
    def lastgroup(self):
        ig = self.re._indexgroup
        last = self.lastindex
        if ig is None or last is None:
            return None
        try:
            return ig[last]
        except Exception:
            return None

    @property
    def regs(self):
        return tuple(self._spans)

    def __copy__(self, *args):
        raise _E.TypeError('cannot copy this match object')

    def __deepcopy__(self, *args):
        raise _E.TypeError('cannot deepcopy this match object')

    def __dir__(self):
        # what 2.3's dir() listed
        return ['__copy__', '__deepcopy__', 'end', 'expand', 'group', 'groupdict', 'groups', 'span',
                'start']


class _HostMatch(SRE_Match):
    """A match of a str whose pattern the host numbers as 2.3 did, with no
    group names: its most used methods are the host match's own, reached
    with no Python code between (2.3 took a long for a group name, the host
    takes it for a number)."""
    __slots__ = ()
    group = property(_attrgetter('_m.group'))
    groups = property(_attrgetter('_m.groups'))
    start = property(_attrgetter('_m.start'))
    end = property(_attrgetter('_m.end'))
    span = property(_attrgetter('_m.span'))
    # made for a whole str only, the one the host match holds
    string = property(_attrgetter('_m.string'))
    pos = property(_attrgetter('_m.pos'))
    endpos = property(_attrgetter('_m.endpos'))


_HostMatch.__name__ = _HostMatch.__qualname__ = 'SRE_Match'
_new = object.__new__


class SRE_Scanner(object):
    __slots__ = ('pattern', '_string', '_plain', '_start', '_end')

    def __init__(self, pattern, string, plain, start, end):
        self.pattern = pattern
        self._string = string
        self._plain = plain
        self._start = start
        self._end = end

    def __getattr__(self, name):
        raise _E.AttributeError(name)

    def _step(self, how):
        start, end = self._start, self._end
        m = None
        if start <= end:
            m = getattr(self.pattern._host, how)(self._plain, start, end)
        if m is None:
            # 2.3 moved one character on after a failure as after an empty match
            self._start = start + 1 if start < end else start
            return None
        e = m.end()
        self._start = e + 1 if (m.start() == e and e < end) else e
        return SRE_Match(self.pattern, m, self._string, start, end)

    def match(self, *args):
        if args:
            raise _E.TypeError('match() takes no arguments (%d given)' % len(args))
        return self._step('match')

    def search(self, *args):
        if args:
            raise _E.TypeError('search() takes no arguments (%d given)' % len(args))
        return self._step('search')


class _FindIter(object):
    """finditer's iterator: the scanner's search() until it finds nothing.

    2.3's scanner returned an empty match at the end of the subject again
    and again, so 2.3's finditer never ended for a pattern that can match
    empty there; this one stops after giving that match once."""
    __slots__ = ('_scanner', '_done')

    def __init__(self, scanner):
        self._scanner = scanner
        self._done = False

    def __iter__(self):
        return self

    def __next__(self):
        if self._done:
            raise StopIteration
        m = self._scanner.search()
        if m is None:
            self._done = True
            raise StopIteration
        if m._spans[0][0] == m._spans[0][1] == self._scanner._end:
            self._done = True
        return m

    def next(self):
        return self.__next__()


_FindIter.__name__ = _FindIter.__qualname__ = 'callable-iterator'


for _cls_ in (SRE_Pattern, SRE_Match, _HostMatch, SRE_Scanner):
    _cls_.__module__ = '_sre'
del _cls_


def _words(code):
    """The code as 2.3 read it, 16 bits a word (2.3 kept the low 16 bits
    of each), in an array whose bytes are the translation cache's key."""
    try:
        # the usual list: words in range already
        return _array('H', code)
    except (TypeError, OverflowError):
        pass
    words = []
    for item in code:
        if not isinstance(item, int):
            raise _E.TypeError('an integer is required')
        words.append(int(item) & 0xffff)
    return _array('H', words)


def _compile(*args):
    if not 3 <= len(args) <= 6:
        raise _E.TypeError('function takes at %s %d arguments (%d given)'
                           % ('least' if len(args) < 3 else 'most',
                              3 if len(args) < 3 else 6, len(args)))
    pattern, flags, code = args[:3]
    flags = _int_arg(flags, 0)
    if not isinstance(code, list):
        raise _E.TypeError('argument 3 must be list, not %s'
                           % _reprs.typename23(code))
    groups = _int_arg(args[3], 0) if len(args) > 3 else 0
    groupindex = args[4] if len(args) > 4 else None
    indexgroup = args[5] if len(args) > 5 else None
    words = _words(code)
    p = SRE_Pattern.__new__(SRE_Pattern)
    p.pattern = pattern
    p.flags = flags
    p.groups = groups
    p._groupindex = groupindex
    p._indexgroup = indexgroup
    p._host, p._index, p._last, plain, never_empty = _host_pattern(words, flags, max(groups, 0))
    p._same = plain and groups >= 0
    p._whole = p._same and never_empty
    # and no name can reach a group: the host match's methods are 2.3's
    p._fast = p._same and not groupindex
    return p


def _getcodesize(*args):
    if args:
        raise _E.TypeError('getcodesize() takes no arguments (%d given)' % len(args))
    return CODESIZE


def _getlower_fn(*args):
    if len(args) != 2:
        raise _E.TypeError('function takes exactly 2 arguments (%d given)' % len(args))
    return _getlower(_int_arg(args[0], 0), _int_arg(args[1], 0))


# the Python versions, for every call the native ones do not answer (taken
# before the first pass gives the class the native ones)
_OWN_METHODS = dict((name, SRE_Pattern.__dict__[name])
                    for name in ('search', 'match', 'findall', 'sub', 'split'))


def make(importer):
    # search, match, findall, sub and split of a whole str, in C, and the
    # type of the matches they make, a built-in type as in 2.3
    quick = getattr(importer.native, 'sre_quick', None)
    for name, f in (('compile', _compile), ('getcodesize', _getcodesize),
                    ('getlower', _getlower_fn)):
        f.__name__ = f.__qualname__ = name
    compile_fn = _compile
    if quick is not None:
        # ... and compile() of a code list already translated, in C too
        match_type, compile_fn = quick(SRE_Pattern, _HostMatch, _OWN_METHODS, _compile, _host_cache)
        _reprs._TYPE_NAMES[match_type] = '_sre.SRE_Match'
    for cls in (SRE_Match, _HostMatch):
        _reprs._TYPE_NAMES[cls] = '_sre.SRE_Match'
    mod = _t23.module('_sre')
    mod.MAGIC = MAGIC
    mod.CODESIZE = CODESIZE
    mod.compile = compile_fn
    mod.getcodesize = _getcodesize
    mod.getlower = _getlower_fn
    mod.copyright = ' SRE 2.2.2 Copyright (c) 1997-2002 by Secret Labs AB '
    return mod
