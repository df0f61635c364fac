"""A small gem game in Python 2.3: click a group of two or more joined gems
of one kind to take them away. Escape quits."""
import App
import DDraw
import StrHost

import Board

GEM = 48                    # gfx/Gems.png is one row of 48 x 48 gems
COLUMNS = 12
ROWS = 9
LEFT = (DDraw.ScrSizeX - COLUMNS * GEM) / 2
TOP = (DDraw.ScrSizeY - ROWS * GEM) / 2


class Game:
    def __init__(self):
        self.gems = DDraw.PageMake("gfx/Gems")
        self.board = Board.Board(COLUMNS, ROWS, self.gems.SizeX / GEM, App.RandLim)
        self.back = DDraw.RGBA(16, 20, 48, 255)
        self.ready = False

    def cycle(self, ms):
        pass

    def render(self):
        DDraw.FillRect(0, 0, DDraw.ScrSizeX, DDraw.ScrSizeY, self.back)
        for x in range(COLUMNS):
            column = self.board.columns[x]
            for y in range(len(column)):
                left = LEFT + x * GEM
                top = TOP + (ROWS - 1 - y) * GEM
                self.gems.RectOut(left, top, left + GEM, top + GEM, column[y] * GEM, 0)
        if not self.ready:
            self.ready = True
            print StrHost.StrGet("Ready")

    def mouse(self, x, y, button, down):
        if button != App.CtrlMouseLeft or not down or x < LEFT or y < TOP:
            return
        taken = self.board.take((x - LEFT) / GEM, ROWS - 1 - (y - TOP) / GEM)
        if taken:
            print StrHost.StrGet("Score") % (taken, self.board.score)
            if not self.board.moves_left():
                print StrHost.StrGet("GameOver")

    def key(self, vk, down):
        if down and vk == App.VK_ESCAPE:
            App.Break()


print StrHost.StrGet("Hello")
game = Game()
App.Run(game.cycle, game.render, game.mouse, game.key, None, None)
