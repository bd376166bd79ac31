#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/texture_decompress: one input per decoder family, made of
hand-made blocks. Input: format selector, width - 1, height - 1, pitch/row byte, blocks."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "texture_decompress")

# Selector indices into the target's format table.
PVRTC_RGB2, PVRTC_RGBA4, ETC_RGB4, ETC2_RGB, ETC2_RGBA1, ETC2_RGBA8 = 0, 3, 4, 5, 6, 7
ASTC_RGBA_4x4, ASTC_RGB_12x12, DXT5 = 14, 13, 20


def etc_word(fields):
    w = 0
    for value, low in fields:
        w |= value << low
    return struct.pack(">Q", w)


INDIVIDUAL = etc_word([(0xA, 60), (0x5, 52), (0xF, 48), (0x8, 40), (7, 34), (0x9F3C, 0)])
DIFFERENTIAL = etc_word([(20, 59), (6, 56), (10, 51), (3, 48), (31, 43), (2, 37), (5, 34), (1, 33), (1, 32), (0x1234ABCD, 0)])
T_MODE = etc_word([(7, 61), (2, 59), (3, 56), (4, 52), (2, 48), (8, 44), (8, 40), (8, 36), (2, 34), (1, 33), (1, 32), (0xE4E4, 0)])
PLANAR = etc_word([(32, 57), (32, 49), (7, 45), (3, 43), (2, 39), (31, 34), (1, 33), (1, 32), (127, 25), (63, 0)])
EAC = etc_word([(100, 56), (3, 52), (5, 48), (0x123456789AB, 0)])


def astc_constant(r, g, b, a):
    return bytes([0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]) + struct.pack("<4H", r, g, b, a)


def pvrtc_block(modulation, colour):
    return struct.pack("<II", modulation, colour)


def seed(name, selector, width, height, pitch_rows, blocks):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([selector, width - 1, height - 1, pitch_rows]) + blocks)


def main():
    os.makedirs(OUT, exist_ok=True)
    seed("etc1-8x8", ETC_RGB4, 8, 8, 0, INDIVIDUAL + DIFFERENTIAL + INDIVIDUAL + DIFFERENTIAL)
    seed("etc1-6x6-short", ETC_RGB4, 6, 6, 0x19, (INDIVIDUAL + DIFFERENTIAL)[:14])
    seed("etc2-modes", ETC2_RGB, 16, 4, 1, INDIVIDUAL + DIFFERENTIAL + T_MODE + PLANAR)
    seed("etc2-punchthrough", ETC2_RGBA1, 8, 4, 2, DIFFERENTIAL[:3] + bytes([DIFFERENTIAL[3] & ~2]) + DIFFERENTIAL[4:] + T_MODE)
    seed("etc2-eac", ETC2_RGBA8, 5, 5, 3, (EAC + T_MODE) * 4)
    seed("pvrtc4-16", PVRTC_RGBA4, 16, 16, 0, b"".join(pvrtc_block(0xE4E4E4E4 * (i & 1), 0x80008000 | (i * 0x10204)) for i in range(16)))
    seed("pvrtc2-12x20", PVRTC_RGB2, 12, 20, 0, b"".join(pvrtc_block(0x5A5A5A5B, 0x7FFF0001 + i) for i in range(10)))
    seed("astc4-5x5", ASTC_RGBA_4x4, 5, 5, 0x0E, astc_constant(0xFFFF, 0, 0, 0xFFFF) + astc_constant(0, 0xFFFF, 0, 0x8000) * 3)
    seed("astc12-30", ASTC_RGB_12x12, 30, 30, 0, astc_constant(0x1234, 0x5678, 0x9ABC, 0xFFFF) * 8)
    seed("dxt5", DXT5, 4, 4, 0, bytes(range(16)))


if __name__ == "__main__":
    main()
