"""The host's own object types that the support code tests against, named as
the standard library's ``types`` module names them.

Taken from objects at hand: importing ``types`` would be the only search of
the host's library path while a world starts.
"""
import sys as _hsys

ModuleType = type(_hsys)
BuiltinFunctionType = type(len)
MappingProxyType = type(type.__dict__)
SimpleNamespace = type(_hsys.implementation)


def _plain():
    pass


FunctionType = LambdaType = type(_plain)
CodeType = type(_plain.__code__)
FrameType = type(_hsys._getframe())
GeneratorType = type(x for x in ())


def _closure_cell():
    held = None

    def inner():
        return held
    return inner.__closure__[0]


CellType = type(_closure_cell())


class _Probe:
    __slots__ = ('slot',)

    def method(self):
        pass


MethodType = type(_Probe().method)
MemberDescriptorType = type(_Probe.slot)


def _traceback():
    try:
        raise ValueError
    except ValueError as e:
        return e.__traceback__


TracebackType = type(_traceback())

del _plain, _closure_cell, _Probe, _traceback
