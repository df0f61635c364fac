"""itertools: the iterator building blocks 2.3 had (tee and groupby came later)."""
import itertools as _hitertools

from .. import exceptions23 as _exc
from .. import modules23 as _m23
from ._shared import new_module as _new_module

_E = _exc.module

_DOC = ('Functional tools for creating and using iterators.\n\nInfinite iterators:\n'
        'count([n]) --> n, n+1, n+2, ...\ncycle(p) --> p0, p1, ... plast, p0, p1, ...\n'
        'repeat(elem [,n]) --> elem, elem, elem, ... endlessly or up to n times\n\n'
        'Iterators terminating on the shortest input sequence:\n'
        'izip(p, q, ...) --> (p[0], q[0]), (p[1], q[1]), ... \n'
        'ifilter(pred, seq) --> elements of seq where pred(elem) is True\n'
        'ifilterfalse(pred, seq) --> elements of seq where pred(elem) is False\n'
        'islice(seq, [start,] stop [, step]) --> elements from\n'
        '       seq[start:stop:step]\n'
        'imap(fun, p, q, ...) --> fun(p0, q0), fun(p1, q1), ...\n'
        'starmap(fun, seq) --> fun(*seq[0]), fun(*seq[1]), ...\n'
        'chain(p, q, ...) --> p0, p1, ... plast, q0, q1, ... \n'
        'takewhile(pred, seq) --> seq[0], seq[1], until pred fails\n'
        'dropwhile(pred, seq) --> seq[n], seq[n+1], starting when pred fails\n')


def _iter(v, msg=None):
    try:
        return iter(v)
    except TypeError:
        raise _E.TypeError(msg or 'iteration over non-sequence')


def _c_long(v):
    return _m23.to_int(v)


class _Base(object):
    """2.3 iterators: next() and iteration; no keywords, no subclass tricks."""
    __slots__ = ()

    def __iter__(self):
        return self

    def __next__(self):
        return self.next()



def _no_kw(name, kw):
    if kw:
        raise _E.TypeError('%s does not take keyword arguments' % name)


class count(_Base):
    __slots__ = ('_n',)

    def __new__(cls, *args, **kw):
        _no_kw('count()', kw)
        _m23.count_check('count', args, 0, 1)
        self = object.__new__(cls)
        self._n = _c_long(args[0]) if args else 0
        return self

    def next(self):
        n = self._n
        self._n = n + 1
        return n



class cycle(_Base):
    __slots__ = ('_it', '_saved', '_i', '_first')

    def __new__(cls, *args, **kw):
        _no_kw('cycle()', kw)
        _m23.unpack_check('cycle', args, 1, 1)
        self = object.__new__(cls)
        self._it = _iter(args[0])
        self._saved = []
        self._i = 0
        self._first = True
        return self

    def next(self):
        if self._first:
            for v in self._it:
                self._saved.append(v)
                return v
            self._first = False
        if not self._saved:
            raise StopIteration
        v = self._saved[self._i]
        self._i = (self._i + 1) % len(self._saved)
        return v


class repeat(_Base):
    __slots__ = ('_obj', '_left')

    def __new__(cls, *args, **kw):
        _no_kw('repeat()', kw)
        _m23.count_check('repeat', args, 1, 2)
        self = object.__new__(cls)
        self._obj = args[0]
        self._left = max(_c_long(args[1]), 0) if len(args) > 1 else None
        return self

    def next(self):
        if self._left is not None:
            if self._left <= 0:
                raise StopIteration
            self._left -= 1
        return self._obj



class izip(_Base):
    __slots__ = ('_its',)

    def __new__(cls, *args, **kw):
        _no_kw('izip()', kw)
        self = object.__new__(cls)
        self._its = [_iter(a, 'izip argument #%d must support iteration' % (i + 1))
                     for i, a in enumerate(args)]
        return self

    def next(self):
        if not self._its:
            raise StopIteration
        return tuple([next(it) for it in self._its])


def _truth(v):
    return bool(v)


class ifilter(_Base):
    __slots__ = ('_pred', '_it')
    _keep = True

    def __new__(cls, *args, **kw):
        _no_kw('%s()' % cls.__name__, kw)
        _m23.unpack_check(cls.__name__, args, 2, 2)
        self = object.__new__(cls)
        self._pred = args[0]
        self._it = _iter(args[1])
        return self

    def next(self):
        for v in self._it:
            ok = bool(v) if self._pred is None else bool(self._pred(v))
            if ok == self._keep:
                return v
        raise StopIteration


class ifilterfalse(ifilter):
    __slots__ = ()
    _keep = False


class islice(_Base):
    __slots__ = ('_it', '_next', '_stop', '_step', '_pos')

    def __new__(cls, *args, **kw):
        _no_kw('islice()', kw)
        _m23.count_check('islice', args, 2, 4)
        self = object.__new__(cls)
        start, step = 0, 1
        if len(args) == 4:
            step = _c_long(args[3])
        if len(args) == 2:
            stop = args[1]
        else:
            try:
                start = _c_long(args[1])
            except (TypeError, OverflowError):
                raise _E.ValueError('Start argument must be an integer.')
            stop = args[2]
        if stop is not None:
            try:
                stop = _c_long(stop)
            except (TypeError, OverflowError):
                stop = -1
            if stop == -1:
                raise _E.ValueError('Stop argument must be an integer or None.')
        if start < 0 or (stop is not None and stop < -1):
            raise _E.ValueError('Indices for islice() must be positive.')
        if step < 1:
            raise _E.ValueError('Step must be one or larger for islice().')
        self._it = _iter(args[0])
        self._next, self._stop, self._step, self._pos = start, stop, step, 0
        return self

    def next(self):
        if self._pos < self._next:
            _skip(self._it, self._next - self._pos)
            self._pos = self._next
        if self._stop is not None and self._pos >= self._stop:
            raise StopIteration
        v = next(self._it)
        self._pos += 1
        following = self._next + self._step
        if following > _INT_MAX:
            # 2.3's C long overflowed here, and it went on from the stop
            # (from every next item when there was none)
            following = self._stop if self._stop is not None else -1
        self._next = following
        return v


_INT_MAX = 2 ** 31 - 1
_GONE = object()


def _skip(it, n):
    """Drops n items of it; StopIteration when it ends first."""
    if type(it) is count:
        # nothing to see in the numbers skipped: count past them
        it._n += n
        return
    if hasattr(type(it), '__iter__'):
        # the host's islice drops them without a Python step per item
        if next(_hitertools.islice(it, n - 1, n), _GONE) is _GONE:
            raise StopIteration
        return
    for _ in range(n):
        next(it)


class imap(_Base):
    __slots__ = ('_func', '_its')

    def __new__(cls, *args, **kw):
        _no_kw('imap()', kw)
        if len(args) < 2:
            raise _E.TypeError('imap() must have at least two arguments.')
        self = object.__new__(cls)
        self._func = args[0]
        self._its = [_iter(a) for a in args[1:]]
        return self

    def next(self):
        vals = tuple([next(it) for it in self._its])
        if self._func is None:
            return vals
        return self._func(*vals)


class starmap(_Base):
    __slots__ = ('_func', '_it')

    def __new__(cls, *args, **kw):
        _no_kw('starmap()', kw)
        _m23.unpack_check('starmap', args, 2, 2)
        self = object.__new__(cls)
        self._func = args[0]
        self._it = _iter(args[1])
        return self

    def next(self):
        v = next(self._it)
        if not isinstance(v, tuple):
            raise _E.TypeError('iterator must return a tuple')
        return self._func(*v)


class chain(_Base):
    __slots__ = ('_its',)

    def __new__(cls, *args, **kw):
        _no_kw('chain()', kw)
        self = object.__new__(cls)
        self._its = [_iter(a, 'chain argument #%d must support iteration' % (i + 1))
                     for i, a in enumerate(args)]
        return self

    def next(self):
        while self._its:
            for v in self._its[0]:
                return v
            del self._its[0]
        raise StopIteration


class takewhile(_Base):
    __slots__ = ('_pred', '_it', '_done')

    def __new__(cls, *args, **kw):
        _no_kw('takewhile()', kw)
        _m23.unpack_check('takewhile', args, 2, 2)
        self = object.__new__(cls)
        self._pred = args[0]
        self._it = _iter(args[1])
        self._done = False
        return self

    def next(self):
        if self._done:
            raise StopIteration
        v = next(self._it)
        if self._pred(v):
            return v
        self._done = True
        raise StopIteration


class dropwhile(_Base):
    __slots__ = ('_pred', '_it', '_dropping')

    def __new__(cls, *args, **kw):
        _no_kw('dropwhile()', kw)
        _m23.unpack_check('dropwhile', args, 2, 2)
        self = object.__new__(cls)
        self._pred = args[0]
        self._it = _iter(args[1])
        self._dropping = True
        return self

    def next(self):
        for v in self._it:
            if self._dropping and self._pred(v):
                continue
            self._dropping = False
            return v
        raise StopIteration


_TYPES = (count, cycle, repeat, izip, ifilter, ifilterfalse, islice, imap, starmap, chain,
          takewhile, dropwhile)
for _t in _TYPES:
    _t.__module__ = 'itertools'


def make(importer):
    mod = _new_module('itertools', _DOC)
    for t in _TYPES:
        setattr(mod, t.__name__, t)
    return mod
