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


def _future_imports(body, filename, lines, single=False):
    """The ``from __future__`` statements 2.3 took as such; return (their ids, division).

    As 2.3's scan: the search ends at the first statement that is not a future
    import, except that assignments, expressions other than a lone atom, the
    first string and imports from other modules do not end it. A future
    import it does not take is rejected by the code generator.
    """
    st = _FutureScan(filename, lines)
    st.single = single
    for s in body:
        if s.kind != 'Simple':
            st.last = s.line
            return st.allowed, st.division
        r = st.small(s.stmts[0]) if len(s.stmts) == 1 else st.line_of_smalls(s)
        if r < 1 and st.last != -1:
            break
    return st.allowed, st.division


class _FutureScan:
    _ATOMS = ('Name', 'Num', 'Str', 'List', 'ListComp', 'Dict', 'Backquote', 'Lambda')

    def __init__(self, filename, lines):
        self.filename, self.lines = filename, lines
        self.allowed = set()
        self.division = False
        self.last = -1              # 2.3's ff_last_lineno: -1 while futures may follow
        self.docstring = False
        self.single = False

    def small(self, x):
        """1 for a future import taken, else 0 (2.3's future_parse)."""
        k = x.kind
        if k == 'ImportFrom':
            if x.module != ['__future__']:
                return 0
            if self.features(x):
                self.allowed.add(id(x))
                self.last = x.line + 1
                return 1
            return 0
        if k in ('Assign', 'AugAssign'):
            return 0
        if k == 'ExprStmt':
            e = x.value
            if e.kind == 'Str' and not getattr(e, 'paren', False) and not self.docstring:
                self.docstring = True
                return 0
            if not (e.kind in self._ATOMS or getattr(e, 'paren', False)):
                return 0
        self.last = x.line
        return 0

    def line_of_smalls(self, s):
        found = end_of_future = False
        for x in s.stmts:
            if self.small(x) < 1:
                end_of_future = True
            else:
                found = True
                if end_of_future:
                    raise _error('from __future__ imports must occur at the beginning of the file',
                                 s, self.filename, self.lines)
        self.last = s.line + 1 if found else s.line
        return 1 if found and end_of_future else 0

    def features(self, x):
        """Check the names; False for a fault 2.3 let pass while futures could still follow."""
        if x.names is None:
            msg = 'future statement does not support import *'
        else:
            msg = None
            for name, _ in x.names:
                if name == 'division':
                    self.division = True
                elif name == 'braces':
                    msg = 'not a chance'
                    break
                elif name not in _FEATURES:
                    msg = 'future feature %s is not defined' % name
                    break
        if msg is None:
            return True
        if self.last == -1 and not self.single:
            return False            # later refused as a late future import
        raise _error(msg, x, self.filename, self.lines)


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
    if native is not None and not dont_imply_dedent and mode != 'single':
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
    if mode != 'eval':
        future_nodes, div = _future_imports(tree, filename, lines, mode == 'single')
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
