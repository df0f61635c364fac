"""The rules of the gem game, in plain Python 2.3 without engine modules, so
that they run and are tested under py23run on their own.

The field is a grid of gems, row 0 at the top. A move swaps two
neighbouring gems and is only allowed when it makes a line of three or more
of one kind. Lines vanish, the gems above fall into the gaps, new gems come
in from the top, and any lines these make vanish in turn: each further round
of a cascade counts once more than the one before.

A line of four leaves a power gem of its kind where it was made: one from a
row clears its whole row when it is taken, one from a column its column. A
line of five leaves a star, which has no kind: swapped with a neighbour it
takes every gem of that neighbour's kind, and taken by a blast it takes the
kind most common on the field.

A game goes in levels: each has a target score, and a level is given either
a number of moves or, against the clock, a number of seconds (Progress)."""

EMPTY = -1
STAR_KIND = -2      # what a star answers for its kind: it lines up with nothing
PLAIN = 0
ROW = 1             # clears its row when taken
COLUMN = 2          # clears its column when taken
STAR = 3            # clears one kind
POWERS = 16         # a gem is kind + POWERS * power
POINTS = 10         # per gem taken, times the round of the cascade
LONG_BONUS = 20     # per gem beyond three in one line
LEVEL_FIRST = 1500  # points to the end of level 1
LEVEL_STEP = 500    # each level needs this many points more than the last
TIME_BONUS = 20     # seconds added to the clock for each level reached


def gem(kind, power):
    if power == STAR:
        return STAR * POWERS
    return kind + POWERS * power


def power_of(value):
    if value == EMPTY:
        return PLAIN
    return value / POWERS


def kind_of(value):
    """The kind that lines up: EMPTY for a gap, STAR_KIND for a star."""
    if value == EMPTY:
        return EMPTY
    if value / POWERS == STAR:
        return STAR_KIND
    return value % POWERS


def target(level):
    """The score that ends level (1, 2, ...)."""
    return LEVEL_FIRST * level + LEVEL_STEP * level * (level - 1) / 2


class Random:
    """A linear congruential generator (the constants of the C standard's
    example rand), so that a seed gives the same field everywhere."""

    def __init__(self, seed):
        self.state = long(seed) & 0x7fffffffL

    def next(self):
        self.state = (self.state * 1103515245L + 12345L) & 0x7fffffffL
        return int(self.state >> 16)

    def below(self, n):
        return self.next() % n


class Step:
    """One round of a cascade: the lines found, the gems they took, the
    points they made, the gems that fell and the new ones."""

    def __init__(self, chain, lines, cells, points):
        self.chain = chain
        self.lines = lines
        self.cells = cells      # the gems taken, in the order they went
        self.points = points
        self.made = []          # power gems made, as (x, y, gem)
        self.fired = []         # power gems that went off, as (x, y, gem)
        self.falls = []
        self.new = []


class Field:
    def __init__(self, width, height, kinds, rand, grid=None):
        if width < 3 or height < 3:
            raise ValueError("a field needs at least 3 x 3 cells, not %d x %d" % (width, height))
        if kinds < 3:
            raise ValueError("a field needs at least 3 kinds of gem, not %d" % kinds)
        self.width = width
        self.height = height
        self.kinds = kinds
        self.rand = rand
        self.score = 0
        self.moves = 0
        self.swapped = []       # the two cells of the last move, where its power gems are made
        self.star = None        # a star swapped with a gem: (its cell, the kind it takes)
        if grid is None:
            self.deal()
        else:
            self.grid = grid

    def deal(self):
        """Fills the whole field with gems that make no line yet but leave a
        move; deals again until they do."""
        while 1:
            self.grid = []
            for y in range(self.height):
                self.grid.append([EMPTY] * self.width)
            for y in range(self.height):
                for x in range(self.width):
                    self.grid[y][x] = self.fresh(x, y)
            if self.find_move() is not None:
                return

    def fresh(self, x, y):
        """A random kind for (x, y) that does not complete a line with the
        two gems left of it or the two above it (dealt before it)."""
        while 1:
            kind = self.rand.below(self.kinds)
            if x >= 2 and self.grid[y][x - 1] == kind and self.grid[y][x - 2] == kind:
                continue
            if y >= 2 and self.grid[y - 1][x] == kind and self.grid[y - 2][x] == kind:
                continue
            return kind

    def kind(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.grid[y][x]
        return EMPTY

    def lines(self):
        """Every line of three or more equal gems, longest runs as found, as
        (kind, [(x, y), ...]): rows first, top to bottom, then columns."""
        found = []
        for y in range(self.height):
            x = 0
            while x < self.width:
                kind = kind_of(self.grid[y][x])
                end = x + 1
                while end < self.width and kind_of(self.grid[y][end]) == kind:
                    end = end + 1
                if kind >= 0 and end - x >= 3:
                    found.append((kind, [(i, y) for i in range(x, end)]))
                x = end
        for x in range(self.width):
            y = 0
            while y < self.height:
                kind = kind_of(self.grid[y][x])
                end = y + 1
                while end < self.height and kind_of(self.grid[end][x]) == kind:
                    end = end + 1
                if kind >= 0 and end - y >= 3:
                    found.append((kind, [(x, i) for i in range(y, end)]))
                y = end
        return found

    def can_swap(self, x1, y1, x2, y2):
        """True when (x1, y1) and (x2, y2) are neighbours in the field and
        swapping them makes a line, or one of them is a star."""
        if abs(x1 - x2) + abs(y1 - y2) != 1:
            return False
        if self.kind(x1, y1) == EMPTY or self.kind(x2, y2) == EMPTY:
            return False
        if power_of(self.grid[y1][x1]) == STAR or power_of(self.grid[y2][x2]) == STAR:
            return True
        self.exchange(x1, y1, x2, y2)
        made = len(self.lines()) > 0
        self.exchange(x1, y1, x2, y2)
        return made

    def exchange(self, x1, y1, x2, y2):
        self.grid[y1][x1], self.grid[y2][x2] = self.grid[y2][x2], self.grid[y1][x1]

    def find_move(self):
        """The first allowed swap, reading the field row by row, as
        (x1, y1, x2, y2) with the second gem right of or below the first;
        None when there is none."""
        for y in range(self.height):
            for x in range(self.width):
                if self.can_swap(x, y, x + 1, y):
                    return (x, y, x + 1, y)
                if self.can_swap(x, y, x, y + 1):
                    return (x, y, x, y + 1)
        return None

    def swap(self, x1, y1, x2, y2):
        """Makes the move if it is allowed and counts it; the lines are then
        taken by step(). Returns whether the gems were swapped."""
        if not self.can_swap(x1, y1, x2, y2):
            return False
        self.exchange(x1, y1, x2, y2)
        self.moves = self.moves + 1
        self.swapped = [(x2, y2), (x1, y1)]
        self.star = None
        for (x, y), (ox, oy) in (((x1, y1), (x2, y2)), ((x2, y2), (x1, y1))):
            if power_of(self.grid[y][x]) == STAR:
                # A star swapped with a star takes every kind: the whole field.
                self.star = ((x, y), kind_of(self.grid[oy][ox]))
        return True

    def take(self, chain):
        """Takes the gems of every line away, with whatever the power gems
        among them clear, and scores them; None when nothing is taken. A line
        of four or more leaves a power gem in one of its cells, on the cell
        the move put there if it can. The gaps stay EMPTY until fall() and
        refill()."""
        lines = self.lines()
        star, self.star = self.star, None
        if not lines and star is None:
            return None
        taken = {}
        cells = []
        points = 0
        made = []
        for kind, line in lines:
            points = points + LONG_BONUS * (len(line) - 3)
            for cell in line:
                if not taken.has_key(cell):
                    taken[cell] = 1
                    cells.append(cell)
            if len(line) >= 4:
                made.append(self.made_gem(kind, line))
        if star is not None:
            (sx, sy), kind = star
            # The star itself goes with the gems it takes, without going off again.
            self.take_kind(kind, taken, cells)
            if (sx, sy) in cells:
                cells.remove((sx, sy))
            taken[(sx, sy)] = 1
        fired = self.blast(taken, cells)
        if star is not None:
            cells.append((sx, sy))
            fired.insert(0, (sx, sy, self.grid[sy][sx]))
        points = points + POINTS * chain * len(cells)
        keep = {}
        for x, y, value in made:
            keep[(x, y)] = value
        gone = []
        for x, y in cells:
            if keep.has_key((x, y)):
                self.grid[y][x] = keep[(x, y)]
            else:
                self.grid[y][x] = EMPTY
                gone.append((x, y))
        self.swapped = []
        self.score = self.score + points
        step = Step(chain, lines, gone, points)
        step.made = made
        step.fired = fired
        return step

    def made_gem(self, kind, line):
        """The power gem a long line leaves, as (x, y, gem)."""
        at = line[1]
        for cell in self.swapped:
            if cell in line:
                at = cell
        if len(line) >= 5:
            power = STAR
        elif line[0][1] == line[-1][1]:
            power = ROW
        else:
            power = COLUMN
        return (at[0], at[1], gem(kind, power))

    def take_kind(self, kind, taken, cells):
        """Every gem of kind, or of every kind for STAR_KIND."""
        for y in range(self.height):
            for x in range(self.width):
                value = self.grid[y][x]
                if value != EMPTY and (kind == STAR_KIND or kind_of(value) == kind) and not taken.has_key((x, y)):
                    taken[(x, y)] = 1
                    cells.append((x, y))

    def common_kind(self):
        """The kind with the most gems on the field, the lowest of equals."""
        counts = {}
        for row in self.grid:
            for value in row:
                kind = kind_of(value)
                if kind >= 0:
                    counts[kind] = counts.get(kind, 0) + 1
        best = EMPTY
        for kind in range(self.kinds):
            if counts.get(kind, 0) > counts.get(best, 0):
                best = kind
        return best

    def blast(self, taken, cells):
        """Sets off the power gems among the taken cells, and those their
        blasts reach in turn; returns them as (x, y, gem)."""
        fired = []
        i = 0
        while i < len(cells):
            x, y = cells[i]
            i = i + 1
            value = self.grid[y][x]
            power = power_of(value)
            if power == PLAIN:
                continue
            fired.append((x, y, value))
            if power == ROW:
                reach = [(n, y) for n in range(self.width)]
            elif power == COLUMN:
                reach = [(x, n) for n in range(self.height)]
            else:
                reach = []
                self.take_kind(self.common_kind(), taken, cells)
            for cell in reach:
                if not taken.has_key(cell) and self.grid[cell[1]][cell[0]] != EMPTY:
                    taken[cell] = 1
                    cells.append(cell)
        return fired

    def fall(self):
        """Lets the gems fall into the gaps below them; returns the moves
        as (x, from_y, to_y), lowest gem of each column first."""
        falls = []
        for x in range(self.width):
            bottom = self.height - 1
            for y in range(self.height - 1, -1, -1):
                kind = self.grid[y][x]
                if kind != EMPTY:
                    if y != bottom:
                        self.grid[bottom][x] = kind
                        self.grid[y][x] = EMPTY
                        falls.append((x, y, bottom))
                    bottom = bottom - 1
        return falls

    def refill(self):
        """Drops a new random gem into every gap left at the top; returns
        them as (x, y, kind), column by column, top first."""
        new = []
        for x in range(self.width):
            for y in range(self.height):
                if self.grid[y][x] != EMPTY:
                    break
                kind = self.rand.below(self.kinds)
                self.grid[y][x] = kind
                new.append((x, y, kind))
        return new

    def step(self, chain):
        """One whole round of a cascade: take, fall, refill. None when no
        line is left."""
        step = self.take(chain)
        if step is not None:
            step.falls = self.fall()
            step.new = self.refill()
        return step

    def play(self, x1, y1, x2, y2):
        """A move and its whole cascade: the list of its rounds, empty when
        the move is not allowed. Deals again when no move is left after it."""
        if not self.swap(x1, y1, x2, y2):
            return []
        steps = []
        while 1:
            step = self.step(len(steps) + 1)
            if step is None:
                break
            steps.append(step)
        if self.find_move() is None:
            self.deal()
        return steps

    def __str__(self):
        rows = []
        for row in self.grid:
            text = ""
            for value in row:
                text = text + letter(value)
            rows.append(text)
        return "\n".join(rows)


# Letters for the gems when a field is written out: A to J for the kinds,
# a to j for the gems that clear their row, 0 to 9 for those that clear
# their column, * for a star and . for a gap.
LETTERS = {PLAIN: "ABCDEFGHIJ", ROW: "abcdefghij", COLUMN: "0123456789"}


def letter(value):
    if value == EMPTY:
        return "."
    power = power_of(value)
    if power == STAR:
        return "*"
    return LETTERS[power][kind_of(value)]


def parse_letter(letter, kinds):
    if letter == ".":
        return EMPTY
    if letter == "*":
        return gem(0, STAR)
    for power, letters in LETTERS.items():
        kind = letters.find(letter)
        if 0 <= kind < kinds:
            return gem(kind, power)
    raise ValueError("no gem kind %r among %d" % (letter, kinds))


def from_text(text, kinds, rand):
    """A field laid out as Field prints it (letters, '.' for a gap), for
    tests and for a chosen start."""
    rows = text.split()
    if not rows:
        raise ValueError("a field needs at least one row")
    grid = []
    for row in rows:
        if len(row) != len(rows[0]):
            raise ValueError("rows of different lengths: %r" % text)
        cells = []
        for letter in row:
            cells.append(parse_letter(letter, kinds))
        grid.append(cells)
    return Field(len(rows[0]), len(rows), kinds, rand, grid)


class Progress:
    """The levels of one game and what is left of the current one: moves,
    or milliseconds against the clock. Reaching a level's target starts
    the next: its moves are given anew, or its time bonus is added."""

    def __init__(self, timed, allowance, first=LEVEL_FIRST):
        """allowance: moves per level, or seconds on the clock at the start."""
        if allowance < 1:
            raise ValueError("a level needs at least one move or second, not %d" % allowance)
        self.timed = timed
        self.allowance = allowance
        self.first = first
        self.level = 1
        self.start = 0
        self.goal = first
        self.moves_left = allowance
        self.ms_left = allowance * 1000

    def target_of(self, level):
        return target(level) - LEVEL_FIRST * level + self.first * level

    def moved(self):
        if not self.timed:
            self.moves_left = max(0, self.moves_left - 1)

    def tick(self, ms):
        if self.timed:
            self.ms_left = max(0, self.ms_left - ms)

    def scored(self, score):
        """Moves on through every level that score ends; returns how many."""
        reached = 0
        while score >= self.goal:
            self.level = self.level + 1
            self.start = self.goal
            self.goal = self.target_of(self.level)
            reached = reached + 1
            if self.timed:
                self.ms_left = self.ms_left + TIME_BONUS * 1000
            else:
                self.moves_left = self.allowance
        return reached

    def fraction(self, score):
        """How far score is from the level's start to its target, 0.0 to 1.0."""
        part = float(score - self.start) / (self.goal - self.start)
        return max(0.0, min(1.0, part))

    def over(self):
        if self.timed:
            return self.ms_left <= 0
        return self.moves_left <= 0
