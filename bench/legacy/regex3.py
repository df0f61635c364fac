# The work of regex23.py, translated to Python 3 for the host interpreter
# and its re module; the checksum it prints must equal the legacy run's.
#
# usage: regex3.py [ROUNDS]
import sys
import time
import re

PATTERNS = [
    r'\d+',
    r'[A-Z][a-z]+',
    r'(\w+)=(\w+)',
    r'(?P<key>[a-z_]+)\s*:\s*(?P<value>[^;]*);',
    r'^\s*#.*$',
    r'"([^"\\]|\\.)*"',
    r'\b(red|green|blue|yellow)\b',
    r'(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})',
    r'[\w.]+@[\w.]+\.(com|org|net)',
    r'(\d\d\d\d)-(\d\d)-(\d\d)',
    r'(a|b)*c',
    r'x+?y',
    r'(?i)item\s+(\d+)',
    r'([a-z])\1',
    r'[^aeiou\s]{3,}',
    r'(?:foo|bar|baz)+',
    r'\s+$',
    r'^(\w+)\s+(\w+)',
    r'<([a-z]+)[^>]*>(.*?)</\1>',
    r'0x[0-9a-fA-F]+',
    r'(?=\w*z)\w+',
    r'[-+]?\d*\.\d+([eE][-+]?\d+)?',
    r'(\w+)(?:,\s*(\w+))*',
    r'[.!?]\s+[A-Z]',
]

WORDS = ['alpha', 'Beta', 'gamma', 'red', 'blue', 'item', 'zebra', 'foo', 'barbaz',
         'apple', 'moon', 'sky', 'Delta', 'green', 'x=1', 'key=value', 'jazz']


def make_lines(n):
    lines = []
    for i in range(n):
        w = WORDS[i % len(WORDS)]
        v = WORDS[(i * 7) % len(WORDS)]
        line = '%s %s item %d: name_%d : %s; at 10.%d.%d.1 on 2003-%02d-%02d ' % (
            w, v, i, i % 13, v, i % 256, (i * 3) % 256, i % 12 + 1, i % 28 + 1)
        if i % 5 == 0:
            line = line + '"quoted \\"text\\" here" <b>bold %d</b> ' % i
        if i % 7 == 0:
            line = line + 'mail user%d@example.org 0x%X 3.25e+%d. Next ' % (i, i * 977, i % 9)
        if i % 11 == 0:
            line = '  # comment ' + line
        lines.append(line)
    return lines


def one_round(lines):
    re.purge()
    compiled = []
    for p in PATTERNS:
        compiled.append(re.compile(p))
    acc = 0
    for line in lines:
        for r in compiled:
            m = r.search(line)
            if m:
                acc = acc + m.end() - m.start() + len(m.groups())
            m = r.match(line)
            if m:
                acc = acc + m.end()
    for r in compiled[:8]:
        for line in lines[:40]:
            acc = acc + len(r.findall(line))
            acc = acc + len(r.sub('#', line))
            acc = acc + len(r.split(line))
    return acc % 1000003


def main(rounds):
    lines = make_lines(60)
    start = time.process_time()
    acc = 0
    for i in range(rounds):
        acc = (acc * 31 + one_round(lines)) % 1000003
    elapsed = time.process_time() - start
    print('regex23: %d rounds, checksum %d' % (rounds, acc))
    print('elapsed %.3f' % elapsed)


if len(sys.argv) > 1:
    main(int(sys.argv[1]))
else:
    main(20)
