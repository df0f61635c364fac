"""gc: 2.3's collector interface.

One collector serves both worlds: enable/disable, thresholds, collect() and
the garbage list are the host's (so the starting thresholds are the
host's defaults, not 2.3's (700, 10, 10)); of the debug flags only DEBUG_SAVEALL
reaches it, the others are kept per pass and reported back as set.
"""
import gc as _hgc

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from ._shared import new_module as _new_module

_E = _exc.module

_FLAGS = {'DEBUG_STATS': 1, 'DEBUG_COLLECTABLE': 2, 'DEBUG_UNCOLLECTABLE': 4,
          'DEBUG_INSTANCES': 8, 'DEBUG_OBJECTS': 16, 'DEBUG_SAVEALL': 32, 'DEBUG_LEAK': 62}


def make(importer):
    state = {'debug': 0}
    mod = _new_module('gc', 'This module provides access to the garbage collector for '
                      'reference cycles.\n')

    def export(name, lo, hi, impl):
        def f(*args):
            if lo == hi == 0 and args:
                raise _E.TypeError('%s() takes no arguments (%d given)' % (name, len(args)))
            _m23.count_check(name, args, lo, hi)
            return impl(*args)
        f.__name__ = f.__qualname__ = name
        setattr(mod, name, f)

    # Whether and when the collector runs by itself is the host's, as it was
    # 2.3's for the whole process (the tests of finalizer order need it).
    export('enable', 0, 0, _hgc.enable)
    export('disable', 0, 0, _hgc.disable)
    export('isenabled', 0, 0, lambda: int(_hgc.isenabled()))

    def collect():
        return _hgc.collect()

    export('collect', 0, 0, collect)
    export('get_debug', 0, 0, lambda: state['debug'])
    def set_debug(flags):
        flags = _m23.to_int(flags)
        state.update(debug=flags)
        # Saving all garbage must happen in the host's collector, into the
        # one list both share; the other flags only ask for reports.
        _hgc.set_debug(_hgc.DEBUG_SAVEALL if flags & _FLAGS['DEBUG_SAVEALL'] else 0)

    export('set_debug', 1, 1, set_debug)
    export('get_threshold', 0, 0, _hgc.get_threshold)

    def set_threshold(*args):
        _hgc.set_threshold(*[_m23.to_int(a) for a in args])

    export('set_threshold', 1, 3, set_threshold)
    export('get_objects', 0, 0, lambda: _hgc.get_objects())
    mod.get_referrers = lambda *objs: _hgc.get_referrers(*objs)
    mod.get_referrers.__name__ = 'get_referrers'
    mod.get_referents = lambda *objs: _hgc.get_referents(*objs)
    mod.get_referents.__name__ = 'get_referents'
    # The host's own list: 2.3 objects with destructors in cycles land there
    # (the legacy destructor protocol), and a program that empties it frees them.
    mod.garbage = _hgc.garbage
    for k, v in _FLAGS.items():
        setattr(mod, k, v)
    return mod
