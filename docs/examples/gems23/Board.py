"""The rules of the example game, in plain Python 2.3 with no engine module,
so that they can be tried on their own:  py23run Board.py

The board is a list of columns, each a list of gem kinds from the bottom up.
Clicking a gem takes it away together with every gem of the same kind joined
to it (two or more); the gems above fall down, and the score grows by the
square of the group's size."""


class Board:
    def __init__(self, width, height, kinds, rand):
        self.width = width
        self.height = height
        self.score = 0
        self.columns = []
        for x in range(width):
            column = []
            for y in range(height):
                column.append(rand(kinds))
            self.columns.append(column)

    def kind(self, x, y):
        if 0 <= x < self.width and 0 <= y < len(self.columns[x]):
            return self.columns[x][y]
        return None

    def group(self, x, y):
        """The cells joined to (x, y) that hold its kind, (x, y) included."""
        kind = self.kind(x, y)
        if kind is None:
            return []
        seen = {(x, y): 1}
        todo = [(x, y)]
        while todo:
            cx, cy = todo.pop()
            for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                if not seen.has_key((nx, ny)) and self.kind(nx, ny) == kind:
                    seen[(nx, ny)] = 1
                    todo.append((nx, ny))
        return seen.keys()

    def take(self, x, y):
        """Takes the group at (x, y) away; returns its size, 0 if too small."""
        cells = self.group(x, y)
        if len(cells) < 2:
            return 0
        cells.sort()
        cells.reverse()          # higher cells first, so indexes stay valid
        for cx, cy in cells:
            del self.columns[cx][cy]
        self.score = self.score + len(cells) * len(cells)
        return len(cells)

    def moves_left(self):
        for x in range(self.width):
            for y in range(len(self.columns[x])):
                if self.kind(x + 1, y) == self.columns[x][y] or self.kind(x, y + 1) == self.columns[x][y]:
                    return True
        return False

    def __str__(self):
        rows = []
        for y in range(self.height - 1, -1, -1):
            row = ""
            for x in range(self.width):
                kind = self.kind(x, y)
                if kind is None:
                    row = row + "."
                else:
                    row = row + "ABCDE"[kind]
            rows.append(row)
        return "\n".join(rows)


if __name__ == "__main__":
    # A fixed 4 x 3 board instead of random gems.
    kinds = [0, 0, 1,  1, 0, 2,  2, 1, 1,  0, 2, 1]
    board = Board(4, 3, 3, lambda n: kinds.pop(0))
    print board
    print "take (0, 0): %d gems" % board.take(0, 0)
    print board
    print "score %d, moves left: %s" % (board.score, board.moves_left())
