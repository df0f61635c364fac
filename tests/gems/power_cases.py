# Power gems, stars, levels and the clock of the gem game's rules
# (content/scripts/Rules.py); the expected output is power_cases.out.
import Rules


class Script:
    """Hands out the kinds 0, 1, 2, 3, 0, ... in turn."""

    def __init__(self):
        self.n = -1

    def below(self, n):
        self.n = self.n + 1
        return self.n % n


def field(text):
    return Rules.from_text(text, 4, Script())


def move(title, text, x1, y1, x2, y2):
    """One swap and the first round it takes, without the fall."""
    f = field(text)
    print "%s: allowed %s" % (title, f.swap(x1, y1, x2, y2))
    step = f.take(1)
    if step is None:
        print "  nothing taken"
    else:
        print "  made", [(x, y, Rules.letter(v)) for x, y, v in step.made], \
              "fired", [(x, y, Rules.letter(v)) for x, y, v in step.fired]
        print "  %d gems gone, %d points" % (len(step.cells), step.points)
    print f


print "== letters"
f = field("Aa0* B.bC 1230")
print f
print [[Rules.kind_of(v) for v in row] for row in f.grid]
print [[Rules.power_of(v) for v in row] for row in f.grid]

print "== long lines leave power gems where the move put a gem"
move("row of four, moved gem second", "ABAA CACC BCBB", 1, 0, 1, 1)
move("column of four", "ACD ACB BAD ABC", 0, 2, 1, 2)
move("row of five", "AABAA CCACC BDBDB", 2, 0, 2, 1)
move("four in a cascade (no move): the second gem", "ABCD AAAA BCDB", 0, 0, 0, 0)

print "== power gems go off when taken"
move("a row gem in a line clears its row", "BCaDC DBABD CDBAC", 2, 2, 3, 2)
move("a column gem in a line clears its column", "A0BC BCAD CBDB ADCA", 2, 0, 2, 1)
move("a row gem's blast sets off a column gem", "ACDA DCBC Bb3B", 2, 2, 3, 2)
move("a star in a blast takes the commonest kind", "BACD b*CA DBAC", 0, 2, 1, 2)

print "== stars"
f = field("A*B CDC BAD")
print "star with a neighbour, no line:", f.can_swap(1, 0, 2, 0), f.can_swap(1, 0, 1, 1)
f = field("A*. CDC BAD")
print "star with a gap:", f.can_swap(1, 0, 2, 0)
move("star takes the kind it is swapped with", "ACBA B*AB ABCA", 1, 1, 2, 1)
move("star with star takes everything", "A**C DCBA CDAB", 1, 0, 2, 0)
f = field("CB*C DABA BCAB")
f.swap(2, 0, 1, 0)
step = f.step(1)
print "a star move's round: %d gems gone, falls %s, new %s" % (len(step.cells), step.falls, step.new)
print f
print "the next round:", f.take(2)

print "== level targets"
print [Rules.target(n) for n in range(1, 6)]

print "== moves per level"
p = Rules.Progress(0, 3, 200)
print "goal", p.goal, "moves", p.moves_left, "over", p.over()
p.moved()
p.moved()
print "two moves: moves", p.moves_left, "fraction", p.fraction(50), "over", p.over()
print "score 250 reaches", p.scored(250), "level", p.level, "goal", p.goal, "moves", p.moves_left
print "fraction at 250", p.fraction(250), "at 550", p.fraction(550), "at 5000", p.fraction(5000)
print "score 2000 reaches", p.scored(2000), "level", p.level, "goal", p.goal
p.tick(100000)
p.moved()
p.moved()
p.moved()
p.moved()
print "time does not count, moves do: moves", p.moves_left, "over", p.over()

print "== against the clock"
p = Rules.Progress(1, 5)
print "goal", p.goal, "ms", p.ms_left
p.moved()
p.tick(1200)
print "a move costs nothing, 1.2 s does: ms", p.ms_left, "moves", p.moves_left, "over", p.over()
print "target reached", p.scored(1500), "ms", p.ms_left, "level", p.level, "goal", p.goal
p.tick(30000)
print "at the end: ms", p.ms_left, "over", p.over()
p.tick(5)
print "stays at zero:", p.ms_left

print "== bad progress"
for timed, allowance in [(0, 0), (1, -5)]:
    try:
        Rules.Progress(timed, allowance)
    except ValueError, e:
        print (timed, allowance), e
for text in ["AK", "A+"]:
    try:
        field(text)
    except ValueError, e:
        print repr(text), e
