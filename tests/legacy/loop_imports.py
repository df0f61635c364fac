# import statements the loop answers from sys.modules itself (a module 2.3
# already has, by name alone, from a module outside any package), next to
# those that must still look inside the importer's package first.
import sys

class Fake:
    WHERE = 'top level'
sys.modules['helper'] = Fake()   # not a module: __import__'s business
import helper
print helper.WHERE

def again():
    import sys as s
    from sys import maxint
    return s is sys, maxint > 0
print again()

import pkgshadow
print pkgshadow.where
import pkgshadow.user
print pkgshadow.user.where

exec 'import sys\nresult = sys.maxint > 0' in {}
d = {'__name__': 'pkgshadow.fake'}
exec 'import helper\nwhere = helper.WHERE' in d
print d['where']
print max([3, 1, 3]), min([3, 1, 1]), max((2, 5)), max(['b', 'a', 'c']), min('x'), max([1, 2.5]), max([1, 'a'])
a, b = [1], [1]
print max([a, b]) is a, min((5, 5L)), type(min((5L, 5)))
for bad in ([], (), 5):
    try:
        print max(bad)
    except Exception, e:
        print e.__class__.__name__, e
class K:
    def __call__(self): pass
class L: pass
print callable(len), callable(5), callable(K()), callable(L()), callable(L), callable(int), callable('s')
