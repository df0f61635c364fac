"""The scene of display_bench drawn with pygame, as the yardstick for our
drivers: an 800 x 600 fill plus N colour-keyed 64 x 64 sprites cut from 48
tiles of 128 x 128, then a flip, with the same tiles, positions and order.

usage: pygame_scene.py SPRITES SECONDS [--rle]
Prints "fps <frames per second>". Uses the SDL video driver of the
environment (SDL_VIDEODRIVER); needs python3-pygame (tools/setup.sh bench).
"""
import os
import sys
import time

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402

TILES = 48
KEY = (0, 255, 0)


def make_tiles(screen, rle):
    tiles = []
    for seed in range(TILES):
        tile = pygame.Surface((128, 128)).convert(screen)
        solid = ((seed * 37) & 255, (seed * 91) & 255, 200)
        tile.fill(solid)
        # Bands of 16 pixels where (x ^ y) & 16: the key colour.
        for y in range(128):
            for x0 in range(0, 128, 16):
                if (x0 ^ y) & 16:
                    tile.fill(KEY, (x0, y, 16, 1))
        tile.set_colorkey(KEY, pygame.RLEACCEL if rle else 0)
        tiles.append(tile)
    return tiles


def main():
    sprites, seconds = int(sys.argv[1]), float(sys.argv[2])
    rle = "--rle" in sys.argv[3:]
    pygame.display.init()
    screen = pygame.display.set_mode((800, 600))
    tiles = make_tiles(screen, rle)
    background = (0x20, 0x30, 0x40)
    rng = 12345
    frames = 0
    start = time.perf_counter()
    end = start + seconds
    now = start
    while now < end:
        screen.fill(background)
        for i in range(sprites):
            rng = (rng * 1664525 + 1013904223) & 0xFFFFFFFF
            t = (rng >> 8) % TILES
            x, y = (rng >> 12) % 737, (rng >> 20) % 537
            screen.blit(tiles[t], (x, y), ((i & 1) * 64, (i & 2) * 32, 64, 64))
        pygame.display.flip()
        pygame.event.pump()
        frames += 1
        now = time.perf_counter()
    print("fps %.1f" % (frames / (now - start)))
    pygame.quit()


if __name__ == "__main__":
    main()
