"""Command line: py23c [-O | -OO] [-o OUT | -d OUTDIR] FILE.py ...  |  py23c --dis FILE.pyc ..."""

import argparse
import os
import sys

from . import compile_file, Py23SyntaxError, Warnings
from .dis23 import dis_pyc, DisError
from .marshal23 import MarshalError


def build_argparser():
    p = argparse.ArgumentParser(
        prog='py23c',
        description='Compile Python 2.3 source to Python 2.3 compiled files (.pyc, or .pyo '
                    'with -O/-OO), or disassemble such files with --dis.')
    p.add_argument('-O', dest='opt', action='count', default=0,
                   help='-O drops asserts and "if __debug__:" blocks (.pyo); '
                        '-OO also drops docstrings')
    out = p.add_mutually_exclusive_group()
    out.add_argument('-o', dest='output', metavar='OUT',
                     help='output file (only with a single input file)')
    out.add_argument('-d', dest='outdir', metavar='OUTDIR',
                     help='directory for the compiled files')
    p.add_argument('--dis', action='store_true',
                   help='disassemble the given .pyc/.pyo files instead of compiling')
    p.add_argument('-q', '--quiet', action='store_true', help='do not print warnings')
    p.add_argument('files', nargs='+', metavar='FILE')
    return p


def output_path(src, args):
    suffix = '.pyo' if args.opt else '.pyc'
    if args.output:
        return args.output
    base = os.path.splitext(os.path.basename(src))[0] + suffix
    if args.outdir:
        return os.path.join(args.outdir, base)
    return os.path.splitext(src)[0] + suffix


def run_dis(files):
    status = 0
    for path in files:
        try:
            with open(path, 'rb') as f:
                data = f.read()
            text = dis_pyc(data)
        except OSError as e:
            print('py23c: %s: %s' % (path, e.strerror), file=sys.stderr)
            status = 1
            continue
        except (MarshalError, DisError) as e:
            print('py23c: %s: %s' % (path, e), file=sys.stderr)
            status = 1
            continue
        if len(files) > 1:
            print('==> %s <==' % path)
        print(text)
    return status


def run_compile(args):
    if args.output and len(args.files) > 1:
        print('py23c: -o needs exactly one input file', file=sys.stderr)
        return 2
    if args.outdir:
        os.makedirs(args.outdir, exist_ok=True)
    status = 0
    for src in args.files:
        warnings = Warnings()
        try:
            data = compile_file(src, optimize=min(args.opt, 2), warnings=warnings)
        except OSError as e:
            print('py23c: %s: %s' % (src, e.strerror), file=sys.stderr)
            status = 1
            continue
        except Py23SyntaxError as e:
            print(e.format(), file=sys.stderr)
            status = 1
            continue
        except RecursionError:
            print('py23c: %s: expression or statements nested too deeply' % src,
                  file=sys.stderr)
            status = 1
            continue
        if not args.quiet:
            for w in warnings.format():
                print(w, file=sys.stderr)
        dst = output_path(src, args)
        try:
            with open(dst, 'wb') as f:
                f.write(data)
        except OSError as e:
            print('py23c: %s: %s' % (dst, e.strerror), file=sys.stderr)
            status = 1
    return status


def main(argv=None):
    args = build_argparser().parse_args(argv)
    if args.dis:
        return run_dis(args.files)
    return run_compile(args)


if __name__ == '__main__':
    sys.exit(main())
