"""Compile errors and warnings reported by py23c."""


class Py23SyntaxError(SyntaxError):
    """A compile error in Python 2.3 source.

    ``lineno`` is 1-based, ``offset`` is the 1-based column (characters, tabs
    counting as one), ``text`` the offending source line when known.
    ``origin`` says which part of 2.3 reported it, and so the shape of the
    exception 2.3 raised: 'parse' (tokenizer and parser: with the column),
    'compile' (the code generator: no column), 'located' (the symbol table
    and future checks: no column, the message alone in ``args``) or 'literal'
    (a bad escape, which 2.3's string decoders reported as their own error;
    ``token`` holds the literal).
    """

    origin = 'parse'
    # For 'compile' errors: raised outside any function or class body (where 2.3
    # gave no place at all for an interactive statement).
    top_level = True
    # For 'parse' errors: the column just past the offending token (None when
    # unknown), and whether the parser gave up at the end of the input.
    end = None
    at_eof = False

    def __init__(self, msg, filename, lineno, offset, text=None):
        super().__init__(msg, (filename, lineno, offset, text))

    def format(self):
        """One-line ``file:line:column: SyntaxError: message`` plus the source line and a caret."""
        out = '%s:%d:%d: SyntaxError: %s' % (self.filename, self.lineno or 0,
                                           self.offset or 0, self.msg)
        if self.text:
            line = self.text.rstrip('\n')
            out += '\n    ' + line
            if self.offset:
                pad = ''.join(c if c == '\t' else ' ' for c in line[:self.offset - 1])
                out += '\n    ' + pad + '^'
        return out

    def __str__(self):
        return '%s (%s, line %d, column %d)' % (self.msg, self.filename,
                                                self.lineno or 0, self.offset or 0)


class Warnings:
    """Collects the compile-time warnings 2.3 would issue (SyntaxWarning, FutureWarning, ...)."""

    def __init__(self):
        self.items = []

    def warn(self, category, message, filename, lineno):
        # Python's default warning filter shows a warning once per source line.
        item = (category, message, filename, lineno)
        if item not in self.items:
            self.items.append(item)

    def format(self):
        return ['%s:%d: %s: %s' % (f, l, c, m) for c, m, f, l in self.items]
