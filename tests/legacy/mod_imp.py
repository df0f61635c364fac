# imp: magic, suffixes, finding and loading modules by hand
import imp, sys
print repr(imp.get_magic())
# Windows: .pyd/.dll extension suffixes (hand-written; Linux 2.3 lists .so ones)
print imp.get_suffixes()
print imp.SEARCH_ERROR, imp.PY_SOURCE, imp.PY_COMPILED, imp.C_EXTENSION, imp.PY_RESOURCE, imp.PKG_DIRECTORY, imp.C_BUILTIN, imp.PY_FROZEN, imp.PY_CODERESOURCE, imp.IMP_HOOK
print hasattr(imp, 'NullImporter'), hasattr(imp, 'reload')
m = imp.new_module('fresh')
print m.__name__, m.__dict__.keys(), 'fresh' in sys.modules
print imp.is_builtin('sys'), imp.is_builtin('__builtin__'), imp.is_builtin('marshal'), imp.is_builtin('nosuch'), imp.is_frozen('x')
print imp.init_builtin('nosuch'), imp.init_builtin('marshal') is sys.modules['marshal']
print imp.find_module('marshal')
print imp.lock_held()
imp.acquire_lock(); print imp.lock_held()
imp.release_lock(); print imp.lock_held()
try:
    imp.release_lock()
except RuntimeError, e:
    print 'RuntimeError', e
try:
    imp.find_module('no_such_module_here', ['.'])
except ImportError, e:
    print 'ImportError', e
f = open('mod_imp_tmp.py', 'w')
f.write('x = 42\ndef twice(v):\n    return v * 2\n')
f.close()
fp, path, desc = imp.find_module('mod_imp_tmp', ['.'])
print path[-14:], desc
mm = imp.load_module('mod_imp_tmp', fp, path, desc)
fp.close()
print mm.x, mm.twice(21), mm.__name__, sys.modules['mod_imp_tmp'] is mm, mm.__file__[-14:]
m2 = imp.load_source('other_name', 'mod_imp_tmp.py')
print m2.x, m2.__name__, m2 is not mm
try:
    imp.load_module('q', None, 'q', ('', '', 99))
except ImportError, e:
    print 'ImportError', e
try:
    imp.get_frozen_object('x')
except ImportError, e:
    print 'ImportError', e
try:
    imp.get_magic(1)
except TypeError, e:
    print 'TypeError', e
import marshal
f = open('mod_imp_tmp.pyc', 'wb')
f.write(imp.get_magic() + '\0\0\0\0' + marshal.dumps(compile('y = 7\n', 'mod_imp_tmp.py', 'exec')))
f.close()
m3 = imp.load_compiled('compiled_one', 'mod_imp_tmp.pyc')
print m3.y, m3.__name__
f = open('mod_imp_tmp.pyc', 'wb')
f.write('XXXX\0\0\0\0')
f.close()
try:
    imp.load_compiled('bad_one', 'mod_imp_tmp.pyc')
except ImportError, e:
    print 'ImportError', e
try:
    import nt as osmod
except ImportError:
    import posix as osmod
osmod.remove('mod_imp_tmp.py')
osmod.remove('mod_imp_tmp.pyc')
