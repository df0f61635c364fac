"""Vantrel Gems: swap neighbouring gems to make lines of three or more.
The rules are in Rules.py; this module draws, animates and takes input."""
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
MOVES = 20          # moves in a game, unless the settings say otherwise
FALL_SPEED = 0.6    # pixels per millisecond
VANISH_MS = 250
SWAP_MS = 150
NOTE_MS = 600       # a round's points stay this long
SPIN_FRAMES = 8     # the turning star of gfx/Spin
SPIN_MS = 70
MENU = ["MenuResume", "MenuNew", "MenuScores", "MenuSettings", "MenuQuit"]


def text(key):
    return StrHost.StrGet(key)


class Gem(GameBase.ObjBaseType):
    def __init__(self, page, kind):
        GameBase.ObjBaseType.__init__(self)
        self.APage = page
        self.kind = kind
        self.ulInX = kind * GEM
        self.lORight = self.lOBottom = GEM


class Timer(GameBase.ObjBaseType):
    """Calls back once after a delay, through the object timer of GameBase."""

    def __init__(self, ms, call):
        GameBase.ObjBaseType.__init__(self)
        self.call = call
        self.EvSet(GameBase.EvTimeEnd, self.ring, ms)

    def ring(self, me):
        self.StateKill()
        self.call()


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
        self.kinds = self.gems.SizeX / GEM
        self.sparks = DDraw.PartsType(0, 0, 800, 600, 600)
        self.light = None
        if DDraw.LightIsPresent():
            self.light = DDraw.LightMake()
        self.click = DSound.BuffMake("snd/Click.ogg", 4)
        self.chime = DSound.BuffMake("snd/Match.ogg", 4)
        self.over = DSound.BuffMake("snd/Over.ogg", 1)
        self.music = SoundMod.ModType("music/Theme")
        self.music.Start()
        self.board = GameBase.CoinFieldType(COLUMNS)
        self.actors = GameBase.ObjListType()    # timers and vanishing gems
        self.notes = GameBase.QueueType()       # points of each round, shown in turn
        self.note = None
        self.note_ms = 0
        self.mouse = (App.CtrlMouseXGet(), App.CtrlMouseYGet())
        self.state = "title"
        self.menu_at = 0
        self.paused = False
        self.name = ""
        self.place = None
        self.field = None
        self.clock = 0

    # ---- the field ----

    def new_game(self):
        seed = App.RCfgIntGet("GemSeed", 0)
        if not seed:
            seed = App.RandRange(1, 32768)
        self.field = Rules.Field(COLUMNS, ROWS, self.kinds, Rules.Random(seed))
        self.moves = App.RCfgIntGet("GemMoves", MOVES)
        if self.moves < 1:
            self.moves = MOVES
        print "%s %d" % (text("NewGame"), seed)
        self.chain = 0
        self.selected = None
        self.keyat = (0, 0)
        self.hint = None
        self.phase = "idle"
        self.actors.FlushAll()
        self.notes = GameBase.QueueType()
        self.note = None
        self.fill_board()
        self.state = "play"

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
        if self.phase != "idle" or cell is None:
            return
        if self.selected is None or self.selected == cell:
            if self.selected == cell:
                self.selected = None
            else:
                self.selected = cell
            return
        (x1, y1), (x2, y2) = self.selected, cell
        self.selected = None
        if abs(x1 - x2) + abs(y1 - y2) != 1:
            self.selected = cell
            return
        if not self.field.swap(x1, y1, x2, y2):
            return
        self.hint = None
        self.click.PlayPan(64, 64)
        a, b = self.board.ObjGet(x1, y1), self.board.ObjGet(x2, y2)
        self.board.ObjSet(x1, y1, b)
        self.board.ObjSet(x2, y2, a)
        b.fX, b.fY = (x2 - x1) * GEM, (y2 - y1) * GEM
        a.fX, a.fY = (x1 - x2) * GEM, (y1 - y2) * GEM
        self.chain = 0
        self.phase = "swap"
        self.actors.ObjAdd(Timer(SWAP_MS, self.advance))

    def advance(self):
        """The next round of the cascade after the animation of the last one."""
        self.chain = self.chain + 1
        step = self.field.take(self.chain)
        if step is None:
            self.phase = "idle"
            print "%s %d" % (text("Score"), self.field.score)
            if self.field.find_move() is None:
                self.field.deal()
                self.fill_board()
            if self.field.moves >= self.moves:
                self.game_over()
            return
        for x, y in step.cells:
            self.burst(LEFT + x * GEM + GEM / 2, TOP + y * GEM + GEM / 2)
            # The gem leaves the field but stays in sight, sinking, until its timer ends it.
            gem = self.board.ObjGet(x, y)
            self.board.ObjSet(x, y, None)
            gem.fX, gem.fY = LEFT + x * GEM, TOP + y * GEM
            gem.fSY = 0.05
            gem.EvSet(GameBase.EvTimeEnd, self.vanished, VANISH_MS)
            self.actors.ObjAdd(gem)
        self.notes.BackPush("+%d" % step.points)
        self.chime.PlayPan(64, 64)
        self.phase = "vanish"
        self.actors.ObjAdd(Timer(VANISH_MS, self.drop))

    def vanished(self, gem):
        gem.StateKill()

    def drop(self):
        for x, old, new in self.field.fall():
            gem = self.board.ObjGet(x, old)
            self.board.ObjSet(x, old, None)
            self.board.ObjSet(x, new, gem)
            gem.fY = (old - new) * GEM
        tops = {}
        for x, y, kind in self.field.refill():
            gem = Gem(self.gems, kind)
            tops[x] = tops.get(x, 0) + 1
            self.board.ObjSet(x, y, gem)
        for x, count in tops.items():
            for y in range(count):
                self.board.ObjGet(x, y).fY = -count * GEM
        self.phase = "fall"

    def settle(self, ms):
        """Moves the gems' offsets toward their cells; True when all are home."""
        home = True
        step = ms * FALL_SPEED
        for x in range(COLUMNS):
            for y in range(ROWS):
                gem = self.board.ObjGet(x, y)
                if gem is None:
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

    def burst(self, x, y):
        for i in range(10):
            vx, vy = GameBase.VecRotate((0.15, 0.0), i * 0.628)
            self.sparks.AddFRectTime(4, 4, DDraw.RGBA(255, 255, 220, 255), DDraw.RGBA(60, 20, 0, 255),
                                     500, x, y, vx, vy - 0.1, 0.0, 0.0004)
        if self.light is not None:
            self.light.AddFTime(600, DDraw.RGBA(255, 230, 150, 255), 0, 90, 90, 150, 150, x, y)

    def title_lights(self):
        """A light drifting up every 400 ms, on the left two thirds."""
        if self.next_light < self.clock - 400:
            self.next_light = self.clock    # back from another screen: no flood of lights
        while self.next_light <= self.clock:
            n = self.lights_made
            self.lights_made = n + 1
            self.next_light = self.next_light + 400
            colour = [DDraw.RGBA(150, 50, 25, 255), DDraw.RGBA(25, 110, 150, 255),
                      DDraw.RGBA(70, 150, 45, 255)][n % 3]
            self.light.AddTime(4000, colour, 0, 120, 120, 80.0 + (n * 137) % 360, 620.0, 0.0, -0.18)

    def game_over(self):
        score = self.field.score
        self.over.PlayPan(64, 64)
        print "%s %d" % (text("GameScore"), score)
        place = App.HScoreBestPlace(score)
        if place < App.HScoreNumb:
            self.place = place
            self.name = ""
            self.state = "name"
        else:
            self.show_scores()

    def show_scores(self):
        """The table on screen, and on standard output for whoever watches the game."""
        self.state = "scores"
        table = App.HScoreGet()
        for i in range(len(table)):
            print "%s %d %s %s" % (text("HighScores"), i + 1, table[i][0], table[i][1])

    # ---- the frame loop ----

    def cycle(self, ms):
        self.clock = self.clock + ms
        if not App.IsActive() and self.state == "play" and not self.paused:
            self.paused = True
            print text("Paused")
        if self.paused:
            return
        self.sparks.Cycle(ms)
        self.cycle_notes(ms)
        if self.light is not None:
            if self.state == "title":
                self.title_lights()
            self.light.Cycle(ms)
        if self.state != "play":
            return
        home = self.settle(ms)
        self.actors.ListCycle(ms)
        self.actors.ListFlushKilled()
        if self.phase == "fall" and home:
            self.advance()

    def cycle_notes(self, ms):
        """The next round's points replace the last after NOTE_MS."""
        self.note_ms = self.note_ms - ms
        if self.note_ms <= 0:
            self.note = None
            try:
                self.note = self.notes.FrontPop()
                self.note_ms = NOTE_MS
            except IndexError:
                pass

    def render(self):
        self.back.RectOut(0, 0, 800, 600, 0, 0, 0)
        if self.state == "title":
            self.font.TextOutCenter(text("Title"), 400, 140)
            self.spin.AnimOut(self.star[self.clock / SPIN_MS], 400, 300)
            self.font.TextOutCenter(text("TitleStart"), 400, 560)
        elif self.state in ("play", "menu"):
            self.render_field()
            if self.state == "menu":
                self.render_menu()
        elif self.state == "scores":
            self.render_scores(None)
        elif self.state == "name":
            self.render_scores(self.place)
        self.sparks.Render()
        if self.light is not None:
            self.light.Render()
        if self.paused:
            DDraw.FillRect(200, 260, 600, 340, DDraw.RGBA(0, 0, 0, 255))
            self.font.TextOutCenter(text("Paused"), 400, 310)
        x, y = self.mouse
        self.cursor.RectOut(x - 16, y - 16, x + 16, y + 16, 0, 0)

    def render_field(self):
        DDraw.FillRect(LEFT - 4, TOP - 4, LEFT + COLUMNS * GEM + 4, TOP + ROWS * GEM + 4, DDraw.RGBA(10, 12, 30, 255))
        for cell, colour in ((self.hint, DDraw.RGBA(60, 140, 70, 255)),
                             (self.selected, DDraw.RGBA(200, 180, 60, 255)),
                             (self.keyat, DDraw.RGBA(60, 90, 160, 255))):
            if cell is not None:
                x, y = LEFT + cell[0] * GEM, TOP + cell[1] * GEM
                DDraw.FillRect(x, y, x + GEM, y + GEM, colour)
        self.board.CoinRender(LEFT, TOP, GEM, GEM, [0] * COLUMNS, LEFT, TOP, LEFT + COLUMNS * GEM, TOP + ROWS * GEM)
        self.actors.ListRender()
        if self.note is not None:
            self.font.TextOutCenter(self.note, 400, 80)
        if self.selected is not None:
            x, y = self.selected
            self.spin.AnimOut(self.star[self.clock / SPIN_MS], LEFT + x * GEM + GEM / 2, TOP + y * GEM + GEM / 2)
        self.font.TextOutLeft("%s %d" % (text("Score"), self.field.score), 16, 40)
        self.font.TextOutRight("%s %d" % (text("MovesLeft"), self.moves - self.field.moves), 784, 40)

    def render_menu(self):
        DDraw.FillRect(250, 170, 550, 200 + 50 * len(MENU), DDraw.RGBA(0, 0, 0, 255))
        for i in range(len(MENU)):
            label = text(MENU[i])
            if i == self.menu_at:
                label = "> %s <" % label
            self.font.TextOutCenter(label, 400, 220 + 50 * i)

    def render_scores(self, editing):
        self.font.TextOutCenter(text("HighScores"), 400, 120)
        table = App.HScoreGet()
        for i in range(len(table)):
            name, score = table[i]
            if i == editing:
                name = self.name + "_"
            self.font.TextOutLeft("%d. %s" % (i + 1, name), 250, 200 + 50 * i)
            self.font.TextOutRight(score, 550, 200 + 50 * i)
        if editing is None:
            self.font.TextOutCenter(text("ScoresBack"), 400, 520)
        else:
            self.font.TextOutCenter(text("EnterName"), 400, 520)

    # ---- input ----

    def key(self, vk, down):
        if not down:
            return
        if self.paused:
            self.paused = False
            return
        if self.state == "title":
            if vk == App.VK_ESCAPE:
                App.Break()
            else:
                self.new_game()
        elif self.state == "play":
            self.play_key(vk)
        elif self.state == "menu":
            self.menu_key(vk)
        elif self.state == "name":
            self.name_key(vk)
        elif self.state == "scores":
            if vk == App.VK_DELETE:
                App.HScoreClear()
                App.CfgSave()
                self.show_scores()
            else:
                self.state = "title"

    def play_key(self, vk):
        x, y = self.keyat
        if vk == App.VK_ESCAPE:
            self.menu_at = 0
            self.state = "menu"
        elif vk == App.VK_LEFT:
            self.keyat = (max(x - 1, 0), y)
        elif vk == App.VK_RIGHT:
            self.keyat = (min(x + 1, COLUMNS - 1), y)
        elif vk == App.VK_UP:
            self.keyat = (x, max(y - 1, 0))
        elif vk == App.VK_DOWN:
            self.keyat = (x, min(y + 1, ROWS - 1))
        elif vk in (App.VK_SPACE, App.VK_RETURN):
            self.choose(self.keyat)
        elif vk == App.VK_F1 and self.phase == "idle":
            move = self.field.find_move()
            if move is not None:
                self.selected = None
                self.keyat = move[:2]
                self.hint = move[2:]

    def menu_key(self, vk):
        if vk == App.VK_ESCAPE:
            self.state = "play"
        elif vk == App.VK_UP:
            self.menu_at = (self.menu_at - 1) % len(MENU)
        elif vk == App.VK_DOWN:
            self.menu_at = (self.menu_at + 1) % len(MENU)
        elif vk in (App.VK_SPACE, App.VK_RETURN):
            self.menu_pick(MENU[self.menu_at])

    def menu_pick(self, entry):
        if entry == "MenuResume":
            self.state = "play"
        elif entry == "MenuNew":
            self.new_game()
        elif entry == "MenuScores":
            self.show_scores()
        elif entry == "MenuSettings":
            App.Restart(App.RstCfg)
        elif entry == "MenuQuit":
            App.Break()

    def name_key(self, vk):
        if vk == App.VK_RETURN:
            App.HScoreNameSet(self.place, self.name or text("NoName"))
            App.CfgSave()
            print "%s %s" % (text("Saved"), self.name)
            self.show_scores()
        elif vk == App.VK_BACK:
            self.name = self.name[:-1]
        else:
            code = App.VKeyToChar(vk)
            if code is not None and 32 < code < 127 and len(self.name) < App.HScoreNameLen:
                self.name = self.name + chr(code)

    def button(self, x, y, button, down):
        if button != App.CtrlMouseLeft:
            return
        if not down:
            # Dragging a selected gem onto a neighbour swaps them too.
            cell = self.cell_at(x, y)
            if self.state == "play" and not self.paused and self.selected is not None and cell is not None:
                (x1, y1), (x2, y2) = self.selected, cell
                if abs(x1 - x2) + abs(y1 - y2) == 1:
                    self.choose(cell)
            return
        if self.paused:
            self.paused = False
        elif self.state == "title":
            self.new_game()
        elif self.state == "play":
            self.choose(self.cell_at(x, y))
        elif self.state == "menu":
            i = (y - 190) / 50
            if 0 <= i < len(MENU) and 250 <= x < 550:
                self.menu_pick(MENU[i])
        elif self.state == "scores":
            self.state = "title"

    def joystick(self, control, pressed):
        """The stick moves like the arrow keys and its fire button is Enter."""
        keys = {App.CtrlJoyLeft: App.VK_LEFT, App.CtrlJoyRight: App.VK_RIGHT, App.CtrlJoyTop: App.VK_UP,
                App.CtrlJoyBottom: App.VK_DOWN, App.CtrlJoyFire: App.VK_RETURN}
        if keys.has_key(control):
            self.key(keys[control], pressed)

    def mouse_move(self, x, y):
        self.mouse = (x, y)


game = Game()
print text("Hello")
App.Run(game.cycle, game.render, game.button, game.key, game.joystick, game.mouse_move)
App.CfgSave()
