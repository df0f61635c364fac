"""nt: what a Windows 2.3 os.py and ntpath.py take from the operating system,
carried out with this system's calls.

Paths arrive written for Windows (ntpath joins with backslashes); _winpath
says how they land on this system's file system, and why getcwd() answers
"C:\\...".

Running other programs (system, popen*, spawn*, exec*, startfile) is refused
with OSError: a command string built by a game script from its data would let
that data decide what runs on the player's machine.  The names exist so that
os.py sets up as on Windows and a script that tries gets a catchable error.

_exit and abort end the script run with SystemExit instead of ending the
process: the engine owns the process, its signal handlers and its shutdown.
putenv and umask keep their state per pass instead of changing the engine's
process-wide settings.
"""
import errno as _errno
import os as _os
import stat as _stat
import tempfile as _tempfile

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from .. import types23 as _t23
from . import _winpath as _wp
from ._shared import new_module as _new_module

_E = _exc.module

# MSVC's <fcntl.h> values, which 2.3 scripts combine and pass to open().
_O_FLAGS = {
    'O_RDONLY': 0x0000, 'O_WRONLY': 0x0001, 'O_RDWR': 0x0002, 'O_APPEND': 0x0008,
    'O_CREAT': 0x0100, 'O_TRUNC': 0x0200, 'O_EXCL': 0x0400, 'O_TEXT': 0x4000,
    'O_BINARY': 0x8000, 'O_NOINHERIT': 0x0080, 'O_TEMPORARY': 0x0040,
    'O_SHORT_LIVED': 0x1000, 'O_SEQUENTIAL': 0x0020, 'O_RANDOM': 0x0010,
}
_HOST_FLAGS = ((0x0008, _os.O_APPEND), (0x0100, _os.O_CREAT), (0x0200, _os.O_TRUNC),
               (0x0400, _os.O_EXCL), (0x0080, getattr(_os, 'O_CLOEXEC', 0)))

_RUNNABLE = (b'.exe', b'.com', b'.bat', b'.cmd')
_STAT_FIELDS = ('st_mode', 'st_ino', 'st_dev', 'st_nlink', 'st_uid', 'st_gid', 'st_size',
                'st_atime', 'st_mtime', 'st_ctime')


class stat_result(tuple):
    """2.3's stat tuple: ten items; st_* attributes, whose times follow
    stat_float_times while the items stay whole seconds."""
    n_fields = 13
    n_sequence_fields = 10
    n_unnamed_fields = 3

    def __new__(cls, seq, times=None):
        seq = tuple(seq)
        if len(seq) < 10:
            raise _E.TypeError('nt.stat_result() takes an at least 10-sequence (%d-sequence '
                               'given)' % len(seq))
        self = tuple.__new__(cls, seq[:10])
        object.__setattr__(self, '_times', tuple(times) if times is not None else seq[7:10])
        return self

    def __setattr__(self, name, value):
        if name in _STAT_FIELDS:
            raise _E.TypeError('readonly attribute')
        raise _E.AttributeError("'nt.stat_result' object has no attribute '%s'" % name)

    def __repr__(self):
        return repr(tuple(self))

    def __reduce__(self):
        return (stat_result, (tuple(self),))


stat_result.__module__ = 'nt'
for _i, _f in enumerate(_STAT_FIELDS[:7]):
    setattr(stat_result, _f, property(lambda self, _i=_i: tuple.__getitem__(self, _i)))
for _i, _f in enumerate(_STAT_FIELDS[7:]):
    setattr(stat_result, _f, property(lambda self, _i=_i: self._times[_i]))


def _check_args(name, args, lo, hi):
    _m23.count_check(name, args, lo, hi)


def _text_arg(name, v, k=1):
    """An 's'/'et' argument: str as is, unicode as its text."""
    if _t23.is_unicode(v):
        return str.__str__(v)
    if isinstance(v, str):
        if '\0' in v:
            raise _E.TypeError('%s() argument %d must be string without null bytes, not str'
                               % (name, k))
        return v
    raise _E.TypeError('%s() argument %d must be string, not %s'
                       % (name, k, _exc.type_name(v)))


def _path(name, v, k=1, named=True, devices=False):
    """The host path of path argument ``v``; a path that can name nothing here
    fails as a missing file does."""
    _text_arg(name, v, k)
    try:
        return _wp.host_path(v, devices)
    except _wp.BadPath as e:
        if named:
            raise _E.OSError(e.errno, e.strerror, v)
        raise _E.OSError(e.errno, e.strerror)


def _read_only(path):
    try:
        return not _os.stat(path).st_mode & 0o200
    except OSError:
        return False


def _int_arg(v):
    return _m23.to_int(v)


def _os_error(e, filename=None, cls=None):
    """The legacy OSError for a host OSError, with 2.3's (errno, text[, name]) args."""
    cls = cls or _E.OSError
    code = e.errno if e.errno is not None else 0
    text = e.strerror or _os.strerror(code)
    if filename is not None:
        return cls(code, text, filename)
    return cls(code, text)


def _data_arg(name, v, k):
    if _t23.is_unicode(v):
        try:
            return str.__str__(v).encode('ascii')
        except UnicodeEncodeError as e:
            raise _E.UnicodeEncodeError('ascii', v, e.start, e.end, 'ordinal not in range(128)')
    if isinstance(v, str):
        return v.encode('latin-1')
    if isinstance(v, (bytes, bytearray)):
        return bytes(v)
    raise _E.TypeError('%s() argument %d must be string or read-only buffer, not %s'
                       % (name, k, _exc.type_name(v)))


def make(importer):
    mod = _new_module('nt', 'This module provides access to operating system functionality '
                      'that is\nstandardized by the C Standard and the POSIX standard (a '
                      'thinly\ndisguised Unix interface).  Refer to the library manual and\n'
                      'corresponding Unix manual entries for more information on calls.')
    state = {'float_times': False, 'umask': 0}
    temporary = {}   # descriptor -> host path of an O_TEMPORARY file
    env = {}
    for key, value in _os.environ.items():
        try:
            env[key.encode('latin-1', 'strict').decode('latin-1')] = value
        except UnicodeEncodeError:
            continue

    def export(fn, name=None):
        name = name or fn.__name__
        fn.__name__ = fn.__qualname__ = name
        setattr(mod, name, fn)
        return fn

    def result_of(st, path=None):
        """What MSVC's stat (a path) or fstat (none) made of the file: a mode
        from "read-only" and the name, no inode, owner or links; device 2
        for drive C:."""
        folder = _stat.S_ISDIR(st.st_mode)
        mode = (_stat.S_IFDIR | 0o100) if folder else _stat.S_IFREG
        mode |= 0o400 | (st.st_mode & 0o200)
        if path is not None and path.lower().endswith(_RUNNABLE):
            mode |= 0o100
        mode |= (mode & 0o700) >> 3 | (mode & 0o700) >> 6
        secs = (int(st.st_atime), int(st.st_mtime), int(st.st_ctime))
        times = tuple(float(t) for t in secs) if state['float_times'] else secs
        return stat_result((mode, 0, 0 if path is None else 2, 1, 0, 0,
                            0 if folder else st.st_size) + secs, times)

    def call(fn, *args, filename=None):
        try:
            return fn(*args)
        except OSError as e:
            raise _os_error(e, filename)

    # -- files and folders by name

    @export
    def stat(*args):
        _check_args('stat', args, 1, 1)
        path = _path('stat', args[0])
        return result_of(call(_os.stat, path, filename=args[0]), path)

    mod.lstat = stat

    @export
    def stat_float_times(*args):
        _check_args('stat_float_times', args, 0, 1)
        if not args:
            return state['float_times']
        state['float_times'] = bool(_int_arg(args[0]))
        return None

    @export
    def listdir(*args):
        _check_args('listdir', args, 1, 1)
        arg = args[0]
        _text_arg('listdir', arg)
        # 2.3 listed a folder through FindFirstFile on "folder/*.*" (a unicode
        # '' became "/*.*", the root) and reported a failure as that call's error
        name = _wp.name_of(arg)
        folder = name if name[-1:] in ('/', '\\', ':') else name + '/'
        if not arg and not _t23.is_unicode(arg):
            folder = ''
        where = folder or '.'
        try:
            names = _wp.listing(_wp.resolve(where))
        except (OSError, _wp.BadPath):
            pattern = _wp.as_given(folder + '*.*', arg)
            raise _E.WindowsError(3, 'The system cannot find the path specified', pattern)
        return [_wp.as_given(n, arg) for n in names]

    @export
    def getcwd(*args):
        _check_args('getcwd', args, 0, 0)
        return _wp.as_given(call(_wp.cwd_name), '')

    @export
    def getcwdu(*args):
        _check_args('getcwdu', args, 0, 0)
        return _t23.to_unicode(call(_wp.cwd_name))

    @export
    def _getfullpathname(*args):
        _check_args('_getfullpathname', args, 1, 1)
        arg = args[0]
        _text_arg('_getfullpathname', arg)
        return _wp.as_given(call(_wp.full_name, _wp.name_of(arg)), arg)

    @export
    def chdir(*args):
        _check_args('chdir', args, 1, 1)
        call(_os.chdir, _path('chdir', args[0]), filename=args[0])

    @export
    def mkdir(*args):
        _check_args('mkdir', args, 1, 2)
        mode = _int_arg(args[1]) if len(args) > 1 else 0o777
        call(_os.mkdir, _path('mkdir', args[0]), mode & 0o7777, filename=args[0])

    @export
    def rmdir(*args):
        _check_args('rmdir', args, 1, 1)
        call(_os.rmdir, _path('rmdir', args[0]), filename=args[0])

    def _remove(name):
        def remove(*args):
            _check_args(name, args, 1, 1)
            path = _path(name, args[0])
            if _os.path.isdir(path) or _read_only(path):
                # Windows refuses to unlink a folder or a read-only file
                raise _E.OSError(_errno.EACCES, 'Permission denied', args[0])
            call(_os.unlink, path, filename=args[0])
        return remove

    export(_remove('remove'), 'remove')
    export(_remove('unlink'), 'unlink')

    @export
    def rename(*args):
        _check_args('rename', args, 2, 2)
        src = _path('rename', args[0], 1, named=False)
        dst = _path('rename', args[1], 2, named=False)
        if not _os.path.lexists(src):
            raise _E.OSError(_errno.ENOENT, 'No such file or directory')
        if dst == src:
            # only the case of the name changes: the lookup found src itself
            given = _wp.name_of(args[1]).replace('\\', '/').rstrip('/').split('/')[-1]
            dst = _os.path.join(_os.path.dirname(src), _wp.host_bytes(given))
        elif _os.path.lexists(dst):
            # Windows' rename never replaces an existing file
            raise _E.OSError(_errno.EEXIST, 'File exists')
        call(_os.rename, src, dst)

    @export
    def access(*args):
        _check_args('access', args, 2, 2)
        mode = _int_arg(args[1])
        try:
            path = _path('access', args[0])
        except _E.OSError:
            return False
        # MSVC's access() only knew "exists" and "writable"
        if not _os.path.exists(path):
            return False
        return not (mode & 2) or not _read_only(path)

    @export
    def chmod(*args):
        _check_args('chmod', args, 2, 2)
        path, mode = _path('chmod', args[0]), _int_arg(args[1])
        # Windows only knows "read-only": the owner's write bit
        try:
            current = _os.stat(path).st_mode
        except OSError as e:
            raise _os_error(e, args[0])
        new = (current | 0o200) if mode & 0o200 else (current & ~0o222)
        call(_os.chmod, path, new & 0o7777, filename=args[0])

    @export
    def utime(*args):
        _check_args('utime', args, 2, 2)
        path, times = _path('utime', args[0]), args[1]
        if times is None:
            call(_os.utime, path, None, filename=args[0])
            return
        if not isinstance(times, tuple) or len(times) != 2:
            raise _E.TypeError('utime() arg 2 must be a tuple (atime, mtime)')
        a, m = (int(_m23.to_float(t)) for t in times)
        call(_os.utime, path, (a, m), filename=args[0])

    # -- descriptors

    @export
    def open(*args):
        _check_args('open', args, 2, 3)
        path = _path('open', args[0], devices=True)
        flags = _int_arg(args[1])
        mode = _int_arg(args[2]) if len(args) > 2 else 0o777
        host = (_os.O_RDONLY, _os.O_WRONLY, _os.O_RDWR, _os.O_RDWR)[flags & 3]
        for bit, hbit in _HOST_FLAGS:
            if flags & bit:
                host |= hbit
        if _os.path.isdir(path):
            raise _E.OSError(_errno.EACCES, 'Permission denied', args[0])
        fd = call(_os.open, path, host, mode & ~state['umask'] & 0o777, filename=args[0])
        if flags & _O_FLAGS['O_TEMPORARY'] and path != _os.devnull.encode():
            # Windows deletes the file when it is closed (by this descriptor:
            # copies made with dup() are not followed)
            temporary[fd] = path
        return fd

    def closed_fd(fd):
        path = temporary.pop(fd, None)
        if path is not None:
            try:
                _os.unlink(path)
            except OSError:
                pass

    @export
    def fdopen(*args):
        _check_args('fdopen', args, 1, 3)
        fd = _int_arg(args[0])
        mode = _text_arg('fdopen', args[1], 2) if len(args) > 1 else 'r'
        if len(args) > 2:
            _int_arg(args[2])
        if mode[:1] not in ('r', 'w', 'a'):
            raise _E.ValueError("invalid file mode '%s'" % mode)
        from .. import builtins23
        f = builtins23.file_of_fd(fd, mode)
        if fd in temporary:
            f._on_close = lambda: closed_fd(fd)
        return f

    @export
    def tmpfile(*args):
        _check_args('tmpfile', args, 0, 0)
        fd, path = call(_tempfile.mkstemp)
        _os.unlink(path)
        from .. import builtins23
        return builtins23.file_of_fd(fd, 'w+b', '<tmpfile>')

    @export
    def pipe(*args):
        _check_args('pipe', args, 0, 0)
        return call(_os.pipe)

    @export
    def waitpid(*args):
        _check_args('waitpid', args, 2, 2)
        _int_arg(args[0]), _int_arg(args[1])
        # no script starts a process, so there is never one to wait for
        raise _E.OSError(_errno.ECHILD, _os.strerror(_errno.ECHILD))

    @export
    def close(*args):
        _check_args('close', args, 1, 1)
        fd = _int_arg(args[0])
        call(_os.close, fd)
        closed_fd(fd)

    @export
    def read(*args):
        _check_args('read', args, 2, 2)
        fd, n = _int_arg(args[0]), _int_arg(args[1])
        if n < 0:
            raise _E.OSError(_errno.EINVAL, 'Invalid argument')
        return call(_os.read, fd, n).decode('latin-1')

    @export
    def write(*args):
        _check_args('write', args, 2, 2)
        fd = _int_arg(args[0])
        return call(_os.write, fd, _data_arg('write', args[1], 2))

    @export
    def lseek(*args):
        _check_args('lseek', args, 3, 3)
        fd, pos, how = _int_arg(args[0]), args[1], _int_arg(args[2])
        if not isinstance(pos, int) or isinstance(pos, bool):
            pos = _int_arg(pos)
        return call(_os.lseek, fd, int(pos), how)

    @export
    def fstat(*args):
        _check_args('fstat', args, 1, 1)
        return result_of(call(_os.fstat, _int_arg(args[0])))

    @export
    def dup(*args):
        _check_args('dup', args, 1, 1)
        return call(_os.dup, _int_arg(args[0]))

    @export
    def dup2(*args):
        _check_args('dup2', args, 2, 2)
        call(_os.dup2, _int_arg(args[0]), _int_arg(args[1]))

    @export
    def isatty(*args):
        _check_args('isatty', args, 1, 1)
        return _os.isatty(_int_arg(args[0]))

    @export
    def fsync(*args):
        _check_args('fsync', args, 1, 1)
        fd = args[0]
        if not isinstance(fd, int):
            fileno = getattr(fd, 'fileno', None)
            if fileno is None:
                raise _E.TypeError('argument must be an int, or have a fileno() method.')
            fd = fileno()
        call(_os.fsync, _int_arg(fd))

    # -- the process

    @export
    def getpid(*args):
        _check_args('getpid', args, 0, 0)
        return _os.getpid()

    @export
    def times(*args):
        _check_args('times', args, 0, 0)
        t = _os.times()
        # Windows reported only the process's own user and kernel time
        return (float(t.user), float(t.system), 0.0, 0.0, 0.0)

    @export
    def umask(*args):
        _check_args('umask', args, 1, 1)
        old = state['umask']
        state['umask'] = _int_arg(args[0]) & 0o777
        return old

    @export
    def strerror(*args):
        _check_args('strerror', args, 1, 1)
        return _os.strerror(_int_arg(args[0]))

    @export
    def putenv(*args):
        _check_args('putenv', args, 2, 2)
        key = _text_arg('putenv', args[0], 1)
        value = _text_arg('putenv', args[1], 2)
        if '=' in key:
            raise _E.OSError(_errno.EINVAL, 'Invalid argument')
        state.setdefault('putenv', {})[key.upper()] = value

    @export
    def _exit(*args):
        _check_args('_exit', args, 1, 1)
        raise _E.SystemExit(_int_arg(args[0]))

    @export
    def abort(*args):
        _check_args('abort', args, 0, 0)
        # the status MSVC's abort() gives a process
        raise _E.SystemExit(3)

    def refused(name, lo, hi):
        def run(*args):
            _check_args(name, args, lo, hi)
            raise _E.OSError(_errno.EPERM, 'Operation not permitted: scripts may not run '
                             'other programs')
        export(run, name)

    for name, lo, hi in (('system', 1, 1), ('popen', 1, 3), ('popen2', 1, 3),
                         ('popen3', 1, 3), ('popen4', 1, 3), ('spawnv', 3, 3),
                         ('spawnve', 4, 4), ('execv', 2, 2), ('execve', 3, 3),
                         ('startfile', 1, 1)):
        refused(name, lo, hi)

    mod.environ = env
    mod.error = _E.OSError
    mod.stat_result = stat_result
    for name, value in _O_FLAGS.items():
        setattr(mod, name, value)
    mod.F_OK, mod.R_OK, mod.W_OK, mod.X_OK = 0, 4, 2, 1
    mod.P_WAIT, mod.P_NOWAIT, mod.P_NOWAITO, mod.P_OVERLAY, mod.P_DETACH = 0, 1, 3, 2, 4
    mod.TMP_MAX = 32767
    return mod
