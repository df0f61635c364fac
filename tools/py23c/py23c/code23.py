"""The 2.3 code object, as the compiler builds it and the marshal format stores it."""

from .opcodes import FLAG_NAMES


class Code:
    """Fields in 2.3's order. Names are Python str (ASCII identifiers);
    ``code`` and ``lnotab`` are bytes; constants use the value mapping of
    ``literals`` (bytes = 2.3 str, str = 2.3 unicode, Long = 2.3 long)."""

    FIELDS = ('argcount', 'nlocals', 'stacksize', 'flags', 'code', 'consts', 'names',
              'varnames', 'freevars', 'cellvars', 'filename', 'name', 'firstlineno',
              'lnotab')

    def __init__(self, argcount, nlocals, stacksize, flags, code, consts, names, varnames,
                 freevars, cellvars, filename, name, firstlineno, lnotab):
        self.argcount = argcount
        self.nlocals = nlocals
        self.stacksize = stacksize
        self.flags = flags
        self.code = bytes(code)
        self.consts = tuple(consts)
        self.names = tuple(names)
        self.varnames = tuple(varnames)
        self.freevars = tuple(freevars)
        self.cellvars = tuple(cellvars)
        self.filename = filename
        self.name = name
        self.firstlineno = firstlineno
        self.lnotab = bytes(lnotab)

    def key(self):
        """2.3 compares code objects ignoring file name and line numbers; equal
        code constants in one scope share one entry."""
        return ('code', self.name, self.argcount, self.nlocals, self.flags, self.code,
                tuple(const_key(c) for c in self.consts), self.names, self.varnames,
                self.freevars, self.cellvars)

    def flag_names(self):
        return [n for bit, n in FLAG_NAMES if self.flags & bit]

    def addr_to_line(self, offset):
        addr = 0
        line = self.firstlineno
        tab = self.lnotab
        for i in range(0, len(tab) - 1, 2):
            addr += tab[i]
            if addr > offset:
                break
            line += tab[i + 1]
        return line

    def __repr__(self):
        return '<code %s, file "%s", line %d>' % (self.name, self.filename, self.firstlineno)


def const_key(v):
    """Key under which 2.3's compiler deduplicates constants: value and type."""
    t = type(v)
    if t is bytes or t is str or t is int or v is None:
        return (t, v)
    if isinstance(v, Code):
        return v.key()
    if isinstance(v, tuple):
        return ('tuple', tuple(const_key(x) for x in v))
    if isinstance(v, float) and v != v:
        return (float, 'nan', id(v))
    if isinstance(v, complex):
        return (complex, v.real, v.imag)
    return (type(v), v)
