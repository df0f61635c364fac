# package used by the imports corpus program
"""pkgdemo docstring"""
import sys
print "pkgdemo init", __name__
VERSION = "1.0"
loaded = []
def tail(path):
    # __file__ is .py or .pyc depending on how the module was found
    path = path.replace("\\", "/")
    if path[-1:] in "co":
        path = path[:-1]
    return "/".join(path.split("/")[-2:])
