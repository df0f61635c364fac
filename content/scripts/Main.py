"""The bundled demo: a JPEG background, keyed PNG gems bobbing along a row,
one gem and a cursor following the mouse, tracker music, and a click panned
to where the mouse button went down. Prints the frame rate once a second;
Escape quits."""
import math

import App
import DDraw
import DSound
import SoundMod
import StrHost

print(StrHost.StrGet("DemoHello"))

GEM = 48        # the gems' page is one row of 48 x 48 gems
CURSOR = 32


class Demo:
    def __init__(self):
        self.back = DDraw.PageMake("gfx/Back")
        self.gems = DDraw.PageMake("gfx/Gems")
        self.cursor = DDraw.PageMake("gfx/Cursor")
        self.kinds = self.gems.SizeX // GEM
        self.frames = 0
        self.elapsed = 0
        self.clock = 0
        self.mouse = (App.CtrlMouseXGet(), App.CtrlMouseYGet())
        self.click = DSound.BuffMake("snd/Click.ogg", 4)
        self.music = SoundMod.ModType("music/Theme")
        self.music.Start()

    def cycle(self, ms):
        self.frames += 1
        self.elapsed += ms
        self.clock += ms
        if self.elapsed >= 1000:
            print("%s: %d  mouse: %d,%d" % (StrHost.StrGet("DemoFrames"), self.frames,
                                            self.mouse[0], self.mouse[1]))
            self.elapsed -= 1000
            self.frames = 0

    def gem(self, kind, x, y):
        """Draws gem number kind with its top-left corner at x, y, cut to the screen."""
        sx = (kind % self.kinds) * GEM
        self.gems.RectOut(x, y, x + GEM, y + GEM, sx, 0)

    def render(self):
        self.back.RectOut(0, 0, 800, 600, 0, 0, 0)
        for i in range(14):
            bob = int(12 * math.sin(self.clock / 300.0 + i * 0.6))
            self.gem(i, 32 + i * 54, 470 + bob)
        # Darkened band behind the title row, clipped to a frame.
        DDraw.FillRect(0, 20, 800, 60, DDraw.RGBA(0, 0, 0, 255), 40, 0, 760, 600)
        for i in range(self.kinds):
            self.gem(i, 400 - self.kinds * GEM // 2 + i * GEM, 16)
        x, y = self.mouse
        self.gem(self.clock // 500, x + 12, y + 12)
        self.cursor.RectOut(x - CURSOR // 2, y - CURSOR // 2, x + CURSOR // 2, y + CURSOR // 2, 0, 0)

    def key(self, vk, down):
        if down and vk == App.VK_ESCAPE:
            App.Break()

    def button(self, x, y, button, down):
        if down:
            right = 128 * x // 800
            self.click.PlayPan(128 - right, right)

    def mouse_move(self, x, y):
        self.mouse = (x, y)


demo = Demo()
App.Run(demo.cycle, demo.render, demo.button, demo.key, None, demo.mouse_move)
App.CfgSave()
