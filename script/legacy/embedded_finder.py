"""The embedded packages' finder, run by embedded.cpp in a fresh namespace each
pass: nothing here may outlive the interpreter that runs it. ``table`` maps a
dotted name to (is_package, source, compiled code), the two last as
read-only views of the program's own data; ``magic`` is the magic of the
build's interpreter. tools/embed_python.py compiles this file with the
packages."""
import marshal
import sys
# The import system's own modules, always loaded: importlib.util would
# bring contextlib and its imports into every start.
from _frozen_importlib import ModuleSpec
from _frozen_importlib_external import MAGIC_NUMBER


class EmbeddedFinder:
    """Serves modules compiled into the binary; the flag marks it for replacement."""
    vantrel_embedded = True

    def __init__(self, table, magic):
        self._table = table
        self._compiled = magic == MAGIC_NUMBER

    def _filename(self, fullname):
        is_package = self._table[fullname][0]
        tail = '/__init__.py' if is_package else '.py'
        return '<embedded>/' + fullname.replace('.', '/') + tail

    def find_spec(self, fullname, path=None, target=None):
        entry = self._table.get(fullname)
        if entry is None:
            return None
        spec = ModuleSpec(fullname, self, origin=self._filename(fullname),
                          is_package=entry[0])
        # Lets the import system set __file__ from origin.
        spec.has_location = True
        return spec

    def create_module(self, spec):
        return None

    def exec_module(self, module):
        name = module.__spec__.name
        entry = self._table[name]
        code = marshal.loads(entry[2]) if self._compiled and entry[2] else None
        if code is None:
            code = compile(entry[1], self._filename(name), 'exec', dont_inherit=True)
        exec(code, module.__dict__)

    def is_package(self, fullname):
        return self._table[fullname][0]

    def get_source(self, fullname):
        # Tracebacks show the embedded lines through linecache.
        entry = self._table.get(fullname)
        if entry is None:
            raise ImportError('no embedded module ' + fullname, name=fullname)
        return str(entry[1], 'utf-8')

    def get_filename(self, fullname):
        return self._filename(fullname)


sys.meta_path[:] = [f for f in sys.meta_path
                    if not getattr(f, 'vantrel_embedded', False)]
sys.meta_path.insert(0, EmbeddedFinder(table, magic))
