"""Scope analysis: which names are local, global, cell or free in each code unit.

The walk skips exactly what the code generator skips (constant-false ``if``
clauses, asserts under -O), since 2.3 builds its symbol table the same way.
"""

from .ast23 import flatten_tuple_param
from .errors import Py23SyntaxError
from .literals import parse_number

MODULE, CLASS, FUNCTION = 'module', 'class', 'function'


def mangle(private, name):
    if (private is None or not name.startswith('__') or name.endswith('__')
            or '.' in name):
        return name
    stripped = private.lstrip('_')
    if not stripped:
        return name
    return '_' + stripped + name


def is_constant_false(test, optimize):
    """2.3 drops an if/elif clause whose test is a lone zero number, a lone empty
    string token, or ``__debug__`` under -O."""
    if test.paren:
        return False
    if test.kind == 'Num':
        try:
            v, _ = parse_number(test.text)
        except (ValueError, OverflowError):
            return False
        return not v
    if test.kind == 'Str':
        return test.ntokens == 1 and not test.value
    if test.kind == 'Name':
        return bool(optimize) and test.id == '__debug__'
    return False


class OrderedSet(dict):
    def add(self, k):
        self.setdefault(k, None)


class Scope:
    def __init__(self, kind, name, parent, node, private):
        self.kind = kind
        self.name = name
        self.parent = parent
        self.node = node
        self.private = private
        self.children = []
        self.params = []            # positional parameters, hidden '.N' for tuples
        self.vararg = None
        self.kwarg = None
        self.tuple_names = []
        self.bound = OrderedSet()
        self.used = OrderedSet()
        self.explicit_globals = OrderedSet()
        self.free = OrderedSet()
        self.cellset = OrderedSet()
        self.generator = False
        self.bare_exec = False
        self.exec_in = False
        self.import_star = False
        self.opt_line = 0           # the last bare exec or import *
        self.tmpname = 0
        self.line = node.line if node is not None else 0
        self.col = node.col if node is not None else 0

    @property
    def nested(self):
        p = self.parent
        while p is not None:
            if p.kind == FUNCTION:
                return True
            p = p.parent
        return False

    @property
    def optimized(self):
        # Any exec, even one given its own namespaces, makes 2.3 leave the
        # function unoptimized (its globals are then looked up with LOAD_NAME);
        # only a bare exec is refused beside free variables.
        return self.kind == FUNCTION and not (self.bare_exec or self.exec_in
                                              or self.import_star)

    def all_params(self):
        out = list(self.params)
        if self.vararg:
            out.append(self.vararg)
        if self.kwarg:
            out.append(self.kwarg)
        return out + self.tuple_names

    def is_local(self, name):
        if name in self.explicit_globals:
            return False
        return name in self.bound or name in self.params or name in self.tuple_names \
            or name == self.vararg or name == self.kwarg

    @property
    def cellvars(self):
        params = [p for p in self.all_params() if p in self.cellset]
        return params + [n for n in self.cellset if n not in params]

    @property
    def freevars(self):
        return list(self.free)

    @property
    def varnames(self):
        if self.kind == CLASS:
            return []
        if self.kind == MODULE:
            return [n for n in self.bound if n not in self.explicit_globals]
        # Cell variables keep a fast slot of their own too, unused, as in 2.3.
        out = self.all_params()
        seen = set(out)
        for n in self.bound:
            if n not in seen and n not in self.explicit_globals:
                out.append(n)
                seen.add(n)
        return out

    def kind_of(self, name):
        """How code in this scope reaches ``name``: 'fast', 'deref', 'global' or 'name'.

        'global' means LOAD_GLOBAL/STORE_GLOBAL; 'name' the *_NAME opcodes.
        """
        if name in self.explicit_globals:
            return 'global'
        if self.kind == FUNCTION:
            if self.is_local(name):
                return 'deref' if name in self.cellset else 'fast'
            if name in self.free:
                return 'deref'
            return 'global' if self.optimized else 'name'
        if self.kind == CLASS:
            if self.is_local(name):
                return 'name'
            if name in self.free:
                return 'deref'
        return 'name'


class SymbolTable:
    def __init__(self, filename, lines, optimize, warnings):
        self.filename = filename
        self.lines = lines
        self.optimize = optimize
        self.warnings = warnings
        self.scopes = {}        # id(node) -> Scope for def, lambda and class nodes
        self.cur = None

    def error(self, msg, node=None, line=None, col=None):
        if node is not None:
            line, col = node.line, node.col
        text = self.lines[line - 1] if 0 < line <= len(self.lines) else None
        err = Py23SyntaxError(msg, self.filename, line, col + 1, text)
        err.origin = 'compile'
        err.top_level = self.cur is None or self.cur.parent is None
        return err

    def scope_line(self):
        # 2.3's symbol table gave its warnings the line of the scope, 0 for a module
        return self.cur.line if self.cur.kind != MODULE else 0

    def warn(self, category, msg, line):
        if self.warnings is not None:
            self.warnings.warn(category, msg, self.filename, line)

    # -- building ----------------------------------------------------------

    def build(self, body, mode):
        from .ast23 import Node
        root = Scope(MODULE, '?', None, Node('Module', 1, 0), None)
        self.root = root
        self.cur = root
        if mode == 'eval':
            self._EXPR[body.kind](self, body)
        else:
            self.stmts(body)
        self.resolve(root)
        self.check(root)
        return root

    def push(self, kind, name, node, private):
        s = Scope(kind, name, self.cur, node, private)
        self.cur.children.append(s)
        self.scopes[id(node)] = s
        self.cur = s
        return s

    def pop(self):
        self.cur = self.cur.parent

    def m(self, name):
        return mangle(self.cur.private, name)

    def bind(self, name, node):
        name = self.m(name)
        if name == 'None':
            self.warn('SyntaxWarning', 'assignment to None', node.line)
        self.cur.bound.add(name)

    def use(self, name):
        cur = self.cur
        if cur.private is not None:
            name = mangle(cur.private, name)
        cur.used.add(name)

    def stmts(self, body):
        for s in body:
            self._STMT[s.kind](self, s)

    def s_Simple(self, s):
        self.stmts(s.stmts)

    def s_ExprStmt(self, s):
        self._EXPR[s.value.kind](self, s.value)

    def s_Assign(self, s):
        self._EXPR[s.value.kind](self, s.value)
        for t in s.targets:
            self.target(t)

    def s_AugAssign(self, s):
        t = s.target
        if t.kind == 'Name':
            self.use(t.id)
            self.bind(t.id, t)
        else:
            self._EXPR[t.kind](self, t)
        self._EXPR[s.value.kind](self, s.value)

    def s_Print(self, s):
        if s.dest is not None:
            self._EXPR[s.dest.kind](self, s.dest)
        for v in s.values:
            self._EXPR[v.kind](self, v)

    def s_Del(self, s):
        for t in s.targets:
            self.target(t, delete=True)

    def s_Pass(self, s):
        pass

    s_Break = s_Continue = s_Pass

    def s_Return(self, s):
        if self.cur.kind != FUNCTION:
            raise self.error("'return' outside function", s)
        if s.value is not None:
            self._EXPR[s.value.kind](self, s.value)

    def s_Yield(self, s):
        if self.cur.kind != FUNCTION:
            raise self.error("'yield' outside function", s)
        self.cur.generator = True
        self._EXPR[s.value.kind](self, s.value)

    def s_Raise(self, s):
        for e in s.exprs:
            self._EXPR[e.kind](self, e)

    def s_Global(self, s):
        sc = self.cur
        for n in s.names:
            name = self.m(n)
            if sc.kind == FUNCTION and name in sc.all_params():
                err = self.error("name '%s' is local and global" % n, line=sc.line, col=sc.col)
                err.origin = 'located'
                raise err
            if name in sc.bound:
                self.warn('SyntaxWarning',
                          "name '%s' is assigned to before global declaration" % n,
                          self.scope_line())
            elif name in sc.used:
                self.warn('SyntaxWarning',
                          "name '%s' is used prior to global declaration" % n,
                          self.scope_line())
            sc.explicit_globals.add(name)
            if sc.kind != MODULE:
                # 2.3 records the declaration in the module's own table too, so
                # module-level code reaches the name with the *_GLOBAL opcodes.
                self.root.explicit_globals.add(name)

    def s_Exec(self, s):
        self._EXPR[s.body.kind](self, s.body)
        if s.globals is None:
            self.cur.bare_exec = True
            self.cur.opt_line = s.line
        else:
            self.cur.exec_in = True
            self._EXPR[s.globals.kind](self, s.globals)
            if s.locals is not None:
                self._EXPR[s.locals.kind](self, s.locals)

    def s_Assert(self, s):
        if self.optimize:
            return
        self._EXPR[s.test.kind](self, s.test)
        if s.msg is not None:
            self._EXPR[s.msg.kind](self, s.msg)

    def s_Import(self, s):
        for dotted, asname in s.names:
            self.bind(asname or dotted[0], s)

    def s_ImportFrom(self, s):
        if s.names is None:
            if self.cur.kind != MODULE:
                self.cur.import_star = True
                self.cur.opt_line = s.line
                if self.cur.kind == FUNCTION:
                    self.warn('SyntaxWarning', 'import * only allowed at module level',
                              self.scope_line())
            return
        for name, asname in s.names:
            self.bind(asname or name, s)

    def s_If(self, s):
        for test, body in s.tests:
            if is_constant_false(test, self.optimize):
                if self.cur.kind == FUNCTION and not self.cur.generator:
                    self.cur.generator = contains_yield(body)
                continue
            self._EXPR[test.kind](self, test)
            self.stmts(body)
        if s.orelse:
            self.stmts(s.orelse)

    def s_While(self, s):
        self._EXPR[s.test.kind](self, s.test)
        self.stmts(s.body)
        if s.orelse:
            self.stmts(s.orelse)

    def s_For(self, s):
        self._EXPR[s.iter.kind](self, s.iter)
        self.target(s.target)
        self.stmts(s.body)
        if s.orelse:
            self.stmts(s.orelse)

    def s_TryExcept(self, s):
        self.stmts(s.body)
        for h in s.handlers:
            if h.type is not None:
                self._EXPR[h.type.kind](self, h.type)
            if h.target is not None:
                self.target(h.target)
            self.stmts(h.body)
        if s.orelse:
            self.stmts(s.orelse)

    def s_TryFinally(self, s):
        self.stmts(s.body)
        self.stmts(s.final)

    def s_FunctionDef(self, s):
        for d in s.args.defaults:
            self._EXPR[d.kind](self, d)
        self.bind(s.name, s)
        self.function(s, s.name, s.args, s.body, None)

    def function(self, node, name, args, body, expr):
        sc = self.push(FUNCTION, name, node, self.cur.private)
        for k, p in enumerate(args.params):
            if isinstance(p, list):
                sc.params.append(args.hidden_name(k))
            else:
                sc.params.append(self.param(p, node))
        if args.vararg:
            sc.vararg = self.param(args.vararg, node)
        if args.kwarg:
            sc.kwarg = self.param(args.kwarg, node)
        for p in args.params:
            if isinstance(p, list):
                sc.tuple_names.extend(self.param(n, node) for n in flatten_tuple_param(p))
        if expr is not None:
            self._EXPR[expr.kind](self, expr)
        else:
            self.stmts(body)
        self.pop()

    def param(self, name, node):
        if name == 'None':
            self.warn('SyntaxWarning', 'argument named None', node.line)
        return self.m(name)

    def s_ClassDef(self, s):
        for b in s.bases:
            self._EXPR[b.kind](self, b)
        self.bind(s.name, s)
        self.push(CLASS, s.name, s, s.name)
        self.stmts(s.body)
        self.pop()

    def target(self, t, delete=False):
        k = t.kind
        if k == 'Name':
            if delete and t.id == 'None':
                self.warn('SyntaxWarning', 'deleting None', t.line)
                self.cur.bound.add(self.m(t.id))
            else:
                self.bind(t.id, t)
        elif k in ('Tuple', 'List'):
            for e in t.elts:
                self.target(e, delete)
        else:
            self._EXPR[t.kind](self, t)

    # Handlers look up a child's handler themselves (self._EXPR[x.kind]) rather
    # than going through expr(): one call less for every node.
    def expr(self, e):
        self._EXPR[e.kind](self, e)

    def exprs(self, es):
        for e in es:
            self._EXPR[e.kind](self, e)

    def e_Name(self, e):
        cur = self.cur
        name = e.id
        if cur.private is not None:
            name = mangle(cur.private, name)
        cur.used.add(name)

    def e_Num(self, e):
        pass

    e_Str = e_EllipsisItem = e_Num

    def e_Tuple(self, e):
        self.exprs(e.elts)

    e_List = e_Tuple

    def e_Dict(self, e):
        for k, v in e.items:
            self._EXPR[k.kind](self, k)
            self._EXPR[v.kind](self, v)

    def e_Backquote(self, e):
        self._EXPR[e.value.kind](self, e.value)

    def e_Attribute(self, e):
        v = e.value
        self._EXPR[v.kind](self, v)

    def e_Subscript(self, e):
        self._EXPR[e.value.kind](self, e.value)
        self.exprs(e.subs)

    def e_SliceItem(self, e):
        for x in (e.lower, e.upper, e.stride):
            if x is not None:
                self._EXPR[x.kind](self, x)

    def e_Call(self, e):
        expr = self._EXPR
        f = e.func
        expr[f.kind](self, f)
        for a in e.args:
            expr[a.kind](self, a)
        for _, v in e.keywords:
            self._EXPR[v.kind](self, v)
        if e.star is not None:
            self._EXPR[e.star.kind](self, e.star)
        if e.dstar is not None:
            self._EXPR[e.dstar.kind](self, e.dstar)

    def e_Lambda(self, e):
        self.exprs(e.args.defaults)
        self.function(e, '<lambda>', e.args, None, e.body)

    def e_BinOp(self, e):
        self._EXPR[e.left.kind](self, e.left)
        self._EXPR[e.right.kind](self, e.right)

    def e_UnaryOp(self, e):
        self._EXPR[e.operand.kind](self, e.operand)

    e_Not = e_UnaryOp

    def e_BoolOp(self, e):
        self.exprs(e.values)

    def e_Compare(self, e):
        self._EXPR[e.left.kind](self, e.left)
        self.exprs(e.comparators)

    def e_ListComp(self, e):
        sc = self.cur
        sc.tmpname += 1
        sc.bound.add('_[%d]' % sc.tmpname)
        for c in e.clauses:
            if c.kind == 'ListFor':
                self._EXPR[c.iter.kind](self, c.iter)
                self.target(c.target)
            else:
                self._EXPR[c.test.kind](self, c.test)
        self._EXPR[e.elt.kind](self, e.elt)
        sc.tmpname -= 1

    # -- resolution ----------------------------------------------------------

    def resolve(self, scope):
        for name in scope.used:
            if scope.is_local(name) or name in scope.explicit_globals:
                continue
            path = [scope]
            p = scope.parent
            while p is not None and p.kind != MODULE:
                if p.kind == FUNCTION:
                    if name in p.explicit_globals:
                        break
                    if p.is_local(name):
                        p.cellset.add(name)
                        for s in path:
                            s.free.add(name)
                        break
                path.append(p)
                p = p.parent
        for c in scope.children:
            self.resolve(c)

    def check(self, scope):
        for c in scope.children:
            self.check(c)
        if scope.kind != FUNCTION or not (scope.bare_exec or scope.import_star):
            return
        child_free = any(loose_names(c) for c in scope.children)
        if not child_free and not (scope.nested and loose_names(scope)):
            return
        why = ('contains a nested function with free variables' if child_free
               else 'is a nested function')
        if scope.import_star and scope.bare_exec:
            msg = ("function '%s' uses import * and bare exec, which are illegal "
                   "because it %s" % (scope.name, why))
        elif scope.import_star:
            msg = "import * is not allowed in function '%s' because it %s" % (scope.name, why)
        else:
            msg = "unqualified exec is not allowed in function '%s' it %s" % (scope.name, why)
        line = scope.opt_line or scope.line
        err = self.error(msg, line=line, col=_indent(self.lines, line))
        err.origin = 'located'
        raise err


def _indent(lines, line):
    text = lines[line - 1] if 0 < line <= len(lines) else ''
    return len(text) - len(text.lstrip(' \t'))


def loose_names(scope):
    """The names 2.3's symbol table counted as free in ``scope``, global ones included.

    A name is loose where it is used, or passed up from a nested scope, without
    being bound or declared global there; a class passes up its methods'
    loose names whatever it binds itself.
    """
    inner = set()
    for c in scope.children:
        inner |= loose_names(c)
    own = {n for n in scope.used if not scope.is_local(n) and n not in scope.explicit_globals}
    if scope.kind == CLASS:
        return own | inner
    return own | {n for n in inner if not scope.is_local(n) and n not in scope.explicit_globals}


def contains_yield(body):
    """True if a yield statement occurs in body outside nested defs and classes."""
    for s in body:
        k = s.kind
        if k == 'Simple':
            if any(x.kind == 'Yield' for x in s.stmts):
                return True
        elif k == 'If':
            if any(contains_yield(b) for _, b in s.tests) or (s.orelse and
                                                              contains_yield(s.orelse)):
                return True
        elif k in ('While', 'For'):
            if contains_yield(s.body) or (s.orelse and contains_yield(s.orelse)):
                return True
        elif k == 'TryExcept':
            if contains_yield(s.body) or any(contains_yield(h.body) for h in s.handlers) \
                    or (s.orelse and contains_yield(s.orelse)):
                return True
        elif k == 'TryFinally':
            if contains_yield(s.body) or contains_yield(s.final):
                return True
    return False


def _handlers(cls, prefix):
    return {name[len(prefix):]: f for name, f in vars(cls).items() if name.startswith(prefix)}


SymbolTable._STMT = _handlers(SymbolTable, 's_')
SymbolTable._EXPR = _handlers(SymbolTable, 'e_')
