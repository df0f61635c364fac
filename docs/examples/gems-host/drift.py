"""A gem that drifts at a constant speed and bounces off the screen's edges."""
from dataclasses import dataclass

SIZE = 48  # gfx/Gems.png is one row of 48 x 48 gems


@dataclass
class Gem:
    x: float
    y: float
    dx: float   # pixels per millisecond
    dy: float
    kind: int

    def move(self, ms: int, width: int, height: int) -> None:
        self.x, self.dx = bounce(self.x + self.dx * ms, self.dx, width - SIZE)
        self.y, self.dy = bounce(self.y + self.dy * ms, self.dy, height - SIZE)


def bounce(pos: float, speed: float, limit: float) -> tuple[float, float]:
    # A long frame could carry a gem past both edges; it stops at the far one.
    if pos < 0:
        return min(-pos, limit), abs(speed)
    if pos > limit:
        return max(2 * limit - pos, 0.0), -abs(speed)
    return pos, speed
