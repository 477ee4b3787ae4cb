#!/usr/bin/env python3
"""Draws wave-ribbon.png: a twisting ribbon of thin violet-to-blue strands on a transparent background.

Standard library only. Run from anywhere: python3 splash/assets/make-wave-ribbon.py
"""
import math
import struct
import zlib
from pathlib import Path

WIDTH, HEIGHT = 1200, 300
STRANDS = 16
LINE = 1.1            # half thickness of a strand, in pixels
VIOLET = (167, 139, 250)
BLUE = (96, 165, 250)


def smoothstep(edge0, edge1, x):
    t = min(max((x - edge0) / (edge1 - edge0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def colour_at(x):
    """Violet at both ends, blue in the middle."""
    t = 0.5 - 0.5 * math.cos(2 * math.pi * x / WIDTH)
    return tuple(round(a + (b - a) * t) for a, b in zip(VIOLET, BLUE))


def coverage():
    """Alpha of every pixel, 0..1, from the strands crossing each column."""
    alpha = [[0.0] * WIDTH for _ in range(HEIGHT)]
    for x in range(WIDTH):
        u = x / WIDTH
        fade = smoothstep(0.0, 0.12, u) * smoothstep(1.0, 0.88, u)
        centre = HEIGHT / 2 + 38 * math.sin(u * 2 * math.pi * 1.25 + 0.6)
        spread = 70 * math.cos(u * 2 * math.pi * 0.9 + 0.3)
        for i in range(STRANDS):
            t = i / (STRANDS - 1) - 0.5
            y = centre + spread * t + 10 * math.sin(u * 9 + i * 0.45)
            strength = fade * (0.35 + 0.5 * (1 - abs(t) * 2))
            for row in range(max(0, int(y - LINE - 1)), min(HEIGHT, int(y + LINE + 2))):
                distance = abs(row + 0.5 - y)
                a = min(max(LINE + 0.5 - distance, 0.0), 1.0) * strength
                cell = alpha[row]
                cell[x] = 1 - (1 - cell[x]) * (1 - a)
    return alpha


def png(pixels_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in pixels_rows:
        # Sub filter: each byte minus the same channel of the pixel to its left.
        raw.append(1)
        raw.extend((row[i] - (row[i - 4] if i >= 4 else 0)) & 0xFF for i in range(len(row)))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    colours = [colour_at(x) for x in range(WIDTH)]
    rows = []
    for alpha_row in coverage():
        row = bytearray()
        for x, a in enumerate(alpha_row):
            # Colour only where something is drawn, so the transparent area compresses to nothing.
            r, g, b = colours[x] if a > 0 else (0, 0, 0)
            row.extend((r, g, b, round(a * 255)))
        rows.append(row)
    out = Path(__file__).with_name("wave-ribbon.png")
    out.write_bytes(png(rows))
    print(f"{out}: {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()
