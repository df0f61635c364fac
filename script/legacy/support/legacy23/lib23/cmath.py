"""cmath: 2.3's complex functions (one argument each, no base for log).

2.3 computed them with its own textbook formulas, whose branch cuts and
rounding differ from the host's cmath, so the formulas are followed here.
"""
import cmath as _hc
import math as _m

from .. import exceptions23 as _exc
from ._shared import new_module as _new_module

_E = _exc.module

_NAMES = ('acos', 'acosh', 'asin', 'asinh', 'atan', 'atanh', 'cos', 'cosh', 'exp', 'log',
          'log10', 'sin', 'sinh', 'sqrt', 'tan', 'tanh')


def _complex(v):
    if isinstance(v, complex):
        return v
    if isinstance(v, (int, float)) and not isinstance(v, str):
        try:
            return complex(v)
        except OverflowError:
            raise _E.OverflowError('long int too large to convert to float')
    conv = getattr(type(v), '__complex__', None) or getattr(type(v), '__float__', None)
    if conv is None or isinstance(v, str):
        raise _E.TypeError('a float is required')
    return complex(conv(v))


def _log(z):
    l = _m.hypot(z.real, z.imag)
    if l == 0.0:
        raise OverflowError
    return complex(_m.log(l), _m.atan2(z.imag, z.real))


def _log10(z):
    l = _m.hypot(z.real, z.imag)
    if l == 0.0:
        raise OverflowError
    return complex(_m.log10(l), _m.atan2(z.imag, z.real) / _m.log(10.0))


def _sqrt(z):
    if z.real == 0.0 and z.imag == 0.0:
        return z
    s = _m.sqrt(0.5 * (abs(z.real) + _m.hypot(z.real, z.imag)))
    d = 0.5 * z.imag / s
    if z.real > 0.0:
        return complex(s, d)
    if z.imag >= 0.0:
        return complex(d, s)
    return complex(-d, -s)


def _prodi(z):
    return complex(-z.imag, z.real)


def _acos(z):
    return -_prodi(_log(z + 1j * _sqrt(1 - z * z)))


def _acosh(z):
    h = _sqrt(complex(0.5, 0.0))
    h = _log(h * (_sqrt(z + 1) + _sqrt(z - 1)))
    return h + h


def _asin(z):
    return -_prodi(_log(_sqrt(1 - z * z) + _prodi(z)))


def _asinh(z):
    h = _sqrt(complex(0.5, 0.0))
    h = _log(h * (_sqrt(z + 1j) + _sqrt(z - 1j)))
    return h + h


def _atan(z):
    return 0.5j * _log((1j + z) / (1j - z))


def _atanh(z):
    return 0.5 * _log((1 + z) / (1 - z))


def _cos(z):
    return complex(_m.cos(z.real) * _m.cosh(z.imag), -_m.sin(z.real) * _m.sinh(z.imag))


def _cosh(z):
    return complex(_m.cos(z.imag) * _m.cosh(z.real), _m.sin(z.imag) * _m.sinh(z.real))


def _exp(z):
    l = _m.exp(z.real)
    return complex(l * _m.cos(z.imag), l * _m.sin(z.imag))


def _sin(z):
    return complex(_m.sin(z.real) * _m.cosh(z.imag), _m.cos(z.real) * _m.sinh(z.imag))


def _sinh(z):
    return complex(_m.cos(z.imag) * _m.sinh(z.real), _m.sin(z.imag) * _m.cosh(z.real))


def _tan(z):
    sr, cr = _m.sin(z.real), _m.cos(z.real)
    shi, chi = _m.sinh(z.imag), _m.cosh(z.imag)
    rs, is_, rc, ic = sr * chi, cr * shi, cr * chi, -sr * shi
    d = rc * rc + ic * ic
    return complex((rs * rc + is_ * ic) / d, (is_ * rc - rs * ic) / d)


def _tanh(z):
    si, ci = _m.sin(z.imag), _m.cos(z.imag)
    shr, chr_ = _m.sinh(z.real), _m.cosh(z.real)
    rs, is_, rc, ic = ci * shr, si * chr_, ci * chr_, si * shr
    d = rc * rc + ic * ic
    return complex((rs * rc + is_ * ic) / d, (is_ * rc - rs * ic) / d)


_FORMULAS = {'acos': _acos, 'acosh': _acosh, 'asin': _asin, 'asinh': _asinh, 'atan': _atan,
             'atanh': _atanh, 'cos': _cos, 'cosh': _cosh, 'exp': _exp, 'log': _log,
             'log10': _log10, 'sin': _sin, 'sinh': _sinh, 'sqrt': _sqrt, 'tan': _tan,
             'tanh': _tanh}


def _make(name):
    host = _FORMULAS[name]

    def f(*args):
        if len(args) != 1:
            raise _E.TypeError('function takes exactly 1 argument (%d given)' % len(args))
        z = _complex(args[0])
        try:
            return host(z)
        except ValueError:
            raise _E.ValueError('math domain error')
        except (OverflowError, ZeroDivisionError):
            raise _E.OverflowError('math range error')
    f.__name__ = f.__qualname__ = name
    return f


def make(importer):
    mod = _new_module('cmath', 'This module is always available. It provides access to '
                      'mathematical\nfunctions for complex numbers.')
    for name in _NAMES:
        setattr(mod, name, _make(name))
    mod.pi = _hc.pi
    mod.e = _hc.e
    return mod
