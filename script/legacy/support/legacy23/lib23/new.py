"""new: 2.3's constructors of interpreter objects by their type names.

Functions and code objects of this runtime have no host constructors; the
native side makes them. new.code() makes what 2.3 made, but the eval loop
runs only code its verifier has accepted: other code exists and refuses to
run.
"""
import types as _types

from .. import classes23 as _classes
from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import types23 as _t23
from ._shared import new_module as _new_module

_E = _exc.module

_DOC = 'Create new objects of various types.  Deprecated.\n\n' \
       'This module is no longer required except for backward compatibility.\n' \
       'Objects of most types can now be created by calling the type object.'


def _check_str(what, v):
    if not isinstance(v, str) or _t23.is_unicode(v):
        raise _E.TypeError('%s must be a string' % what)
    return v


class _Unbound:
    """An unbound method around a callable that is not a 2.3 function (a
    built-in, say): it binds when read through an instance, as 2.3's did."""
    im_self = None

    def __init__(self, func, klass):
        object.__setattr__(self, 'im_func', func)
        object.__setattr__(self, 'im_class', klass)

    def __setattr__(self, name, value):
        # 2.3's methods passed attribute stores on to a function; a
        # built-in takes none
        raise _E.TypeError("'instancemethod' object has only read-only attributes")

    def __get__(self, obj, owner=None):
        if obj is None:
            return self
        return _types.MethodType(self.im_func, obj)

    def __call__(self, *args, **kw):
        if not args or not isinstance(args[0], self.im_class):
            got = ('%s instance' % _exc.type_name(args[0])) if args else 'nothing'
            raise _E.TypeError('unbound method %s() must be called with %s instance as '
                               'first argument (got %s instead)'
                               % (getattr(self.im_func, '__name__', '?'),
                                  getattr(self.im_class, '__name__', '?'), got))
        return self.im_func(*args, **kw)

    def __getattr__(self, name):
        return getattr(self.im_func, name)


_Unbound.__name__ = _Unbound.__qualname__ = 'instancemethod'


def make(importer):
    native = importer.native
    Function, Code = native.Function, native.Code

    def function(*args):
        _m23.count_check('function', args, 2, 5)
        code, globals_ = args[0], args[1]
        name = args[2] if len(args) > 2 else None
        defaults = args[3] if len(args) > 3 else None
        closure = args[4] if len(args) > 4 else None
        if not isinstance(code, Code):
            raise _E.TypeError('function() argument 1 must be code, not %s'
                               % _exc.type_name(code))
        if not isinstance(globals_, dict):
            raise _E.TypeError('function() argument 2 must be dict, not %s'
                               % _exc.type_name(globals_))
        if name is not None and (not isinstance(name, str) or _t23.is_unicode(name)):
            raise _E.TypeError('arg 3 (name) must be None or string')
        if defaults is not None and not isinstance(defaults, tuple):
            raise _E.TypeError('arg 4 (defaults) must be None or tuple')
        if code.co_freevars and closure is None:
            raise _E.TypeError('arg 5 (closure) must be tuple')
        if closure is not None and not isinstance(closure, tuple):
            raise _E.TypeError('arg 5 (closure) must be None or tuple')
        try:
            fn = native.new_function(code, globals_, name, closure)
        except ValueError as e:
            raise _E.ValueError(str(e))
        except TypeError as e:
            raise _E.TypeError(str(e))
        if defaults is not None:
            fn.func_defaults = defaults
        return fn

    def code(*args):
        _m23.count_check('code', args, 12, 14)
        for i in range(4):
            _m23.to_int(args[i])
        argcount, nlocals, stacksize, flags = (_m23.to_int(a) for a in args[:4])
        codestring = _check_str('code() argument 5', args[4])
        consts, names, varnames = args[5], args[6], args[7]
        filename = _check_str('code() argument 9', args[8])
        name = _check_str('code() argument 10', args[9])
        firstlineno = _m23.to_int(args[10])
        lnotab = _check_str('code() argument 12', args[11])
        freevars = args[12] if len(args) > 12 else ()
        cellvars = args[13] if len(args) > 13 else ()
        for what, t in (('consts', consts), ('names', names), ('varnames', varnames),
                        ('freevars', freevars), ('cellvars', cellvars)):
            if not isinstance(t, tuple):
                raise _E.TypeError('code() argument %s must be tuple' % what)
        for t in (names, varnames, freevars, cellvars):
            for n in t:
                _check_str('name tuples', n)
        if argcount < 0 or nlocals < 0:
            raise _E.ValueError('code: argcount must not be negative')
        try:
            native.dumps(consts)
        except ValueError:
            raise _E.ValueError('unmarshallable object')
        # 2.3 made whatever it was given; code that does not verify is made
        # too, but refuses to run.
        return native.new_code(argcount, nlocals, stacksize, flags,
                               str(codestring).encode('latin-1'), consts, names, varnames,
                               str(filename), str(name), firstlineno,
                               str(lnotab).encode('latin-1'), freevars, cellvars)

    def instance(*args):
        _m23.count_check('instance', args, 1, 2)
        klass = args[0]
        if not _classes.is_classic_class(klass):
            raise _E.TypeError('instance() argument 1 must be classobj, not %s'
                               % _exc.type_name(klass))
        d = args[1] if len(args) > 1 else None
        if d is not None and not isinstance(d, dict):
            raise _E.TypeError('instance() argument 2 must be dict, not %s'
                               % _exc.type_name(d))
        obj = object.__new__(klass)
        if d:
            vars(obj).update(d)
        return obj

    def instancemethod(*args):
        _m23.count_check('instancemethod', args, 3, 3)
        func, self, klass = args
        if not callable(func):
            raise _E.TypeError('first argument must be callable')
        if self is None:
            # this runtime represents an unbound method by its function
            return func if isinstance(func, Function) else _Unbound(func, klass)
        return _types.MethodType(func, self)

    def module(*args):
        _m23.count_check('module', args, 1, 2)
        name = _check_str('module() argument 1', args[0])
        mod = _new_module(name, args[1] if len(args) > 1 else None)
        return mod

    def classobj(*args):
        _m23.count_check('classobj', args, 3, 3)
        name, bases, d = args
        if not isinstance(name, str):
            raise _E.TypeError('PyClass_New: name must be a string')
        if not isinstance(bases, tuple):
            raise _E.TypeError('PyClass_New: bases must be a tuple')
        if not isinstance(d, dict):
            raise _E.TypeError('PyClass_New: dict must be a dictionary')
        return _classes.build_class(name, bases, dict(d), d)

    mod = _new_module('new', _DOC)
    for fn in (function, code, instance, instancemethod, module, classobj):
        fn.__name__ = fn.__qualname__ = fn.__name__
        setattr(mod, fn.__name__, fn)
    mod.__file__ = 'new.py'
    return mod
