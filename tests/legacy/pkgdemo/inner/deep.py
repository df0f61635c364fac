print "deep loading as", __name__
def where():
    return __name__
