"""py23c: a compiler from Python 2.3 source to Python 2.3 compiled files.

Library use::

    import py23c
    code = py23c.compile(source, 'file.py', 'exec')   # a py23c.Code
    data = py23c.dumps(code)                          # 2.3 marshal bytes
    pyc = py23c.pyc_bytes(code, mtime)                # a whole .pyc/.pyo

Errors are py23c.Py23SyntaxError (a SyntaxError subclass with filename,
lineno, offset and text set).
"""

import sys

from .code23 import Code
from .errors import Py23SyntaxError, Warnings
from .literals import Long
from .marshal23 import MAGIC, loads, load_pyc, MarshalError
from . import marshal23 as _marshal23
from .opcodes import CO_FUTURE_DIVISION
from . import literals as _literals
from . import tokenizer as _tokenizer
from . import parser as _parser
from . import symtable as _symtable
from . import codegen as _codegen

__all__ = ['compile', 'compile_file', 'Code', 'Py23SyntaxError', 'Warnings', 'Long',
           'MAGIC', 'dumps', 'loads', 'load_pyc', 'pyc_bytes', 'MarshalError',
           'CO_FUTURE_DIVISION', 'PyCF_DONT_IMPLY_DEDENT']

_FEATURES = ('nested_scopes', 'generators', 'division')

# compile()'s flag for codeop: the end of the source does not close open blocks.
PyCF_DONT_IMPLY_DEDENT = 0x200

# The C++ half (the engine's built-in module, or the extension module beside
# the launcher). Where it is missing, or set to None, the Python modules do all
# the work; they remain the reference the native code is tested against.
try:
    import _py23c as native
except ImportError:
    native = None


def _future_imports(body, filename, lines):
    """Validate the leading ``from __future__`` statements; return (their ids, division).

    Only a docstring may precede them; a later one is rejected by the code generator.
    """
    allowed = set()
    division = False
    has_doc = _codegen.docstring_of(body) is not None
    for i, s in enumerate(body):
        if s.kind != 'Simple':
            break
        for j, x in enumerate(s.stmts):
            if i == 0 and j == 0 and has_doc:
                continue
            if x.kind != 'ImportFrom' or x.module != ['__future__']:
                return allowed, division
            allowed.add(id(x))
            if x.names is None:
                raise _error('future statement does not support import *', x, filename, lines)
            for name, _ in x.names:
                if name == 'division':
                    division = True
                elif name == 'braces':
                    raise _error('not a chance', x, filename, lines)
                elif name not in _FEATURES:
                    raise _error('future feature %s is not defined' % name, x, filename, lines)
    return allowed, division


def _error(msg, node, filename, lines):
    text = lines[node.line - 1] if 0 < node.line <= len(lines) else None
    err = Py23SyntaxError(msg, filename, node.line, node.col + 1, text)
    err.origin = 'located'
    return err


# compile() flags 2.3 left in the co_flags of the top-level code it made.
_TOP_LEVEL_FLAGS = 0x0010 | 0x0100 | PyCF_DONT_IMPLY_DEDENT | 0x1000


def compile(source, filename='<string>', mode='exec', optimize=0, flags=0, warnings=None):
    """Compile 2.3 source (bytes or str) into a 2.3 code object.

    mode is 'exec', 'eval' or 'single'; optimize is 0, 1 (-O) or 2 (-OO);
    flags may contain CO_FUTURE_DIVISION to inherit true division, as 2.3's
    exec and compile do, and PyCF_DONT_IMPLY_DEDENT. Compile-time warnings are appended to ``warnings``
    (a py23c.Warnings) when given.
    """
    # The parser recurses about fifteen frames per nesting level of an expression;
    # allow nesting a little deeper than 2.3's own parser did.
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(max(limit, 8000))
    try:
        with _literals.unlimited_int_digits():
            code = _compile(source, filename, mode, optimize, flags, warnings)
        code.flags |= flags & _TOP_LEVEL_FLAGS
        return code
    finally:
        sys.setrecursionlimit(limit)


def _warn_non_ascii(encoding, lines, filename, warnings):
    if encoding is None and warnings is not None:
        for i, line in enumerate(lines):
            bad = next((c for c in line if c >= '\x80'), None)
            if bad is not None:
                warnings.warn('DeprecationWarning',
                              "Non-ASCII character '\\x%02x' in file %s on line %d, but no "
                              "encoding declared; see http://www.python.org/peps/pep-0263.html "
                              "for details" % (ord(bad), filename, i + 1), filename, i + 1)
                break


def _ends_line(source):
    return source.endswith(b'\n' if isinstance(source, bytes) else '\n')


def _compile(source, filename, mode, optimize, flags, warnings):
    if mode not in ('exec', 'eval', 'single'):
        raise ValueError("compile() mode must be 'exec', 'eval' or 'single'")
    if mode == 'eval':
        if isinstance(source, str):
            source = source.lstrip(' \t')
        else:
            source = bytes(source).lstrip(b' \t')
    dont_imply_dedent = flags & PyCF_DONT_IMPLY_DEDENT and not _ends_line(source)
    parsed = None
    if native is not None and not dont_imply_dedent:
        parsed = native.parse(source, filename, mode)
    if parsed is None:
        tokens, encoding, lines = _tokenizer.tokenize(source, filename, defer_errors=True)
        if dont_imply_dedent:
            # codeop's flag: an unfinished last line closes no block
            while len(tokens) > 1 and tokens[-2].type == _tokenizer.DEDENT:
                del tokens[-2]
        _warn_non_ascii(encoding, lines, filename, warnings)
        try:
            tree = _parser.parse(tokens, filename, lines, encoding, mode)
        except _parser.TooDeep as e:
            raise Py23SyntaxError('expression or statement nested too deeply', filename,
                                  e.line, e.col + 1, lines[e.line - 1] if e.line <= len(lines)
                                  else None)
    else:
        tree, encoding, lines = parsed
        _warn_non_ascii(encoding, lines, filename, warnings)
    division = bool(flags & CO_FUTURE_DIVISION)
    future_nodes = set()
    if mode == 'single':
        if len(tree) > 1:
            s = tree[1]
            raise _error('multiple statements found while compiling a single statement',
                         s, filename, lines)
    if mode != 'eval':
        future_nodes, div = _future_imports(tree, filename, lines)
        division = division or div
    st = _symtable.SymbolTable(filename, lines, optimize, warnings)
    root = native.scan(st, tree, mode) if native is not None else None
    try:
        if root is None:
            st = _symtable.SymbolTable(filename, lines, optimize, warnings)
            root = st.build(tree, mode)
        else:
            st.resolve(root)
            st.check(root)
    except RecursionError:
        raise Py23SyntaxError('expression or statement nested too deeply', filename, 1, 1)
    ctx = _codegen.Context(filename, lines, optimize, division, st, warnings,
                           mode == 'single', future_nodes)
    if native is not None:
        code = native.generate(ctx, root, tree, mode)
        if code is not None:
            return code
    c = _codegen.Compiler(ctx, root)
    try:
        if mode == 'eval':
            return c.compile_eval(tree)
        if mode == 'single':
            return c.compile_interactive(tree)
        return c.compile_module(tree)
    except RecursionError:
        raise Py23SyntaxError('expression or statement nested too deeply', filename, 1, 1)


def dumps(value):
    """``value`` (a Code, or a constant) in 2.3's marshal format."""
    if native is not None:
        data = native.dumps(value)
        if data is not None:
            return data
    return _marshal23.dumps(value)


def pyc_bytes(code, mtime=0):
    """A complete 2.3 compiled file: magic, 32-bit time stamp, marshalled code."""
    return _marshal23.pyc_bytes(code, mtime, dumps)


def compile_file(path, optimize=0, warnings=None, display_name=None):
    """Compile a source file into the bytes of its .pyc/.pyo (mtime from the file)."""
    import os
    with open(path, 'rb') as f:
        source = f.read()
    mtime = int(os.stat(path).st_mtime)
    code = compile(source, display_name or path, 'exec', optimize=optimize, warnings=warnings)
    return pyc_bytes(code, mtime)
