"""Vantrel Gems: swap neighbouring gems to make lines of three or more.
The rules are in Rules.py; this module draws, animates and takes input."""
import math

import App
import DDraw
import DSound
import GameBase
import SoundMod
import StrHost

import Rules

GEM = 48            # the gems' page is one row of 48 x 48 gems
COLUMNS = 8
ROWS = 8
LEFT = 208
TOP = 96
MOVES = 20          # moves in a level, unless the settings say otherwise
SECONDS = 90        # on the clock at the start of a timed game
HURRY_MS = 10000    # the clock ticks aloud from here on
KINDS = 5           # the gems' page: the plain kinds, those that clear a row, a column, and the star
FALL_SPEED = 0.6    # pixels per millisecond
VANISH_MS = 250
SWAP_MS = 150
BOUNCE_MS = 320     # a refused swap: there and back
FLOAT_MS = 900      # points rise from where they were made
CALLOUT_MS = 1200
HINT_IDLE_MS = 6000
PULSE_MS = 700
SPIN_FRAMES = 8     # the turning star of gfx/Spin
SPIN_MS = 70
BAR_TOP = 500      # the level's progress bar, under the field
REVEAL_MS = 260     # a new screen opens like blinds
OVER_WAIT_MS = 1200 # the end of a game shows before a key goes on
CHEER_MS = 700
MENU = ["MenuResume", "MenuNew", "MenuScores", "MenuSettings", "MenuQuit"]
TITLE_MENU = ["MenuPlay", "MenuTimed", "MenuHelp", "MenuScores", "MenuQuit"]
POWER_NAMES = {Rules.ROW: "PowerRow", Rules.COLUMN: "PowerColumn", Rules.STAR: "PowerStar"}
HELP = ["Help1", "Help2", "Help3", "Help4", "Help5", "Help6", "Help7", "Help8"]
KIND_COLOURS = [(220, 40, 60), (40, 180, 80), (60, 110, 230), (240, 200, 40), (170, 70, 210)]
CONTROLS = [App.CtrlKeyLeft, App.CtrlKeyRight, App.CtrlKeyTop, App.CtrlKeyBottom, App.CtrlKeyFire]
STEPS = {App.CtrlKeyLeft: (-1, 0), App.CtrlKeyRight: (1, 0), App.CtrlKeyTop: (0, -1), App.CtrlKeyBottom: (0, 1)}


def text(key):
    return StrHost.StrGet(key)


def centre(cell):
    return LEFT + cell[0] * GEM + GEM / 2, TOP + cell[1] * GEM + GEM / 2


def grey(v):
    v = max(0, min(255, int(v)))
    return DDraw.RGBA(v, v, v, 255)


def frame(left, top, right, bottom, width, colour):
    DDraw.FillRect(left, top, right, top + width, colour)
    DDraw.FillRect(left, bottom - width, right, bottom, colour)
    DDraw.FillRect(left, top + width, left + width, bottom - width, colour)
    DDraw.FillRect(right - width, top + width, right, bottom - width, colour)


def pulse(clock, period=PULSE_MS):
    """0.0 to 1.0 and back, once a period."""
    return 0.5 + 0.5 * math.sin(clock * 2 * math.pi / period)


def panel(left, top, right, bottom):
    DDraw.FillRect(left, top, right, bottom, DDraw.RGBA(10, 12, 34, 255))
    frame(left, top, right, bottom, 3, DDraw.RGBA(120, 110, 170, 255))
    frame(left + 5, top + 5, right - 5, bottom - 5, 1, DDraw.RGBA(60, 56, 100, 255))


class Menu:
    """A column of entries that the key controls, the stick and the pointer
    choose from; the chosen one is lit."""

    def __init__(self, entries, top, spacing, left, right):
        self.entries = entries
        self.top = top
        self.spacing = spacing
        self.left = left
        self.right = right
        self.at = 0

    def index(self, x, y):
        """The entry under the pointer, or None."""
        if not self.left <= x < self.right or y < self.top:
            return None
        i = (y - self.top) / self.spacing
        if i < len(self.entries):
            return i
        return None

    def move(self, step):
        self.at = (self.at + step) % len(self.entries)

    def chosen(self):
        return self.entries[self.at]

    def render(self, font, clock):
        panel(self.left - 16, self.top - 16, self.right + 16, self.top + self.spacing * len(self.entries) + 16)
        for i in range(len(self.entries)):
            y = self.top + self.spacing * i
            if i == self.at:
                glow = pulse(clock, 900)
                DDraw.FillRect(self.left, y + 3, self.right, y + self.spacing - 3,
                               DDraw.RGBA(int(50 + 30 * glow), int(40 + 20 * glow), int(120 + 50 * glow), 255))
                frame(self.left, y + 3, self.right, y + self.spacing - 3, 2, DDraw.RGBA(230, 200, 90, 255))
            font.TextOutCenter(text(self.entries[i]), (self.left + self.right) / 2, y + self.spacing * 3 / 5 + 4)


def picture(value):
    """Where a gem of the rules is on the gems' page."""
    power = Rules.power_of(value)
    if power == Rules.STAR:
        return 3 * KINDS * GEM
    return (power * KINDS + Rules.kind_of(value)) * GEM


class Gem(GameBase.ObjBaseType):
    def __init__(self, page, value):
        GameBase.ObjBaseType.__init__(self)
        self.APage = page
        self.set(value)
        self.lORight = self.lOBottom = GEM

    def set(self, value):
        self.value = value
        self.ulInX = picture(value)


class Timer(GameBase.ObjBaseType):
    """Calls back once after a delay, through the object timer of GameBase."""

    def __init__(self, ms, call):
        GameBase.ObjBaseType.__init__(self)
        self.call = call
        self.EvSet(GameBase.EvTimeEnd, self.ring, ms)

    def ring(self, me):
        self.StateKill()
        self.call()


class Sounds:
    """The effects, each panned toward where on the screen it happened."""

    def __init__(self):
        self.buffs = {}
        for name, voices in (("Click", 4), ("Match", 4), ("Over", 1), ("Swap", 2), ("Invalid", 2),
                             ("Special", 2), ("Blast", 2), ("Level", 1), ("Tick", 2), ("Cheer", 1)):
            self.buffs[name] = DSound.BuffMake("snd/%s.ogg" % name, voices)

    def play(self, name, x=400):
        x = max(0, min(800, int(x)))
        self.buffs[name].PlayPan(min(128, (800 - x) * 256 / 800), min(128, x * 256 / 800))


class Game:
    def __init__(self):
        self.back = DDraw.PageMake("gfx/Back")
        self.gems = DDraw.PageMake("gfx/Gems")
        self.cursor = DDraw.PageMake("gfx/Cursor")
        self.font = DDraw.PageMake("gfx/Font")
        self.spin = DDraw.PageMake("gfx/Spin")
        self.star = self.spin.AnimMake(["spin%d" % (i + 1) for i in range(SPIN_FRAMES)])
        self.next_light = 0
        self.lights_made = 0
        self.kinds = KINDS
        self.sparks = DDraw.PartsType(0, 0, 800, 600, 900)
        self.light = None
        if DDraw.LightIsPresent():
            self.light = DDraw.LightMake()
        self.sounds = Sounds()
        self.music = SoundMod.ModType("music/Theme")
        self.music.Start()
        self.board = GameBase.CoinFieldType(COLUMNS)
        self.actors = GameBase.ObjListType()    # timers and vanishing gems
        self.floats = []                        # [text, x, y, age]: points where they were made
        self.callout = None                     # [text, age]: the cascade's count
        self.mouse = (App.CtrlMouseXGet(), App.CtrlMouseYGet())
        self.held = {}                          # key controls down, as last seen
        self.vk_controls = {}                   # the controls each key down pressed
        self.state = "title"
        self.reveal = REVEAL_MS
        self.menu = Menu(MENU, 190, 50, 250, 550)
        self.title_menu = Menu(TITLE_MENU, 300, 42, 280, 520)
        self.scores_back = "title"
        self.over_ms = 0
        self.paused = False
        self.name = ""
        self.place = None
        self.field = None
        self.drag = None
        self.phase = "idle"
        self.timed = 0
        self.clock = 0

    # ---- the field ----

    def new_game(self, timed):
        seed = App.RCfgIntGet("GemSeed", 0)
        if not seed:
            seed = App.RandRange(1, 32768)
        self.field = Rules.Field(COLUMNS, ROWS, self.kinds, Rules.Random(seed))
        if timed:
            allowance = App.RCfgIntGet("GemTime", SECONDS)
            if allowance < 1:
                allowance = SECONDS
        else:
            allowance = App.RCfgIntGet("GemMoves", MOVES)
            if allowance < 1:
                allowance = MOVES
        first = App.RCfgIntGet("GemTarget", Rules.LEVEL_FIRST)
        if first < 1:
            first = Rules.LEVEL_FIRST
        self.progress = Rules.Progress(timed, allowance, first)
        self.timed = timed
        print "%s %d" % (text("NewGame"), seed)
        if timed:
            print "%s %d" % (text("TimedGame"), allowance)
        self.chain = 0
        self.shown_score = 0.0
        self.shown_fraction = 0.0
        self.selected = None
        self.keyat = (0, 0)
        self.hint = None
        self.idle_ms = 0
        self.drag = None
        self.bounce = None
        self.phase = "idle"
        self.actors.FlushAll()
        self.sparks.FlushAll()
        self.floats = []
        self.callout = None
        self.fill_board()
        self.go("play")

    def fill_board(self):
        for x in range(COLUMNS):
            for y in range(ROWS):
                self.board.ObjSet(x, y, Gem(self.gems, self.field.grid[y][x]))

    def cell_at(self, x, y):
        if x < LEFT or y < TOP:
            return None
        cx, cy = (x - LEFT) / GEM, (y - TOP) / GEM
        if cx >= COLUMNS or cy >= ROWS:
            return None
        return (cx, cy)

    def choose(self, cell):
        """First pick selects a gem; a second pick next to it tries the swap."""
        if self.phase != "idle" or cell is None or self.progress.over():
            return
        self.idle_ms = 0
        if self.selected is None or self.selected == cell:
            if self.selected == cell:
                self.selected = None
            else:
                self.selected = cell
                self.sounds.play("Click", centre(cell)[0])
            return
        (x1, y1), (x2, y2) = self.selected, cell
        if abs(x1 - x2) + abs(y1 - y2) != 1:
            self.selected = cell
            self.sounds.play("Click", centre(cell)[0])
            return
        self.swap(self.selected, cell, (0, 0))

    def swap(self, one, other, offset):
        """Swaps the gems of two neighbouring cells if the rules allow it, and
        shows them going there and back if not. offset: where the first gem
        has been dragged to."""
        (x1, y1), (x2, y2) = one, other
        self.selected = None
        self.hint = None
        self.idle_ms = 0
        a, b = self.board.ObjGet(x1, y1), self.board.ObjGet(x2, y2)
        if not self.field.swap(x1, y1, x2, y2):
            print "%s %d %d %d %d" % (text("NoMatch"), x1, y1, x2, y2)
            self.sounds.play("Invalid", centre(one)[0])
            # A gem dragged part of the way goes on from where it is.
            start = math.asin(min(1.0, (abs(offset[0]) + abs(offset[1])) / float(GEM))) / math.pi
            self.bounce = [a, b, x2 - x1, y2 - y1, start * BOUNCE_MS]
            self.phase = "bounce"
            return
        self.sounds.play("Swap", centre(one)[0])
        self.progress.moved()
        self.callout = None     # the last move's cascade is over
        self.board.ObjSet(x1, y1, b)
        self.board.ObjSet(x2, y2, a)
        b.fX, b.fY = (x2 - x1) * GEM, (y2 - y1) * GEM
        a.fX, a.fY = (x1 - x2) * GEM + offset[0], (y1 - y2) * GEM + offset[1]
        self.chain = 0
        self.phase = "swap"
        self.actors.ObjAdd(Timer(SWAP_MS, self.advance))

    def cycle_bounce(self, ms):
        a, b, dx, dy, t = self.bounce
        t = t + ms
        self.bounce[4] = t
        if t >= BOUNCE_MS:
            a.fX = a.fY = b.fX = b.fY = 0.0
            self.bounce = None
            self.phase = "idle"
            print text("SwappedBack")
            return
        reach = math.sin(math.pi * t / BOUNCE_MS) * GEM
        a.fX, a.fY = dx * reach, dy * reach
        b.fX, b.fY = -dx * reach, -dy * reach

    def advance(self):
        """The next round of the cascade after the animation of the last one."""
        self.chain = self.chain + 1
        step = self.field.take(self.chain)
        if step is None:
            self.phase = "idle"
            self.idle_ms = 0
            print "%s %d" % (text("Score"), self.field.score)
            if self.field.find_move() is None:
                self.field.deal()
                self.fill_board()
            self.check_level()
            if self.progress.over():
                self.game_over()
            return
        for kind, line in step.lines:
            self.flash_line(kind, line)
        for x, y, value in step.fired:
            self.fire(x, y, value, step.cells)
        for x, y, value in step.made:
            self.board.ObjGet(x, y).set(value)
            name = POWER_NAMES[Rules.power_of(value)]
            print "%s %s %d %d" % (text("PowerMade"), text(name), x, y)
            cx, cy = centre((x, y))
            self.sounds.play("Special", cx)
            self.sparkle(cx, cy, 255, 255, 255, 14)
        sx = sy = 0
        for x, y in step.cells:
            sx, sy = sx + x, sy + y
            # The gem leaves the field but stays in sight, sinking, until its timer ends it.
            gem = self.board.ObjGet(x, y)
            self.board.ObjSet(x, y, None)
            gem.fX, gem.fY = LEFT + x * GEM, TOP + y * GEM
            gem.fSY = 0.05
            gem.EvSet(GameBase.EvTimeEnd, self.vanished, VANISH_MS)
            self.actors.ObjAdd(gem)
        if step.cells:
            n = len(step.cells)
            at = centre((float(sx) / n, float(sy) / n))
        else:
            at = (400, TOP + ROWS * GEM / 2)
        self.floats.append(["+%d" % step.points, at[0], at[1], 0])
        if self.chain >= 2:
            self.callout = ["%s x%d" % (text("Combo"), self.chain), 0]
        self.sounds.play("Match", at[0])
        self.phase = "vanish"
        self.actors.ObjAdd(Timer(VANISH_MS, self.drop))

    def fire(self, x, y, value, cells):
        """A power gem going off: a blast along its row or column, or sparks
        from every gem of the kind a star takes."""
        power = Rules.power_of(value)
        print "%s %s %d %d" % (text("PowerFired"), text(POWER_NAMES[power]), x, y)
        cx, cy = centre((x, y))
        self.sounds.play("Blast", cx)
        if power == Rules.STAR:
            for cell in cells:
                px, py = centre(cell)
                self.sparks.AddFRectTime(GEM - 8, GEM - 8, DDraw.RGBA(255, 255, 255, 255), DDraw.RGBA(60, 40, 90, 255),
                                         420, px, py)
                self.sparkle(px, py, 255, 230, 255, 4)
            return
        r, g, b = KIND_COLOURS[Rules.kind_of(value) % len(KIND_COLOURS)]
        for n in range(COLUMNS):
            if power == Rules.ROW:
                px, py = centre((n, y))
                self.sparks.AddFRectTime(GEM, 30, DDraw.RGBA(255, 255, 255, 255), DDraw.RGBA(r / 2, g / 2, b / 2, 255),
                                         500, px, py)
            else:
                px, py = centre((x, n))
                self.sparks.AddFRectTime(30, GEM, DDraw.RGBA(255, 255, 255, 255), DDraw.RGBA(r / 2, g / 2, b / 2, 255),
                                         500, px, py)
            self.sparkle(px, py, r, g, b, 3)

    def check_level(self):
        """A level's target reached: the next level, more moves or more time."""
        reached = self.progress.scored(self.field.score)
        if not reached:
            return
        print "%s %d, %s %d" % (text("LevelUp"), self.progress.level, text("Target"), self.progress.goal)
        self.sounds.play("Level")
        self.callout = ["%s %d!" % (text("Level"), self.progress.level), 0]
        for n in range(12):
            r, g, b = KIND_COLOURS[n % len(KIND_COLOURS)]
            self.sparkle(LEFT + n * COLUMNS * GEM / 11, BAR_TOP + 8, r, g, b, 6)

    def vanished(self, gem):
        gem.StateKill()

    def drop(self):
        for x, old, new in self.field.fall():
            gem = self.board.ObjGet(x, old)
            self.board.ObjSet(x, old, None)
            self.board.ObjSet(x, new, gem)
            gem.fY = (old - new) * GEM
        tops = {}
        for x, y, value in self.field.refill():
            gem = Gem(self.gems, value)
            tops[x] = tops.get(x, 0) + 1
            self.board.ObjSet(x, y, gem)
        for x, count in tops.items():
            for y in range(count):
                self.board.ObjGet(x, y).fY = -count * GEM
        self.phase = "fall"

    def settle(self, ms):
        """Moves the gems' offsets toward their cells; True when all are home.
        A gem under the pointer stays where it is dragged."""
        home = True
        step = ms * FALL_SPEED
        held = None
        if self.drag is not None:
            held = self.drag[3]
        for x in range(COLUMNS):
            for y in range(ROWS):
                gem = self.board.ObjGet(x, y)
                if gem is None or gem is held:
                    continue
                for name in ("fX", "fY"):
                    value = getattr(gem, name)
                    if value > step:
                        setattr(gem, name, value - step)
                        home = False
                    elif value < -step:
                        setattr(gem, name, value + step)
                        home = False
                    elif value:
                        setattr(gem, name, 0.0)
        return home

    def flash_line(self, kind, line):
        """A band of light along a matched line, as long as the line, and
        sparks from each of its gems."""
        r, g, b = KIND_COLOURS[kind % len(KIND_COLOURS)]
        across = line[0][1] == line[-1][1]
        for cell in line:
            x, y = centre(cell)
            if across:
                self.sparks.AddFRectTime(GEM, 14, DDraw.RGBA(255, 255, 255, 255), DDraw.RGBA(r / 3, g / 3, b / 3, 255),
                                         320, x, y)
                self.sparks.AddFRectTime(GEM, 4, DDraw.RGBA(255, 255, 230, 255), DDraw.RGBA(r, g, b, 255), 380, x, y)
            else:
                self.sparks.AddFRectTime(14, GEM, DDraw.RGBA(255, 255, 255, 255), DDraw.RGBA(r / 3, g / 3, b / 3, 255),
                                         320, x, y)
                self.sparks.AddFRectTime(4, GEM, DDraw.RGBA(255, 255, 230, 255), DDraw.RGBA(r, g, b, 255), 380, x, y)
            self.sparkle(x, y, r, g, b, 5)

    def sparkle(self, x, y, r, g, b, count):
        for i in range(count):
            turn = (i * 2.4 + self.clock * 0.013) % 6.283
            vx, vy = GameBase.VecRotate((0.12 + 0.03 * (i % 3), 0.0), turn)
            self.sparks.AddFRectTime(3, 3, DDraw.RGBA(255, 255, 240, 255), DDraw.RGBA(r / 2, g / 2, b / 2, 255),
                                     550, x, y, vx, vy - 0.08, 0.0, 0.0003)

    def title_lights(self):
        """A light drifting up every 400 ms, left of the menu."""
        if self.next_light < self.clock - 400:
            self.next_light = self.clock    # back from another screen: no flood of lights
        while self.next_light <= self.clock:
            n = self.lights_made
            self.lights_made = n + 1
            self.next_light = self.next_light + 400
            colour = [DDraw.RGBA(150, 50, 25, 255), DDraw.RGBA(25, 110, 150, 255),
                      DDraw.RGBA(70, 150, 45, 255)][n % 3]
            self.light.AddTime(4000, colour, 0, 120, 120, 60.0 + (n * 137) % 140, 620.0, 0.0, -0.18)

    def go(self, state):
        self.state = state
        self.reveal = REVEAL_MS

    def game_over(self):
        score = self.field.score
        self.sounds.play("Over")
        if self.timed:
            print text("TimeUp")
        print "%s %d" % (text("GameScore"), score)
        self.place = App.HScoreBestPlace(score)
        self.over_ms = 0
        self.go("over")

    def cycle_over(self, ms):
        """A short celebration, a cheer for a place in the table, and then a
        key goes on to the name or the table."""
        before = self.over_ms
        self.over_ms = before + ms
        if before / 150 != self.over_ms / 150 and self.over_ms < 2600:
            r, g, b = KIND_COLOURS[self.over_ms / 150 % len(KIND_COLOURS)]
            self.firework(App.RandRange(120, 680), App.RandRange(90, 330), r, g, b)
        if before < CHEER_MS <= self.over_ms and self.place < App.HScoreNumb:
            self.sounds.play("Cheer")
        if before < OVER_WAIT_MS <= self.over_ms:
            print text("OverGoOn")

    def firework(self, x, y, r, g, b):
        for i in range(24):
            vx, vy = GameBase.VecRotate((0.12 + 0.05 * (i % 3), 0.0), i * 0.262)
            self.sparks.AddFRectTime(6, 6, DDraw.RGBA(255, 255, 255, 255), DDraw.RGBA(r, g, b, 255),
                                     1000, x, y, vx, vy, 0.0, 0.0002)
        self.sounds.play("Tick", x)

    def over_next(self):
        if self.over_ms < OVER_WAIT_MS:
            return
        if self.place < App.HScoreNumb:
            self.name = ""
            self.go("name")
        else:
            self.show_scores("title")

    def show_scores(self, back):
        """The table on screen, and on standard output for whoever watches the game."""
        self.scores_back = back
        self.go("scores")
        table = App.HScoreGet()
        for i in range(len(table)):
            print "%s %d %s %s" % (text("HighScores"), i + 1, table[i][0], table[i][1])

    def show_hint(self):
        move = self.field.find_move()
        if move is not None:
            self.hint = move

    # ---- the frame loop ----

    def cycle(self, ms):
        self.clock = self.clock + ms
        if not App.IsActive() and self.state == "play" and not self.paused:
            self.paused = True
            print text("Paused")
        if self.paused:
            return
        for control in CONTROLS:
            if not App.CtrlKeyIsPressed(control):
                self.held[control] = 0
        self.sparks.Cycle(ms)
        self.cycle_texts(ms)
        self.reveal = max(0, self.reveal - ms)
        if self.light is not None and self.state == "title":
            # The title's lights are its own: they neither follow nor tint the field.
            self.title_lights()
            self.light.Cycle(ms)
        if self.state == "over":
            self.cycle_over(ms)
        if self.state != "play":
            return
        self.shown_fraction = self.shown_fraction + (self.progress.fraction(self.field.score) - self.shown_fraction) * min(1.0, ms / 200.0)
        if self.field.score > self.shown_score:
            self.shown_score = min(float(self.field.score), self.shown_score + 1 + (self.field.score - self.shown_score) * ms / 180.0)
        self.cycle_clock(ms)
        if self.phase == "bounce":
            self.cycle_bounce(ms)
        # The timers first, so that gems a timer has just dropped are not home yet.
        self.actors.ListCycle(ms)
        self.actors.ListFlushKilled()
        home = self.settle(ms)
        if self.phase == "fall" and home:
            self.advance()
        if self.phase == "idle" and self.drag is None:
            self.idle_ms = self.idle_ms + ms
            if self.idle_ms >= HINT_IDLE_MS and self.hint is None:
                self.show_hint()
                if self.hint is not None:
                    print "%s %d %d %d %d" % ((text("Hint"),) + self.hint)

    def cycle_clock(self, ms):
        """The clock of a timed game runs through cascades too; the game ends
        once the last of them has settled."""
        if not self.timed or self.progress.over():
            return
        before = self.progress.ms_left
        self.progress.tick(ms)
        left = self.progress.ms_left
        if left < HURRY_MS and (before - 1) / 1000 != (left - 1) / 1000:
            self.sounds.play("Tick")
        if self.progress.over() and self.phase == "idle":
            self.drag = None
            self.selected = None
            self.game_over()

    def cycle_texts(self, ms):
        for note in self.floats:
            note[3] = note[3] + ms
        self.floats = [note for note in self.floats if note[3] < FLOAT_MS]
        if self.callout is not None:
            self.callout[1] = self.callout[1] + ms
            if self.callout[1] >= CALLOUT_MS:
                self.callout = None

    def pulse(self, period=PULSE_MS):
        return pulse(self.clock, period)

    def render(self):
        self.back.RectOut(0, 0, 800, 600, 0, 0, 0)
        if self.state == "title":
            self.font.TextOutCenter(text("Title"), 400, 140)
            self.font.TextOutCenter(text("TitleLine"), 400, 185)
            self.spin.AnimOut(self.star[self.clock / SPIN_MS % SPIN_FRAMES], 400, 240)
            self.title_menu.render(self.font, self.clock)
            self.font.TextOutCenter(text("TitleStart"), 400, 570)
        elif self.state in ("play", "menu", "over"):
            self.render_field()
            if self.state == "menu":
                self.menu.render(self.font, self.clock)
            elif self.state == "over":
                self.render_over()
        elif self.state in ("scores", "confirm"):
            self.render_scores(None)
            if self.state == "confirm":
                panel(130, 230, 670, 370)
                self.font.TextOutCenter(text("ClearAsk"), 400, 285)
                self.font.TextOutCenter(text("ClearKeys"), 400, 330)
        elif self.state == "name":
            self.render_scores(self.place)
        elif self.state == "help":
            self.render_help()
        self.sparks.Render()
        if self.light is not None and self.state == "title":
            self.light.Render()
        if self.paused:
            panel(200, 260, 600, 340)
            self.font.TextOutCenter(text("Paused"), 400, 308)
        if self.reveal:
            # Blinds opening over the new screen.
            cover = 30 * self.reveal / REVEAL_MS
            for y in range(0, 600, 60):
                DDraw.FillRect(0, y + 30 - cover, 800, y + 30 + cover, DDraw.RGBA(0, 0, 0, 255))
        x, y = self.mouse
        self.cursor.RectOut(x - 16, y - 16, x + 16, y + 16, 0, 0)

    def render_help(self):
        panel(40, 40, 760, 560)
        self.font.TextOutCenter(text("MenuHelp"), 400, 85)
        pictures = {1: [picture(Rules.gem(n, Rules.PLAIN)) for n in range(KINDS)],
                    2: [picture(Rules.gem(0, Rules.ROW)), picture(Rules.gem(2, Rules.COLUMN))],
                    3: [picture(Rules.gem(0, Rules.STAR))]}
        for i in range(len(HELP)):
            y = 135 + 50 * i
            gems = pictures.get(i, [])
            for n in range(len(gems)):
                x = 64 + n * 40
                self.gems.RectOut(x, y - 34, x + GEM, y + 14, gems[n], 0)
            self.font.TextOutLeft(text(HELP[i]), 64 + max(1, len(gems)) * 40 + 24 * (len(gems) > 0), y)
        self.font.TextOutCenter(text("HelpBack"), 400, 540)

    def render_over(self):
        panel(180, 170, 620, 420)
        if self.timed:
            self.font.TextOutCenter(text("TimeUp"), 400, 215)
        else:
            self.font.TextOutCenter(text("GameOver"), 400, 215)
        shown = self.field.score * min(1.0, self.over_ms / 900.0)
        self.font.TextOutCenter("%s %d" % (text("FinalScore"), int(shown)), 400, 270)
        self.font.TextOutCenter("%s %d" % (text("Level"), self.progress.level), 400, 310)
        if self.place < App.HScoreNumb and self.over_ms >= CHEER_MS:
            self.font.TextOutCenter(text("NewHighScore"), 400, 350)
        if self.over_ms >= OVER_WAIT_MS and self.pulse(1000) > 0.25:
            self.font.TextOutCenter(text("OverGoOn"), 400, 390)

    def render_field(self):
        right, bottom = LEFT + COLUMNS * GEM, TOP + ROWS * GEM
        frame(LEFT - 6, TOP - 6, right + 6, bottom + 6, 3, DDraw.RGBA(120, 110, 170, 255))
        for x in range(COLUMNS):
            for y in range(ROWS):
                shade = [DDraw.RGBA(14, 16, 40, 255), DDraw.RGBA(22, 24, 56, 255)][(x + y) % 2]
                DDraw.FillRect(LEFT + x * GEM, TOP + y * GEM, LEFT + (x + 1) * GEM, TOP + (y + 1) * GEM, shade)
        if self.hint is not None:
            glow = self.pulse()
            for cell in (self.hint[:2], self.hint[2:]):
                x, y = LEFT + cell[0] * GEM, TOP + cell[1] * GEM
                DDraw.FillRect(x + 2, y + 2, x + GEM - 2, y + GEM - 2, DDraw.RGBA(20, int(50 + 70 * glow), 40, 255))
                frame(x, y, x + GEM, y + GEM, 2 + int(3 * glow), DDraw.RGBA(int(90 + 150 * glow), 255, int(90 + 150 * glow), 255))
        if self.keyat is not None:
            x, y = LEFT + self.keyat[0] * GEM, TOP + self.keyat[1] * GEM
            frame(x, y, x + GEM, y + GEM, 2, DDraw.RGBA(90, 150, 255, 255))
        if self.selected is not None:
            # The star turns behind the chosen gem, a halo around it.
            x, y = centre(self.selected)
            self.spin.AnimOut(self.star[self.clock / SPIN_MS % SPIN_FRAMES], x, y)
        self.board.CoinRender(LEFT, TOP, GEM, GEM, [0] * COLUMNS, LEFT, TOP, right, bottom)
        if self.selected is not None:
            x, y = LEFT + self.selected[0] * GEM, TOP + self.selected[1] * GEM
            frame(x - 2, y - 2, x + GEM + 2, y + GEM + 2, 3, grey(170 + 85 * self.pulse(500)))
        if self.drag is not None:
            # The dragged gem over its neighbours.
            (cx, cy), gem = self.drag[0], self.drag[3]
            gem.ObjRender(LEFT + cx * GEM, TOP + cy * GEM)
        self.actors.ListRender()
        for label, x, y, age in self.floats:
            self.font.TextOutCenter(label, int(x), int(y - age * 50 / FLOAT_MS))
        if self.callout is not None:
            label, age = self.callout
            self.font.TextOutCenter(label, 400, int(TOP + ROWS * GEM / 2 - age * 30 / CALLOUT_MS))
        self.render_hud()

    def render_hud(self):
        self.font.TextOutLeft("%s %d" % (text("Score"), int(self.shown_score)), 16, 40)
        self.font.TextOutCenter("%s %d" % (text("Level"), self.progress.level), 400, 40)
        if self.timed:
            seconds = (self.progress.ms_left + 999) / 1000
            self.font.TextOutRight("%s %d:%02d" % (text("TimeLeft"), seconds / 60, seconds % 60), 784, 40)
            if self.progress.ms_left < HURRY_MS and self.pulse(500) > 0.5:
                frame(LEFT - 12, TOP - 12, LEFT + COLUMNS * GEM + 12, TOP + ROWS * GEM + 12, 3, DDraw.RGBA(230, 50, 40, 255))
        else:
            self.font.TextOutRight("%s %d" % (text("MovesLeft"), self.progress.moves_left), 784, 40)
        # How far the level has come toward its target.
        right = LEFT + COLUMNS * GEM
        frame(LEFT - 3, BAR_TOP - 3, right + 3, BAR_TOP + 19, 2, DDraw.RGBA(120, 110, 170, 255))
        DDraw.FillRect(LEFT, BAR_TOP, right, BAR_TOP + 16, DDraw.RGBA(14, 16, 40, 255))
        filled = int((right - LEFT) * self.shown_fraction)
        glow = self.pulse(1200)
        DDraw.FillRect(LEFT, BAR_TOP, LEFT + filled, BAR_TOP + 16, DDraw.RGBA(int(200 + 40 * glow), int(150 + 40 * glow), 40, 255))
        DDraw.FillRect(LEFT, BAR_TOP + 2, LEFT + filled, BAR_TOP + 5, DDraw.RGBA(255, 235, 160, 255))
        self.font.TextOutCenter("%d / %d" % (self.field.score, self.progress.goal), 400, BAR_TOP + 50)

    def render_scores(self, editing):
        panel(200, 80, 600, 470)
        if editing is None:
            self.font.TextOutCenter(text("HighScores"), 400, 130)
        else:
            self.font.TextOutCenter(text("NewHighScore"), 400, 130)
        table = App.HScoreGet()
        for i in range(len(table)):
            name, score = table[i]
            y = 200 + 50 * i
            if i == editing:
                glow = self.pulse(900)
                DDraw.FillRect(230, y - 30, 570, y + 12, DDraw.RGBA(int(50 + 30 * glow), 40, int(120 + 50 * glow), 255))
                name = self.name
                if self.clock / 400 % 2:
                    name = name + "_"
            self.font.TextOutLeft("%d. %s" % (i + 1, name), 250, y)
            self.font.TextOutRight(score, 550, y)
        if editing is None:
            self.font.TextOutCenter(text("ScoresBack"), 400, 530)
        else:
            self.font.TextOutCenter(text("EnterName"), 400, 530)

    # ---- input ----

    def pressed(self, vk, down):
        """The key controls this key event presses, through the keys the
        player bound to them in the settings."""
        if not down:
            for control in self.vk_controls.get(vk, []):
                self.held[control] = 0
            if self.vk_controls.has_key(vk):
                del self.vk_controls[vk]
            return []
        if self.vk_controls.has_key(vk):
            return self.vk_controls[vk]     # the key repeating
        controls = []
        for control in CONTROLS:
            if App.CtrlKeyIsPressed(control) and not self.held.get(control):
                self.held[control] = 1
                controls.append(control)
        if controls:
            self.vk_controls[vk] = controls
        return controls

    def key(self, vk, down):
        controls = self.pressed(vk, down)
        if not down:
            return
        if self.paused:
            self.paused = False
            return
        if self.state == "title":
            if vk == App.VK_ESCAPE:
                App.Break()
            else:
                self.menu_key(self.title_menu, vk, controls)
        elif self.state == "play":
            self.play_key(vk, controls)
        elif self.state == "menu":
            if vk == App.VK_ESCAPE:
                self.go("play")
            else:
                self.menu_key(self.menu, vk, controls)
        elif self.state == "over":
            self.over_next()
        elif self.state == "name":
            self.name_key(vk)
        elif self.state == "scores":
            if vk == App.VK_DELETE:
                print text("ClearAsk")
                self.go("confirm")
            else:
                self.go(self.scores_back)
        elif self.state == "confirm":
            self.confirm_key(vk)
        elif self.state == "help":
            self.go("title")

    def confirm_key(self, vk):
        if vk in (ord("Y"), App.VK_RETURN):
            App.HScoreClear()
            App.CfgSave()
            self.show_scores(self.scores_back)
        else:
            print text("ClearKept")
            self.go("scores")

    def play_key(self, vk, controls):
        if vk == App.VK_ESCAPE:
            self.menu.at = 0
            self.drag = None
            self.go("menu")
        elif vk == App.VK_F1 and self.phase == "idle":
            self.show_hint()
            if self.hint is not None:
                self.selected = None
                self.keyat = self.hint[:2]
        elif vk == App.VK_RETURN and App.CtrlKeyFire not in controls:
            self.choose(self.keyat)
        for control in controls:
            self.control(control)

    def control(self, control):
        """A key control or the joystick in play: the arrows move the frame, fire picks."""
        self.idle_ms = 0
        if control == App.CtrlKeyFire:
            self.choose(self.keyat)
            return
        dx, dy = STEPS[control]
        x = max(0, min(COLUMNS - 1, self.keyat[0] + dx))
        y = max(0, min(ROWS - 1, self.keyat[1] + dy))
        if (x, y) != self.keyat:
            self.keyat = (x, y)
            print "%s %d %d" % (text("Cursor"), x, y)

    def menu_key(self, menu, vk, controls):
        if vk == App.VK_UP or App.CtrlKeyTop in controls:
            menu.move(-1)
            self.sounds.play("Click")
        elif vk == App.VK_DOWN or App.CtrlKeyBottom in controls:
            menu.move(1)
            self.sounds.play("Click")
        elif vk == App.VK_RETURN or App.CtrlKeyFire in controls:
            self.menu_pick(menu.chosen())

    def menu_pick(self, entry):
        if entry == "MenuResume":
            self.go("play")
        elif entry == "MenuNew":
            self.new_game(self.timed)
        elif entry == "MenuPlay":
            self.new_game(0)
        elif entry == "MenuTimed":
            self.new_game(1)
        elif entry == "MenuHelp":
            self.go("help")
        elif entry == "MenuScores":
            if self.state == "menu":
                self.show_scores("menu")
            else:
                self.show_scores("title")
        elif entry == "MenuSettings":
            App.Restart(App.RstCfg)
        elif entry == "MenuQuit":
            App.Break()

    def name_key(self, vk):
        if vk == App.VK_RETURN:
            App.HScoreNameSet(self.place, self.name or text("NoName"))
            App.CfgSave()
            print "%s %s" % (text("Saved"), self.name)
            self.show_scores("title")
        elif vk == App.VK_BACK:
            self.name = self.name[:-1]
        else:
            code = App.VKeyToChar(vk)
            if code is not None and 32 <= code < 127 and len(self.name) < App.HScoreNameLen:
                self.name = self.name + chr(code)

    def button(self, x, y, button, down):
        if button != App.CtrlMouseLeft:
            return
        if not down:
            self.release(x, y)
            return
        if self.paused:
            self.paused = False
        elif self.state == "title":
            i = self.title_menu.index(x, y)
            if i is not None:
                self.title_menu.at = i
                self.menu_pick(self.title_menu.chosen())
        elif self.state == "play":
            cell = self.cell_at(x, y)
            self.choose(cell)
            if cell is not None and self.selected == cell:
                self.drag = [cell, x, y, self.board.ObjGet(cell[0], cell[1])]
        elif self.state == "menu":
            i = self.menu.index(x, y)
            if i is not None:
                self.menu.at = i
                self.menu_pick(self.menu.chosen())
        elif self.state == "over":
            self.over_next()
        elif self.state == "scores":
            self.go(self.scores_back)
        elif self.state == "confirm":
            self.confirm_key(None)
        elif self.state == "help":
            self.go("title")

    def release(self, x, y):
        """Letting go of a dragged gem: on a neighbour it swaps, elsewhere it goes home."""
        drag, self.drag = self.drag, None
        cell = self.cell_at(x, y)
        if self.state == "play" and not self.paused and self.selected is not None and cell is not None:
            (x1, y1), (x2, y2) = self.selected, cell
            if abs(x1 - x2) + abs(y1 - y2) == 1:
                offset = (0, 0)
                if drag is not None:
                    offset = (drag[3].fX, drag[3].fY)
                self.swap(self.selected, cell, offset)

    def joystick(self, control, pressed):
        """The stick moves like the key controls and its fire button picks."""
        controls = {App.CtrlJoyLeft: App.CtrlKeyLeft, App.CtrlJoyRight: App.CtrlKeyRight,
                    App.CtrlJoyTop: App.CtrlKeyTop, App.CtrlJoyBottom: App.CtrlKeyBottom,
                    App.CtrlJoyFire: App.CtrlKeyFire}
        if not pressed or not controls.has_key(control):
            return
        if self.state == "play" and not self.paused:
            self.control(controls[control])
        elif self.state == "menu":
            self.menu_key(self.menu, None, [controls[control]])
        elif self.state == "title":
            self.menu_key(self.title_menu, None, [controls[control]])
        elif controls[control] == App.CtrlKeyFire:
            self.key(App.VK_RETURN, 1)

    def mouse_move(self, x, y):
        self.mouse = (x, y)
        for state, menu in (("title", self.title_menu), ("menu", self.menu)):
            if self.state == state:
                i = menu.index(x, y)
                if i is not None and i != menu.at:
                    menu.at = i
                    self.sounds.play("Click", x)
        if self.drag is None or self.state != "play" or self.phase != "idle":
            return
        (cx, cy), x0, y0, gem = self.drag
        dx, dy = x - x0, y - y0
        # The gem follows the pointer along one axis, at most to the next cell.
        if abs(dx) >= abs(dy):
            dy = 0
            dx = max(-GEM * (cx > 0), min(GEM * (cx < COLUMNS - 1), dx))
        else:
            dx = 0
            dy = max(-GEM * (cy > 0), min(GEM * (cy < ROWS - 1), dy))
        gem.fX, gem.fY = float(dx), float(dy)
        if abs(dx) + abs(dy) > GEM / 2:
            self.drag = None
            step = (cmp(dx, 0), cmp(dy, 0))
            self.swap((cx, cy), (cx + step[0], cy + step[1]), (dx, dy))


game = Game()
print text("Hello")
App.Run(game.cycle, game.render, game.button, game.key, game.joystick, game.mouse_move)
App.CfgSave()
