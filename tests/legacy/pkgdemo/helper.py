print "helper loading as", __name__
def twice(x):
    return x * 2
_private = "hidden"
public = "shown"
