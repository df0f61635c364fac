# nested scopes: cells, free variables through classes, lambda defaults
def counter(start):
    box = [start]
    def step(n=1):
        box[0] = box[0] + n
        return box[0]
    return step

c = counter(10)
print c(), c(5), c()

def adders():
    result = []
    for i in range(3):
        result.append(lambda x, i=i: x + i)
    return result
print [f(10) for f in adders()]

def late():
    fs = []
    for i in range(3):
        fs.append(lambda x: x + i)
    return fs
print [f(10) for f in late()]

def outer():
    v = "outer v"
    class Inner:
        v = "class v"
        def get(self):
            return v
    return Inner().get(), Inner.v
print outer()

x = "global x"
def shadow():
    def inner():
        return x
    return inner()
print shadow()

def uses_global():
    global x
    x = "changed"
uses_global()
print x

def make(n):
    return lambda: lambda: n * 2
print make(21)()()
