# nt: what Windows 2.3's os.py and ntpath.py use.  The 2.3 run that made the
# expected output was a Linux build, so it ran this program against posix;
# the lines that differ on Windows are marked "Windows:" and were written by hand.
try:
    import nt
    osmod = nt
except ImportError:
    import posix
    osmod = posix
o = osmod

print o.F_OK, o.R_OK, o.W_OK, o.X_OK
print o.O_RDONLY, o.O_WRONLY, o.O_RDWR
print o.O_APPEND, o.O_CREAT, o.O_EXCL, o.O_TRUNC   # Windows: MSVC values, hand-written
print o.error is OSError, type(o.environ) is type({})
print o.lstat is o.stat or o.lstat == o.stat  # Windows: lstat is stat, hand-written
for name in ['stat', 'listdir', 'getcwd', 'getcwdu', 'open', 'close', 'read', 'write',
             'lseek', 'fstat', 'remove', 'unlink', 'rename', 'mkdir', 'rmdir', 'chdir',
             'getpid', 'system', 'times', 'utime', 'umask', 'strerror', '_exit', 'abort',
             'access', 'chmod', 'stat_float_times', 'putenv', 'stat_result']:
    print name, hasattr(o, name)
print hasattr(o, 'urandom'), hasattr(o, 'getcwdu')
print type(o.getcwd()), type(o.getcwdu())

d = 'mod_nt_tmp'
o.mkdir(d)
print o.listdir(d)
fd = o.open(d + '/b.txt', o.O_WRONLY | o.O_CREAT | o.O_TRUNC, 0666)
print o.write(fd, 'hello\nworld')
print o.fstat(fd)[6]
o.close(fd)
fd = o.open(d + '/b.txt', o.O_RDONLY)
print repr(o.read(fd, 5)), o.lseek(fd, 0, 1), o.lseek(fd, -2, 2)
print repr(o.read(fd, 100)), repr(o.read(fd, 100))
o.close(fd)
fd = o.open(d + '/a.txt', o.O_RDWR | o.O_CREAT, 0666)
o.close(fd)
o.mkdir(d + '/Csub')
print o.listdir(d)       # Windows: sorted as NTFS lists them, hand-written
print o.listdir(unicode(d))
st = o.stat(d + '/b.txt')
print len(st), st[6], st.st_size, type(st[7]), type(st.st_mtime), st[8] == st.st_mtime
print st.__class__.__name__
print o.stat_float_times()
o.stat_float_times(True)
st = o.stat(d + '/b.txt')
print type(st[8]), type(st.st_mtime), st.st_mtime == st[8]   # Windows: whole seconds, hand-written
print o.stat_float_times()
o.stat_float_times(False)
print type(o.stat(d).st_mtime)
print o.access(d + '/b.txt', o.F_OK), o.access(d + '/nope', o.F_OK)
o.utime(d + '/b.txt', (1000000000, 1000000001))
st = o.stat(d + '/b.txt')
print st.st_atime, st.st_mtime, st[7], st[8]
try:
    o.utime(d + '/b.txt', 5)
except TypeError, e:
    print 'TypeError:', e
try:
    o.stat(d + '/nope')
except OSError, e:
    print e.errno, e.strerror, e.filename[-4:]
    print e.__class__
o.rename(d + '/a.txt', d + '/c.txt')
print o.listdir(d)
try:
    o.rename(d + '/c.txt', d + '/b.txt')   # Windows: no replacing, hand-written
    print 'replaced'
except OSError, e:
    print 'OSError:', e
try:
    o.rename(d + '/nope', d + '/d.txt')
except OSError, e:
    print 'OSError:', e
try:
    o.rmdir(d)
except OSError, e:
    print 'rmdir failed', e.errno in (39, 41, 66)
try:
    o.listdir(d + '/nope')
except OSError, e:     # Windows: WindowsError from FindFirstFile, hand-written
    print e.__class__.__name__, e.errno, e.strerror, e.filename[len(d):]
o.remove(d + '/b.txt')
if o.access(d + '/c.txt', o.F_OK):
    o.unlink(d + '/c.txt')
try:
    o.remove(d + '/c.txt')
except o.error, e:
    print e.errno, e.strerror
o.rmdir(d + '/Csub')
o.rmdir(d)
print o.access(d, o.F_OK)
print o.strerror(2)
print type(o.getpid()), len(o.times()), type(o.times()[0])
old = o.umask(18)
print o.umask(old)
try:
    o.stat()
except TypeError, e:
    print e
try:
    o.close(-1)
except OSError, e:
    print e
try:
    o._exit()
except TypeError, e:
    print e
# Windows: running commands is refused by this runtime, hand-written
try:
    o.system('echo hi')
except OSError, e:
    print 'system refused', e.errno
