"""The legacy ``sys`` module: what Windows Python 2.3.5 showed its scripts."""

import sys as _hsys

from . import exceptions23 as _exc
from . import imports23 as _imports
from . import modules23 as _m23
from . import types23 as _t23

_E = _exc.module

VERSION = '2.3.5 (#62, Feb  8 2005, 16:23:02) [MSC v.1200 32 bit (Intel)]'
COPYRIGHT = ('Copyright (c) 2001-2005 Python Software Foundation.\nAll Rights Reserved.\n\n'
             'Copyright (c) 2000 BeOpen.com.\nAll Rights Reserved.\n\n'
             'Copyright (c) 1995-2001 Corporation for National Research Initiatives.\n'
             'All Rights Reserved.\n\n'
             'Copyright (c) 1991-1995 Stichting Mathematisch Centrum, Amsterdam.\n'
             'All Rights Reserved.')
PREFIX = 'C:\\Python23'


def _noargs(name, args):
    # sys functions without argument parsing had their own count message
    if args:
        raise _E.TypeError('%s() takes no arguments (%d given)' % (name, len(args)))


def _printing():
    return _exc._optional('printing23')


def _stream(host, name):
    printing = _printing()
    if printing is None:
        return host
    if name == 'stdin':
        return _input_stream(printing.LegacyStream)(host, '<stdin>', 'r')
    return printing.LegacyStream(host, '<%s>' % name, 'w')


def _input_stream(base):
    class LegacyInput(base):
        """sys.stdin: lines of the host stream as latin-1 str."""

        def _text(self, data):
            if isinstance(data, bytes):
                return data.decode('latin-1')
            return data

        def _source(self):
            return getattr(self._host, 'buffer', self._host)

        def readline(self, size=-1):
            if self.closed:
                raise _E.ValueError('I/O operation on closed file')
            return self._text(self._source().readline(size))

        def read(self, size=-1):
            if self.closed:
                raise _E.ValueError('I/O operation on closed file')
            return self._text(self._source().read(size))

        def readlines(self, hint=-1):
            return [self._text(line) for line in self._source().readlines(hint)]

        def __iter__(self):
            return self

        def next(self):
            line = self.readline()
            if not line:
                raise _E.StopIteration()
            return line

        __next__ = next

    LegacyInput.__name__ = LegacyInput.__qualname__ = 'file'
    return LegacyInput


def make_sys(native, modules, builtins=None, argv=None, stdin=None, stdout=None, stderr=None):
    """The sys module of one pass, registered in ``modules``.

    ``builtins`` is the __builtin__ dict (for displayhook's ``_``); the host
    streams default to the host's sys streams.
    """
    s = _t23.module('sys', 'This module provides access to some objects used or maintained by the\n'
                      'interpreter and to functions that interact strongly with the '
                      'interpreter.')
    s.maxint = 2147483647
    s.maxunicode = 65535
    s.version = VERSION
    s.version_info = (2, 3, 5, 'final', 0)
    s.hexversion = 0x020305F0
    s.api_version = 1012
    s.platform = 'win32'
    s.byteorder = 'little'
    s.copyright = COPYRIGHT
    s.winver = '2.3'
    s.dllhandle = 0x1E000000
    s.executable = PREFIX + '\\python.exe'
    s.prefix = PREFIX
    s.exec_prefix = PREFIX
    s.argv = list(argv) if argv is not None else ['']
    s.path = ['', PREFIX + '\\Lib']
    s.modules = modules
    s.builtin_module_names = tuple(sorted(_imports.BUILTIN_TABLE))
    s.warnoptions = []
    s.meta_path = []
    s.path_hooks = []
    s.path_importer_cache = {}

    streams = (('stdin', stdin, _hsys.stdin), ('stdout', stdout, _hsys.stdout),
               ('stderr', stderr, _hsys.stderr))
    for name, given, default in streams:
        stream = given if given is not None else _stream(default, name)
        setattr(s, name, stream)
        setattr(s, '__%s__' % name, stream)

    def exc_info(*args):
        _noargs('exc_info', args)
        return tuple(native.exc_info())

    def exc_clear(*args):
        _noargs('exc_clear', args)
        native.exc_clear()

    def exit(*args):
        _m23.count_check('exit', args, 0, 1)
        if not args:
            raise _E.SystemExit()
        arg = args[0]
        if isinstance(arg, tuple):
            raise _E.SystemExit(*arg)
        raise _E.SystemExit(arg)

    def getrecursionlimit(*args):
        _noargs('getrecursionlimit', args)
        return native.get_recursion_limit()

    def setrecursionlimit(*args):
        _m23.count_check('setrecursionlimit', args, 1, 1)
        n = _m23.to_int(args[0])
        if n <= 0:
            raise _E.ValueError('recursion limit must be positive')
        native.set_recursion_limit(n)

    check = [100]

    def getcheckinterval(*args):
        _noargs('getcheckinterval', args)
        return check[0]

    def setcheckinterval(*args):
        _m23.count_check('setcheckinterval', args, 1, 1)
        check[0] = _m23.to_int(args[0])

    def _getframe(*args):
        _m23.count_check('_getframe', args, 0, 1)
        depth = _m23.to_int(args[0]) if args else 0
        return native.getframe(depth)

    def getrefcount(obj):
        # From 3.12 on, None, small ints and interned strings are immortal:
        # their count is a fixed huge number, kept within a 2.3 int here.
        return min(_hsys.getrefcount(obj) - 1, 0x7fffffff)

    def getdefaultencoding(*args):
        _noargs('getdefaultencoding', args)
        return 'ascii'

    def getfilesystemencoding(*args):
        _noargs('getfilesystemencoding', args)
        return 'mbcs'

    def getwindowsversion(*args):
        _noargs('getwindowsversion', args)
        return (5, 1, 2600, 2, 'Service Pack 2')

    def _one(name, args):
        # METH_O functions: one argument, and their own count message
        if len(args) != 1:
            raise _E.TypeError('%s() takes exactly one argument (%d given)' % (name, len(args)))
        return args[0]

    def settrace(*args):
        native.settrace(_one('settrace', args))

    def setprofile(*args):
        native.setprofile(_one('setprofile', args))

    def call_tracing(*args):
        _m23.count_check('call_tracing', args, 2, 2)
        func, args = args
        if not isinstance(args, tuple):
            raise _E.TypeError('call_tracing() argument 2 must be tuple, not %s'
                               % _exc.type_name(args))
        return native.call_tracing(func, args)

    def displayhook(value):
        if value is None:
            return
        b = builtins if builtins is not None else {}
        b['_'] = None
        out = s.__dict__.get('stdout')
        if out is None:
            raise _E.RuntimeError('lost sys.stdout')
        from . import reprs23
        text = reprs23.repr23(value)
        # 2.3 first ends a pending 'print x,' line (Py_FlushLine), then writes.
        if getattr(out, 'softspace', 0):
            out.write('\n')
            out.softspace = 0
        out.write(text)
        out.write('\n')
        b['_'] = value

    def excepthook(type, value, tb):
        from . import traceback23
        # 2.3 printed to whatever sys.stderr is at the time
        traceback23.excepthook(type, value, tb, s.__dict__.get('stderr'))

    for f in (exc_info, exc_clear, exit, getrecursionlimit, setrecursionlimit,
              getcheckinterval, setcheckinterval, _getframe, getrefcount, getdefaultencoding,
              getfilesystemencoding, getwindowsversion, settrace, setprofile, call_tracing,
              displayhook, excepthook):
        f.__qualname__ = f.__name__
        setattr(s, f.__name__, f)
    s.__displayhook__ = displayhook
    s.__excepthook__ = excepthook
    _t23.builtin_functions(s)
    # 2.3 kept sys.exc_type & co. in step with the handled exception
    parts = ('exc_type', 'exc_value', 'exc_traceback')
    _t23.compute_attrs(s, lambda name: tuple(native.exc_info())[parts.index(name)])

    printing = _printing()
    if printing is not None:
        printing.get_stdout = lambda: get_stdout(s)
    modules['sys'] = s
    return s


def get_stdout(s):
    """sys.stdout of the legacy sys ``s``, with 2.3's error when a script deleted it."""
    out = s.__dict__.get('stdout')
    if out is None:
        raise _E.RuntimeError('lost sys.stdout')
    return out
