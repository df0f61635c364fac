# Windows paths on the runtime's nt and file(): backslashes, drive C:, case-
# insensitive names, paths that try to leave where they point, os.fdopen, the
# mbcs codec, text and universal-newline modes.  The 2.3 at hand is a Linux
# build (no nt, no mbcs, no text mode): the fdopen, mode-error and universal-
# newline lines are its output; the rest is Windows behaviour, written by hand
# from what 2.3 on Windows gave.
import nt

def show(label, fn, *args):
    try:
        r = repr(fn(*args))
    except (OSError, IOError, ValueError, TypeError, LookupError), e:
        r = '%s %s' % (e.__class__.__name__, e)
    print label, r

def read(path, mode='rb'):
    f = open(path, mode)
    try:
        return f.read()
    finally:
        f.close()

def write(path, data, mode='wb'):
    f = open(path, mode)
    f.write(data)
    f.close()

cwd = nt.getcwd()
print cwd[:3], cwd.find('/')

# backslash and slash both separate; the tree made with one is read with the other
nt.mkdir('wfs_tmp')
nt.mkdir('wfs_tmp\\Data')
nt.mkdir('wfs_tmp/Data\\sub')
write('wfs_tmp\\Data\\sub\\Level.txt', 'level one')
print nt.listdir('wfs_tmp'), nt.listdir('wfs_tmp/Data'), nt.listdir('wfs_tmp\\Data\\sub\\')
print read('wfs_tmp/Data/sub/Level.txt')
print nt.stat('wfs_tmp\\\\Data\\.\\sub\\Level.txt')[6]

# names that differ only in case reach the same entry
for path in ['WFS_TMP\\data\\SUB\\level.TXT', 'wfs_tmp/DATA/Sub/LEVEL.txt',
             'wfs_tmp\\data\\sub\\..\\SUB\\Level.txt']:
    show(path, read, path)
write('wfs_tmp\\DATA\\SUB\\LEVEL.TXT', 'level two')   # rewrites Level.txt
print nt.listdir('wfs_tmp\\data\\sub'), read('wfs_tmp\\Data\\sub\\Level.txt')
show('mkdir other case', nt.mkdir, 'WFS_TMP\\DATA')
nt.rename('wfs_tmp\\data\\sub\\level.txt', 'wfs_tmp\\data\\sub\\LEVEL.TXT')
print nt.listdir('wfs_tmp\\data\\sub')                 # a case-only rename

# ".." is a parent step and no more; other drives and shares are not here
nt.chdir('wfs_tmp\\Data')
print nt.getcwd()[len(cwd):]
show('up and back', read, '..\\Data\\sub\\LEVEL.TXT')
show('from the root', lambda p: nt.stat(p)[6], '\\..\\..\\' + cwd[3:] + '\\wfs_tmp\\Data\\sub\\level.txt')
nt.chdir('..\\..')
print nt.getcwd() == cwd
for path in ['wfs_tmp\\Data\\sub\\..\\..\\..\\wfs_tmp\\data\\sub\\level.txt',
             'C:\\..\\..\\' + cwd[3:] + '\\wfs_tmp\\data\\sub\\level.txt',
             'c:wfs_tmp\\data\\sub\\level.txt',
             'D:\\wfs_tmp\\data\\sub\\level.txt',
             '\\\\server\\share\\level.txt',
             'wfs_tmp\\data\\sub\\lev*.txt', 'wfs_tmp\\data\\sub:level.txt',
             'wfs_tmp\\data\\sub\\level.txt\\']:
    show(repr(path[-22:]), lambda p: nt.stat(p)[6], path)
show('open on another drive', open, 'D:\\x.txt')
show('open a folder', open, 'wfs_tmp\\Data')
show('write a bad name', open, 'wfs_tmp\\a?b', 'w')
show('listdir missing', nt.listdir, 'wfs_tmp\\nope')
show('listdir u""', lambda: len(nt.listdir(u'')) > 0)
show('"..." is a name', nt.mkdir, 'wfs_tmp\\...')
print nt.listdir('wfs_tmp')

# _getfullpathname as GetFullPathName: lexical, keeping the drive as written
for path in ['C:\\', 'c:\\a\\..\\b\\.\\c\\', 'D:x', '\\a/b', '\\\\srv\\share\\a\\..\\b',
             u'd:\\x\\..\\..']:
    show(path, nt._getfullpathname, path)
print nt._getfullpathname('wfs_tmp\\..\\x') == cwd + '\\x'

# os.fdopen
fd = nt.open('wfs_tmp\\fd.txt', nt.O_CREAT | nt.O_WRONLY | nt.O_BINARY)
f = nt.fdopen(fd, 'wb')
print f.name, f.mode, f.closed
f.write('through a descriptor')
f.close()
print read('WFS_TMP\\FD.TXT')
fd = nt.open('wfs_tmp\\fd.txt', nt.O_RDONLY)
show('fdopen mode', nt.fdopen, fd, 'x')
print nt.fdopen(fd).read(7)
show('fdopen closed fd', nt.fdopen, fd)
show('fdopen -1', nt.fdopen, -1)

# "nul" in any folder is the null device; other device names are not here
write('wfs_tmp\\nope\\NUL.txt', 'gone', 'w')
print repr(read('nul')), nt.access('nul', nt.F_OK)
show('open con', open, 'con', 'w')     # this runtime's choice: Windows opened the console

# stat as MSVC made it: mode from read-only and the name, no inode or owner
write('wfs_tmp\\run.bat', '')
nt.chmod('wfs_tmp\\run.bat', 0444)
for path in ['wfs_tmp\\Data', 'wfs_tmp\\run.bat', 'wfs_tmp\\data\\sub\\level.txt']:
    st = nt.stat(path)
    print path, oct(st.st_mode), st[1:6], st.st_size
show('remove read-only', nt.remove, 'wfs_tmp\\run.bat')
nt.chmod('wfs_tmp\\run.bat', 0666)
nt.remove('wfs_tmp\\run.bat')

# imp looks modules up the same way
import imp
write('wfs_tmp\\Data\\Found.py', 'found = 42\n')
fp, path, desc = imp.find_module('found', ['WFS_TMP\\data'])
print desc, repr(fp.read())
fp.close()
print imp.load_source('wfs_found', 'wfs_tmp/DATA/FOUND.PY').found
nt.remove('wfs_tmp\\data\\found.py')

# O_TEMPORARY: the name lasts until the descriptor, or its file, is closed
for how in ['close', 'fdopen']:
    fd = nt.open('wfs_tmp\\gone.tmp', nt.O_CREAT | nt.O_RDWR | nt.O_TEMPORARY)
    before = nt.access('wfs_tmp\\gone.tmp', nt.F_OK)
    if how == 'close':
        nt.close(fd)
    else:
        nt.fdopen(fd, 'w').close()
    print how, before, nt.access('wfs_tmp\\gone.tmp', nt.F_OK)
f = nt.tmpfile()
f.write('scratch')
f.seek(0)
print f.name, f.mode, f.read()
f.close()
r, w = nt.pipe()
nt.write(w, 'piped')
print nt.read(r, 5)
nt.close(r)
nt.close(w)
show('stat ""', nt.stat, '')
show('open ""', open, '')

# mbcs: cp1252 for a western install; "?" for what it lacks
print repr(u'caf\xe9 \u20ac \u4e00\u4e01'.encode('mbcs')), repr('\x80\x81\x9f\xff'.decode('mbcs'))
print repr(unicode('\x93q\x94', 'mbcs')), repr(u'\u2018'.encode('MBCS', 'strict'))

# text mode writes \r\n and reads it back as \n; 't' is accepted
write('wfs_tmp\\t.txt', 'one\ntwo\r\nthree', 'wt')
print repr(read('wfs_tmp\\t.txt')), repr(read('wfs_tmp\\t.txt', 'r'))
f = open('wfs_tmp\\t.txt')
print repr(f.readline()), f.tell(), repr(f.read(4)), f.tell(), f.newlines
f.seek(5)
print repr(f.readlines())
f.close()
for mode in ['rt', 'rb+', 'r+t', 'rbc', 'rb+xyz', 'x', 'bw', '']:
    show(mode, lambda m: read('wfs_tmp\\t.txt', m)[:5], mode)

# universal newlines
write('wfs_tmp\\u.txt', 'a\rb\r\nc\nd\r')
for mode in ['U', 'rU']:
    f = open('wfs_tmp\\u.txt', mode)
    print mode, repr(f.readlines()), repr(f.newlines), f.mode
    f.close()
f = open('wfs_tmp\\u.txt', 'U')
print repr(f.read(3)), repr(f.newlines), f.tell()
f.close()

for path in ['wfs_tmp\\fd.txt', 'wfs_tmp\\t.txt', 'wfs_tmp\\u.txt', 'wfs_tmp\\data\\sub\\level.txt']:
    nt.remove(path)
for path in ['wfs_tmp\\...', 'wfs_tmp\\DATA\\SUB', 'wfs_tmp\\data', 'wfs_tmp']:
    nt.rmdir(path)
print nt.access('wfs_tmp', nt.F_OK)
