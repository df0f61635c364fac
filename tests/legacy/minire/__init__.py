"""A small regular expression front end over _sre, in 2.3 syntax.

It parses a subset of the usual syntax itself and hands _sre the code list
with 2.3's opcode numbers, so the engine is tested without 2.3's own
sre_parse/sre_compile.  Supported: literals, ., [...] sets with ranges and
negation, \\d \\w \\s (and negations) \\b \\B \\A \\Z, ^ $, groups (plain,
(?:...), (?P<name>...)), |, * + ? {m,n} (and lazy forms), (?= (?! (?<= (?<!
and back references \\1..\\9.
"""
import _sre

# 2.3's opcode numbers
FAILURE, SUCCESS, ANY, ANY_ALL, ASSERT, ASSERT_NOT, AT, BRANCH = 0, 1, 2, 3, 4, 5, 6, 7
CATEGORY, CHARSET, BIGCHARSET, GROUPREF, GROUPREF_IGNORE, IN, IN_IGNORE = 9, 10, 11, 12, 13, 14, 15
INFO, JUMP, LITERAL, LITERAL_IGNORE, MARK, MAX_UNTIL, MIN_UNTIL = 16, 17, 18, 19, 20, 21, 22
NOT_LITERAL, NOT_LITERAL_IGNORE, NEGATE, RANGE, REPEAT, REPEAT_ONE = 23, 24, 25, 26, 27, 28
MIN_REPEAT_ONE = 30
AT_BEGINNING, AT_BEGINNING_LINE, AT_BEGINNING_STRING, AT_BOUNDARY = 0, 1, 2, 3
AT_NON_BOUNDARY, AT_END, AT_END_LINE, AT_END_STRING = 4, 5, 6, 7
AT_UNI_BOUNDARY, AT_UNI_NON_BOUNDARY = 10, 11
CAT_DIGIT, CAT_NOT_DIGIT, CAT_SPACE, CAT_NOT_SPACE, CAT_WORD, CAT_NOT_WORD = 0, 1, 2, 3, 4, 5
UNI_OFFSET = 10          # CATEGORY_UNI_DIGIT - CATEGORY_DIGIT
MAXREPEAT = 65535

I = IGNORECASE = 2
L = LOCALE = 4
M = MULTILINE = 8
S = DOTALL = 16
U = UNICODE = 32

error = 'minire.error'

class _Parser:
    def __init__(self, text, flags):
        self.text = text
        self.i = 0
        self.flags = flags
        self.groups = 0
        self.names = {}

    def peek(self):
        if self.i < len(self.text):
            return self.text[self.i]
        return None

    def take(self):
        c = self.text[self.i]
        self.i = self.i + 1
        return c

    # a node is (kind, value); a sequence is a list of nodes
    def alternation(self):
        alts = [self.sequence()]
        while self.peek() == '|':
            self.take()
            alts.append(self.sequence())
        if len(alts) == 1:
            return alts[0]
        return [('branch', alts)]

    def sequence(self):
        seq = []
        while self.peek() is not None and self.peek() not in '|)':
            atom = self.atom()
            atom = self.quantified(atom)
            seq.append(atom)
        return seq

    def quantified(self, atom):
        c = self.peek()
        if c is None or c not in '*+?{':
            return atom
        self.take()
        if c == '*':
            lo, hi = 0, MAXREPEAT
        elif c == '+':
            lo, hi = 1, MAXREPEAT
        elif c == '?':
            lo, hi = 0, 1
        else:
            end = self.text.index('}', self.i)
            body = self.text[self.i:end]
            self.i = end + 1
            if ',' in body:
                a, b = body.split(',')
                lo = a and int(a) or 0
                hi = b and int(b) or MAXREPEAT
            else:
                lo = hi = int(body)
        lazy = 0
        if self.peek() == '?':
            self.take()
            lazy = 1
        return ('repeat', (lo, hi, lazy, atom))

    def atom(self):
        c = self.take()
        if c == '.':
            return ('any', None)
        if c == '^':
            if self.flags & M:
                return ('at', AT_BEGINNING_LINE)
            return ('at', AT_BEGINNING)
        if c == '$':
            if self.flags & M:
                return ('at', AT_END_LINE)
            return ('at', AT_END)
        if c == '[':
            return self.charset()
        if c == '(':
            return self.group()
        if c == '\\':
            return self.escape(0)
        return ('lit', ord(c))

    def escape(self, in_set):
        c = self.take()
        cats = {'d': CAT_DIGIT, 'D': CAT_NOT_DIGIT, 's': CAT_SPACE, 'S': CAT_NOT_SPACE,
                'w': CAT_WORD, 'W': CAT_NOT_WORD}
        if cats.has_key(c):
            cat = cats[c]
            if self.flags & U:
                cat = cat + UNI_OFFSET
            return ('cat', cat)
        if not in_set:
            if c == 'b':
                return ('at', (self.flags & U) and AT_UNI_BOUNDARY or AT_BOUNDARY)
            if c == 'B':
                return ('at', (self.flags & U) and AT_UNI_NON_BOUNDARY or AT_NON_BOUNDARY)
            if c == 'A':
                return ('at', AT_BEGINNING_STRING)
            if c == 'Z':
                return ('at', AT_END_STRING)
            if c in '123456789':
                return ('ref', int(c))
        named = {'n': '\n', 't': '\t'}
        return ('lit', ord(named.get(c, c)))

    def charset(self):
        items = []
        negate = 0
        if self.peek() == '^':
            self.take()
            negate = 1
        first = 1
        while first or self.peek() != ']':
            first = 0
            c = self.take()
            if c == '\\':
                item = self.escape(1)
            else:
                item = ('lit', ord(c))
            if item[0] == 'lit' and self.peek() == '-' and self.text[self.i + 1] != ']':
                self.take()
                hi = self.take()
                if hi == '\\':
                    hi = chr(self.escape(1)[1])
                item = ('range', (item[1], ord(hi)))
            items.append(item)
        self.take()
        return ('set', (negate, items))

    def group(self):
        kind = 'group'
        name = None
        if self.peek() == '?':
            self.take()
            c = self.take()
            if c == ':':
                kind = 'plain'
            elif c == 'P':
                self.take()           # '<'
                end = self.text.index('>', self.i)
                name = self.text[self.i:end]
                self.i = end + 1
            elif c in '=!':
                kind = c
            elif c == '<':
                kind = '<' + self.take()
        if kind == 'group':
            self.groups = self.groups + 1
            number = self.groups
            if name is not None:
                self.names[name] = number
        body = self.alternation()
        if self.take() != ')':
            raise error, 'missing )'
        if kind == 'group':
            return ('group', (number, body))
        return (kind, body)


def _width(seq):
    """(min, max) characters a sequence matches; max None when unbounded."""
    lo = hi = 0
    for kind, value in seq:
        if kind in ('lit', 'any', 'set', 'cat'):
            a, b = 1, 1
        elif kind in ('at', '=', '!', '<=', '<!'):
            a, b = 0, 0
        elif kind == 'ref':
            a, b = 0, None
        elif kind in ('group', 'plain'):
            if kind == 'group':
                value = value[1]
            a, b = _width(value)
        elif kind == 'branch':
            ws = [_width(alt) for alt in value]
            a = min([w[0] for w in ws])
            b = 0
            for w in ws:
                if w[1] is None or b is None:
                    b = None
                else:
                    b = max(b, w[1])
        else:                 # repeat
            rlo, rhi, lazy, atom = value
            a, b = _width([atom])
            a = a * rlo
            if b is not None:
                if rhi == MAXREPEAT:
                    if b:
                        b = None
                else:
                    b = b * rhi
        lo = lo + a
        if hi is not None and b is not None:
            hi = hi + b
        else:
            hi = None
    return lo, hi


class _Compiler:
    def __init__(self, flags):
        self.flags = flags
        self.code = []

    def emit(self, *words):
        self.code.extend(list(words))

    def seq(self, nodes):
        for node in nodes:
            self.node(node)

    def lower(self, ch):
        return _sre.getlower(ch, self.flags)

    def node(self, node):
        kind, value = node
        emit = self.emit
        code = self.code
        ignore = self.flags & I
        if kind == 'lit':
            if ignore:
                emit(LITERAL_IGNORE, self.lower(value))
            else:
                emit(LITERAL, value)
        elif kind == 'any':
            if self.flags & S:
                emit(ANY_ALL)
            else:
                emit(ANY)
        elif kind == 'at':
            emit(AT, value)
        elif kind == 'cat':
            emit(CATEGORY, value)
        elif kind == 'ref':
            if ignore:
                emit(GROUPREF_IGNORE, value - 1)
            else:
                emit(GROUPREF, value - 1)
        elif kind == 'set':
            negate, items = value
            if ignore:
                emit(IN_IGNORE)
            else:
                emit(IN)
            skip = len(code)
            emit(0)
            if negate:
                emit(NEGATE)
            for ikind, ivalue in items:
                if ikind == 'lit':
                    if ignore:
                        ivalue = self.lower(ivalue)
                    emit(LITERAL, ivalue)
                elif ikind == 'range':
                    a, b = ivalue
                    if ignore:
                        a, b = self.lower(a), self.lower(b)
                    emit(RANGE, a, b)
                else:
                    emit(CATEGORY, ivalue)
            emit(FAILURE)
            code[skip] = len(code) - skip
        elif kind == 'group':
            number, body = value
            emit(MARK, (number - 1) * 2)
            self.seq(body)
            emit(MARK, (number - 1) * 2 + 1)
        elif kind == 'plain':
            self.seq(value)
        elif kind == 'branch':
            emit(BRANCH)
            tails = []
            for alt in value:
                skip = len(code)
                emit(0)
                self.seq(alt)
                emit(JUMP)
                tails.append(len(code))
                emit(0)
                code[skip] = len(code) - skip
            emit(0)
            for tail in tails:
                code[tail] = len(code) - tail
        elif kind in ('=', '!', '<=', '<!'):
            if kind in ('=', '<='):
                emit(ASSERT)
            else:
                emit(ASSERT_NOT)
            skip = len(code)
            emit(0)
            if kind[0] == '<':
                lo, hi = _width(value)
                if lo != hi:
                    raise error, 'look-behind requires fixed-width pattern'
                emit(lo)
            else:
                emit(0)
            self.seq(value)
            emit(SUCCESS)
            code[skip] = len(code) - skip
        elif kind == 'repeat':
            lo, hi, lazy, atom = value
            single = atom[0] in ('lit', 'any', 'set', 'cat')
            if single:
                if lazy:
                    emit(MIN_REPEAT_ONE)
                else:
                    emit(REPEAT_ONE)
                skip = len(code)
                emit(0, lo, hi)
                self.node(atom)
                emit(SUCCESS)
                code[skip] = len(code) - skip
            else:
                emit(REPEAT)
                skip = len(code)
                emit(0, lo, hi)
                self.node(atom)
                code[skip] = len(code) - skip
                if lazy:
                    emit(MIN_UNTIL)
                else:
                    emit(MAX_UNTIL)
        else:
            raise error, 'unknown node %s' % kind


def compile_code(text, flags=0):
    """(code list, group count, name -> group) for a pattern."""
    p = _Parser(text, flags)
    tree = p.alternation()
    if p.i != len(text):
        raise error, 'unbalanced parenthesis'
    c = _Compiler(flags)
    c.seq(tree)
    c.emit(SUCCESS)
    return c.code, p.groups, p.names


def compile(text, flags=0):
    code, groups, names = compile_code(text, flags)
    indexgroup = [None] * (groups + 1)
    for name, number in names.items():
        indexgroup[number] = name
    return _sre.compile(text, flags, code, groups, names, tuple(indexgroup))
