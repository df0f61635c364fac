"""Values of 2.3 numeric and string literals.

2.3 values are represented with Python 3 objects: ``int`` is a 2.3 int,
``Long`` a 2.3 long, ``bytes`` a 2.3 str, ``str`` a 2.3 unicode.
"""

import contextlib
import sys
import unicodedata

MAXINT = 2 ** 31 - 1


class Long(int):
    """A 2.3 long: marshalled as 'l' even when small."""

    def __repr__(self):
        with unlimited_int_digits():
            return int.__repr__(self) + 'L'

    def __neg__(self):
        return Long(-int(self))

    def __invert__(self):
        return Long(~int(self))

    def __pos__(self):
        return self


@contextlib.contextmanager
def unlimited_int_digits():
    """Lift Python 3's cap on decimal digits in int/str conversions for a while.

    2.3 has no such cap: a long literal of any length compiles, and its value
    must still print when disassembled.
    """
    get = getattr(sys, 'get_int_max_str_digits', None)
    if get is None:
        yield
        return
    old = get()
    sys.set_int_max_str_digits(0)
    try:
        yield
    finally:
        sys.set_int_max_str_digits(old)


class LiteralError(Exception):
    pass


HEX_OCT_WARNING = ('hex/oct constants > sys.maxint will return positive values '
                   'in Python 2.4 and up')


def parse_number(text, negate=False):
    """Return (value, warning) for a NUMBER token, with an optional '-' folded in.

    ``warning`` is the FutureWarning text for hex/octal literals that 2.3 turns
    into negative ints, else None.
    """
    sign = -1 if negate else 1
    last = text[-1]
    if last in 'lL':
        body = text[:-1]
        return Long(sign * _int_value(body)), None
    if last in 'jJ':
        return complex(0.0, sign * float(text[:-1])), None
    is_hex = text[:2] in ('0x', '0X')
    if not is_hex and any(c in text for c in '.eE'):
        return sign * float(text), None
    if text[0] == '0':
        v = _int_value(text)
        if v <= MAXINT:
            return sign * v, None
        if v <= 0xFFFFFFFF:
            return sign * (v - 2 ** 32), HEX_OCT_WARNING
        return Long(sign * v), None
    v = sign * int(text)
    if -MAXINT - 1 <= v <= MAXINT:
        return v, None
    return Long(v), None


def _int_value(body):
    if body[:2] in ('0x', '0X'):
        return int(body[2:] or '0', 16)
    if len(body) > 1 and body[0] == '0':
        return int(body[1:], 8)
    return int(body)


def is_float_zero(text):
    """2.3 does not fold '-' into a float written as zero without a leading 0 ('.0', '.00e5')."""
    for c in text:
        if c in 'eE':
            return True
        if c not in '0.':
            return False
    return True


_SIMPLE = {'\n': None, '\\': '\\', "'": "'", '"': '"', 'a': '\x07', 'b': '\x08',
           'f': '\x0c', 'n': '\n', 'r': '\r', 't': '\t', 'v': '\x0b'}
_HEX = '0123456789abcdefABCDEF'


def split_prefix(tok):
    i = 0
    while tok[i] not in '\'"':
        i += 1
    prefix = tok[:i].lower()
    q = tok[i]
    quote = q * 3 if tok.startswith(q * 3, i) and len(tok) - i >= 6 else q
    return prefix, tok[i + len(quote):len(tok) - len(quote)]


def decode_string(tok, encoding):
    """Value of one STRING token: bytes for a str literal, str for a unicode literal.

    ``tok`` is the token text (one character per source byte); ``encoding`` the
    declared source encoding or None. Raises LiteralError on a bad escape.
    """
    q = tok[0]
    if (q == "'" or q == '"') and '\\' not in tok:
        # A plain str literal without escapes is its body: most literals are.
        n = 3 if len(tok) >= 6 and tok.startswith(q * 3) else 1
        return False, tok[n:len(tok) - n].encode('latin-1')
    prefix, body = split_prefix(tok)
    if 'u' in prefix:
        if encoding is not None:
            try:
                body = body.encode('latin-1').decode(encoding)
            except UnicodeDecodeError:
                raise LiteralError('string literal is not valid %s' % encoding)
        if 'r' in prefix:
            return True, _raw_unicode_escape(body)
        return True, _unescape(body, True)
    if 'r' in prefix:
        return False, body.encode('latin-1')
    return False, _unescape(body, False).encode('latin-1')


def _unescape(s, uni):
    if '\\' not in s:
        return s
    out = []
    i = 0
    n = len(s)
    while i < n:
        b = s.find('\\', i)
        if b < 0 or b + 1 >= n:
            out.append(s[i:])
            break
        if b > i:
            out.append(s[i:b])
        i = b
        e = s[i + 1]
        i += 2
        if e in _SIMPLE:
            if _SIMPLE[e] is not None:
                out.append(_SIMPLE[e])
        elif e in '01234567':
            j = i
            while j < n and j < i + 2 and s[j] in '01234567':
                j += 1
            v = int(s[i - 1:j], 8)
            out.append(chr(v if uni else v & 0xFF))
            i = j
        elif e == 'x':
            if i + 2 > n or s[i] not in _HEX or s[i + 1] not in _HEX:
                raise LiteralError('truncated \\xXX escape' if uni else 'invalid \\x escape')
            out.append(chr(int(s[i:i + 2], 16)))
            i += 2
        elif uni and e in 'uU':
            width = 4 if e == 'u' else 8
            digits = s[i:i + width]
            if len(digits) < width or any(d not in _HEX for d in digits):
                raise LiteralError('truncated \\uXXXX escape' if e == 'u'
                                   else 'truncated \\UXXXXXXXX escape')
            v = int(digits, 16)
            if v > 0x10FFFF:
                raise LiteralError('illegal Unicode character')
            out.append(chr(v))
            i += width
        elif uni and e == 'N':
            end = s.find('}', i)
            if i >= n or s[i] != '{' or end < 0:
                raise LiteralError('malformed \\N character escape')
            try:
                out.append(unicodedata.lookup(s[i + 1:end]))
            except KeyError:
                raise LiteralError('unknown Unicode character name')
            i = end + 1
        else:
            out.append('\\' + e)
    return ''.join(out)


def _raw_unicode_escape(s):
    out = []
    i = 0
    n = len(s)
    while i < n:
        if s[i] != '\\':
            out.append(s[i])
            i += 1
            continue
        j = i
        while j < n and s[j] == '\\':
            j += 1
        run = j - i
        if run % 2 == 1 and j < n and s[j] in 'uU':
            width = 4 if s[j] == 'u' else 8
            digits = s[j + 1:j + 1 + width]
            if len(digits) < width or any(d not in _HEX for d in digits):
                raise LiteralError('truncated \\uXXXX' if width == 4 else 'truncated \\UXXXXXXXX')
            v = int(digits, 16)
            if v > 0x10FFFF:
                raise LiteralError('illegal Unicode character')
            out.append('\\' * (run - 1) + chr(v))
            i = j + 1 + width
        else:
            out.append('\\' * run)
            i = j
    return ''.join(out)
