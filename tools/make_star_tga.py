#!/usr/bin/env python3
"""Writes app/assets/star.tga: the star sprite, a radial glow whose brightness and alpha fall off
smoothly from a white centre to nothing at the edge. 64 x 64, 32-bit BGRA, uncompressed, origin
bottom-left. The fading colour lets a star's tint show in its halo while its core stays white.

Run from anywhere: python3 tools/make_star_tga.py [output path]
"""
import math
import os
import struct
import sys

SIZE = 64


def glow(distance):
    """Alpha 0-255 at `distance` (0 centre, 1 edge): a bright core and a soft halo, 0 at the rim."""
    if distance >= 1.0:
        return 0
    fall = (1.0 - distance) ** 2            # smooth to zero at the rim
    core = math.exp(-(distance * 4.0) ** 2)  # narrow bright centre
    return round(255 * min(1.0, 0.55 * fall + 0.45 * core))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "assets", "star.tga")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    # id length, no colour map, type 2 (true colour), empty colour-map fields, origin, size, 32 bits,
    # descriptor 8 alpha bits with the origin at the bottom left.
    header = struct.pack("<BBB5sHHHHBB", 0, 0, 2, b"\0" * 5, 0, 0, SIZE, SIZE, 32, 8)
    pixels = bytearray()
    centre = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - centre, y - centre) / (SIZE / 2.0)
            a = glow(d)
            pixels += bytes((a, a, a, a))
    with open(out, "wb") as f:
        f.write(header + bytes(pixels))
    print(out)


if __name__ == "__main__":
    main()
