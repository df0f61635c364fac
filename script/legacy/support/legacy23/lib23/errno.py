"""errno: the error numbers of the C library, with the names 2.3 used."""
import errno as _host
from .. import types23 as _t23


def make(importer):
    mod = _t23.module('errno')
    for name, code in _host.errorcode.items():
        setattr(mod, code, name)
    mod.errorcode = dict(_host.errorcode)
    return mod
