"""Code generation: one Compiler per code unit (module, def, lambda, class body).

The instruction sequences follow the 2.3 compiler's templates so that files
from py23c and from a real 2.3 exercise a runtime alike. The stack depth is
tracked as 2.3 does: a running counter over the emitted code, reset at jump
targets to the depth the code actually has there, with room for the
exception triple at except and finally handlers.
"""

from . import opcodes as O
from .ast23 import ParenName
from .code23 import Code, const_key
from .errors import Py23SyntaxError
from .literals import parse_number, is_float_zero
from .symtable import FUNCTION, MODULE, mangle, is_constant_false

BINOPS = {'+': O.BINARY_ADD, '-': O.BINARY_SUBTRACT, '*': O.BINARY_MULTIPLY,
          '/': O.BINARY_DIVIDE, '//': O.BINARY_FLOOR_DIVIDE, '%': O.BINARY_MODULO,
          '**': O.BINARY_POWER, '<<': O.BINARY_LSHIFT, '>>': O.BINARY_RSHIFT,
          '&': O.BINARY_AND, '^': O.BINARY_XOR, '|': O.BINARY_OR}
AUGOPS = {'+=': O.INPLACE_ADD, '-=': O.INPLACE_SUBTRACT, '*=': O.INPLACE_MULTIPLY,
          '/=': O.INPLACE_DIVIDE, '//=': O.INPLACE_FLOOR_DIVIDE, '%=': O.INPLACE_MODULO,
          '**=': O.INPLACE_POWER, '<<=': O.INPLACE_LSHIFT, '>>=': O.INPLACE_RSHIFT,
          '&=': O.INPLACE_AND, '^=': O.INPLACE_XOR, '|=': O.INPLACE_OR}
UNOPS = {'+': O.UNARY_POSITIVE, '-': O.UNARY_NEGATIVE, '~': O.UNARY_INVERT}
CMPOPS = {op: i for i, op in enumerate(O.CMP_OPS)}
MAXBLOCKS = 20
_FIXED_EFFECT = O._FIXED_EFFECT


class Context:
    """Settings shared by all code units of one compilation."""

    def __init__(self, filename, lines, optimize, division, symtable, warnings,
                 interactive, future_nodes):
        self.filename = filename
        self.lines = lines
        self.optimize = optimize
        self.division = division
        self.symtable = symtable
        self.warnings = warnings
        self.interactive = interactive
        self.future_nodes = future_nodes


def docstring_of(body):
    """The docstring node of a statement list: a lone, unparenthesised string
    expression as the first small statement."""
    if not body:
        return None
    s = body[0]
    if s.kind != 'Simple':
        return None
    s = s.stmts[0]
    if s.kind == 'ExprStmt' and s.value.kind == 'Str' and not s.value.paren:
        return s.value
    return None


def is_simple_slice(e):
    return (len(e.subs) == 1 and not e.tuple_form and e.subs[0].kind == 'SliceItem'
            and not e.subs[0].has_stride)


class Compiler:
    def __init__(self, ctx, scope):
        self.ctx = ctx
        self.scope = scope
        self.private = scope.private
        self.code = bytearray()
        self.consts = []
        self.const_index = {}
        self.names = []
        self.name_index = {}
        self.depth = 0
        self.maxdepth = 0
        self.lnotab = bytearray()
        self.firstlineno = 0
        self.last_addr = 0
        self.last_line = 0
        self.blocks = []
        self.loops = 0
        self.begin = 0
        self.tmpname = 0
        self.has_ext_arg = False
        self.peep_at = []
        self.last_const = -1
        self.varnames = scope.varnames
        self.var_index = {}
        for i, n in enumerate(self.varnames):
            self.var_index.setdefault(n, i)
        self.kinds = {}
        self.name_ops = {}
        self.cellvars = scope.cellvars
        self.freevars = scope.freevars

    # -- errors --------------------------------------------------------------

    def error(self, msg, node):
        line = node.line
        text = self.ctx.lines[line - 1] if 0 < line <= len(self.ctx.lines) else None
        err = Py23SyntaxError(msg, self.ctx.filename, line, node.col + 1, text)
        err.origin = 'compile'
        err.top_level = self.scope.parent is None
        return err

    def warn(self, category, msg, line):
        if self.ctx.warnings is not None:
            self.ctx.warnings.warn(category, msg, self.ctx.filename, line)

    # -- emission ------------------------------------------------------------

    def emit(self, op, arg=None, nfree=0):
        if op >= 90:    # HAVE_ARGUMENT
            effect = _FIXED_EFFECT.get(op)
            if effect is None:
                effect = O.stack_effect(op, arg, nfree)
            if arg > 0xFFFF:
                self.has_ext_arg = True
                self.code += bytes((O.EXTENDED_ARG, (arg >> 16) & 0xFF, (arg >> 24) & 0xFF))
                arg &= 0xFFFF
            if op in _JUMPSET:
                # The optimizer pass only ever looks at jumps and at a constant
                # right before a conditional jump; it visits just these.
                pos = len(self.code)
                if op == O.JUMP_IF_FALSE and self.last_const == pos - 3:
                    self.peep_at.append(pos - 3)
                self.peep_at.append(pos)
            self.code += bytes((op, arg & 0xFF, arg >> 8))
        else:
            self.code.append(op)
            effect = _FIXED_EFFECT[op]
        depth = self.depth + effect
        if depth > self.maxdepth:
            self.maxdepth = depth
        self.depth = depth if depth > 0 else 0

    def set_depth(self, depth):
        self.depth = depth
        if depth > self.maxdepth:
            self.maxdepth = depth

    def emit_jump(self, op):
        pos = len(self.code)
        self.emit(op, 0)
        return pos

    def patch(self, pos, node=None):
        delta = len(self.code) - (pos + 3)
        if delta > 0xFFFF:
            raise self.error('code too large: jump offset exceeds 65535 bytes',
                             node or self.scope)
        self.code[pos + 1] = delta & 0xFF
        self.code[pos + 2] = delta >> 8

    def set_lineno(self, line):
        if self.firstlineno == 0:
            self.firstlineno = self.last_line = line
            return
        da = len(self.code) - self.last_addr
        dl = line - self.last_line
        while da > 255:
            self.lnotab += b'\xff\x00'
            da -= 255
        while dl > 255:
            self.lnotab += bytes((da, 255))
            da = 0
            dl -= 255
        if da or dl:
            self.lnotab += bytes((da, dl & 0xFF))
        self.last_addr = len(self.code)
        self.last_line = line

    def add_const(self, v):
        k = const_key(v)
        i = self.const_index.get(k)
        if i is None:
            i = self.const_index[k] = len(self.consts)
            self.consts.append(v)
        return i

    def load_const(self, v):
        k = const_key(v)
        i = self.const_index.get(k)
        if i is None:
            i = self.const_index[k] = len(self.consts)
            self.consts.append(v)
        if i > 0xFFFF:
            self.emit(O.LOAD_CONST, i)
            return
        self.last_const = len(self.code)
        self.code += bytes((O.LOAD_CONST, i & 0xFF, i >> 8))
        depth = self.depth + 1
        if depth > self.maxdepth:
            self.maxdepth = depth
        self.depth = depth

    def add_name(self, name):
        i = self.name_index.get(name)
        if i is None:
            i = self.name_index[name] = len(self.names)
            self.names.append(name)
        return i

    def emit_name(self, op, name):
        if self.private is not None:
            name = mangle(self.private, name)
        i = self.name_index.get(name)
        if i is None:
            i = self.name_index[name] = len(self.names)
            self.names.append(name)
        if i > 0xFFFF:
            self.emit(op, i)
            return
        # Only attribute, import and plain name instructions come here: no
        # jumps, and each moves the stack by a fixed amount.
        self.code += bytes((op, i & 0xFF, i >> 8))
        depth = self.depth + _FIXED_EFFECT[op]
        if depth > self.maxdepth:
            self.maxdepth = depth
        self.depth = depth if depth > 0 else 0

    def push_block(self, kind, node):
        if len(self.blocks) >= MAXBLOCKS:
            raise self.error('too many statically nested blocks', node)
        self.blocks.append(kind)

    # -- names -----------------------------------------------------------------

    _OPS = {'fast': (O.LOAD_FAST, O.STORE_FAST, O.DELETE_FAST),
            'deref': (O.LOAD_DEREF, O.STORE_DEREF, None),
            'global': (O.LOAD_GLOBAL, O.STORE_GLOBAL, O.DELETE_GLOBAL),
            'name': (O.LOAD_NAME, O.STORE_NAME, O.DELETE_NAME)}

    def name_op(self, what, name, node):
        # A code unit names the same few variables over and over: how a name
        # is reached is worked out on its first use.
        ent = self.name_ops.get(name)
        if ent is None:
            ent = self.name_ops[name] = self.name_entry(name)
        ops, arg, mangled = ent
        op = ops[what]
        if op is None:
            raise self.error("can not delete variable '%s' referenced in nested scope"
                             % mangled, node)
        if arg > 0xFFFF:
            self.emit(op, arg)
            return
        self.code += bytes((op, arg & 0xFF, arg >> 8))
        depth = self.depth + (1, -1, 0)[what]
        if depth > self.maxdepth:
            self.maxdepth = depth
        self.depth = depth if depth > 0 else 0

    def name_entry(self, name):
        """(load, store, delete opcodes), their argument, the mangled name."""
        if self.private is not None:
            name = mangle(self.private, name)
        ni = self.add_name(name)
        how = self.kinds.get(name)
        if how is None:
            how = self.kinds[name] = self.scope.kind_of(name)
        if how == 'fast':
            arg = self.var_index[name]
        elif how == 'deref':
            arg = self.deref_index(name)
        else:
            arg = ni
        return self._OPS[how], arg, name

    def deref_index(self, name):
        if name in self.cellvars:
            return self.cellvars.index(name)
        return len(self.cellvars) + self.freevars.index(name)

    # -- code units --------------------------------------------------------

    def compile_module(self, body):
        # As in 2.3, the first statement's line is taken after the docstring's
        # code, so the first line-table step covers that code too.
        doc = None if self.ctx.optimize >= 2 else docstring_of(body)
        if doc is not None:
            self.load_const(doc.value)
            self.emit_name(O.STORE_NAME, '__doc__')
        self.stmts(body)
        self.load_const(None)
        self.emit(O.RETURN_VALUE)
        return self.assemble('?', 0)

    def compile_interactive(self, body):
        if body:
            self.set_lineno(body[0].line)
        self.stmts(body)
        self.load_const(None)
        self.emit(O.RETURN_VALUE)
        return self.assemble('?', 0)

    def compile_eval(self, expr):
        # 2.3 numbers no line in an expression: its code starts at line 0
        # unless a call's arguments run onto later lines.
        self._EXPR[expr.kind](self, expr)
        self.emit(O.RETURN_VALUE)
        return self.assemble('?', 0)

    def compile_function(self, node, name, args, body=None, expr=None):
        self.set_lineno(node.line)
        doc = None
        if body is not None and self.ctx.optimize < 2:
            doc = docstring_of(body)
        self.add_const(doc.value if doc is not None else None)
        for k, p in enumerate(args.params):
            if isinstance(p, list):
                self.emit(O.LOAD_FAST, self.varnames.index(args.hidden_name(k)))
                self.unpack_param(p, node)
        if expr is not None:
            self._EXPR[expr.kind](self, expr)
            self.emit(O.RETURN_VALUE)
        else:
            self.stmts(body)
            self.load_const(None)
            self.emit(O.RETURN_VALUE)
        flags = O.CO_NEWLOCALS
        if self.scope.optimized:
            flags |= O.CO_OPTIMIZED
        if args.vararg:
            flags |= O.CO_VARARGS
        if args.kwarg:
            flags |= O.CO_VARKEYWORDS
        if self.scope.generator:
            flags |= O.CO_GENERATOR
        return self.assemble(name, flags, argcount=len(args.params))

    def unpack_param(self, p, node):
        if isinstance(p, ParenName):
            self.name_op(1, p[0], node)
            return
        self.emit(O.UNPACK_SEQUENCE, len(p))
        for x in p:
            if isinstance(x, list):
                self.unpack_param(x, node)
            else:
                self.name_op(1, x, node)

    def compile_class(self, node):
        self.set_lineno(node.line)
        self.emit_name(O.LOAD_GLOBAL, '__name__')
        self.emit_name(O.STORE_NAME, '__module__')
        doc = None if self.ctx.optimize >= 2 else docstring_of(node.body)
        if doc is not None:
            self.load_const(doc.value)
            self.emit_name(O.STORE_NAME, '__doc__')
        else:
            self.add_const(None)
        self.stmts(node.body)
        self.emit(O.LOAD_LOCALS)
        self.emit(O.RETURN_VALUE)
        return self.assemble(node.name, O.CO_NEWLOCALS)

    def assemble(self, name, flags, argcount=0):
        code = bytes(self.code)
        if not self.has_ext_arg:
            code = peephole(code, self.consts, self.peep_at)
        if self.ctx.division:
            flags |= O.CO_FUTURE_DIVISION
        if not self.freevars and not self.cellvars:
            flags |= O.CO_NOFREE
        nlocals = len(self.varnames) if self.scope.kind == FUNCTION else 0
        return Code(argcount, nlocals, self.maxdepth, flags, code, self.consts, self.names,
                    self.varnames, self.freevars, self.cellvars, self.ctx.filename, name,
                    self.firstlineno, self.lnotab)

    # -- statements ----------------------------------------------------------

    def stmts(self, body):
        for s in body:
            self.set_lineno(s.line)
            self._STMT[s.kind](self, s)

    def s_Simple(self, s):
        for x in s.stmts:
            self._STMT[x.kind](self, x)

    def s_ExprStmt(self, s):
        v = s.value
        # as in 2.3, only the interactive command itself prints its values,
        # not the functions and classes it defines
        if self.ctx.interactive and self.scope.kind == MODULE:
            self._EXPR[v.kind](self, v)
            self.emit(O.PRINT_EXPR)
            return
        if v.kind == 'Str' and not v.paren:
            return
        self._EXPR[v.kind](self, v)
        self.emit(O.POP_TOP)

    def s_Assign(self, s):
        self._EXPR[s.value.kind](self, s.value)
        last = len(s.targets) - 1
        for i, t in enumerate(s.targets):
            if i < last:
                self.emit(O.DUP_TOP)
            self.assign(t)

    def s_AugAssign(self, s):
        t = s.target
        op = AUGOPS[s.op]
        if op == O.INPLACE_DIVIDE and self.ctx.division:
            op = O.INPLACE_TRUE_DIVIDE
        if t.kind == 'Name':
            self.name_op(0, t.id, t)
            self._EXPR[s.value.kind](self, s.value)
            self.emit(op)
            self.name_op(1, t.id, t)
        elif t.kind == 'Attribute':
            self._EXPR[t.value.kind](self, t.value)
            self.emit(O.DUP_TOP)
            self.emit_name(O.LOAD_ATTR, t.attr)
            self._EXPR[s.value.kind](self, s.value)
            self.emit(op)
            self.emit(O.ROT_TWO)
            self.emit_name(O.STORE_ATTR, t.attr)
        elif is_simple_slice(t):
            sl = t.subs[0]
            self._EXPR[t.value.kind](self, t.value)
            n = self.slice_bounds(sl)
            if n == 0:
                self.emit(O.DUP_TOP)
            else:
                self.emit(O.DUP_TOPX, 3 if n == 3 else 2)
            self.emit(O.SLICE_0 + n)
            self._EXPR[s.value.kind](self, s.value)
            self.emit(op)
            self.emit((O.ROT_TWO, O.ROT_THREE, O.ROT_THREE, O.ROT_FOUR)[n])
            self.emit(O.STORE_SLICE_0 + n)
        else:
            self._EXPR[t.value.kind](self, t.value)
            self.subscript_index(t)
            self.emit(O.DUP_TOPX, 2)
            self.emit(O.BINARY_SUBSCR)
            self._EXPR[s.value.kind](self, s.value)
            self.emit(op)
            self.emit(O.ROT_THREE)
            self.emit(O.STORE_SUBSCR)

    def s_Print(self, s):
        if s.dest is not None:
            self._EXPR[s.dest.kind](self, s.dest)
            for v in s.values:
                self.emit(O.DUP_TOP)
                self._EXPR[v.kind](self, v)
                self.emit(O.ROT_TWO)
                self.emit(O.PRINT_ITEM_TO)
            self.emit(O.PRINT_NEWLINE_TO if s.nl else O.POP_TOP)
            return
        for v in s.values:
            self._EXPR[v.kind](self, v)
            self.emit(O.PRINT_ITEM)
        if s.nl:
            self.emit(O.PRINT_NEWLINE)

    def s_Del(self, s):
        for t in s.targets:
            self.delete(t)

    def s_Pass(self, s):
        pass

    def s_Global(self, s):
        pass

    def s_Break(self, s):
        if self.loops == 0:
            raise self.error("'break' outside loop", s)
        self.emit(O.BREAK_LOOP)

    def s_Continue(self, s):
        b = self.blocks
        i = len(b) - 1
        if i >= 0 and b[i] == 'loop':
            self.emit(O.JUMP_ABSOLUTE, self.begin)
            return
        if i > 0:
            j = i - 1
            while j >= 0 and b[j] != 'loop':
                j -= 1
            if j >= 0:
                while i > j:
                    if b[i] in ('except', 'finally'):
                        self.emit(O.CONTINUE_LOOP, self.begin)
                        return
                    if b[i] == 'end_finally':
                        raise self.error("'continue' not supported inside 'finally' clause", s)
                    i -= 1
        raise self.error("'continue' not properly in loop", s)

    def s_Return(self, s):
        if s.value is None:
            self.load_const(None)
        else:
            if self.scope.generator:
                raise self.error("'return' with argument inside generator", s)
            self._EXPR[s.value.kind](self, s.value)
        self.emit(O.RETURN_VALUE)

    def s_Yield(self, s):
        if 'finally' in self.blocks:
            raise self.error("'yield' not allowed in a 'try' block with a 'finally' clause", s)
        self._EXPR[s.value.kind](self, s.value)
        self.emit(O.YIELD_VALUE)

    def s_Raise(self, s):
        for e in s.exprs:
            self._EXPR[e.kind](self, e)
        self.emit(O.RAISE_VARARGS, len(s.exprs))

    def s_Exec(self, s):
        self._EXPR[s.body.kind](self, s.body)
        if s.globals is None:
            self.load_const(None)
        else:
            self._EXPR[s.globals.kind](self, s.globals)
        if s.locals is None:
            self.emit(O.DUP_TOP)
        else:
            self._EXPR[s.locals.kind](self, s.locals)
        self.emit(O.EXEC_STMT)

    def s_Assert(self, s):
        if self.ctx.optimize:
            return
        self._EXPR[s.test.kind](self, s.test)
        j = self.emit_jump(O.JUMP_IF_TRUE)
        self.emit(O.POP_TOP)
        d = self.depth
        self.emit_name(O.LOAD_GLOBAL, 'AssertionError')
        n = 1
        if s.msg is not None:
            self._EXPR[s.msg.kind](self, s.msg)
            n = 2
        self.emit(O.RAISE_VARARGS, n)
        self.patch(j, s)
        self.set_depth(d + 1)
        self.emit(O.POP_TOP)

    def s_Import(self, s):
        for dotted, asname in s.names:
            self.load_const(None)
            self.emit_name(O.IMPORT_NAME, '.'.join(dotted))
            if asname is not None:
                for part in dotted[1:]:
                    self.emit_name(O.LOAD_ATTR, part)
                self.name_op(1, asname, s)
            else:
                self.name_op(1, dotted[0], s)

    def s_ImportFrom(self, s):
        if s.module == ['__future__'] and id(s) not in self.ctx.future_nodes:
            err = self.error('from __future__ imports must occur at the beginning of the file', s)
            err.origin = 'located'
            raise err
        if s.names is None:
            self.load_const(('*'.encode(),))
            self.emit_name(O.IMPORT_NAME, '.'.join(s.module))
            self.emit(O.IMPORT_STAR)
            return
        self.load_const(tuple(n.encode('latin-1') for n, _ in s.names))
        self.emit_name(O.IMPORT_NAME, '.'.join(s.module))
        for name, asname in s.names:
            self.emit_name(O.IMPORT_FROM, name)
            self.name_op(1, asname or name, s)
        self.emit(O.POP_TOP)

    def s_If(self, s):
        ends = []
        for i, (test, body) in enumerate(s.tests):
            if is_constant_false(test, self.ctx.optimize):
                if self.scope.generator:
                    self.check_return_in_generator(body)
                continue
            if i > 0:
                self.set_lineno(test.line)
            self._EXPR[test.kind](self, test)
            j = self.emit_jump(O.JUMP_IF_FALSE)
            self.emit(O.POP_TOP)
            d = self.depth
            self.stmts(body)
            ends.append(self.emit_jump(O.JUMP_FORWARD))
            self.patch(j, test)
            self.set_depth(d + 1)
            self.emit(O.POP_TOP)
        if s.orelse:
            self.stmts(s.orelse)
        for j in ends:
            self.patch(j, s)

    def check_return_in_generator(self, body):
        for st in body:
            k = st.kind
            if k == 'Simple':
                for x in st.stmts:
                    if x.kind == 'Return' and x.value is not None:
                        raise self.error("'return' with argument inside generator", x)
            elif k == 'If':
                for _, b in st.tests:
                    self.check_return_in_generator(b)
                self.check_return_in_generator(st.orelse or [])
            elif k in ('While', 'For'):
                self.check_return_in_generator(st.body)
                self.check_return_in_generator(st.orelse or [])
            elif k == 'TryExcept':
                self.check_return_in_generator(st.body)
                for h in st.handlers:
                    self.check_return_in_generator(h.body)
                self.check_return_in_generator(st.orelse or [])
            elif k == 'TryFinally':
                self.check_return_in_generator(st.body)
                self.check_return_in_generator(st.final)

    def s_While(self, s):
        setup = self.emit_jump(O.SETUP_LOOP)
        self.push_block('loop', s)
        save = self.begin
        self.begin = len(self.code)
        self.set_lineno(s.line)
        self._EXPR[s.test.kind](self, s.test)
        j = self.emit_jump(O.JUMP_IF_FALSE)
        self.emit(O.POP_TOP)
        d = self.depth
        self.loops += 1
        self.stmts(s.body)
        self.loops -= 1
        self.emit(O.JUMP_ABSOLUTE, self.begin)
        self.begin = save
        self.patch(j, s)
        self.set_depth(d + 1)
        self.emit(O.POP_TOP)
        self.emit(O.POP_BLOCK)
        self.blocks.pop()
        if s.orelse:
            self.stmts(s.orelse)
        self.patch(setup, s)

    def s_For(self, s):
        setup = self.emit_jump(O.SETUP_LOOP)
        self.push_block('loop', s)
        self._EXPR[s.iter.kind](self, s.iter)
        self.emit(O.GET_ITER)
        d = self.depth
        save = self.begin
        self.begin = len(self.code)
        self.set_lineno(self.last_line)
        j = self.emit_jump(O.FOR_ITER)
        self.assign(s.target)
        self.loops += 1
        self.stmts(s.body)
        self.loops -= 1
        self.emit(O.JUMP_ABSOLUTE, self.begin)
        self.begin = save
        self.patch(j, s)
        self.set_depth(d - 1)
        self.emit(O.POP_BLOCK)
        self.blocks.pop()
        if s.orelse:
            self.stmts(s.orelse)
        self.patch(setup, s)

    def s_TryExcept(self, s):
        setup = self.emit_jump(O.SETUP_EXCEPT)
        self.push_block('except', s)
        level = self.depth
        self.stmts(s.body)
        self.emit(O.POP_BLOCK)
        self.blocks.pop()
        to_else = self.emit_jump(O.JUMP_FORWARD)
        self.patch(setup, s)
        ends = []
        prev_bare = None
        for h in s.handlers:
            if prev_bare is not None:
                raise self.error("default 'except:' must be last", prev_bare)
            self.set_depth(level + 3)
            self.set_lineno(h.line)
            nxt = None
            if h.type is not None:
                self.emit(O.DUP_TOP)
                self._EXPR[h.type.kind](self, h.type)
                self.emit(O.COMPARE_OP, CMPOPS['exception match'])
                nxt = self.emit_jump(O.JUMP_IF_FALSE)
                self.emit(O.POP_TOP)
            else:
                prev_bare = h
            self.emit(O.POP_TOP)
            if h.target is not None:
                self.assign(h.target)
            else:
                self.emit(O.POP_TOP)
            self.emit(O.POP_TOP)
            self.stmts(h.body)
            ends.append(self.emit_jump(O.JUMP_FORWARD))
            if nxt is not None:
                self.patch(nxt, h)
                self.set_depth(level + 4)
                self.emit(O.POP_TOP)
        self.emit(O.END_FINALLY)
        self.set_depth(level)
        self.patch(to_else, s)
        if s.orelse:
            self.stmts(s.orelse)
        for j in ends:
            self.patch(j, s)

    def s_TryFinally(self, s):
        setup = self.emit_jump(O.SETUP_FINALLY)
        self.push_block('finally', s)
        level = self.depth
        self.stmts(s.body)
        self.emit(O.POP_BLOCK)
        self.blocks.pop()
        self.push_block('end_finally', s)
        self.load_const(None)
        self.patch(setup, s)
        self.set_depth(level + 3)
        self.set_lineno(s.final_line)
        self.stmts(s.final)
        self.emit(O.END_FINALLY)
        self.blocks.pop()
        self.set_depth(level)

    def s_FunctionDef(self, s):
        for d in s.args.defaults:
            self._EXPR[d.kind](self, d)
        scope = self.ctx.symtable.scopes[id(s)]
        code = Compiler(self.ctx, scope).compile_function(s, s.name, s.args, body=s.body)
        self.make_function(code, len(s.args.defaults))
        self.name_op(1, s.name, s)

    def make_function(self, code, ndefaults):
        for name in code.freevars:
            self.emit(O.LOAD_CLOSURE, self.deref_index(name))
        self.load_const(code)
        if code.freevars:
            self.emit(O.MAKE_CLOSURE, ndefaults, nfree=len(code.freevars))
        else:
            self.emit(O.MAKE_FUNCTION, ndefaults)

    def s_ClassDef(self, s):
        self.load_const(s.name.encode('latin-1'))
        for b in s.bases:
            self._EXPR[b.kind](self, b)
        self.emit(O.BUILD_TUPLE, len(s.bases))
        scope = self.ctx.symtable.scopes[id(s)]
        code = Compiler(self.ctx, scope).compile_class(s)
        self.make_function(code, 0)
        self.emit(O.CALL_FUNCTION, 0)
        self.emit(O.BUILD_CLASS)
        self.name_op(1, s.name, s)

    # -- assignment targets --------------------------------------------------

    def assign(self, t):
        k = t.kind
        if k == 'Name':
            self.name_op(1, t.id, t)
        elif k == 'Attribute':
            self._EXPR[t.value.kind](self, t.value)
            self.emit_name(O.STORE_ATTR, t.attr)
        elif k == 'Subscript':
            self._EXPR[t.value.kind](self, t.value)
            if is_simple_slice(t):
                self.emit(O.STORE_SLICE_0 + self.slice_bounds(t.subs[0]))
            else:
                self.subscript_index(t)
                self.emit(O.STORE_SUBSCR)
        elif k in ('Tuple', 'List'):
            self.emit(O.UNPACK_SEQUENCE, len(t.elts))
            for e in t.elts:
                self.assign(e)
        else:
            raise self.error("can't assign to %s" % k, t)

    def delete(self, t):
        k = t.kind
        if k == 'Name':
            self.name_op(2, t.id, t)
        elif k == 'Attribute':
            self._EXPR[t.value.kind](self, t.value)
            self.emit_name(O.DELETE_ATTR, t.attr)
        elif k == 'Subscript':
            self._EXPR[t.value.kind](self, t.value)
            if is_simple_slice(t):
                self.emit(O.DELETE_SLICE_0 + self.slice_bounds(t.subs[0]))
            else:
                self.subscript_index(t)
                self.emit(O.DELETE_SUBSCR)
        elif k in ('Tuple', 'List'):
            for e in t.elts:
                self.delete(e)
        else:
            raise self.error("can't delete %s" % k, t)

    # -- expressions ---------------------------------------------------------

    # Handlers look up a child's handler themselves (self._EXPR[x.kind]) rather
    # than going through expr(): one call less for every node.
    def expr(self, e):
        self._EXPR[e.kind](self, e)

    def e_Name(self, e):
        self.name_op(0, e.id, e)

    def number(self, e, negate=False):
        try:
            v, warning = parse_number(e.text, negate)
        except (ValueError, OverflowError):
            raise self.error('invalid number literal %r' % e.text, e)
        if warning:
            self.warn('FutureWarning', warning, e.line)
        return v

    def e_Num(self, e):
        self.load_const(self.number(e))

    def e_Str(self, e):
        self.load_const(e.value)

    def e_Tuple(self, e):
        for x in e.elts:
            self._EXPR[x.kind](self, x)
        self.emit(O.BUILD_TUPLE, len(e.elts))

    def e_List(self, e):
        for x in e.elts:
            self._EXPR[x.kind](self, x)
        self.emit(O.BUILD_LIST, len(e.elts))

    def e_Dict(self, e):
        self.emit(O.BUILD_MAP, 0)
        for k, v in e.items:
            self.emit(O.DUP_TOP)
            self._EXPR[k.kind](self, k)
            self._EXPR[v.kind](self, v)
            self.emit(O.ROT_THREE)
            self.emit(O.STORE_SUBSCR)

    def e_Backquote(self, e):
        self._EXPR[e.value.kind](self, e.value)
        self.emit(O.UNARY_CONVERT)

    def e_Attribute(self, e):
        v = e.value
        self._EXPR[v.kind](self, v)
        self.emit_name(O.LOAD_ATTR, e.attr)

    def e_Subscript(self, e):
        self._EXPR[e.value.kind](self, e.value)
        if is_simple_slice(e):
            self.emit(O.SLICE_0 + self.slice_bounds(e.subs[0]))
        else:
            self.subscript_index(e)
            self.emit(O.BINARY_SUBSCR)

    def slice_bounds(self, sl):
        n = 0
        if sl.lower is not None:
            self._EXPR[sl.lower.kind](self, sl.lower)
            n |= 1
        if sl.upper is not None:
            self._EXPR[sl.upper.kind](self, sl.upper)
            n |= 2
        return n

    def subscript_index(self, e):
        for s in e.subs:
            if s.kind == 'SliceItem':
                for part in (s.lower, s.upper):
                    if part is None:
                        self.load_const(None)
                    else:
                        self._EXPR[part.kind](self, part)
                if s.has_stride:
                    if s.stride is None:
                        self.load_const(None)
                    else:
                        self._EXPR[s.stride.kind](self, s.stride)
                    self.emit(O.BUILD_SLICE, 3)
                else:
                    self.emit(O.BUILD_SLICE, 2)
            elif s.kind == 'EllipsisItem':
                self.load_const(Ellipsis)
            else:
                self._EXPR[s.kind](self, s)
        if len(e.subs) > 1 or e.tuple_form:
            self.emit(O.BUILD_TUPLE, len(e.subs))

    def e_Call(self, e):
        f = e.func
        expr = self._EXPR
        expr[f.kind](self, f)
        line = None
        for a in e.args:
            if line is None:
                line = a.line
            elif a.line != line:
                line = a.line
                self.set_lineno(line)
            expr[a.kind](self, a)
        for kw, v in e.keywords:
            if line is None:
                line = kw.line
            elif kw.line != line:
                line = kw.line
                self.set_lineno(line)
            self.load_const(kw.id.encode('latin-1'))
            self._EXPR[v.kind](self, v)
        op = O.CALL_FUNCTION
        if e.star is not None:
            self._EXPR[e.star.kind](self, e.star)
            op = O.CALL_FUNCTION_VAR
        if e.dstar is not None:
            self._EXPR[e.dstar.kind](self, e.dstar)
            op = O.CALL_FUNCTION_KW if op == O.CALL_FUNCTION else O.CALL_FUNCTION_VAR_KW
        self.emit(op, len(e.args) | (len(e.keywords) << 8))

    def e_Lambda(self, e):
        for d in e.args.defaults:
            self._EXPR[d.kind](self, d)
        scope = self.ctx.symtable.scopes[id(e)]
        code = Compiler(self.ctx, scope).compile_function(e, '<lambda>', e.args, expr=e.body)
        self.make_function(code, len(e.args.defaults))

    def e_BinOp(self, e):
        self._EXPR[e.left.kind](self, e.left)
        self._EXPR[e.right.kind](self, e.right)
        op = BINOPS[e.op]
        if op == O.BINARY_DIVIDE and self.ctx.division:
            op = O.BINARY_TRUE_DIVIDE
        self.emit(op)

    def e_UnaryOp(self, e):
        x = e.operand
        if x.kind == 'Num' and not x.paren:
            if e.op == '+':
                self.load_const(self.number(x))
                return
            if e.op == '-' and not (x.text[0] == '0' or is_float_zero(x.text)):
                self.load_const(self.number(x, negate=True))
                return
            if e.op == '~':
                v = self.number(x)
                if isinstance(v, int):
                    self.load_const(~v)
                    return
                self.load_const(v)
                self.emit(O.UNARY_INVERT)
                return
        self._EXPR[x.kind](self, x)
        self.emit(UNOPS[e.op])

    def e_Not(self, e):
        self._EXPR[e.operand.kind](self, e.operand)
        self.emit(O.UNARY_NOT)

    def e_BoolOp(self, e):
        op = O.JUMP_IF_FALSE if e.op == 'and' else O.JUMP_IF_TRUE
        jumps = []
        last = len(e.values) - 1
        for i, v in enumerate(e.values):
            self._EXPR[v.kind](self, v)
            if i < last:
                jumps.append(self.emit_jump(op))
                self.emit(O.POP_TOP)
        for j in jumps:
            self.patch(j, e)

    def e_Compare(self, e):
        self._EXPR[e.left.kind](self, e.left)
        n = len(e.ops)
        if n == 1:
            self._EXPR[e.comparators[0].kind](self, e.comparators[0])
            self.emit(O.COMPARE_OP, CMPOPS[e.ops[0]])
            return
        jumps = []
        for i, (op, x) in enumerate(zip(e.ops, e.comparators)):
            self._EXPR[x.kind](self, x)
            if i < n - 1:
                self.emit(O.DUP_TOP)
                self.emit(O.ROT_THREE)
            self.emit(O.COMPARE_OP, CMPOPS[op])
            if i < n - 1:
                jumps.append(self.emit_jump(O.JUMP_IF_FALSE))
                self.emit(O.POP_TOP)
        d = self.depth
        end = self.emit_jump(O.JUMP_FORWARD)
        for j in jumps:
            self.patch(j, e)
        self.set_depth(d + 1)
        self.emit(O.ROT_TWO)
        self.emit(O.POP_TOP)
        self.patch(end, e)

    def e_ListComp(self, e):
        self.tmpname += 1
        tmp = '_[%d]' % self.tmpname
        self.emit(O.BUILD_LIST, 0)
        self.emit(O.DUP_TOP)
        self.emit_name(O.LOAD_ATTR, 'append')
        self.name_op(1, tmp, e)
        self.list_iter(e, 0, tmp)
        self.name_op(2, tmp, e)
        self.tmpname -= 1

    def list_iter(self, e, i, tmp):
        if i == len(e.clauses):
            self.name_op(0, tmp, e)
            self._EXPR[e.elt.kind](self, e.elt)
            self.emit(O.CALL_FUNCTION, 1)
            self.emit(O.POP_TOP)
            return
        c = e.clauses[i]
        if c.kind == 'ListFor':
            self._EXPR[c.iter.kind](self, c.iter)
            self.emit(O.GET_ITER)
            d = self.depth
            save = self.begin
            self.begin = len(self.code)
            j = self.emit_jump(O.FOR_ITER)
            self.assign(c.target)
            self.loops += 1
            self.list_iter(e, i + 1, tmp)
            self.loops -= 1
            self.emit(O.JUMP_ABSOLUTE, self.begin)
            self.begin = save
            self.patch(j, c)
            self.set_depth(d - 1)
        else:
            self._EXPR[c.test.kind](self, c.test)
            a = self.emit_jump(O.JUMP_IF_FALSE)
            self.emit(O.POP_TOP)
            d = self.depth
            self.list_iter(e, i + 1, tmp)
            end = self.emit_jump(O.JUMP_FORWARD)
            self.patch(a, c)
            self.set_depth(d + 1)
            self.emit(O.POP_TOP)
            self.patch(end, c)


_JUMPS = (O.FOR_ITER, O.JUMP_FORWARD, O.JUMP_IF_FALSE, O.JUMP_IF_TRUE, O.JUMP_ABSOLUTE,
          O.CONTINUE_LOOP, O.SETUP_LOOP, O.SETUP_EXCEPT, O.SETUP_FINALLY)
_JUMPSET = frozenset(_JUMPS)


def peephole(code, consts, at):
    """2.3's optimizer pass, which it also applies whenever a code object is
    created: skip over constant-true tests and retarget jumps to unconditional
    jumps (one hop). ``at`` lists, in order, the offsets of the jumps and of
    constants loaded right before a JUMP_IF_FALSE: nothing else is changed."""
    if len(code) > 65000 or not at:
        return code
    c = bytearray(code)
    n = len(c)

    def arg(i):
        return c[i + 1] | (c[i + 2] << 8)

    def target(i):
        if c[i] in (O.JUMP_ABSOLUTE, O.CONTINUE_LOOP):
            return arg(i)
        return i + 3 + arg(i)

    for i in at:
        if i >= n - 7:
            break
        op = c[i]
        if op == O.LOAD_CONST:
            if c[i + 3] == O.JUMP_IF_FALSE and c[i + 6] == O.POP_TOP and consts[arg(i)]:
                c[i] = O.JUMP_FORWARD
                c[i + 1], c[i + 2] = 4, 0
        else:
            tgt = target(i)
            if tgt < n and c[tgt] in (O.JUMP_ABSOLUTE, O.JUMP_FORWARD):
                tt = target(tgt)
                if op == O.JUMP_FORWARD:
                    op = O.JUMP_ABSOLUTE
                if op not in (O.JUMP_ABSOLUTE, O.CONTINUE_LOOP):
                    tt -= i + 3
                if tt >= 0:
                    c[i] = op
                    c[i + 1], c[i + 2] = tt & 0xFF, tt >> 8
    return bytes(c)


def _handlers(cls, prefix):
    return {name[len(prefix):]: f for name, f in vars(cls).items() if name.startswith(prefix)}


Compiler._STMT = _handlers(Compiler, 's_')
Compiler._EXPR = _handlers(Compiler, 'e_')
