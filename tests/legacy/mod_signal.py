# signal: handlers are recorded, never installed.  Windows numbers are
# hand-written where the Linux 2.3 that made this output differs.
import signal
print signal.SIG_DFL, signal.SIG_IGN
print signal.SIGINT, signal.SIGTERM, signal.SIGABRT   # Windows: 2 15 22 (hand-written)
print signal.NSIG                                     # Windows: 23 (hand-written)
print hasattr(signal, 'SIGBREAK'), hasattr(signal, 'alarm'), hasattr(signal, 'pause')  # Windows: True False False (hand-written)
print signal.getsignal(signal.SIGINT) is signal.default_int_handler
print signal.getsignal(signal.SIGTERM)
def h(signum, frame):
    print 'handler', signum
old = signal.signal(signal.SIGTERM, h)
print old, signal.getsignal(signal.SIGTERM) is h
print signal.signal(signal.SIGTERM, signal.SIG_IGN) is h, signal.getsignal(signal.SIGTERM)
signal.signal(signal.SIGTERM, signal.SIG_DFL)
print signal.signal(signal.SIGINT, signal.SIG_IGN) is signal.default_int_handler
signal.signal(signal.SIGINT, signal.default_int_handler)
try:
    signal.default_int_handler(2, None)
except KeyboardInterrupt:
    print 'KeyboardInterrupt'
for a in [(signal.SIGINT, 'x'), (0, h), (200, h), (signal.SIGINT,), ('a', h)]:
    try:
        signal.signal(*a)
    except (TypeError, ValueError), e:
        print e.__class__.__name__, e
try:
    signal.getsignal(0)
except ValueError, e:
    print e
