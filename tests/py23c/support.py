"""Shared helpers for the py23c tests."""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PKG_PARENT = os.path.join(ROOT, 'tools', 'py23c')
if PKG_PARENT not in sys.path:
    sys.path.insert(0, PKG_PARENT)

import py23c  # noqa: E402
from py23c.dis23 import instructions  # noqa: E402


def compile_src(src, mode='exec', **kw):
    return py23c.compile(src, 'test.py', mode, **kw)


def ops(code):
    """Instruction listing as (opname, arg) pairs, with arguments resolved to
    the referenced name, constant or jump target for readable assertions."""
    out = []
    cells = code.cellvars + code.freevars
    for off, op, name, arg in instructions(code):
        if arg is None:
            out.append((name,))
            continue
        if name == 'LOAD_CONST':
            arg = code.consts[arg]
        elif name in ('LOAD_NAME', 'STORE_NAME', 'DELETE_NAME', 'LOAD_GLOBAL', 'STORE_GLOBAL',
                      'DELETE_GLOBAL', 'LOAD_ATTR', 'STORE_ATTR', 'DELETE_ATTR',
                      'IMPORT_NAME', 'IMPORT_FROM'):
            arg = code.names[arg]
        elif name in ('LOAD_FAST', 'STORE_FAST', 'DELETE_FAST'):
            arg = code.varnames[arg]
        elif name in ('LOAD_DEREF', 'STORE_DEREF', 'LOAD_CLOSURE'):
            arg = cells[arg]
        out.append((name, arg))
    return out


def opnames(code):
    return [t[0] for t in ops(code)]


def body_ops(code):
    """Module ops without the trailing LOAD_CONST None / RETURN_VALUE."""
    o = ops(code)
    assert o[-2:] == [('LOAD_CONST', None), ('RETURN_VALUE',)], o[-2:]
    return o[:-2]


def code_const(code, name):
    for c in code.consts:
        if isinstance(c, py23c.Code) and c.name == name:
            return c
    raise KeyError(name)


def compile_outcome(source, path='case.py', mode='exec', optimize=0, flags=0):
    """What compiling gives, comparable between two ways of compiling: ('code',
    the .pyc bytes, warnings) or ('error', the message, warnings)."""
    warnings = py23c.Warnings()
    try:
        code = py23c.compile(source, path, mode, optimize=optimize, flags=flags,
                             warnings=warnings)
    except py23c.Py23SyntaxError as e:
        return ('error', e.format(), warnings.format())
    return ('code', py23c.pyc_bytes(code, 0), warnings.format())
