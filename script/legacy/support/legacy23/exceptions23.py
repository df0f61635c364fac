"""2.3's ``exceptions`` module, exception translation, raising and matching.

Every 2.3 exception is a classic class.  Each one also derives from the host
class of the same meaning, so that native code and host code raising or
catching ``TypeError`` & co. keep working when a legacy handler is involved.
"""

import builtins as _host
import sys as _hsys
from . import hosttypes as _types
from . import types23 as _t23


_found = {}


def _optional(name):
    """A sibling module of this package, or None while it is not written yet."""
    mod = _found.get(name)
    if mod is not None:
        return mod
    full = __package__ + '.' + name
    try:
        __import__(full)
        mod = _hsys.modules[full]
    except ModuleNotFoundError as e:
        if e.name != full:
            raise
        return None
    _found[name] = mod
    return mod


_classes = _optional('classes23')
_reprs = _optional('reprs23')

if _classes is not None:
    classobj = _classes.classobj
else:  # pragma: no cover - only until classes23 lands
    class classobj(type):
        """Stand-in metaclass used while classes23 is not available."""


def is_classic_class(obj):
    return isinstance(obj, classobj)


def is_classic_instance(obj):
    return isinstance(type(obj), classobj)


def type_name(obj):
    """The type name 2.3 shows in messages ('instance', 'NoneType', 'str' ...)."""
    if _classes is not None:
        return _classes.type23(obj).__name__
    if is_classic_instance(obj):
        return 'instance'
    if is_classic_class(obj):
        return 'classobj'
    return type(obj).__name__


def _str(obj):
    if _reprs is not None:
        return _reprs.str23(obj)
    return _host.str(obj)


def _repr(obj):
    if _reprs is not None:
        return _reprs.repr23(obj)
    return _host.repr(obj)


# ---------------------------------------------------------------- the classes

module = _t23.module('exceptions', "Python's standard exception class hierarchy.\n\n"
                      "Before Python 1.5, the standard exceptions were all simple "
                      "string objects.\nIn Python 1.5, the standard exceptions were "
                      "converted to classes organized\ninto a relatively flat "
                      "hierarchy.")

# Host class -> legacy class, filled as the classes are made; translate_exc
# walks a host exception's MRO through it.
_from_host = {}


def _args_count_error(name, want, got):
    return TypeError('function takes exactly %d arguments (%d given)' % (want, got))


def _exc_init(self, *args):
    # a host text past latin-1 (a message the support built from a unicode
    # value) cannot be a 2.3 str
    for a in args:
        if _host.type(a) is _host.str and not a.isascii():
            args = tuple(latin1_safe(a) for a in args)
            break
    self.args = args


def _exc_str(self):
    args = self.args
    if not args:
        return ''
    if len(args) == 1:
        return _str(args[0])
    return _str(args)


def _key_str(self):
    # 2.3 showed the missing key as its repr (KeyError: 'k').
    if len(self.args) == 1:
        return _repr(self.args[0])
    return _exc_str(self)


def _exc_getitem(self, i):
    return self.args[i]


class _InstanceDict(dict):
    """An exception's __dict__ as 2.3 showed it: 2.3's exceptions kept args
    and their other fields in the instance dict, where the host keeps them in
    slots, and the runtime's own traceback chain is not part of it. Stores
    into it reach the exception."""
    __slots__ = ('_owner',)

    # Straight into the exception's storage, never through its class's
    # __setattr__: 2.3's stores into __dict__ were plain dict stores, and a
    # __setattr__ storing through self.__dict__ would come back here.
    def __setitem__(self, key, value):
        slot = _slot_field(self._owner, key)
        if slot is not None:
            slot.__set__(self._owner, value)
        else:
            _REAL_DICT.__get__(self._owner)[key] = value
        dict.__setitem__(self, key, value)

    def __delitem__(self, key):
        slot = _slot_field(self._owner, key)
        if slot is not None:
            slot.__delete__(self._owner)
        else:
            del _REAL_DICT.__get__(self._owner)[key]
        dict.__delitem__(self, key)

    def update(self, *args, **kw):
        for key, value in dict(*args, **kw).items():
            self[key] = value


# Fields the host keeps in slots, by the host class that has them.
_SLOT_FIELDS = ((_host.OSError, ('errno', 'strerror', 'filename')),
                (_host.SystemExit, ('code',)),
                (_host.UnicodeEncodeError, ('encoding', 'object', 'start', 'end', 'reason')),
                (_host.UnicodeDecodeError, ('encoding', 'object', 'start', 'end', 'reason')),
                (_host.UnicodeTranslateError, ('object', 'start', 'end', 'reason')))
_REAL_DICT = _host.BaseException.__dict__['__dict__']


def _slot_field(exc, key):
    """The host descriptor keeping field ``key`` of ``exc`` outside its dict."""
    if key == 'args':
        return _host.BaseException.__dict__['args']
    for host, names in _SLOT_FIELDS:
        if key in names and isinstance(exc, host):
            for klass in _host.type(exc).__mro__:
                if key in klass.__dict__:
                    return klass.__dict__[key]
    return None


def _exc_dict(self):
    if '_2_3_methods' not in _InstanceDict.__dict__:
        # items() and the rest as 2.3's dicts have them (a list, has_key ...)
        classes = _optional('classes23')
        if classes is not None:
            classes._add_builtin_methods(_InstanceDict)
            type.__setattr__(_InstanceDict, '_2_3_methods', True)
    view = _InstanceDict()
    view._owner = self
    dict.__setitem__(view, 'args', self.args)
    for host, names in _SLOT_FIELDS:
        if isinstance(self, host):
            for name in names:
                dict.__setitem__(view, name, getattr(self, name, None))
    for key, value in _REAL_DICT.__get__(self).items():
        if key != _TB_ATTR and key != RAISED_ATTR:
            dict.__setitem__(view, key, value)
    return view


_TB_ATTR = '__tb23__'


def _exc_repr(self):
    # Shields the classic '<exceptions.X instance at 0x...>' repr from the host
    # BaseException.__repr__ that follows in the lookup order.
    reprs = _optional('reprs23')
    if reprs is not None:
        return reprs.default_instance_repr(self)
    return '<%s.%s instance at 0x%x>' % (type(self).__module__, type(self).__name__, id(self))


_exc_repr.legacy_glue = True   # not a 2.3 attribute: dir() leaves it out


def _env_init(self, *args):
    self.args = args
    self.errno = None
    self.strerror = None
    self.filename = None
    if 2 <= len(args) <= 3:
        self.errno, self.strerror = args[0], args[1]
        if len(args) == 3:
            self.filename = args[2]
            self.args = args[:2]


def _env_str(self):
    if self.filename is not None:
        return '[Errno %s] %s: %s' % (_str(self.errno), _str(self.strerror),
                                      _repr(self.filename))
    if self.errno is not None and self.strerror is not None:
        return '[Errno %s] %s' % (_str(self.errno), _str(self.strerror))
    return _exc_str(self)


def _syntax_init(self, *args):
    self.args = args
    if args:
        self.msg = args[0]
    if len(args) == 2:
        info = tuple(args[1])
        if len(info) != 4:
            raise IndexError('tuple index out of range')
        self.filename, self.lineno, self.offset, self.text = info


def _syntax_str(self):
    msg = self.msg
    text = msg if isinstance(msg, _host.str) else _str(msg)
    fname = self.filename if isinstance(self.filename, _host.str) else None
    line = self.lineno if type(self.lineno) is int else None
    if fname is not None:
        fname = fname.replace('\\', '/').rsplit('/', 1)[-1]
    if fname is not None and line is not None:
        return '%s (%s, line %d)' % (text, fname, line)
    if fname is not None:
        return '%s (%s)' % (text, fname)
    if line is not None:
        return '%s (line %d)' % (text, line)
    return text


def _exit_init(self, *args):
    self.args = args
    if not args:
        self.code = None
    elif len(args) == 1:
        self.code = args[0]
    else:
        self.code = args


def _uchar(c):
    n = ord(c)
    if n < 0x100:
        return "u'\\x%02x'" % n
    return "u'\\u%04x'" % n


def _unicode_init(n_args, fields):
    def __init__(self, *args):
        if len(args) != n_args:
            raise _args_count_error(None, n_args, len(args))
        self.args = args
        for field, value in zip(fields, args):
            setattr(self, field, value)
    return __init__


def _encode_str(self):
    if self.end == self.start + 1:
        return "'%s' codec can't encode character %s in position %d: %s" % (
            self.encoding, _uchar(self.object[self.start]), self.start, self.reason)
    return "'%s' codec can't encode characters in position %d-%d: %s" % (
        self.encoding, self.start, self.end - 1, self.reason)


def _decode_str(self):
    if self.end == self.start + 1:
        return "'%s' codec can't decode byte 0x%02x in position %d: %s" % (
            self.encoding, ord(self.object[self.start]) & 0xff, self.start, self.reason)
    return "'%s' codec can't decode bytes in position %d-%d: %s" % (
        self.encoding, self.start, self.end - 1, self.reason)


def _translate_str(self):
    if self.end == self.start + 1:
        return "can't translate character %s in position %d: %s" % (
            _uchar(self.object[self.start]), self.start, self.reason)
    return "can't translate characters in position %d-%d: %s" % (
        self.start, self.end - 1, self.reason)


# name, legacy base, host class of the same meaning (or None), doc, extra dict
_HIERARCHY = (
    ('Exception', None, _host.BaseException, 'Common base class for all exceptions.', {
        '__init__': _exc_init, '__str__': _exc_str, '__getitem__': _exc_getitem,
        '__repr__': _exc_repr, '__dict__': property(_exc_dict)}),
    ('SystemExit', 'Exception', _host.SystemExit, 'Request to exit from the interpreter.',
     {'__init__': _exit_init}),
    ('StopIteration', 'Exception', _host.StopIteration, 'Signal the end from iterator.next().',
     {}),
    ('StandardError', 'Exception', _host.Exception,
     'Base class for all standard Python exceptions.', {}),
    ('KeyboardInterrupt', 'StandardError', _host.KeyboardInterrupt,
     'Program interrupted by user.', {}),
    ('ImportError', 'StandardError', _host.ImportError,
     "Import can't find module, or can't find name in module.", {}),
    ('EnvironmentError', 'StandardError', _host.OSError, 'Base class for I/O related errors.',
     {'__init__': _env_init, '__str__': _env_str}),
    ('IOError', 'EnvironmentError', None, 'I/O operation failed.', {}),
    ('OSError', 'EnvironmentError', None, 'OS system call failed.', {}),
    ('WindowsError', 'OSError', None, 'MS-Windows OS system call failed.', {}),
    ('EOFError', 'StandardError', _host.EOFError, 'Read beyond end of file.', {}),
    ('RuntimeError', 'StandardError', _host.RuntimeError, 'Unspecified run-time error.', {}),
    ('NotImplementedError', 'RuntimeError', _host.NotImplementedError,
     "Method or function hasn't been implemented yet.", {}),
    ('NameError', 'StandardError', _host.NameError, 'Name not found globally.', {}),
    ('UnboundLocalError', 'NameError', _host.UnboundLocalError,
     'Local name referenced but not bound to a value.', {}),
    ('AttributeError', 'StandardError', _host.AttributeError, 'Attribute not found.', {}),
    ('SyntaxError', 'StandardError', _host.SyntaxError, 'Invalid syntax.', {
        '__init__': _syntax_init, '__str__': _syntax_str, 'msg': '', 'filename': None,
        'lineno': None, 'offset': None, 'text': None, 'print_file_and_line': None}),
    ('IndentationError', 'SyntaxError', _host.IndentationError, 'Improper indentation.', {}),
    ('TabError', 'IndentationError', _host.TabError, 'Improper mixture of spaces and tabs.',
     {}),
    ('TypeError', 'StandardError', _host.TypeError, 'Inappropriate argument type.', {}),
    ('AssertionError', 'StandardError', _host.AssertionError, 'Assertion failed.', {}),
    ('LookupError', 'StandardError', _host.LookupError, 'Base class for lookup errors.', {}),
    ('IndexError', 'LookupError', _host.IndexError, 'Sequence index out of range.', {}),
    ('KeyError', 'LookupError', _host.KeyError, 'Mapping key not found.', {
        '__str__': _key_str}),
    ('ArithmeticError', 'StandardError', _host.ArithmeticError,
     'Base class for arithmetic errors.', {}),
    ('OverflowError', 'ArithmeticError', _host.OverflowError,
     'Result too large to be represented.', {}),
    ('ZeroDivisionError', 'ArithmeticError', _host.ZeroDivisionError,
     'Second argument to a division or modulo operation was zero.', {}),
    ('FloatingPointError', 'ArithmeticError', _host.FloatingPointError,
     'Floating point operation failed.', {}),
    ('ValueError', 'StandardError', _host.ValueError,
     'Inappropriate argument value (of correct type).', {}),
    ('UnicodeError', 'ValueError', _host.UnicodeError, 'Unicode related error.', {}),
    ('UnicodeEncodeError', 'UnicodeError', _host.UnicodeEncodeError, 'Unicode encoding error.', {
        '__init__': _unicode_init(5, ('encoding', 'object', 'start', 'end', 'reason')),
        '__str__': _encode_str}),
    ('UnicodeDecodeError', 'UnicodeError', _host.UnicodeDecodeError, 'Unicode decoding error.', {
        '__init__': _unicode_init(5, ('encoding', 'object', 'start', 'end', 'reason')),
        '__str__': _decode_str}),
    ('UnicodeTranslateError', 'UnicodeError', _host.UnicodeTranslateError,
     'Unicode translation error.', {
         '__init__': _unicode_init(4, ('object', 'start', 'end', 'reason')),
         '__str__': _translate_str}),
    ('ReferenceError', 'StandardError', _host.ReferenceError,
     'Weak ref proxy used after referent went away.', {}),
    ('SystemError', 'StandardError', _host.SystemError,
     'Internal error in the Python interpreter.\n\nPlease report this to the Python '
     'maintainer, along with the traceback,\nthe Python version, and the hardware/OS '
     'platform and version.', {}),
    ('MemoryError', 'StandardError', _host.MemoryError, 'Out of memory.', {}),
    ('Warning', 'Exception', _host.Warning, 'Base class for warning categories.', {}),
    ('UserWarning', 'Warning', _host.UserWarning,
     'Base class for warnings generated by user code.', {}),
    ('DeprecationWarning', 'Warning', _host.DeprecationWarning,
     'Base class for warnings about deprecated features.', {}),
    ('PendingDeprecationWarning', 'Warning', _host.PendingDeprecationWarning,
     'Base class for warnings about features which will be deprecated in the future.', {}),
    ('SyntaxWarning', 'Warning', _host.SyntaxWarning,
     'Base class for warnings about dubious syntax.', {}),
    ('OverflowWarning', 'Warning', None, 'Base class for warnings about numeric overflow.', {}),
    ('RuntimeWarning', 'Warning', _host.RuntimeWarning,
     'Base class for warnings about dubious runtime behavior.', {}),
    ('FutureWarning', 'Warning', _host.FutureWarning,
     'Base class for warnings about constructs that will change semantically in the '
     'future.', {}),
)

NAMES = tuple(entry[0] for entry in _HIERARCHY)


def _build():
    made = {}
    for name, base, host, doc, extra in _HIERARCHY:
        bases = ()
        if base is not None:
            bases += (made[base],)
        if host is not None and not any(issubclass(b, host) for b in bases):
            bases += (host,)
        ns = {'__module__': 'exceptions', '__doc__': doc}
        ns.update(extra)
        cls = classobj(name, bases, ns)
        made[name] = cls
        if host is not None:
            _from_host.setdefault(host, cls)
        setattr(module, name, cls)
    # The host's OSError family stands for 2.3's IOError when it reaches legacy
    # code: files are what host code touches on behalf of scripts.
    _from_host[_host.OSError] = made['IOError']
    _from_host[_host.Exception] = made['StandardError']
    return made


_classes_by_name = _build()
globals().update(_classes_by_name)
Exception = _classes_by_name['Exception']
TypeError = _classes_by_name['TypeError']


class LegacyRaise(_host.BaseException):
    """Carries a 2.3 string exception or a raised non-exception classic instance."""

    def __init__(self, type23, value23=None):
        _host.BaseException.__init__(self, type23, value23)
        self.type23 = type23
        self.value23 = value23

    def __str__(self):
        if isinstance(self.type23, _host.str):
            head = self.type23
        else:
            head = getattr(self.type23, '__name__', _host.repr(self.type23))
        if self.value23 is None:
            return head
        return '%s: %s' % (head, _str(self.value23))


def is_legacy(exc):
    return isinstance(exc, (Exception, LegacyRaise))


# ---------------------------------------------------------------- translation

def _attr_message(exc, match):
    obj = getattr(exc, 'obj', None)
    name = getattr(exc, 'name', None)
    if name is None:
        return None
    if is_classic_instance(obj):
        return "%s instance has no attribute '%s'" % (type(obj).__name__, name)
    if is_classic_class(obj):
        return "class %s has no attribute '%s'" % (obj.__name__, name)
    if any(isinstance(k.__dict__.get(name), _types.MemberDescriptorType)
           for k in type(obj).__mro__):
        # an unset __slots__ entry: 2.3 gave just the name
        return name
    if isinstance(obj, _types.ModuleType):
        return "'module' object has no attribute '%s'" % name
    return None


def _float_message(exc, m):
    # The host quotes the whole text; 2.3 showed it from its first non-blank
    # character and had its own text for an all-blank one.
    # Imported when first needed, as re and traceback are: a start pays for none of them.
    import ast
    try:
        text = ast.literal_eval(m.group(1))
    except (ValueError, SyntaxError):
        return None
    text = text.lstrip(' \t\n\v\f\r')
    if not text:
        return 'empty string for float()'
    return 'invalid literal for float(): ' + text


# (legacy class name, pattern fully matching the host text, replacement or a
# function (exc, match) -> text).  The first match wins; a class matches host
# exceptions of that class and its subclasses.
_MESSAGES = (
    ('ZeroDivisionError', r'division by zero|integer modulo by zero',
     'integer division or modulo by zero'),
    ('ZeroDivisionError', r'float division by zero', 'float division'),
    ('ZeroDivisionError', r'float floor division by zero', 'float divmod()'),
    ('ZeroDivisionError', r'float modulo by zero', 'float modulo'),  # 3.13's text
    ('ZeroDivisionError', r'(float )?divmod\(\) by zero', 'float divmod()'),
    # 3.13 adds a clause to the message of a failed attribute assignment
    ('AttributeError', r"(.* has no attribute .*) and no __dict__ for setting new attributes", r'\1'),
    ('TypeError', r"'.*' object is not subscriptable", 'unsubscriptable object'),
    ('TypeError', r"[A-Za-z_]\w*\.(\w+\(\) takes .*)", r'\1'),
    # a match object's methods that are the host's own (lib23/_sre.py)
    ('TypeError', r"(start|end|span) expected at most 1 argument, got (\d+)",
     r'\1() takes at most 1 argument (\2 given)'),
    ('TypeError', r"('.*' is an invalid keyword argument for) groups\(\)", r'\1 this function'),
    ('TypeError', r"groups\(\) got an unexpected keyword argument ('.*')",   # 3.13's wording
     r'\1 is an invalid keyword argument for this function'),
    ('TypeError', r"SRE_Match\.(group|start|end|span|expand)\(\) got an unexpected keyword .*",
     r'\1() takes no keyword arguments'),
    ('TypeError', r"SRE_Pattern\.(search|match)\(\) got an unexpected keyword argument ('.*')",
     r'\2 is an invalid keyword argument for this function'),
    ('TypeError', r"SRE_Pattern\.(search|match)\(\) got multiple values for argument ('.*')",
     r'keyword parameter \2 was given by position and by name'),
    ('TypeError', r"(\w+) expected at (least|most) 1 argument, got (\d+)",
     r'\1 expected at \2 1 arguments, got \3'),
    # "doesn't" came from the sequence path (these types indexed by an int,
    # the usual case), "does not" from types with no item protocol at all.
    ('TypeError', r"'(tuple|str|unicode)' object does not support item (assignment|deletion)",
     r"object doesn't support item \2"),
    ('TypeError', r"'.*' object does not support item (assignment|deletion)",
     r"object does not support item \1"),
    ('ValueError', r".* is not in list", 'list.index(x): x not in list'),
    ('AttributeError', r"property '.*' of '.*' object has no setter", "can't set attribute"),
    ('AttributeError', r"property '.*' of '.*' object has no deleter", "can't delete attribute"),
    ('TypeError', r'can only concatenate str \(not "(.*)"\) to str',
     r"cannot concatenate 'str' and '\1' objects"),
    ('TypeError', r"'.*' object is not iterable|cannot unpack non-iterable .* object",
     lambda exc, m: 'unpack non-sequence' if m.group(0).startswith('cannot unpack')
     else 'iteration over non-sequence'),
    ('TypeError', r"object of type '.*' has no len\(\)", 'len() of unsized object'),
    ('TypeError', r"__init__\(\) should return None, not '.*'", '__init__() should return None'),
    ('TypeError', r"'.*' object does not support item assignment",
     'object does not support item assignment'),
    ('TypeError', r"'.*' object doesn't support item deletion",
     "object doesn't support item deletion"),
    ('TypeError', r"unhashable type: '(list|dict)'", r'\1 objects are unhashable'),
    ('TypeError', r"unhashable type: '.*'", 'unhashable type'),
    ('TypeError', r'(list|tuple) indices must be integers or slices, not .*',
     r'\1 indices must be integers'),
    ('TypeError', r"can't multiply sequence by non-int of type '.*'",
     "can't multiply sequence to non-int"),
    ('TypeError', r"bad operand type for (unary .|abs\(\)): '.*'", r'bad operand type for \1'),
    ('AttributeError', r".*has no attribute.*", _attr_message),
    ('ValueError', r"invalid literal for int\(\) with base \d+: '(.*)'",
     r'invalid literal for int(): \1'),
    ('ValueError', r"could not convert string to float: ('.*'|\".*\")", _float_message),
    ('ValueError', r'too many values to unpack.*|not enough values to unpack.*',
     'unpack tuple of wrong size'),
    ('OverflowError', r'int too large to convert to float',
     'long int too large to convert to float'),
    ('OverflowError', r'cannot convert float (infinity|NaN) to integer',
     r'cannot convert float \1 to long'),
    ('ImportError', r"No module named '(.*)'", r'No module named \1'),
    ('ImportError', r"cannot import name '([^']*)'.*", r'cannot import name \1'),
    ('RuntimeError', r'maximum recursion depth exceeded.*', 'maximum recursion depth exceeded'),
)

_compiled = None


def _message_table():
    global _compiled
    if _compiled is None:
        import re
        _compiled = [(_classes_by_name[c], re.compile(p, re.S), r)
                     for c, p, r in _MESSAGES]
    return _compiled


# (class, host message) -> 2.3's text, for the messages no rule reading the
# exception itself decided: 2.3 code that catches IndexError or KeyError in a
# loop meets the same few messages again and again.
_translated = {}


def translate_message(legacy_cls, exc, msg):
    """2.3's text for a host message (the host text when no rule applies)."""
    key = (legacy_cls, msg)
    text = _translated.get(key)
    if text is not None:
        return text
    keep = True
    for cls, pattern, repl in _message_table():
        if not issubclass(legacy_cls, cls):
            continue
        m = pattern.fullmatch(msg)
        if m is None:
            continue
        if callable(repl):
            text = repl(exc, m)
            if text is not None:
                return text
            keep = False
            continue
        text = m.expand(repl)
        break
    else:
        text = msg
    if not keep:
        return text
    if len(_translated) >= 512:
        _translated.clear()
    _translated[key] = text
    return text


def _legacy_class_for(host_type):
    cls = _from_host.get(host_type)
    if cls is not None:
        return cls
    for klass in host_type.__mro__:
        cls = _from_host.get(klass)
        if cls is not None:
            return cls
    return Exception


def _host_args(exc, cls):
    args = exc.args
    if isinstance(exc, _host.OSError):
        if exc.filename is not None and exc.errno is not None:
            return (exc.errno, exc.strerror, exc.filename)
        return args
    if isinstance(exc, _host.UnicodeError) and getattr(exc, 'start', None) is not None:
        obj = exc.object
        if isinstance(obj, (bytes, bytearray)):
            obj = bytes(obj).decode('latin-1')
        if isinstance(exc, _host.UnicodeTranslateError):
            return (obj, exc.start, exc.end, exc.reason)
        return (exc.encoding, obj, exc.start, exc.end, exc.reason)
    if isinstance(exc, _host.SyntaxError) and exc.msg is not None:
        if exc.filename is None and exc.lineno is None:
            return (exc.msg,)
        return (exc.msg, (exc.filename, exc.lineno, exc.offset, exc.text))
    if isinstance(exc, _host.KeyError) and len(args) == 1 and type(args[0]) is _host.tuple:
        # 2.3 raised a missing key as the exception's value, so a tuple key
        # became the argument tuple itself.
        return args[0]
    if len(args) == 1 and isinstance(args[0], _host.str) and not isinstance(exc, _host.KeyError):
        return (latin1_safe(translate_message(cls, exc, args[0])),)
    return args


def latin1_safe(text):
    """A host message as a 2.3 str can hold it: characters past latin-1
    written with backslash escapes, as 2.3 showed them in reprs."""
    if _host.type(text) is not _host.str or text.isascii() or max(text) <= '\xff':
        return text
    return ''.join(c if c <= '\xff' else c.encode('unicode-escape').decode('ascii') for c in text)


def translate_exc(exc):
    """The legacy exception standing for ``exc`` (legacy ones are returned as is)."""
    if is_legacy(exc):
        return exc
    cls = _legacy_class_for(type(exc))
    new = cls(*_host_args(exc, cls))
    if isinstance(exc, _host.SystemExit):
        new.code = exc.code
    new.__traceback__ = exc.__traceback__
    new.__cause__ = exc
    return new


# ---------------------------------------------------------------- raise/except

def _bad_raise(obj):
    return TypeError('exceptions must be classes, instances, or strings (deprecated), not %s'
                     % type_name(obj))


# Exceptions a 2.3 raise statement made or raised carry this key in their
# own dict (hidden from 2.3, as the traceback's is): the instances 2.3 itself
# held.  Native code's errors were, until something normalised them, bare
# values (a message, a key), which is how 2.3 reported them where nobody
# caught them (a failing __del__).  The eval loop sets it too.
RAISED_ATTR = '__raised23__'


def was_raised(exc):
    """Whether a 2.3 raise statement made or raised ``exc``."""
    return isinstance(exc, _host.BaseException) and RAISED_ATTR in _REAL_DICT.__get__(exc)


def _wrap(inst):
    if isinstance(inst, _host.BaseException):
        _REAL_DICT.__get__(inst)[RAISED_ATTR] = True
        return inst
    return LegacyRaise(type(inst), inst)


def raise23(type, value=None):
    """The host exception instance a 2.3 ``raise type, value`` raises."""
    while isinstance(type, tuple) and type:
        type = type[0]
    if _host.type(type) is _host.str:
        return LegacyRaise(type, value)
    if is_classic_class(type) or (isinstance(type, _host.type)
                                  and issubclass(type, _host.BaseException)):
        if isinstance(value, type):
            return _wrap(value)
        if value is None:
            inst = type()
        elif isinstance(value, tuple):
            inst = type(*value)
        else:
            inst = type(value)
        return _wrap(inst)
    if is_classic_instance(type) or isinstance(type, _host.BaseException):
        if value is not None:
            raise TypeError('instance exception may not have a separate value')
        return _wrap(type)
    raise _bad_raise(type)


def exc_view(exc):
    """(type, value) as a handler and sys.exc_info() see the exception."""
    if isinstance(exc, LegacyRaise):
        return exc.type23, exc.value23
    exc = translate_exc(exc)
    return _host.type(exc), exc


def _matchable_class(c):
    return is_classic_class(c) or (isinstance(c, _host.type)
                                   and issubclass(c, _host.BaseException))


def exc_match(raised, spec):
    """2.3's ``except spec`` test against the raised type (or instance)."""
    if isinstance(spec, tuple):
        return any(exc_match(raised, s) for s in spec)
    if is_classic_instance(raised) or isinstance(raised, _host.BaseException):
        raised = _host.type(raised)
    if _matchable_class(raised) and _matchable_class(spec):
        return issubclass(raised, spec)
    return raised is spec
