# A program dying of an uncaught exception, with hostile destructors left
# alive: each is reported and ignored during the clean-up, and the program
# still ends with the status of its exception. The objects hold each other in
# a chain, so they die in one order.
import sys

class Node:
    def __init__(self, after=None):
        self.after = after
        self.exit = sys.exit

class Exits(Node):
    def __del__(self):
        print 'exits'
        self.exit(5)

class Imports(Node):
    def __del__(self):
        import no_such_module

class Globals(Node):
    def __del__(self):
        # module globals are None by now
        print 'globals', sys, Node

_chain = Exits(Imports(Globals()))

def fail():
    {}['missing']

fail()
