"""The Python-written half of the legacy runtime.

The eval loop (script/legacy/eval.cpp) calls into this package for the slow
and wide parts of Python 2.3: the class builder, reprs, % formatting, print,
exception translation, the 2.3 methods of built-in types, exec, and the
__builtin__, sys and exceptions modules. ``init(native)`` runs once per pass
with the native module ``_legacy``; afterwards the loop reads the names
listed in ``ENTRY_POINTS`` from this module.
"""

ENTRY_POINTS = (
    'build_class', 'repr23', 'str23', 'format23', 'print_item', 'print_newline',
    'translate_exc', 'raise23', 'exc_view', 'exc_match', 'method_tables', 'exec23',
    'div23', 'excepthook', 'builtins', 'LegacyRaise', 'modules', 'module_type',
)


def init(native):
    """Builds the legacy world's modules for one pass; ``native`` is _legacy."""
    global builtins, modules, method_tables, sys
    # Leaf helpers first: the exception classes need classobj and the reprs,
    # and everything after them raises 2.3 exceptions.
    import sys as _hsys
    from . import types23, classes23, reprs23, printing23, methods23
    # The package attribute 'format23' is the function after the first pass,
    # so the module is fetched by its full name.
    __import__(__name__ + '.format23')
    _format23 = _hsys.modules[__name__ + '.format23']
    from . import exceptions23, modules23, imports23, builtins23, sys23, traceback23
    g = globals()
    classes23.native = native
    g['build_class'] = classes23.build_class
    g['module_type'] = types23.module
    g['div23'] = classes23.div23
    g['repr23'] = reprs23.repr23
    g['str23'] = reprs23.str23
    g['format23'] = _format23.format23
    g['print_item'] = printing23.print_item
    g['print_newline'] = printing23.print_newline
    method_tables = methods23.method_tables
    g['translate_exc'] = exceptions23.translate_exc
    g['raise23'] = exceptions23.raise23
    g['exc_view'] = exceptions23.exc_view
    g['exc_match'] = exceptions23.exc_match
    g['LegacyRaise'] = exceptions23.LegacyRaise
    g['excepthook'] = traceback23.excepthook
    types23.set_builtin_maker(getattr(native, 'builtin', None))
    classes23.native = native
    modules = imports23.make_registry(native)
    from . import warnings23
    warnings23.current_modules = modules
    builtins = builtins23.make_builtins(native, modules)
    sys = sys23.make_sys(native, modules, builtins)
    g['exec23'] = builtins23.exec23
