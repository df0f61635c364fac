"""operator: 2.3's functions for the interpreter's operators.

Each operation runs as 2.3 code compiled at start-up, so coercion, classic
instances' special methods, int overflow into long and classic division all
behave exactly as the same expression would in a script.  The host wrapper
only checks the arguments the way 2.3's C functions did.
"""
from .. import exceptions23 as _exc
from .. import classes23 as _classes
from ._shared import new_module as _new_module

_E = _exc.module

_DOC = ('Operator interface.\n\nThis module exports a set of functions implemented in C '
        'corresponding\nto the intrinsic operators of Python.  For example, operator.add(x, y)\n'
        'is equivalent to the expression x+y.  The function names are those\nused for special '
        'class methods; variants without leading and trailing\n\'__\' are also provided for '
        'convenience.')

# The operations, in 2.3's own language.
_SOURCE = b'''
def _x_abs(a): return abs(a)
def _x_add(a, b): return a + b
def _x_and_(a, b): return a & b
def _x_concat(a, b): return a + b
def _x_contains(a, b): return b in a
def _x_countOf(a, b):
    n = 0
    for x in a:
        if x == b:
            n = n + 1
    return n
def _x_delitem(a, b): del a[b]
def _x_delslice(a, b, c): del a[b:c]
def _x_div(a, b): return a / b
def _x_eq(a, b): return a == b
def _x_floordiv(a, b): return a // b
def _x_ge(a, b): return a >= b
def _x_getitem(a, b): return a[b]
def _x_getslice(a, b, c): return a[b:c]
def _x_gt(a, b): return a > b
def _x_indexOf(a, b):
    i = 0
    for x in a:
        if x == b:
            return i
        i = i + 1
    raise ValueError('sequence.index(x): x not in sequence')
def _x_inv(a): return ~a
def _x_invert(a): return ~a
def _x_is_(a, b): return a is b
def _x_is_not(a, b): return a is not b
def _x_le(a, b): return a <= b
def _x_lshift(a, b): return a << b
def _x_lt(a, b): return a < b
def _x_mod(a, b): return a % b
def _x_mul(a, b): return a * b
def _x_ne(a, b): return a != b
def _x_neg(a): return -a
def _x_not_(a): return not a
def _x_or_(a, b): return a | b
def _x_pos(a): return +a
def _x_pow(a, b): return a ** b
def _x_repeat(a, b): return a * b
def _x_rshift(a, b): return a >> b
def _x_sequenceIncludes(a, b): return b in a
def _x_setitem(a, b, c): a[b] = c
def _x_setslice(a, b, c, d): a[b:c] = d
def _x_sub(a, b): return a - b
def _x_truth(a): return not not a
def _x_xor(a, b): return a ^ b
'''

_TRUEDIV_SOURCE = b'''from __future__ import division
def _x_truediv(a, b): return a / b
'''

_TABLE = (
    ('__abs__', 'abs(a) -- Same as abs(a).', ('one', '__abs__', 1)),
    ('__add__', 'add(a, b) -- Same as a + b.', ('unpack', 'op_add', 2)),
    ('__and__', 'and_(a, b) -- Same as a & b.', ('unpack', 'op_and_', 2)),
    ('__concat__', 'concat(a, b) -- Same as a + b, for a and b sequences.', ('unpack', 'op_concat', 2)),
    ('__contains__', 'contains(a, b) -- Same as b in a (note reversed operands).', ('unpack', 'op_contains', 2)),
    ('__delitem__', 'delitem(a, b) -- Same as del a[b].', ('unpack', 'op_delitem', 2)),
    ('__delslice__', 'delslice(a, b, c) -- Same as del a[b:c].', ('parse', 'delslice', 3)),
    ('__div__', 'div(a, b) -- Same as a / b when __future__.division is not in effect.', ('unpack', 'op_div', 2)),
    ('__eq__', 'eq(a, b) -- Same as a==b.', ('unpack', 'op_eq', 2)),
    ('__floordiv__', 'floordiv(a, b) -- Same as a // b.', ('unpack', 'op_floordiv', 2)),
    ('__ge__', 'ge(a, b) -- Same as a>=b.', ('unpack', 'op_ge', 2)),
    ('__getitem__', 'getitem(a, b) -- Same as a[b].', ('unpack', 'op_getitem', 2)),
    ('__getslice__', 'getslice(a, b, c) -- Same as a[b:c].', ('parse', 'getslice', 3)),
    ('__gt__', 'gt(a, b) -- Same as a>b.', ('unpack', 'op_gt', 2)),
    ('__inv__', 'inv(a) -- Same as ~a.', ('one', '__inv__', 1)),
    ('__invert__', 'invert(a) -- Same as ~a.', ('one', '__invert__', 1)),
    ('__le__', 'le(a, b) -- Same as a<=b.', ('unpack', 'op_le', 2)),
    ('__lshift__', 'lshift(a, b) -- Same as a << b.', ('unpack', 'op_lshift', 2)),
    ('__lt__', 'lt(a, b) -- Same as a<b.', ('unpack', 'op_lt', 2)),
    ('__mod__', 'mod(a, b) -- Same as a % b.', ('unpack', 'op_mod', 2)),
    ('__mul__', 'mul(a, b) -- Same as a * b.', ('unpack', 'op_mul', 2)),
    ('__ne__', 'ne(a, b) -- Same as a!=b.', ('unpack', 'op_ne', 2)),
    ('__neg__', 'neg(a) -- Same as -a.', ('one', '__neg__', 1)),
    ('__not__', 'not_(a) -- Same as not a.', ('one', '__not__', 1)),
    ('__or__', 'or_(a, b) -- Same as a | b.', ('unpack', 'op_or_', 2)),
    ('__pos__', 'pos(a) -- Same as +a.', ('one', '__pos__', 1)),
    ('__pow__', 'pow(a, b) -- Same as a**b.', ('unpack', 'pow', 2)),
    ('__repeat__', 'repeat(a, b) -- Return a * b, where a is a sequence, and b is an integer.', ('parse', 'op_repeat', 2)),
    ('__rshift__', 'rshift(a, b) -- Same as a >> b.', ('unpack', 'op_rshift', 2)),
    ('__setitem__', 'setitem(a, b, c) -- Same as a[b] = c.', ('unpack', 'op_setitem', 3)),
    ('__setslice__', 'setslice(a, b, c, d) -- Same as a[b:c] = d.', ('parse', 'setslice', 4)),
    ('__sub__', 'sub(a, b) -- Same as a - b.', ('unpack', 'op_sub', 2)),
    ('__truediv__', 'truediv(a, b) -- Same as a / b when __future__.division is in effect.', ('unpack', 'op_truediv', 2)),
    ('__xor__', 'xor(a, b) -- Same as a ^ b.', ('unpack', 'op_xor', 2)),
    ('abs', 'abs(a) -- Same as abs(a).', ('one', 'abs', 1)),
    ('add', 'add(a, b) -- Same as a + b.', ('unpack', 'op_add', 2)),
    ('and_', 'and_(a, b) -- Same as a & b.', ('unpack', 'op_and_', 2)),
    ('concat', 'concat(a, b) -- Same as a + b, for a and b sequences.', ('unpack', 'op_concat', 2)),
    ('contains', 'contains(a, b) -- Same as b in a (note reversed operands).', ('unpack', 'op_contains', 2)),
    ('countOf', 'countOf(a, b) -- Return the number of times b occurs in a.', ('unpack', 'countOf', 2)),
    ('delitem', 'delitem(a, b) -- Same as del a[b].', ('unpack', 'op_delitem', 2)),
    ('delslice', 'delslice(a, b, c) -- Same as del a[b:c].', ('parse', 'delslice', 3)),
    ('div', 'div(a, b) -- Same as a / b when __future__.division is not in effect.', ('unpack', 'op_div', 2)),
    ('eq', 'eq(a, b) -- Same as a==b.', ('unpack', 'op_eq', 2)),
    ('floordiv', 'floordiv(a, b) -- Same as a // b.', ('unpack', 'op_floordiv', 2)),
    ('ge', 'ge(a, b) -- Same as a>=b.', ('unpack', 'op_ge', 2)),
    ('getitem', 'getitem(a, b) -- Same as a[b].', ('unpack', 'op_getitem', 2)),
    ('getslice', 'getslice(a, b, c) -- Same as a[b:c].', ('parse', 'getslice', 3)),
    ('gt', 'gt(a, b) -- Same as a>b.', ('unpack', 'op_gt', 2)),
    ('indexOf', 'indexOf(a, b) -- Return the first index of b in a.', ('unpack', 'indexOf', 2)),
    ('inv', 'inv(a) -- Same as ~a.', ('one', 'inv', 1)),
    ('invert', 'invert(a) -- Same as ~a.', ('one', 'invert', 1)),
    ('isCallable', 'isCallable(a) -- Same as callable(a).', ('one', 'isCallable', 1)),
    ('isMappingType', 'isMappingType(a) -- Return True if a has a mapping type, False otherwise.', ('one', 'isMappingType', 1)),
    ('isNumberType', 'isNumberType(a) -- Return True if a has a numeric type, False otherwise.', ('one', 'isNumberType', 1)),
    ('isSequenceType', 'isSequenceType(a) -- Return True if a has a sequence type, False otherwise.', ('one', 'isSequenceType', 1)),
    ('is_', 'is_(a, b) -- Same as a is b.', ('unpack', 'is_', 2)),
    ('is_not', 'is_not(a, b) -- Same as a is not b.', ('unpack', 'is_not', 2)),
    ('le', 'le(a, b) -- Same as a<=b.', ('unpack', 'op_le', 2)),
    ('lshift', 'lshift(a, b) -- Same as a << b.', ('unpack', 'op_lshift', 2)),
    ('lt', 'lt(a, b) -- Same as a<b.', ('unpack', 'op_lt', 2)),
    ('mod', 'mod(a, b) -- Same as a % b.', ('unpack', 'op_mod', 2)),
    ('mul', 'mul(a, b) -- Same as a * b.', ('unpack', 'op_mul', 2)),
    ('ne', 'ne(a, b) -- Same as a!=b.', ('unpack', 'op_ne', 2)),
    ('neg', 'neg(a) -- Same as -a.', ('one', 'neg', 1)),
    ('not_', 'not_(a) -- Same as not a.', ('one', 'not_', 1)),
    ('or_', 'or_(a, b) -- Same as a | b.', ('unpack', 'op_or_', 2)),
    ('pos', 'pos(a) -- Same as +a.', ('one', 'pos', 1)),
    ('pow', 'pow(a, b) -- Same as a**b.', ('unpack', 'pow', 2)),
    ('repeat', 'repeat(a, b) -- Return a * b, where a is a sequence, and b is an integer.', ('parse', 'op_repeat', 2)),
    ('rshift', 'rshift(a, b) -- Same as a >> b.', ('unpack', 'op_rshift', 2)),
    ('sequenceIncludes', 'sequenceIncludes(a, b) -- Same as b in a (note reversed operands; deprecated).', ('unpack', 'sequenceIncludes', 2)),
    ('setitem', 'setitem(a, b, c) -- Same as a[b] = c.', ('unpack', 'op_setitem', 3)),
    ('setslice', 'setslice(a, b, c, d) -- Same as a[b:c] = d.', ('parse', 'setslice', 4)),
    ('sub', 'sub(a, b) -- Same as a - b.', ('unpack', 'op_sub', 2)),
    ('truediv', 'truediv(a, b) -- Same as a / b when __future__.division is in effect.', ('unpack', 'op_truediv', 2)),
    ('truth', 'truth(a) -- Return True if a is true, False otherwise.', ('one', 'truth', 1)),
    ('xor', 'xor(a, b) -- Same as a ^ b.', ('unpack', 'op_xor', 2)),
)


def _is_number(v):
    if isinstance(v, (int, float, complex)):
        return True
    if _classes.is_classic_instance(v):
        return True
    t = type(v)
    if isinstance(v, (str, list, tuple, dict)) or v is None:
        return False
    return hasattr(t, '__int__') or hasattr(t, '__float__')


def _xrange_type():
    from .. import builtins23
    return getattr(builtins23, 'xrange', ())


def _is_sequence(v):
    if isinstance(v, (str, list, tuple)):
        return True
    if _classes.is_classic_instance(v):
        return True
    if isinstance(v, (dict, type)) or _classes.is_classic_class(v):
        return False
    if isinstance(v, _xrange_type() or ()):
        return True
    return hasattr(type(v), '__getitem__')


def _is_mapping(v):
    if isinstance(v, (str, list, tuple, dict)):
        return True
    if _classes.is_classic_instance(v):
        return True
    if isinstance(v, type) or _classes.is_classic_class(v):
        return False
    if isinstance(v, _xrange_type() or ()):
        return False
    return hasattr(type(v), '__getitem__')


def _int(v):
    from .. import modules23
    return modules23.to_int(v)


def _iterable(v):
    try:
        iter(v)
    except TypeError:
        raise _E.TypeError('iterable argument required')


def _compile(importer, source):
    import py23c
    code = importer.native.loads(py23c.dumps(py23c.compile(source, '<operator>')))
    g = {'__name__': 'operator', '__builtins__': importer.modules.get('__builtin__')}
    importer.native.run_code(code, g)
    return g


def _count_error(kind, cname, want, got):
    if kind == 'unpack':
        return _E.TypeError('%s expected %d arguments, got %d' % (cname, want, got))
    if kind == 'one':
        return _E.TypeError('%s() takes exactly one argument (%d given)' % (cname, got))
    return _E.TypeError('%s() takes exactly %d argument%s (%d given)'
                        % (cname, want, '' if want == 1 else 's', got))


def _wrap(name, doc, kind, cname, want, impl):
    def op(*args, **kw):
        if kw:
            raise _E.TypeError('%s() takes no keyword arguments' % name)
        if len(args) != want:
            raise _count_error(kind, cname, want, len(args))
        return impl(*args)
    op.__name__ = op.__qualname__ = name
    op.__doc__ = doc
    return op


def make(importer):
    g = _compile(importer, _SOURCE)
    g.update(_compile(importer, _TRUEDIV_SOURCE))
    legacy = {k[3:]: v for k, v in g.items() if k.startswith('_x_')}

    def concat(a, b):
        if not _is_sequence(a):
            raise _E.TypeError("object can't be concatenated")
        return legacy['concat'](a, b)

    def repeat(a, b):
        if not _is_sequence(a):
            raise _E.TypeError("object can't be repeated")
        return legacy['repeat'](a, _int(b))

    def counted(key):
        def f(a, b):
            _iterable(a)
            return legacy[key](a, b)
        return f

    def sliced(key):
        def f(a, b, c, *rest):
            return legacy[key](a, _int(b), _int(c), *rest)
        return f

    def contains(key):
        def f(a, b):
            if not hasattr(type(a), '__contains__'):
                _iterable(a)
            return bool(legacy[key](a, b))
        return f

    special = {
        'concat': concat, 'repeat': repeat, 'indexOf': counted('indexOf'),
        'countOf': counted('countOf'), 'getslice': sliced('getslice'),
        'setslice': sliced('setslice'), 'delslice': sliced('delslice'),
        'contains': contains('contains'), 'sequenceIncludes': contains('sequenceIncludes'),
        'isCallable': callable, 'isNumberType': _is_number,
        'isSequenceType': _is_sequence, 'isMappingType': _is_mapping,
    }
    mod = _new_module('operator', _DOC)
    for name, doc, (kind, cname, want) in _TABLE:
        key = doc.split('(', 1)[0]
        impl = special.get(key) or legacy[key]
        setattr(mod, name, _wrap(name, doc, kind, cname, want, impl))
    return mod
