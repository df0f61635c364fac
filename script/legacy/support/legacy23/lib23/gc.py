"""gc: 2.3's collector interface.

The host's collector serves the engine as a whole, so enable/disable,
thresholds and debug flags are kept per pass and reported back as set, while
collect() runs the host's collector for real.

2.3 never collected garbage holding a 2.3 object with __del__: such objects
went to gc.garbage, and everything they reached stayed alive. The host runs
their finalizers and frees them instead, so collect() first looks for them:
among the objects those finalizers reach, the ones no outside reference
holds.
"""
import gc as _hgc
import sys as _hsys
import types as _types
import weakref as _weakref

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from ._shared import new_module as _new_module

_E = _exc.module

_FLAGS = {'DEBUG_STATS': 1, 'DEBUG_COLLECTABLE': 2, 'DEBUG_UNCOLLECTABLE': 4,
          'DEBUG_INSTANCES': 8, 'DEBUG_OBJECTS': 16, 'DEBUG_SAVEALL': 32, 'DEBUG_LEAK': 62}


# Where the search stops: objects the world's modules hold anyway.
_OPAQUE = (type, _types.ModuleType, _types.FunctionType, _types.CodeType, _types.FrameType)
# More objects than this reached from the finalizers: the search gives up.
_LIMIT = 200000


def _finalizer_test(function_type):
    known = _weakref.WeakKeyDictionary()   # classes must stay collectable

    def has_legacy_del(t):
        found = known.get(t)
        if found is None:
            d = next((k.__dict__['__del__'] for k in t.__mro__ if '__del__' in k.__dict__),
                     None)
            found = known[t] = type(d) is function_type
        return found
    return has_legacy_del


def _opaque(o, function_type):
    return isinstance(o, _OPAQUE) or type(o) is function_type


def _reached(start, function_type):
    """id -> object for everything start's objects reach, or None (too many)."""
    nodes = {}
    stack = list(start)
    while stack:
        o = stack.pop()
        if id(o) in nodes:
            continue
        nodes[id(o)] = o
        if len(nodes) > _LIMIT:
            return None
        stack.extend(r for r in _hgc.get_referents(o)
                     if _hgc.is_tracked(r) and not _opaque(r, function_type))
    return nodes


def _inside_references(nodes):
    inside = dict.fromkeys(nodes, 0)
    for o in nodes.values():
        for r in _hgc.get_referents(o):
            if id(r) in inside:
                inside[id(r)] += 1
    return inside


def _held_from_outside(nodes):
    """The ids in nodes of objects some reference from outside nodes holds."""
    inside = _inside_references(nodes)
    # getrefcount sees the one of nodes and the one of its argument
    return [k for k in nodes if _hsys.getrefcount(nodes[k]) - 2 > inside[k]]


def _uncollectable(garbage, has_legacy_del, function_type):
    """2.3's finalizer garbage: objects with a 2.3 __del__ that only garbage
    reaches (whole cycles through classes or functions are not seen)."""
    kept = set(map(id, garbage))
    start = [o for o in _hgc.get_objects() if has_legacy_del(type(o)) and id(o) not in kept]
    if not start:
        return [], 0
    order = [id(o) for o in start]
    nodes = _reached(start, function_type)
    del start
    if nodes is None:
        return [], 0
    live = set()
    stack = [nodes[k] for k in _held_from_outside(nodes)]
    while stack:
        o = stack.pop()
        if id(o) in live:
            continue
        live.add(id(o))
        stack.extend(r for r in _hgc.get_referents(o) if id(r) in nodes)
    found = [nodes[k] for k in order if k not in live]
    return found, len(nodes) - len(live)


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

    function_type = importer.native.Function
    has_legacy_del = _finalizer_test(function_type)

    def collect():
        uncollectable, held = _uncollectable(mod.garbage, has_legacy_del, function_type)
        mod.garbage.extend(uncollectable)
        del uncollectable
        saved = len(_hgc.garbage)
        saveall = state['debug'] & _FLAGS['DEBUG_SAVEALL']
        if saveall:
            host_debug = _hgc.get_debug()
            _hgc.set_debug(host_debug | _hgc.DEBUG_SAVEALL)
        try:
            found = _hgc.collect()
        finally:
            if saveall:
                _hgc.set_debug(host_debug)
        if saveall:
            # what this collection saved belongs to the 2.3 list alone
            mod.garbage.extend(_hgc.garbage[saved:])
            del _hgc.garbage[saved:]
        # objects the host could not free stay reachable through its list
        mod.garbage.extend(x for x in _hgc.garbage if x not in mod.garbage)
        return found + held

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
