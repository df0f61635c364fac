# The frozen modules every 2.3 build carried, and the rule that a frozen
# package holds nothing but frozen modules.
import imp, sys
print imp.is_frozen('__hello__'), imp.is_frozen('os')
import __hello__
import __phello__.spam
print __phello__.__path__, __hello__.__file__, sys.modules.has_key('__phello__.spam')
print imp.get_frozen_object('__hello__').co_filename
m = imp.init_frozen('__hello__')
print m is sys.modules['__hello__'], imp.init_frozen('nope')
try:
    import __phello__.foo
except ImportError, e:
    print 'ImportError', e
