"""Printing an uncaught legacy exception the way Python 2.3 did."""

import sys as _hsys
from . import hosttypes as _htypes

from . import exceptions23 as _exc


def _str23(obj):
    reprs = _exc._optional('reprs23')
    return reprs.str23(obj) if reprs is not None else str(obj)


def _source_line(filename, lineno):
    """Line ``lineno`` of the file, stripped, or None when it cannot be read."""
    if not isinstance(filename, str) or not isinstance(lineno, int) or lineno < 1:
        return None
    try:
        with open(filename, 'rb') as f:
            for i, line in enumerate(f, 1):
                if i == lineno:
                    return line.decode('latin-1').strip()
    except (OSError, ValueError):
        return None
    return None


def format_tb(tb):
    """The '  File ...' lines (and source lines) of a legacy traceback chain."""
    lines = []
    while tb is not None:
        code = tb.tb_frame.f_code
        lineno = tb.tb_lineno
        lines.append('  File "%s", line %d, in %s\n' % (code.co_filename, lineno, code.co_name))
        text = _source_line(code.co_filename, lineno)
        if text:
            lines.append('    %s\n' % text)
        tb = tb.tb_next
    return lines


def _class_name(cls):
    if isinstance(cls, str):
        return cls
    name = getattr(cls, '__name__', None)
    if not isinstance(name, str):
        return str(cls)
    mod = getattr(cls, '__module__', None)
    if not isinstance(mod, str):
        return '<unknown>' + name
    if mod == 'exceptions':
        return name
    return '%s.%s' % (mod, name)


def _error_text(text, offset):
    """The source line and caret of a SyntaxError, as 2.3's print_error_text."""
    if offset is not None and offset >= 0:
        # A multi-line text: keep the line the offset points into.
        while True:
            nl = text.find('\n')
            if nl < 0 or nl >= offset:
                break
            offset -= nl + 1
            text = text[nl + 1:]
    stripped = text.lstrip(' \t')
    if offset is not None:
        offset -= len(text) - len(stripped)
    out = ['    ' + stripped]
    if not stripped.endswith('\n'):
        out[0] += '\n'
    if offset is not None and offset != -1:
        out.append('    ' + ' ' * max(offset - 1, 0) + '^\n')
    return out


def _syntax_parts(value):
    """(file block lines, message) of a SyntaxError-like value, or None."""
    try:
        msg = value.msg
        filename = value.filename
        lineno = value.lineno
        offset = value.offset
        text = value.text
    except AttributeError:
        return None
    lines = []
    if isinstance(filename, str) and isinstance(lineno, int):
        lines.append('  File "%s", line %d\n' % (filename, lineno))
        if isinstance(text, str):
            lines.extend(_error_text(text, offset if isinstance(offset, int) else -1))
    return lines, msg


def format_exception_only(etype, value):
    """The last line(s): 'Name: message', with 2.3's SyntaxError block."""
    lines = []
    if value is not None and hasattr(value, 'print_file_and_line') \
            and isinstance(value, _exc.module.SyntaxError):
        parts = _syntax_parts(value)
        if parts is not None:
            lines.extend(parts[0])
            value = parts[1]
    head = _class_name(etype)
    if value is None:
        return lines + [head + '\n']
    try:
        text = _str23(value)
    except BaseException:
        # 2.3 gave up on the message and did not even end the line.
        return lines + [head]
    if text:
        return lines + ['%s: %s\n' % (head, text)]
    return lines + [head + '\n']


def _tb_of(value, tb):
    # The host hands its own traceback of the support code's frames; the
    # legacy frames' chain travels on the exception itself.
    legacy = getattr(value, '__tb23__', None)
    if legacy is not None:
        return legacy
    if tb is not None and not isinstance(tb, _htypes.TracebackType):
        return tb
    return None


def format_exception(value, etype=None, tb=None):
    """All lines 2.3 printed for the uncaught exception ``value``."""
    if isinstance(value, _exc.LegacyRaise):
        tb = _tb_of(value, tb)
        etype, value = value.type23, value.value23
    if etype is None:
        etype = type(value)
    tb = _tb_of(value, tb)
    lines = []
    if tb is not None:
        lines.append('Traceback (most recent call last):\n')
        lines.extend(format_tb(tb))
    lines.extend(format_exception_only(etype, value))
    return lines


def excepthook(etype, value, tb, stderr=None):
    """sys.excepthook of the legacy world: prints to ``stderr`` (a 2.3
    file-like object), by default the host's stderr."""
    if stderr is None:
        stderr = _hsys.stderr
    if isinstance(value, BaseException) and not _exc.is_legacy(value) \
            and _tb_of(value, tb) is None:
        import traceback
        traceback.print_exception(type(value), value, value.__traceback__, file=stderr)
        return
    stderr.write(''.join(format_exception(value, etype, tb)))
    flush = getattr(stderr, 'flush', None)
    if flush is not None:
        flush()


# Raised by a 2.3 call the host makes after the pass has ended; 2.3 never ran
# finalizers of what outlived its clean-up, so nothing is said.
STOPPED = 'the legacy runtime has stopped'


def _unraisable_owner(obj, tb):
    """What 2.3 named in the message: the bound __del__ of the instance whose
    destructor raised (found in its frame), else the object itself."""
    code = getattr(obj, '__code__', None) or getattr(obj, 'func_code', None)
    while tb is not None and code is not None:
        frame = tb.tb_frame
        if frame.f_code is code and code.co_varnames:
            instance = frame.f_locals.get(code.co_varnames[0])
            if instance is not None:
                return _htypes.MethodType(obj, instance)
        tb = tb.tb_next
    return obj


def _raw_value(value):
    # An error raised by native code was, in 2.3, still the bare value it was
    # raised with (a message, a missing key) when reported here.
    if _exc.was_raised(value):
        return value
    args = getattr(value, 'args', None)
    if not isinstance(args, tuple):
        return value
    if len(args) == 1:
        return args[0]
    return args or None


def unraisablehook(info):
    """sys.unraisablehook of the host while a world runs: an error no caller
    can see (a __del__ that raised) as 2.3 reported it, on the 2.3 stderr."""
    value = info.exc_value
    if isinstance(value, RuntimeError) and str(value) == STOPPED:
        return
    if not (_exc.is_legacy(value) or isinstance(value, _exc.LegacyRaise)):
        _hsys.__unraisablehook__(info)
        return
    etype = type(value)
    tb = _tb_of(value, info.exc_traceback)
    if isinstance(value, _exc.LegacyRaise):
        etype, value = value.type23, value.value23
    reprs = _exc._optional('reprs23')
    repr23 = reprs.repr23 if reprs is not None else repr
    text = 'Exception ' + _str23(etype)
    if value is not None:
        text += ': ' + repr23(_raw_value(value))
    owner = _unraisable_owner(info.object, tb)
    text += ' in %s ignored\n' % repr23(owner)
    from . import imports23
    sysmod = imports23.current.modules.get('sys') if imports23.current else None
    stream = getattr(sysmod, 'stderr', None) or _hsys.stderr
    try:
        stream.write(text)
        flush = getattr(stream, 'flush', None)
        if flush is not None:
            flush()
    except BaseException:
        pass
