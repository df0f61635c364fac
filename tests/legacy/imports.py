# import forms on a small package (pkgdemo/) next to this program
import sys
print "pkgdemo" in sys.modules
import pkgdemo
print pkgdemo.VERSION, pkgdemo.__name__, pkgdemo.__doc__, pkgdemo.tail(pkgdemo.__file__)
print type(pkgdemo.__path__), len(pkgdemo.__path__)
import pkgdemo.sub
print pkgdemo.sub.value, pkgdemo.sub.__name__, pkgdemo.tail(pkgdemo.sub.__file__), pkgdemo.loaded
print "pkgdemo.helper" in sys.modules, "helper" in sys.modules, sys.modules["pkgdemo.sub"] is pkgdemo.sub
from pkgdemo import helper
print helper.twice("ab"), helper.__name__, helper is pkgdemo.helper
from pkgdemo.sub import bump, counter
print bump(), bump(), counter, pkgdemo.sub.counter
import pkgdemo.sub as alias
print alias is pkgdemo.sub, alias.counter
import pkgdemo.inner.deep
print pkgdemo.inner.deep.where(), pkgdemo.inner.__name__, pkgdemo.tail(pkgdemo.inner.deep.__file__)
from pkgdemo.inner import deep as d2
print d2 is pkgdemo.inner.deep
from pkgdemo.inner.deep import where
print where()

# import * with and without __all__
from pkgdemo.star import *
print exported, also
try:
    not_listed
except NameError, e:
    print "NameError", e
from pkgdemo.nostar import *
print visible
try:
    _underscored
except NameError, e:
    print "NameError", e
from pkgdemo.helper import *
print public, twice(4)

# a module raising during import
try:
    import pkgdemo.broken
except ValueError, e:
    print "ValueError", e
print "pkgdemo.broken" in sys.modules
try:
    import pkgdemo.broken
except ValueError, e:
    print "again ValueError", e

# ImportError texts
for stmt in ["import no_such_module_xyz", "import pkgdemo.no_such_sub", "from pkgdemo import no_such_name",
             "from pkgdemo.helper import missing_name", "import pkgdemo.helper.notapackage"]:
    try:
        exec stmt
    except ImportError, e:
        print "ImportError:", e

# reload runs the module again in the same module object
before = pkgdemo.sub
pkgdemo.sub.extra = "kept"
pkgdemo.sub.counter = 99
r = reload(pkgdemo.sub)
print r is before, pkgdemo.sub.counter, pkgdemo.sub.extra, pkgdemo.loaded
try:
    reload("not a module")
except TypeError, e:
    print "TypeError", e

# __import__ and module attributes
m = __import__("pkgdemo.inner.deep")
print m.__name__, m.inner.deep.__name__
m = __import__("pkgdemo.inner.deep", globals(), locals(), ["where"])
print m.__name__
print __name__, sys.modules["__main__"].__name__, type(sys).__name__, sys.__name__
import math, time
print math.floor(2.5), math.sqrt(16), "math" in sys.modules, type(time.time()).__name__
names = [k for k in sys.modules.keys() if k.startswith("pkgdemo")]
names.sort()
print names
