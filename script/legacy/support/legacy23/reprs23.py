"""2.3's repr() and str() of host objects, and 2.3's type names.

Nested lists, tuples and dicts are walked with an explicit stack, so deep
nesting cannot exhaust the C stack; only user ``__repr__``/``__str__``
methods recurse, and those are counted.
"""

import math
from . import hosttypes as types

from . import types23
from .classes23 import classobj, InstanceType, is_mapped, classic_getattr

MAX_DEPTH = 1000
_depth = 0


# ---------------------------------------------------------------------------
# Type names as 2.3 spells them in reprs and messages

def _iter_type(obj):
    return type(iter(obj))


_TYPE_NAMES = {
    type(None): 'NoneType', bool: 'bool', int: 'int', float: 'float',
    complex: 'complex', str: 'str', tuple: 'tuple', list: 'list', dict: 'dict',
    type: 'type', object: 'object', slice: 'slice', range: 'xrange',
    types.FunctionType: 'function', types.LambdaType: 'function',
    types.MethodType: 'instancemethod',
    types.BuiltinFunctionType: 'builtin_function_or_method',
    types.ModuleType: 'module', types23.module: 'module', types.CodeType: 'code', types.FrameType: 'frame',
    types.TracebackType: 'traceback', types.GeneratorType: 'generator',
    types.CellType: 'cell', types.MappingProxyType: 'dictproxy',
    type(Ellipsis): 'ellipsis', type(NotImplemented): 'NotImplementedType',
    property: 'property', staticmethod: 'staticmethod', classmethod: 'classmethod',
    super: 'super', enumerate: 'enumerate',
    _iter_type([]): 'listiterator', _iter_type(()): 'tupleiterator',
    _iter_type({}): 'dictionary-iterator', type(iter({}.values())): 'dictionary-iterator',
    type(iter({}.items())): 'dictionary-iterator', _iter_type(range(1)): 'rangeiterator',
    type(iter(lambda: 0, 0)): 'callable-iterator', _iter_type(''): 'iterator',
    _iter_type('\u1234'): 'iterator',
    classobj: 'classobj', InstanceType: 'instance',
}


def type_name(t):
    """2.3's name for the type t."""
    if t is types23.unicode23:
        return 'unicode'
    if t is types23.long23:
        return 'long'
    name = _TYPE_NAMES.get(t)
    return name if name is not None else t.__name__


def typename23(obj):
    """2.3's name for the type of obj, as used in error messages."""
    t = type(obj)
    if isinstance(t, classobj):
        return 'instance'
    if t is int and types23.is_long(obj):
        return 'long'
    return type_name(t)


def _addr(obj):
    return '0x%x' % id(obj)


# ---------------------------------------------------------------------------
# Scalars

def _escape_table():
    table = []
    for i in range(256):
        c = chr(i)
        if c == '\\':
            table.append('\\\\')
        elif c == '\t':
            table.append('\\t')
        elif c == '\n':
            table.append('\\n')
        elif c == '\r':
            table.append('\\r')
        elif i < 0x20 or i >= 0x7f:
            table.append('\\x%02x' % i)
        else:
            table.append(c)
    return table


_STR_ESC = _escape_table()


def _quote(s):
    return '"' if "'" in s and '"' not in s else "'"


def repr_str(s):
    q = _quote(s)
    out = [q]
    for c in s:
        o = ord(c)
        if c == q:
            out.append('\\' + c)
        elif o < 256:
            out.append(_STR_ESC[o])
        else:
            # not a valid 2.3 str; shown readably rather than failing
            out.append('\\u%04x' % o)
    out.append(q)
    return ''.join(out)


def repr_unicode(s):
    q = _quote(s)
    out = ['u', q]
    for c in s:
        o = ord(c)
        if c == q:
            out.append('\\' + c)
        elif o < 256:
            out.append(_STR_ESC[o])
        elif o < 0x10000:
            out.append('\\u%04x' % o)
        else:
            out.append('\\U%08x' % o)
    out.append(q)
    return ''.join(out)


def repr_int(v):
    if type(v) is bool:
        return 'True' if v else 'False'
    if types23.is_long(v):
        return '%dL' % v
    return '%d' % v


def str_int(v):
    if type(v) is bool:
        return 'True' if v else 'False'
    return '%d' % v


def format_float(x, prec):
    """%.<prec>g as 2.3 printed it, '.0' added to a digits-only text."""
    if x != x:
        # glibc's printf spells NaN with its sign; this is what 2.3 on Linux
        # showed (the Windows runtime printed -1.#IND / 1.#QNAN instead)
        return '-nan' if math.copysign(1.0, x) < 0 else 'nan'
    if math.isinf(x):
        return '-inf' if x < 0 else 'inf'
    s = '%.*g' % (prec, x)
    if s.lstrip('-').isdigit():
        s += '.0'
    return s


def _complex_part(x, prec, sign):
    if x != x or math.isinf(x):
        text = format_float(x, prec)
        return '+' + text if sign and text[0] != '-' else text
    return ('%+.*g' if sign else '%.*g') % (prec, x)


def format_complex(z, prec):
    if z.real == 0:
        return _complex_part(z.imag, prec, False) + 'j'
    return '(%s%sj)' % (_complex_part(z.real, prec, False),
                        _complex_part(z.imag, prec, True))


# ---------------------------------------------------------------------------
# Objects with fixed 2.3 forms

def _module_repr(m):
    d = getattr(m, '__dict__', {})
    name = d.get('__name__')
    if not isinstance(name, str):
        name = '?'
    f = d.get('__file__')
    if not isinstance(f, str):
        return "<module '%s' (built-in)>" % name
    return "<module '%s' from '%s'>" % (name, f)


def _name_of(obj, *attrs):
    for a in attrs:
        try:
            v = getattr(obj, a)
        except Exception:
            continue
        if isinstance(v, str):
            return v
    return '?'


def _function_repr(f):
    return '<function %s at %s>' % (_name_of(f, 'func_name', '__name__'), _addr(f))


def _method_repr(m):
    func = getattr(m, '__func__', getattr(m, 'im_func', None))
    fname = _name_of(func, 'func_name', '__name__')
    self = getattr(m, '__self__', getattr(m, 'im_self', None))
    klass = getattr(m, 'im_class', None)
    if klass is None and self is not None:
        klass = type(self)
    kname = '?' if klass is None else _name_of(klass, '__name__')
    if self is None:
        return '<unbound method %s.%s>' % (kname, fname)
    return '<bound method %s.%s of %s>' % (kname, fname, repr23(self))


def _builtin_repr(f):
    self = getattr(f, '__self__', None)
    if self is None or isinstance(self, types.ModuleType) or types23.is_builtin_body(self):
        return '<built-in function %s>' % f.__name__
    return '<built-in method %s of %s object at %s>' % (
        f.__name__, typename23(self), _addr(self))


def _is_heap(t):
    return bool(t.__flags__ & (1 << 9))


def _type_repr(t):
    if isinstance(t, classobj):
        return classobj.__repr__(t)
    if t in _TYPE_NAMES or t is types23.unicode23 or t is types23.long23:
        return "<type '%s'>" % type_name(t)
    mod = t.__dict__.get('__module__') if _is_heap(t) else t.__module__
    kind = 'class' if _is_heap(t) else 'type'
    if isinstance(mod, str) and mod not in ('__builtin__', 'builtins'):
        return "<%s '%s.%s'>" % (kind, mod, t.__name__)
    return "<%s '%s'>" % (kind, t.__name__)


def _range_repr(r):
    if r.start == 0 and r.step == 1:
        return 'xrange(%d)' % len(r)
    if r.step == 1:
        return 'xrange(%d, %d)' % (r.start, r.start + len(r))
    return 'xrange(%d, %d, %d)' % (r.start, r.start + len(r) * r.step, r.step)


def _slice_repr(s):
    return 'slice(%s, %s, %s)' % (repr23(s.start), repr23(s.stop), repr23(s.step))


def default_instance_repr(inst):
    """2.3's repr of a classic instance without __repr__."""
    cls = type(inst)
    mod = cls.__dict__.get('__module__')
    if not isinstance(mod, str):
        mod = '?'
    return '<%s.%s instance at %s>' % (mod, cls.__name__, _addr(inst))


def _object_repr(obj):
    t = type(obj)
    mod = t.__dict__.get('__module__') if _is_heap(t) else None
    if isinstance(mod, str) and mod not in ('__builtin__', 'builtins'):
        return '<%s.%s object at %s>' % (mod, t.__name__, _addr(obj))
    return '<%s object at %s>' % (type_name(t), _addr(obj))


_SCALAR_REPR = {
    str: repr_str, int: repr_int, bool: repr_int,
    float: lambda x: format_float(x, 17), complex: lambda z: format_complex(z, 17),
    type(None): lambda o: 'None', type(Ellipsis): lambda o: 'Ellipsis',
    type(NotImplemented): lambda o: 'NotImplemented',
    types.ModuleType: _module_repr, types.FunctionType: _function_repr,
    types.MethodType: _method_repr, types.BuiltinFunctionType: _builtin_repr,
    type: _type_repr, classobj: _type_repr, range: _range_repr, slice: _slice_repr,
    object: _object_repr,
}

_SCALAR_STR = {
    str: lambda s: s, int: str_int, bool: str_int,
    float: lambda x: format_float(x, 12), complex: lambda z: format_complex(z, 12),
    classobj: classobj.__str__,
}

_CONTAINERS = (list, tuple, dict)


# ---------------------------------------------------------------------------
# Finding what a type does for repr/str

def _checked(result, what):
    if isinstance(result, types23.unicode23):
        return _ascii(result)
    if not isinstance(result, str):
        raise TypeError('%s returned non-string (type %s)' % (what, typename23(result)))
    return str(result)


def _ascii(u):
    for i, c in enumerate(u):
        if ord(c) >= 128:
            raise UnicodeEncodeError('ascii', str(u), i, i + 1, 'ordinal not in range(128)')
    return str(u)


def _resolve(t, name):
    """What t does for repr ('__repr__') or str ('__str__').

    Returns ('call', func), ('builtin', key) or ('host', None).
    """
    table = _SCALAR_REPR if name == '__repr__' else _SCALAR_STR
    for k in t.__mro__:
        if k is types23.unicode23:
            return ('builtin', 'unicode')
        if k is types23.long23:
            return ('builtin', 'long')
        if k in _CONTAINERS:
            return ('builtin', k)
        if k in table:
            return ('builtin', table[k])
        if name == '__str__' and k in _SCALAR_REPR:
            return ('repr', None)
        v = k.__dict__.get(name)
        if v is not None and not is_mapped(v):
            if k is InstanceType:
                continue
            if _is_heap(k):
                return ('call', v)
            if name == '__str__' and k.__dict__.get('__repr__') is not None \
                    and k.__str__ is object.__str__:
                return ('repr', None)
            return ('host', None)
    return ('host', None)


def _repr_leaf(obj):
    """repr of anything that is not a plain container; None for containers."""
    t = type(obj)
    f = _SCALAR_REPR.get(t)
    if f is not None and t is not object:
        return f(obj)
    if t in _CONTAINERS:
        return None
    if isinstance(t, classobj):
        try:
            meth = classic_getattr(obj, '__repr__')
        except AttributeError:
            return default_instance_repr(obj)
        return _checked(_call(meth), '__repr__')
    if t.__name__ == 'function' and not _is_heap(t):
        return _function_repr(obj)
    how, what = _resolve(t, '__repr__')
    if how == 'call':
        return _checked(_call(what, obj), '__repr__')
    if how == 'builtin':
        if what == 'unicode':
            return repr_unicode(obj)
        if what == 'long':
            return '%dL' % obj
        if what in _CONTAINERS:
            return None
        return what(obj)
    return _checked(repr(obj), '__repr__')


def _call(func, *args):
    global _depth
    if _depth >= MAX_DEPTH:
        raise RuntimeError('maximum recursion depth exceeded')
    _depth += 1
    try:
        return func(*args)
    finally:
        _depth -= 1


def _kind(obj):
    t = type(obj)
    if t in _CONTAINERS:
        return t
    if isinstance(t, classobj):
        return None
    for k in t.__mro__:
        if k in _CONTAINERS:
            return k
        v = k.__dict__.get('__repr__')
        if v is not None and not is_mapped(v):
            return None
    return None


def repr23(obj):
    """2.3's repr(obj)."""
    leaf = _repr_leaf(obj) if _kind(obj) is None else None
    if leaf is not None:
        return leaf
    out = []
    active = set()
    todo = [('obj', obj)]
    while todo:
        tag, x = todo.pop()
        if tag == 'lit':
            out.append(x)
            continue
        if tag == 'leave':
            active.discard(x)
            continue
        kind = _kind(x)
        if kind is None:
            out.append(_repr_leaf(x))
            continue
        if kind is tuple:
            items = list(tuple.__iter__(x))
            opening, closing = '(', ',)' if len(items) == 1 else ')'
            pieces = [('obj', i) for i in items]
        else:
            if id(x) in active:
                out.append('[...]' if kind is list else '{...}')
                continue
            active.add(id(x))
            todo.append(('leave', id(x)))
            if kind is list:
                opening, closing = '[', ']'
                pieces = [('obj', i) for i in list.__iter__(x)]
            else:
                opening, closing = '{', '}'
                pieces = []
                for k, v in list(dict.items(x)):
                    pieces += [('obj', k), ('lit', ': '), ('obj', v)]
        todo.append(('lit', closing))
        step = 3 if kind is dict else 1
        for i in range(len(pieces) - step, -1, -step):
            todo.extend(reversed(pieces[i:i + step]))
            if i:
                todo.append(('lit', ', '))
        todo.append(('lit', opening))
    return ''.join(out)


def str23(obj):
    """2.3's str(obj)."""
    t = type(obj)
    f = _SCALAR_STR.get(t)
    if f is not None:
        return f(obj)
    if isinstance(t, classobj):
        try:
            meth = classic_getattr(obj, '__str__')
        except AttributeError:
            return repr23(obj)
        return _checked(_call(meth), '__str__')
    how, what = _resolve(t, '__str__')
    if how == 'call':
        return _checked(_call(what, obj), '__str__')
    if how == 'builtin':
        if what == 'unicode':
            return _ascii(obj)
        if what == 'long':
            return '%d' % obj
        if what in _CONTAINERS:
            return repr23(obj)
        return what(obj)
    if how == 'repr':
        return repr23(obj)
    return _checked(str(obj), '__str__')
