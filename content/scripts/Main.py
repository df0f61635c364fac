"""The bundled demo: shows that the engine runs frames, follows the mouse and
quits on Escape. It grows into the demo game as the engine's modules arrive."""
import App
import StrHost

print(StrHost.StrGet("DemoHello"))


class Demo:
    def __init__(self):
        self.frames = 0
        self.elapsed = 0
        self.mouse = (App.CtrlMouseXGet(), App.CtrlMouseYGet())

    def cycle(self, ms):
        self.frames += 1
        self.elapsed += ms
        if self.elapsed >= 1000:
            print("%s: %d  mouse: %d,%d" % (StrHost.StrGet("DemoFrames"), self.frames,
                                            self.mouse[0], self.mouse[1]))
            self.elapsed -= 1000
            self.frames = 0

    def render(self):
        pass

    def key(self, vk, down):
        if down and vk == App.VK_ESCAPE:
            App.Break()

    def mouse_move(self, x, y):
        self.mouse = (x, y)


demo = Demo()
App.Run(demo.cycle, demo.render, None, demo.key, None, demo.mouse_move)
App.CfgSave()
