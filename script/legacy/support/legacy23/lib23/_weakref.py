"""_weakref: 2.3's weak references over the host's."""
import weakref as _hw

from .. import classes23 as _classes
from .. import exceptions23 as _exc
from .. import modules23 as _m23
from ._shared import new_module as _new_module

_E = _exc.module


def _check(obj):
    # 2.3's classic class objects could not be weakly referenced
    if _classes.is_classic_class(obj):
        raise _E.TypeError("cannot create weak reference to 'classobj' object")


def make(importer):
    mod = _new_module('_weakref', 'Weak-reference support module.')

    def ref(*args):
        _m23.unpack_check('ref', args, 1, 2)
        _check(args[0])
        return _hw.ref(*args)

    def proxy(*args):
        _m23.unpack_check('proxy', args, 1, 2)
        _check(args[0])
        return _hw.proxy(*args)

    def getweakrefcount(*args):
        _m23.count_check('getweakrefcount', args, 1, 1)
        return _hw.getweakrefcount(args[0])

    def getweakrefs(*args):
        _m23.count_check('getweakrefs', args, 1, 1)
        return _hw.getweakrefs(args[0])

    for f in (ref, proxy, getweakrefcount, getweakrefs):
        setattr(mod, f.__name__, f)
    mod.ReferenceType = _hw.ReferenceType
    mod.ProxyType = _hw.ProxyType
    mod.CallableProxyType = _hw.CallableProxyType
    return mod
