"""Windows paths of 2.3 scripts on this system's file system (not a 2.3
module: nt and the file type use it).

The emulation shows the host's whole tree as drive C:, with C:\\ standing for
the host's root.  A script built for Windows expects an absolute path to
start with a drive letter, so getcwd() and _getfullpathname() answer
"C:\\..." as Windows did, and paths passed in are read as Windows reads them:

- "\\" and "/" both separate; empty and "." steps drop out and ".." is taken
  lexically (Windows resolves it before the file system sees the path), so a
  path reaches nothing a Windows path of the same text would not;
- "C:\\x" and "\\x" start at the root, "C:x" and "x" at the working
  folder; other drives and \\\\server\\share names do not exist here;
- a step that does not exist with its own case is looked up ignoring case
  (the first such entry in sorted order when the host has several);
- a str path is in the ANSI code page (mbcs) and a unicode path is the
  name itself; host names are the host's own (UTF-8) names.

Names Windows cannot hold (control characters, any of \\/:*?"<>|, the DOS
device names) are not found here, and are left out of folder listings, since
a script could not name them back; opening "nul" in any folder opens the
null device, as on Windows.
"""
import codecs as _codecs
import errno as _errno
import posix as _posix

DRIVE = 'C:'
_DEVICES = frozenset(['CON', 'PRN', 'AUX', 'NUL'] + ['COM%d' % i for i in range(1, 10)] +
                     ['LPT%d' % i for i in range(1, 10)])
_BAD_CHARS = frozenset('\\/:*?"<>|') | frozenset(chr(c) for c in range(32))


class BadPath(Exception):
    """A path that names nothing here; ``errno`` says how the call fails."""

    def __init__(self, code=_errno.ENOENT):
        Exception.__init__(self, code, _posix.strerror(code))
        self.errno = code
        self.strerror = _posix.strerror(code)


# -- the mbcs codec: Windows' ANSI code page, cp1252 for a western install.
# MultiByteToWideChar passes cp1252's five unassigned bytes through as the
# code points of the same value, and WideCharToMultiByte writes "?" for a
# character the code page lacks; 2.3's codec ignored its errors argument.

def _byte_table():
    # One decode: the unassigned bytes come back as escapes and are put back.
    text = bytes(range(256)).decode('cp1252', 'surrogateescape')
    return text.translate({0xDC00 + b: b for b in range(0x80, 0x100)})


# (decode table, encode table), made at the first use: the cp1252 codec they
# come from is an import of its own, which a world's start need not pay.
_tables = []


def _mbcs_tables():
    if not _tables:
        decode = _byte_table()
        _tables.extend((decode, {c: b for b, c in enumerate(decode)}))
    return _tables


def mbcs_decode(data, errors='strict'):
    data = bytes(data)
    table = _mbcs_tables()[0]
    return ''.join(table[b] for b in data), len(data)


def mbcs_encode(text, errors='strict'):
    text = str(text)
    table = _mbcs_tables()[1]
    return bytes(table.get(c, 0x3F) for c in text), len(text)


def _search(name):
    if name in ('mbcs', 'dbcs'):
        return _codecs.CodecInfo(mbcs_encode, mbcs_decode, name='mbcs')
    return None


# The host's own codec search, registered at its start, is asked first: a
# host with an mbcs codec of its own (Windows) keeps that one.
_codecs.register(_search)


# -- names

def name_of(path):
    """The name a 2.3 str (mbcs bytes as code points) or unicode path stands for."""
    from .. import types23
    if types23.is_unicode(path):
        return str.__str__(path)
    return mbcs_decode(str(path).encode('latin-1'))[0]


def as_given(name, like):
    """A host name back in the kind of ``like``: unicode, or mbcs str."""
    from .. import types23
    if types23.is_unicode(like):
        return types23.to_unicode(name)
    return mbcs_encode(name)[0].decode('latin-1')


def device_of(step):
    """The DOS device a name stands for in any folder ("nul", "Con.txt")."""
    base = step.split('.')[0].rstrip(' ').upper()
    return base if base in _DEVICES else None


def windows_name_ok(step):
    return not any(c in _BAD_CHARS for c in step) and device_of(step) is None


def host_text(raw):
    """A host name (bytes) as text: host names are UTF-8, whatever the locale."""
    return raw.decode('utf-8', 'surrogateescape')


def host_bytes(name):
    try:
        return name.encode('utf-8', 'surrogateescape')
    except UnicodeEncodeError:
        # a lone UCS-2 surrogate: no host name spells it
        raise BadPath()


def _lexists(path):
    # os.path's, without os: it brings collections.abc into every start.
    try:
        _posix.lstat(path)
    except (OSError, ValueError):
        return False
    return True


def _cwd_steps():
    return [s for s in host_text(_posix.getcwdb()).split('/') if s]


def _collapse(steps, out):
    for s in steps:
        if s in ('', '.'):
            continue
        if s == '..':
            if out:
                out.pop()
            continue
        out.append(s)
    return out


def _split_drive(text):
    """(root kind, rest): 'unc', a drive ('C:', kept as written), or ''."""
    t = text.replace('/', '\\')
    if t.startswith('\\\\'):
        return 'unc', t[2:]
    if len(t) >= 2 and t[1] == ':' and t[0].isascii() and t[0].isalpha():
        return t[:2], t[2:]
    return '', t


def steps(text):
    """The host root's steps down to what the Windows path ``text`` names."""
    drive, rest = _split_drive(text)
    if drive == 'unc' or (drive and drive.upper() != DRIVE):
        raise BadPath()
    own = rest.split('\\')
    if not all(windows_name_ok(s) for s in own):
        raise BadPath()
    base = [] if rest.startswith('\\') else _cwd_steps()
    return _collapse(own, base)


def full_name(text):
    """What GetFullPathName made of ``text``: lexical, the file system unasked."""
    drive, rest = _split_drive(text)
    if drive == 'unc':
        parts = rest.split('\\')
        root, rest, base = '\\\\' + '\\'.join(parts[:2]), '\\' + '\\'.join(parts[2:]), []
    elif drive and drive.upper() != DRIVE:
        root, base = drive, []
    else:
        if not drive:
            drive = DRIVE
        root = drive
        base = [] if rest.startswith('\\') else _cwd_steps()
        if base:
            root = DRIVE
    parts = _collapse(rest.split('\\'), base)
    out = root + '\\' + '\\'.join(parts)
    if parts and rest.endswith('\\'):
        out += '\\'
    return out


def cwd_name():
    return DRIVE + '\\' + '\\'.join(_cwd_steps())


def _fold(name):
    # NTFS compares through its upcase table: one character for one
    if name.isascii():
        return name.upper()
    return ''.join(c if len(c.upper()) != 1 else c.upper() for c in name)


def listing(folder):
    """The entries of host folder ``folder`` (bytes) a Windows script can see,
    in NTFS order."""
    names = [n for n in map(host_text, _posix.listdir(folder)) if windows_name_ok(n)]
    names.sort(key=lambda n: (_fold(n), n))
    return names


def _other_case(folder, step):
    try:
        names = listing(folder)
    except OSError:
        return None
    want = _fold(host_text(step))
    for n in names:
        if _fold(n) == want:
            return host_bytes(n)
    return None


def host_path(path, devices=False):
    """The host path (bytes) of the 2.3 path ``path`` (str or unicode);
    BadPath when it can name nothing here."""
    return resolve(name_of(path), devices)


def resolve(name, devices=False):
    """The host path (bytes) of the Windows path ``name`` (text).  Opening a
    file (``devices``) reaches the NUL device; no other device is here."""
    if not name:
        raise BadPath()
    if devices and device_of(name.replace('/', '\\').split('\\')[-1]) == 'NUL':
        return b'/dev/null'
    parts = [host_bytes(s) for s in steps(name)]
    exact = b'/' + b'/'.join(parts)
    if _lexists(exact):
        return exact
    cur = b''
    for i, step in enumerate(parts):
        nxt = cur + b'/' + step
        if not _lexists(nxt):
            other = _other_case(cur or b'/', step)
            if other is None:
                return b'/'.join([nxt] + parts[i + 1:])
            nxt = cur + b'/' + other
        cur = nxt
    return cur or b'/'
