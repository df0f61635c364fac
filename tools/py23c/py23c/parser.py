"""Recursive-descent parser for the Python 2.3 grammar.

Constructs that later Pythons accept but 2.3 does not (decorators,
conditional expressions, generator expressions, ``with``, combined
try/except/finally, ...) are reported with a message naming them.
"""

from .ast23 import Node, Arguments, ParenName
from .errors import Py23SyntaxError
from .literals import decode_string, LiteralError
from .tokenizer import (NAME, NUMBER, STRING, OP, NEWLINE, INDENT, DEDENT, ENDMARKER,
                        ERRORTOKEN, KEYWORDS)

AUGOPS = ('+=', '-=', '*=', '/=', '//=', '%=', '**=', '<<=', '>>=', '&=', '^=', '|=')
COMPOPS = ('<', '>', '==', '>=', '<=', '<>', '!=')
COMPOUND = ('if', 'while', 'for', 'try', 'def', 'class')
_TRAILERS = frozenset(('(', '[', '.'))
_BINARY_OPS = frozenset(('|', '^', '&', '<<', '>>', '+', '-', '*', '/', '%', '//'))
# What may follow a factor inside a larger test: a binary or comparison
# operator, 'and', 'or', 'not in', 'is', or a conditional's 'if' (to refuse it).
_CONTINUES_TEST = _BINARY_OPS | frozenset(COMPOPS) | frozenset(
    ('in', 'not', 'is', 'and', 'or', 'if'))
_UNARY = ('+', '-', '~')
# What may follow an atom and make it part of something larger.
_EXTENDS_ATOM = _CONTINUES_TEST | _TRAILERS | frozenset(('**',))


def later(what):
    return 'invalid syntax: %s not Python 2.3 syntax' % what


class Parser:
    def __init__(self, tokens, filename, lines, encoding=None):
        # A spare end marker lets the parser look one token past the end.
        tokens.append(tokens[-1])
        self.toks = tokens
        self.i = 0
        self.tok = tokens[0]
        self.filename = filename
        self.lines = lines
        self.encoding = encoding

    # -- token helpers ---------------------------------------------------

    def peek(self, k=1):
        j = min(self.i + k, len(self.toks) - 1)
        return self.toks[j]

    def advance(self):
        t = self.tok
        self.i += 1
        self.tok = self.toks[self.i]
        return t

    def skip(self, k):
        self.i += k
        self.tok = self.toks[self.i]

    def error(self, msg='invalid syntax', tok=None):
        tok = tok or self.tok
        if tok.type == ERRORTOKEN:
            return tok.value
        line = tok.line
        if tok.type == STRING:
            line -= tok.value.count('\n')     # point at the opening quote
        err = self.error_at(msg, line, tok.col, 'parse')
        # Where 2.3's tokenizer stood when its parser gave up: past the token,
        # or at the end of the input for the tokens made up there.
        if '\n' not in tok.value or tok.type == NEWLINE:
            err.end = tok.col + max(len(tok.value), 1)
        err.at_eof = tok is self.tok and all(
            t.type in (DEDENT, ENDMARKER) or (t.type == NEWLINE and not t.value)
            for t in self.toks[self.i:])
        return err

    def error_at(self, msg, line, col, origin='compile'):
        # Only the checks of 2.3's code generator report a place this way.
        text = self.lines[line - 1] if 0 < line <= len(self.lines) else None
        err = Py23SyntaxError(msg, self.filename, line, col + 1, text)
        err.origin = origin
        return err

    # Operators, keywords, numbers and strings never share a spelling, so the
    # token's text alone tells an operator or keyword (tok.value == op).
    # The hottest paths step to the next token in line rather than through
    # advance(): a method call costs as much as the rest of the step.

    def expect_op(self, op):
        t = self.tok
        if t.value != op:
            raise self.unexpected()
        self.i += 1
        self.tok = self.toks[self.i]
        return t

    expect_kw = expect_op

    def expect_name(self):
        t = self.tok
        if t.type != NAME or t.value in KEYWORDS:
            raise self.unexpected()
        self.i += 1
        self.tok = self.toks[self.i]
        return t

    def unexpected(self):
        t = self.tok
        if t.type == INDENT:
            return self.error('unexpected indent')
        if t.type == DEDENT:
            return self.error('unindent does not match any outer indentation level')
        if t.is_kw('yield'):
            return self.error(later("'yield' expressions are"))
        if t.type == NAME and t.value == 'as':
            return self.error(later("'as' here is"))
        return self.error()

    # -- top level -------------------------------------------------------

    def parse_file(self):
        body = []
        while self.tok.type != ENDMARKER:
            if self.tok.type == NEWLINE:
                self.advance()
                continue
            body.append(self.statement())
        return body

    def parse_single(self):
        # 2.3's parser was done after one statement and read no further.
        if self.tok.type == ENDMARKER:
            return []
        s = self.statement()
        if s.kind != 'Simple' and self.tok.type not in (NEWLINE, ENDMARKER):
            raise self.unexpected()
        return [s]

    def parse_eval(self):
        while self.tok.type == NEWLINE:
            self.advance()
        e = self.testlist()
        while self.tok.type == NEWLINE:
            self.advance()
        if self.tok.type != ENDMARKER:
            raise self.unexpected()
        return e

    def statement(self):
        t = self.tok
        if t.type == NAME and t.value in COMPOUND:
            return getattr(self, 'stmt_' + t.value)()
        if t.type == NAME and t.value in ('elif', 'else', 'except', 'finally'):
            raise self.error()
        return self.simple_stmt()

    def simple_stmt(self):
        first = self.tok
        stmts = [self.small_stmt()]
        while self.tok.value == ';':
            self.advance()
            if self.tok.type == NEWLINE:
                break
            stmts.append(self.small_stmt())
        if self.tok.type != NEWLINE:
            raise self.stmt_error(first)
        self.advance()
        return Node('Simple', first.line, first.col, stmts=stmts)

    def stmt_error(self, first):
        if first.type == NAME and first.value == 'with':
            return self.error(later("the 'with' statement is"), first)
        if first.type == NAME and first.value == 'nonlocal':
            return self.error(later("'nonlocal' is"), first)
        if first.type == NAME and first.value == 'async':
            return self.error(later("'async' is"), first)
        if self.tok.value == 'if':
            return self.error(later('conditional expressions are'))
        return self.unexpected()

    def suite(self):
        if self.tok.type != NEWLINE:
            return [self.simple_stmt()]
        self.advance()
        if self.tok.type != INDENT:
            raise self.error('expected an indented block')
        self.advance()
        body = []
        while self.tok.type != DEDENT:
            if self.tok.type == NEWLINE:
                self.advance()
                continue
            body.append(self.statement())
        self.advance()
        return body

    # -- compound statements ---------------------------------------------

    def stmt_if(self):
        t = self.advance()
        tests = []
        test = self.test()
        self.expect_op(':')
        tests.append((test, self.suite()))
        orelse = None
        while self.tok.value == 'elif':
            self.advance()
            test = self.test()
            self.expect_op(':')
            tests.append((test, self.suite()))
        if self.tok.value == 'else':
            self.advance()
            self.expect_op(':')
            orelse = self.suite()
        return Node('If', t.line, t.col, tests=tests, orelse=orelse)

    def stmt_while(self):
        t = self.advance()
        test = self.test()
        self.expect_op(':')
        body = self.suite()
        orelse = self.else_clause()
        return Node('While', t.line, t.col, test=test, body=body, orelse=orelse)

    def stmt_for(self):
        t = self.advance()
        target = self.exprlist()
        self.check_assign(target, 'assign')
        self.expect_kw('in')
        it = self.testlist()
        self.expect_op(':')
        body = self.suite()
        orelse = self.else_clause()
        return Node('For', t.line, t.col, target=target, iter=it, body=body, orelse=orelse)

    def else_clause(self):
        if self.tok.value == 'else':
            self.advance()
            self.expect_op(':')
            return self.suite()
        return None

    def stmt_try(self):
        t = self.advance()
        self.expect_op(':')
        body = self.suite()
        if self.tok.value == 'finally':
            f = self.advance()
            self.expect_op(':')
            final = self.suite()
            return Node('TryFinally', t.line, t.col, body=body, final=final,
                        final_line=f.line)
        if self.tok.value != 'except':
            raise self.unexpected()
        handlers = []
        while self.tok.value == 'except':
            e = self.advance()
            typ = target = None
            if self.tok.value != ':':
                typ = self.test()
                if self.tok.value == ',':
                    self.advance()
                    target = self.test()
                    self.check_assign(target, 'assign')
                elif self.tok.type == NAME and self.tok.value == 'as':
                    raise self.error(later("'except ... as name' is"))
            self.expect_op(':')
            handlers.append(Node('Handler', e.line, e.col, type=typ, target=target,
                                 body=self.suite()))
        orelse = self.else_clause()
        if self.tok.value == 'finally':
            raise self.error(later('try/except/finally in one statement is') +
                             ' (nest a try/finally around the try/except)')
        return Node('TryExcept', t.line, t.col, body=body, handlers=handlers, orelse=orelse)

    def stmt_def(self):
        t = self.advance()
        name = self.expect_name()
        self.expect_op('(')
        args = self.varargslist(')')
        self.expect_op(')')
        if self.tok.value == '-' and self.peek().is_op('>'):
            raise self.error(later('function annotations are'))
        self.expect_op(':')
        body = self.suite()
        return Node('FunctionDef', t.line, t.col, name=name.value, args=args, body=body)

    def stmt_class(self):
        t = self.advance()
        name = self.expect_name()
        bases = []
        if self.tok.value == '(':
            self.advance()
            if self.tok.value == ')':
                raise self.error(later("an empty base class list '()' is"))
            bases.append(self.test())
            while self.tok.value == ',':
                self.advance()
                if self.tok.value == ')':
                    break
                bases.append(self.test())
            self.expect_op(')')
        self.expect_op(':')
        body = self.suite()
        return Node('ClassDef', t.line, t.col, name=name.value, bases=bases, body=body)

    def varargslist(self, end):
        params = []
        defaults = []
        vararg = kwarg = None
        seen = set()

        def add_name(tok):
            if tok.value in seen:
                err = self.error("duplicate argument '%s' in function definition" % tok.value,
                                 tok)
                err.origin = 'located'
                raise err
            seen.add(tok.value)
            return tok.value

        while self.tok.value != end:
            if self.tok.value == '*':
                self.advance()
                if self.tok.value == ',':
                    raise self.error(later('keyword-only arguments are'))
                vararg = add_name(self.expect_name())
                if self.tok.value == ',':
                    self.advance()
                    if self.tok.value != '**':
                        raise self.error(later('keyword-only arguments are'))
                    self.advance()
                    kwarg = add_name(self.expect_name())
                break
            if self.tok.value == '**':
                self.advance()
                kwarg = add_name(self.expect_name())
                break
            start = self.tok
            params.append(self.fpdef(add_name))
            if self.tok.value == '=':
                self.advance()
                defaults.append(self.test())
            elif defaults:
                err = self.error('non-default argument follows default argument', start)
                err.origin = 'compile'
                raise err
            if self.tok.value != ',':
                break
            self.advance()
        return Arguments(params, defaults, vararg, kwarg)

    def fpdef(self, add_name):
        if self.tok.value == '(':
            self.advance()
            items = [self.fpdef(add_name)]
            is_tuple = False
            while self.tok.value == ',':
                is_tuple = True
                self.advance()
                if self.tok.value == ')':
                    break
                items.append(self.fpdef(add_name))
            self.expect_op(')')
            if not is_tuple:
                inner = items[0]
                return ParenName([inner]) if isinstance(inner, str) else inner
            # Inside a tuple a parenthesised name is only that name.
            return [x[0] if isinstance(x, ParenName) else x for x in items]
        return add_name(self.expect_name())

    # -- simple statements -------------------------------------------------

    def small_stmt(self):
        t = self.tok
        if t.type == NAME and t.value in KEYWORDS:
            m = getattr(self, 'small_' + t.value, None)
            if m is not None:
                return m()
        return self.expr_stmt()

    def expr_stmt(self):
        first = self.tok
        e = self.testlist()
        if self.tok.type == OP and self.tok.value in AUGOPS:
            op = self.advance().value
            self.check_aug_target(e)
            if self.tok.value == 'yield':
                raise self.unexpected()
            value = self.testlist()
            return Node('AugAssign', first.line, first.col, target=e, op=op, value=value)
        if self.tok.value == '=':
            targets = [e]
            while self.tok.value == '=':
                self.advance()
                if self.tok.value == 'yield':
                    raise self.unexpected()
                targets.append(self.testlist())
            value = targets.pop()
            for tg in targets:
                self.check_assign(tg, 'assign')
            return Node('Assign', first.line, first.col, targets=targets, value=value)
        if not (self.tok.type == NEWLINE or self.tok.value == ';'):
            raise self.stmt_error(first)
        return Node('ExprStmt', first.line, first.col, value=e)

    def small_print(self):
        t = self.advance()
        dest = None
        values = []
        nl = True
        if self.tok.value == '>>':
            self.advance()
            dest = self.test()
            if self.tok.value == ',':
                self.advance()
                values.append(self.test())
                while self.tok.value == ',':
                    self.advance()
                    if self.at_stmt_end():
                        nl = False
                        break
                    values.append(self.test())
        elif not self.at_stmt_end():
            values.append(self.test())
            while self.tok.value == ',':
                self.advance()
                if self.at_stmt_end():
                    nl = False
                    break
                values.append(self.test())
        return Node('Print', t.line, t.col, dest=dest, values=values, nl=nl)

    def at_stmt_end(self):
        return self.tok.type == NEWLINE or self.tok.value == ';'

    def small_del(self):
        t = self.advance()
        e = self.exprlist()
        targets = e.elts if e.kind == 'Tuple' and not e.paren else [e]
        for tg in targets:
            self.check_assign(tg, 'delete')
        return Node('Del', t.line, t.col, targets=targets)

    def small_pass(self):
        t = self.advance()
        return Node('Pass', t.line, t.col)

    def small_break(self):
        t = self.advance()
        return Node('Break', t.line, t.col)

    def small_continue(self):
        t = self.advance()
        return Node('Continue', t.line, t.col)

    def small_return(self):
        t = self.advance()
        value = None if self.at_stmt_end() else self.testlist()
        return Node('Return', t.line, t.col, value=value)

    def small_yield(self):
        t = self.advance()
        if self.at_stmt_end():
            raise self.error()
        return Node('Yield', t.line, t.col, value=self.testlist())

    def small_raise(self):
        t = self.advance()
        exprs = []
        if not self.at_stmt_end():
            exprs.append(self.test())
            if self.tok.value == 'from':
                raise self.error(later("'raise ... from' is"))
            for _ in range(2):
                if self.tok.value != ',':
                    break
                self.advance()
                exprs.append(self.test())
        return Node('Raise', t.line, t.col, exprs=exprs)

    def small_global(self):
        t = self.advance()
        names = [self.expect_name().value]
        while self.tok.value == ',':
            self.advance()
            names.append(self.expect_name().value)
        return Node('Global', t.line, t.col, names=names)

    def small_exec(self):
        t = self.advance()
        body = self.expr()
        g = l = None
        if self.tok.value == 'in':
            self.advance()
            g = self.test()
            if self.tok.value == ',':
                self.advance()
                l = self.test()
        return Node('Exec', t.line, t.col, body=body, globals=g, locals=l)

    def small_assert(self):
        t = self.advance()
        test = self.test()
        msg = None
        if self.tok.value == ',':
            self.advance()
            msg = self.test()
        return Node('Assert', t.line, t.col, test=test, msg=msg)

    def dotted_name(self):
        if self.tok.value == '.':
            raise self.error(later('relative imports are'))
        parts = [self.expect_name().value]
        while self.tok.value == '.':
            self.advance()
            parts.append(self.expect_name().value)
        return parts

    def as_name(self):
        if self.tok.type == NAME and self.tok.value == 'as':
            self.advance()
            return self.expect_name().value
        if self.tok.type == NAME and self.tok.value not in KEYWORDS:
            raise self.error()
        return None

    def small_import(self):
        t = self.advance()
        names = []
        while True:
            dotted = self.dotted_name()
            names.append((dotted, self.as_name()))
            if self.tok.value != ',':
                break
            self.advance()
        return Node('Import', t.line, t.col, names=names)

    def small_from(self):
        t = self.advance()
        module = self.dotted_name()
        self.expect_kw('import')
        if self.tok.value == '*':
            self.advance()
            names = None
        else:
            if self.tok.value == '(':
                raise self.error(later('a parenthesised import list is'))
            names = []
            while True:
                names.append((self.expect_name().value, self.as_name()))
                if self.tok.value != ',':
                    break
                self.advance()
        return Node('ImportFrom', t.line, t.col, module=module, names=names)

    # -- assignment targets ----------------------------------------------

    _BAD_TARGET = {'Call': 'function call', 'BinOp': 'operator', 'UnaryOp': 'operator',
                   'Not': 'operator', 'BoolOp': 'operator', 'Compare': 'operator',
                   'Num': 'literal', 'Str': 'literal', 'Dict': 'literal',
                   'Backquote': 'literal', 'Lambda': 'lambda',
                   'ListComp': 'list comprehension'}

    def check_assign(self, e, how):
        k = e.kind
        if k in ('Tuple', 'List'):
            if not e.elts:
                raise self.error_at("can't %s %s" % (how if how == 'delete' else 'assign to',
                                                    '()' if k == 'Tuple' else '[]'),
                                    e.line, e.col)
            for x in e.elts:
                self.check_assign(x, how)
            return
        if k in ('Name', 'Attribute', 'Subscript'):
            if k == 'Name' and e.id == '__debug__':
                raise self.error_at('can not assign to __debug__', e.line, e.col)
            return
        what = self._BAD_TARGET.get(k, 'expression')
        verb = "can't delete" if how == 'delete' and k == 'Call' else "can't assign to"
        raise self.error_at('%s %s' % (verb, what), e.line, e.col)

    def check_aug_target(self, e):
        if e.kind in ('Tuple', 'List'):
            what = 'tuple' if e.kind == 'Tuple' and not e.paren else e.kind.lower() + ' literal'
            raise self.error_at('augmented assign to %s not possible' % what, e.line, e.col)
        self.check_assign(e, 'assign')

    # -- expressions -------------------------------------------------------

    def testlist(self, no_cond=False):
        first = self.tok
        e = self.test(no_cond)
        if self.tok.value != ',':
            return e
        elts = [e]
        while self.tok.value == ',':
            self.advance()
            if not self.starts_test():
                break
            elts.append(self.test(no_cond))
        return Node('Tuple', first.line, first.col, elts=elts)

    def exprlist(self):
        first = self.tok
        e = self.expr()
        if self.tok.value != ',':
            return e
        elts = [e]
        while self.tok.value == ',':
            self.advance()
            if not self.starts_test():
                break
            elts.append(self.expr())
        return Node('Tuple', first.line, first.col, elts=elts)

    def starts_test(self):
        t = self.tok
        if t.type in (NUMBER, STRING):
            return True
        if t.type == NAME:
            return t.value not in KEYWORDS or t.value in ('not', 'lambda')
        return t.type == OP and t.value in ('(', '[', '{', '`', '-', '+', '~')

    def test(self, no_cond=False):
        t = self.tok
        if t.value == 'lambda':
            return self.lambdef(no_cond)
        if t.value != 'not':
            # A lone name or number followed by nothing that extends it is the
            # commonest operand of all: build it here.
            if t.type == NAME or t.type == NUMBER:
                nxt = self.toks[self.i + 1]
                if nxt.value not in _EXTENDS_ATOM and t.value not in KEYWORDS:
                    self.i += 1
                    self.tok = nxt
                    if t.type == NAME:
                        return Node('Name', t.line, t.col, id=t.value)
                    return Node('Num', t.line, t.col, text=t.value)
            # Most operands stand alone: parse the factor, and only when an
            # operator follows go through the precedence levels with it.
            e = self.factor() if t.value in _UNARY and t.type == OP else self.power()
            if self.tok.value not in _CONTINUES_TEST:
                return e
            e = self.or_test((e, t))
        else:
            e = self.or_test()
        if not no_cond and self.tok.value == 'if':
            raise self.error(later('conditional expressions are'))
        return e

    def lambdef(self, no_cond):
        t = self.advance()
        args = self.varargslist(':')
        self.expect_op(':')
        body = self.test(no_cond)
        return Node('Lambda', t.line, t.col, args=args, body=body)

    # Each level below takes ``pre``: None, or an operand already parsed as a
    # factor together with its first token.

    def or_test(self, pre=None):
        return self.bool_chain('or', self.and_test, pre)

    def and_test(self, pre=None):
        return self.bool_chain('and', self.not_test, pre)

    def bool_chain(self, keyword, operand, pre):
        first = self.tok if pre is None else pre[1]
        e = operand(pre)
        if self.tok.value != keyword:
            return e
        values = [e]
        while self.tok.value == keyword:
            self.advance()
            values.append(operand())
        return Node('BoolOp', first.line, first.col, op=keyword, values=values)

    def not_test(self, pre=None):
        if pre is None and self.tok.value == 'not':
            t = self.advance()
            return Node('Not', t.line, t.col, operand=self.not_test())
        return self.comparison(pre)

    def comparison(self, pre=None):
        first = self.tok if pre is None else pre[1]
        e = self.expr(pre)
        ops = []
        comps = []
        while True:
            t = self.tok
            v = t.value
            if v in COMPOPS:
                op = '!=' if v == '<>' else v
                self.advance()
            elif v == 'in':
                op = 'in'
                self.advance()
            elif v == 'not' and self.peek().value == 'in':
                op = 'not in'
                self.skip(2)
            elif v == 'is':
                self.advance()
                if self.tok.value == 'not':
                    self.advance()
                    op = 'is not'
                else:
                    op = 'is'
            else:
                break
            ops.append(op)
            comps.append(self.expr())
        if not ops:
            return e
        return Node('Compare', first.line, first.col, left=e, ops=ops, comparators=comps)

    def binary(self, sub, ops, pre):
        first = self.tok if pre is None else pre[1]
        e = sub(pre)
        while self.tok.value in ops:
            op = self.advance().value
            e = Node('BinOp', first.line, first.col, op=op, left=e, right=sub())
        return e

    def expr(self, pre=None):
        if pre is None:
            t = self.tok
            e = self.factor() if t.value in _UNARY and t.type == OP else self.power()
            if self.tok.value not in _BINARY_OPS:
                return e
            pre = (e, t)
        return self.binary(self.xor_expr, ('|',), pre)

    def xor_expr(self, pre=None):
        return self.binary(self.and_expr, ('^',), pre)

    def and_expr(self, pre=None):
        return self.binary(self.shift_expr, ('&',), pre)

    def shift_expr(self, pre=None):
        return self.binary(self.arith_expr, ('<<', '>>'), pre)

    def arith_expr(self, pre=None):
        return self.binary(self.term, ('+', '-'), pre)

    def term(self, pre=None):
        return self.binary(self.factor, ('*', '/', '%', '//'), pre)

    def factor(self, pre=None):
        if pre is not None:
            return pre[0]
        t = self.tok
        if t.value in ('+', '-', '~') and t.type == OP:
            self.advance()
            return Node('UnaryOp', t.line, t.col, op=t.value, operand=self.factor())
        return self.power()

    def power(self):
        first = self.tok
        e = self.atom()
        trailed = False
        while self.tok.value in _TRAILERS:
            trailed = True
            e = self.trailer(e, first)
        if self.tok.value == '**':
            self.advance()
            e = Node('BinOp', first.line, first.col, op='**', left=e, right=self.factor())
            trailed = True
        if trailed:
            e.paren = False
        return e

    def trailer(self, e, first):
        t = self.tok
        self.i += 1
        self.tok = self.toks[self.i]
        if t.value == '.':
            name = self.expect_name()
            return Node('Attribute', first.line, first.col, value=e, attr=name.value)
        if t.value == '(':
            return self.call(e, first)
        subs = [self.subscript()]
        tuple_form = False
        while self.tok.value == ',':
            self.advance()
            tuple_form = True
            if self.tok.value == ']':
                break
            subs.append(self.subscript())
        self.expect_op(']')
        return Node('Subscript', first.line, first.col, value=e, subs=subs,
                    tuple_form=tuple_form)

    def subscript(self):
        t = self.tok
        if t.is_op('.') and self.peek().is_op('.') and self.peek(2).is_op('.'):
            self.skip(3)
            return Node('EllipsisItem', t.line, t.col)
        lower = upper = stride = None
        if self.tok.value != ':':
            lower = self.test()
            if self.tok.value != ':':
                return lower
        self.advance()
        if self.starts_test():
            upper = self.test()
        has_stride = False
        if self.tok.value == ':':
            self.advance()
            has_stride = True
            if self.starts_test():
                stride = self.test()
        return Node('SliceItem', t.line, t.col, lower=lower, upper=upper, stride=stride,
                    has_stride=has_stride)

    def call(self, func, first):
        args = []
        keywords = []
        star = dstar = None
        kwnames = set()
        while self.tok.value != ')':
            v = self.tok.value
            if v == '*':
                self.advance()
                star = self.test()
                if self.tok.value == ',':
                    self.advance()
                    if self.tok.value != '**':
                        raise self.error()
                    self.advance()
                    dstar = self.test()
                break
            if v == '**':
                self.advance()
                dstar = self.test()
                break
            a = self.test()
            v = self.tok.value
            if v == 'for':
                raise self.error(later('generator expressions are'))
            if v == '=':
                self.advance()
                if a.kind == 'Lambda':
                    raise self.error_at('lambda cannot contain assignment', a.line, a.col)
                if a.kind != 'Name' or a.paren:
                    raise self.error_at("keyword can't be an expression", a.line, a.col)
                if a.id in kwnames:
                    raise self.error_at('duplicate keyword argument', a.line, a.col)
                kwnames.add(a.id)
                keywords.append((a, self.test()))
            else:
                if keywords:
                    raise self.error_at('non-keyword arg after keyword arg', a.line, a.col)
                args.append(a)
            if self.tok.value != ',':
                break
            self.advance()
        self.expect_op(')')
        if len(args) > 255 or len(keywords) > 255:
            raise self.error_at('more than 255 arguments', first.line, first.col)
        return Node('Call', first.line, first.col, func=func, args=args, keywords=keywords,
                    star=star, dstar=dstar)

    def atom(self):
        t = self.tok
        if t.type == NAME:
            if t.value in KEYWORDS:
                raise self.unexpected()
            self.i += 1
            self.tok = self.toks[self.i]
            return Node('Name', t.line, t.col, id=t.value)
        if t.type == NUMBER:
            self.i += 1
            self.tok = self.toks[self.i]
            return Node('Num', t.line, t.col, text=t.value)
        if t.type == STRING:
            return self.strings()
        if t.type != OP:
            raise self.unexpected()
        if t.value == '(':
            self.advance()
            if self.tok.value == ')':
                self.advance()
                return Node('Tuple', t.line, t.col, elts=[])
            e = self.test()
            if self.tok.value == 'for':
                raise self.error(later('generator expressions are'))
            if self.tok.value == ',':
                elts = [e]
                while self.tok.value == ',':
                    self.advance()
                    if self.tok.value == ')':
                        break
                    elts.append(self.test())
                e = Node('Tuple', t.line, t.col, elts=elts)
            self.expect_op(')')
            e.paren = True
            return e
        if t.value == '[':
            self.advance()
            return self.listmaker(t)
        if t.value == '{':
            self.advance()
            return self.dictmaker(t)
        if t.value == '`':
            self.advance()
            e = self.testlist1()
            self.expect_op('`')
            return Node('Backquote', t.line, t.col, value=e)
        raise self.unexpected()

    def testlist1(self):
        first = self.tok
        e = self.test()
        if self.tok.value != ',':
            return e
        elts = [e]
        while self.tok.value == ',':
            self.advance()
            elts.append(self.test())
        return Node('Tuple', first.line, first.col, elts=elts)

    def strings(self):
        first = self.tok
        parts = []
        while self.tok.type == STRING:
            t = self.advance()
            try:
                parts.append(decode_string(t.value, self.encoding))
            except LiteralError as e:
                err = self.error(str(e), t)
                err.origin = 'literal'     # 2.3's string decoders raised their own errors
                err.token = t.value
                raise err
        if len(parts) == 1:
            return Node('Str', first.line, first.col, value=parts[0][1], ntokens=1)
        if any(u for u, _ in parts):
            out = []
            for u, v in parts:
                if not u:
                    try:
                        v = v.decode('ascii')
                    except UnicodeDecodeError:
                        raise self.error('non-ASCII str literal joined to a unicode literal '
                                         '(ascii codec cannot decode it)', first)
                out.append(v)
            value = ''.join(out)
        else:
            value = b''.join(v for _, v in parts)
        return Node('Str', first.line, first.col, value=value, ntokens=len(parts))

    def listmaker(self, t):
        if self.tok.value == ']':
            self.advance()
            return Node('List', t.line, t.col, elts=[])
        e = self.test()
        if self.tok.value == 'for':
            clauses = []
            while True:
                if self.tok.value == 'for':
                    f = self.advance()
                    target = self.exprlist()
                    self.check_assign(target, 'assign')
                    self.expect_kw('in')
                    it = self.testlist_safe()
                    clauses.append(Node('ListFor', f.line, f.col, target=target, iter=it))
                elif self.tok.value == 'if':
                    f = self.advance()
                    clauses.append(Node('ListIf', f.line, f.col, test=self.test(True)))
                else:
                    break
            self.expect_op(']')
            return Node('ListComp', t.line, t.col, elt=e, clauses=clauses)
        elts = [e]
        while self.tok.value == ',':
            self.advance()
            if self.tok.value == ']':
                break
            elts.append(self.test())
        self.expect_op(']')
        return Node('List', t.line, t.col, elts=elts)

    def testlist_safe(self):
        first = self.tok
        e = self.test(True)
        if self.tok.value != ',':
            return e
        elts = [e]
        while self.tok.value == ',':
            self.advance()
            if not self.starts_test():
                if len(elts) == 1:
                    raise self.error()
                break
            elts.append(self.test(True))
        return Node('Tuple', first.line, first.col, elts=elts)

    def dictmaker(self, t):
        items = []
        while self.tok.value != '}':
            k = self.test()
            if self.tok.value != ':':
                if self.tok.value in (',', '}') or self.tok.value == 'for':
                    raise self.error(later('set displays and comprehensions are'))
                raise self.unexpected()
            self.advance()
            v = self.test()
            if self.tok.value == 'for':
                raise self.error(later('dict comprehensions are'))
            items.append((k, v))
            if self.tok.value != ',':
                break
            self.advance()
        self.expect_op('}')
        return Node('Dict', t.line, t.col, items=items)


class TooDeep(Exception):
    def __init__(self, line, col):
        self.line = line
        self.col = col


def parse(tokens, filename, lines, encoding, mode='exec'):
    p = Parser(tokens, filename, lines, encoding)
    try:
        if mode == 'eval':
            return p.parse_eval()
        if mode == 'single':
            return p.parse_single()
        return p.parse_file()
    except RecursionError:
        raise TooDeep(p.tok.line, p.tok.col)
