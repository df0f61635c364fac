"""The rules of the gem game, in plain Python 2.3 without engine modules, so
that they run and are tested under py23run on their own.

The field is a grid of gem kinds, row 0 at the top. A move swaps two
neighbouring gems and is only allowed when it makes a line of three or more
of one kind. Lines vanish, the gems above fall into the gaps, new gems come
in from the top, and any lines these make vanish in turn: each further round
of a cascade counts once more than the one before."""

EMPTY = -1
POINTS = 10         # per gem taken, times the round of the cascade
LONG_BONUS = 20     # per gem beyond three in one line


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
        self.cells = cells
        self.points = points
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
                end = x + 1
                while end < self.width and self.grid[y][end] == self.grid[y][x]:
                    end = end + 1
                if self.grid[y][x] != EMPTY and end - x >= 3:
                    found.append((self.grid[y][x], [(i, y) for i in range(x, end)]))
                x = end
        for x in range(self.width):
            y = 0
            while y < self.height:
                end = y + 1
                while end < self.height and self.grid[end][x] == self.grid[y][x]:
                    end = end + 1
                if self.grid[y][x] != EMPTY and end - y >= 3:
                    found.append((self.grid[y][x], [(x, i) for i in range(y, end)]))
                y = end
        return found

    def can_swap(self, x1, y1, x2, y2):
        """True when (x1, y1) and (x2, y2) are neighbours in the field and
        swapping them makes a line."""
        if abs(x1 - x2) + abs(y1 - y2) != 1:
            return False
        if self.kind(x1, y1) == EMPTY or self.kind(x2, y2) == EMPTY:
            return False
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
        return True

    def take(self, chain):
        """Takes the gems of every line away and scores them; None when there
        is no line. The gaps stay EMPTY until fall() and refill()."""
        lines = self.lines()
        if not lines:
            return None
        taken = {}
        cells = []
        points = 0
        for kind, line in lines:
            points = points + LONG_BONUS * (len(line) - 3)
            for cell in line:
                if not taken.has_key(cell):
                    taken[cell] = 1
                    cells.append(cell)
        points = points + POINTS * chain * len(cells)
        for x, y in cells:
            self.grid[y][x] = EMPTY
        self.score = self.score + points
        return Step(chain, lines, cells, points)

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
            for kind in row:
                if kind == EMPTY:
                    text = text + "."
                else:
                    text = text + "ABCDEFGHIJ"[kind]
            rows.append(text)
        return "\n".join(rows)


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
            if letter == ".":
                cells.append(EMPTY)
            else:
                kind = ord(letter) - ord("A")
                if not 0 <= kind < kinds:
                    raise ValueError("no gem kind %r among %d" % (letter, kinds))
                cells.append(kind)
        grid.append(cells)
    return Field(len(rows[0]), len(rows), kinds, rand, grid)
