"""Line numbers around strings that span lines, and the local slots of
cell variables.

2.3 numbers a string token by the line it ends on.
"""
import sys


def where():
    return sys.exc_info()[2].tb_lineno


def documented():
    """A docstring
    over three
    lines."""
    return sys._getframe().f_lineno


def fails_after_string():
    try:
        x = 1
        """text
that ends here""" % x
    except TypeError:
        return where()


def string_argument_fails():
    try:
        len(1,
            """second
argument""", 3)
    except TypeError:
        return where()


print documented.func_code.co_firstlineno, documented()
print fails_after_string(), string_argument_fails()
print sys._getframe().f_code.co_firstlineno


def outer(a, b):
    y = 2
    def inner():
        return a + y
    return inner


code = outer.func_code
print code.co_varnames, code.co_nlocals, code.co_cellvars
print outer(1, 0)(), outer(1, 0).func_code.co_freevars


def report():
    print "now"
    raise ValueError("""one
two""")

"""A string
statement"""; report()
