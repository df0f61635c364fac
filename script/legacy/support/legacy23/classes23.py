"""Classic classes, the class builder, classic division and coerce().

A classic class is a host class whose metaclass is ``classobj``.  Every
classic hierarchy has the host class ``instance`` (InstanceType) near the end
of its lookup order, just before ``object``: it carries the defaults a 2.3
instance has (repr, the 2.3 AttributeError text) without shadowing anything a
2.3 class defines, because depth-first lookup reaches it last.

2.x-only special methods (``__nonzero__``, ``next``, ``__div__``, ``__cmp__``)
are mirrored onto the names the host calls.  The mirrors look the 2.x name up
on the instance at call time, so overriding the 2.x method in a subclass or on
the instance keeps working, and they are marked so that lookups emulating 2.3
can skip them.
"""

import math as _math
import _operator  # operator.py adds nothing used here

from . import types23

_MARK = '_legacy_mapped'
_ABSENT = object()


def _mapped(func, name):
    func.__name__ = name
    setattr(func, _MARK, True)
    return func


def is_mapped(value):
    return getattr(value, _MARK, False) is True


# The native module of the pass (set by the package's init).
native = None


def _legacy_finalizer(cls, changed=False):
    """2.3's destructor protocol for a class whose lookup finds __del__: it
    runs on every last reference, and cycles are left in gc.garbage.
    ``changed``: __del__ or the bases of an existing class changed."""
    use = getattr(native, 'use_legacy_finalizer', None)
    if use is not None and (changed or any('__del__' in c.__dict__ for c in cls.__mro__)):
        use(cls)


# ---------------------------------------------------------------------------
# The mirrors of 2.x special methods

def _check_cmp_result(r):
    # 2.3 insisted on a plain int here; a long result was refused as well
    if not isinstance(r, int) or types23.is_long(r):
        raise TypeError('comparison did not return an int')
    return r


def _make_nonzero():
    # 2.3 asked __nonzero__, else __len__, and held either to the same rules
    def __bool__(self):
        f = _truth_hook(self, '__nonzero__')
        if f is _ABSENT:
            f = _truth_hook(self, '__len__')
            if f is _ABSENT:
                return True
        r = f()
        if not isinstance(r, int) or types23.is_long(r):
            raise TypeError('__nonzero__ should return an int')
        if r < 0:
            raise ValueError('__nonzero__ should return >= 0')
        return r != 0
    return _mapped(__bool__, '__bool__')


def _truth_hook(obj, name):
    """obj.name, or _ABSENT; an attribute nothing could answer (the usual
    fate of __nonzero__) is told apart without raising AttributeError."""
    cls = type(obj)
    if getattr(cls, '__getattr__', None) is InstanceType.__getattr__ and name not in obj.__dict__:
        for klass in cls.__mro__:
            if klass is InstanceType:
                return _ABSENT
            if name in klass.__dict__:
                break
    try:
        return getattr(obj, name)
    except AttributeError:
        return _ABSENT


def _make_next():
    def __next__(self):
        return self.next()
    return _mapped(__next__, '__next__')


def _make_alias(old):
    def alias(self, other):
        return getattr(self, old)(other)
    return alias


_CMP_TESTS = {
    '__eq__': lambda r: r == 0, '__ne__': lambda r: r != 0,
    '__lt__': lambda r: r < 0, '__le__': lambda r: r <= 0,
    '__gt__': lambda r: r > 0, '__ge__': lambda r: r >= 0,
}


native = None   # _legacy, set by init()


def _dict_probing(a, b):
    """Whether a dict of 2.3 code is comparing a or b with its keys."""
    key = native.dict_probe_key() if native is not None else None
    return key is not None and (key is a or key is b)


def _make_rich(name):
    test = _CMP_TESTS[name]

    def rich(self, other):
        try:
            c = instance_compare(self, other)
        except Exception:
            # 2.3's dicts took a key comparison that failed for unequal
            if name == '__eq__' and _dict_probing(self, other):
                return False
            raise
        if c is None:
            return NotImplemented
        return test(c)
    return _mapped(rich, name)


_DIV_ALIASES = (('__div__', '__truediv__'), ('__rdiv__', '__rtruediv__'),
                ('__idiv__', '__itruediv__'))


def _real(ns, name):
    """True when ns holds a method for name that 2.3 code wrote itself."""
    v = ns.get(name)
    return v is not None and not is_mapped(v)


def _mapping_for(ns, name, classic=True):
    """The (host name, mirror) pairs to install because ns defines name."""
    out = []
    if name in _TRUTH_BY and (classic or name == '__nonzero__') and not _real(ns, '__bool__'):
        out.append(('__bool__', _make_nonzero()))
    elif name == 'next' and not _real(ns, '__next__'):
        out.append(('__next__', _make_next()))
    elif name in ('__cmp__', '__coerce__'):
        out.extend((rich, _make_rich(rich)) for rich in _CMP_TESTS
                   if not _real(ns, rich))
    for old, new in _DIV_ALIASES:
        if name == old and not _real(ns, new):
            out.append((new, _mapped(_make_alias(old), new)))
    return out


def _complex_divmod(a, b, zero_text):
    # 2.3 still had complex // and % (deprecated): the quotient with its
    # real part floored, and what that leaves
    a, b = complex(a), complex(b)
    if not b:
        raise ZeroDivisionError(zero_text)
    div = complex(_math.floor((a / b).real), 0.0)
    return div, a - b * div


def _with_complex(host, pick, zero_text):
    def op(a, b):
        if _rank(a) is not None and _rank(b) is not None and \
                (isinstance(a, complex) or isinstance(b, complex)):
            r = _complex_divmod(a, b, zero_text)
            return r if pick is None else r[pick]
        return host(a, b)
    return op


_divmod = _with_complex(divmod, None, 'complex divmod()')


def divmod23(a, b):
    if _coerces_first(a) or _coerces_first(b):
        r = classic_binop(a, b, 'divmod', False)
        if r is NotImplemented:
            raise TypeError("unsupported operand type(s) for divmod(): '%s' and '%s'"
                            % (_typename(a), _typename(b)))
        return r
    return _divmod(a, b)


def _coerces_first(obj):
    return is_classic_instance(obj) and any('__coerce__' in k.__dict__ for k in type(obj).__mro__)
_mod23 = _with_complex(_operator.mod, 1, 'complex remainder')
_floordiv23 = _with_complex(_operator.floordiv, 0, 'complex divmod()')


# Binary operators a classic class reaches through __coerce__ alone: each
# (method, reflected method, the operation with the host's rules).
_COERCED_OPS = (
    ('__add__', '__radd__', _operator.add), ('__sub__', '__rsub__', _operator.sub),
    ('__mul__', '__rmul__', _operator.mul), ('__mod__', '__rmod__', _mod23),
    ('__divmod__', '__rdivmod__', _divmod), ('__pow__', '__rpow__', pow),
    ('__lshift__', '__rlshift__', _operator.lshift), ('__rshift__', '__rrshift__', _operator.rshift),
    ('__and__', '__rand__', _operator.and_), ('__xor__', '__rxor__', _operator.xor),
    ('__or__', '__ror__', _operator.or_), ('__floordiv__', '__rfloordiv__', _floordiv23),
    ('__truediv__', '__rtruediv__', _operator.truediv),
)


def _make_coerced(opname, swapped, full):
    def mirror(self, other):
        return _classic_half(self, other, opname, swapped, full)
    return _mapped(mirror, opname)


def _coerce_mirrors(ns):
    """2.3 tried __coerce__ before every binary operator of a classic
    instance, so a class with only __coerce__ still takes part in them."""
    out = []
    for name, rname, full in _COERCED_OPS:
        if not _real(ns, name):
            out.append((name, _make_coerced(name, False, full)))
        if not _real(ns, rname):
            out.append((rname, _make_coerced(rname, True, full)))
    return out


_MIRRORS = {'__nonzero__': ('__bool__',), '__len__': ('__bool__',), 'next': ('__next__',),
            '__cmp__': tuple(_CMP_TESTS), '__coerce__': tuple(_CMP_TESTS)}
# either of these keeps the comparison mirrors
_COMPARED_BY = ('__cmp__', '__coerce__')
# and either of these the truth mirror of a classic class
_TRUTH_BY = ('__nonzero__', '__len__')
_MIRRORS.update((old, (new,)) for old, new in _DIV_ALIASES)


_type_bases = type.__dict__['__bases__'].__get__


def _host_bases(cls):
    return _type_bases(cls)


def map_special_methods(ns, classic=False):
    """Adds the host-named mirrors of 2.x special methods to a class namespace."""
    for name in ('__nonzero__', '__len__', 'next', '__cmp__', '__coerce__', '__div__', '__rdiv__', '__idiv__'):
        if name in ns and ns[name] is not None:
            for host_name, func in _mapping_for(ns, name, classic):
                ns[host_name] = func
    if _real(ns, '__coerce__'):
        for host_name, func in _coerce_mirrors(ns):
            ns[host_name] = func


def _defines_equality(ns):
    return any(_real(ns, n) for n in ('__eq__', '__cmp__'))


# ---------------------------------------------------------------------------
# classobj and InstanceType

def _classic_hash(self):
    """Hash of a classic instance whose class chain defines __eq__/__cmp__."""
    chain = [k for k in type(self).__mro__ if k is not InstanceType and k is not object]
    for klass in chain:
        h = klass.__dict__.get('__hash__')
        if h is not None and not is_mapped(h):
            return h(self)
    if any(_defines_equality(k.__dict__) for k in chain):
        raise TypeError('unhashable instance')
    return object.__hash__(self)


_classic_hash = _mapped(_classic_hash, '__hash__')


class classobj(type):
    """Metaclass of 2.3 classic classes."""

    def __new__(mcls, name, bases, ns):
        if not isinstance(name, str):
            raise TypeError('PyClass_New: name must be a string')
        if not isinstance(ns, dict):
            raise TypeError('PyClass_New: dict must be a dictionary')
        if not isinstance(bases, tuple):
            raise TypeError('PyClass_New: bases must be a tuple')
        for b in bases:
            if not isinstance(b, type):
                raise TypeError('PyClass_New: base must be a class')
        ns = dict(ns)
        if '__qualname__' in ns:
            # A class statement of the host's (support code): 3.13's compiler
            # adds names no 2.3 class had.
            ns.pop('__firstlineno__', None)
            ns.pop('__static_attributes__', None)
        ns.setdefault('__doc__', None)
        map_special_methods(ns, classic=True)
        host_bases = bases
        if not any(isinstance(b, classobj) or issubclass(b, InstanceType)
                   for b in bases):
            host_bases = tuple(b for b in bases if b is not object) + (InstanceType,)
        cls = type.__new__(mcls, name, host_bases, ns)
        if _defines_equality(ns) and not _real(ns, '__hash__'):
            type.__setattr__(cls, '__hash__', _classic_hash)
        elif cls.__dict__.get('__hash__', 0) is None and '__hash__' not in ns:
            # the host blanks the hash of a class given (mirrored) __eq__
            type.__delattr__(cls, '__hash__')
        _legacy_finalizer(cls)
        return cls

    def mro(cls):
        order, tail = [], []
        seen = set()

        def walk(c):
            if id(c) in seen:
                return
            seen.add(id(c))
            order.append(c)
            for b in _host_bases(c):
                if isinstance(b, classobj):
                    walk(b)
                elif b is not object and b is not InstanceType:
                    tail.append(b)

        walk(cls)
        # host bases (exception roots, a mixed-in host class) follow the
        # classic part in their own host order
        hosts = []
        for b in tail:
            for c in b.__mro__:
                if id(c) not in seen and c is not object and c is not InstanceType:
                    seen.add(id(c))
                    hosts.append(c)
        while hosts:
            # a host class must come before its own bases (plain loops: every
            # exception class of a pass is ordered here)
            for i, pick in enumerate(hosts):
                for o in hosts:
                    if o is not pick and issubclass(o, pick):
                        break
                else:
                    break
            else:
                raise StopIteration
            del hosts[i]
            order.append(pick)
        if any(b is InstanceType or InstanceType in b.__mro__ for b in _host_bases(cls)):
            order.append(InstanceType)
        order.append(object)
        return order

    @property
    def __bases__(cls):
        return tuple(b for b in _host_bases(cls) if b is not InstanceType)

    @__bases__.setter
    def __bases__(cls, value):
        if not isinstance(value, tuple):
            raise TypeError('__bases__ must be a tuple object')
        for b in value:
            if not isinstance(b, classobj):
                raise TypeError('__bases__ items must be classes')
            if issubclass(b, cls):
                raise TypeError('a __bases__ item causes an inheritance cycle')
        if not value:
            value = (InstanceType,)
        type.__dict__['__bases__'].__set__(cls, value)
        _legacy_finalizer(cls, True)

    def __setattr__(cls, name, value):
        type.__setattr__(cls, name, value)
        ns = cls.__dict__
        for host_name, func in _mapping_for(ns, name):
            type.__setattr__(cls, host_name, func)
        if name in ('__eq__', '__cmp__', '__hash__'):
            if _defines_equality(ns) and not _real(ns, '__hash__'):
                type.__setattr__(cls, '__hash__', _classic_hash)
        if name == '__del__':
            _legacy_finalizer(cls, True)

    def __delattr__(cls, name):
        type.__delattr__(cls, name)
        ns = cls.__dict__
        if name in _COMPARED_BY and any(_real(ns, n) for n in _COMPARED_BY):
            return
        if name in _TRUTH_BY and any(_real(ns, n) for n in _TRUTH_BY):
            return
        for host_name in _MIRRORS.get(name, ()):
            if is_mapped(ns.get(host_name)):
                type.__delattr__(cls, host_name)
        if name in ('__eq__', '__cmp__') and is_mapped(ns.get('__hash__')) \
                and not _defines_equality(ns):
            type.__delattr__(cls, '__hash__')
        if name == '__del__':
            _legacy_finalizer(cls, True)

    def __getattr__(cls, name):
        raise AttributeError('class %s has no attribute %r' % (cls.__name__, name))

    def __repr__(cls):
        mod = cls.__dict__.get('__module__')
        if not isinstance(mod, str):
            mod = '?'
        return '<class %s.%s at 0x%x>' % (mod, cls.__name__, id(cls))

    def __str__(cls):
        mod = cls.__dict__.get('__module__')
        if not isinstance(mod, str):
            return cls.__name__
        return '%s.%s' % (mod, cls.__name__)


class InstanceType(object):
    """The host class standing for 2.3's single type of classic instances."""

    def __init__(self, *args, **kwargs):
        # reached only when no 2.3 class in the chain defines __init__
        if args or kwargs:
            raise TypeError('this constructor takes no arguments')

    def __repr__(self):
        from . import reprs23
        return reprs23.default_instance_repr(self)

    def __getattr__(self, name):
        # the host comes here too when a class attribute's __get__ raised
        # AttributeError; 2.3 let that error through
        for klass in type(self).__mro__:
            if klass is InstanceType:
                break
            v = klass.__dict__.get(name, _ABSENT)
            if v is not _ABSENT:
                get = getattr(type(v), '__get__', None)
                if get is not None:
                    return get(v, self, type(self))
                break
        raise AttributeError('%s instance has no attribute %r'
                             % (type(self).__name__, name))

    def __next__(self):
        # 2.3 gave every classic instance the iterator slot, which looks for
        # next() only when it is called
        try:
            step = classic_getattr(self, 'next')
        except AttributeError:
            raise TypeError('instance has no next() method') from None
        return step()

    def __delattr__(self, name):
        # deleting a missing attribute fails with the same 2.3 text as reading it
        try:
            object.__delattr__(self, name)
        except AttributeError:
            raise AttributeError('%s instance has no attribute %r'
                                 % (type(self).__name__, name)) from None


InstanceType.__name__ = InstanceType.__qualname__ = 'instance'
_mapped(InstanceType.__next__, '__next__')
ClassType = classobj


def is_classic_class(obj):
    return isinstance(obj, classobj)


def is_classic_instance(obj):
    return isinstance(type(obj), classobj)


def type23(obj):
    """2.3's type(obj)."""
    t = type(obj)
    if isinstance(t, classobj):
        return InstanceType
    return t


def classic_getattr(obj, name):
    """2.3's attribute lookup on a classic instance, ignoring host defaults.

    Returns the bound value, or raises AttributeError.  Host-level helpers of
    ``object``/``instance`` and our mirrors are not 2.3 attributes.
    """
    v = _classic_lookup(obj, name)
    if v is _ABSENT:
        raise AttributeError('%s instance has no attribute %r' % (type(obj).__name__, name))
    return v


def _classic_lookup(obj, name):
    """classic_getattr, with _ABSENT for a name nothing answers."""
    d = getattr(obj, '__dict__', None)
    if d is not None and name in d:
        return d[name]
    getattr_hook = None
    for klass in type(obj).__mro__:
        if klass is InstanceType or klass is object:
            break
        if not klass.__flags__ & (1 << 9):
            # host built-in bases (the exception roots) hold no 2.3 attributes
            continue
        kd = klass.__dict__
        if name in kd and not is_mapped(kd[name]):
            v = kd[name]
            get = getattr(type(v), '__get__', None)
            return get(v, obj, type(obj)) if get is not None else v
        if getattr_hook is None and '__getattr__' in kd:
            getattr_hook = kd['__getattr__']
    if getattr_hook is not None:
        return getattr_hook(obj, name)
    return _ABSENT


def _classic_method(obj, name):
    try:
        v = _classic_lookup(obj, name)
    except AttributeError:
        return None
    return None if v is _ABSENT else v


# ---------------------------------------------------------------------------
# The class statement

def build_class(name, bases, ns, globals):
    """BUILD_CLASS: 2.3's choice of metaclass, then the call."""
    if '__metaclass__' in ns:
        meta = ns['__metaclass__']
    elif bases:
        try:
            meta = bases[0].__class__
        except AttributeError:
            meta = type(bases[0])
    elif globals is not None and '__metaclass__' in globals:
        meta = globals['__metaclass__']
    else:
        meta = classobj
    if '__module__' not in ns and globals is not None and '__name__' in globals:
        ns['__module__'] = globals['__name__']
    if meta is classobj:
        return classobj(name, bases, ns)
    if isinstance(meta, type) and issubclass(meta, type) and not issubclass(meta, classobj):
        return _new_style(meta, name, bases, ns)
    return meta(name, bases, ns)


def _new_style(meta, name, bases, ns):
    map_special_methods(ns)
    cls = meta(name, bases, ns)
    # 2.3 new-style classes inherit the hash of their bases even when they
    # define __eq__/__cmp__; the host blanks it, so take the blank out again
    if cls.__dict__.get('__hash__', 0) is None and '__hash__' not in ns:
        try:
            delattr(cls, '__hash__')
        except (AttributeError, TypeError):
            pass
    _add_builtin_methods(cls)
    _legacy_finalizer(cls)
    return cls


def _add_builtin_methods(cls):
    """The loop gives exact dicts, lists and strs their 2.3 methods (has_key,
    sort(cmp), ...) from a table; a subclass is not exact, so it gets them as
    class attributes, unless a class before the built-in type defines them."""
    from . import methods23
    mro = cls.__mro__
    for i, base in enumerate(mro):
        table = methods23.method_tables.get(base)
        if table is None:
            continue
        exact = None
        if base is str:
            exact = str.__str__
        elif base is types23.unicode23:
            exact = lambda self: types23.unicode23(str.__str__(self))
        for name, func in table.items():
            if any(name in k.__dict__ for k in mro[:i]):
                continue
            if exact is not None:
                # host code calls string methods (encode, translate, ...) on
                # str subclasses expecting its own meaning: only add what the
                # host lacks, and run it on the exact string
                if hasattr(base, name):
                    continue
                func = _on_exact(func, exact)
            elif not hasattr(type(func), '__get__'):
                # a C function of the table (dict.keys ...) binds no self
                func = _on_exact(func, lambda self: self)
            _owned_by(func, base)
            type.__setattr__(cls, name, func)
        return


def _owned_by(func, base):
    # 2.3 inherited these from the built-in type; inspect (and doctest)
    # find a method's home class through __objclass__ before the dicts
    try:
        func.__objclass__ = base
    except (AttributeError, TypeError):
        pass


def _on_exact(func, exact):
    def method(self, *args):
        return func(exact(self), *args)
    method.__name__ = getattr(func, '__name__', 'method')
    return method


# ---------------------------------------------------------------------------
# Classic division and coerce()

def _typename(obj):
    from . import reprs23
    return reprs23.typename23(obj)


def _is_long(v):
    return isinstance(v, int) and not isinstance(v, bool) and types23.is_long(v)


def _rank(v):
    """Numeric rank for 2.3 coercion: 0 int, 1 long, 2 float, 3 complex."""
    if isinstance(v, bool) or (isinstance(v, int) and not _is_long(v)):
        return 0
    if isinstance(v, int):
        return 1
    if isinstance(v, float):
        return 2
    if isinstance(v, complex):
        return 3
    return None


def _to_rank(v, rank):
    if rank == 1:
        return types23.long23(v)
    if rank == 2:
        try:
            return float(v)
        except OverflowError:
            raise OverflowError('long int too large to convert to float')
    if rank == 3:
        return complex(v)
    return v


def _number_coerce(a, b):
    ra, rb = _rank(a), _rank(b)
    if ra is None or rb is None:
        return None
    if ra == rb:
        return a, b
    r = max(ra, rb)
    return _to_rank(a, r), _to_rank(b, r)


def _call_coerce(obj, other):
    """obj.__coerce__(other) with 2.3's result checks; None = no coercion."""
    if is_classic_instance(obj):
        func = _classic_method(obj, '__coerce__')
        if func is None:
            return None
        r = func(other)
    else:
        meth = getattr(type(obj), '__coerce__', None)
        if meth is None:
            return None
        r = meth(obj, other)
    if r is None or r is NotImplemented:
        return None
    if not isinstance(r, tuple) or len(r) != 2:
        raise TypeError('coercion should return None or 2-tuple')
    return r


def coerce23(a, b):
    """The builtin coerce(a, b)."""
    # 2.3 returned same-type pairs unchanged only for types outside the
    # number protocol (None, lists ...); str and new-style classes took part
    t = type(a)
    if t is type(b) and not is_classic_instance(a) and not isinstance(a, str) \
            and not t.__flags__ & (1 << 9):
        return a, b
    r = _call_coerce(a, b)
    if r is not None:
        return r
    r = _call_coerce(b, a)
    if r is not None:
        return r[1], r[0]
    r = _number_coerce(a, b)
    if r is None:
        raise TypeError('number coercion failed')
    return r


def _coerce_instances(v, w):
    """The operands of a comparison once a classic instance's __coerce__ has
    had its say (2.3 coerced before __cmp__)."""
    if is_classic_instance(v):
        r = _call_coerce(v, w)
        if r is not None:
            return r
    if is_classic_instance(w):
        r = _call_coerce(w, v)
        if r is not None:
            return r[1], r[0]
    return v, w


def _half_cmp(v, w):
    func = _classic_method(v, '__cmp__')
    if func is None:
        return None
    r = func(w)
    if r is NotImplemented:
        return None
    r = _check_cmp_result(r)
    return (r > 0) - (r < 0)


def instance_compare(v, w):
    """2.3's three-way compare when v or w is a classic instance: -1, 0, 1,
    or None when neither side decides."""
    v, w = _coerce_instances(v, w)
    if not is_classic_instance(v) and not is_classic_instance(w):
        from .methods23 import cmp23
        return cmp23(v, w)
    if is_classic_instance(v):
        c = _half_cmp(v, w)
        if c is not None:
            return c
    if is_classic_instance(w):
        c = _half_cmp(w, v)
        if c is not None:
            return -c
    return None


def _classic_half(v, w, opname, swapped, full):
    """One side of a binary operator on a classic instance v."""
    if not is_classic_instance(v):
        return NotImplemented
    coerce = _classic_method(v, '__coerce__')
    if coerce is not None:
        coerced = coerce(w)
        if coerced is not None and coerced is not NotImplemented:
            if not isinstance(coerced, tuple) or len(coerced) != 2:
                raise TypeError('coercion should return None or 2-tuple')
            v1, w = coerced
            if not is_classic_instance(v1):
                return full(w, v1) if swapped else full(v1, w)
            v = v1
    func = _classic_method(v, opname)
    if func is None:
        return NotImplemented
    return func(w)


def _type_method(obj, name):
    for klass in type(obj).__mro__:
        v = klass.__dict__.get(name)
        if v is not None and not is_mapped(v):
            return v
    return None


def _newstyle_binop(a, b, opname, ropname):
    ta, tb = type(a), type(b)
    am = None if is_classic_instance(a) else _type_method(a, opname)
    bm = None
    if tb is not ta and not is_classic_instance(b):
        bm = _type_method(b, ropname)
    if am is not None:
        if bm is not None and issubclass(tb, ta):
            r = bm(b, a)
            if r is not NotImplemented:
                return r
            bm = None
        r = am(a, b)
        if r is not NotImplemented:
            return r
    if bm is not None:
        return bm(b, a)
    return NotImplemented


def _host_ops():
    o = _operator
    return {
        'add': (o.add, o.iadd), 'sub': (o.sub, o.isub), 'mul': (o.mul, o.imul),
        'div': (div23, idiv23), 'mod': (_mod23, _mod23), 'floordiv': (_floordiv23, _floordiv23),
        'truediv': (o.truediv, o.itruediv), 'pow': (pow, o.ipow), 'divmod': (_divmod, _divmod),
        'lshift': (o.lshift, o.ilshift), 'rshift': (o.rshift, o.irshift),
        'and': (o.and_, o.iand), 'xor': (o.xor, o.ixor), 'or': (o.or_, o.ior),
    }


def classic_binop(a, b, stem, inplace):
    """A binary operator (in-place when inplace) of 2.3's classic instances,
    where one of them has __coerce__: in-place method, method, reflected
    method, each after coercion; NotImplemented when none answers."""
    binary, full = _STEM_OPS[stem]
    name, rname = '__%s__' % stem, '__r%s__' % stem
    r = NotImplemented
    if inplace:
        r = _classic_half(a, b, '__i%s__' % stem, False, full)
    else:
        full = binary
    if r is NotImplemented:
        r = _classic_half(a, b, name, False, full)
    if r is NotImplemented:
        r = _classic_half(b, a, rname, True, full)
    if r is NotImplemented:
        r = _newstyle_binop(a, b, name, rname)
    return r


def _builtin_div(a, b):
    ra, rb = _rank(a), _rank(b)
    if ra is None or rb is None:
        return NotImplemented
    r = max(ra, rb)
    if r <= 1:
        if b == 0:
            raise ZeroDivisionError('long division or modulo by zero' if r == 1
                                    else 'integer division or modulo by zero')
        q = int(a) // int(b)
        return types23.long23(q) if isinstance(a, types23.long23) or \
            isinstance(b, types23.long23) else q
    a, b = _to_rank(a, r), _to_rank(b, r)
    try:
        return a / b
    except ZeroDivisionError:
        raise ZeroDivisionError('float division' if r == 2 else 'complex division')


def _inplace_div(a, b):
    if is_classic_instance(a):
        return _classic_half(a, b, '__idiv__', False, idiv23)
    m = _type_method(a, '__idiv__')
    return NotImplemented if m is None else m(a, b)


def idiv23(a, b):
    """Classic ``a /= b``: __idiv__, then what ``a / b`` would do."""
    r = _inplace_div(a, b)
    return div23(a, b) if r is NotImplemented else r


def div23(a, b, inplace=False):
    """Classic ``a / b`` (``a /= b`` when inplace) for the operands the loop
    leaves to us."""
    if inplace:
        return idiv23(a, b)
    r = _classic_half(a, b, '__div__', False, div23)
    if r is NotImplemented:
        r = _classic_half(b, a, '__rdiv__', True, div23)
    if r is NotImplemented:
        r = _newstyle_binop(a, b, '__div__', '__rdiv__')
    if r is NotImplemented:
        r = _builtin_div(a, b)
    if r is NotImplemented:
        # not 2.3: host objects handed to legacy code (engine types) only
        # know true division, so give them that rather than a TypeError
        r = _newstyle_binop(a, b, '__truediv__', '__rtruediv__')
    if r is NotImplemented:
        raise TypeError("unsupported operand type(s) for /: '%s' and '%s'"
                        % (_typename(a), _typename(b)))
    return r


_STEM_OPS = _host_ops()
