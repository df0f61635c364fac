"""Disassembler for Python 2.3 code objects and compiled files."""

from . import opcodes as O
from .code23 import Code
from .literals import Long
from .marshal23 import load_pyc


class DisError(ValueError):
    pass


def value_repr(v):
    """A 2.3-style repr of a constant (str as 'x', unicode as u'x', long as 1L)."""
    if isinstance(v, bytes):
        return repr(v)[1:]
    if isinstance(v, str):
        return 'u' + ascii(v)
    if isinstance(v, Long):
        return repr(v)
    if isinstance(v, tuple):
        inner = ', '.join(value_repr(x) for x in v)
        return '(%s)' % (inner + ',' if len(v) == 1 else inner)
    if isinstance(v, list):
        return '[%s]' % ', '.join(value_repr(x) for x in v)
    if isinstance(v, Code):
        return repr(v)
    if v is StopIteration:
        return 'StopIteration'
    return repr(v)


def instructions(co):
    """Decode co_code into (offset, opcode, name, arg) with EXTENDED_ARG folded in.

    ``arg`` is None for argument-less opcodes. Raises DisError on truncated
    code or unknown opcodes.
    """
    code = co.code
    n = len(code)
    i = 0
    ext = 0
    start = None
    out = []
    while i < n:
        op = code[i]
        if op not in O.OPNAMES or op == O.STOP_CODE:
            raise DisError('unknown opcode %d at offset %d in %s' % (op, i, co.name))
        if op >= O.HAVE_ARGUMENT:
            if i + 3 > n:
                raise DisError('truncated instruction at offset %d in %s' % (i, co.name))
            arg = code[i + 1] | (code[i + 2] << 8) | ext
            if op == O.EXTENDED_ARG:
                ext = arg << 16
                if start is None:
                    start = i
                i += 3
                continue
            out.append((i if start is None else start, op, O.OPNAMES[op], arg))
            ext = 0
            start = None
            i += 3
        else:
            out.append((i, op, O.OPNAMES[op], None))
            i += 1
    if start is not None:
        raise DisError('EXTENDED_ARG at end of code in %s' % co.name)
    return out


def jump_target(offset, op, arg, size=3):
    if op in O.HASJABS:
        return arg
    return offset + size + arg


def _arg_repr(co, offset, op, arg, end_offset):
    def pick(seq, what):
        if not 0 <= arg < len(seq):
            raise DisError('%s index %d out of range at offset %d in %s'
                           % (what, arg, offset, co.name))
        return seq[arg]

    if op in O.HASCONST:
        return value_repr(pick(co.consts, 'constant'))
    if op in O.HASNAME:
        return pick(co.names, 'name')
    if op in O.HASLOCAL:
        return pick(co.varnames, 'local')
    if op in O.HASFREE:
        return pick(co.cellvars + co.freevars, 'cell/free')
    if op in O.HASCOMPARE:
        return pick(O.CMP_OPS, 'compare op')
    if op in O.HASJREL or op in O.HASJABS:
        t = jump_target(end_offset - 3, op, arg)
        if not 0 <= t <= len(co.code):
            raise DisError('jump target %d out of range at offset %d in %s'
                           % (t, offset, co.name))
        return 'to %d' % t
    if op in (O.CALL_FUNCTION, O.CALL_FUNCTION_VAR, O.CALL_FUNCTION_KW,
              O.CALL_FUNCTION_VAR_KW):
        return '%d positional, %d keyword pair' % (arg & 0xFF, arg >> 8)
    return ''


def disassemble(co, recursive=True):
    """Text listing of a code object (and, recursively, of nested code constants)."""
    lines = []
    _dis_one(co, lines)
    if recursive:
        for c in co.consts:
            if isinstance(c, Code):
                lines.append('')
                lines.extend(disassemble(c).split('\n'))
    return '\n'.join(lines)


def _dis_one(co, out):
    out.append('Code object %s (file "%s", line %d)' % (co.name, co.filename, co.firstlineno))
    flags = ' '.join(co.flag_names())
    out.append('  argcount %d  nlocals %d  stacksize %d  flags 0x%04x (%s)'
               % (co.argcount, co.nlocals, co.stacksize, co.flags, flags))
    out.append('  consts:')
    for i, c in enumerate(co.consts):
        out.append('    %3d: %s' % (i, value_repr(c)))
    for field in ('names', 'varnames', 'freevars', 'cellvars'):
        out.append('  %s: %s' % (field, ', '.join(getattr(co, field)) or '-'))
    pairs = ['(%d,%d)' % (co.lnotab[i], co.lnotab[i + 1])
             for i in range(0, len(co.lnotab) - 1, 2)]
    out.append('  lnotab: %s' % (' '.join(pairs) or '-'))
    insts = instructions(co)
    targets = set()
    ends = {}
    for k, (off, op, name, arg) in enumerate(insts):
        end = insts[k + 1][0] if k + 1 < len(insts) else len(co.code)
        ends[off] = end
        if op in O.HASJREL or op in O.HASJABS:
            targets.add(jump_target(end - 3, op, arg))
    last_line = None
    for off, op, name, arg in insts:
        line = co.addr_to_line(off)
        lcol = '%5d' % line if line != last_line else '     '
        last_line = line
        mark = '>>' if off in targets else '  '
        if arg is None:
            out.append('%s %s %5d %s' % (lcol, mark, off, name))
        else:
            r = _arg_repr(co, off, op, arg, ends[off])
            text = '%s %s %5d %-20s %5d' % (lcol, mark, off, name, arg)
            out.append(text + (' (%s)' % r if r else ''))


def dis_pyc(data):
    """Listing of a whole 2.3 compiled file (header and module code)."""
    magic, mtime, co = load_pyc(data)
    head = 'magic %s  mtime %d' % (magic.hex(), mtime)
    return head + '\n' + disassemble(co)
