"""Python 2.3 tokenizer.

Source is handled as text in which every character is one source byte
(latin-1), so that str literals keep their bytes whatever the declared
encoding; unicode literals are decoded later with the declared codec.
"""

import codecs
import re

from .errors import Py23SyntaxError

NAME, NUMBER, STRING, OP, NEWLINE, INDENT, DEDENT, ENDMARKER, ERRORTOKEN = (
    'NAME', 'NUMBER', 'STRING', 'OP', 'NEWLINE', 'INDENT', 'DEDENT', 'ENDMARKER', 'ERRORTOKEN')

KEYWORDS = frozenset('''and assert break class continue def del elif else except
exec finally for from global if import in is lambda not or pass print raise
return try while yield'''.split())

OPERATORS = sorted('''
**= >>= <<= //=
!= <> %= &= ** *= += -= // /= << <= == >= >> ^= |=
( ) [ ] { } : , ; + - * / | & < > = . % ` ~ ^
'''.split(), key=len, reverse=True)

_CODING_RE = re.compile(r'^[ \t\f]*#.*?coding[:=][ \t]*([-\w.]+)')
_TABSIZE_RE = re.compile(r'(?:tab-width:|:tabstop=|:ts=|set tabsize=)\s*(\d+)')

# One match per token: the whitespace before it, then exactly one group tells its kind.
# The operators are grouped by their first characters (longest first) rather than
# listed one by one, which the regular expression engine would try in turn.
_TOKEN_RE = re.compile(r"""[ \t\f]*(?:
     ((?:[uU][rR]?|[rR])(?=['"]))
    |((?:[bB][rR]?|[rR][bB]|[fF])(?=['"]))
    |([A-Za-z_][A-Za-z0-9_]*)
    |([0-9]|\.[0-9])
    |(\*\*=?|//=?|<<=?|>>=?|<>|[-+*/%&|^=<>!]=|[-+*/%&|^=<>()\[\]{}:,;.`~])
    |(\n)
    |(\#)
    |(['"])
    |(\\)
    |(.))""", re.VERBOSE | re.DOTALL)
_INDENT_RE = re.compile(r'[ \t\f]*')
_STRING_BODY = {}
for _q in '\'"':
    _STRING_BODY[_q, False] = re.compile(r'[^%s\\\n]*(?:\\.[^%s\\\n]*)*%s' % (_q, _q, _q),
                                         re.DOTALL)
    _STRING_BODY[_q, True] = re.compile(r'[^%s\\]*(?:(?:\\.|%s(?!%s%s))[^%s\\]*)*%s%s%s'
                                        % ((_q,) * 8), re.DOTALL)


class Token:
    __slots__ = ('type', 'value', 'line', 'col')

    def __init__(self, type, value, line, col):
        self.type = type
        self.value = value
        self.line = line
        self.col = col          # 0-based

    def __repr__(self):
        return 'Token(%s, %r, %d, %d)' % (self.type, self.value, self.line, self.col)

    def is_op(self, value):
        return self.type == OP and self.value == value

    def is_kw(self, value):
        return self.type == NAME and self.value == value


def _normal_coding_name(name):
    """Fold the Emacs-style variants 2.3 accepts (utf-8-unix, latin-1-dos...)."""
    # 2.3 only looks at the first twelve characters, lower-cased with '_' as '-'.
    head = name[:12].lower().replace('_', '-')
    if head == 'utf-8' or head.startswith('utf-8-'):
        return 'utf-8'
    if head in ('latin-1', 'iso-8859-1', 'iso-latin-1') or head.startswith(
            ('latin-1-', 'iso-8859-1-', 'iso-latin-1-')):
        return 'latin-1'
    return name


def _is_source_codec(name):
    # Codecs that do not turn bytes into text (base64, rot13, ...) or that
    # always fail (undefined) cannot decode a source file.
    try:
        info = codecs.lookup(name)
    except LookupError:
        return False
    if not getattr(info, '_is_text_encoding', True) or info.name == 'undefined':
        return False
    try:
        b''.decode(name)
    except (UnicodeError, LookupError, TypeError, ValueError):
        return False
    return True


def prepare_source(source, filename):
    """Return (text, encoding) for tokenizing.

    ``source`` is bytes (as read from a file) or str (treated as already
    decoded; non-latin-1 characters are UTF-8 encoded first). Newlines are
    normalised and a final newline is added, as 2.3's import and py_compile do.
    ``encoding`` is None when no coding declaration is present.
    """
    if isinstance(source, str):
        try:
            data = source.encode('latin-1')
        except UnicodeEncodeError:
            data = source.encode('utf-8')
            if not data.startswith(codecs.BOM_UTF8):
                data = codecs.BOM_UTF8 + data
    else:
        data = bytes(source)
    encoding = None
    if data.startswith(codecs.BOM_UTF8):
        data = data[3:]
        encoding = 'utf-8'
    data = data.replace(b'\r\n', b'\n').replace(b'\r', b'\n')
    if not data.endswith(b'\n'):
        data += b'\n'
    text = data.decode('latin-1')
    lines = text.split('\n', 2)
    for i, line in enumerate(lines[:2]):
        m = _CODING_RE.match(line)
        if m:
            name = _normal_coding_name(m.group(1))
            if not _is_source_codec(name):
                raise Py23SyntaxError('unknown encoding: %s' % name, filename,
                                      i + 1, 1, line)
            if encoding is not None and codecs.lookup(name).name != 'utf-8':
                raise Py23SyntaxError('encoding problem: %s with BOM' % name,
                                      filename, i + 1, 1, line)
            encoding = name
            break
        if line.strip() and not line.lstrip(' \t\f').startswith('#'):
            break
    if encoding is not None:
        try:
            data.decode(encoding)
        except UnicodeError as e:
            line = data[:getattr(e, 'start', 0)].count(b'\n') + 1
            raise Py23SyntaxError('source is not valid %s' % encoding, filename, line, 1)
    return text, encoding


class Tokenizer:
    def __init__(self, text, filename='<string>'):
        self.text = text
        self.filename = filename
        self.lines = text.split('\n')
        self.tabsize = 8
        self.non_ascii_line = None
        self.added_newline = False  # prepare_source ended the last line

    def error(self, msg, line, col):
        text = self.lines[line - 1] if 0 < line <= len(self.lines) else None
        return Py23SyntaxError(msg, self.filename, line, col + 1, text)

    def tokenize(self):
        toks = self.toks = []
        append = toks.append
        text = self.text
        n = len(text)
        match = _TOKEN_RE.match
        pos = 0
        line = 1
        line_start = 0
        indents = [0]
        parens = []
        at_bol = True
        while pos < n:
            if at_bol and not parens:
                p = _INDENT_RE.match(text, pos).end()
                if p >= n:
                    break
                c = text[p]
                if c == '#' or c == '\n':
                    end = text.index('\n', p)
                    if c == '#':
                        self._comment(text[p:end], line)
                    pos = end + 1
                    line += 1
                    line_start = pos
                    continue
                col = p - pos
                if '\t' in text[pos:p] or '\f' in text[pos:p]:
                    col = self._indent_width(text[pos:p])
                pos = p
                at_bol = False
                if col != indents[-1]:
                    if col > indents[-1]:
                        indents.append(col)
                        append(Token(INDENT, '', line, pos - line_start))
                    else:
                        while col < indents[-1]:
                            indents.pop()
                            append(Token(DEDENT, '', line, pos - line_start))
                        if col != indents[-1]:
                            raise self.error('unindent does not match any outer indentation '
                                             'level', line, pos - line_start)
            m = match(text, pos)
            kind = m.lastindex
            if kind == 3:                       # name
                start, pos = m.span(3)
                append(Token(NAME, text[start:pos], line, start - line_start))
            elif kind == 5:                     # operator
                start, pos = m.span(5)
                op = text[start:pos]
                col = start - line_start
                if op in '([{':
                    parens.append((op, line, col))
                elif op in ')]}':
                    if not parens:
                        raise self.error("unmatched '%s'" % op, line, col)
                    parens.pop()
                append(Token(OP, op, line, col))
            elif kind == 6:                     # end of line
                if not parens:
                    append(Token(NEWLINE, '\n', line, m.start(6) - line_start))
                    at_bol = True
                pos = m.end()
                line += 1
                line_start = pos
            elif kind == 8:                     # string
                start = m.start(8)
                pos, line, line_start = self._string(toks, start, start, line, line_start)
            elif kind == 4:                     # number
                start = m.start(4)
                col = start - line_start
                p = self._number(start, line, col)
                append(Token(NUMBER, text[start:p], line, col))
                pos = p
            elif kind == 1:                     # string with a prefix
                pos, line, line_start = self._string(toks, m.start(1), m.end(), line,
                                                     line_start)
            elif kind == 7:                     # comment
                start = m.start(7)
                end = text.index('\n', start)
                self._comment(text[start:end], line)
                pos = end
            elif kind == 9:                     # backslash
                start = m.start(9)
                if start + 2 == n and self.added_newline:
                    # the source ended with the backslash
                    raise self.error('invalid token', line, start - line_start)
                if text[start + 1] == '\n':
                    pos = start + 2
                    line += 1
                    line_start = pos
                    continue
                raise self.error('unexpected character after line continuation character',
                                 line, start - line_start)
            elif kind == 2:
                raise self.error("invalid syntax: %s'...' string prefixes are not "
                                 "Python 2.3 syntax" % m.group(2), line, m.start(2) - line_start)
            else:
                start = m.start(10)
                c = text[start]
                col = start - line_start
                if c == '@':
                    what = ('decorators are' if not toks or toks[-1].type in
                            (NEWLINE, INDENT, DEDENT) else "the '@' operator is")
                    raise self.error('invalid syntax: %s not Python 2.3 syntax' % what,
                                     line, col)
                if c >= '\x80':
                    raise self.error('invalid token: non-ASCII character %r outside a string '
                                     'or comment' % c, line, col)
                raise self.error('invalid token %r' % c, line, col)
        if parens:
            _, pl, pc = parens[-1]
            err = self.error('EOF in multi-line statement', pl, pc)
            err.at_eof = True
            raise err
        if toks and toks[-1].type not in (NEWLINE, DEDENT):
            append(Token(NEWLINE, '', line, 0))     # made up: no newline in the text
        for _ in indents[1:]:
            append(Token(DEDENT, '', line, 0))
        append(Token(ENDMARKER, '', line, 0))
        return toks

    def _indent_width(self, ws):
        col = 0
        for c in ws:
            if c == ' ':
                col += 1
            elif c == '\t':
                col = (col // self.tabsize + 1) * self.tabsize
            else:
                col = 0
        return col

    def _comment(self, comment, line):
        m = _TABSIZE_RE.search(comment)
        if m and 1 <= int(m.group(1)) <= 40:
            self.tabsize = int(m.group(1))

    def _string(self, toks, start, qpos, line, line_start):
        text = self.text
        q = text[qpos]
        triple = text.startswith(q * 3, qpos)
        m = _STRING_BODY[q, triple].match(text, qpos + (3 if triple else 1))
        if m is not None:
            col = start - line_start
            p = m.end()
            nl = text.count('\n', qpos, p)
            if nl:
                line += nl
                line_start = text.rindex('\n', qpos, p) + 1
            # 2.3 numbers a token by the line it ends on, which is what line
            # tables and first-line numbers of multi-line strings show.
            toks.append(Token(STRING, text[start:p], line, col))
            return p, line, line_start
        # An unterminated string: scan it again to report where it went wrong.
        p = qpos + (3 if triple else 1)
        sline, scol = line, start - line_start
        while True:
            if p >= len(text):
                raise self.error('EOF while scanning triple-quoted string' if triple else
                                 'EOL while scanning single-quoted string', sline, scol)
            c = text[p]
            if c == '\\':
                if text[p + 1] == '\n':
                    line += 1
                    line_start = p + 2
                p += 2
                continue
            if c == '\n':
                if not triple:
                    raise self.error('EOL while scanning single-quoted string', sline, scol)
                line += 1
                line_start = p + 1
            elif c == q:
                if not triple:
                    p += 1
                    break
                if text.startswith(q * 3, p):
                    p += 3
                    break
            p += 1
        toks.append(Token(STRING, text[start:p], line, scol))
        return p, line, line_start

    def _number(self, pos, line, col):
        text = self.text
        p = pos

        def digits(p, ok):
            while text[p] in ok:
                p += 1
            return p

        dec = '0123456789'
        if text[p] == '0' and text[p + 1] in 'xX':
            q = digits(p + 2, '0123456789abcdefABCDEF')
            # 2.3 reads a bare '0x' as 0, but has no long value for '0xL'.
            if q == p + 2 and text[q] in 'lL':
                raise self.error('invalid token: hex literal without digits', line, col)
            p = q
            if text[p] in 'lL':
                p += 1
            return p
        if text[p] != '.':
            start = p
            p = digits(p, dec)
            if text[p] in 'lL':
                lit = text[start:p]
                if lit[0] == '0' and any(ch in '89' for ch in lit):
                    raise self.error('invalid token: bad octal literal', line, col)
                return p + 1
            if text[p] not in '.eEjJ':
                lit = text[start:p]
                if lit[0] == '0' and any(ch in '89' for ch in lit):
                    raise self.error('invalid token: bad octal literal', line, col)
                return p
        if text[p] == '.':
            p = digits(p + 1, dec)
        if text[p] in 'eE':
            q = p + 1
            if text[q] in '+-':
                q += 1
            if text[q] not in dec:
                raise self.error('invalid token: bad exponent in number', line, col)
            p = digits(q, dec)
        if text[p] in 'jJ':
            p += 1
        return p


def tokenize(source, filename='<string>', defer_errors=False):
    """Tokenize 2.3 source (bytes or str); returns (tokens, encoding, lines).

    With ``defer_errors`` a fault in the tokens ends them with an ERRORTOKEN
    carrying the error: as in 2.3, the parser reports it only if it gets that
    far.
    """
    text, encoding = prepare_source(source, filename)
    tk = Tokenizer(text, filename)
    tk.added_newline = not source.endswith(b'\n' if isinstance(source, bytes) else '\n')
    try:
        toks = tk.tokenize()
    except Py23SyntaxError as err:
        if not defer_errors:
            raise
        toks = tk.toks
        toks.append(Token(ERRORTOKEN, err, err.lineno or 1, (err.offset or 1) - 1))
    return toks, encoding, tk.lines
