# The gem game's rules (content/scripts/Rules.py), case by case; the expected
# output is rules_cases.out.
import Rules


class Script:
    """Hands out the given kinds in order, where a test needs known new gems."""

    def __init__(self, kinds):
        self.kinds = list(kinds)

    def below(self, n):
        kind = self.kinds.pop(0)
        if kind >= n:
            raise ValueError("scripted kind %d out of %d" % (kind, n))
        return kind


def show(title, field):
    print "%s (score %d, moves %d):" % (title, field.score, field.moves)
    print field


# A swap (1,2)-(1,3) makes row 2 AAA; after it falls and the new gems A D A
# come in, column 1 reads D D D and goes too, as the cascade's second round.
CASCADE = """
CDB
BDC
ACA
DAD
"""

print "== random numbers: the C example generator's sequence"
for seed in (1, 0, 2326, 0x7fffffff, -1):
    rand = Rules.Random(seed)
    print seed, [rand.next() for i in range(5)]
rand = Rules.Random(1)
print "below 6:", [rand.below(6) for i in range(12)]

print "== lines"
for text in ["AAAB BBBA ABAB",      # two rows, none in the columns
             "AAAAA BCBCB CBCBC",   # a run of five is one line
             "ABC ABC ABC",         # three columns
             "AAAC BACB CACB",      # a row and a column sharing a gem
             "A.. A.. A..",         # a column; the gaps beside it make no line
             "AAB BBA ABA"]:
    field = Rules.from_text(text, 4, Script([]))
    print text, "->", field.lines()

print "== swaps"
field = Rules.from_text(CASCADE, 4, Script([]))
for move in [(1, 2, 1, 3),          # makes AAA in row 2
             (1, 3, 1, 2),          # the same the other way round
             (0, 0, 1, 1),          # diagonal
             (0, 0, 0, 2),          # two apart
             (1, 1, 1, 1),          # one gem with itself
             (2, 3, 3, 3),          # out of the field
             (-1, 0, 0, 0),
             (0, 0, 0, 1),          # neighbours, but no line
             (1, 0, 1, 1)]:         # two equal gems
    print move, field.can_swap(*move)
print "first move:", field.find_move()
print "unchanged by trying:", str(field) == CASCADE.strip()

print "== a move with a cascade"
field = Rules.from_text(CASCADE, 4, Script([0, 3, 0, 1, 0, 1]))
print "refused:", field.play(0, 0, 0, 1), field.moves
steps = field.play(1, 2, 1, 3)
for step in steps:
    print "round %d: lines %s, %d gems, %d points" % (step.chain, step.lines, len(step.cells), step.points)
    print "  falls", step.falls, "new", step.new
show("after the cascade", field)

print "== points: long lines and crossings"
for text, chain in [("AAAAA BCBCB CBCBC", 1),     # five in a row: 5 gems and 2 beyond three
                    ("AAAA BCBC CBCB", 3),       # four in a row in a third round
                    ("AAAC BACB CACB", 1),  # crossing: 5 gems, two lines of three
                    ("ABC BCA CAB", 1)]:    # nothing to take
    field = Rules.from_text(text, 4, Script([]))
    step = field.take(chain)
    if step is None:
        print text, "round", chain, "-> nothing"
    else:
        print text, "round", chain, "->", step.points, "points, score", field.score
        print field

print "== gravity"
field = Rules.from_text("AB.C .BCA A..B ..DC", 4, Script([3, 2, 1, 0, 3, 2]))
print "falls:", field.fall()
print field
print "new:", field.refill()
print field

print "== dealt fields: no line, at least one move"
for seed in (1, 2326, 99):
    field = Rules.Field(8, 8, 6, Rules.Random(seed))
    print "seed", seed, "lines", field.lines(), "first move", field.find_move()
    print field
# A first deal with no move (each row a turn of the last) is dealt again.
field = Rules.from_text("ABC BCA CAB", 3, Script([]))
print "turned rows, first move:", field.find_move()
script = Script([0, 1, 2, 1, 2, 0, 2, 0, 1] + [0, 0, 1, 1, 1, 0, 0, 1, 0])
field = Rules.Field(3, 3, 3, script)
print "dealt again:", field.find_move(), "kinds left over:", script.kinds
print field
# Three kinds in a 3 x 3 field leave few moves: dealing tries again until one exists.
field = Rules.Field(3, 3, 3, Rules.Random(5))
print "3 x 3:", field.find_move()
print field

print "== a game from a seed: the first move found, over and over"
field = Rules.Field(8, 8, 6, Rules.Random(2326))
for i in range(5):
    move = field.find_move()
    steps = field.play(*move)
    print move, "rounds", len(steps), "score", field.score
show("after five moves", field)

print "== bad fields"
for args in [(2, 8, 6), (8, 2, 6), (8, 8, 2)]:
    try:
        Rules.Field(args[0], args[1], args[2], Rules.Random(1))
    except ValueError, e:
        print args, e
for text in ["", "AB ABC", "ABZ ABC ABC"]:
    try:
        Rules.from_text(text, 4, Script([]))
    except ValueError, e:
        print repr(text), e
