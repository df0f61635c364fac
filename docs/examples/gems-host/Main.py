"""The same engine from today's Python: gems drift over the screen and
bounce off its edges; a left click adds one where you click. Escape quits.

Compiled with the system's Python 3 (the version the engine embeds), this
module may use anything of that Python and its standard library."""
import random

import App
import DDraw
import StrHost

from drift import Gem, SIZE

WIDTH, HEIGHT = DDraw.ScrSizeX, DDraw.ScrSizeY


class Game:
    def __init__(self) -> None:
        self.page = DDraw.PageMake("gfx/Gems")
        self.kinds = self.page.SizeX // SIZE
        self.rng = random.Random(2311)
        self.gems = [self.new_gem(self.rng.uniform(0, WIDTH - SIZE), self.rng.uniform(0, HEIGHT - SIZE))
                     for _ in range(12)]
        self.frames = 0

    def new_gem(self, x: float, y: float) -> Gem:
        return Gem(x, y, self.rng.uniform(-0.2, 0.2), self.rng.uniform(-0.2, 0.2), self.rng.randrange(self.kinds))

    def cycle(self, ms: int) -> None:
        for gem in self.gems:
            gem.move(ms, WIDTH, HEIGHT)

    def render(self) -> None:
        DDraw.FillRect(0, 0, WIDTH, HEIGHT, DDraw.RGBA(12, 28, 40, 255))
        for gem in self.gems:
            x, y = int(gem.x), int(gem.y)
            self.page.RectOut(x, y, x + SIZE, y + SIZE, gem.kind * SIZE, 0)
        self.frames += 1
        if self.frames == 1:
            print(StrHost.StrGet("Ready").format(count=len(self.gems)))

    def mouse(self, x: int, y: int, button: int, down: int) -> None:
        if down and button == App.CtrlMouseLeft:
            self.gems.append(self.new_gem(x - SIZE / 2, y - SIZE / 2))
            print(f"{len(self.gems)} gems")

    def key(self, vk: int, down: int) -> None:
        if down and vk == App.VK_ESCAPE:
            App.Break()


print(StrHost.StrGet("Hello"))
game = Game()
App.Run(game.cycle, game.render, game.mouse, game.key, None, None)
