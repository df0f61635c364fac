"""Classic classes, the class builder, div23 and coerce23.

Expected values were observed on a Python 2.3.7 interpreter running the
equivalent 2.3 class statements.
"""

import unittest

from legacy23 import types23
from legacy23.classes23 import (build_class, classobj, ClassType, InstanceType, type23,
                                div23, coerce23)

G = {'__name__': 'mod'}
L = types23.long23


def cls(name, bases=(), **ns):
    return build_class(name, bases, ns, G)


class Building(unittest.TestCase):
    def test_classic_lookup_order_is_depth_first(self):
        A = cls('A', x=1)
        B = cls('B', (A,))
        C = cls('C', (A,), x=2)
        D = cls('D', (B, C))
        # 2.3 finds A.x through B before C.x (C3 would give 2)
        self.assertEqual(D.x, 1)
        self.assertEqual(D.mro(), [D, B, A, C, InstanceType, object])
        self.assertEqual(D.__bases__, (B, C))
        self.assertEqual(A.__bases__, ())

    def test_defaults_and_metaclass(self):
        A = cls('A')
        self.assertIs(type(A), classobj)
        self.assertIs(ClassType, classobj)
        self.assertIsNone(A.__doc__)
        self.assertEqual(A.__module__, 'mod')
        self.assertEqual(cls('K', __module__='other').__module__, 'other')
        self.assertEqual(cls('Doc', __doc__='d').__doc__, 'd')

    def test_metaclass_choice(self):
        New = cls('New', (object,))
        self.assertIs(type(New), type)
        self.assertIs(type(cls('M', __metaclass__=type)), type)
        self.assertIs(type(build_class('G', (), {}, dict(G, __metaclass__=type))), type)
        self.assertIs(type(cls('Sub', (cls('A'),))), classobj)
        seen = []

        def meta(name, bases, ns):
            seen.append((name, bases, sorted(ns)))
            return 42
        self.assertEqual(cls('X', __metaclass__=meta), 42)
        self.assertEqual(seen, [('X', (), ['__metaclass__', '__module__'])])

    def test_non_class_base(self):
        A = cls('A')
        with self.assertRaises(TypeError) as cm:
            cls('X', (A, 1))
        self.assertEqual(str(cm.exception), 'PyClass_New: base must be a class')

    def test_type23(self):
        A = cls('A')
        self.assertIs(type23(A()), InstanceType)
        self.assertIs(type23(A), classobj)
        self.assertIs(type23(1), int)
        self.assertIs(type23(types23.unicode23('a')), types23.unicode23)
        self.assertEqual(InstanceType.__name__, 'instance')

    def test_attribute_errors_use_2_3_text(self):
        A = cls('A')
        with self.assertRaises(AttributeError) as cm:
            A().missing
        self.assertEqual(str(cm.exception), "A instance has no attribute 'missing'")
        with self.assertRaises(AttributeError) as cm:
            A.missing
        self.assertEqual(str(cm.exception), "class A has no attribute 'missing'")
        P = cls('P', __getattr__=lambda s, n: n.upper())
        self.assertEqual(P().abc, 'ABC')

    def test_constructor_without_init(self):
        A = cls('A')
        with self.assertRaises(TypeError) as cm:
            A(1)
        self.assertEqual(str(cm.exception), 'this constructor takes no arguments')
        B = cls('B', (A,), __init__=lambda s, v: setattr(s, 'v', v))
        self.assertEqual(B(3).v, 3)

    def test_bases_assignment(self):
        A, B = cls('A', x=1), cls('B', x=2)
        C = cls('C', (A,))
        C.__bases__ = (B,)
        self.assertEqual(C.x, 2)
        with self.assertRaises(TypeError):
            C.__bases__ = (1,)


class SpecialMethods(unittest.TestCase):
    def test_nonzero(self):
        cases = [(0, False), (3, True), (True, True)]
        for value, want in cases:
            with self.subTest(value=value):
                Z = cls('Z', __nonzero__=lambda s, v=value: v)
                self.assertIs(bool(Z()), want)
        for value, exc, msg in [(-1, ValueError, '__nonzero__ should return >= 0'),
                                ('x', TypeError, '__nonzero__ should return an int')]:
            with self.subTest(value=value):
                Z = cls('Z', __nonzero__=lambda s, v=value: v)
                with self.assertRaises(exc) as cm:
                    bool(Z())
                self.assertEqual(str(cm.exception), msg)

    def test_next_and_late_assignment(self):
        It = cls('It', __iter__=lambda s: s)
        It.next = lambda s: 7
        self.assertEqual(next(It()), 7)
        Sub = cls('Sub', (It,), next=lambda s: 8)
        self.assertEqual(next(Sub()), 8)
        del It.next
        self.assertRaises(TypeError, next, It())

    def test_cmp_gives_rich_comparisons(self):
        C = cls('C', __init__=lambda s, v: setattr(s, 'v', v),
                __cmp__=lambda s, o: (s.v > o) - (s.v < o))
        c = C(5)
        self.assertEqual([c < 6, c == 5, c != 5, c > 4, c >= 6, 3 < c], [True, True, False, True, False, True])
        Bad = cls('Bad', __cmp__=lambda s, o: 'no')
        with self.assertRaises(TypeError):
            Bad() == 1

    def test_coerce_comes_before_cmp(self):
        seen = []

        def coerce(s, o):
            seen.append(o)
            return s.v, o
        Co = cls('Co', __init__=lambda s, v: setattr(s, 'v', v), __coerce__=coerce)
        c = Co(2)
        self.assertEqual([c == 2, 2 == c, c != 2, c < 3, 3 <= c], [True, True, False, True, False])
        self.assertEqual(seen[:2], [2, 2])
        self.assertEqual(hash(c), hash(c))
        Both = cls('Both', __coerce__=lambda s, o: (s, 5), __cmp__=lambda s, o: 0 if o == 5 else 1)
        self.assertTrue(Both() == 4)

    def test_dict_lookup_takes_a_failing_comparison_for_unequal(self):
        from legacy23 import classes23
        from legacy_fakes import FakeNative

        def boom(s, o):
            raise RuntimeError('gotcha')
        K = cls('K', __cmp__=boom, __hash__=lambda s: 1)
        a, b = K(), K()
        saved, classes23.native = classes23.native, FakeNative()
        try:
            with self.assertRaises(RuntimeError):
                a == b
            classes23.native.probe_key = b
            d = {a: 1}
            d[b] = 2
            self.assertEqual((len(d), d[a], d[b]), (2, 1, 2))
            classes23.native.probe_key = K()
            with self.assertRaises(RuntimeError):
                a == b
        finally:
            classes23.native = saved

    def test_hashing(self):
        E = cls('E', __eq__=lambda s, o: True)
        H = cls('H', (E,), __hash__=lambda s: 7)
        Sub = cls('Sub', (H,), __eq__=lambda s, o: False)
        Cm = cls('Cm', __cmp__=lambda s, o: 0)
        for klass in (E, Cm):
            with self.assertRaises(TypeError) as cm:
                hash(klass())
            self.assertEqual(str(cm.exception), 'unhashable instance')
        self.assertEqual(hash(H()), 7)
        # 2.3 finds the inherited __hash__ even though Sub defines __eq__
        self.assertEqual(hash(Sub()), 7)
        late = cls('Late')
        hash(late())
        late.__eq__ = lambda s, o: True
        self.assertRaises(TypeError, hash, late())
        New = cls('New', (object,), __eq__=lambda s, o: True)
        n = New()
        self.assertEqual(hash(n), object.__hash__(n))

    def test_div_mirrors(self):
        D = cls('D', __div__=lambda s, o: 'div', __rdiv__=lambda s, o: 'rdiv')
        T = cls('T', __div__=lambda s, o: 'div', __truediv__=lambda s, o: 'true')
        self.assertEqual((D() / 1, 1 / D()), ('div', 'rdiv'))
        self.assertEqual(T() / 1, 'true')


class Division(unittest.TestCase):
    def test_table(self):
        V = cls('V', __init__=lambda s, v: setattr(s, 'v', v),
                __coerce__=lambda s, o: (float(s.v), float(o)))
        D = cls('D', __div__=lambda s, o: 'div', __rdiv__=lambda s, o: 'rdiv')
        N = cls('N', (object,), __div__=lambda s, o: 'ndiv', __rdiv__=lambda s, o: 'nrdiv')
        cases = [
            (V(7), 2, 3.5), (3, V(2), 1.5),
            (D(), 1, 'div'), (1, D(), 'rdiv'), (D(), D(), 'div'),
            (N(), 1, 'ndiv'), (1, N(), 'nrdiv'),
            (L(7), 2, 3), (-7, 2, -4), (7, 2.0, 3.5), (1j, 2, 0.5j),
        ]
        for a, b, want in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(div23(a, b), want)
        self.assertIs(type(div23(L(7), 2)), L)

    def test_errors(self):
        T = cls('T')
        B = cls('B', __coerce__=lambda s, o: 5)
        cases = [
            (T(), 1, TypeError, "unsupported operand type(s) for /: 'instance' and 'int'"),
            (1, T(), TypeError, "unsupported operand type(s) for /: 'int' and 'instance'"),
            ('a', 2, TypeError, "unsupported operand type(s) for /: 'str' and 'int'"),
            (B(), 1, TypeError, 'coercion should return None or 2-tuple'),
            (1, 0, ZeroDivisionError, 'integer division or modulo by zero'),
            (L(1), 0, ZeroDivisionError, 'long division or modulo by zero'),
            (1.0, 0, ZeroDivisionError, 'float division'),
            (1j, 0, ZeroDivisionError, 'complex division'),
        ]
        for a, b, exc, msg in cases:
            with self.subTest(a=a, b=b):
                with self.assertRaises(exc) as cm:
                    div23(a, b)
                self.assertEqual(str(cm.exception), msg)


class Coerce(unittest.TestCase):
    def test_table(self):
        V = cls('V', __coerce__=lambda s, o: (1.0, float(o)))
        cases = [
            ((True, 1), (True, 1)), ((True, L(1)), (L(1), L(1))), ((1, 2.0), (1.0, 2.0)),
            ((L(1), 1j), (1 + 0j, 1j)), ((None, None), (None, None)),
            ((1.0, L(2)), (1.0, 2.0)), ((V(), 2), (1.0, 2.0)), ((2, V()), (2.0, 1.0)),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                got = coerce23(*args)
                self.assertEqual(got, want)
                self.assertEqual([type(x) for x in got], [type(x) for x in want])

    def test_failure(self):
        T = cls('T')
        for a, b in [('a', 'b'), (1, 'a'), (T(), 1)]:
            with self.subTest(a=a, b=b):
                with self.assertRaises(TypeError) as cm:
                    coerce23(a, b)
                self.assertEqual(str(cm.exception), 'number coercion failed')


if __name__ == '__main__':
    unittest.main()
