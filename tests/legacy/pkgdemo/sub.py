import pkgdemo
print "sub loading as", __name__
pkgdemo.loaded.append(__name__)
counter = 0
def bump():
    global counter
    counter = counter + 1
    return counter
# implicit relative import: helper is found inside the package first
import helper
from helper import twice
value = twice(21)
