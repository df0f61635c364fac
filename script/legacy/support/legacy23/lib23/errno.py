"""errno: the error numbers of the C library, with the names 2.3 used."""
import errno as _host
import types as _types


def make(importer):
    mod = _types.ModuleType('errno')
    for name, code in _host.errorcode.items():
        setattr(mod, code, name)
    mod.errorcode = dict(_host.errorcode)
    return mod
