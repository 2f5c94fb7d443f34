#!/usr/bin/env python3
"""Draws the interface images (menu and submenu backgrounds, empty-slot picture, splash) as
plain 8-bit RGB PNG files, with the interface font for the lettering.

Usage: tools/assets/make_images.py   (writes the interface images into assets/)
"""
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
FONT_SOURCE = os.path.join(TOP, "src", "frontend", "ui", "font.cpp")
ASSETS = os.path.join(TOP, "assets")


def load_font():
    glyphs = []
    for line in open(FONT_SOURCE):
        m = re.match(r"\s+((?:0x[0-9A-F]{2}, ){9}0x[0-9A-F]{2}),", line)
        if m:
            glyphs.append([int(x, 16) for x in m.group(1).split(", ")])
    assert len(glyphs) == 256
    return glyphs


FONT = load_font()


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0)] * w for _ in range(h)]

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
            self.px[y] = [c] * self.w

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.px[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0, colour)
        self.rect(x0, y1, x1, y1, colour)
        self.rect(x0, y0, x0, y1, colour)
        self.rect(x1, y0, x1, y1, colour)

    def text(self, x, y, s, colour, scale=1):
        for ch in s:
            rows = FONT[ord(ch)]
            for r, bits in enumerate(rows):
                for j in range(6):
                    if bits >> (5 - j) & 1:
                        self.rect(x + j * scale, y + r * scale, x + j * scale + scale - 1,
                                  y + r * scale + scale - 1, colour)
            x += 6 * scale

    def save(self, name):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(os.path.join(ASSETS, name), "wb") as f:
            f.write(png)


def centred(width, s, scale=1):
    return (width - len(s) * 6 * scale) // 2


def main():
    menu = Image(320, 240)
    menu.gradient((16, 24, 72), (0, 0, 16))
    menu.frame(2, 2, 317, 237, (64, 80, 160))
    menu.save("background.png")

    sub = Image(320, 240)
    sub.gradient((8, 48, 48), (0, 8, 8))
    sub.frame(2, 2, 317, 237, (48, 128, 128))
    sub.save("help.png")

    thumb = Image(106, 80)
    thumb.gradient((40, 40, 40), (16, 16, 16))
    thumb.frame(0, 0, 105, 79, (96, 96, 96))
    thumb.text(centred(106, "EMPTY"), 35, "EMPTY", (128, 128, 128))
    thumb.save("thumb.png")

    splash = Image(320, 240)
    splash.gradient((0, 0, 64), (0, 0, 0))
    title = "handcpc"
    splash.text(centred(320, title, 4) + 2, 72, title, (0, 0, 0), 4)
    splash.text(centred(320, title, 4), 70, title, (255, 224, 64), 4)
    line = "Amstrad CPC 464 / 664 / 6128"
    splash.text(centred(320, line), 130, line, (200, 200, 255))
    splash.save("splash.png")


main()
