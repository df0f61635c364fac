"""Syntax tree for Python 2.3 source.

One generic node class keeps the parser, symbol table and code generator
small: ``kind`` names the construct, the remaining attributes are its parts.
Every node carries the 1-based line and 0-based column of its first token.

Expression kinds: Name(id), Num(value, text), Str(value, ntokens),
Tuple(elts), List(elts), Dict(items), Backquote(value), Attribute(value, attr),
Subscript(value, subs, tuple_form), SliceItem(lower, upper, stride, has_stride),
EllipsisItem, Call(func, args, keywords, star, dstar), Lambda(args, body),
BinOp(op, left, right), UnaryOp(op, operand), Not(operand),
BoolOp(op, values), Compare(left, ops, comparators), ListComp(elt, clauses).

Statement kinds: Simple(stmts) groups the small statements of one line;
ExprStmt, Assign, AugAssign, Print, Del, Pass, Break, Continue, Return, Yield,
Raise, Global, Exec, Assert, Import, ImportFrom, If, While, For, TryExcept,
TryFinally, FunctionDef, ClassDef.

``paren`` is True on an expression written inside parentheses; 2.3 treats
such an expression differently for docstrings, constant folding and
constant-false tests.
"""


class Node:
    paren = False       # set on the node only when written in parentheses

    def __init__(self, kind, line, col, **fields):
        fields['kind'] = kind
        fields['line'] = line
        fields['col'] = col
        self.__dict__ = fields

    def __repr__(self):
        fields = ', '.join('%s=%r' % (k, v) for k, v in self.__dict__.items()
                           if k not in ('kind', 'line', 'col', 'paren'))
        return '%s(%s)' % (self.kind, fields)


class Arguments:
    """Parameter list of a def or lambda.

    ``params`` holds names (str) or nested lists for tuple parameters,
    ``defaults`` the default expressions of the last len(defaults) params.
    """

    def __init__(self, params, defaults, vararg, kwarg):
        self.params = params
        self.defaults = defaults
        self.vararg = vararg
        self.kwarg = kwarg

    def hidden_name(self, k):
        """2.3's name for tuple parameter k: the index of its node in the parameter list."""
        ndef_before = max(0, k - (len(self.params) - len(self.defaults)))
        return '.%d' % (2 * k + 2 * ndef_before)


class ParenName(list):
    """A parameter written as a parenthesised lone name, ``def f((x)):``.

    2.3 still passes it through a hidden slot like a tuple parameter, but a
    parenthesis without a comma makes no tuple, so nothing is unpacked.
    """


def flatten_tuple_param(p):
    out = []
    for x in p:
        if isinstance(x, list):
            out.extend(flatten_tuple_param(x))
        else:
            out.append(x)
    return out
