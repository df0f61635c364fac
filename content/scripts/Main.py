"""The bundled demo: a JPEG background, keyed PNG gems bobbing along a row
of the gem field, gems falling and bursting into sparks at the bottom, one
gem and a cursor following the mouse, text in a font made by fontgen, a
turning star made by seqgen and, where the display can add light, drifting
coloured lights; tracker music, and a click panned to where the mouse button
went down. Prints the frame rate once a second; Escape quits."""
import math

import App
import DDraw
import DSound
import GameBase
import SoundMod
import StrHost

print(StrHost.StrGet("DemoHello"))

GEM = 48        # the gems' page is one row of 48 x 48 gems
CURSOR = 32
SPIN_FRAMES = 8
SPIN_MS = 70    # per frame of the star
ROW = 14        # columns of the gem field
FALL_MS = 350   # a new falling gem this often


class Gem(GameBase.ObjBaseType):
    """A gem of the gems' page: the page rectangle of its kind, drawn at its position."""

    def __init__(self, page, kind, x, y):
        GameBase.ObjBaseType.__init__(self)
        self.APage = page
        self.ulInX = kind * GEM
        self.lORight = self.lOBottom = GEM
        self.fX, self.fY = x, y


class FallingGem(Gem):
    """Falls and bursts into sparks below the bottom line."""

    def __init__(self, demo, kind, x):
        Gem.__init__(self, demo.gems, kind, x, -GEM)
        self.demo = demo
        self.fSY = 0.05
        self.fAY = 0.0004
        self.EvSet(GameBase.EvOutBottom, self.landed, 420)

    def landed(self, me):
        self.StateKill()
        self.demo.burst(self.fX + GEM / 2, 420.0 + GEM / 2)
        return True


class Demo:
    def __init__(self):
        self.back = DDraw.PageMake("gfx/Back")
        self.gems = DDraw.PageMake("gfx/Gems")
        self.cursor = DDraw.PageMake("gfx/Cursor")
        self.font = DDraw.PageMake("gfx/Font")
        self.spin = DDraw.PageMake("gfx/Spin")
        self.star = self.spin.AnimMake(["spin%d" % (i + 1) for i in range(SPIN_FRAMES)])
        self.light = DDraw.LightMake() if DDraw.LightIsPresent() else None
        self.next_light = 0
        self.lights_made = 0
        self.fps = 0
        self.kinds = self.gems.SizeX // GEM
        self.frames = 0
        self.elapsed = 0
        self.clock = 0
        self.mouse = (App.CtrlMouseXGet(), App.CtrlMouseYGet())
        # The bobbing row: one gem per column of the field, shifted per column.
        self.field = GameBase.CoinFieldType(ROW)
        for i in range(ROW):
            self.field.ObjSet(i, 0, Gem(self.gems, i % self.kinds, 0, 0))
        self.title = GameBase.ObjListType()
        for i in range(self.kinds):
            self.title.ObjAdd(Gem(self.gems, i, 400 - self.kinds * GEM // 2 + i * GEM, 16))
        self.falling = GameBase.ObjListType()
        self.next_fall = 0
        self.falls = 0
        self.pointer = Gem(self.gems, 0, 12, 12)
        self.sparks = DDraw.PartsType(0, 0, 800, 600, 400)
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
            self.fps = self.frames
            self.frames = 0
        if self.light is not None:
            self.add_lights()
            self.light.Cycle(ms)
        while self.next_fall <= self.clock:
            self.next_fall += FALL_MS
            self.falls += 1
            # Down the middle, clear of where the lights drift and of the right-hand side.
            self.falling.ObjAdd(FallingGem(self, self.falls % self.kinds, 400 + (self.falls * 37) % 80))
        self.falling.ListCycle(ms)
        self.falling.ListFlushKilled()
        self.sparks.Cycle(ms)
        self.pointer.ulInX = (self.clock // 500 % self.kinds) * GEM

    def burst(self, x, y):
        """Sparks flying up and out, fading from white to the background's dark."""
        for i in range(12):
            angle = i * math.pi / 6
            vx, vy = GameBase.VecRotate((0.12, 0.0), angle)
            self.sparks.AddFRectTime(4, 4, DDraw.RGBA(255, 255, 220, 255), DDraw.RGBA(60, 20, 0, 255), 600,
                                     x, y, vx, vy - 0.1, 0.0, 0.0004)

    def add_lights(self):
        """A new drifting light every 400 ms and a flashing one on the star."""
        while self.next_light <= self.clock:
            n = self.lights_made
            self.lights_made += 1
            self.next_light += 400
            colour = [DDraw.RGBA(150, 50, 25, 255), DDraw.RGBA(25, 110, 150, 255),
                      DDraw.RGBA(70, 150, 45, 255)][n % 3]
            x = 80.0 + (n * 137) % 640
            self.light.AddTime(4000, colour, 0, 120, 120, x, 620.0, 0.0, -0.18)
            if n % 5 == 0:
                self.light.AddFTime(2000, DDraw.RGBA(255, 240, 160, 255), 0, 160, 160, 150, 250, 400.0, 300.0)

    def render(self):
        self.back.RectOut(0, 0, 800, 600, 0, 0, 0)
        bobs = [12 * math.sin(self.clock / 300.0 + i * 0.6) for i in range(ROW)]
        self.field.CoinRender(32, 470, 54, 0, bobs)
        self.falling.ListRender()
        self.sparks.Render()
        # Darkened band behind the title row, clipped to a frame.
        DDraw.FillRect(0, 20, 800, 60, DDraw.RGBA(0, 0, 0, 255), 40, 0, 760, 600)
        self.title.ListRender()
        self.spin.AnimOut(self.star[self.clock // SPIN_MS], 400, 300)
        self.font.TextOutCenter("Vantrel", 400, 140)
        self.font.TextOutLeft("%d frames a second" % self.fps, 16, 590)
        lit = "lights on" if self.light is not None else "no lights here"
        self.font.TextOutRight(lit, 784, 590)
        if self.light is not None:
            self.light.Render()
        x, y = self.mouse
        self.pointer.ObjRender(x, y)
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
