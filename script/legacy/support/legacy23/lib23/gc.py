"""gc: 2.3's collector interface.

The host's collector serves the engine as a whole, so enable/disable,
thresholds and debug flags are kept per pass and reported back as set, while
collect() runs the host's collector for real.
"""
import gc as _hgc

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from ._shared import new_module as _new_module

_E = _exc.module

_FLAGS = {'DEBUG_STATS': 1, 'DEBUG_COLLECTABLE': 2, 'DEBUG_UNCOLLECTABLE': 4,
          'DEBUG_INSTANCES': 8, 'DEBUG_OBJECTS': 16, 'DEBUG_SAVEALL': 32, 'DEBUG_LEAK': 62}


def make(importer):
    state = {'enabled': True, 'debug': 0, 'threshold': (700, 10, 10)}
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

    export('enable', 0, 0, lambda: state.update(enabled=True))
    export('disable', 0, 0, lambda: state.update(enabled=False))
    export('isenabled', 0, 0, lambda: int(state['enabled']))

    def collect():
        found = _hgc.collect()
        # objects the host could not free stay reachable through its list
        mod.garbage.extend(x for x in _hgc.garbage if x not in mod.garbage)
        return found

    export('collect', 0, 0, collect)
    export('get_debug', 0, 0, lambda: state['debug'])
    export('set_debug', 1, 1, lambda flags: state.update(debug=_m23.to_int(flags)))
    export('get_threshold', 0, 0, lambda: state['threshold'])

    def set_threshold(*args):
        vals = [_m23.to_int(a) for a in args]
        old = list(state['threshold'])
        old[:len(vals)] = vals
        state['threshold'] = tuple(old)

    export('set_threshold', 1, 3, set_threshold)
    export('get_objects', 0, 0, lambda: _hgc.get_objects())
    mod.get_referrers = lambda *objs: _hgc.get_referrers(*objs)
    mod.get_referrers.__name__ = 'get_referrers'
    mod.get_referents = lambda *objs: _hgc.get_referents(*objs)
    mod.get_referents.__name__ = 'get_referents'
    mod.garbage = []
    for k, v in _FLAGS.items():
        setattr(mod, k, v)
    return mod
