"""2.3's ``fmt % args`` for str and unicode formats."""

import math

from . import types23
from .reprs23 import repr23, str23, typename23

F_LJUST, F_SIGN, F_BLANK, F_ALT, F_ZERO = 1, 2, 4, 8, 16
_FLAGS = {'-': F_LJUST, '+': F_SIGN, ' ': F_BLANK, '#': F_ALT, '0': F_ZERO}
_INT_MAX = 2 ** 31 - 1


class _SwitchToUnicode(Exception):
    """A str format met a unicode %s/%c argument at ``pos`` with ``argidx``."""

    def __init__(self, pos=None, argidx=None, done=''):
        Exception.__init__(self)
        self.pos = pos
        self.argidx = argidx
        self.done = done


def _is_mapping(args):
    if isinstance(args, (tuple, str)):
        return False
    return hasattr(type(args), '__getitem__') or _is_classic(args)


def _is_classic(obj):
    from .classes23 import is_classic_instance
    return is_classic_instance(obj)


class _Args:
    def __init__(self, args):
        self.args = args
        if isinstance(args, tuple):
            self.arglen, self.argidx = len(args), 0
        else:
            self.arglen, self.argidx = -1, -2

    def next(self):
        if self.argidx < self.arglen:
            self.argidx += 1
            if self.arglen < 0:
                return self.args
            return self.args[self.argidx - 1]
        raise TypeError('not enough arguments for format string')


def _as_int(v, msg):
    """2.3's "l" argument conversion: C long of v or TypeError(msg)."""
    if isinstance(v, int):
        x = int(v)
    elif isinstance(v, float):
        if math.isnan(v) or math.isinf(v):
            raise TypeError(msg)
        x = int(v)
    else:
        conv = getattr(v, '__int__', None)
        if conv is None or isinstance(v, (str, complex)):
            raise TypeError(msg)
        x = int(conv())
    if not -_INT_MAX - 1 <= x <= _INT_MAX:
        raise TypeError(msg)
    return x


def _as_float(v):
    if isinstance(v, (str, complex)) or v is None:
        raise TypeError('float argument required')
    try:
        return float(v)
    except (TypeError, ValueError, AttributeError):
        raise TypeError('float argument required')


_BASES = {'d': '%d', 'u': '%d', 'o': '%o', 'x': '%x', 'X': '%X'}


def _format_long(v, flags, prec, c):
    """%d/%u/%o/%x/%X of a 2.3 long: signed digits, always with sign handling."""
    v = int(v)
    digits = (_BASES[c] % abs(v))
    if prec > len(digits):
        digits = '0' * (prec - len(digits)) + digits
    if flags & F_ALT:
        if c == 'o' and digits[0] != '0':
            digits = '0' + digits
        elif c in 'xX':
            digits = '0' + c + digits
    return ('-' if v < 0 else '') + digits


def _format_int(v, flags, prec, c):
    """%d/%u/%o/%x/%X of a 2.3 int (C long), negative as unsigned 32-bit."""
    if v < 0 and c in 'uoxX':
        from . import warnings23
        warnings23.warn('FutureWarning', '%u/%o/%x/%X of negative int will return '
                        'a signed string in Python 2.4 and up')
        v += 2 ** 32
    digits = _BASES[c] % abs(v)
    if prec > len(digits):
        digits = '0' * (prec - len(digits)) + digits
    if flags & F_ALT:
        if c == 'o' and digits[0] != '0':
            digits = '0' + digits
        elif c in 'xX':
            digits = '0' + c + digits
    return ('-' if v < 0 else '') + digits


def _integer(v, flags, prec, c):
    """Returns (text, sign_allowed) for the integer conversions."""
    c = 'd' if c == 'i' else c
    if isinstance(v, int) and not isinstance(v, bool) and types23.is_long(v):
        return _format_long(v, flags, prec, c), True
    x = _as_int(v, 'int argument required')
    return _format_int(x, flags, max(prec, 0), c), c == 'd'


def _floating(v, flags, prec, c):
    x = _as_float(v)
    if prec < 0:
        prec = 6
    if c in 'fF' and abs(x) >= 1e50:
        c = 'g' if c == 'f' else 'G'
    if (c in 'gG' and 120 <= 10 + prec) or (c in 'fF' and 120 <= 53 + prec):
        raise OverflowError('formatted float is too long (precision too large?)')
    if math.isnan(x):
        text = '-nan' if math.copysign(1.0, x) < 0 else 'nan'
        return text.upper() if c in 'EFG' else text
    return ('%' + ('#' if flags & F_ALT else '') + '.%d' % prec + c) % x


def _char(v, uni):
    if isinstance(v, str):
        if isinstance(v, types23.unicode23) and not uni:
            raise _SwitchToUnicode(None, None)
        if len(v) != 1:
            raise TypeError('%c requires int or char')
        return str(v)
    x = _as_int(v, '%c requires int or char')
    if uni:
        if not 0 <= x < 0x10000:
            raise OverflowError('%c arg not in range(0x10000) (narrow Python build)')
        return chr(x)
    if x < 0:
        raise OverflowError('unsigned byte integer is less than minimum')
    if x > 255:
        raise OverflowError('unsigned byte integer is greater than maximum')
    return chr(x)


def _decode_ascii(s):
    for i, ch in enumerate(s):
        if ord(ch) >= 128:
            raise UnicodeDecodeError('ascii', s.encode('latin-1', 'replace'), i, i + 1,
                                     'ordinal not in range(128)')
    return s


def _string(v, c, uni):
    if c == 's':
        if isinstance(v, types23.unicode23):
            if not uni:
                raise _SwitchToUnicode(None, None)
            return str(v)
        text = str23(v)
    else:
        text = repr23(v)
    return _decode_ascii(text) if uni else text


def _read_number(fmt, i, n, args, what):
    """Width or precision at fmt[i]: ('*' or digits); returns (value, i)."""
    if i < n and fmt[i] == '*':
        v = args.next()
        if not isinstance(v, int) or types23.is_long(v):
            raise TypeError('* wants int')
        return int(v), i + 1
    start = i
    while i < n and fmt[i].isdigit() and fmt[i] < '\x80':
        i += 1
    if start == i:
        return None, i
    value = int(fmt[start:i])
    if value > _INT_MAX:
        raise ValueError('%s too big' % what)
    return value, i


def _pad(body, c, sign, flags, width, fill):
    """2.3's placement of sign, 0x prefix, fill and body within width."""
    prefix = ''
    if sign:
        if body[:1] in ('-', '+'):
            prefix, body = body[0], body[1:]
        elif flags & F_SIGN:
            prefix = '+'
        elif flags & F_BLANK:
            prefix = ' '
    if flags & F_ALT and c in 'xX' and body[:2] in ('0x', '0X'):
        prefix, body = prefix + body[:2], body[2:]
    room = width - len(prefix) - len(body)
    if room <= 0:
        return prefix + body
    if flags & F_LJUST:
        return prefix + body + ' ' * room
    if fill == '0':
        return prefix + '0' * room + body
    return ' ' * room + prefix + body


def _run(fmt, args, uni, start_pos=0):
    """Formats fmt[start_pos:]; in str mode may raise _SwitchToUnicode."""
    mapping = args if _is_mapping(args) else None
    state = _Args(args)
    out = []
    n = len(fmt)
    i = start_pos
    while i < n:
        j = fmt.find('%', i)
        if j < 0:
            out.append(fmt[i:])
            break
        out.append(fmt[i:j])
        spec_start, argidx_start = j, state.argidx
        i = j + 1
        if i < n and fmt[i] == '(':
            if mapping is None:
                raise TypeError('format requires a mapping')
            depth, k = 1, i + 1
            while k < n and depth:
                if fmt[k] == ')':
                    depth -= 1
                elif fmt[k] == '(':
                    depth += 1
                k += 1
            if depth:
                raise ValueError('incomplete format key')
            key = fmt[i + 1:k - 1]
            if uni:
                key = types23.to_unicode(key)
            # 2.3 keeps one argument cursor: after a key it points at the
            # looked-up value, so a later key-less spec has nothing left
            state.args, state.arglen, state.argidx = mapping[key], -1, -2
            i = k
        flags = 0
        while i < n and fmt[i] in _FLAGS:
            flags |= _FLAGS[fmt[i]]
            i += 1
        width, i = _read_number(fmt, i, n, state, 'width')
        if width is None:
            width = -1
        elif width < 0:
            flags |= F_LJUST
            width = -width
        prec = -1
        if i < n and fmt[i] == '.':
            prec, i = _read_number(fmt, i + 1, n, state, 'prec')
            if prec is None or prec < 0:
                prec = 0
        while i < n and fmt[i] in 'hlL':
            i += 1
        if i >= n:
            raise ValueError('incomplete format')
        c = fmt[i]
        i += 1
        sign, fill = False, ' '
        try:
            if c == '%':
                body = '%'
            else:
                v = state.next()
                if c in 'sr':
                    body = _string(v, c, uni)
                    if prec >= 0:
                        body = body[:prec]
                elif c in 'diuoxX':
                    body, sign = _integer(v, flags, prec, c)
                    if flags & F_ZERO:
                        fill = '0'
                elif c in 'eEfFgG':
                    body, sign = _floating(v, flags, prec, c), True
                    if flags & F_ZERO:
                        fill = '0'
                elif c == 'c':
                    body = _char(v, uni)
                else:
                    shown = c if ' ' <= c <= '~' else '?'
                    raise ValueError("unsupported format character '%s' (0x%x) at index %d"
                                     % (shown, ord(c), i - 1))
        except _SwitchToUnicode:
            raise _SwitchToUnicode(spec_start, argidx_start, ''.join(out))
        out.append(_pad(body, c, sign, flags, width, fill))
    if state.argidx < state.arglen and mapping is None:
        raise TypeError('not all arguments converted during string formatting')
    return ''.join(out)


def format23(fmt, args):
    """2.3's ``fmt % args``: fmt a 2.3 str or unicode."""
    if isinstance(fmt, types23.unicode23):
        return types23.to_unicode(_run(str(fmt), args, True))
    try:
        return _run(fmt, args, False)
    except _SwitchToUnicode as sw:
        rest_args = args
        if isinstance(args, tuple) and sw.argidx > 0:
            rest_args = args[sw.argidx:]
        tail = _run(_decode_ascii(fmt[sw.pos:]), rest_args, True)
        return types23.to_unicode(_decode_ascii(sw.done) + tail)
